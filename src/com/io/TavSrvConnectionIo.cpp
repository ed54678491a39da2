/*
 * Turns each printer operation into one request to the supervision service, made through the
 * service client in the private part, with the device name as the "device" parameter. Reserving
 * and releasing set both the transport's own session (_session, under the private mutex) and the
 * session in the cached status (under the base's _statusMutex). Before each command,
 * ioInternalSend compares these two sessions and sends nothing when they differ. Commands travel
 * as Base64 text. ioWriteExt keeps the reply in _lastReply so that a later ioRead can copy it
 * without waiting. Open and close do nothing.
 */
#include "src/com/io/TavSrvConnectionIo.h"

#include "logging/Base64Utils.h"
#include "logging/LogSite.h"
#include "logging/StringUtils.h"
#include "src/PrinterStates.h"
#include "src/Utils.h"
#include "src/com/Device.h"
#include "src/com/TavService.h"
#include "src/utils/LogText.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

TAVREL_LOG_SOURCE("../../src/com/io/TavSrvConnectionIo");

namespace tavrel {

namespace {

// Wait for each reservation and release request.
constexpr int kServiceRequestMs = 30000;
// Wait for the status refresh that ioInternalSend makes when the cache is stale.
constexpr int kStatusBeforeCommandMs = 30000;
// Longest reply text shown in an error log; a longer reply is cut to this many bytes and marked
// "[..]".
constexpr std::size_t kLoggedReplyMax = 64;

// Lengths above INT_MAX saturate, so an int result never turns negative and can't be read as an
// error code.
int clampedLength(std::size_t length)
{
    return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
}

// Copies the first min(text length, size - 1) bytes and a NUL; their count.
int copyOut(const std::string& text, char* out, std::size_t size)
{
    // Needs size of at least 1, which the callers check; with size 1 only the NUL is written.
    // Example: a 10-byte text into a 4-byte buffer copies 3 bytes and a NUL, and returns 3.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return clampedLength(n);
}

// A decimal 32-bit number at the head of `text`: leading blanks and a sign
// are accepted, text after the number is ignored.
bool parseSessionReply(const std::string& text, long long* value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno only on failure, so errno is cleared first to make the ERANGE test mean
    // this call.
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    // "42abc" gives 42; "abc" leaves end at begin and fails; "3000000000" passes strtoll but fails
    // the 32-bit range check.
    if (end == begin || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    *value = parsed;
    return true;
}

std::string shortened(const std::string& text)
{
    return text.size() <= kLoggedReplyMax ? text : text.substr(0, kLoggedReplyMax) + "[..]";
}

} // namespace

class TavSrvConnectionIoPrivate {
public:
    // The service client is built from the same device as the copy kept in _device.
    explicit TavSrvConnectionIoPrivate(const Device& device) : _device(device), _service(device) {}

