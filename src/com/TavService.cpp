/*
 * Acts as a client of a local JSON-RPC 2.0 service. It keeps the service name and URL under
 * `_mutex`. Requests are built from a printf-like list of typed parameters, sent through
 * `sendRawRequest`, and their replies parsed and read into a `Poco::Any` or a string. Replies are
 * logged with the results of hidden requests masked and long base64 payloads shortened. The
 * service's unit is started and stopped by running systemctl through an escalation program. The
 * version is cached after its first successful read, and printer events are read and answered with
 * action bitmasks.
 */
#include "src/com/TavService.h"

#include "logging/LogSite.h"
#include "logging/StringUtils.h"
#include "src/EnumMaps.h"
#include "src/com/Device.h"
#include "src/utils/LogText.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_service.h"

#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <string_view>

TAVREL_LOG_SOURCE("../../src/com/TavService")

namespace tavrel {

namespace {

// Id of ordinary requests; requests marked hidden use the other id, which `isHiddenReply` uses to
// mask their string result in logs.
const char* const kRequestId = "1";
const char* const kHiddenRequestId = "2";

// One request parameter: a text (not copied) or an integer.
struct Param {
    bool isText = false;
    std::string_view text;
    int number = 0;
};

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    std::size_t start = 0;
    // Runs of plain characters are appended in one piece; only quote, backslash and bytes below
    // 0x20 are escaped, and bytes from 0x80 up pass unchanged.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '"' && c != '\\' && c >= 0x20)
            continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        }
    }
    out.append(text.data() + start, text.size() - start);
    out += '"';
}

// {"id":..,"jsonrpc":"2.0","method":..,"params":{..}}, compact, keys sorted.
std::string requestText(const std::string& id, const std::string& method, const std::map<std::string, Param>& params)
{
    // A size estimate for `reserve`; 16 per parameter covers quotes, colon, comma and an integer's
    // digits.
    std::size_t size = 64 + method.size();
    for (const auto& [key, param] : params)
        size += key.size() + param.text.size() + 16;
    std::string out;
    out.reserve(size);
    out += "{\"id\":";
    appendJsonString(out, id);
    out += ",\"jsonrpc\":\"2.0\",\"method\":";
    appendJsonString(out, method);
    out += ",\"params\":{";
    bool first = true;
    // `std::map` iterates in key byte order, which gives the sorted keys.
    for (const auto& [key, param] : params) {
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        if (param.isText)
            appendJsonString(out, param.text);
        else
            out += std::to_string(param.number);
    }
    out += "}}";
    return out;
}

std::string serialise(const Poco::JSON::Object& object)
{
    std::ostringstream out;
    // Indent 0 with step -1, one line without spacing, as the request text built above.
    object.stringify(out, 0, -1);
    return out.str();
}

// The code of an "error" value: negative codes pass through, anything else
// (a code of 0 or above, a value that is no number) is a plain failure.
int errorCode(const Poco::Dynamic::Var& value)
{
    try {
        if (value.isEmpty())
            return TAVREL_RC_EUNDEFINED;
        const Poco::Int32 code = value.convert<Poco::Int32>();
        // -42 passes as -42; 5 or 0 becomes -1.
        return code < 0 ? code : TAVREL_RC_EUNDEFINED;
    } catch (...) {
        return TAVREL_RC_EUNDEFINED;
    }
}

bool isHiddenReply(const Poco::JSON::Object& reply)
{
    // Hidden means the id is the string "2" and the result is a string; an object result is never
    // masked.
    if (!reply.has("id") || !reply.has("result"))
        return false;
    const Poco::Dynamic::Var id = reply.get("id");
    return id.isString() && id.extract<std::string>() == kHiddenRequestId && reply.get("result").isString();
}

} // namespace

std::string truncateBase64Data(const std::string& text)
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& marker = *new const std::string("base64:");
    // Only the first "base64:" is shortened.
    const std::size_t start = text.find(marker);
    if (start == std::string::npos)
        return text;
    const std::size_t payload = start + marker.size();
    const std::size_t quote = text.find('"', payload);
    if (quote == std::string::npos) {
        TAV_LOG_WARN << "The request doesn't seem to be valid JSON";
        return text;
    }
    // Payloads of 8 characters or fewer are kept whole.
    if (quote - payload <= 8)
        return text;
    // Keeps the first 6 payload characters: "base64:ABCDEFGHIJ" followed by a quote becomes
    // "base64:ABCDEF[..]" and the quote.
    return text.substr(0, payload + 6) + "[..]" + text.substr(quote);
}

