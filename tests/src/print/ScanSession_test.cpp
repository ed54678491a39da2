// Scan sessions: which printers get one and of which kind, the card options
// read from the printer under a session of their own, the option rules, the
// images of acquisitions through the local service, scanner commands and
// the scanner's firmware.
#include "src/print/ScanSession.h"

#include "logging/Base64Utils.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Context.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/utils/FileUtils.h"
#include "support/KelHandle.h"
#include "support/ScannerService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace ScanSession_test {

using tavrel::ScanSession;
using tavrel::SkarnelScanSession;
using tavrel::SrvScanSession;
using tavsim::TavPrinterSimulator;
using tavtest::PeerAnswer;
using tavtest::ScannerService;

namespace {

// Connects to the simulator over the tavrel transport and opens the connection. A failed open is
// recorded as a test failure, but the connection is still returned, or null when none was built.
std::unique_ptr<tavrel::TavConnection> openTav(TavPrinterSimulator& sim)
{
    std::unique_ptr<tavrel::TavConnection> c(
        tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel"))));
    EXPECT_TRUE(c && c->open());
    return c;
}

/// Lets the cached status grow old, so that the next build reads it.
void letStatusAge()
{
    // 30 ms past the freshness window, so the status is stale when the next build checks it.
    std::this_thread::sleep_for(std::chrono::milliseconds(tavrel::TavConnectionIo::kStatusFreshMs + 30));
}

std::unique_ptr<ScanSession> build(tavrel::Connection* connection)
{
    // build hands back a raw pointer; the wrapper deletes the session at the end of the caller's
    // scope.
    return std::unique_ptr<ScanSession>(ScanSession::build(connection));
}

// Offset, length and speed: the same order as parseCardOptions' three values and the numbers of
// the scan text, 12, 345 and 6 in "Sscan;12;345;6".
constexpr tavrel_scan_opt_e kCardOptions[] = {TAVREL_SCAN_OPT_CARD_OFFSET, TAVREL_SCAN_OPT_CARD_LENGTH,
                                              TAVREL_SCAN_OPT_CARD_SPEED};

std::vector<int> cardOptions(const ScanSession& s)
{
    // Only the options the session holds are collected, so an empty vector means none was read and
    // a shorter one means some are missing.
    std::vector<int> values;
    for (tavrel_scan_opt_e key : kCardOptions)
        if (s.hasOption(key))
            values.push_back(s.option(key));
    return values;
}

std::string imageText(const ScanSession& s, tavrel_scan_image_e kind)
{
    const ScanSession::Image* image = nullptr;
    if (!s.image(kind, &image))
        return "<none>";
    return std::string(image->begin(), image->end());
}

std::string base64(const std::string& bytes)
{
    // Byte data in the service's params and results carries the base64: prefix ahead of the
    // encoded bytes.
    return "base64:" + tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

/// The service session of a scanner printer.
struct ServiceSession {
    // Declaration order is construction order: the service, then its context, then the session on
    // that context's connection.
    ScannerService service;
    std::unique_ptr<tavrel::Context> context = service.context();
    std::unique_ptr<ScanSession> session = build(context->connection());
    // A dynamic_cast to a reference throws std::bad_cast when the session is not the service kind.
    SrvScanSession& srv() { return dynamic_cast<SrvScanSession&>(*session); }
    // The number of requests recorded for a method, one set of params per call.
    std::size_t sent(const std::string& method) const { return service.params(method).size(); }
};

} // namespace

TEST(ScanCardOptions, TheWholeReplyIsALetterAndThreeNumbers)
{
    struct Case {
        std::string reply;
        bool ok;
        int values[3];
    } cases[] = {
        {"E 12 345 6", true, {12, 345, 6}},
        {"D 0 1 2", true, {0, 1, 2}},
        {"E 007 08 9", true, {7, 8, 9}},
        {"E 2147483647 1 1", true, {INT_MAX, 1, 1}},
        {"E 12 345 6 ", false, {}},
        {"E 12 345 6x", false, {}},
        {"E 12 345 6 7", false, {}},
        {"X 12 345 6", false, {}},
        {"e 12 345 6", false, {}},
        {" E 12 345 6", false, {}},
        {"E  12 345 6", false, {}},
        {"E 12\t345 6", false, {}},
        {"E 12 345", false, {}},
        {"E -1 2 3", false, {}},
        {"E +1 2 3", false, {}},
        {"E 2147483648 1 1", false, {}},
        {"E 1 1 99999999999999999999", false, {}},
        {"E", false, {}},
        {"", false, {}},
    };
    // Leading zeros are accepted ("E 007 08 9" gives 7, 8, 9), and INT_MAX is the largest number:
    // 2147483648, one past it, fails. Exactly one space must separate each field.
    for (const Case& c : cases) {
        // -7 is a sentinel: a rejected reply must leave every value as it was.
        int values[3] = {-7, -7, -7};
        EXPECT_EQ(tavrel::parseCardOptions(c.reply, values), c.ok) << c.reply;
        if (c.ok)
            EXPECT_EQ(std::vector<int>(values, values + 3), std::vector<int>(c.values, c.values + 3)) << c.reply;
        else
            EXPECT_EQ(std::vector<int>(values, values + 3), std::vector<int>(3, -7)) << "untouched: " << c.reply;
    }
}

TEST(ScanSessionBuild, OnlyForAMainFamilyPrinterWithAScanner)
{
    EXPECT_EQ(build(nullptr), nullptr);

    TavPrinterSimulator sim;
    auto connection = openTav(sim);
    // The simulator starts without a scanner, so the freshly opened connection's status offers
    // none.
    EXPECT_EQ(build(connection.get()), nullptr) << "no scanner flag";

    // A direct printer with a scanner: the module session, with the card
    // options asked under a printer session of its own.
    sim.engine().setHasScanner(true);
    uint16_t sessionDuringRscan = 0;
    // The handler only records which printer session was held while Rscan was asked. Returning
    // std::nullopt leaves the reply to the simulator, which yields the card options 12, 345 and 6
    // checked below.
    sim.engine().setHandler([&](tavsim::TavPrinterEngine& e, const std::string& cmd) -> std::optional<std::string> {
        if (cmd == "Rscan")
            sessionDuringRscan = e.session();
        return std::nullopt;
    });
    // The status cached at open still shows no scanner; letting it age makes build read the new
    // flag.
    letStatusAge();
    auto session = build(connection.get());
    ASSERT_NE(session, nullptr);
    EXPECT_NE(dynamic_cast<SkarnelScanSession*>(session.get()), nullptr);
    EXPECT_EQ(session->connection(), connection.get());
    // Non-zero during Rscan and 0 afterwards: build takes a session for the question and gives it
    // back.
    EXPECT_NE(sessionDuringRscan, 0);
    EXPECT_EQ(sim.engine().session(), 0) << "released again";
    // Width, height and resolution read 540, 860 and 600 before any setOption.
    EXPECT_EQ(session->option(TAVREL_SCAN_OPT_WIDTH), 540);
    EXPECT_EQ(session->option(TAVREL_SCAN_OPT_HEIGHT), 860);
    EXPECT_EQ(session->option(TAVREL_SCAN_OPT_DPI), 600);
    EXPECT_EQ(cardOptions(*session), (std::vector<int>{12, 345, 6}));
    EXPECT_EQ(session->_Sscan(), "Sscan;12;345;6");

    // The module session answers nothing.
    char reply[8] = "keep";
    EXPECT_FALSE(session->acquireImage());
    EXPECT_EQ(session->sendCommand("Sv", 2, reply, sizeof reply), -1);
    EXPECT_STREQ(reply, "keep");
    EXPECT_EQ(session->firmwareVersion(), "");
    EXPECT_FALSE(session->firmwareUpdate("/etc/hostname"));
    // The module session takes no library path; the path stays empty.
    EXPECT_FALSE(SkarnelScanSession::setLibraryPath("/usr/lib/libscan.so"));
    EXPECT_EQ(SkarnelScanSession::libraryPath(), "");

    // The second family has no scanner session.
    tavtest::KelPrinter kel;
    ASSERT_NE(kel.ctx, nullptr);
    EXPECT_EQ(build(tavrel::Context::fromHandle(kel.ctx)->connection()), nullptr);

    // Nor has a printer whose status cannot be read.
    connection->close();
    sim.down();
    letStatusAge();
    EXPECT_EQ(build(connection.get()), nullptr);
}

TEST(ScanSessionBuild, CardOptionsStayAbsentWithoutAFittingAnswer)
{
    struct Case {
        const char* what;
        std::string reply;
        bool busy;
    } cases[] = {
        {"text after the numbers", "E 12 345 6 7", false},
        {"another letter", "X 12 345 6", false},
        {"an error", "ERROR CDE", false},
        {"a number beyond 32 bits", "D 1 2 4294967296", false},
        {"no reservation", "E 12 345 6", true},
    };
    // Each case gets a fresh service, so its Rscan reply and reservation stand alone. 4294967296
    // is 2^32 and fails the number check. When no reservation is possible, Rscan is never sent, as
    // the command count of 0 shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScannerService service;
        service.setReply("Rscan", c.reply);
        service.setReservable(!c.busy);
        auto context = service.context();
        auto session = build(context->connection());
        ASSERT_NE(session, nullptr);
        EXPECT_TRUE(cardOptions(*session).empty());
        // Without card options the scan text is the bare command.
        EXPECT_EQ(session->_Sscan(), "Sscan");
        EXPECT_EQ(service.commands().size(), c.busy ? 0u : 1u);
    }
}

TEST(ScanSession, OptionRules)
{
    TavPrinterSimulator sim;
    sim.engine().setHasScanner(true);
    auto connection = openTav(sim);
    auto session = build(connection.get());
    ASSERT_NE(session, nullptr);

    // The resolution by index or in dots per inch.
    struct Dpi {
        int value;
        bool stored;
        int read;
    } dpis[] = {{0, true, 300}, {2, false, 300}, {1, true, 600}, {1200, true, 1200}, {-5, true, -5}, {2, false, -5}};
    // Each step reads the value left by the one before: index 0 and 1 stand for 300 and 600 dpi,
    // index 2 is refused and keeps the previous value, 1200 is taken as dots per inch, and -5 is
    // stored as given, so the last refused 2 still reads -5.
    for (const Dpi& d : dpis) {
        EXPECT_EQ(session->setOption(TAVREL_SCAN_OPT_DPI, d.value), d.stored) << d.value;
        EXPECT_EQ(session->option(TAVREL_SCAN_OPT_DPI), d.read) << d.value;
    }
    // Other keys keep any value, even 0, and keys beyond the list too.
    EXPECT_TRUE(session->setOption(TAVREL_SCAN_OPT_WIDTH, 0));
    EXPECT_TRUE(session->hasOption(TAVREL_SCAN_OPT_WIDTH));
    EXPECT_EQ(session->option(TAVREL_SCAN_OPT_WIDTH), 0);
    // Key 99 lies beyond the named options: absent, it reads as 0, and setOption still stores it.
    const auto beyond = static_cast<tavrel_scan_opt_e>(99);
    EXPECT_FALSE(session->hasOption(beyond));
    EXPECT_EQ(session->option(beyond), 0);
    EXPECT_TRUE(session->setOption(beyond, 7));
    EXPECT_EQ(session->option(beyond), 7);

    // The scan command text takes the card options only when none is 0, and
    // never more than 31 characters.
    EXPECT_EQ(session->_Sscan(), "Sscan;12;345;6");
    // One zero card option drops all three from the text.
    session->setOption(TAVREL_SCAN_OPT_CARD_SPEED, 0);
    EXPECT_EQ(session->_Sscan(), "Sscan");
    for (tavrel_scan_opt_e key : kCardOptions)
        session->setOption(key, INT_MIN);
    // Three INT_MIN values make "Sscan;" plus three 11-character numbers and two separators, 41
    // characters, cut to the first 31.
    EXPECT_EQ(session->_Sscan(), std::string("Sscan;-2147483648;-2147483648;-2147483648").substr(0, 31));
}

TEST(SrvScanSession, BuiltForTheServiceWithTheCardOptions)
{
    ServiceSession s;
    ASSERT_NE(s.session, nullptr);
    // The session addresses the service's queue by name.
    EXPECT_EQ(s.srv().deviceName(), ScannerService::kQueue);
    EXPECT_EQ(cardOptions(*s.session), (std::vector<int>{12, 345, 6}));
    // The card options come from one Rscan, asked between one reservation and one release.
    EXPECT_EQ(s.service.commands(), std::vector<std::string>{"Rscan"});
    EXPECT_EQ(s.sent("CMD.Reserve"), 1u);
    EXPECT_EQ(s.sent("CMD.Release"), 1u);

    // A service constructed with false gives no session, and no command reaches it.
    ScannerService none(false);
    auto context = none.context();
    EXPECT_EQ(build(context->connection()), nullptr);
    EXPECT_TRUE(none.commands().empty());
}

TEST(SrvScanSession, AcquisitionsMergeTheirImagesByKind)
{
    ServiceSession s;
    ASSERT_NE(s.session, nullptr);
    // script queues the two answers for the first and second SCAN.Acquire calls in turn.
    s.service.peer().script(
        "SCAN.Acquire",
        {PeerAnswer::result(R"({"images":{"TOP":"base64:QUJD","BOTTOM":"base64:REVG","TOP_IR":"base64:R0hJ",)"
                            R"("BOTTOM_IR":"raw bytes","SIDE":"base64:WFla"},"other":1})"),
         PeerAnswer::result(R"({"images":{"TOP":"base64:MTIz","BOTTOM":"base64:"}})")});

    ASSERT_TRUE(s.session->acquireImage());
    const auto params = s.service.params("SCAN.Acquire");
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0]->getValue<std::string>("device"), ScannerService::kQueue);
    // The params name the queue, ask for the four kinds in this order, list every option as
    // NAME=value and send eject as the integer 0.
    EXPECT_EQ(params[0]->getValue<std::string>("images"), "TOP,TOP_IR,BOTTOM,BOTTOM_IR");
    EXPECT_EQ(params[0]->getValue<std::string>("options"),
              "WIDTH=540,HEIGHT=860,DPI=600,CARD_OFFSET=12,CARD_LENGTH=345,CARD_SPEED=6");
    EXPECT_TRUE(params[0]->get("eject").isInteger());
    EXPECT_EQ(params[0]->getValue<int>("eject"), 0);
    EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_TOP), "ABC");
    EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_BOTTOM), "DEF");
    EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_TOP_IR), "GHI");
    // BOTTOM_IR lacks the prefix and is skipped while the other kinds are still taken; SIDE and
    // the extra "other" key are ignored.
    EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_BOTTOM_IR), "<none>") << "no base64: prefix";

    // The second acquisition replaces what it brings and keeps the rest; the
    // options text follows the session's options (named keys only).
    s.session->setOption(TAVREL_SCAN_OPT_DPI, 0);
    // Index 0 becomes DPI=300 in the text, and key 9, which has no name, stays out of it.
    s.session->setOption(static_cast<tavrel_scan_opt_e>(9), 1);
    ASSERT_TRUE(s.session->acquireImage());
    EXPECT_EQ(s.service.params("SCAN.Acquire").at(1)->getValue<std::string>("options"),
              "WIDTH=540,HEIGHT=860,DPI=300,CARD_OFFSET=12,CARD_LENGTH=345,CARD_SPEED=6");
    EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_TOP), "123");
    // An empty base64 payload stores an empty image, not an absent one.
    EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_BOTTOM), "");
    // Kinds missing from the second answer keep their earlier bytes.
    EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_TOP_IR), "GHI");

    // The two ways out of an image.
    const ScanSession::Image other;
    const ScanSession::Image* image = &other;
    // An absent kind fails and also sets the out-pointer to null.
    EXPECT_FALSE(s.session->image(TAVREL_SCAN_IMAGE_BOTTOM_IR, &image));
    EXPECT_EQ(image, nullptr);
    // A null out-pointer fails even for a kind that is present.
    EXPECT_FALSE(s.session->image(TAVREL_SCAN_IMAGE_TOP, static_cast<const ScanSession::Image**>(nullptr)));
    std::size_t size = 99;
    // The size query fails for an absent kind and leaves size untouched.
    EXPECT_FALSE(s.session->image(TAVREL_SCAN_IMAGE_BOTTOM_IR, nullptr, &size));
    EXPECT_EQ(size, 99u);
    EXPECT_TRUE(s.session->image(TAVREL_SCAN_IMAGE_TOP_IR, nullptr, &size));
    EXPECT_EQ(size, 3u);
    char buffer[3 + 4] = "xxxxxx";
    // The copy writes exactly the image's 3 bytes and no terminator, so the rest of the buffer
    // keeps its x's.
    EXPECT_TRUE(s.session->image(TAVREL_SCAN_IMAGE_TOP_IR, buffer, nullptr));
    EXPECT_EQ(std::string(buffer, sizeof buffer - 1), "GHIxxx");
    // With both out-parameters null, the call only reports that the kind is present.
    EXPECT_TRUE(s.session->image(TAVREL_SCAN_IMAGE_TOP, nullptr, nullptr));

    // Saved as received.
    tavtest::TempDir dir;
    EXPECT_TRUE(s.session->saveImage(TAVREL_SCAN_IMAGE_TOP_IR, dir.file("ir.bmp")));
    EXPECT_EQ(tavtest::readAll(dir.file("ir.bmp")), "GHI");
    // An empty image still makes a file; an absent one fails and makes none, and an empty path or
    // a directory is refused.
    EXPECT_TRUE(s.session->saveImage(TAVREL_SCAN_IMAGE_BOTTOM, dir.file("empty.bmp")));
    EXPECT_TRUE(tavtest::exists(dir.file("empty.bmp")));
    EXPECT_FALSE(s.session->saveImage(TAVREL_SCAN_IMAGE_BOTTOM_IR, dir.file("none.bmp")));
    EXPECT_FALSE(tavtest::exists(dir.file("none.bmp")));
    EXPECT_FALSE(s.session->saveImage(TAVREL_SCAN_IMAGE_TOP, ""));
    EXPECT_FALSE(s.session->saveImage(TAVREL_SCAN_IMAGE_TOP, dir.path()));
}

