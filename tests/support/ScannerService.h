// A supervised printer with a card scanner behind the simulated local
// service. The service answers the printer's commands from the simulated
// main-family printer's table (or from replies the test sets), grants
// session 42 on request and reports the scanner in the status (flag 38);
// the "SCAN." requests are left to the test's scripts on `peer()`.
#pragma once

#include "peers/service/JsonRpcPeer.h"
#include "support/TestSupport.h"

#include <Poco/JSON/Object.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {
class Context;
}

namespace tavtest {

class ScannerService {
public:
    static constexpr const char* kQueue = "queue-scan";
    static constexpr uint16_t kGranted = 42;

    explicit ScannerService(bool hasScanner = true);
    ~ScannerService();
    ScannerService(const ScannerService&) = delete;
    ScannerService& operator=(const ScannerService&) = delete;

    JsonRpcPeer& peer() { return _peer; }
    /// The printer's reply to `command` (exact text) from now on.
    void setReply(const std::string& command, const std::string& reply);
    /// When off, every reservation is refused as busy.
    void setReservable(bool on);

    /// A context on the printer through the service transport.
    std::unique_ptr<tavrel::Context> context() const;

    /// The printer commands received so far, decoded, in order.
    std::vector<std::string> commands() const;
    /// The "params" of every request of `method` so far, in order.
    std::vector<Poco::JSON::Object::Ptr> params(const std::string& method) const;

private:
    std::optional<PeerAnswer> answer(const std::string& method, const Poco::JSON::Object::Ptr& request);

    const bool _hasScanner;
    mutable std::mutex _mutex;
    bool _reservable = true;
    uint16_t _session = 0;
    std::map<std::string, std::string> _replies;
    std::vector<std::string> _commands;
    TempDir _dir;
    JsonRpcPeer _peer{_dir.path()}; // last: its thread uses the members above
};

} // namespace tavtest