TavService::TavService() : TavService(Brand(Brand::OST)) {}

TavService::TavService(Brand brand)
{
    initFromBrand(brand);
}

TavService::TavService(Device device)
{
    initFromBrand(device.getBrand());
    // A non-empty server address from the device replaces the brand's URL; an empty one keeps it.
    const std::string address = device.getSrvAddress();
    if (!address.empty())
        setUrl(urlFromSrvAddress(address));
    else
        TAV_LOG_DEBUG << "device server address not set, using brand default url";
    TAV_LOG_DEBUG << "init service connection from device, _name='" << nameCopy() << "' _url='" << urlCopy() << "'";
}

TavService::TavService(const TavService& other)
{
    *this = other;
}

TavService& TavService::operator=(const TavService& other)
{
    if (this == &other)
        return *this;
    // The other object's values are copied under its own locks before this object's locks are
    // taken, so two objects' locks are never held together.
    const std::string name = other.nameCopy();
    const std::string url = other.urlCopy();
    std::vector<std::string> version;
    // Acquire pairs with the release in `getVersion`: once the flag reads true, the parts are
    // complete and may be copied.
    const bool known = other._versionKnown.load(std::memory_order_acquire);
    if (known)
        version = other._versionParts;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _name = name;
        _url = url;
    }
    std::lock_guard<std::mutex> lock(_versionMutex);
    _versionParts = std::move(version);
    // The flag is stored last, with release, so a reader that sees true also sees the parts.
    _versionKnown.store(known, std::memory_order_release);
    return *this;
}

TavService::~TavService() = default;

TavService* TavService::getSharedInstance()
{
    // Created once, even with concurrent first calls, and never deleted.
    static TavService* const instance = [] {
        auto* service = new TavService(Brand(Brand::OST));
        TAV_LOG_DEBUG << "Created default Tavservice instance";
        return service;
    }();
    return instance;
}

void TavService::setUrl(const std::string& url)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _url = url;
}

void TavService::setName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _name = name;
}

std::string TavService::nameCopy() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Returns a copy so the caller never reads the member outside the lock.
    return _name;
}

std::string TavService::urlCopy() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _url;
}

void TavService::initFromBrand(Brand brand)
{
    const std::string url = urlFromSrvAddress(brand.serviceDefaultAddress());
    const std::string name = brand.serviceName();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _url = url;
        _name = name;
    }
    TAV_LOG_DEBUG << "init service connection from brand defaults, _name='" << name << "' _url='" << url << "'";
}

std::string TavService::urlFromSrvAddress(const std::string& /*address*/)
{
    return std::string();
}

std::string TavService::resourcesUrl() const
{
    std::string url = urlCopy();
    static const auto& from = *new const std::string("Server");
    static const auto& to = *new const std::string("ServerResources");
    for (std::size_t at = url.find(from); at != std::string::npos; at = url.find(from, at + to.size()))
        url.replace(at, from.size(), to);
    return url;
}

// ---------------------------------------------------------------------------
// Requests

int TavService::sendRequest(Poco::Any* result, const std::string& method, bool hideResult, const char* paramTypes,
                            ...) const
{
    va_list args;
    va_start(args, paramTypes);
    // The forms without a time-out hand on 0.
    const int rc = sendRequest(result, method, hideResult, paramTypes, args, 0);
    va_end(args);
    return rc;
}

int TavService::sendRequest(int timeoutMs, Poco::Any* result, const std::string& method, bool hideResult,
                            const char* paramTypes, ...) const
{
    va_list args;
    va_start(args, paramTypes);
    const int rc = sendRequest(result, method, hideResult, paramTypes, args, timeoutMs);
    va_end(args);
    return rc;
}

int TavService::sendRequest(std::string* result, const std::string& method, bool hideResult, const char* paramTypes,
                            ...) const
{
    va_list args;
    va_start(args, paramTypes);
    const int rc = sendRequest(result, method, hideResult, paramTypes, args, 0);
    va_end(args);
    return rc;
}

int TavService::sendRequest(int timeoutMs, std::string* result, const std::string& method, bool hideResult,
                            const char* paramTypes, ...) const
{
    va_list args;
    va_start(args, paramTypes);
    const int rc = sendRequest(result, method, hideResult, paramTypes, args, timeoutMs);
    va_end(args);
    return rc;
}