TEST(SrvScanSession, RefusedAcquisitionsKeepTheImages)
{
    ServiceSession s;
    ASSERT_NE(s.session, nullptr);
    s.service.peer().answer("SCAN.Acquire", PeerAnswer::result(R"({"images":{"TOP":"base64:QUJD"}})"));
    // From here on TOP holds "ABC" and BOTTOM has never been stored.
    ASSERT_TRUE(s.session->acquireImage());

    // Each answer is refused whole: several carry a valid BOTTOM next to a bad value (a number,
    // null or an object), and BOTTOM must still stay absent, so nothing of a refused answer is
    // kept. The raw answer breaks off inside the JSON, and the last closes the connection without
    // a reply.
    const PeerAnswer refused[] = {
        PeerAnswer::error(R"({"code":-32000,"message":"no card"})"),
        PeerAnswer::text("OK"),
        PeerAnswer::result("[]"),
        PeerAnswer::result(R"({"pictures":{"TOP":"base64:WFla"}})"),
        PeerAnswer::result(R"({"images":"base64:WFla"})"),
        PeerAnswer::result(R"({"images":{"BOTTOM":"base64:WFla","TOP":5}})"),
        PeerAnswer::result(R"({"images":{"BOTTOM":"base64:WFla","TOP_IR":null}})"),
        PeerAnswer::result(R"({"images":{"BOTTOM":"base64:WFla","BOTTOM_IR":{"data":"base64:WFla"}}})"),
        PeerAnswer::raw("{\"id\":\"1\",\"jsonrpc\":\"2.0\",\"result\":{\"images\":"),
        PeerAnswer::closeWithoutReply(),
    };
    for (const PeerAnswer& answer : refused) {
        SCOPED_TRACE(answer.json);
        s.service.peer().answer("SCAN.Acquire", answer);
        EXPECT_FALSE(s.session->acquireImage());
        EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_TOP), "ABC");
        EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_BOTTOM), "<none>");
    }
    // An empty image list is an acquisition without new images.
    s.service.peer().answer("SCAN.Acquire", PeerAnswer::result(R"({"images":{}})"));
    // An empty list succeeds and changes nothing.
    EXPECT_TRUE(s.session->acquireImage());
    EXPECT_EQ(imageText(*s.session, TAVREL_SCAN_IMAGE_TOP), "ABC");
}

