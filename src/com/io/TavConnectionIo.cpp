/*
 * Implements the transport-independent part of a printer connection that the socket, USB and model
 * transports are built from: it frames commands with ESC and CR, splits writes into packets, and
 * polls reads until a non-empty reply arrives, each call within one deadline. The
 * transport-specific ioInternalRead and ioInternalWrite do the actual I/O, and status reads end in
 * ioSetStatus or ioSetStatusHex. Those two fill the cached hardware status under _statusMutex and
 * stamp its time. When session management is on, ioWriteExt refuses writes while that cached
 * status shows a session other than this connection's. ioInternalReservePrinter and
 * ioReleasePrinterWithin write the session command and watch the status, while _session,
 * _lastSession and _sessionWritten carry between calls the session held, the one still to release,
 * and the one just written.
 */
#include "src/com/io/TavConnectionIo.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Device.h"
#include "src/com/DeviceState.h"
#include "src/com/SessionLocker.h"
#include "src/com/io/TavIpConnectionIo.h"
#include "src/com/io/TavModelConnectionIo.h"
#include "src/com/io/TavRedact.h"
#include "src/com/io/TavUsbConnectionIo.h"
#include "src/utils/Timeout.h"

#include <Poco/URI.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

TAVREL_LOG_SOURCE("../../src/com/io/TavConnectionIo");

namespace tavrel {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';
// Wait allowed for one session step: the reservation's status read and command, the wait for the
// printer to show the new session, or the release command.
constexpr int kSessionStepMs = 5000;
// Wait for each status read of a release; ioReleasePrinter's total is two of these plus one
// session step, as its static_assert requires.
constexpr int kReleaseReadMs = 30000;

// Monotonic milliseconds, used to stamp and age the cached status; steady_clock keeps wall-clock
// changes from making a status look fresh or stale.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The time a step of an operation may take: what is left of its deadline,
// never 0 or less (0 would stand for the default of 30 s further down).
int stepMs(const Timeout& deadline)
{
    return std::max(1, deadline.remainingMs());
}

// The session command: "Psid;<id>;<seconds>".
std::string sessionCommand(unsigned session, int timeoutSeconds)
{
    // Example: session 2 with timeout 60 gives "Psid;2;60"; session 0 gives the form
    // ioReleasePrinterWithin sends.
    return "Psid;" + std::to_string(session) + ";" + std::to_string(timeoutSeconds);
}

// Unlike ioSendCommand, which adds ESC and CR only when missing, this adds both unconditionally.
std::string framed(const std::string& cmd)
{
    return std::string(1, kEsc) + cmd + kCr;
}

// Restores the session-management switch when leaving a scope.
class SessionManagementSwitch {
public:
    // Saves the current switch and turns session management off only when active is true; with
    // false neither end changes anything, so callers can pass a condition such as force directly.
    SessionManagementSwitch(ConnectionIo& io, bool active) : _io(io), _active(active), _saved(io.ioIsSessionManagementOn())
    {
        if (_active)
            _io.ioSetSessionManagementOn(false);
    }
    // Runs also when the guarded call throws, so a failed forced write never leaves session
    // management off.
    ~SessionManagementSwitch()
    {
        if (_active)
            _io.ioSetSessionManagementOn(_saved);
    }
    // A copy would restore the saved value a second time.
    SessionManagementSwitch(const SessionManagementSwitch&) = delete;
    SessionManagementSwitch& operator=(const SessionManagementSwitch&) = delete;

private:
    ConnectionIo& _io;
    bool _active;
    // Switch value at construction, put back by the destructor.
    bool _saved;
};

} // namespace

// Chooses the transport by scheme prefix; the Poco::URI is built first so that a malformed URI
// throws and is logged. An unknown scheme, or a transport constructor throwing a std::exception,
// yields nullptr, so callers must check the result.
std::unique_ptr<TavConnectionIo> TavConnectionIo::build(const std::string& uri)
{
    try {
        const Poco::URI parsed(uri);
        if (uri.rfind("socket://", 0) == 0)
            return std::make_unique<TavIpConnectionIo>(uri);
        if (uri.rfind("usb://", 0) == 0)
            return std::make_unique<TavUsbConnectionIo>(uri);
        if (uri.rfind("model://", 0) == 0)
            return std::make_unique<TavModelConnectionIo>(uri);
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "TavConnectionIo::build: invalid uri [" << uri << "]: " << e.what();
    }
    return nullptr;
}

// For a key repeated in the query only its first value counts, e.g. a model id given as 3 then 5
// keeps 3.
TavConnectionIo::UriOptions TavConnectionIo::readUriOptions(const std::string& uri)
{
    std::string modelId;
    std::string modelName;
    std::string disableStatus;
    try {
        bool haveId = false;
        bool haveName = false;
        bool haveDisable = false;
        for (const auto& [key, value] : Poco::URI(uri).getQueryParameters()) {
            if (key == Connection::URI_MODEL_ID && !haveId) {
                modelId = value;
                haveId = true;
            } else if (key == Connection::URI_MODEL_NAME && !haveName) {
                modelName = value;
                haveName = true;
            } else if (key == Connection::URI_DISABLE_STATUS && !haveDisable) {
                disableStatus = value;
                haveDisable = true;
            }
        }
    } catch (const std::exception&) {
        // A URI that cannot be parsed carries no query keys.
    }

    UriOptions options;
    // Any non-empty value disables status reads, even "0" or "false".
    options.statusDisabled = !disableStatus.empty();
    // A model id takes precedence: the name is looked up only when no id was given, and an invalid
    // id does not fall back to the name.
    if (!modelId.empty()) {
        int id = 0;
        const char* end = modelId.data() + modelId.size();
        // from_chars must consume the whole string and the number must map to a valid mark, so
        // "12abc" or an id without a mark leaves the model invalid.
        const auto [ptr, ec] = std::from_chars(modelId.data(), end, id);
        const auto candidate = static_cast<tavrel_model_e>(id);
        if (ec == std::errc() && ptr == end && Device::findMark(candidate) != TAVREL_MARK_INVALID) {
            options.model = candidate;
        } else {
            TAV_LOG_ERROR << "Invalid model id [" << modelId << "]";
        }
    } else if (!modelName.empty()) {
        options.model = Device::findModel(modelName, -1);
        if (options.model == TAVREL_MODEL_INVALID) {
            TAV_LOG_ERROR << "Invalid model name [" << modelName << "]";
        }
    }
    return options;
}

