// Exported functions of the local supervision service.
#include "tavrel/tavrel_service.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/TavService.h"
#include "src/tavrel_p.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <cstring>
#include <string>

TAVREL_LOG_SOURCE("../../src/c/service")

namespace {

// Every service function works on this one shared TavService instance, so a selection or URL set
// by one call holds for all later calls.
tavrel::TavService* shared()
{
    return tavrel::TavService::getSharedInstance();
}

// A result text for the log, its Base64 payload shortened (the text itself
// carries no closing quote).
std::string shortened(const std::string& text)
{
    // A closing quote is appended before the Base64 truncation, and the last character is dropped
    // after it, so the logged text stays without a closing quote.
    std::string out = tavrel::truncateBase64Data(text + '"');
    out.pop_back();
    return out;
}

const char* rcText(int rc)
{
    // A success code is logged as "OK"; any other code is logged under the library's error name.
    return rc == TAVREL_RC_OK ? "OK" : tavrel_get_error_name(rc);
}

} // namespace

extern "C" const char* tavrel_service_get_url(void)
{
    try {
        // Any exception ends as an empty string, so nothing is thrown across the C boundary.
        return shared()->url().c_str();
    } catch (...) {
        return "";
    }
}

extern "C" const char* tavrel_service_get_name(void)
{
    try {
        return shared()->name().c_str();
    } catch (...) {
        return "";
    }
}

extern "C" bool tavrel_service_select(tavrel_model_e model)
{
    try {
        TAV_LOG_DEBUG << "tavrel_service_select" << "(model=" << static_cast<int>(model) << ")";
        // The brand found for the model sets up the shared service; success is judged afterwards
        // only by whether the service has a non-empty name.
        shared()->initFromBrand(tavrel::Device::findBrand(model));
        return !shared()->name().empty();
    } catch (...) {
        return false;
    }
}

extern "C" bool tavrel_service_select_with_url(tavrel_model_e model, const char* url)
{
    // A null URL is refused before anything is logged or selected.
    if (url == nullptr)
        return false;
    try {
        TAV_LOG_DEBUG << "tavrel_service_select_with_url" << "(model=" << static_cast<int>(model) << ", url=" << url
                      << ")";
        // The result of the selection is ignored and the URL is overwritten in every case; success
        // again depends only on the name being non-empty.
        tavrel_service_select(model);
        shared()->setUrl(url);
        TAV_LOG_DEBUG << "URL overwritten with: " << url;
        return !shared()->name().empty();
    } catch (...) {
        return false;
    }
}

extern "C" bool tavrel_service_start(void)
{
    try {
        const bool ok = shared()->start();
        TAV_LOG_DEBUG << "tavrel_service_start() => " << ok;
        return ok;
    } catch (...) {
        return false;
    }
}

extern "C" bool tavrel_service_stop(void)
{
    try {
        const bool ok = shared()->stop();
        TAV_LOG_DEBUG << "tavrel_service_stop() => " << ok;
        return ok;
    } catch (...) {
        return false;
    }
}

extern "C" bool tavrel_service_restart(void)
{
    try {
        const bool ok = shared()->restart();
        TAV_LOG_DEBUG << "tavrel_service_restart() => " << ok;
        return ok;
    } catch (...) {
        return false;
    }
}

extern "C" bool tavrel_service_is_running(void)
{
    try {
        const bool ok = shared()->isRunning();
        TAV_LOG_DEBUG << "tavrel_service_is_running() => " << ok;
        return ok;
    } catch (...) {
        return false;
    }
}

extern "C" int tavrel_service_requestvt(int timeout, char* reply, size_t replySize, const char* method,
                                        const char* paramTypes, va_list args)
{
    // The reply may be null only with a size of zero; that form sends the request and throws away
    // the answer text.
    if (method == nullptr || (reply == nullptr && replySize != 0))
        return TAVREL_RC_EPARAMS;
    try {
        // The buffer is zeroed before the request, so a failed request leaves an empty string in
        // the reply.
        if (replySize != 0)
            std::memset(reply, 0, replySize);
        std::string text;
        const int rc = shared()->sendRequest(&text, method, false, paramTypes, args, timeout);
        if (rc == TAVREL_RC_OK && replySize != 0)
            std::memcpy(reply, text.data(), std::min(text.size(), replySize));
        TAV_LOG_DEBUG << "tavrel_service_requestvt(timeout=" << timeout << ", method=" << method << ") => " << rc
                      << ", reply=" << shortened(text);
        // The first line logs the reply with its Base64 data shortened; this second line logs the
        // result code by name.
        TAV_LOG_DEBUG << "tavrel_service_requestvt" << "(...) => " << rc << "=" << rcText(rc);
        return rc;
    } catch (...) {
        return TAVREL_RC_EUNDEFINED;
    }
}