TEST(SrvScanSession, ScannerCommands)
{
    ServiceSession s;
    ASSERT_NE(s.session, nullptr);
    // The length constructor keeps the NUL at index 3, where a C string would end.
    const std::string tenBytes("\x01\x02\x03\x00\x05\x06\x07\x08\x09\x0A", 10);
    struct Case {
        std::string result; ///< the JSON result, or an error when it starts with '!'
        std::size_t replyMax;
        int rc;
        std::string reply; ///< the reply buffer's bytes after the call
    } cases[] = {
        {R"({"code":5,"data":")" + base64(tenBytes) + R"("})", 4, 3, std::string("\x01\x02\x03\0", 4) + "****"},
        {R"({"code":2,"data":"plain"})", 8, 5, std::string("plain\0", 6) + "**"},
        {R"({"code":"3","data":"abc"})", 8, 3, std::string("abc\0", 4) + "****"},
        {R"({"code":4,"data":12345})", 5, 4, std::string("1234\0", 5) + "***"},
        {R"({"code":1})", 8, 0, std::string("\0", 1) + "*******"},
        {R"({"code":1,"data":"base64:"})", 1, 0, std::string("\0", 1) + "*******"},
        {R"({"code":0,"data":"abc"})", 8, 0, "********"},
        {R"({"code":-7,"data":"abc"})", 8, -7, "********"},
        {R"({"data":"abc"})", 8, -1, "********"},
        {R"({"code":"x","data":"abc"})", 8, -1, "********"},
        {R"({"code":99999999999,"data":"abc"})", 8, -1, "********"},
        {R"({"code":null,"data":"abc"})", 8, -1, "********"},
        {R"("abc")", 8, -1, "********"},
        {R"(!{"code":-32000,"message":"scanner off"})", 8, -1, "********"},
    };
    // The command holds a NUL, so it is sent by length; the params carry all five bytes in base64.
    const std::string command("Sv\0;1", 5);
    // For a positive code the result is the number of data bytes written, cut to replyMax - 1 and
    // followed by a NUL: ten bytes into 4 give 3, "12345" into 5 gives 4. A code of 0 or below
    // comes back as is with nothing written. A missing, non-numeric, out-of-range or null code, a
    // non-object result or an error gives -1, while the text "3" is read as a number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        s.service.peer().answer("SCAN.SendCommand", c.result[0] == '!' ? PeerAnswer::error(c.result.substr(1))
                                                                        : PeerAnswer::result(c.result));
        char reply[8];
        // Refilled for each case, so every case starts from untouched '*' bytes.
        std::memset(reply, '*', sizeof reply);
        EXPECT_EQ(s.session->sendCommand(command.data(), command.size(), reply, c.replyMax), c.rc);
        EXPECT_EQ(std::string(reply, sizeof reply), c.reply);
    }
    const auto params = s.service.params("SCAN.SendCommand");
    // Every case sent a request, the refused ones included.
    ASSERT_EQ(params.size(), std::size(cases));
    EXPECT_EQ(params[0]->getValue<std::string>("device"), ScannerService::kQueue);
    EXPECT_EQ(params[0]->getValue<std::string>("command"), base64(command));

    // Refused before anything is sent.
    char reply[8] = "keep";
    // A null reply, a zero size or a null command fails before any request, in both the length and
    // the text forms.
    EXPECT_EQ(s.session->sendCommand("Sv", 2, nullptr, 8), -1);
    EXPECT_EQ(s.session->sendCommand("Sv", 2, reply, 0), -1);
    EXPECT_EQ(s.session->sendCommand(nullptr, 2, reply, sizeof reply), -1);
    EXPECT_EQ(s.session->sendCommand(static_cast<const char*>(nullptr), reply, sizeof reply), -1);
    EXPECT_EQ(s.session->sendCommand("Sv", static_cast<char*>(nullptr), sizeof reply), -1);
    EXPECT_STREQ(reply, "keep");
    // Still one request per earlier case: none of these calls reached the service.
    EXPECT_EQ(s.sent("SCAN.SendCommand"), std::size(cases));

    // The text form sends the text without its NUL.
    s.service.peer().answer("SCAN.SendCommand", PeerAnswer::result(R"({"code":1,"data":"ok"})"));
    // 2 is the length of "ok"; the command sent is the four text bytes.
    EXPECT_EQ(s.session->sendCommand("Sv;1", reply, sizeof reply), 2);
    EXPECT_EQ(s.service.params("SCAN.SendCommand").back()->getValue<std::string>("command"), base64("Sv;1"));
    EXPECT_STREQ(reply, "ok");
}