// A model from the URI sets the mark at once, so mark() and model() need no printer exchange;
// otherwise both stay invalid until first asked for.
TavConnectionIo::TavConnectionIo(const std::string& uri) : ConnectionIo(uri)
{
    const UriOptions options = readUriOptions(uri);
    _model = options.model;
    if (_model != TAVREL_MODEL_INVALID) {
        _mark = Device::findMark(_model);
        TAV_LOG_DEBUG << "Got model " << Device::toString(_model, false);
    }
    ioSetIsVostral(_model == TAVREL_MODEL_TAVREL_VOSTRAL2);
    // ioSetIsVostral has already cleared status reads for that model; the URI option covers every
    // other model.
    if (_isVostral || options.statusDisabled)
        _readStatusEnabled = false;
}

TavConnectionIo::~TavConnectionIo() = default;

std::string TavConnectionIo::logPrefix(const char* operation) const
{
    return std::string(operation) + ": _uri=" + uri() + ": ";
}

// Asks the printer lazily: _readMarkModel sets mark and model together, and if its exchange fails
// both stay invalid so the next call tries again.
tavrel_mark_e TavConnectionIo::mark()
{
    if (_mark == TAVREL_MARK_INVALID)
        _readMarkModel();
    return _mark;
}

tavrel_model_e TavConnectionIo::model()
{
    if (_model == TAVREL_MODEL_INVALID)
        _readMarkModel();
    return _model;
}

// Sets both values as given, without checking that the mark belongs to the model.
void TavConnectionIo::ioSetMarkModel(tavrel_mark_e mark, tavrel_model_e model)
{
    _mark = mark;
    _model = model;
}

// ---- Commands -------------------------------------------------------------

int TavConnectionIo::ioSendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms)
{
    // A null cmd goes on with size 0, so the other overload reports it as bad arguments.
    return ioSendCommand(cmd, cmd ? std::strlen(cmd) : 0, reply, replyMax, ms);
}

// Sends one command and copies its trimmed reply, returning the reply length or a negative rc;
// clearing an earlier reply, the write and the read all share the deadline of ms.
int TavConnectionIo::ioSendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax, int ms)
{
    const Timeout deadline(ms);
    if (reply == nullptr || replyMax == 0 || cmd == nullptr) {
        TAV_LOG_ERROR << logPrefix("ioSendCommand") << "bad arguments: cmd="
                      << (cmd ? redact::text(cmd, cmdSize) : std::string("(NULL)"))
                      << " rep=" << static_cast<const void*>(reply) << " repMaxSize=" << replyMax;
        return TAVREL_RC_EPARAMS;
    }
    // An empty command is answered locally with "OK" and returns 2 without touching the printer.
    if (cmdSize == 0) {
        std::snprintf(reply, replyMax, "%s", "OK");
        return 2;
    }
    // Synchro mode 1 drains any reply still pending before the new command goes out.
    if (ioGetSynchroMode() == 1) {
        const int rc = ioInternalClearPrinterReply(stepMs(deadline));
        if (rc < 0)
            return rc;
    }

    std::string frame;
    // reserve can throw for huge sizes; the failure becomes an rc rather than an exception.
    try {
        frame.reserve(cmdSize + 2);
    } catch (const std::exception&) {
        TAV_LOG_ERROR << logPrefix("ioSendCommand") << "error allocating " << (cmdSize + 2) << " bytes";
        return TAVREL_RC_EUNDEFINED;
    }
    // Example: "\x1bRpst\r" and "Rpst" produce the same frame.
    if (cmd[0] != kEsc)
        frame += kEsc;
    frame.append(cmd, cmdSize);
    if (cmd[cmdSize - 1] != kCr)
        frame += kCr;

    // Zeroed first, so after any failure below the caller's reply is an empty string.
    std::memset(reply, 0, replyMax);
    // ioWrite also sends a NUL after the frame and fails the call if that byte fails; the count it
    // returns is the frame size without the NUL.
    const int written = ioWrite(frame.data(), frame.size(), stepMs(deadline));
    if (written != static_cast<int>(frame.size())) {
        TAV_LOG_ERROR << logPrefix("ioSendCommand") << "write failed with rc=" << written << "(expected "
                      << frame.size() << ")";
        return written < 0 ? written : TAVREL_RC_EUNDEFINED;
    }
    // Mode 2 pauses 50 ms after the write before reading, instead of clearing beforehand.
    if (ioGetSynchroMode() == 2)
        sleepMs(50);

    // Reads into the kReplySize member buffer rather than the caller's, so takeReply can trim the
    // reply and cut it to replyMax.
    const int rc = ioRead(_reply, kReplySize, stepMs(deadline));
    if (rc < 0) {
        TAV_LOG_ERROR << logPrefix("ioSendCommand") << "read failed with rc=" << rc;
        return rc;
    }

    return takeReply(_reply, static_cast<std::size_t>(rc), reply, replyMax);
}

