// Print jobs handed to the simulated local service: the exact "PRINT."
// requests (compared parsed), every way a job fails, the budget, settings the
// service could misread, and the image texts (raw bitmaps as BMP files).
#include "logging/Base64Utils.h"
#include "peers/service/JsonRpcPeer.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "src/com/Connection.h"
#include "src/com/TavConnection.h"
#include "src/print/EmbeddedProfiles.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/TavSrvPrintSession.h"
#include "support/BitmapFiles.h"
#include "support/FakeCupsRoot.h"
#include "support/HostileInput.h"
#include "support/JobImageInvariants.h"
#include "support/LogCapture.h"
#include "support/ServiceContext.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavSrvPrintSession_test {

using tavrel::ColorProfileTarget;
using tavrel::Face;
using tavrel::Panel;
using tavrel::PrintExecutionData;
using tavrel::TavSrvPrintSession;
using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;
using tavtest::RpcCall;

namespace {

// Every job in this file is prepared for this model; the duplex test sends back-face images and
// per-face profiles to it.
constexpr auto kModel = TAVREL_MODEL_TAVREL_NORVANE_2; // duplex

// Three small BMP files of 8 by 4 pixels: a 24-bit colour image for each face and a 1-bit overlay.
// Each has its own last bmpRows argument, so a swapped image shows up in the compared request
// data.
const std::string kColour = tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 1));
const std::string kBack = tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 2));
const std::string kOverlay = tavtest::bmpFile(8, 4, 1, tavtest::bmpRows(8, 4, 1, 3));