TEST(SrvScanSession, FirmwareVersionAndUpdate)
{
    ServiceSession s;
    ASSERT_NE(s.session, nullptr);
    s.service.peer().script("SCAN.Version",
                            {PeerAnswer::text("S1.4.2"), PeerAnswer::error(R"({"code":-5,"message":"off"})")});
    // Each call asks anew; the scripted error on the second call gives an empty version.
    EXPECT_EQ(s.session->firmwareVersion(), "S1.4.2");
    EXPECT_EQ(s.session->firmwareVersion(), "");
    EXPECT_EQ(s.service.params("SCAN.Version").at(0)->getValue<std::string>("device"), ScannerService::kQueue);

    // Only a readable regular file, named from the root, goes to the service.
    tavtest::TempDir dir;
    const std::string image = dir.file("scanner.fw");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(image, "FW"));
    ::symlink(image.c_str(), dir.file("link.fw").c_str());
    // Refused paths: empty, relative, one through .. back to the directory itself, a missing file,
    // a device and a directory.
    for (const std::string& path : {std::string(), std::string("scanner.fw"), dir.path() + "/../" +
                                    dir.path().substr(dir.path().rfind('/') + 1), dir.file("missing.fw"),
                                    std::string("/dev/null"), dir.path()}) {
        EXPECT_FALSE(s.session->firmwareUpdate(path)) << path;
    }
    EXPECT_EQ(s.sent("SCAN.FirmwareUpdate"), 0u);

    s.service.peer().script("SCAN.FirmwareUpdate",
                            {PeerAnswer::text("OK"), PeerAnswer::text(""), PeerAnswer::result(R"({"ok":1})"),
                             PeerAnswer::error(R"({"code":-3,"message":"bad image"})")});
    // Only the first answer, a non-empty text, counts as success.
    EXPECT_TRUE(s.session->firmwareUpdate(image));
    // The link passes the path checks and is sent under its own name, as params[1] shows; it fails
    // only because the answer is empty.
    EXPECT_FALSE(s.session->firmwareUpdate(dir.file("link.fw"))) << "an empty result";
    EXPECT_FALSE(s.session->firmwareUpdate(image)) << "an object result";
    EXPECT_FALSE(s.session->firmwareUpdate(image)) << "an error";
    const auto params = s.service.params("SCAN.FirmwareUpdate");
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0]->getValue<std::string>("device"), ScannerService::kQueue);
    EXPECT_EQ(params[0]->getValue<std::string>("path"), image);
    EXPECT_EQ(params[1]->getValue<std::string>("path"), dir.file("link.fw"));
}

} // namespace ScanSession_test