// Example: a read of "  OK \r" (6 bytes) with replyMax 48 gives n 6; begin moves to 2, end back to
// 4, and "OK" is copied with return 2. A read of only spaces keeps one space and returns 1; a
// reply longer than replyMax - 1 is cut before trimming.
int TavConnectionIo::takeReply(const char* read, std::size_t got, char* reply, std::size_t replyMax)
{
    // Trim white space at both ends, keeping at least one character. Only the
    // bytes this read got count: a reply cut before its NUL must not run on
    // into what an earlier, longer reply left in the buffer.
    const std::size_t n = std::min(::strnlen(read, std::min(got, kReplySize)), replyMax - 1);
    // An empty reply still returns 1, with an empty string in reply.
    if (n == 0) {
        reply[0] = '\0';
        return 1;
    }
    std::size_t begin = 0;
    while (begin + 1 < n && std::isspace(static_cast<unsigned char>(read[begin])))
        ++begin;
    std::size_t end = n;
    while (end - begin > 1 && std::isspace(static_cast<unsigned char>(read[end - 1])))
        --end;
    std::memcpy(reply, read + begin, end - begin);
    reply[end - begin] = '\0';
    return static_cast<int>(end - begin);
}

// Sends the commands in order and stores each trimmed reply at the same index, returning the count
// or the first negative rc. It first constructs a SessionLocker with session 0 and kSessionStepMs
// and returns its error code when it reports no reservation. A command returning 0 restarts the
// list from its first command until the deadline has passed.
int TavConnectionIo::ioSendCommands(const std::vector<std::string>& cmds, std::vector<std::string>& replies, int ms)
{
    const SessionLocker locker(*this, 0, kSessionStepMs);
    if (!locker.isReserved())
        return locker.errorCode();
    const Timeout deadline(ms);
    replies.assign(cmds.size(), std::string());
    // takeReply cuts any reply to 1023 characters to fit this buffer.
    char buffer[1024];
    for (std::size_t i = 0; i < cmds.size();) {
        // Each command gets what is left of the shared deadline, so later commands get less time.
        const int rc = ioSendCommand(cmds[i].c_str(), buffer, sizeof buffer, stepMs(deadline));
        if (rc < 0)
            return rc;
        if (rc == 0) {
            if (deadline.remainingMs() <= 0)
                return TAVREL_RC_ETIMEOUT;
            i = 0;
            continue;
        }
        replies[i] = buffer;
        ++i;
    }
    return static_cast<int>(cmds.size());
}

// Takes the model text from the first reply and an integer from the second, which findModel
// receives as its OEM value; strtol gives 0 for a non-numeric reply. Any result other than 2, a
// negative rc included, leaves _mark and _model unchanged.
void TavConnectionIo::_readMarkModel()
{
    std::vector<std::string> replies;
    if (ioSendCommands({"Rtp", "Roem"}, replies, 30000) != 2)
        return;
    const int oem = static_cast<int>(std::strtol(replies[1].c_str(), nullptr, 10));
    _model = Device::findModel(replies[0], oem);
    _mark = Device::findMark(_model);
}

// ---- Writes and reads -----------------------------------------------------

int TavConnectionIo::ioWrite(const char* data, std::size_t size, int ms)
{
    // Every plain write is followed by a NUL byte, and a failure of that byte fails the call.
    return ioWriteExt(data, size, true, false, ms);
}

// Caps each packet at kMaxPacketSize; a smaller remainder goes out whole.
int TavConnectionIo::ioWritePacketSize(std::size_t remaining) const
{
    return static_cast<int>(std::min(remaining, kMaxPacketSize));
}

