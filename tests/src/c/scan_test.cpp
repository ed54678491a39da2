// Exported scan functions on a supervised printer with a card scanner: their
// log lines, what reaches the service, the no-session answers, the refused
// arguments (nothing sent), and the printer information's scanner version.
#include "tavrel.h"

#include "logging/Base64Utils.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Context.h"
#include "support/LogCapture.h"
#include "support/PlantedPaths.h"
#include "support/PrivateRoot.h"
#include "support/ScannerService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using tavtest::PeerAnswer;
using tavtest::ScannerService;

namespace {

// The reply SCAN.Acquire is set to give: the tests read its TOP image back as the bytes ABC and
// BOTTOM_IR as DEFG, and since it holds no TOP_IR image, asking for that one fails with -1.
constexpr const char* kAcquired = R"({"images":{"TOP":"base64:QUJD","BOTTOM_IR":"base64:REVGRw=="}})";

/// A handle on a scanner printer behind the simulated service.
struct Scanner {
    // With hasScanner false the service stands for a printer without a scanner, whose scan calls
    // WithoutScanSession expects to fail.
    explicit Scanner(bool hasScanner = true) : service(hasScanner) {}
    ScannerService service;
    // Members are set up in declaration order: the service must exist before context is taken from
    // it, and context before ctx is read from it.
    std::unique_ptr<tavrel::Context> context = service.context();
    tavrel_t* ctx = context->handle();
    // Counts the requests the service recorded for one method, by the number of parameter sets
    // kept for it.
    std::size_t sent(const std::string& method) const { return service.params(method).size(); }
};

// Gives the prefixed form the service uses for binary fields, matching the command parameter the
// library sends with SCAN.SendCommand.
std::string base64(const std::string& bytes)
{
    return "base64:" + tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

} // namespace

TEST(ScanExports, InTheSharedLibrary)
{
    for (const char* name : {"tavrel_scan_get_library_path", "tavrel_scan_set_library_path", "tavrel_scan_init",
                             "tavrel_scan_get_option", "tavrel_scan_set_option", "tavrel_scan_command",
                             "tavrel_scan_acquire", "tavrel_scan_get_image", "tavrel_scan_save_image",
                             "tavrel_scan_firmware_update"})
        EXPECT_NE(tavtest::sharedSymbol(name), nullptr) << name;
}

TEST(ScanExports, EntryAndResultLines)
{
    // Capture starts before the handle is made, at debug level, so the lines of every call below
    // are kept.
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    Scanner s;
    s.service.peer().answer("SCAN.Acquire", PeerAnswer::result(kAcquired));
    // A two-byte command reply: the call returns 2, the count of reply bytes written, not the
    // reply's code of 1.
    s.service.peer().answer("SCAN.SendCommand", PeerAnswer::result(R"({"code":1,"data":"base64:T0s="})"));
    tavtest::TempDir dir;
    const std::string file = dir.file("top.bmp");
    int value = 0;
    char image[4];
    std::size_t size = 0;
    unsigned char reply[8];
    const unsigned char command[] = {'S', 'v'};

    struct Case {
        const char* what;
        std::function<int()> call;
        int rc;
        std::vector<std::string> lines;
    } cases[] = {
        {"init", [&] { return tavrel_scan_init(s.ctx); }, 0, {"7|tavrel_scan_init(ctx=PTR)"}},
        {"get", [&] { return tavrel_scan_get_option(s.ctx, TAVREL_SCAN_OPT_CARD_LENGTH, &value); }, 1,
         {"7|tavrel_scan_get(ctx=PTR, key=4, value=PTR)", "7|tavrel_scan_get() => *value=345"}},
        {"get without value", [&] { return tavrel_scan_get_option(s.ctx, 4, nullptr); }, 0,
         {"7|tavrel_scan_get(ctx=PTR, key=4, value=PTR)"}},
        {"set", [&] { return tavrel_scan_set_option(s.ctx, TAVREL_SCAN_OPT_DPI, 2); }, -1,
         {"7|tavrel_scan_set(ctx=PTR, key=2, value=2)"}},
        {"command", [&] { return tavrel_scan_command(s.ctx, command, 2, reply, sizeof reply); }, 2,
         {"7|tavrel_scan_command(cmd=PTR, cmdSize=2, reply=PTR, replyMaxSize=8)", "7|cmd=",
          "0000  53 76                                             Sv",
          "7|tavrel_scan_command() => reply=", "0000  4F 4B                                             OK"}},
        {"acquire", [&] { return tavrel_scan_acquire(s.ctx); }, 0, {"7|tavrel_scan_acquire(ctx=PTR) => 0"}},
        {"get_image", [&] { return tavrel_scan_get_image(s.ctx, TAVREL_SCAN_IMAGE_TOP, image, &size); }, 0,
         {"7|tavrel_scan_get_image(ctx=PTR, type=0, buffer=PTR, size=PTR)"}},
        {"save_image", [&] { return tavrel_scan_save_image(s.ctx, TAVREL_SCAN_IMAGE_TOP_IR, file.c_str()); }, -1,
         {"7|tavrel_scan_save_image(ctx=PTR, type=2, path=" + file + ")"}},
        {"firmware_update", [&] { return tavrel_scan_firmware_update(s.ctx, "fw.bin"); }, -1,
         {"7|tavrel_scan_firmware_update(ctx=PTR, path=fw.bin)"}},
        {"set_library_path", [&] { return tavrel_scan_set_library_path(nullptr); }, -1,
         {"7|tavrel_scan_set_library_path(path=(NULL))"}},
        {"get_library_path", [&] { return static_cast<int>(std::strlen(tavrel_scan_get_library_path())); }, 0,
         {"7|tavrel_scan_get_library_path()"}},
    };
    // Called once here to drop what the handle's setup logged, so each case then reads only the
    // lines since the previous call.
    log.lines();
    // Cases run in table order on one handle, so acquire must stay before get_image, and the
    // buffers that command and get_image fill are checked only after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.rc);
        std::vector<std::string> lines;
        // The function's own lines (and its dumps), not those of the exchanges below it.
        for (const std::string& line : log.lines())
            if (line.rfind("7|tavrel_scan", 0) == 0 || line.rfind("7|cmd=", 0) == 0 || line.rfind("0000", 0) == 0)
                lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
    // image has no terminator; only the three bytes that size reports are compared.
    EXPECT_EQ(std::string(image, 3), "ABC");
    EXPECT_EQ(size, 3u);
    // Read as a C string, so this also holds the library to ending the copied reply with a NUL
    // within its eight bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply)), "OK");
}

TEST(ScanExports, OptionsImagesAndCommandsThroughTheService)
{
    Scanner s;
    ASSERT_EQ(tavrel_scan_set_option(s.ctx, TAVREL_SCAN_OPT_DPI, 1), 0) << "the session is made on first use";
    int value = 0;
    // get_option returns 1 when it yields a value; DPI set to 1 reads back as 600, and the refused
    // set of 2 below leaves it there.
    EXPECT_EQ(tavrel_scan_get_option(s.ctx, TAVREL_SCAN_OPT_DPI, &value), 1);
    EXPECT_EQ(value, 600);
    EXPECT_EQ(tavrel_scan_set_option(s.ctx, TAVREL_SCAN_OPT_DPI, 2), -1);
    EXPECT_EQ(tavrel_scan_get_option(s.ctx, TAVREL_SCAN_OPT_DPI, &value), 1);
    EXPECT_EQ(value, 600);
    EXPECT_EQ(tavrel_scan_set_option(s.ctx, TAVREL_SCAN_OPT_CARD_SPEED, 9), 0);

    // Images: the size first, then the image; both calls agree.
    s.service.peer().answer("SCAN.Acquire", PeerAnswer::result(kAcquired));
    std::size_t size = 0;
    EXPECT_EQ(tavrel_scan_get_image(s.ctx, TAVREL_SCAN_IMAGE_TOP, nullptr, &size), -1) << "nothing acquired yet";
    ASSERT_EQ(tavrel_scan_acquire(s.ctx), 0);
    // The options sent are the session's whole set: the defaults plus DPI 600 and CARD_SPEED 9
    // from the sets above.
    EXPECT_EQ(s.service.params("SCAN.Acquire").at(0)->getValue<std::string>("options"),
              "WIDTH=540,HEIGHT=860,DPI=600,CARD_OFFSET=12,CARD_LENGTH=345,CARD_SPEED=9");
    // A null buffer asks only for the size: 4 for BOTTOM_IR.
    ASSERT_EQ(tavrel_scan_get_image(s.ctx, TAVREL_SCAN_IMAGE_BOTTOM_IR, nullptr, &size), 0);
    ASSERT_EQ(size, 4u);
    // Two spare bytes set to '*' show that the image is copied without a terminator and nothing
    // past its size is touched.
    std::vector<char> image(size + 2, '*');
    std::size_t again = 0;
    EXPECT_EQ(tavrel_scan_get_image(s.ctx, TAVREL_SCAN_IMAGE_BOTTOM_IR, image.data(), &again), 0);
    EXPECT_EQ(again, size);
    EXPECT_EQ(std::string(image.begin(), image.end()), "DEFG**");
    EXPECT_EQ(tavrel_scan_get_image(s.ctx, TAVREL_SCAN_IMAGE_BOTTOM_IR, nullptr, nullptr), 0);
    EXPECT_EQ(tavrel_scan_get_image(s.ctx, TAVREL_SCAN_IMAGE_TOP_IR, image.data(), &again), -1);
    tavtest::TempDir dir;
    // The saved file holds exactly the image bytes, ABC, with nothing added.
    EXPECT_EQ(tavrel_scan_save_image(s.ctx, TAVREL_SCAN_IMAGE_TOP, dir.file("top.bmp").c_str()), 0);
    EXPECT_EQ(tavtest::readAll(dir.file("top.bmp")), "ABC");
    EXPECT_EQ(tavrel_scan_save_image(s.ctx, TAVREL_SCAN_IMAGE_TOP, ""), -1);
    EXPECT_EQ(tavrel_scan_save_image(s.ctx, TAVREL_SCAN_IMAGE_TOP, nullptr), -1);
    tavtest::TempDir planted;
    // The callback answers true when the save succeeded, so the helper can see whether any of its
    // planted paths was written.
    tavtest::expectPlantedPathsRefused(planted, [&](const std::string& path) {
        return tavrel_scan_save_image(s.ctx, TAVREL_SCAN_IMAGE_TOP, path.c_str()) == 0;
    });

    // A reply longer than the buffer is cut to its size less one, then a NUL.
    const std::string tenBytes = "0123456789";
    s.service.peer().answer("SCAN.SendCommand",
                            PeerAnswer::result(R"({"code":5,"data":")" + base64(tenBytes) + R"("})"));
    unsigned char reply[8];
    std::memset(reply, '*', sizeof reply);
    const unsigned char command[] = {0x1B, 'S', 0x00, 'v'};
    // A buffer of 4 gets the first three bytes and a NUL, the call returns 3, and the '*' bytes
    // after it stay; the reply's code 5 is not returned.
    EXPECT_EQ(tavrel_scan_command(s.ctx, command, sizeof command, reply, 4), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), sizeof reply), std::string("012\0****", 8));
    // Built with an explicit length so the NUL inside the command is kept: the command reaches the
    // service whole, zero byte included.
    EXPECT_EQ(s.service.params("SCAN.SendCommand").at(0)->getValue<std::string>("command"),
              base64(std::string("\x1bS\0v", 4)));

    // The firmware file goes to the service by its full path.
    const std::string firmware = dir.file("scanner.fw");
    // The file must exist, since a missing firmware file is refused before anything is sent.
    ASSERT_EQ(tavrel_file_write(firmware.c_str(), "FW", 2), 0);
    s.service.peer().answer("SCAN.FirmwareUpdate", PeerAnswer::text("OK"));
    EXPECT_EQ(tavrel_scan_firmware_update(s.ctx, firmware.c_str()), 0);
    EXPECT_EQ(s.service.params("SCAN.FirmwareUpdate").at(0)->getValue<std::string>("path"), firmware);

    // A new session starts again from the defaults, without images.
    EXPECT_EQ(tavrel_scan_init(s.ctx), 0);
    EXPECT_EQ(tavrel_scan_get_option(s.ctx, TAVREL_SCAN_OPT_CARD_SPEED, &value), 1);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(tavrel_scan_get_image(s.ctx, TAVREL_SCAN_IMAGE_TOP, nullptr, &size), -1);
    // One Rscan for each session made: the one made on first use by the first set, and the one
    // made by tavrel_scan_init.
    EXPECT_EQ(s.service.commands(), (std::vector<std::string>{"Rscan", "Rscan"}));
}