extern "C" int tavrel_service_requestv(char* reply, size_t replySize, const char* method, const char* paramTypes,
                                       va_list args)
{
    // Callers that give no timeout get the fixed value 30000.
    return tavrel_service_requestvt(30000, reply, replySize, method, paramTypes, args);
}

extern "C" int tavrel_service_requestt(int timeout, char* reply, size_t replySize, const char* method,
                                       const char* paramTypes, ...)
{
    va_list args;
    // The va_list is started and ended around the one forwarding call, because it cannot be used
    // again afterwards.
    va_start(args, paramTypes);
    const int rc = tavrel_service_requestvt(timeout, reply, replySize, method, paramTypes, args);
    va_end(args);
    // Logging runs in its own try block after va_end, so an exception thrown while logging cannot
    // replace the result.
    try {
        TAV_LOG_DEBUG << "tavrel_service_requestt" << "(...) => " << rc << "=" << rcText(rc);
    } catch (...) {
    }
    return rc;
}

extern "C" int tavrel_service_request(char* reply, size_t replySize, const char* method, const char* paramTypes, ...)
{
    va_list args;
    va_start(args, paramTypes);
    const int rc = tavrel_service_requestv(reply, replySize, method, paramTypes, args);
    va_end(args);
    try {
        TAV_LOG_DEBUG << "tavrel_service_request" << "(...) => " << rc << "=" << rcText(rc);
    } catch (...) {
    }
    return rc;
}

extern "C" bool tavrel_service_is_action_available(int actionsMask, tavrel_service_action_e action)
{
    try {
        TAV_LOG_DEBUG << "tavrel_service_is_action_available" << "(actionsMask=" << actionsMask
                      << ", action=" << static_cast<int>(action) << ")";
    } catch (...) {
    }
    // OK, RETRY and CANCEL are tested as bits within the mask, so a mask holding OK and CANCEL
    // accepts CANCEL; any other action is accepted only when the mask equals it exactly.
    const int bits = static_cast<int>(action);
    switch (bits) {
    case TAVREL_SERVICE_ACTION_OK:
    case TAVREL_SERVICE_ACTION_RETRY:
    case TAVREL_SERVICE_ACTION_CANCEL: return (actionsMask & bits) == bits;
    default: return actionsMask == bits;
    }
}

extern "C" int tavrel_service_get_printer_event(tavrel_t* ctx, char* reply, size_t replySize)
{
    // This function writes its entry line before it checks its arguments.
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("reply", tavrel::ptr(reply)).arg("replySize", replySize).exit(tavrel::ExitForm::ResultNameOrOk);
    // A null or empty reply returns EPARAMS without connecting, yet still passes through the
    // frame, so the exit line is logged.
    if (reply == nullptr || replySize == 0)
        return frame.connect(tavrel::Connect::None).run([] { return TAVREL_RC_EPARAMS; });
    return frame.run([&](tavrel::Connection& connection) {
        std::memset(reply, 0, replySize);
        std::string event;
        const int rc = connection.getEvent(&event);
        // At most replySize - 1 bytes are copied, so the last byte keeps the zero from memset and
        // the reply always ends in a NUL.
        std::memcpy(reply, event.data(), std::min(event.size(), replySize - 1));
        // An event that does not fit still writes its cut-off text but returns EPARAMS; for
        // example, with replySize 8 a 10-byte event copies 7 bytes and fails.
        return event.size() < replySize ? rc : TAVREL_RC_EPARAMS;
    });
}

extern "C" int tavrel_service_set_printer_event(tavrel_t* ctx, const char* eventName, tavrel_service_action_e action)
{
    if (eventName == nullptr)
        return TAVREL_RC_EPARAMS;
    // The result stays ENOCOM when the handle cannot be connected or has no connection object.
    int result = TAVREL_RC_PRINTER_ENOCOM;
    try {
        TAV_LOG_DEBUG << "tavrel_service_set_printer_event" << "(ctx=" << static_cast<const void*>(ctx)
                      << " eventName=" << eventName << ", action=" << static_cast<int>(action) << ")";
        if (_tavrel_ensure_connected(ctx)) {
            if (tavrel::Connection* connection = tavrel::Context::fromHandle(ctx)->connection())
                result = connection->setEvent(eventName, action);
        }
    } catch (...) {
        // Exceptions turn into EINTERNAL; the result is still logged below.
        result = TAVREL_RC_EINTERNAL;
    }
    try {
        TAV_LOG_DEBUG << "tavrel_service_set_printer_event" << "(...) => " << result << "=" << rcText(result);
    } catch (...) {
    }
    return result;
}