// Writes data in packets within one deadline, after checking session ownership and the supervision
// flag against the cached status; returns size on success or a negative rc. appendNul adds one NUL
// after non-empty data, and nulFailureAllowed keeps the call successful when that byte fails.
int TavConnectionIo::ioWriteExt(const char* data, std::size_t size, bool appendNul, bool nulFailureAllowed, int ms)
{
    const Timeout deadline(ms);
    // A deadline of 0 or less fails before anything is checked or sent.
    if (deadline.remainingMs() <= 0)
        return TAVREL_RC_ETIMEOUT;
    // Sizes above INT_MAX are refused because the count is returned as int.
    if ((data == nullptr && size > 0) || size > static_cast<std::size_t>(INT_MAX)) {
        TAV_LOG_ERROR << logPrefix("ioWrite") << "bad arguments: data=" << static_cast<const void*>(data)
                      << " size=" << size;
        return TAVREL_RC_EPARAMS;
    }

    // A stale status is refreshed first, so the session check sees what the printer shows now.
    if (ioUseSessionManagement()) {
        if (!ioIsStatusUpToDate()) {
            const int rc = ioReadStatus(stepMs(deadline));
            if (rc < 0)
                return rc;
        }
        // A session lost through a failed read still counts as ours; "no
        // last session" (0) never matches, or a printer that forgot our
        // session would pass as ours.
        const uint16_t s = _status.session();
        // Example: with _session 5 and _lastSession 0, a shown session 5 passes, 7 gives
        // SESSION_EBUSY and 0 gives SESSION_ETIMEOUT, both clearing the held sessions. With
        // _session 0 the write passes only while the printer shows no session or the kept
        // _lastSession.
        if (s != _session && (_lastSession == 0 || s != _lastSession)) {
            if (_session == 0) {
                TAV_LOG_DEBUG << logPrefix("ioWrite")
                              << "Current session is free but printer is busy by another session _status.session="
                              << s;
                return TAVREL_RC_SESSION_EBUSY;
            }
            if (s != 0) {
                TAV_LOG_TRACE << logPrefix("ioWrite") << "Printer is busy by another session _status.session=" << s;
                _session = 0;
                _lastSession = 0;
                return TAVREL_RC_SESSION_EBUSY;
            }
            TAV_LOG_ERROR << logPrefix("ioWrite") << "Unexpected session id _status.session=" << s << " but expected "
                          << _session;
            _session = 0;
            _lastSession = 0;
            return TAVREL_RC_SESSION_ETIMEOUT;
        }
    }

    // Outside server I/O with status reads on, a set TAVREL_FLAG_INF_22 logs one error per
    // unbroken stretch; seeing the flag clear arms the warning again.
    if (!isSrvIo() && _readStatusEnabled) {
        if (_status.isOn(TAVREL_FLAG_INF_22)) {
            if (!_supervisedWarned) {
                TAV_LOG_ERROR << "DIRECT communication mode in use, but the printer is currently supervised";
                _supervisedWarned = true;
            }
        } else {
            _supervisedWarned = false;
        }
    }

    // Clearing the printer's reply (ESC NUL) leaves the mark of the command
    // whose reply may still be pending.
    if (!(size == 2 && data[0] == kEsc && data[1] == '\0'))
        _replyHoldsTracks = redact::readsTracks(data, size);

    TAV_LOG_TRACE << logPrefix("ioWrite") << "size=" << size << ", timeout=" << "Timeout(" << deadline.remainingMs()
                  << "ms)";
    // The payload goes to the log only through redact::dump, and only when level 8 passes.
    if (tavcore::logPasses(8))
        redact::dump(tavcore::LogMessage("LibTavrel", 8, kLogSource, __LINE__), "ioWrite: data=", data, size);

    int result = 0;
    std::size_t written = 0;
    // Each pass sends at most one packet from the first byte not yet accepted: if the transport
    // takes 300 of 1000 bytes, the next pass starts at byte 300.
    while (written < size) {
        const int rc = ioInternalWrite(data + written, static_cast<std::size_t>(ioWritePacketSize(size - written)),
                                       stepMs(deadline));
        // A transport error ends the loop and is recorded as an exchange end through
        // noteFailedWrite.
        if (rc < 0) {
            noteFailedWrite(rc);
            result = rc;
            break;
        }
        // A packet that took nothing is tried again; bytes already accepted
        // are never sent twice.
        written += static_cast<std::size_t>(rc);
        // The deadline is checked only while bytes remain, so a write that completes right at the
        // deadline still succeeds.
        if (written < size && deadline.remainingMs() <= 0) {
            result = TAVREL_RC_ETIMEOUT;
            break;
        }
    }
    // After a break written is below size and result keeps the error.
    if (written >= size) {
        result = static_cast<int>(size);
        // The NUL follows only non-empty data; its own transport error is recorded through
        // noteFailedWrite as well.
        if (size > 0 && appendNul) {
            static const char nul = '\0';
            const int rc = ioInternalWrite(&nul, 1, stepMs(deadline));
            if (rc < 0)
                noteFailedWrite(rc);
            // A return of 0, nothing taken, also fails and becomes EUNDEFINED unless allowed.
            if (rc != 1) {
                if (nulFailureAllowed) {
                    TAV_LOG_DEBUG << logPrefix("ioWrite") << "Null byte write failed but allowed, rc=" << rc;
                } else {
                    TAV_LOG_DEBUG << logPrefix("ioWrite") << "Null byte write failed, rc=" << rc;
                    result = rc < 0 ? rc : TAVREL_RC_EUNDEFINED;
                }
            }
        }
    }
    TAV_LOG_TRACE << logPrefix("ioWrite") << "n=" << result;
    return result;
}

// Only ETIMEOUT counts as timed out; any other negative rc is taken as a lost link.
void TavConnectionIo::noteFailedWrite(int rc)
{
    ioNoteExchangeEnd(rc == TAVREL_RC_ETIMEOUT ? ExchangeEnd::TimedOut : ExchangeEnd::LinkLost);
}

// Polls the transport, sleeping 10 ms between tries, until it returns an error or data whose first
// byte is not NUL; returns the byte count, a negative rc, or ETIMEOUT once the deadline passes
// first.
int TavConnectionIo::ioRead(char* buf, std::size_t max, int ms)
{
    const Timeout deadline(ms);
    if (deadline.remainingMs() <= 0)
        return TAVREL_RC_ETIMEOUT;
    if (buf == nullptr || max == 0) {
        TAV_LOG_ERROR << logPrefix("ioRead") << "bad arguments: buf=" << static_cast<const void*>(buf)
                      << " maxSize=" << max;
        return TAVREL_RC_EPARAMS;
    }
    TAV_LOG_TRACE << logPrefix("ioRead") << "maxSize=" << max << ", timeout=" << "Timeout(" << deadline.remainingMs()
                  << "ms)";
    int result = 0;
    for (;;) {
        const int rc = ioInternalRead(buf, max, stepMs(deadline));
        // A read that starts with NUL counts as no reply, so buf may be overwritten several times
        // before a real reply arrives.
        if (rc < 0 || (rc > 0 && buf[0] != '\0')) {
            result = rc;
            break;
        }
        if (deadline.remainingMs() <= 0) {
            result = TAVREL_RC_ETIMEOUT;
            break;
        }
        sleepMs(10);
    }
    TAV_LOG_TRACE << logPrefix("ioRead") << "n=" << result;
    return result;
}