TEST(ScanExports, RefusedArgumentsSendNothing)
{
    Scanner s;
    ASSERT_EQ(tavrel_scan_init(s.ctx), 0);
    // The count after init is the baseline; every refused call below must leave it unchanged.
    const std::size_t requests = s.service.peer().requestCount();
    // A marker that any write into reply would change; checked after the cases.
    unsigned char reply[8] = "keep";
    const unsigned char command[] = {'S', 'v'};
    tavtest::TempDir dir;
    ASSERT_EQ(tavrel_file_write(dir.file("fw.bin").c_str(), "FW", 2), 0);
    // A relative path is refused even where it names a file.
    char* const before = ::getcwd(nullptr, 0);
    // Inside dir, "fw.bin" names the file written above, so its refusal can only come from being
    // relative.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // The calls run while the array is built, in this order, with dir as working directory; no
    // ASSERT may come before the chdir back, or the directory would stay changed.
    struct Case {
        const char* what;
        int rc;
    } cases[] = {
        {"null reply", tavrel_scan_command(s.ctx, command, 2, nullptr, 8)},
        {"reply of no byte", tavrel_scan_command(s.ctx, command, 2, reply, 0)},
        {"null command with a size", tavrel_scan_command(s.ctx, nullptr, 2, reply, sizeof reply)},
        {"null firmware path", tavrel_scan_firmware_update(s.ctx, nullptr)},
        {"relative firmware path", tavrel_scan_firmware_update(s.ctx, "fw.bin")},
        {"firmware folder", tavrel_scan_firmware_update(s.ctx, dir.path().c_str())},
        {"missing firmware", tavrel_scan_firmware_update(s.ctx, dir.file("none.bin").c_str())},
        {"firmware device", tavrel_scan_firmware_update(s.ctx, "/dev/zero")},
    };
    EXPECT_EQ(::chdir(before), 0);
    std::free(before);
    for (const Case& c : cases)
        EXPECT_EQ(c.rc, -1) << c.what;
    EXPECT_STREQ(reinterpret_cast<char*>(reply), "keep");
    EXPECT_EQ(s.service.peer().requestCount(), requests);

    // An empty command is a command.
    s.service.peer().answer("SCAN.SendCommand", PeerAnswer::result(R"({"code":0})"));
    // A null command of size 0 is taken and sent as the bare prefix.
    EXPECT_EQ(tavrel_scan_command(s.ctx, nullptr, 0, reply, sizeof reply), 0);
    EXPECT_EQ(s.service.params("SCAN.SendCommand").at(0)->getValue<std::string>("command"), "base64:");
}

