/*
 * Simulates a JSON-RPC service on a Unix socket, with one request per connection. Each accepted
 * connection runs serve on the server's thread. serve reads one brace-balanced object with
 * readJsonObject, records its text, asks pick for an answer and writes it. pick tries the
 * responder first, then the per-method scripts (with "*" as a fallback), then built-in defaults.
 * The scripts, responder, version and recorded requests share one mutex, but the responder itself
 * is called outside it. render wraps result and error payloads with the request id; an answer can
 * also be raw bytes, withheld, or split into two writes.
 */
#include "peers/service/JsonRpcPeer.h"

#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace tavtest {

namespace {

// Poco's JSON_WRAP_STRINGS makes the output a complete JSON string literal, quotes and escapes
// included, ready to be spliced into the hand-built answers below.
std::string quote(const std::string& value)
{
    Poco::Dynamic::Var v(value);
    std::ostringstream out;
    Poco::JSON::Stringifier::stringify(v, out, 0, -1, Poco::JSON_WRAP_STRINGS);
    return out.str();
}

// Uses the steady clock, so the deadline in readJsonObject does not move if the wall clock
// changes.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PeerAnswer PeerAnswer::result(const std::string& jsonValue)
{
    PeerAnswer a;
    a.kind = Kind::Result;
    a.json = jsonValue;
    return a;
}

PeerAnswer PeerAnswer::text(const std::string& value)
{
    return result(quote(value));
}

PeerAnswer PeerAnswer::error(const std::string& jsonValue)
{
    PeerAnswer a;
    a.kind = Kind::Error;
    a.json = jsonValue;
    return a;
}

// For example, rpcError(-32601, "x") gives the error payload {"code":-32601,"message":"x"}.
PeerAnswer PeerAnswer::rpcError(int code, const std::string& message)
{
    return error("{\"code\":" + std::to_string(code) + ",\"message\":" + quote(message) + "}");
}

// The bytes are kept in json, and render returns them verbatim with no id and no envelope, so
// malformed or partial replies can be sent.
PeerAnswer PeerAnswer::raw(const std::string& bytes)
{
    PeerAnswer a;
    a.kind = Kind::Raw;
    a.json = bytes;
    return a;
}

PeerAnswer PeerAnswer::silence()
{
    PeerAnswer a;
    a.kind = Kind::Silence;
    return a;
}

PeerAnswer PeerAnswer::closeWithoutReply()
{
    PeerAnswer a;
    a.kind = Kind::CloseWithoutReply;
    return a;
}

// Copies the answer. serve splits it only when 0 < first < the rendered size; otherwise it goes
// out in one write.
PeerAnswer PeerAnswer::inTwoWrites(std::size_t first, int pause) const
{
    PeerAnswer a = *this;
    a.splitAt = first;
    a.pauseMs = pause;
    return a;
}

// The id is always emitted as a JSON string, even when the request's id was numeric. For example,
// Result with json "\"OK\"" and id "1" gives {"id":"1","jsonrpc":"2.0","result":"OK"}. Silence and
// CloseWithoutReply render as empty, but serve returns before rendering them.
std::string JsonRpcPeer::render(const PeerAnswer& a, const std::string& id)
{
    switch (a.kind) {
    case PeerAnswer::Kind::Result:
        return "{\"id\":" + quote(id) + ",\"jsonrpc\":\"2.0\",\"result\":" + a.json + "}";
    case PeerAnswer::Kind::Error:
        return "{\"id\":" + quote(id) + ",\"jsonrpc\":\"2.0\",\"error\":" + a.json + "}";
    case PeerAnswer::Kind::Raw: return a.json;
    default: return std::string();
    }
}

// send may write only part of the buffer, so this loops until all is written. MSG_NOSIGNAL turns a
// closed client into an error return instead of a SIGPIPE signal.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A send of zero bytes or any error other than EINTR ends the loop with false.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The scan state (depth, inString, escaped, scanned) survives across receives, so each pass scans
// only newly appended bytes. Braces inside strings are ignored: in {"a":"}"} only the final }
// closes the object. Bytes that follow the object stay in text.
bool readJsonObject(int fd, std::string& text, int waitMs)
{
    const int64_t end = nowMs() + waitMs;
    int depth = 0;
    bool started = false, inString = false, escaped = false;
    std::size_t scanned = 0;
    char buf[65536];
    for (;;) {
        for (; scanned < text.size(); ++scanned) {
            const char c = text[scanned];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }
            if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
                started = true;
            } else if (c == '}' || c == ']') {
                if (--depth == 0 && started) {
                    ++scanned;
                    return true;
                }
            }
        }
        // The remaining time is recomputed each round, so waitMs bounds the whole read, not each
        // receive; a client that sends slowly cannot stretch it.
        const int64_t left = end - nowMs();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        // A poll timeout (r == 0) or error returns false, leaving in text whatever arrived.
        if (r <= 0)
            return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A recv of 0 means the client closed before the object was complete.
        if (n <= 0)
            return false;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

// _server is declared last, so every member the serve callback touches is constructed before its
// thread can run.
JsonRpcPeer::JsonRpcPeer(const std::string& folder, const std::string& name)
    : _server("JsonRpcPeer", folder + "/" + name, [this](int fd) { serve(fd); })
{
}

JsonRpcPeer::~JsonRpcPeer() = default;

void JsonRpcPeer::script(const std::string& method, std::vector<PeerAnswer> answers)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Replaces any earlier queue for the method. An empty vector leaves an empty deque, which pick
    // skips, falling through to "*" or the defaults.
    _scripts[method] = std::deque<PeerAnswer>(answers.begin(), answers.end());
}

