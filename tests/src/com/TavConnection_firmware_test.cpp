// Firmware updates against the simulated printer, which checks each download
// (size and exclusive-or), restarts, and answers the check: printer and
// laminator images that are taken, refused or never finish, a printer held by
// another session, and the LCD images with their raised session time-out.
#include "src/com/TavConnection.h"

#include "peers/tav/FirmwareScript.h"
#include "src/com/io/TavConnectionIo.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"
#include "support/Elapsed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using tavrel::TavConnection;
using tavrel::TavConnectionIo;
using tavsim::FirmwareScript;
namespace images = tavsim::images;

namespace {

/// A printer, its update script and a connection to it.
class Printer {
public:
    // The members are built in their declaration order, so the simulator exists before its URI is
    // asked for and before the script is attached to it; they are destroyed in reverse, the
    // simulator last.
    explicit Printer(FirmwareScript::Options options)
        : connection(TavConnection::build(TavConnectionIo::build(sim.uri("?type=tavrel")))),
          script(sim, std::move(options))
    {
        // A failed open is recorded without stopping the test, so the later expectations still
        // report.
        EXPECT_TRUE(connection && connection->open());
    }

    int update(const std::string& image, int timeoutMs)
    {
        return connection->firmwareUpdate(image.data(), image.size(), timeoutMs);
    }

    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<TavConnection> connection;
    FirmwareScript script;
};

// Only the check reply is set; every other script option keeps its default.
FirmwareScript::Options answering(const std::string& checkReply)
{
    FirmwareScript::Options options;
    options.checkReply = checkReply;
    return options;
}

using tavtest::msSince;

} // namespace