    Device _device;
    TavService _service;
    // Guards _lastReply and the transport's current session.
    mutable std::mutex _mutex;
    // Reply to the last successful ioWriteExt, returned by every ioRead until the next write
    // replaces it.
    std::string _lastReply;
};

TavSrvConnectionIo::TavSrvConnectionIo(const Device& device)
    : TavConnectionIo("tavrel://" + device.name()), d(std::make_unique<TavSrvConnectionIoPrivate>(device))
{
    // The priority check skips formatting the message when priority 7 is filtered out.
    if (tavcore::logPasses(7))
        tavcore::LogMessage("LibTavrel", 7, kLogSource, __LINE__)
            .log("new TavSrvConnectionIo(%s) name=%s", uri(), d->_device.name());
}

TavSrvConnectionIo::~TavSrvConnectionIo() = default;

std::string TavSrvConnectionIo::name()
{
    return d->_device.name();
}

bool TavSrvConnectionIo::isSrvIo() const
{
    return true;
}

TavSrvConnectionIo* TavSrvConnectionIo::asSrvIo()
{
    return this;
}

bool TavSrvConnectionIo::ioOpen()
{
    return true;
}

bool TavSrvConnectionIo::ioIsOpen() const
{
    return true;
}

void TavSrvConnectionIo::ioClose() {}

int TavSrvConnectionIo::ioGetSynchroMode() const
{
    return 0;
}

TavService& TavSrvConnectionIo::ioGetService()
{
    return d->_service;
}

// ---- Sessions -------------------------------------------------------------

bool TavSrvConnectionIo::ioIsReserved() const
{
    // Answered from the session held locally; the service is not asked.
    return ioCurrentSession() != 0;
}

uint16_t TavSrvConnectionIo::ioCurrentSession() const
{
    const std::lock_guard<std::mutex> lock(d->_mutex);
    return _session;
}

uint16_t TavSrvConnectionIo::ioSessionToRelease() const
{
    // The service keeps no separate session to release, so this is the held session.
    return ioCurrentSession();
}

void TavSrvConnectionIo::setCurrentSession(uint16_t session)
{
    const std::lock_guard<std::mutex> lock(d->_mutex);
    _session = session;
}

uint16_t TavSrvConnectionIo::cachedSession() const
{
    // The session in the cached printer status is guarded by the base's _statusMutex, not by the
    // private mutex.
    const std::lock_guard<std::mutex> lock(_statusMutex);
    return _status.session();
}

void TavSrvConnectionIo::setCachedSession(uint16_t session)
{
    const std::lock_guard<std::mutex> lock(_statusMutex);
    _status.setSession(session);
}

int TavSrvConnectionIo::ioReservePrinter(unsigned short session, int timeoutMs, bool /*force*/)
{
    // Without session management nothing is sent to the service.
    if (!ioUseSessionManagement())
        return TAVREL_RC_SESSION_DISABLED;

    const std::string device = name();
    std::string reply;
    // The format "sdd" describes the three name/value pairs: the device as a string, then the
    // session and the time-out as ints.
    const int rc = d->_service.sendRequest(kServiceRequestMs, &reply, "CMD.Reserve", false, "sdd", "device",
                                           device.c_str(), "session", static_cast<int>(session), "timeout",
                                           timeoutMs);
    // Any failure of the request itself is reported as lost communication, whatever code
    // sendRequest returned.
    if (rc != TAVREL_RC_OK)
        return TAVREL_RC_PRINTER_ENOCOM;

    long long value = 0;
    if (!parseSessionReply(reply, &value)) {
        TAV_LOG_ERROR << logPrefix("ioReservePrinter") << "invalid reply to CMD.Reserve: "
                      << LogText::printable(shortened(reply));
        return TAVREL_RC_PRINTER_EREPLY;
    }
    // The service's own result of 0 or less is passed through, and neither stored session changes.
    if (value <= 0)
        return static_cast<int>(value);

    // Only the low 16 bits are kept. A reply of 65537 grants 1; a reply of 65536 grants 0, which
    // is stored and returned.
    const auto granted = static_cast<uint16_t>(value & 0xFFFF);
    // Asking with session 0 accepts whichever id is granted. Asking for 5 and getting 7 clears the
    // held session but leaves the cached status session as it was.
    if (granted != 0 && granted != session && session != 0) {
        // The service granted another session than the one asked for.
        setCurrentSession(0);
        return TAVREL_RC_SESSION_EBUSY;
    }
    // Both copies are set, so the session check in ioInternalSend matches on the next command.
    setCurrentSession(granted);
    setCachedSession(granted);
    return granted;
}

int TavSrvConnectionIo::ioInternalReservePrinter(unsigned short session, bool force, bool /*retry*/)
{
    return ioReservePrinter(session, 0, force);
}

int TavSrvConnectionIo::ioReleasePrinter(bool reset)
{
    const std::string device = name();
    const int current = ioCurrentSession();
    std::string reply;
    const int rc = d->_service.sendRequest(kServiceRequestMs, &reply, reset ? "CMD.ResetCom" : "CMD.Release", false,
                                           "sd", "device", device.c_str(), "session", current);
    // A reset clears both sessions and succeeds even when the request failed or the reply was not
    // "OK". A plain release needs exactly "OK".
    if ((rc == TAVREL_RC_OK && reply == "OK") || reset) {
        setCurrentSession(0);
        setCachedSession(0);
        return TAVREL_RC_OK;
    }
    return TAVREL_RC_EUNDEFINED;
}

int TavSrvConnectionIo::ioReleasePrinterWithin(bool reset, int /*ms*/)
{
    return ioReleasePrinter(reset);
}

// ---- Commands -------------------------------------------------------------

int TavSrvConnectionIo::ioInternalSend(const char* data, std::size_t length, std::string& reply, int timeoutMs)
{
    // A null pointer is accepted only with zero length.
    if (data == nullptr && length > 0)
        return TAVREL_RC_EPARAMS;
    // Refreshes a stale status so the comparison below sees the printer's current session; the
    // refresh's result is not checked.
    if (!ioIsStatusUpToDate())
        ioReadStatus(kStatusBeforeCommandMs);

    uint16_t current = 0;
    {
        // The private mutex is held across both reads and the reset of _session; _statusMutex is
        // taken inside it. Example: held 5, printer 7 gives SESSION_ETIMEOUT and forgets 5; held
        // 0, printer 7 gives SESSION_EBUSY; held 0, printer 0 sends.
        const std::lock_guard<std::mutex> lock(d->_mutex);
        current = _session;
        const uint16_t printer = cachedSession();
        if (current != printer) {
            if (current != 0) {
                TAV_LOG_TRACE << "ioInternalSend: Unexpected session id _status.session=" << printer
                              << " but expected " << current;
                _session = 0;
                return TAVREL_RC_SESSION_ETIMEOUT;
            }
            TAV_LOG_TRACE << "ioInternalSend: Printer busy by another session _status.session=" << printer;
            return TAVREL_RC_SESSION_EBUSY;
        }
    }

    // Base64 keeps binary and NUL bytes intact inside the textual request.
    const std::string command =
        "base64:" + tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(data), length);
    const std::string device = name();
    std::string result;
    // The format "ssdd" covers device, command, timeout and session. The same time-out bounds the
    // wait for the request and is passed on to the service.
    const int rc = d->_service.sendRequest(timeoutMs, &result, "CMD.SendCommand", true, "ssdd", "device",
                                           device.c_str(), "command", command.c_str(), "timeout", timeoutMs,
                                           "session", static_cast<int>(current));
    // On failure `reply` is left untouched.
    if (rc != TAVREL_RC_OK)
        return TAVREL_RC_EUNDEFINED;
    reply = std::move(result);
    return clampedLength(reply.size());
}

int TavSrvConnectionIo::ioSendCommand(const char* data, std::size_t length, char* reply, std::size_t replySize,
                                      int timeoutMs)
{
    // replySize 0 is refused because copyOut writes its NUL at index replySize - 1.
    if (data == nullptr || reply == nullptr || replySize == 0) {
        TAV_LOG_ERROR << logPrefix("ioSendCommand") << "bad arguments: cmd=" << static_cast<const void*>(data)
                      << " rep=" << static_cast<const void*>(reply) << " repMaxSize=" << replySize;
        return TAVREL_RC_EPARAMS;
    }
    std::string text;
    // Every negative result, including the session errors, reaches the caller as
    // TAVREL_RC_EUNDEFINED.
    if (ioInternalSend(data, length, text, timeoutMs) < 0)
        return TAVREL_RC_EUNDEFINED;
    return copyOut(text, reply, replySize);
}

int TavSrvConnectionIo::ioWriteExt(const char* data, std::size_t length, bool /*appendNul*/,
                                   bool /*nulFailureAllowed*/, int timeoutMs)
{
    // Lengths above INT_MAX are refused because the length is returned as an int.
    if ((data == nullptr && length > 0) || length > static_cast<std::size_t>(INT_MAX)) {
        TAV_LOG_ERROR << logPrefix("ioWrite") << "bad arguments: data=" << static_cast<const void*>(data)
                      << " size=" << length;
        return TAVREL_RC_EPARAMS;
    }
    std::string text;
    if (ioInternalSend(data, length, text, timeoutMs) < 0)
        return TAVREL_RC_EUNDEFINED;
    {
        const std::lock_guard<std::mutex> lock(d->_mutex);
        // Only a successful exchange replaces the kept reply; after a failure ioRead still returns
        // the previous one.
        d->_lastReply = std::move(text);
    }
    return static_cast<int>(length);
}

int TavSrvConnectionIo::ioRead(char* buffer, std::size_t size, int /*timeoutMs*/)
{
    if (buffer == nullptr || size == 0) {
        TAV_LOG_ERROR << logPrefix("ioRead") << "bad arguments: buf=" << static_cast<const void*>(buffer)
                      << " maxSize=" << size;
        return TAVREL_RC_EPARAMS;
    }
    const std::lock_guard<std::mutex> lock(d->_mutex);
    // Reading does not consume the reply, so repeated reads return the same bytes.
    return copyOut(d->_lastReply, buffer, size);
}

// ---- Status, state and features -------------------------------------------

int TavSrvConnectionIo::ioReadStatus(int timeoutMs)
{
    TAV_LOG_DEBUG << "readStatus: refreshing status";
    const std::string device = name();
    std::string reply;
    const int rc = d->_service.sendRequest(timeoutMs, &reply, "CMD.GetStatus", false, "s", "device", device.c_str());
    if (rc != TAVREL_RC_OK) {
        // Hands the failure code to ioSetStatusHex with no words before returning.
        ioSetStatusHex(nullptr, nullptr, TAVREL_RC_PRINTER_ENOCOM);
        return TAVREL_RC_PRINTER_ENOCOM;
    }
    // Hexadecimal words, ':' and the decimal session id.
    const std::size_t colon = reply.find(':');
    // Example: "1A2B:5" gives words "1A2B" and session "5". Without a ':' the whole reply is
    // passed as both.
    const std::string words = colon == std::string::npos ? reply : reply.substr(0, colon);
    const std::string session = colon == std::string::npos ? reply : reply.substr(colon + 1);
    if (!ioSetStatusHex(words.c_str(), session.c_str(), 0))
        return TAVREL_RC_PRINTER_ENOCOM;
    return clampedLength(reply.size());
}

int TavSrvConnectionIo::ioReadState(MajorState* major, MinorState* minor, int timeoutMs)
{
    if (major == nullptr || minor == nullptr)
        return TAVREL_RC_EPARAMS;
    const std::string device = name();
    std::string reply;
    const int rc =
        d->_service.sendRequest(timeoutMs, &reply, "SUPERVISION.GetState", false, "s", "device", device.c_str());
    if (rc == TAVREL_RC_OK) {
        // The state reply must be exactly "major,minor"; any other number of comma-separated parts
        // falls through to the OFF / PRINTER_UNKNOWN defaults.
        const std::vector<std::string> pieces = tavcore::StringUtils::split(reply, ',');
        if (pieces.size() == 2) {
            *major = Utils::majorFromString(pieces[0].c_str());
            *minor = Utils::minorFromString(pieces[1].c_str());
            return TAVREL_RC_OK;
        }
    }
    *major = MAJOR_OFF;
    *minor = MINOR_PRINTER_UNKNOWN;
    return TAVREL_RC_EUNDEFINED;
}

int TavSrvConnectionIo::ioSupportedFeatures()
{
    // Never destroyed: threads may still use it while the process exits.
    static const auto& minimum = *new const std::vector<std::string>(tavcore::StringUtils::split("9.3.0", '.'));
    // Parts compare as texts in byte order; a list that runs out first is the smaller.
    if (!(d->_service.getVersion() < minimum))
        return kFaceColorProfilesFeature;
    // Logged again on every call that finds an older version.
    TAV_LOG_WARN << "This service version does not seem to support the face specific color profile feature";
    return 0;
}

} // namespace tavrel