const std::vector<std::string>& JsonRpcPeer::printMethods()
{
    static const std::vector<std::string> methods = {"PRINT.Begin",           "PRINT.Set",   "PRINT.SetBitmap",
                                                     "PRINT.SetColorProfile", "PRINT.Print", "PRINT.End"};
    return methods;
}

void JsonRpcPeer::acceptPrintJobs(const std::string& jobId)
{
    for (const std::string& method : printMethods())
        answer(method, method == "PRINT.Begin" ? PeerAnswer::text(jobId) : PeerAnswer::text("OK"));
}

void JsonRpcPeer::setVersion(const std::string& version)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _version = version;
}

void JsonRpcPeer::setResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _responder = std::move(responder);
}

std::vector<std::string> JsonRpcPeer::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

std::size_t JsonRpcPeer::requestCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests.size();
}

Poco::JSON::Object::Ptr JsonRpcPeer::request(std::size_t i) const
{
    // requests() copies the texts under the lock, so parsing happens without it; at() throws
    // std::out_of_range for a bad index.
    const std::string text = requests().at(i);
    Poco::JSON::Parser parser;
    return parser.parse(text).extract<Poco::JSON::Object::Ptr>();
}

std::vector<RpcCall> JsonRpcPeer::calls() const
{
    std::vector<RpcCall> out;
    for (const std::string& text : requests()) {
        RpcCall call;
        try {
            Poco::JSON::Parser parser;
            const auto object = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
            call.method = object->optValue<std::string>("method", "");
            if (object->has("id"))
                call.id = object->get("id").convert<std::string>();
            if (const auto params = object->getObject("params")) {
                for (const auto& [name, value] : *params) {
                    if (value.isString()) {
                        call.params[name] = value.convert<std::string>();
                    } else {
                        std::ostringstream json;
                        Poco::JSON::Stringifier::stringify(value, json);
                        call.params[name] = json.str();
                    }
                }
            }
            call.parsed = true;
        } catch (const std::exception&) {
            // A request that fails to parse becomes a default RpcCall with parsed false, so the
            // indexes still line up with requests().
            call = RpcCall{};
        }
        out.push_back(std::move(call));
    }
    return out;
}

std::vector<std::string> JsonRpcPeer::methods() const
{
    std::vector<std::string> out;
    for (const RpcCall& call : calls())
        out.push_back(call.method);
    return out;
}

