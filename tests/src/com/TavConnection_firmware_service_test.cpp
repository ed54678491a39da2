// Firmware updates of a printer that the local supervision service manages:
// a printer the service reports OFF is not updated; a download that fails
// because the printer has already gone down to update is followed to its
// check, one that fails for good gives its own code; a laminator update shows
// as CFG bit 29 instead of the updating flag.
#include "src/com/TavConnection.h"

#include "logging/Base64Utils.h"
#include "peers/service/JsonRpcPeer.h"
#include "peers/tav/FirmwareScript.h"
#include "src/com/Device.h"
#include "src/com/TavService.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "support/ServiceContext.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_rc.h"
#include "support/Elapsed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;
namespace images = tavsim::images;
using tavtest::msSince;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kCfgBit29 = 1u << 29;
constexpr uint32_t kInfUpdating = 1u << 1;
constexpr uint16_t kGranted = 42;

/// The printer behind the simulated service. Its times count from the
/// download request; before it the printer is READY, idle and free.
struct Behaviour {
    bool offFromStart = false;
    bool downloadFails = false; ///< the service answers the download with an error
    int offFromMs = -1;         ///< the service reports OFF (and no status) from then ...
    int offUntilMs = -1;        ///< ... until then
    int busyUntilMs = 0;        ///< the update shows in the status until then ...
    uint32_t busyCfg = 0;       ///< ... as these CFG bits
    uint32_t busyInf = 0;       ///< ... and these INF bits
    std::string checkReply;
};

class SupervisedPrinter {
public:
    explicit SupervisedPrinter(Behaviour behaviour) : _behaviour(std::move(behaviour))
    {
        _peer.setResponder([this](const std::string& method, const Poco::JSON::Object::Ptr& request) {
            return answer(method, request);
        });
    }

    ~SupervisedPrinter() { _peer.setResponder(nullptr); }

    std::unique_ptr<tavrel::TavConnection> connection()
    {
        return std::make_unique<tavrel::TavConnection>(tavtest::serviceTransport(_peer.path(), "queue-fw"));
    }

    std::vector<std::string> downloads() const
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _downloads;
    }
    std::vector<std::string> checks() const
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _checks;
    }
    /// When the first check came, counted from the download; -1 without one.
    long long firstCheckMs() const
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _firstCheckMs;
    }
    std::size_t count(const std::string& method) const
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < _peer.requestCount(); ++i)
            n += _peer.request(i)->optValue<std::string>("method", "") == method ? 1 : 0;
        return n;
    }

private:
    std::optional<PeerAnswer> answer(const std::string& method, const Poco::JSON::Object::Ptr& request)
    {
        if (!request)
            return std::nullopt;
        const std::lock_guard<std::mutex> lock(_mutex);
        const long long ms = _downloadAt ? msSince(*_downloadAt) : -1;
        const bool off = _behaviour.offFromStart || (ms >= 0 && _behaviour.offFromMs >= 0 &&
                                                     ms >= _behaviour.offFromMs && ms < _behaviour.offUntilMs);
        const bool busy = ms >= 0 && ms < _behaviour.busyUntilMs;

        if (method == "SUPERVISION.GetState")
            return PeerAnswer::text(off ? "OFF,PRINTER_OFFLINE" : "READY,PRINTER_READY");
        if (method == "CMD.GetStatus") {
            if (off)
                return PeerAnswer::error(R"({"code":-5,"message":"printer unreachable"})");
            char words[40];
            std::snprintf(words, sizeof words, "%08X%08X%08X%08X", busy ? _behaviour.busyCfg : 0u,
                          busy ? _behaviour.busyInf : 0u, 0u, 0u);
            return PeerAnswer::text(std::string(words) + ":" + std::to_string(_session));
        }
        if (method == "CMD.Reserve") {
            _session = kGranted;
            return PeerAnswer::text(std::to_string(kGranted));
        }
        if (method == "CMD.Release") {
            _session = 0;
            return PeerAnswer::text("OK");
        }
        if (method == "CMD.SendCommand") {
            const std::string text = request->getObject("params")->getValue<std::string>("command");
            const std::string command = tavcore::Base64Utils::decode(text.substr(7)); // after "base64:"
            if (command.rfind("\x1b" "Df;", 0) == 0) {
                _downloads.push_back(command);
                _downloadAt = Clock::now();
                if (_behaviour.downloadFails)
                    return PeerAnswer::error(R"({"code":-5,"message":"printer unreachable"})");
                return PeerAnswer::text("OK");
            }
            if (_checks.empty())
                _firstCheckMs = ms;
            _checks.push_back(command);
            return PeerAnswer::text(_behaviour.checkReply);
        }
        return std::nullopt;
    }

    const Behaviour _behaviour;
    mutable std::mutex _mutex;
    std::optional<Clock::time_point> _downloadAt;
    uint16_t _session = 0;
    long long _firstCheckMs = -1;
    std::vector<std::string> _downloads;
    std::vector<std::string> _checks;
    tavtest::TempDir _dir;
    JsonRpcPeer _peer{_dir.path()}; // last: its thread uses the members above
};