// Writes data as given, with no ESC or CR added, then reads and discards one acknowledgement of up
// to 128 bytes whose content is never checked; returns the write count, or the read's error when
// no acknowledgement came.
int TavConnectionIo::ioBlockingWrite(const char* data, std::size_t size, int ms)
{
    const Timeout deadline(ms);
    if (ioGetSynchroMode() == 1) {
        const int rc = ioInternalClearPrinterReply(stepMs(deadline));
        if (rc < 0)
            return rc;
    }
    int result = ioWrite(data, size, stepMs(deadline));
    if (result >= 0 && static_cast<std::size_t>(result) == size) {
        if (ioGetSynchroMode() == 2)
            sleepMs(50);
        char ack[128];
        const int rc = ioRead(ack, sizeof ack, stepMs(deadline));
        if (rc < 0)
            result = rc;
    }
    return result;
}

// Without a transport of its own the base fails every read and write with EUNDEFINED.
int TavConnectionIo::ioInternalRead(char*, std::size_t, int) { return TAVREL_RC_EUNDEFINED; }

int TavConnectionIo::ioInternalWrite(const char*, std::size_t, int) { return TAVREL_RC_EUNDEFINED; }

// Writes ESC NUL without a following NUL, then reads every 10 ms until the transport returns
// nothing, an error, or a reply starting with NUL, and returns that read's rc. It reads into
// _reply, overwriting whatever an earlier command's read left there.
int TavConnectionIo::ioInternalClearPrinterReply(int ms)
{
    const Timeout deadline(ms);
    TAV_LOG_DEBUG << logPrefix("ioInternalClearPrinterReply") << "clearing printer reply buffer";
    static const char clear[2] = {kEsc, '\0'};
    const int written = ioWriteExt(clear, 2, false, false, stepMs(deadline));
    if (written != 2)
        return written < 0 ? written : TAVREL_RC_EUNDEFINED;
    for (;;) {
        const int rc = ioInternalRead(_reply, kReplySize, stepMs(deadline));
        if (rc <= 0 || _reply[0] == '\0')
            return rc;
        if (deadline.remainingMs() <= 0)
            return TAVREL_RC_ETIMEOUT;
        sleepMs(10);
    }
}

// ---- Status cache ---------------------------------------------------------

bool TavConnectionIo::ioIsStatusUpToDate() const
{
    // _statusTime 0 means no status was ever stored; otherwise the status is fresh for
    // kStatusFreshMs after its stamp.
    return _statusTime != 0 && nowMs() - _statusTime < kStatusFreshMs;
}

// Points at the live cache, which later status updates overwrite in place.
const TavHwStatus* TavConnectionIo::ioGetCachedStatus() const { return &_status; }

// Copies every word from CFG to EX4 and the session under the lock, even after a failed update;
// returns the stored failure rc, or else the status age in ms. Example: stamped 1200 ms ago with
// _statusRc 0 gives 1200; with no status ever stored the age clamps to INT_MAX.
int TavConnectionIo::ioCopyCachedStatus(TavHwStatus* out) const
{
    if (out == nullptr)
        return TAVREL_RC_EPARAMS;
    const std::lock_guard<std::mutex> lock(_statusMutex);
    for (int w = HardwareStatus::CFG; w <= HardwareStatus::EX4; ++w)
        out->setWord(static_cast<HardwareStatus::Word>(w), _status.word(static_cast<HardwareStatus::Word>(w)));
    out->setSession(_status.session());
    if (_statusRc != 0)
        return _statusRc;
    return static_cast<int>(std::min<int64_t>(nowMs() - _statusTime, INT_MAX));
}

// Session management is off for this one command, so its write skips the session check; the switch
// is restored when the inner scope ends, before the reply is judged. Any reply other than exactly
// "OK" fails.
int TavConnectionIo::ioStatusEnable()
{
    if (ioIsVostral())
        return TAVREL_RC_EUNSUPPORTED;
    char reply[128] = {};
    int rc = 0;
    {
        const SessionManagementSwitch off(*this, true);
        rc = ioSendCommand("Pps;1", reply, sizeof reply, 30000);
    }
    if (rc < 0)
        return rc;
    return std::strcmp(reply, "OK") == 0 ? 0 : TAVREL_RC_EUNDEFINED;
}

const int64_t& TavConnectionIo::ioStatusUpdatedAt() const { return _statusTime; }

// A failed command still reaches ioSetStatusHex, which records its rc.
int TavConnectionIo::ioSendStatusRequest(int ms)
{
    char reply[256] = {};
    const int rc = ioSendCommand("Rpst", reply, sizeof reply, ms);
    ioSetStatusHex(reply, "0", rc);
    return rc;
}