PeerAnswer JsonRpcPeer::pick(const std::string& method, const Poco::JSON::Object::Ptr& request)
{
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The responder is copied under the lock and called without it, so it can call back into
        // script or setVersion without deadlocking.
        responder = _responder;
    }
    if (responder) {
        if (std::optional<PeerAnswer> a = responder(method, request))
            return *a;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // The method's own queue is searched before "*".
    for (const std::string& key : {method, std::string("*")}) {
        auto it = _scripts.find(key);
        if (it != _scripts.end() && !it->second.empty()) {
            PeerAnswer a = it->second.front();
            // Pops only while more than one answer remains, so the last one repeats. For example,
            // script("A", {x, y}) answers x, then y, then y on every later call.
            if (it->second.size() > 1)
                it->second.pop_front();
            return a;
        }
    }
    if (method == "ECHO.Echo") {
        std::string data;
        // request is null when parsing is off or failed, so ECHO.Echo then answers an empty
        // string.
        if (request) {
            auto params = request->getObject("params");
            if (params && params->has("data"))
                data = params->getValue<std::string>("data");
        }
        return PeerAnswer::text(data);
    }
    if (method == "KORB.GetParam")
        return PeerAnswer::text(_version);
    if (method == "SUPERVISION.GetEvent")
        return PeerAnswer::text("NONE");
    if (method == "SUPERVISION.SetEvent")
        return PeerAnswer::text("OK");
    return PeerAnswer::error("{\"code\":-32601,\"message\":\"Method not found\"}");
}

void JsonRpcPeer::serve(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the connecting process's uid; if the call fails, the value from an earlier
    // client stays.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
        _lastUid = cred.uid;

    std::string text;
    const bool whole = readJsonObject(fd, text, 10000);
    // The text is recorded even when incomplete, but only while parsing is on; an incomplete
    // request then gets no reply.
    const bool parse = _parseRequests.load();
    if (parse) {
        std::lock_guard<std::mutex> lock(_mutex);
        _requests.push_back(text);
    }
    if (!whole)
        return;

    // id stays "1" only when a parsed request has no "id"; the text search below sets it to empty
    // when the member is missing.
    std::string method, id = "1";
    Poco::JSON::Object::Ptr request;
    if (!parse) {
        // Finds only members written exactly as "key":"value" with no space after the colon, so a
        // numeric id is not found. The value runs up to the next quote.
        const auto member = [&](const std::string& key) {
            const std::string marker = "\"" + key + "\":\"";
            const std::size_t at = text.find(marker);
            if (at == std::string::npos)
                return std::string();
            const std::size_t from = at + marker.size();
            return text.substr(from, text.find('"', from) - from);
        };
        method = member("method");
        id = member("id");
    } else {
        try {
            Poco::JSON::Parser parser;
            request = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
            method = request->optValue<std::string>("method", "");
            if (request->has("id"))
                id = request->get("id").convert<std::string>();
        } catch (...) {
            // After a parse failure the method stays empty, so the answer comes from the
            // responder, a "*" script, or "Method not found".
            request = nullptr;
        }
    }
    const PeerAnswer a = pick(method, request);
    if (a.kind == PeerAnswer::Kind::CloseWithoutReply)
        return;
    if (a.kind == PeerAnswer::Kind::Silence) {
        // Wait for the client to give up (or for the peer to stop).
        pollfd p[2] = {{fd, POLLIN, 0}, {_server.wakeFd(), POLLIN, 0}};
        while (::poll(p, 2, 30000) < 0 && errno == EINTR) {
        }
        return;
    }
    const std::string bytes = render(a, id);
    if (a.splitAt > 0 && a.splitAt < bytes.size()) {
        // If the first part fails, the pause and the second part are skipped.
        if (!writeAll(fd, bytes.data(), a.splitAt))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(a.pauseMs));
        writeAll(fd, bytes.data() + a.splitAt, bytes.size() - a.splitAt);
    } else {
        writeAll(fd, bytes.data(), bytes.size());
    }
}

} // namespace tavtest