TEST(ScanExports, WithoutScanSession)
{
    // A null handle, a printer without scanner, a printer reached directly
    // (whose module session cannot scan): every function fails.
    Scanner none(false);
    // This printer has a scanner, so the failures on direct come from opening it without the
    // service, not from a missing scanner.
    tavsim::TavPrinterSimulator sim;
    sim.engine().setHasScanner(true);
    tavrel_t* direct = tavrel_open(sim.uri("?type=tavrel").c_str());
    ASSERT_NE(direct, nullptr);
    tavtest::TempDir dir;
    const std::string firmware = dir.file("fw.bin");
    ASSERT_EQ(tavrel_file_write(firmware.c_str(), "FW", 2), 0);
    for (tavrel_t* ctx : {static_cast<tavrel_t*>(nullptr), none.ctx, direct}) {
        SCOPED_TRACE(ctx == direct ? "direct" : ctx ? "no scanner" : "null handle");
        int value = 77;
        unsigned char reply[4] = "abc";
        // value, reply and size start at markers so the checks can tell that a failed call wrote
        // nothing to them.
        std::size_t size = 5;
        EXPECT_EQ(tavrel_scan_acquire(ctx), -1);
        EXPECT_EQ(tavrel_scan_command(ctx, reinterpret_cast<const unsigned char*>("Sv"), 2, reply, sizeof reply), -1);
        EXPECT_STREQ(reinterpret_cast<char*>(reply), "abc");
        EXPECT_EQ(tavrel_scan_get_image(ctx, TAVREL_SCAN_IMAGE_TOP, nullptr, &size), -1);
        EXPECT_EQ(size, 5u);
        EXPECT_EQ(tavrel_scan_save_image(ctx, TAVREL_SCAN_IMAGE_TOP, dir.file("top.bmp").c_str()), -1);
        EXPECT_EQ(tavrel_scan_firmware_update(ctx, firmware.c_str()), -1);
        if (ctx == direct) {
            // The module session holds the options, and the printer's card options.
            EXPECT_EQ(tavrel_scan_init(ctx), 0);
            EXPECT_EQ(tavrel_scan_set_option(ctx, TAVREL_SCAN_OPT_WIDTH, 500), 0);
            EXPECT_EQ(tavrel_scan_get_option(ctx, TAVREL_SCAN_OPT_CARD_OFFSET, &value), 1);
            EXPECT_EQ(value, 12);
            continue;
        }
        EXPECT_EQ(tavrel_scan_init(ctx), -1);
        EXPECT_EQ(tavrel_scan_set_option(ctx, TAVREL_SCAN_OPT_WIDTH, 500), -1);
        EXPECT_EQ(tavrel_scan_get_option(ctx, TAVREL_SCAN_OPT_WIDTH, &value), 0);
        EXPECT_EQ(value, 77);
    }
    EXPECT_EQ(none.sent("SCAN.Acquire") + none.sent("SCAN.SendCommand") + none.sent("SCAN.FirmwareUpdate"), 0u);
    tavrel_close(direct);

    // A session whose card options could not be read has none of them.
    Scanner unanswered;
    // Answering Rscan with an error leaves the session without card options, while plain options
    // such as WIDTH keep their default of 540.
    unanswered.service.setReply("Rscan", "ERROR CDE");
    int value = 77;
    EXPECT_EQ(tavrel_scan_get_option(unanswered.ctx, TAVREL_SCAN_OPT_CARD_OFFSET, &value), 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(tavrel_scan_get_option(unanswered.ctx, TAVREL_SCAN_OPT_WIDTH, &value), 1);
    EXPECT_EQ(value, 540);
}

TEST(ScanExports, PrinterInformationAsksTheScannerVersion)
{
    tavtest::inPrivateRoot([] {
        Scanner s;
        s.service.peer().answer("SCAN.Version", PeerAnswer::text("S2.0.1"));
        tavrel_printer_info_s info{};
        // With TAVREL_CACHE_REFRESH the information is gathered in this call, which sends
        // SCAN.Version once.
        ASSERT_EQ(tavrel_get_info2(s.ctx, &info, TAVREL_CACHE_REFRESH), 0);
        EXPECT_TRUE(info.hasScanner);
        EXPECT_STREQ(info.scannerFwVersion, "S2.0.1");
        const auto params = s.service.params("SCAN.Version");
        ASSERT_EQ(params.size(), 1u);
        // The version is asked of the service's scanner queue, named by ScannerService::kQueue.
        EXPECT_EQ(params[0]->getValue<std::string>("device"), ScannerService::kQueue);
    });
}