// Parses a raw status read: the reply text ends at the first NUL and the status bytes start three
// bytes after it. Example: 40 bytes with the NUL at 10 pass bytes 13 to 39 (27 bytes) to setData;
// 14 bytes with the NUL at 10 fail total > t + 4 and count as no status. Without any NUL, t equals
// total, so the data is logged and also counts as no status.
int TavConnectionIo::ioSetStatus(const char* data, long size)
{
    // Every read of the concrete transports ends here, failed or not.
    if (size < 0)
        ioNoteExchangeEnd(size == TAVREL_RC_ETIMEOUT ? ExchangeEnd::TimedOut : ExchangeEnd::LinkLost);
    else
        ioNoteExchangeEnd(ExchangeEnd::Answered);
    // The exchange end is noted before a null buffer records EUNDEFINED.
    if (data == nullptr) {
        const std::lock_guard<std::mutex> lock(_statusMutex);
        _statusRc = TAVREL_RC_EUNDEFINED;
        return TAVREL_RC_EUNDEFINED;
    }
    const std::lock_guard<std::mutex> lock(_statusMutex);
    if (size < 0) {
        _statusRc = static_cast<int>(size);
        return static_cast<int>(size);
    }
    const auto total = static_cast<std::size_t>(size);
    const std::size_t t = ::strnlen(data, total);
    if (t == total) {
        TAV_LOG_DEBUG << "ioSetStatus: invalid data, str end not found, size=" << size;
        if (_replyHoldsTracks) {
            TAV_LOG_DEBUG << "ioSetStatus: invalid data, str end not found, data=" << redact::hidden(total);
        } else if (tavcore::logPasses(7)) {
            tavcore::LogMessage("LibTavrel", 7, kLogSource, __LINE__)
                .dump("ioSetStatus: invalid data, str end not found, data=", data, total);
        }
    }
    // Success stamps the time and turns status reads back on, so a printer that sends status again
    // is picked up.
    if (total > t + 4) {
        if (!_status.setData(data + t + 3, total - t - 3)) {
            _statusRc = TAVREL_RC_EUNDEFINED;
            return TAVREL_RC_EUNDEFINED;
        }
        _statusRc = 0;
        _statusTime = nowMs();
        ioSetReadStatusEnabled(true);
        _logStatusChange();
        return 0;
    }
    // NOSTATUS is recorded only on the switch to off; later short reads leave _statusRc as it is
    // and return 0.
    if (ioIsReadStatusEnabled()) {
        _statusRc = TAVREL_RC_PRINTER_NOSTATUS;
        ioSetReadStatusEnabled(false);
    }
    return 0;
}

// A negative rc is stored and returns true without touching the words; text that fails to parse
// records EUNDEFINED and returns false.
bool TavConnectionIo::ioSetStatusHex(const char* hex, const char* sid, int rc)
{
    const std::lock_guard<std::mutex> lock(_statusMutex);
    if (rc < 0) {
        _statusRc = rc;
        return true;
    }
    const bool ok = _status.setDataHex(hex, sid, _isVostral);
    // A reply that is no status text is a failed status update.
    _statusRc = ok ? 0 : TAVREL_RC_EUNDEFINED;
    if (ok) {
        _statusTime = nowMs();
        _logStatusChange();
    }
    return ok;
}

// Asks the transport for one read into _reply, whose status then reaches the cache through
// ioSetStatus; a successful read still returns NOSTATUS while status reads are off.
int TavConnectionIo::ioReadStatus(int ms)
{
    TAV_LOG_TRACE << logPrefix("ioReadStatus") << "refreshing status";
    const int rc = ioInternalRead(_reply, kReplySize, ms);
    if (rc < 0)
        return rc;
    return _readStatusEnabled ? rc : TAVREL_RC_PRINTER_NOSTATUS;
}

// Called with _statusMutex held by both setters; logs only when the text differs from the last one
// logged, so a status polled unchanged leaves one debug line.
void TavConnectionIo::_logStatusChange()
{
    std::string text = _status.toString(false);
    if (text != _lastStatusText) {
        TAV_LOG_DEBUG << "Status changed to: " << text;
        _lastStatusText = std::move(text);
    }
}

// A Vostral connection never reads status, whatever the flag says.
bool TavConnectionIo::ioIsReadStatusEnabled() const { return _readStatusEnabled && !ioIsVostral(); }

void TavConnectionIo::ioSetReadStatusEnabled(bool enabled)
{
    if (enabled != _readStatusEnabled) {
        TAV_LOG_DEBUG << "isReadStatusEnabled is changing: " << _readStatusEnabled << " -> " << enabled;
    }
    _readStatusEnabled = enabled;
}

// Session checks need both the switch and status reads, since ownership is judged from the session
// in the status.
bool TavConnectionIo::ioUseSessionManagement() const
{
    return ioIsSessionManagementOn() && ioIsReadStatusEnabled();
}

// Refreshes the status, marks the cache as answered, unreachable or without status from the read's
// result, and maps it through TavDeviceState into major and minor states. Returns 0 even when the
// read failed; the failure shows only in the states.
int TavConnectionIo::ioReadState(MajorState* major, MinorState* minor, int ms)
{
    if (major == nullptr || minor == nullptr)
        return TAVREL_RC_EPARAMS;
    if (ioIsVostral()) {
        *major = static_cast<MajorState>(0);
        *minor = static_cast<MinorState>(4);
        return TAVREL_RC_EUNSUPPORTED;
    }
    const int rc = ioReadStatus(ms);
    TavDeviceState state;
    state.setIoStatus(rc);
    {
        const std::lock_guard<std::mutex> lock(_statusMutex);
        if (rc >= 0) {
            _status.set(TAVREL_ESV_FLAG_UNREACHABLE, false);
            _status.set(TAVREL_ESV_FLAG_ANSWERED, true);
            // A read that worked still sets NO_STATUS while status reads are off.
            _status.set(TAVREL_ESV_FLAG_NO_STATUS, !ioIsReadStatusEnabled());
        } else if (rc == TAVREL_RC_PRINTER_NOSTATUS) {
            _status.set(TAVREL_ESV_FLAG_NO_STATUS, true);
        } else {
            _status.set(TAVREL_ESV_FLAG_NO_STATUS, false);
            _status.set(TAVREL_ESV_FLAG_UNREACHABLE, true);
        }
        state.setHwStatus(_status);
    }
    *major = state.majorState();
    *minor = state.minorState();
    return 0;
}