int TavService::sendRequest(std::string* result, const std::string& method, bool hideResult, const char* paramTypes,
                            va_list args, int timeoutMs) const
{
    Poco::Any holder;
    const int rc = sendRequest(&holder, method, hideResult, paramTypes, args, timeoutMs);
    // Only a string result is handed over; an object result leaves `*result` untouched even when
    // the code is 0.
    if (result != nullptr && holder.type() == typeid(std::string))
        *result = std::move(*Poco::AnyCast<std::string>(&holder));
    return rc;
}

int TavService::sendRequest(Poco::Any* result, const std::string& method, bool hideResult, const char* paramTypes,
                            va_list args, int timeoutMs) const
{
    Poco::JSON::Object reply;
    try {
        // The request is written directly: compact, keys in byte order, and
        // no copy of a (possibly large) text parameter on the way.
        std::map<std::string, Param> params;
        if (paramTypes != nullptr) {
            va_list ap;
            // Walks a copy, so the caller's `va_list` is not used up here.
            va_copy(ap, args);
            bool valid = true;
            // Each type character takes a key and then a value: 's' takes a text, any other
            // character an int. "ss" takes four arguments.
            for (const char* type = paramTypes; *type != '\0' && valid; ++type) {
                const char* key = va_arg(ap, const char*);
                Param param;
                if (*type == 's') {
                    const char* value = va_arg(ap, const char*);
                    // The first null key or text stops the loop and fails the whole request before
                    // anything is sent.
                    valid = key != nullptr && value != nullptr;
                    param.isText = true;
                    if (valid)
                        param.text = value;
                } else {
                    param.number = va_arg(ap, int);
                    valid = key != nullptr;
                }
                if (valid)
                    params.insert_or_assign(std::string(key), param);
            }
            va_end(ap);
            if (!valid) {
                TAV_LOG_ERROR << "sendRequest: [" << nameCopy() << "] " << method
                              << ": a parameter key or text value is null";
                return TAVREL_RC_EUNDEFINED;
            }
        }
        const std::string request = requestText(hideResult ? kHiddenRequestId : kRequestId, method, params);
        // A transport failure gives -1; the reply is only read after a successful exchange.
        if (!sendRawRequest(request, &reply, timeoutMs))
            return TAVREL_RC_EUNDEFINED;
    } catch (...) {
        TAV_LOG_ERROR << "sendRequest: [" << nameCopy() << "] " << method << ": the request could not be built";
        return TAVREL_RC_EUNDEFINED;
    }

    return readReply(reply, result, method);
}

int TavService::readReply(const Poco::JSON::Object& reply, Poco::Any* result, const std::string& method) const
{
    try {
        // An "error" member wins over "result". An object error uses its "code", and a bare value
        // is read as the code itself.
        if (reply.has("error")) {
            const Poco::Dynamic::Var error = reply.get("error");
            if (error.type() == typeid(Poco::JSON::Object::Ptr)) {
                const Poco::JSON::Object::Ptr object = error.extract<Poco::JSON::Object::Ptr>();
                // A null error object gives -1.
                if (object.isNull())
                    return TAVREL_RC_EUNDEFINED;
                if (object->has("message")) {
                    std::string message;
                    try {
                        // A message that cannot be converted is logged as empty instead of failing
                        // the call.
                        message = object->get("message").convert<std::string>();
                    } catch (...) {
                    }
                    TAV_LOG_WARN << "Request failed with message: " << LogText::printable(message);
                }
                return object->has("code") ? errorCode(object->get("code")) : TAVREL_RC_EUNDEFINED;
            }
            return errorCode(error);
        }
        // A reply without "result" counts as a failure.
        if (!reply.has("result"))
            return TAVREL_RC_EUNDEFINED;
        const Poco::Dynamic::Var value = reply.get("result");
        if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
            if (result != nullptr)
                *result = value.extract<Poco::JSON::Object::Ptr>();
        } else {
            std::string text;
            if (value.isString()) {
                text = value.convert<std::string>();
            } else {
                // Non-string results become compact JSON text: the number 5 gives "5" and an array
                // gives its JSON form.
                std::ostringstream out;
                Poco::JSON::Stringifier::condense(value, out);
                text = out.str();
            }
            if (result != nullptr)
                *result = std::move(text);
        }
        return TAVREL_RC_OK;
    } catch (...) {
        TAV_LOG_ERROR << "sendRequest: [" << nameCopy() << "] " << method << ": unusable reply";
        return TAVREL_RC_EUNDEFINED;
    }
}