int update(tavrel::TavConnection& connection, const std::string& image, int timeoutMs)
{
    return connection.firmwareUpdate(image.data(), image.size(), timeoutMs);
}

std::string downloadOf(const std::string& image)
{
    return "\x1b" "Df;" + std::to_string(image.size()) + ";" + image + ";" +
           std::string(1, static_cast<char>(images::xorOf(image))) + "\r";
}

} // namespace

TEST(TavConnectionFirmwareService, PrinterReportedOffIsNotUpdated)
{
    Behaviour behaviour;
    behaviour.offFromStart = true;
    behaviour.checkReply = "2.1.10";
    SupervisedPrinter printer(behaviour);
    auto connection = printer.connection();
    EXPECT_EQ(update(*connection, images::printer(2, 1, 10), 5000), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_TRUE(printer.downloads().empty());
    EXPECT_EQ(printer.count("CMD.SendCommand"), 0u);
}

TEST(TavConnectionFirmwareService, FailedDownloadOfAPrinterGoingDownIsFollowedToTheCheck)
{
    // The printer goes OFF shortly after the download and cannot be reached
    // for a second; then it is back, still updating for a while, and at last
    // answers the check.
    struct Case {
        const char* reply;
        int rc;
    };
    for (const Case& c : {Case{"2.1.10", TAVREL_RC_OK}, Case{"2.1.9", TAVREL_RC_EPARAMS}}) {
        SCOPED_TRACE(c.reply);
        Behaviour behaviour;
        behaviour.downloadFails = true;
        behaviour.offFromMs = 100;
        behaviour.offUntilMs = 1100;
        behaviour.busyUntilMs = 1500;
        behaviour.busyInf = kInfUpdating;
        behaviour.checkReply = c.reply;
        SupervisedPrinter printer(behaviour);
        auto connection = printer.connection();
        const std::string image = images::printer(2, 1, 10);
        EXPECT_EQ(update(*connection, image, 8000), c.rc);
        EXPECT_EQ(printer.downloads(), std::vector<std::string>{downloadOf(image)});
        EXPECT_EQ(printer.checks(), std::vector<std::string>{"Rfv"});
        EXPECT_GE(printer.firstCheckMs(), behaviour.busyUntilMs) << "checked once no longer updating";
    }
}

TEST(TavConnectionFirmwareService, FailedDownloadOfAPrinterThatStaysUpGivesTheWriteCode)
{
    Behaviour behaviour;
    behaviour.downloadFails = true;
    behaviour.checkReply = "2.1.10";
    SupervisedPrinter printer(behaviour);
    auto connection = printer.connection();
    // A deadline far past the watch: an update that waited for it shows.
    const auto start = Clock::now();
    EXPECT_EQ(update(*connection, images::printer(2, 1, 10), static_cast<int>(tavtest::kFixedWaitMs)),
              TAVREL_RC_EUNDEFINED);
    const long long elapsed = msSince(start);
    EXPECT_GE(elapsed, 1900) << "the printer is watched for 2 s";
    EXPECT_LT(elapsed, tavtest::withinTimeout(2000)) << "and no longer";
    EXPECT_EQ(printer.downloads().size(), 1u);
    EXPECT_TRUE(printer.checks().empty());
    // The state is read every 250 ms, not in a busy loop.
    const std::size_t states = printer.count("SUPERVISION.GetState");
    EXPECT_GE(states, 3u);
    EXPECT_LE(states, 12u);
}

TEST(TavConnectionFirmwareService, Cfg29StartsALaminatorUpdateOnly)
{
    // The update shows as CFG bit 29, never as the updating flag: that moves a
    // laminator update on, while a printer update waits for its start until
    // the deadline.
    struct Case {
        const char* what;
        std::string image;
        int timeoutMs;
        int rc;
        std::vector<std::string> checks;
    };
    const Case cases[] = {
        {"laminator", images::oldHeader("L01;", 0xBEEF), 8000, TAVREL_RC_OK, {"Clam;1;Rck"}},
        {"printer", images::oldHeader("P01;", 0xBEEF), 1500, TAVREL_RC_ETIMEOUT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Behaviour behaviour;
        behaviour.busyUntilMs = 1000;
        behaviour.busyCfg = kCfgBit29;
        behaviour.checkReply = "BEEF";
        SupervisedPrinter printer(behaviour);
        auto connection = printer.connection();
        EXPECT_EQ(update(*connection, c.image, c.timeoutMs), c.rc);
        EXPECT_EQ(printer.downloads().size(), 1u);
        EXPECT_EQ(printer.checks(), c.checks);
    }
}
