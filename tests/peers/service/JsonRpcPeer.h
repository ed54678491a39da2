// A simulated local supervision service: JSON-RPC 2.0 over a Unix stream
// socket, one connection per request.
//
// For every connection the peer reads until one whole JSON object has come
// (brace and quote aware: no terminator and no end of stream are needed),
// records it, answers in one write (or as scripted) and closes.
#pragma once

#include "peers/common/UnixServer.h"

#include <Poco/JSON/Object.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavtest {

/// What the peer does with one request.
struct PeerAnswer {
    enum class Kind {
        Result,           ///< {"id":<request id>,"jsonrpc":"2.0","result":<json>}
        Error,            ///< {"id":<request id>,"jsonrpc":"2.0","error":<json>}
        Raw,              ///< exactly the bytes of `json`
        Silence,          ///< no answer; the connection stays open until the client leaves
        CloseWithoutReply ///< closes at once
    };
    Kind kind = Kind::Result;
    std::string json;
    /// When not 0, the answer goes out in two writes, the first one of this many bytes.
    std::size_t splitAt = 0;
    int pauseMs = 0;

    /// `jsonValue` is JSON text: "\"OK\"", "12", "{\"a\":1}" ...
    static PeerAnswer result(const std::string& jsonValue);
    /// A text result (quoted and escaped here).
    static PeerAnswer text(const std::string& value);
    static PeerAnswer error(const std::string& jsonValue);
    /// {"code":<code>,"message":<message>}: -32601 for an unknown method, -3...
    static PeerAnswer rpcError(int code, const std::string& message = "error");
    static PeerAnswer raw(const std::string& bytes);
    static PeerAnswer silence();
    static PeerAnswer closeWithoutReply();
    /// The same answer, written in two parts with a pause between them.
    PeerAnswer inTwoWrites(std::size_t first, int pauseMs) const;
};

/// One request as the peer parsed it, for comparing requests by content
/// rather than by their bytes.
struct RpcCall {
    bool parsed = false; ///< the text was a JSON object
    std::string method;
    std::string id;
    /// The members of "params": a text member as its text, any other as JSON.
    std::map<std::string, std::string> params;

    bool operator==(const RpcCall&) const = default;
};

class JsonRpcPeer {
public:
    /// The methods of a print job on the service, in the order a job uses them.
    static const std::vector<std::string>& printMethods();

    /// Listens on `<folder>/<name>`.
    explicit JsonRpcPeer(const std::string& folder, const std::string& name = "KorbServer");
    ~JsonRpcPeer();
    JsonRpcPeer(const JsonRpcPeer&) = delete;
    JsonRpcPeer& operator=(const JsonRpcPeer&) = delete;

    const std::string& path() const { return _server.path(); }

    /// Answers for `method`, used in order; the last one stays. The method "*"
    /// stands for every method without answers of its own. Without any script:
    /// "ECHO.Echo" gives its "data", "KORB.GetParam" "9.4.0",
    /// "SUPERVISION.GetEvent" "NONE", "SUPERVISION.SetEvent" "OK", and any
    /// other method the error {"code":-32601,"message":"Method not found"}.
    void script(const std::string& method, std::vector<PeerAnswer> answers);
    void answer(const std::string& method, const PeerAnswer& a) { script(method, {a}); }
    /// Scripts a service that takes print jobs: "PRINT.Begin" answers
    /// `jobId`, the other print methods "OK". Script a method again after
    /// this call to make it fail ("PRINT.SetColorProfile" with -32601...).
    void acceptPrintJobs(const std::string& jobId = "job-1");
    /// The service version that "KORB.GetParam" answers by default ("9.4.0").
    void setVersion(const std::string& version);

    /// Asked first for every request (method, parsed request or null), from
    /// the peer's thread and without the peer's lock: a stateful stand-in for
    /// the service. No answer falls back to the scripts and defaults.
    using Responder =
        std::function<std::optional<PeerAnswer>(const std::string& method, const Poco::JSON::Object::Ptr& request)>;
    void setResponder(Responder responder);

    /// When off, the peer finds "method" and "id" by a plain text search
    /// instead of parsing the whole request (for benchmarks of big requests)
    /// and keeps no copy of the requests.
    void setParseRequests(bool on) { _parseRequests = on; }

    /// The request texts received so far, in order.
    std::vector<std::string> requests() const;
    std::size_t requestCount() const;
    /// Request `i` parsed (throws when it is not JSON).
    Poco::JSON::Object::Ptr request(std::size_t i) const;
    /// Every request so far, parsed.
    std::vector<RpcCall> calls() const;
    /// The methods of the requests so far, in order.
    std::vector<std::string> methods() const;
    /// Connections accepted so far.
    std::size_t connections() const { return _server.connections(); }
    /// Uid that the peer saw for its last client (SO_PEERCRED).
    uint32_t lastClientUid() const { return _lastUid.load(); }

    /// Builds the bytes of `a` for a request with `id` ("1" when unknown).
    static std::string render(const PeerAnswer& a, const std::string& id);

private:
    void serve(int fd);
    PeerAnswer pick(const std::string& method, const Poco::JSON::Object::Ptr& request);

    mutable std::mutex _mutex;
    std::map<std::string, std::deque<PeerAnswer>> _scripts;
    Responder _responder;
    std::vector<std::string> _requests;
    std::string _version = "9.4.0";
    std::atomic<bool> _parseRequests{true};
    std::atomic<uint32_t> _lastUid{0xFFFFFFFFu};
    UnixServer _server; // last: its thread uses the members above
};

/// Reads from `fd` until one whole JSON object has come; false at the end
/// of the stream or when `waitMs` passed without it. Shared by the peers.
bool readJsonObject(int fd, std::string& text, int waitMs);

/// Writes all of `data` (MSG_NOSIGNAL); false on failure.
bool writeAll(int fd, const char* data, std::size_t size);

} // namespace tavtest