bool TavService::sendRawRequest(const Poco::JSON::Object& request, Poco::JSON::Object* reply, int timeoutMs) const
{
    std::string text;
    try {
        text = serialise(request);
    } catch (...) {
        TAV_LOG_ERROR << "sendRawRequest: [" << nameCopy() << "] the request could not be serialised";
        return false;
    }
    return sendRawRequest(text, reply, timeoutMs);
}

bool TavService::parse(const std::string& text, Poco::JSON::Object* reply) const
{
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var value = parser.parse(text);
        // A top-level value that is not an object goes to the parse-error path below.
        if (value.type() != typeid(Poco::JSON::Object::Ptr))
            throw Poco::JSON::JSONException("not an object");
        const Poco::JSON::Object::Ptr object = value.extract<Poco::JSON::Object::Ptr>();
        if (object.isNull())
            throw Poco::JSON::JSONException("not an object");
        // The reply is copied only when a target is given; logging happens either way.
        if (reply != nullptr)
            *reply = *object;
        _logRequestResponse(*object);
        // The full reply text is built only when this log level passes, which avoids copying large
        // replies otherwise.
        if (tavcore::logPasses(8)) {
            // A printer's reply (card data) never reaches the log.
            std::string shown = text;
            if (isHiddenReply(*object)) {
                Poco::JSON::Object copy(*object);
                copy.set("result", std::string("<hidden>"));
                shown = serialise(copy);
            }
            TAV_LOG_TRACE << "sendRawRequest response => " << LogText::printable(truncateBase64Data(shown));
        }
        return true;
    } catch (...) {
        TAV_LOG_ERROR << "TavService#parse: JSON parse error";
        // What could not be parsed may still carry a printer's reply (card
        // data): nothing from its result on is shown.
        const std::size_t result = text.find("\"result\"");
        TAV_LOG_TRACE << "TavService#parse: json="
                      << LogText::printable(result == std::string::npos
                                                         ? truncateBase64Data(text)
                                                         : truncateBase64Data(text.substr(0, result)) + "<hidden>");
        return false;
    }
}

// Takes the reply by value, so masking its result never changes the caller's object.
void TavService::_logRequestResponse(Poco::JSON::Object reply) const
{
    try {
        if (isHiddenReply(reply))
            reply.set("result", std::string("<hidden>"));
        const std::string text = serialise(reply);
        TAV_LOG_DEBUG << "sendRawRequest response => " << ": [" << nameCopy() << "] "
                      << LogText::printable(truncateBase64Data(text));
        _logToFile(text, true);
    } catch (...) {
        TAV_LOG_ERROR << "TavService#logRequestResponse: JSON parse error";
    }
}

// ---------------------------------------------------------------------------
// Service control and version

bool TavService::isRunning() const
{
    std::string reply;
    // Only the request's code counts; the echoed text is not compared.
    return sendRequest(&reply, "ECHO.Echo", false, "s", "data", "Are you running ?") == TAVREL_RC_OK;
}

bool TavService::isValidUnitName(const std::string& name)
{
    // A leading '-' would be read as an option by systemctl; names longer than 255 characters are
    // refused too.
    if (name.empty() || name.size() > 255 || name.front() == '-' || name.front() == '.')
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                        c == '_' || c == '.' || c == '-' || c == '@' || c == '\\';
        if (!ok)
            return false;
    }
    return true;
}

bool TavService::control(const char* verb)
{
    const std::string name = nameCopy();
    if (!isValidUnitName(name)) {
        TAV_LOG_ERROR << verb << ": invalid service name '" << name << "', nothing run";
        return false;
    }
    const Escalation how = escalation();
    // Success is a result of 0 from the launched process.
    return launchProcess(how.program, {"--user", "root", "/usr/bin/systemctl", verb, name}, how.maxWaitMs) == 0;
}

bool TavService::start()
{
    return control("start");
}

bool TavService::stop()
{
    return control("stop");
}

bool TavService::restart()
{
    // Stop is tried only when the service answers, and its result is ignored; the result of start
    // decides.
    if (isRunning())
        stop();
    return start();
}