// ---- Printer sessions -----------------------------------------------------

bool TavConnectionIo::ioIsReserved() const { return _session != 0; }

uint16_t TavConnectionIo::ioCurrentSession() const { return _session; }

// A session lost through a failed read or release is kept in _lastSession, so it is still offered
// for release.
uint16_t TavConnectionIo::ioSessionToRelease() const { return _session != 0 ? _session : _lastSession; }

bool TavConnectionIo::ioIsVostral() const { return _isVostral; }

// True when the model carries ATTR_OBRISA or the cached status shows TAVREL_FLAG_CFG_29.
bool TavConnectionIo::ioIsObrisa() const
{
    return Device::isModelAttributeOn(_model, device::ATTR_OBRISA) || ioGetCachedStatus()->isOn(TAVREL_FLAG_CFG_29);
}

// Turning the flag on switches off status reads and session management; turning it off restores
// neither.
void TavConnectionIo::ioSetIsVostral(bool vostral)
{
    _isVostral = vostral;
    if (vostral) {
        ioSetReadStatusEnabled(false);
        ioSetSessionManagementOn(false);
    }
}

// The base reports no USB, so the reservation reads its extra reply only on a transport returning
// true.
bool TavConnectionIo::ioIsUsb() const { return false; }

int TavConnectionIo::ioReservePrinter(unsigned short session, int waitMs, bool force)
{
    // A reservation starts with nothing written: the printer's session is
    // someone else's until an attempt of this one writes it.
    _sessionWritten = 0;
    try {
        return ConnectionIo::ioReservePrinter(session, waitMs, force);
    } catch (...) {
        // Failed part-way (memory ran out) once its command went out: the
        // session the printer may show now is kept to release.
        if (_session == 0 && _sessionWritten != 0)
            _lastSession = _sessionWritten;
        throw;
    }
}

// One reservation attempt: reads the status and claims the session at once when this reservation
// already wrote it and the printer shows it on a retry; otherwise writes the session command and
// waits up to 5 s for the printer to show it twice. Returns the session or a negative rc.
int TavConnectionIo::ioInternalReservePrinter(unsigned short session, bool force, bool retry)
{
    if (!force && !ioUseSessionManagement())
        return TAVREL_RC_SESSION_DISABLED;
    // This read fills _status.session(); without it nothing below can be judged.
    if (ioReadStatus(kSessionStepMs) < 0)
        return TAVREL_RC_PRINTER_ENOCOM;
    const uint16_t first = _status.session();
    // Session 0 is refused: it is what the printer shows when free.
    if (session == 0)
        return TAVREL_RC_SESSION_FAILED;
    // A session kept to release is given up once the printer shows another
    // session or none: whoever shows that id later is someone else.
    if (_lastSession != 0 && first != _lastSession)
        _lastSession = 0;
    // Every client of a kind reserves the same id (a print job session 2): the
    // printer showing it says nothing of who holds it. It is ours when forced,
    // or when an earlier attempt of this reservation wrote it and no read
    // since showed another session or none. A session kept to release is no
    // exception: it is busy like any other.
    if (first == session && retry && (force || _sessionWritten == session)) {
        TAV_LOG_TRACE << logPrefix("ioInternalReservePrinter") << "session " << session
                      << " was already reserved in last attempt";
        _session = session;
        return session;
    }
    // Example: printer shows 3 and we ask for 2: without force this returns EBUSY, with force the
    // command is written anyway.
    if (first != 0) {
        if (!force) {
            TAV_LOG_TRACE << logPrefix("ioInternalReservePrinter") << "printer already busy by session " << first;
            return TAVREL_RC_SESSION_EBUSY;
        }
        TAV_LOG_DEBUG << logPrefix("ioInternalReservePrinter")
                      << "session not available and force enabled, forcing session reservation";
    }

    const std::string frame = framed(sessionCommand(session, ioSessionTimeout()));
    int written = 0;
    {
        // When forced, the write skips ioWriteExt's session check, which would refuse a printer
        // showing another session.
        const SessionManagementSwitch off(*this, force);
        written = ioWrite(frame.data(), frame.size(), kSessionStepMs);
    }
    // Recorded once any of the frame was accepted, before the size checks below can fail.
    if (written > 0)
        _sessionWritten = session;
    if (written < 0)
        return written;
    if (written != static_cast<int>(frame.size()))
        return TAVREL_RC_EUNDEFINED;

    // Cleared before waiting, so any failure below leaves this connection holding nothing.
    _session = 0;
    _lastSession = 0;
    // The printer shows the session within one deadline: each read gets what
    // is left of it, so that an attempt ends within its first read, the
    // command and these 5 s.
    const Timeout deadline(kSessionStepMs);

    // Wait until the printer reports another session than before.
    uint16_t current = first;
    // A failed read is not checked here: the cached session just stays as it was and the loop runs
    // on to the deadline.
    for (;;) {
        ioReadStatus(stepMs(deadline));
        current = _status.session();
        if (current != first)
            break;
        if (deadline.remainingMs() <= 0) {
            TAV_LOG_ERROR << logPrefix("ioInternalReservePrinter") << "reserve failed, unable to reserve printer after "
                          << deadline.elapsedMs() << "ms";
            _sessionWritten = 0;
            return TAVREL_RC_SESSION_FAILED;
        }
        sleepMs(10);
    }
    // Two reads in a row must show our session; once the deadline has passed,
    // the session that the last read showed is taken.
    for (int confirmed = 0;;) {
        if (current != session) {
            // The printer did not take the command (or gave the session up
            // since): a later attempt that finds the id finds another
            // client's, until this reservation writes it again.
            TAV_LOG_TRACE << logPrefix("ioInternalReservePrinter") << "printer already busy by session " << current;
            _sessionWritten = 0;
            return TAVREL_RC_SESSION_EBUSY;
        }
        // Example: reads showing 2 then 2 give confirmed 1 then 2 and succeed; 2 then 3 returns
        // EBUSY; 2 with the deadline spent succeeds after one read.
        if (++confirmed == 2 || deadline.remainingMs() <= 0)
            break;
        sleepMs(10);
        ioReadStatus(stepMs(deadline));
        current = _status.session();
    }
    TAV_LOG_TRACE << logPrefix("ioInternalReservePrinter") << "session " << session << " reserved";
    _session = session;
    _lastSession = 0;

    // On USB one reply of up to 47 bytes is read within 1 s; a missing or different reply is only
    // logged and the reservation still succeeds.
    if (ioIsUsb()) {
        char ack[48] = {};
        const int rc = ioRead(ack, sizeof ack, 1000);
        if (rc < 0 || std::strcmp(ack, "OK") != 0) {
            TAV_LOG_DEBUG << logPrefix("ioInternalReservePrinter")
                          << "session reserved in the printer status but OK reply not received, rc=" << rc;
        } else {
            TAV_LOG_TRACE << logPrefix("ioInternalReservePrinter") << "session reservation reply received";
        }
    }
    return session;
}