// Builds the expected "data" parameter: the "base64:" prefix followed by the Base64 of the bytes,
// which is the form the session's requests are compared in.
std::string base64(const std::string& bytes)
{
    return "base64:" + tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The same text for a span of bytes, used for the embedded profile.
std::string base64(std::span<const unsigned char> bytes)
{
    return "base64:" + tavcore::Base64Utils::encode(bytes.data(), bytes.size());
}

// Builds the call a recorded request must equal: marked parsed, and given id "1" like every
// expected call, with the given method and parameters.
RpcCall call(const std::string& method, std::map<std::string, std::string> params)
{
    RpcCall c;
    c.parsed = true;
    c.method = method;
    c.id = "1";
    c.params = std::move(params);
    return c;
}

/// A supervised printer behind the simulated service that takes print jobs
/// ("PRINT.Begin" answers "job-1"), and a print session on it.
struct ServiceJob {
    // Scripts the peer to open job "job-1", then builds the context on the peer's socket for queue
    // "queue-1" (the name PRINT.Begin sends as "device"), then the session over that context's
    // connection. The forced YMCKO ribbon, the no-profile mode and the front colour image give a
    // job that prepares with no error unless a test changes it.
    ServiceJob()
    {
        peer.acceptPrintJobs("job-1");
        context = tavtest::serviceContext(peer.path(), "queue-1", kModel);
        session = std::make_unique<TavSrvPrintSession>(*context->tavConnection());
        settings("GRibbonType", "RC_YMCKO");
        settings("GColorProfileMode", "NOPROFILE");
        image(Face::Front, Panel::MainImage, kColour);
    }

    // Forces a setting on the session itself; each test forces its settings before it asks for the
    // job.
    void settings(const std::string& name, const std::string& value)
    {
        session->settings().setForcedSetting(name, value);
    }
    // Returns setImage's result, which the tests assert on for images passed through the public
    // call.
    bool image(Face face, Panel panel, const std::string& bytes)
    {
        return session->setImage(face, bytes.data(), bytes.size(), panel);
    }
    // The prepared execution data; tests read its PreparationResult error and add further panels
    // to it directly with _setImage.
    std::shared_ptr<PrintExecutionData> job() { return session->executionData(); }

    /// The print requests so far, parsed (the job's preparation asks other things).
    std::vector<RpcCall> printCalls() const
    {
        std::vector<RpcCall> out;
        // Keeps, in the order the peer recorded them, the calls whose method starts with "PRINT.";
        // rfind from position 0 acts as a prefix test.
        for (const RpcCall& c : peer.calls())
            if (c.method.rfind("PRINT.", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Only the method names, for tests that check which requests went out and in what order.
    std::vector<std::string> printMethods() const
    {
        std::vector<std::string> out;
        for (const RpcCall& c : printCalls())
            out.push_back(c.method);
        return out;
    }

    // Members are built in declaration order: the temporary folder first, then the peer on its
    // path. The constructor fills context and session, and because they are declared last they are
    // destroyed before the peer and the folder.
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};
    std::unique_ptr<tavrel::Context> context;
    std::unique_ptr<TavSrvPrintSession> session;
};

using Methods = std::vector<std::string>;

/// Runs `body` where preparing a job on a supervised printer reads only
/// empty configuration folders and a CUPS without queues.
void onSupervisedPrinter(const std::function<void()>& body)
{
    // The callback's string argument is ignored; only body runs inside the fake root.
    tavtest::inFakeCupsRoot(
        {}, [&](const std::string&) { body(); }, TAVREL_LOG_ERROR);
}

} // namespace

// ---- The requests of a job ----

TEST(TavSrvPrintSession, SendsEveryImageAndProfileInOrder)
{
    // The versions straddle a boundary: 9.3.0 and up take one colour profile per face, while 9.2.9
    // takes a single profile with no face, as takesFaceProfiles and the expected requests both
    // show.
    onSupervisedPrinter([&] {
        struct Case {
            const char* version;
            bool faceProfiles;
        } cases[] = {{"9.4.0", true}, {"9.3.0", true}, {"9.2.9", false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.version);
            // Captured from before the session exists, at info level, so the "Start printing" and
            // "Sending" lines from printExec land in it.
            tavtest::LogCapture log(TAVREL_LOG_INFO);
            ServiceJob s;
            // The version is set before job() prepares the data, and takesFaceProfiles is asserted
            // right after, so preparation is what reads it.
            s.peer.setVersion(c.version);
            // Horizontal duplex with the driver's ADOBEPROFILE makes the job send the embedded
            // Adobe RGB profile; the expected list relies on that.
            s.settings("Duplex", "HORIZONTAL");
            s.settings("GDuplexType", "DUPLEX_CC");
            s.settings("GColorProfileMode", "DRIVERPROFILE");
            s.settings("GColorProfile", "ADOBEPROFILE");
            // The back colour image goes through the public setImage; the other panels are placed
            // on the job directly below.
            ASSERT_TRUE(s.image(Face::Back, Panel::MainImage, kBack));
            const auto job = s.job();
            ASSERT_EQ(job->lastError(PrintExecutionData::PreparationResult), 0);
            ASSERT_EQ(job->takesFaceProfiles(), c.faceProfiles);
            // Every named panel, each with bytes of its own.
            const std::string panels[] = {tavtest::bmpFile(8, 4, 1, tavtest::bmpRows(8, 4, 1, 10)),
                                          tavtest::bmpFile(8, 4, 1, tavtest::bmpRows(8, 4, 1, 11)),
                                          tavtest::bmpFile(8, 4, 8, tavtest::bmpRows(8, 4, 8, 12)),
                                          tavtest::bmpFile(8, 4, 1, tavtest::bmpRows(8, 4, 1, 13))};
            // The panels go in as uv, black, second overlay, overlay, while the expected requests
            // list resin, varnish, varnish, uv. This checks that the session sends panels in its
            // own order and not in the order they were set.
            job->_setImage(Face::Front, Panel::Uv, tavrel::ImageBytes(panels[3].begin(), panels[3].end()));
            job->_setImage(Face::Front, Panel::Black, tavrel::ImageBytes(panels[0].begin(), panels[0].end()));
            job->_setImage(Face::Front, Panel::SecondOverlay, tavrel::ImageBytes(panels[2].begin(), panels[2].end()));
            job->_setImage(Face::Front, Panel::Overlay, tavrel::ImageBytes(panels[1].begin(), panels[1].end()));
            job->_setImage(Face::Back, Panel::Overlay, tavrel::ImageBytes(kOverlay.begin(), kOverlay.end()));

            EXPECT_EQ(s.session->printExec(5000), 0);

            // The one profile text that every expected SetColorProfile carries, for both faces.
            const std::string adobe = base64(tavrel::profiles::adobeRgb());
            auto bitmap = [](const char* face, const char* panel, const std::string& bytes) {
                return call("PRINT.SetBitmap",
                            {{"session", "job-1"}, {"face", face}, {"panel", panel}, {"data", base64(bytes)}});
            };
            // Begin names the queue, and Set carries the job's own settingsToVorn text. Then come
            // all front bitmaps (colour, resin, both overlay panels as "varnish", uv) before the
            // back ones, then the profiles, Print and End.
            std::vector<RpcCall> expected = {
                call("PRINT.Begin", {{"device", "queue-1"}}),
                call("PRINT.Set", {{"session", "job-1"}, {"data", job->settingsToVorn()}}),
                bitmap("front", "color", kColour),
                bitmap("front", "resin", panels[0]),
                bitmap("front", "varnish", panels[1]),
                bitmap("front", "varnish", panels[2]),
                bitmap("front", "uv", panels[3]),
                bitmap("back", "color", kBack),
                bitmap("back", "varnish", kOverlay),
            };
            // From 9.3.0 up there is one profile request per face, front then back; before that,
            // one request with no "face" parameter.
            if (c.faceProfiles) {
                expected.push_back(
                    call("PRINT.SetColorProfile", {{"session", "job-1"}, {"face", "front"}, {"data", adobe}}));
                expected.push_back(
                    call("PRINT.SetColorProfile", {{"session", "job-1"}, {"face", "back"}, {"data", adobe}}));
            } else {
                expected.push_back(call("PRINT.SetColorProfile", {{"session", "job-1"}, {"data", adobe}}));
            }
            expected.push_back(call("PRINT.Print", {{"session", "job-1"}}));
            expected.push_back(call("PRINT.End", {{"session", "job-1"}}));
            EXPECT_EQ(s.printCalls(), expected);

            // Captured lines carry a level prefix, and the info lines wanted here start with "6|".
            // Only their presence is checked, not their order.
            const std::vector<std::string> lines = log.lines();
            const std::vector<std::string> wanted = {
                "6|Start printing job job-1", "6|Sending image color for face front",
                "6|Sending image varnish for face back", "6|Sending image uv for face front"};
            for (const std::string& line : wanted)
                EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
            // The profile line naming the back face appears only when profiles go per face.
            const bool faceLine =
                std::find(lines.begin(), lines.end(), "6|Sending color profile for face back") != lines.end();
            EXPECT_EQ(faceLine, c.faceProfiles);
        }
    });
}

// With a hard-coded job name set, PRINT.Begin sends it as a "session" parameter as well. The peer
// answers Begin with the same name, and every later request uses it.
TEST(TavSrvPrintSession, EmptyProfilesAndTheHardcodedJob)
{
    onSupervisedPrinter([&] {
        ServiceJob s;
        // The global is set just around printExec and reset to nullptr before any assertion can
        // return early, so no later test sees it.
        _tavrel_service_hardcoded_job = "fixed job";
        s.peer.answer("PRINT.Begin", PeerAnswer::text("fixed job"));
        const int rc = s.session->printExec(5000);
        _tavrel_service_hardcoded_job = nullptr;
        EXPECT_EQ(rc, 0);
        const std::vector<RpcCall> calls = s.printCalls();
        // Begin, Set, SetBitmap, Print, End: the job keeps the no-profile mode from ServiceJob, so
        // no SetColorProfile is sent.
        ASSERT_EQ(calls.size(), 5u) << "no colour profile";
        EXPECT_EQ(calls[0], call("PRINT.Begin", {{"device", "queue-1"}, {"session", "fixed job"}}));
        EXPECT_EQ(calls[2],
                  call("PRINT.SetBitmap",
                       {{"session", "fixed job"}, {"face", "front"}, {"panel", "color"}, {"data", base64(kColour)}}));
        EXPECT_EQ(calls[3].method, "PRINT.Print");
        EXPECT_EQ(calls[4], call("PRINT.End", {{"session", "fixed job"}}));
    });
}

// ---- Failures ----

TEST(TavSrvPrintSession, EveryFailureEndsTheJobItOpened)
{
    onSupervisedPrinter([&] {
        // Built from tavrel_get_error_name so the expected warning follows whatever name the
        // library gives -3.
        const std::string error3 = std::string("4|Got error ") + tavrel_get_error_name(-3) + ":-3";
        const std::string noProfiles = "3|The method PRINT.SetColorProfile is not available for this version of the "
                                       "VORN. The color profile should be disabled for printing to work.";
        // Method lists for failures at the profile step and at the print step: each ends with End,
        // because the job was opened.
        const Methods upToProfile = {"PRINT.Begin", "PRINT.Set", "PRINT.SetBitmap", "PRINT.SetColorProfile",
                                     "PRINT.End"};
        const Methods upToPrint = {"PRINT.Begin", "PRINT.Set", "PRINT.SetBitmap", "PRINT.Print", "PRINT.End"};
        struct Case {
            const char* name;
            const char* method; ///< scripted with `answer`
            PeerAnswer answer;
            int expected;
            Methods methods;
            // When Begin fails, no job exists and no End follows; any later failure still sends
            // End. Error answers return their own code, text answers other than OK return -1, and
            // -32601 on SetColorProfile becomes -5 with a warning. A failing End leaves the result
            // at 0.
            std::vector<std::string> lines; ///< error and warning lines, in order
        } cases[] = {
            {"Begin fails", "PRINT.Begin", PeerAnswer::rpcError(-3), -3, {"PRINT.Begin"}, {}},
            {"Begin unknown", "PRINT.Begin", PeerAnswer::rpcError(-32601), -32601, {"PRINT.Begin"}, {}},
            {"Set fails", "PRINT.Set", PeerAnswer::rpcError(-3), -3, {"PRINT.Begin", "PRINT.Set", "PRINT.End"}, {}},
            {"Set not OK", "PRINT.Set", PeerAnswer::text("NO"), -1, {"PRINT.Begin", "PRINT.Set", "PRINT.End"}, {}},
            {"SetBitmap fails",
             "PRINT.SetBitmap",
             PeerAnswer::rpcError(-3),
             -3,
             {"PRINT.Begin", "PRINT.Set", "PRINT.SetBitmap", "PRINT.End"},
             {"3|Failed to send image for face 0, panel 0"}},
            {"SetBitmap not OK",
             "PRINT.SetBitmap",
             PeerAnswer::text("BUSY"),
             -1,
             {"PRINT.Begin", "PRINT.Set", "PRINT.SetBitmap", "PRINT.End"},
             {"3|Failed to send image for face 0, panel 0"}},
            {"no SetColorProfile",
             "PRINT.SetColorProfile",
             PeerAnswer::rpcError(-32601),
             -5,
             upToProfile,
             {noProfiles, "3|Failed to send color profile 1"}},
            {"SetColorProfile fails",
             "PRINT.SetColorProfile",
             PeerAnswer::rpcError(-3),
             -3,
             upToProfile,
             {"3|Failed to send color profile 1"}},
            {"SetColorProfile not OK",
             "PRINT.SetColorProfile",
             PeerAnswer::text("NO"),
             -1,
             upToProfile,
             {"3|Failed to send color profile 1"}},
            {"Print fails", "PRINT.Print", PeerAnswer::rpcError(-3), -3, upToPrint, {error3}},
            {"Print not OK", "PRINT.Print", PeerAnswer::text("PAPER JAM"), -1, upToPrint, {}},
            {"Print answers no text", "PRINT.Print", PeerAnswer::result("{\"state\":\"OK\"}"), -1, upToPrint, {}},
            {"End fails", "PRINT.End", PeerAnswer::rpcError(-3), 0, upToPrint, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ServiceJob s;
            // Only the profile cases switch the profile on; otherwise SetColorProfile is never
            // sent and its scripted answer would go unused.
            if (std::string(c.method) == "PRINT.SetColorProfile") {
                s.settings("GColorProfileMode", "DRIVERPROFILE");
                s.settings("GColorProfile", "ADOBEPROFILE");
            }
            s.peer.answer(c.method, c.answer);
            ASSERT_EQ(s.job()->lastError(PrintExecutionData::PreparationResult), 0);
            // Capture starts after the job is prepared, at warning level, so only the lines from
            // printExec are compared.
            tavtest::LogCapture log(TAVREL_LOG_WARNING);
            EXPECT_EQ(s.session->printExec(5000), c.expected);
            EXPECT_EQ(s.printMethods(), c.methods);
            std::vector<std::string> lines;
            // Lines holding "Request failed with message" are left out, so only the session's own
            // error and warning lines are compared.
            for (const std::string& line : log.lines())
                if (line.find("Request failed with message") == std::string::npos)
                    lines.push_back(line);
            EXPECT_EQ(lines, c.lines);
        }
    });
}

// Panels the service refuses return -5 with "Unsupported panel type", and data that is not a
// bitmap returns -20. Each message names the face and panel by number.
TEST(TavSrvPrintSession, ImagesTheServiceCannotTake)
{
    onSupervisedPrinter([&] {
        const std::string garbage = "no bitmap at all: twenty-nine";
        struct Case {
            const char* name;
            Panel panel;
            std::string bytes;
            int expected;
            std::vector<std::string> lines;
        } cases[] = {
            {"silver",
             Panel::Silver,
             kOverlay,
             -5,
             {"3|Unsupported panel type", "3|Failed to send image for face 0, panel 4"}},
            {"rewrite areas",
             Panel::RewriteAreas,
             kOverlay,
             -5,
             {"3|Unsupported panel type", "3|Failed to send image for face 0, panel 5"}},
            {"not a bitmap",
             Panel::Overlay,
             garbage,
             -20,
             {"3|The image varnish for face front is not a bitmap", "3|Failed to send image for face 0, panel 2"}},
            {"12 bytes", Panel::Overlay, std::string(12, '\x01'), -20, {}},
        };
        for (Case& c : cases) {
            SCOPED_TRACE(c.name);
            ServiceJob s;
            const auto job = s.job();
            // The bad panel is added next to the front colour image. The colour image goes out
            // first, then the refusal stops the job, so End is the only request that follows.
            job->_setImage(Face::Front, c.panel, tavrel::ImageBytes(c.bytes.begin(), c.bytes.end()));
            tavtest::LogCapture log(TAVREL_LOG_ERROR);
            EXPECT_EQ(s.session->printExec(5000), c.expected);
            // The colour image went; nothing after the refused panel but the end.
            EXPECT_EQ(s.printMethods(), (Methods{"PRINT.Begin", "PRINT.Set", "PRINT.SetBitmap", "PRINT.End"}));
            // The 12-byte case only checks its code and requests, not its log lines.
            if (!c.lines.empty()) {
                EXPECT_EQ(log.lines(), c.lines);
            }
        }
    });
}

// BMP files laid out as ImageMagick writes them (BI_BITFIELDS: 32 bits with
// alpha, 16 bits 5-6-5, a 124-byte header) go to the service as they are: the
// raster processor's header rules are not the service's, which decodes them.
TEST(TavSrvPrintSession, BitfieldsFilesAreSentAsTheyAre)
{
    onSupervisedPrinter([&] {
        // ImageMagick-style files of 32 and 16 bits; the 16-bit one goes in directly as the uv
        // panel, skipping the public setImage.
        const std::string alpha = tavtest::bitfieldsBmpFile(8, 4, 32, tavtest::bmpRows(8, 4, 32, 41));
        const std::string rgb565 = tavtest::bitfieldsBmpFile(8, 4, 16, tavtest::bmpRows(8, 4, 16, 42));
        ServiceJob s;
        ASSERT_TRUE(s.image(Face::Front, Panel::MainImage, alpha));
        s.job()->_setImage(Face::Front, Panel::Uv, tavrel::ImageBytes(rgb565.begin(), rgb565.end()));
        EXPECT_EQ(s.session->printExec(5000), 0);
        std::vector<std::string> sent;
        // Pairs each bitmap's panel name with its data, so the check covers both the routing and
        // the unchanged bytes.
        for (const RpcCall& c : s.printCalls())
            if (c.method == "PRINT.SetBitmap")
                sent.push_back(c.params.at("panel") + " " + c.params.at("data"));
        EXPECT_EQ(sent, (std::vector<std::string>{"color " + base64(alpha), "uv " + base64(rgb565)}));
    });
}

TEST(TavSrvPrintSession, NothingIsSentWithoutServiceImageOrReachableService)
{
    onSupervisedPrinter([&] {
        {
            SCOPED_TRACE("a printer not behind the service");
            // A printer opened from a model URI, not through the service context. The cast is
            // asserted because the session is built on a TavConnection.
            std::unique_ptr<tavrel::Connection> connection(
                tavrel::Connection::build("model://Tavrel Norvane", TAVREL_OPEN_MODE_DEFAULT));
            auto* tav = dynamic_cast<tavrel::TavConnection*>(connection.get());
            ASSERT_NE(tav, nullptr);
            TavSrvPrintSession session(*tav);
            session.setImage(Face::Front, kColour.data(), kColour.size(), Panel::MainImage);
            // A printer not behind the service returns -1.
            EXPECT_EQ(session.printExec(5000), -1);
        }
        {
            SCOPED_TRACE("no image");
            tavtest::TempDir dir;
            JsonRpcPeer peer(dir.path());
            // No job name is given, and no image is ever set.
            peer.acceptPrintJobs();
            const auto context = tavtest::serviceContext(peer.path(), "queue-1", kModel);
            TavSrvPrintSession session(*context->tavConnection());
            // With no image, the session returns ENOIMAGE before sending any PRINT request; the
            // loop checks every method the peer saw.
            EXPECT_EQ(session.printExec(5000), TAVREL_RC_PRINT_ENOIMAGE);
            for (const std::string& method : peer.methods())
                EXPECT_NE(method.rfind("PRINT.", 0), 0u) << method;
        }
        {
            SCOPED_TRACE("no service on the socket path");
            tavtest::TempDir dir;
            // The socket path names a file that does not exist in the temporary folder.
            const auto context = tavtest::serviceContext(dir.file("absent"), "queue-1", kModel);
            TavSrvPrintSession session(*context->tavConnection());
            // Forces the same ribbon as ServiceJob and sets the colour image, so this case differs
            // from a working job only in the missing service.
            session.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
            session.setImage(Face::Front, kColour.data(), kColour.size(), Panel::MainImage);
            EXPECT_EQ(session.printExec(5000), -1);
        }
    });
}

TEST(TavSrvPrintSession, ASpentBudgetSendsOnlyTheEnd)
{
    onSupervisedPrinter([&] {
        {
            SCOPED_TRACE("spent before the job opens");
            ServiceJob s;
            ASSERT_EQ(s.job()->lastError(PrintExecutionData::PreparationResult), 0);
            // A negative budget is spent before Begin, so printExec returns ETIMEOUT with no PRINT
            // request at all, not even End, since no job was opened.
            EXPECT_EQ(s.session->printExec(-1), TAVREL_RC_ETIMEOUT);
            EXPECT_TRUE(s.printMethods().empty());
        }
        {
            SCOPED_TRACE("spent by a slow image");
            ServiceJob s;
            // The image takes longer than the whole budget; its own wait is the
            // service client's fixed one.
            s.peer.setResponder(
                [](const std::string& method, const Poco::JSON::Object::Ptr&) -> std::optional<PeerAnswer> {
                    if (method != "PRINT.SetBitmap")
                        return std::nullopt;
                    // 1100 ms is longer than the 1000 ms budget given below, so the budget is gone
                    // once this bitmap is answered.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                    return PeerAnswer::text("OK");
                });
            ASSERT_EQ(s.job()->lastError(PrintExecutionData::PreparationResult), 0);
            EXPECT_EQ(s.session->printExec(1000), TAVREL_RC_ETIMEOUT);
            s.peer.setResponder(nullptr);
            // After the slow bitmap, no further image or Print goes out, but End is still sent for
            // the job that was opened.
            EXPECT_EQ(s.printMethods(), (Methods{"PRINT.Begin", "PRINT.Set", "PRINT.SetBitmap", "PRINT.End"}));
        }
    });
}

TEST(TavSrvPrintSession, SettingsTheServiceWouldMisreadAreRefused)
{
    onSupervisedPrinter([&] {
        struct Case {
            const char* name;
            const char* value;
            // Names holding '=', ';' or a control character are refused, and so are values holding
            // ';' or a control character. Each refusal returns EDATA before any PRINT request.
            const char* line; ///< empty: the job goes out
        } cases[] = {
            {"Evil;GRibbonType", "1",
             "3|The setting Evil;GRibbonType cannot be sent to the service: its name holds '=', "
             "';' or a control character"},
            {"A=B", "1",
             "3|The setting A=B cannot be sent to the service: its name holds '=', ';' or a control character"},
            {"Tab\tName", "1",
             "3|The setting Tab\\x09Name cannot be sent to the service: its name holds '=', ';' or a control "
             "character"},
            {"Track1Data", "SECRET;GRibbonType=RC_YMCKO",
             "3|The setting Track1Data cannot be sent to the service: its value holds ';' or a control character"},
            {"passthrough", "[FH]SECRET;1|\r\n[FH]Pabc;2\r\n", // a command file's lines
             "3|The setting passthrough cannot be sent to the service: its value holds ';' or a control character"},
            {"IFBlackCustom", "set=0x0:10x10,1x1:2x2", ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ServiceJob s;
            s.settings(c.name, c.value);
            tavtest::LogCapture log(TAVREL_LOG_ERROR);
            const int rc = s.session->printExec(5000);
            // An empty expected line marks the accepted case.
            if (*c.line == '\0') {
                EXPECT_EQ(rc, 0);
                const std::vector<RpcCall> calls = s.printCalls();
                ASSERT_GE(calls.size(), 2u);
                // The Set request's data holds name=value exactly as forced.
                EXPECT_NE(calls[1].params.at("data").find(std::string(c.name) + "=" + c.value), std::string::npos);
                continue;
            }
            EXPECT_EQ(rc, TAVREL_RC_PRINT_EDATA);
            EXPECT_TRUE(s.printMethods().empty());
            EXPECT_EQ(log.linesWith("The setting"), std::vector<std::string>{c.line});
            // Neither refused values nor parts of them may appear anywhere in the log text.
            EXPECT_EQ(log.text().find("SECRET"), std::string::npos) << "values stay out of the log";
        }
    });
}

// ---- Image texts ----

namespace {

/// The standard BMP headers of raw bitmaps, field by field.
std::string standardHeader(uint32_t width, int32_t height, uint16_t bits)
{
    // One-bit images get a 2-entry palette, so the data offset is 62 (14 + 40 + 8). Any other
    // depth gets 256 entries, so the offset is 1078 (14 + 40 + 1024).
    const bool mono = bits == 1;
    const uint32_t offset = mono ? 62 : 1078;
    // The image size uses the row stride times the absolute height, so a negative, top-down height
    // gives the same size.
    const uint32_t image = uint32_t(tavtest::bmpStride(width, bits)) * uint32_t(height < 0 ? -height : height);
    // Zero-filled, so every field not written below stays 0: the reserved fields, compression, and
    // palette entry 0 (black).
    std::string h(offset, '\0');
    auto* at = reinterpret_cast<unsigned char*>(h.data());
    using tavprn::bundle::putU32;
    at[0] = 'B';
    at[1] = 'M';
    // File size is offset plus image bytes; for 1016 by 648 at 1 bit that is 62 + 82944 = 83006.
    putU32(at + 2, offset + image);
    putU32(at + 10, offset);
    putU32(at + 14, 40);
    putU32(at + 18, width);
    putU32(at + 22, static_cast<uint32_t>(height));
    // Planes and bit count are 16-bit fields; only their low bytes are written, and the high bytes
    // stay zero.
    at[26] = 1;
    at[28] = static_cast<unsigned char>(bits);
    putU32(at + 34, image);
    putU32(at + 38, mono ? 3780 : 300);
    putU32(at + 42, mono ? 3780 : 300);
    // Both colour counts are 0 for 1 bit and 256 otherwise.
    putU32(at + 46, mono ? 0 : 256);
    putU32(at + 50, mono ? 0 : 256);
    if (mono) {
        // Palette entry 1, at byte 58, is white in blue, green and red; each entry's fourth byte
        // stays zero.
        at[58] = at[59] = at[60] = 0xFF;
    } else {
        // The 8-bit palette is a grey ramp: entry i has blue, green and red all equal to i.
        for (int i = 0; i < 256; ++i)
            at[54 + 4 * i] = at[55 + 4 * i] = at[56 + 4 * i] = static_cast<unsigned char>(i);
    }
    return h;
}

// Shows the four bytes at the offset as decimal values separated by commas, readable in a failure
// message. The caller must keep at + 4 within the text.
std::string bytesAt(const std::string& text, std::size_t at)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += std::to_string(static_cast<unsigned char>(text[at + i])) + ",";
    return out;
}

} // namespace

TEST(TavSrvPrintSession, ImageTexts)
{
    // The standard sizes give the fixed headers byte for byte.
    const std::string header1 = standardHeader(1016, 648, 1);
    const std::string header8 = standardHeader(2032, 1296, 8);
    ASSERT_EQ(header1.size(), 62u);
    // 83006 is 62 + 68 * 256 + 1 * 65536, written little-endian.
    EXPECT_EQ(bytesAt(header1, 2), "62,68,1,0,") << "83006";
    EXPECT_EQ(bytesAt(header1, 34), "0,68,1,0,") << "82944";
    // 2634550 is 54 + 51 * 256 + 40 * 65536, the 1078-byte offset plus 2032 * 1296 image bytes.
    EXPECT_EQ(bytesAt(header8, 2), "54,51,40,0,") << "2634550";
    EXPECT_EQ(bytesAt(header8, 34), "0,47,40,0,") << "2633472";

    const std::string rows1 = tavtest::bmpRows(1016, 648, 1, 21);
    const std::string rows8 = tavtest::bmpRows(2032, 1296, 8, 22);
    const std::string small1 = tavtest::bmpRows(8, 4, 1, 23);
    const std::string small8 = tavtest::bmpRows(10, 3, 8, 24);
    const std::string rows24 = tavtest::bmpRows(8, 4, 24, 25);
    const std::string bmp8 = tavtest::bmpFile(10, 3, 8, small8);
    struct Case {
        const char* name;
        std::string image;
        // Raw 1- and 8-bit rows gain the standard header. Raw 24-bit data and BMP files pass
        // through unchanged. Short rows, 12 bytes and empty input give no text.
        std::string sent; ///< the bytes whose Base64 goes out; "" for none
    } cases[] = {
        {"raw 1 bit, standard size", tavtest::rawBitmap(1016, 648, 1, rows1), header1 + rows1},
        {"raw 8 bits, standard size", tavtest::rawBitmap(2032, 1296, 8, rows8), header8 + rows8},
        {"raw 1 bit, own size", tavtest::rawBitmap(8, 4, 1, small1), standardHeader(8, 4, 1) + small1},
        {"raw 8 bits, own size", tavtest::rawBitmap(10, 3, 8, small8), standardHeader(10, 3, 8) + small8},
        {"raw 24 bits as it is", tavtest::rawBitmap(8, 4, 24, rows24), tavtest::rawBitmap(8, 4, 24, rows24)},
        {"BMP file of 8 bits as it is", bmp8, bmp8},
        {"BMP file of 24 bits as it is", kColour, kColour},
        {"raw rows cut short", tavtest::rawBitmap(8, 4, 1, small1.substr(1)), ""},
        {"12 bytes", std::string(12, '\0'), ""},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The conversion is called directly as a static member, with no session or service.
        const std::string text = TavSrvPrintSession::_toBase64Data(tavrel::ImageBytes(c.image.begin(), c.image.end()));
        // No text means an empty string, not a bare "base64:" prefix.
        EXPECT_EQ(text, c.sent.empty() ? std::string() : base64(c.sent));
    }
    // 1016 bits round up to a 128-byte row, and 128 * 648 rows is 82944.
    EXPECT_EQ(cases[0].sent.size(), 62u + 82944u);
}

TEST(TavSrvPrintSession, HostileImagesGiveNoTextOrAFaithfulOne)
{
    // Raw bitmaps at 1, 8 and 24 bits, plus the 1-bit BMP file, as seeds for the mutations.
    const std::vector<std::string> samples = {
        tavtest::rawBitmap(9, 3, 1, tavtest::bmpRows(9, 3, 1, 31)),
        tavtest::rawBitmap(5, 2, 8, tavtest::bmpRows(5, 2, 8, 32)),
        tavtest::rawBitmap(3, 2, 24, tavtest::bmpRows(3, 2, 24, 33)),
        kOverlay,
    };
    int converted = 0;
    tavtest::forEachHostileInput(samples, 5000, [&](const std::string& input) {
        // Each mutated input must give no fault from serviceImageTextFault, whatever the
        // conversion makes of it.
        EXPECT_EQ(tavtest::serviceImageTextFault(input), "");
        tavrel::BmpParser p;
        // Counts the mutations BmpParser still reads as raw 1- or 8-bit bitmaps; each boolean adds
        // 0 or 1, so a positive total shows the header-adding path was reached.
        converted += p.parse(reinterpret_cast<const unsigned char*>(input.data()), input.size()) && p.isRaw &&
                     (p.bpp == 1 || p.bpp == 8);
    });
    EXPECT_GT(converted, 0) << "some mutations keep a raw bitmap";
}

} // namespace TavSrvPrintSession_test