const std::vector<std::string>& TavService::getVersion() const
{
    static const auto& unknown = *new const std::vector<std::string>();
    // Fast path without the lock once the version is known; it returns a reference to the cached
    // member.
    if (_versionKnown.load(std::memory_order_acquire))
        return _versionParts;
    std::lock_guard<std::mutex> lock(_versionMutex);
    // Checked again under the lock, so concurrent first calls send only one request.
    if (_versionKnown.load(std::memory_order_acquire))
        return _versionParts;
    std::string version;
    // A failed read returns the shared empty vector and leaves the flag false, so a later call
    // tries again.
    if (sendRequest(&version, "KORB.GetParam", false, "s", "key", "KORBService.version") != TAVREL_RC_OK)
        return unknown;
    TAV_LOG_INFO << "Service version is: " << LogText::printable(version);
    // "3.2.1" gives {"3", "2", "1"}.
    _versionParts = tavcore::StringUtils::split(version, '.');
    _versionKnown.store(true, std::memory_order_release);
    return _versionParts;
}

// ---------------------------------------------------------------------------
// Printer events

int TavService::getPrinterEvent(const std::string& device, std::string* event) const
{
    std::string reply;
    if (sendRequest(&reply, "SUPERVISION.GetEvent", false, "s", "device", device.c_str()) != TAVREL_RC_OK)
        return TAVREL_RC_SVC_ERROR;
    // "NONE" means no pending event; it gives the no-event code and no action bits.
    if (reply == "NONE") {
        if (event != nullptr)
            *event = "NONE";
        return TAVREL_RC_SVC_NO_EVENT;
    }
    return eventActions(reply, event);
}

int TavService::eventActions(const std::string& reply, std::string* event)
{
    // The reply is "EVENT:ACTION,ACTION"; the event name is the text before the first colon.
    const std::size_t colon = reply.find(':');
    if (colon == std::string::npos) {
        TAV_LOG_ERROR << "Invalid reply from GetEvent " << LogText::printable(reply);
        return TAVREL_RC_SVC_EREPLY;
    }
    if (event != nullptr)
        *event = reply.substr(0, colon);
    const auto& actions = EnumMaps::getServiceActionFromStr();
    int available = 0;
    // Each action name must be known; its bit is ORed in, and one unknown name fails the whole
    // reply.
    for (const std::string& piece : tavcore::StringUtils::split(reply.substr(colon + 1), ',')) {
        const auto found = actions.find(piece);
        if (found == actions.end()) {
            TAV_LOG_ERROR << "Unknown action: " << LogText::printable(piece);
            return TAVREL_RC_SVC_EREPLY;
        }
        available |= static_cast<int>(found->second);
    }
    return available;
}

int TavService::setPrinterEvent(const std::string& device, const std::string& event,
                                tavrel_service_action_e action) const
{
    if (static_cast<int>(action) == TAVREL_SERVICE_ACTION_NONE) {
        TAV_LOG_ERROR << "No action defined";
        return TAVREL_RC_SVC_EDATA;
    }
    std::string current;
    // The current event is read again so that the answer matches what the service is waiting for.
    const int available = getPrinterEvent(device, &current);
    if (available < 0) {
        TAV_LOG_ERROR << "An error occured while checking the SetEvent validity " << tavrel_get_error_name(available);
        return available;
    }
    if (current != event) {
        TAV_LOG_ERROR << "The current event " << LogText::printable(current) << " is different from the targeted event "
                      << event;
        return TAVREL_RC_SVC_EEVENT;
    }
    const auto& texts = EnumMaps::getServiceActionStrFromEnum();
    const auto found = texts.find(action);
    if (found == texts.end()) {
        TAV_LOG_ERROR << "Invalid action value: " << static_cast<int>(action);
        return TAVREL_RC_SVC_EDATA;
    }
    const std::string answer = event + ":" + found->second;
    // Every bit of `action` must be available: with bits 0b011 available, action 0b100 is refused.
    if ((available & static_cast<int>(action)) != static_cast<int>(action)) {
        TAV_LOG_ERROR << "The action " << LogText::printable(answer) << " is not available for the event "
                      << LogText::printable(event);
        return TAVREL_RC_SVC_EACTION;
    }
    std::string reply;
    if (sendRequest(&reply, "SUPERVISION.SetEvent", false, "ss", "device", device.c_str(), "action",
                    answer.c_str()) != TAVREL_RC_OK)
        return TAVREL_RC_SVC_ERROR;
    // The service must answer exactly "OK".
    if (reply != "OK") {
        TAV_LOG_ERROR << "Unexpected reply from the service: " << LogText::printable(reply);
        return TAVREL_RC_SVC_EREPLY;
    }
    return TAVREL_RC_OK;
}

} // namespace tavrel
