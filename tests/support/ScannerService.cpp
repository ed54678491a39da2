/*
 * Stands in for a printer's scanner service over a simulated peer. The constructor routes every
 * request to answer, which replies under one mutex to state, status, reservation and command
 * methods and records each decoded command. Tests set per-command replies and reservability
 * beforehand, then read back the commands and request parameters afterwards.
 */
#include "support/ScannerService.h"

#include "logging/Base64Utils.h"
#include "peers/tav/TavPrinterEngine.h"
#include "support/ServiceContext.h"

#include <cstdio>

namespace tavtest {

namespace {

/// The simulated printer's default reply to a command (longest prefix).
std::string defaultReply(const std::string& command)
{
    // One engine, kept across calls, serves every default reply.
    static tavsim::TavPrinterEngine engine;
    const tavsim::DefaultReply* best = nullptr;
    // The longest matching key wins, so for the command "ABCD" a reply keyed "ABC" beats one keyed
    // "AB"; with no match the answer is "ERROR CDE".
    for (const tavsim::DefaultReply& entry : tavsim::defaultReplies())
        if (command.rfind(entry.key, 0) == 0 && (best == nullptr || entry.key.size() > best->key.size()))
            best = &entry;
    return best ? best->reply(engine, command) : "ERROR CDE";
}

} // namespace

ScannerService::ScannerService(bool hasScanner) : _hasScanner(hasScanner)
{
    _peer.setResponder(
        [this](const std::string& method, const Poco::JSON::Object::Ptr& request) { return answer(method, request); });
}

ScannerService::~ScannerService()
{
    // The responder captures this, so it is removed before the members go.
    _peer.setResponder(nullptr);
}

void ScannerService::setReply(const std::string& command, const std::string& reply)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    _replies[command] = reply;
}

void ScannerService::setReservable(bool on)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    _reservable = on;
}

std::unique_ptr<tavrel::Context> ScannerService::context() const
{
    return serviceContext(_peer.path(), kQueue);
}

std::vector<std::string> ScannerService::commands() const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return _commands;
}

std::vector<Poco::JSON::Object::Ptr> ScannerService::params(const std::string& method) const
{
    std::vector<Poco::JSON::Object::Ptr> out;
    for (std::size_t i = 0; i < _peer.requestCount(); ++i) {
        const Poco::JSON::Object::Ptr request = _peer.request(i);
        if (request->optValue<std::string>("method", "") == method)
            out.push_back(request->getObject("params"));
    }
    return out;
}

std::optional<PeerAnswer> ScannerService::answer(const std::string& method, const Poco::JSON::Object::Ptr& request)
{
    if (!request)
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(_mutex);
    if (method == "SUPERVISION.GetState")
        return PeerAnswer::text("READY,PRINTER_READY");
    if (method == "CMD.GetStatus") {
        char words[48];
        // Five eight-digit hex words; the last is 02000000 (bit 25) when a scanner is present.
        // They are followed by ":" and the current session, e.g. ":0" before any reservation.
        std::snprintf(words, sizeof words, "%08X%08X%08X%08X%08X", 0u, 0u, 0u, 0u, _hasScanner ? 1u << 25 : 0u);
        return PeerAnswer::text(std::string(words) + ":" + std::to_string(_session));
    }
    if (method == "CMD.Reserve") {
        // A refusal answers "-11" and leaves the session as it was.
        if (!_reservable)
            return PeerAnswer::text("-11");
        _session = kGranted;
        return PeerAnswer::text(std::to_string(kGranted));
    }
    if (method == "CMD.Release" || method == "CMD.ResetCom") {
        _session = 0;
        return PeerAnswer::text("OK");
    }
    if (method == "CMD.SendCommand") {
        const std::string text = request->getObject("params")->getValue<std::string>("command");
        // Every command is recorded, whether or not setReply gave it an answer; a reply set for
        // the exact decoded text takes precedence over the simulated default.
        const std::string command = tavcore::Base64Utils::decode(text.substr(7)); // after "base64:"
        _commands.push_back(command);
        const auto it = _replies.find(command);
        return PeerAnswer::text(it != _replies.end() ? it->second : defaultReply(command));
    }
    // Any other method gets no answer from here.
    return std::nullopt;
}

} // namespace tavtest