TEST(TavConnectionFirmware, ImagesTakenAfterTheRestart)
{
    struct Case {
        const char* what;
        std::string image;
        const char* reply;
        std::vector<std::string> checks;
    };
    // The check depends on the header: new-header printer images are checked with "Rfv",
    // old-header ones with "Rck", and laminator images with "Clam;1;Rck"; the nine-character case
    // covers the version "10.12.100".
    const Case cases[] = {
        {"new header", images::printer(2, 1, 10), "2.1.10", {"Rfv"}},
        {"version of nine characters", images::printer(10, 12, 100), "10.12.100", {"Rfv"}},
        {"old header", images::oldHeader("P01;", 0x0C0D), "0C0D", {"Rck"}},
        {"laminator", images::oldHeader("L01;", 0xBEEF), "BEEF", {"Clam;1;Rck"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Printer printer(answering(c.reply));
        EXPECT_EQ(printer.update(c.image, 8000), TAVREL_RC_OK);
        EXPECT_TRUE(printer.script.restarted());
        EXPECT_EQ(printer.script.checks(), c.checks);
        const auto downloads = printer.script.downloads();
        ASSERT_EQ(downloads.size(), 1u);
        // The script records the size the download declared and whether its size and exclusive-or
        // matched the bytes that arrived.
        EXPECT_EQ(downloads[0].declared, c.image.size());
        EXPECT_TRUE(downloads[0].sizeOk);
        EXPECT_TRUE(downloads[0].xorOk);
    }
}

TEST(TavConnectionFirmware, LaminatorImageOnAPrinterReportingCfg4IsCheckedWithoutPrefix)
{
    Printer printer(answering("BEEF"));
    // With this CFG word and EX1 bit set, the laminator image's check is expected without the
    // "Clam;1;" prefix, as the test name says.
    printer.sim.engine().setWord(tavsim::CFG, 4);
    printer.sim.engine().setBit(tavsim::EX1, 19, true);
    EXPECT_EQ(printer.update(images::oldHeader("L01;", 0xBEEF), 8000), TAVREL_RC_OK);
    EXPECT_EQ(printer.script.checks(), std::vector<std::string>{"Rck"});
}

TEST(TavConnectionFirmware, WrongCheckReplyIsNotAccepted)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("fw.log");
    // Logging goes to a temporary file at debug level, so the update's messages can be searched
    // afterwards.
    tavrel_log_set_path(log.c_str());
    tavrel_log_set_level(TAVREL_LOG_DEBUG);

    Printer printer(answering("2.1.9"));
    EXPECT_EQ(printer.update(images::printer(2, 1, 10), 8000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(printer.script.checks().size(), 1u);
    const std::string text = tavtest::readAll(log);
    EXPECT_NE(text.find("firmware not accepted by device"), std::string::npos);
    EXPECT_NE(text.find("[FwUpdate] reply check failed: checkSecondReply=false, expected=2.1.10, reply=2.1.9"),
              std::string::npos);
    // The rc logged here matches the TAVREL_RC_EPARAMS that the update returned above.
    EXPECT_NE(text.find("[FwUpdate] update finished (rc=-6)"), std::string::npos);
}

TEST(TavConnectionFirmware, UpdatesThatNeverFinishTimeOut)
{
    struct Case {
        const char* what;
        FirmwareScript::Options options;
        int timeoutMs;
    };
    // The script answers "OK" to every check, which is not the expected version, so the check is
    // asked again until the 6000 ms deadline ends the update.
    FirmwareScript::Options ok = answering("OK");
    ok.okToChecks = true;
    ok.updatingMs = 50;
    ok.restartingMs = 100;
    FirmwareScript::Options never = answering("2.1.10");
    never.neverStarts = true;
    FirmwareScript::Options gone = answering("2.1.10");
    gone.neverReturns = true;
    const Case cases[] = {{"OK to every check", ok, 6000}, {"never starts", never, 1500}, {"never returns", gone, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Printer printer(c.options);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(printer.update(images::printer(2, 1, 10), c.timeoutMs), TAVREL_RC_ETIMEOUT);
        // The elapsed time must stay within the update's own deadline, e.g. under
        // withinTimeout(1500) for the two 1500 ms cases.
        EXPECT_LT(msSince(start), tavtest::withinTimeout(c.timeoutMs)) << "the update's own deadline, not 30 s";
        EXPECT_EQ(printer.script.downloads().size(), 1u);
        if (c.options.okToChecks)
            EXPECT_GE(printer.script.checks().size(), 2u); // "OK" is asked again
        else
            EXPECT_TRUE(printer.script.checks().empty());
    }
}

TEST(TavConnectionFirmware, PrinterHeldByAnotherSessionIsAskedAgainAfterPauses)
{
    FirmwareScript::Options options = answering("2.1.10");
    options.foreignSession = 4242;
    Printer printer(options);
    const auto start = std::chrono::steady_clock::now();
    // While session 4242 holds the printer, the update keeps retrying until its 1200 ms deadline
    // passes, so it returns SESSION_EBUSY only after at least 1100 ms and never downloads.
    EXPECT_EQ(printer.update(images::printer(2, 1, 10), 1200), TAVREL_RC_SESSION_EBUSY);
    EXPECT_GE(msSince(start), 1100);
    EXPECT_TRUE(printer.script.downloads().empty());
    // Each attempt reads the status at most once: pauses of 150 to 300 ms
    // between attempts leave a handful of exchanges, not a busy loop.
    EXPECT_LE(printer.sim.engine().count(), 12u);
}

TEST(TavConnectionFirmware, NothingIsSentForARefusedImageOrAPassedDeadline)
{
    Printer printer(answering("2.1.10"));
    // A 19-byte prefix of a valid image and a null buffer are both refused before anything reaches
    // the printer, which the engine's exchange count of zero confirms.
    EXPECT_EQ(printer.update(images::printer(2, 1, 10).substr(0, 19), 8000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(printer.connection->firmwareUpdate(nullptr, 0, 8000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(printer.sim.engine().count(), 0u);

    // A negative deadline counts as already passed: the result is ETIMEOUT and nothing is
    // downloaded.
    EXPECT_EQ(printer.update(images::printer(2, 1, 10), -1), TAVREL_RC_ETIMEOUT);
    EXPECT_TRUE(printer.script.downloads().empty());
}

TEST(TavConnectionFirmware, LcdImages)
{
    struct Case {
        const char* what;
        std::string image;
        const char* reply;
        std::vector<std::string> checks;
        int rc;
    };
    // The accessory image expects no check at all, so its empty reply is never compared.
    const Case cases[] = {
        {"package, second reply", images::lcdPackage(0x1234, 0x5678), "5678", {"Clcd;Rck"}, TAVREL_RC_OK},
        {"picture", images::lcdPicture("V1.02.003"), "V1.02.003", {"Clcd;Rbmp"}, TAVREL_RC_OK},
        {"accessory", images::lcdAccessory(), "", {}, TAVREL_RC_OK},
        {"lcd, wrong reply", images::oldHeader("lcd;", 0x0042), "0043", {"Clcd;Rck"}, TAVREL_RC_EPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Printer printer(answering(c.reply));
        EXPECT_EQ(printer.update(c.image, 9000), c.rc);
        EXPECT_TRUE(printer.script.restarted());
        // The check may be retried while the printer takes the session back.
        std::vector<std::string> checks = printer.script.checks();
        // std::unique only removes adjacent duplicates, so a retried check collapses, e.g.
        // {"Clcd;Rck","Clcd;Rck"} becomes {"Clcd;Rck"}, while distinct checks stay.
        checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
        EXPECT_EQ(checks, c.checks);
        ASSERT_EQ(printer.script.downloads().size(), 1u);
        EXPECT_TRUE(printer.script.downloads()[0].xorOk);

        // The download ran in a session of the update's length (9 s); the
        // transport's own time-out is back afterwards.
        std::string firstReservation;
        // The first "Psid;" command that does not start with "Psid;0;" is taken as the reservation
        // made for the download.
        for (const std::string& cmd : printer.sim.engine().commands(true))
            if (cmd.rfind("Psid;", 0) == 0 && cmd.rfind("Psid;0;", 0) != 0) {
                firstReservation = cmd;
                break;
            }
        // The text after the last ';' is the session length in seconds, e.g. "...;9" gives "9"; 8
        // is also accepted against the 9000 ms update.
        const std::string seconds = firstReservation.substr(firstReservation.rfind(';') + 1);
        EXPECT_TRUE(seconds == "8" || seconds == "9") << firstReservation;
        // After the update the transport's session time-out is 45 again.
        EXPECT_EQ(printer.connection->io()->ioSessionTimeout(), 45);
    }
}

TEST(TavConnectionFirmware, LcdDownloadWithoutSessionRestoresTheSessionTimeout)
{
    FirmwareScript::Options options = answering("0042");
    options.foreignSession = 777;
    Printer printer(options);
    // With session 777 holding the printer, the LCD download never starts; the rc must be an error
    // other than a time-out, and the session time-out must still come back to 45.
    const int rc = printer.update(images::oldHeader("LCD;", 0x0042), 9000);
    EXPECT_LT(rc, 0);
    EXPECT_NE(rc, TAVREL_RC_ETIMEOUT);
    EXPECT_TRUE(printer.script.downloads().empty());
    EXPECT_EQ(printer.connection->io()->ioSessionTimeout(), 45);
}

TEST(TavConnectionFirmware, ExportedFunctionsUpdateFromAFileOrABuffer)
{
    tavtest::TempDir dir;
    const std::string image = images::oldHeader("L01;", 0x7777);
    // The image is written in binary mode so its bytes reach the file unchanged.
    std::ofstream(dir.file("lam.bin"), std::ios::binary) << image;

    tavsim::TavPrinterSimulator sim;
    FirmwareScript script(sim, answering("7777"));
    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
    ASSERT_NE(ctx, nullptr);
    // The same context serves three calls: the file update succeeds, a missing file gives
    // EUNDEFINED, and a 10-byte buffer gives EPARAMS, so only one download is ever recorded.
    EXPECT_EQ(tavrel_firmware_updatet(ctx, dir.file("lam.bin").c_str(), 8000), TAVREL_RC_OK);
    EXPECT_EQ(tavrel_firmware_updatet(ctx, dir.file("none.bin").c_str(), 8000), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(tavrel_firmware_updatebt(ctx, image.data(), 10, 8000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(script.downloads().size(), 1u);
    // The context from tavrel_open is closed here, before the simulator and script go out of
    // scope.
    tavrel_close(ctx);
}