// Allows 65 s in all: 30 s for the first status read, 5 s for the command and 30 s for the final
// read.
int TavConnectionIo::ioReleasePrinter(bool force)
{
    // Each step within its own wait, as when nothing bounds the whole.
    static_assert(kReleaseMs == kReleaseReadMs + kSessionStepMs + kReleaseReadMs);
    return ioReleasePrinterWithin(force, kReleaseMs);
}

// Releases the held session, or the one kept to release, within ms: reads the status, ends early
// when the printer is free or shows another session, else sends the session command for session 0
// and expects "OK". force sends it whatever the printer shows, even with nothing held.
int TavConnectionIo::ioReleasePrinterWithin(bool force, int ms)
{
    const Timeout deadline(ms);
    // A step takes its own wait, or less when less is left; none once the
    // deadline has passed.
    const auto within = [&deadline](int stepMs) { return std::min(stepMs, deadline.remainingMs()); };
    if (!force && !ioUseSessionManagement())
        return TAVREL_RC_SESSION_DISABLED;
    const uint16_t toRelease = _session != 0 ? _session : _lastSession;
    // Nothing held and not forced: success with nothing sent.
    if (!force && toRelease == 0)
        return 0;
    auto failure = [&] {
        return logPrefix("ioReleasePrinter") + "failed to release session sessionToRelease=" +
               std::to_string(toRelease);
    };

    const int readMs = within(kReleaseReadMs);
    // A deadline already spent counts as a timed-out read.
    const int readRc = readMs > 0 ? ioReadStatus(readMs) : TAVREL_RC_ETIMEOUT;
    if (readRc < 0) {
        TAV_LOG_ERROR << failure() << ", readStatus failed with rc=" << readRc;
        // Still ours to release, also when this was already a second try.
        _lastSession = toRelease;
        _session = 0;
        return TAVREL_RC_PRINTER_ENOCOM;
    }
    const uint16_t current = _status.session();
    // A free printer means the session is already gone, so nothing is sent.
    if (current == 0) {
        _session = 0;
        _lastSession = 0;
        return 0;
    }
    if (!force && current != toRelease) {
        TAV_LOG_ERROR << failure() << ", another session is reserved _status.session=" << current;
        _session = 0;
        _lastSession = 0;
        return TAVREL_RC_SESSION_ETIMEOUT;
    }

    // When forced, the switch lives to the end of the function, so the final status read also runs
    // with session management off.
    const SessionManagementSwitch off(*this, force);
    char reply[48] = {};
    const int commandMs = within(kSessionStepMs);
    const bool tried = commandMs > 0;
    const int rc = tried ? ioSendCommand(sessionCommand(0, ioSessionTimeout()).c_str(), reply, sizeof reply, commandMs)
                         : TAVREL_RC_ETIMEOUT;
    // Example: a negative rc after a tried send clears _lastSession; a reply such as "ERR" keeps
    // toRelease; a send never tried because the deadline was spent also keeps it.
    if (rc < 0 || std::strcmp(reply, "OK") != 0) {
        TAV_LOG_ERROR << failure() << ", send command failed rc=" << rc;
        // A printer that answered otherwise kept the session: still ours to
        // release. Without an answer the command may have been carried out,
        // and every client of a kind reserves the same id (a print job
        // session 2): the session the printer shows next may be another
        // client's by then. It is left, never released a second time.
        _lastSession = rc < 0 && tried ? 0 : toRelease;
        _session = 0;
        return rc < 0 ? rc : TAVREL_RC_EUNDEFINED;
    }
    _session = 0;
    _lastSession = 0;
    // The final read only refreshes the cache; its result does not change the success return.
    if (const int lastMs = within(kReleaseReadMs); lastMs > 0)
        ioReadStatus(lastMs);
    return 0;
}

} // namespace tavrel
