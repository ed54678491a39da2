// Main-family connection: status and state, error management, the operations
// that need no optional printer feature, service events, login, and the
// session-guarded write and command batch.
#include "src/com/TavConnection.h"

#include "logging/LogSite.h"
#include "src/Utils.h"
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/TavReplies.h"
#include "src/com/TavService.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "src/ribbons/Ribbons.h"
#include "src/utils/LogText.h"
#include "tavrel/tavrel_rc.h"

#include <cctype>
#include <string>

TAVREL_LOG_SOURCE("../../src/com/TavConnection")

namespace tavrel {

namespace {

// Deadline used by getStatus when called without one, and by getState.
constexpr int kStatusReadMs = 30000;
constexpr int kStateReadMs = 30000;
// blockingWrite and sendCommands both reserve session 0 and wait up to 5 s for it.
constexpr int kCommandSession = 0;
constexpr int kCommandSessionWaitMs = 5000;
constexpr std::size_t kEmCapacity = 16;
constexpr std::size_t kShortCapacity = 8;
constexpr std::size_t kRibbonCapacity = 16;

using tavreply::decimalValue;
using tavreply::hasDecimalValue;
using tavreply::isError;
using tavreply::isOk;

// REPORT can be read back, but setErrorManagement refuses to set it.
bool isKnownErrorManagement(long value)
{
    return value == TAVREL_EM_PRINTER || value == TAVREL_EM_APPLICATION || value == TAVREL_EM_REPORT;
}

/// The service client of a local-service transport, or null.
TavService* supervisedServiceOf(ConnectionIo& io)
{
    // Returns null for any transport that is not the local-service one; getEvent and setEvent turn
    // that into EUNSUPPORTED.
    TavSrvConnectionIo* service = io.isSrvIo() ? io.asSrvIo() : nullptr;
    return service ? &service->ioGetService() : nullptr;
}

} // namespace

bool TavConnection::isReadStatusEnabled() const
{
    return tavIo()->ioIsReadStatusEnabled();
}

int TavConnection::statusEnable()
{
    return tavIo()->ioStatusEnable();
}

int TavConnection::getStatus(HardwareStatus* status, StatusMode mode)
{
    // Uses the default 30 s deadline.
    return getStatus(status, mode, kStatusReadMs);
}

int TavConnection::getStatus(HardwareStatus* status, StatusMode mode, int timeoutMs)
{
    TavConnectionIo* io = tavIo();
    const bool readingOn = io->ioIsReadStatusEnabled();

    // Cache reads nothing new, Read calls ioReadStatus, and Request calls ioSendStatusRequest.
    enum class Source { Cache, Read, Request };
    Source source = Source::Read;
    // READ fails with NOSTATUS when status reading is off and reads only if the cache is stale;
    // REQUEST always asks; FRESH never uses the cache; INTERNAL and unknown modes use an
    // up-to-date cache, else read or ask depending on whether reading is on.
    switch (mode) {
    case STATUS_READ:
        if (!readingOn)
            return TAVREL_RC_PRINTER_NOSTATUS;
        source = io->ioIsStatusUpToDate() ? Source::Cache : Source::Read;
        break;
    case STATUS_REQUEST:
        source = Source::Request;
        break;
    case STATUS_FRESH:
        source = readingOn ? Source::Read : Source::Request;
        break;
    case STATUS_INTERNAL:
    default:
        if (io->ioIsStatusUpToDate())
            source = Source::Cache;
        else
            source = readingOn ? Source::Read : Source::Request;
        break;
    }

    if (source != Source::Cache) {
        const int r = source == Source::Read ? io->ioReadStatus(timeoutMs) : io->ioSendStatusRequest(timeoutMs);
        // A failed read or request ends here with its code, before the cache is copied.
        if (r < 0)
            return r;
    }
    TavHwStatus cached;
    // The copy's result is checked only when something was just read; with the Cache source a
    // negative result is ignored.
    const int recorded = io->ioCopyCachedStatus(&cached);
    // A reply whose status block (or status text) was refused still counts
    // its bytes; the transport keeps the refusal.
    if (source != Source::Cache && recorded < 0)
        return recorded;

    // A null or non-TAVREL destination still gets the refresh above; only the copy is skipped, and
    // the call succeeds.
    if (status == nullptr || status->type() != TAVREL_TYPE_TAVREL)
        return TAVREL_RC_OK;
    auto* destination = dynamic_cast<TavHwStatus*>(status);
    if (destination == nullptr)
        return TAVREL_RC_OK;
    // ESV is saved first and written back last, so the caller's own ESV word survives the copy of
    // words CFG..EX4, whatever that range holds.
    const uint32_t esv = destination->word(HardwareStatus::ESV);
    for (int w = HardwareStatus::CFG; w <= HardwareStatus::EX4; ++w) {
        const auto word = static_cast<HardwareStatus::Word>(w);
        destination->setWord(word, cached.word(word));
    }
    destination->setSession(cached.session());
    // The extension count is taken from the transport's cached status itself, not from the local
    // copy.
    destination->setExtensionCount(io->ioGetCachedStatus()->extensionCount());
    destination->setWord(HardwareStatus::ESV, esv);
    return TAVREL_RC_OK;
}

int TavConnection::getState(MajorState* major, MinorState* minor)
{
    const int rc = tavIo()->ioReadState(major, minor, kStateReadMs);
    // Logs only when both pointers are given and the pair differs from the last one logged;
    // _loggedMajor and _loggedMinor keep that pair across calls.
    if (major != nullptr && minor != nullptr && (*major != _loggedMajor || *minor != _loggedMinor)) {
        TAV_LOG_DEBUG << "Current printer state: " << Utils::majorToString(*major) << ":"
                      << Utils::minorToString(*minor);
        _loggedMajor = *major;
        _loggedMinor = *minor;
    }
    return rc;
}

int TavConnection::getErrorManagement(tavrel_error_management_e* em, int timeoutMs)
{
    if (em == nullptr)
        return TAVREL_RC_EPARAMS;
    *em = static_cast<tavrel_error_management_e>(-1);
    char reply[kEmCapacity] = {};
    const int rc = sendCommand("Rem;1", reply, sizeof reply, timeoutMs);
    if (rc <= 0) {
        TAV_LOG_ERROR << "error getting error management value";
        return rc;
    }
    // An error reply has no value: it must not pass as mode 0.
    if (isError(reply)) {
        TAV_LOG_ERROR << "error getting error management value";
        return TAVREL_RC_PRINTER_EREPLY;
    }
    const long value = decimalValue(reply);
    // A reply without digits, or a number outside the three known modes, gives EUNDEFINED; for
    // example, "7" is rejected.
    if (!hasDecimalValue(reply) || !isKnownErrorManagement(value)) {
        TAV_LOG_ERROR << "unknown error management value: " << LogText::printable(reply);
        return TAVREL_RC_EUNDEFINED;
    }
    *em = static_cast<tavrel_error_management_e>(value);
    return TAVREL_RC_OK;
}

int TavConnection::setErrorManagement(tavrel_error_management_e em, int timeoutMs)
{
    if (em != TAVREL_EM_PRINTER && em != TAVREL_EM_APPLICATION) {
        TAV_LOG_DEBUG << "can't set error management value: " << static_cast<int>(em);
        return TAVREL_RC_EUNDEFINED;
    }
    // The mode is sent as its numeric enum value after "Pem;".
    const std::string command = "Pem;" + std::to_string(static_cast<int>(em));
    char reply[kEmCapacity] = {};
    const int rc = sendCommand(command.c_str(), reply, sizeof reply, timeoutMs);
    if (rc <= 0)
        return rc;
    if (isOk(reply))
        return TAVREL_RC_OK;
    // An error reply gives EREPLY; any other text that is not OK gives EUNDEFINED.
    return isError(reply) ? TAVREL_RC_PRINTER_EREPLY : TAVREL_RC_EUNDEFINED;
}

bool TavConnection::clearPrinterErrors()
{
    char reply[kShortCapacity] = {};
    const int rc = sendCommand("Scs", reply, sizeof reply, tavreply::kCommandTimeoutMs);
    // Returns true only for a non-empty OK reply; failures carry no code.
    return rc > 0 && isOk(reply);
}

int TavConnection::getRibbonType()
{
    char reply[kRibbonCapacity] = {};
    // ioIsVostral printers name their ribbon in text, which Ribbons::vostralNameToType maps; other
    // printers answer with a number.
    if (tavIo()->ioIsVostral()) {
        const int rc = sendCommand("Rr;a", reply, sizeof reply, tavreply::kCommandTimeoutMs);
        if (rc > 0 && !isError(reply))
            return Ribbons::vostralNameToType(reply);
        return Ribbon::UNKNOWN;
    }
    const int rc = sendCommand("Rr;1;1;1", reply, sizeof reply, tavreply::kCommandTimeoutMs);
    // A reply without a number names no ribbon (0 would be a real type).
    if (rc > 0 && !isError(reply) && hasDecimalValue(reply))
        return static_cast<int>(decimalValue(reply));
    return Ribbon::UNKNOWN;
}

int TavConnection::getParallelMode(bool* on, int timeoutMs)
{
    if (on == nullptr)
        return TAVREL_RC_EPARAMS;
    *on = false;
    char reply[kShortCapacity] = {};
    const int rc = sendCommand("Rlpm", reply, sizeof reply, timeoutMs);
    if (rc <= 0)
        return rc;
    *on = std::tolower(static_cast<unsigned char>(reply[0])) == 'a';
    return TAVREL_RC_OK;
}

int TavConnection::setParallelMode(bool on, int timeoutMs)
{
    char reply[kShortCapacity] = {};
    // "A" turns parallel mode on and "S" turns it off.
    const int rc = sendCommand(on ? "Plpm;A" : "Plpm;S", reply, sizeof reply, timeoutMs);
    if (rc <= 0)
        return rc;
    if (isOk(reply))
        return TAVREL_RC_OK;
    TAV_LOG_ERROR << "Unexpected reply when trying to set parallel mode: " << LogText::printable(reply);
    return TAVREL_RC_EUNDEFINED;
}

int TavConnection::getEvent(std::string* event)
{
    ConnectionIo* transport = io();
    if (TavService* service = supervisedServiceOf(*transport))
        return service->getPrinterEvent(transport->name(), event);
    TAV_LOG_WARN << "getEvent" << " events are only available for supervised connections";
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::setEvent(const std::string& event, tavrel_service_action_e action)
{
    ConnectionIo* transport = io();
    if (TavService* service = supervisedServiceOf(*transport))
        return service->setPrinterEvent(transport->name(), event, action);
    TAV_LOG_WARN << "setEvent" << " events are only available for supervised connections";
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::login(const char* /*username*/, const char* /*password*/)
{
    // Both arguments are ignored; this connection kind always answers EUNSUPPORTED.
    TAV_LOG_WARN << "login" << " authentication is only supported with HTTP connections";
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::logout()
{
    TAV_LOG_WARN << "logout" << " authentication is only supported with HTTP connections";
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::blockingWrite(const char* data, std::size_t size, int timeoutMs)
{
    // The locker is a local object, so the reservation is held across the write; if the session
    // cannot be reserved within 5 s, its error code is returned and nothing is written.
    const SessionLocker locker(*this, kCommandSession, kCommandSessionWaitMs);
    if (!locker.isReserved())
        return locker.errorCode();
    return tavIo()->ioBlockingWrite(data, size, timeoutMs);
}

int TavConnection::sendCommands(const std::vector<std::string>& commands, std::vector<std::string>* replies,
                                int timeoutMs)
{
    // A null replies pointer returns before any session is reserved.
    if (replies == nullptr)
        return TAVREL_RC_EPARAMS;
    const SessionLocker locker(*this, kCommandSession, kCommandSessionWaitMs);
    if (!locker.isReserved())
        return locker.errorCode();
    return tavIo()->ioSendCommands(commands, *replies, timeoutMs);
}

} // namespace tavrel
