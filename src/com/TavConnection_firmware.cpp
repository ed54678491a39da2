// Firmware update of a main-family printer, its laminator and its LCD panel:
// the image is downloaded, then the printer is followed through its update and
// restart until the check command proves that the new image runs.
#include "src/com/TavConnection.h"

#include "logging/LogSite.h"
#include "src/PrinterStates.h"
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/TavFirmware.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/utils/RandomUtils.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

TAVREL_LOG_SOURCE("../../src/com/TavConnection_firmware")

namespace tavrel {

namespace {

// The pause between passes of both update state machines, and between state polls while waiting
// for a supervised printer to go down.
constexpr int kPassMs = 250;
constexpr int kBusyRetryMinMs = 150;
// The bounds of the random pause between write retries while another session holds the printer.
constexpr int kBusyRetryMaxMs = 300;
// Has its own clock, independent of the update's deadline.
constexpr int kServiceDownWaitMs = 2000;
constexpr int kSessionWaitMs = 5000;
constexpr int kLcdRestartWaitMs = 2000;
// Used instead of kLcdRestartWaitMs when the pre-update status showed a laminator.
constexpr int kLcdRestartWaitWithLaminatorMs = 5000;
// The check reply holds a version such as "10.12.100": room to spare.
constexpr std::size_t kCheckReplySize = 32;
constexpr std::size_t kLcdDownloadReplySize = 8;
constexpr std::size_t kLcdCheckReplySize = 12;
// Prefixes prepended to the check command, for a laminator image and for an LCD image.
constexpr char kLaminatorPrefix[] = "Clam;1;";
constexpr char kLcdPrefix[] = "Clcd;";

// The states only move forward, from WAIT_START to WAIT_END, then CHECK, then DONE.
enum State { WAIT_START = 0, WAIT_END = 1, CHECK = 2, DONE = 3 };

/// Sleeps `ms`, never past `deadline`.
void sleepWithin(int ms, const Timeout& deadline)
{
    // With 100 ms left and 250 asked, it sleeps 100. Once the deadline has passed it returns at
    // once.
    const int left = std::min(ms, deadline.remainingMs());
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

/// Puts the transport's printer-session time-out back when the scope ends,
/// unless `restore` did so already.
class SessionTimeoutRestore {
public:
    // Captures the time-out as it is at construction, which is the value restore puts back.
    explicit SessionTimeoutRestore(ConnectionIo& io) : _io(io), _seconds(io.ioSessionTimeout()) {}
    ~SessionTimeoutRestore() { restore(); }
    SessionTimeoutRestore(const SessionTimeoutRestore&) = delete;
    SessionTimeoutRestore& operator=(const SessionTimeoutRestore&) = delete;

    // Restores at most once, so the destructor does nothing after an explicit call.
    void restore()
    {
        if (_pending) {
            _io.ioSetSessionTimeout(_seconds);
            _pending = false;
        }
    }

private:
    ConnectionIo& _io;
    int _seconds;
    bool _pending = true;
};

} // namespace

int TavConnection::firmwareUpdate(const char* data, std::size_t size, int timeoutMs)
{
    const TavFirmware image(reinterpret_cast<const unsigned char*>(data), size);
    const std::vector<unsigned char>& command = image.dfCommand();
    // An image without a download command is refused before any printer exchange. LCD images then
    // take their own path.
    if (command.empty())
        return TAVREL_RC_EPARAMS;
    if (image.isLcd())
        return _lcdFirmwareUpdate(image, timeoutMs);

    TavHwStatus status;
    // A failed status read counts as no laminator, which changes how resolveTimeout picks the
    // deadline.
    const bool laminatorFitted = getStatus(&status, STATUS_INTERNAL) == 0 && status.isOn(TAVREL_FLAG_EX1_19);

    const bool supervised = io()->isSrvIo();
    if (supervised) {
        MajorState major = MAJOR_OFF;
        MinorState minor = MINOR_PRINTER_UNKNOWN;
        // Through the local service, a printer already reported off is refused before anything is
        // written.
        if (getState(&major, &minor) == 0 && major == MAJOR_OFF)
            return TAVREL_RC_PRINTER_ENOCOM;
    }

    // This deadline bounds the write retries and every state-machine pass that follows.
    const Timeout deadline = image.resolveTimeout(laminatorFitted, timeoutMs);
    TAV_LOG_DEBUG << "[FwUpdate] write start (size=" << command.size() << ", timeout=" << "Timeout("
                  << deadline.remainingMs() << "ms)" << ")";

    // Another session may hold the printer for a while: try again after a
    // pause until the deadline. A deadline that has passed sends nothing.
    const auto* bytes = reinterpret_cast<const char*>(command.data());
    auto writeOnce = [&]() {
        const int ms = deadline.remainingMs();
        return ms > 0 ? tavIo()->ioWriteExt(bytes, command.size(), true, true, ms) : TAVREL_RC_ETIMEOUT;
    };
    int written = writeOnce();
    // Only TAVREL_RC_SESSION_EBUSY is retried. Any other result, success or failure, ends the
    // loop.
    while (written == TAVREL_RC_SESSION_EBUSY && deadline.remainingMs() > 0) {
        sleepWithin(RandomUtils::randomRange(kBusyRetryMinMs, kBusyRetryMaxMs), deadline);
        if (deadline.remainingMs() <= 0)
            break;
        // A try gets only what is left of the deadline: one that runs out of
        // it says nothing new, and the printer stays as last seen, held by
        // another session.
        const int again = writeOnce();
        // A try that times out after the deadline leaves written at TAVREL_RC_SESSION_EBUSY, so
        // that is the code returned.
        if (again == TAVREL_RC_ETIMEOUT && deadline.remainingMs() <= 0)
            break;
        written = again;
    }

    TAV_LOG_DEBUG << "[FwUpdate] write end (n=" << written << ", timeout=" << "Timeout(" << deadline.remainingMs()
                  << "ms)" << ")";
    // A write that stops short of the full command is a failure even though no error was reported.
    if (written >= 0 && static_cast<std::size_t>(written) != command.size())
        return TAVREL_RC_EUNDEFINED;
    if (written < 0) {
        // Through the local service the write may fail because the printer
        // has already gone down to update.
        if (!supervised)
            return written;
        bool wentDown = false;
        const Timeout wait(kServiceDownWaitMs);
        while (!wentDown && wait.remainingMs() > 0) {
            MajorState major = MAJOR_READY;
            MinorState minor = MINOR_PRINTER_UNKNOWN;
            // Counts as down only when the state read succeeds and reports MAJOR_OFF. A failed
            // read keeps waiting.
            wentDown = getState(&major, &minor) == 0 && major == MAJOR_OFF;
            if (!wentDown)
                sleepWithin(kPassMs, wait);
        }
        if (!wentDown)
            return written;
    }

    const bool laminator = image.type() == TavFirmware::LAMINATOR;
    bool useClamPrefix = false;
    // Stays TAVREL_RC_ETIMEOUT when the deadline ends the loop before CHECK decides.
    int result = TAVREL_RC_ETIMEOUT;
    int state = WAIT_START;
    while (state != DONE && deadline.remainingMs() > 0) {
        TAV_LOG_DEBUG << "[FwUpdate] state=" << state << " timeout=" << "Timeout(" << deadline.remainingMs() << "ms)"
                      << ", useClamPrefix=" << useClamPrefix;
        switch (state) {
        // Moves on once the printer shows it has begun the update: the status cannot be read,
        // INF_01 is set, or CFG_29 is set for a laminator image through the service.
        case WAIT_START: {
            TavHwStatus now;
            if (getStatus(&now, STATUS_INTERNAL) != 0)
                state = WAIT_END;
            else if (supervised && laminator && now.isOn(TAVREL_FLAG_CFG_29))
                state = WAIT_END;
            else if (now.isOn(TAVREL_FLAG_INF_01))
                state = WAIT_END;
            break;
        }
        case WAIT_END: {
            TavHwStatus now;
            // The printer is back once reopen succeeds and a status read shows INF_01 cleared.
            if (reopen() && getStatus(&now, STATUS_INTERNAL) == 0 && !now.isOn(TAVREL_FLAG_INF_01)) {
                state = CHECK;
                // A printer reporting CFG 4 with its laminator seen answers
                // the laminator's check itself.
                const bool answersItself = now.word(HardwareStatus::CFG) == 4 && now.isOn(TAVREL_FLAG_EX1_19);
                // For example, a laminator image on a printer reporting CFG 4 with EX1_19 sends
                // the bare check. On any other printer it is prefixed with "Clam;1;".
                useClamPrefix = laminator && !answersItself;
            }
            break;
        }
        case CHECK: {
            if (!reopen())
                break;
            // An image without a check command counts as accepted once the connection reopens.
            if (image.checkCommand().empty()) {
                result = TAVREL_RC_OK;
                state = DONE;
                break;
            }
            const int ms = deadline.remainingMs();
            if (ms <= 0)
                break;
            const std::string check = (useClamPrefix ? kLaminatorPrefix : "") + image.checkCommand();
            char reply[kCheckReplySize] = {};
            const int rc = sendCommand(check.c_str(), reply, sizeof reply, ms);
            // No reply, or a bare "OK", proves nothing about the version, so the check is tried
            // again on the next pass.
            if (rc <= 0 || std::strcmp(reply, "OK") == 0)
                break;
            if (image.isCheckReplyOk(reply, false)) {
                result = TAVREL_RC_OK;
            } else {
                TAV_LOG_ERROR << "firmware not accepted by device";
                result = TAVREL_RC_EPARAMS;
            }
            state = DONE;
            break;
        }
        default: break;
        }
        // The pause is skipped once the loop is done, so the result is returned at once.
        if (state != DONE)
            sleepWithin(kPassMs, deadline);
    }

    TAV_LOG_DEBUG << "[FwUpdate] update finished (rc=" << result << ")";
    return result;
}

int TavConnection::_lcdFirmwareUpdate(const TavFirmware& image, int timeoutMs)
{
    TavHwStatus status;
    const bool laminatorFitted = getStatus(&status, STATUS_INTERNAL) == 0 && status.isOn(TAVREL_FLAG_EX1_19);
    const Timeout deadline = image.resolveTimeout(laminatorFitted, timeoutMs);

    // The session must survive the download: its time-out is raised to the
    // update's for the download only.
    SessionTimeoutRestore sessionTimeout(*io());
    // Whole seconds of the remaining time: 90500 ms left sets 90 s.
    io()->ioSetSessionTimeout(deadline.remainingMs() / 1000);

    // The session is held until the function returns, through the whole wait for the restart, and
    // is released only if it was reserved here.
    const SessionLocker session(*this, 0, kSessionWaitMs);
    if (!session.isReserved())
        return session.errorCode();

    const std::vector<unsigned char>& command = image.dfCommand();
    TAV_LOG_DEBUG << "[FwUpdate - LCD]cmd start (size=" << command.size() << ", timeout=" << "Timeout("
                  << deadline.remainingMs() << "ms)" << ")";
    char reply[kLcdDownloadReplySize] = {};
    int result = TAVREL_RC_ETIMEOUT;
    // Once the deadline has passed nothing is sent, and the result stays TAVREL_RC_ETIMEOUT.
    if (deadline.remainingMs() > 0)
        result = sendCommand(reinterpret_cast<const char*>(command.data()), command.size(), reply, sizeof reply,
                             deadline.remainingMs());
    TAV_LOG_DEBUG << "[FwUpdate - LCD] cmd end (rc=" << result << ", timeout=" << "Timeout(" << deadline.remainingMs()
                  << "ms)" << ")";
    // The old time-out is put back right after the download, before the restart is followed.
    sessionTimeout.restore();

    // Only a download that got a reply is followed. Any other result is returned as it is.
    if (result > 0) {
        int state = WAIT_START;
        for (;;) {
            TAV_LOG_DEBUG << "[FwUpdate - LCD] state=" << state << " timeout=" << "Timeout(" << deadline.remainingMs()
                          << "ms)";
            switch (state) {
            case WAIT_START: {
                TavHwStatus now;
                // A failed status read or a set INF_01 both show that the panel update has
                // started.
                if (getStatus(&now, STATUS_INTERNAL) != 0 || now.isOn(TAVREL_FLAG_INF_01))
                    state = WAIT_END;
                break;
            }
            case WAIT_END: {
                TavHwStatus now;
                if (reopen() && getStatus(&now, STATUS_INTERNAL) == 0 && !now.isOn(TAVREL_FLAG_INF_01)) {
                    // Give the panel time to come up (longer behind a laminator).
                    sleepWithin(laminatorFitted ? kLcdRestartWaitWithLaminatorMs : kLcdRestartWaitMs, deadline);
                    state = CHECK;
                }
                break;
            }
            case CHECK: {
                if (!reopen())
                    break;
                if (image.checkCommand().empty()) {
                    result = TAVREL_RC_OK;
                    state = DONE;
                    break;
                }
                TavHwStatus now;
                // This status read's result is not used.
                getStatus(&now, STATUS_INTERNAL);
                const int ms = deadline.remainingMs();
                if (ms <= 0)
                    break;
                const std::string check = kLcdPrefix + image.checkCommand();
                char checkReply[kLcdCheckReplySize] = {};
                if (sendCommand(check.c_str(), checkReply, sizeof checkReply, ms) <= 0)
                    break;
                // Only LCD_PACKAGE images get the second form of the reply check.
                const bool accepted =
                    image.isCheckReplyOk(checkReply, false) ||
                    (image.type() == TavFirmware::LCD_PACKAGE && image.isCheckReplyOk(checkReply, true));
                if (accepted) {
                    result = TAVREL_RC_OK;
                } else {
                    TAV_LOG_ERROR << "LCD firmware not accepted by device";
                    result = TAVREL_RC_EPARAMS;
                }
                state = DONE;
                break;
            }
            default: break;
            }
            if (state == DONE)
                break;
            // Checked after every pass that did not finish, so running out of time always returns
            // TAVREL_RC_ETIMEOUT.
            if (deadline.remainingMs() <= 0) {
                result = TAVREL_RC_ETIMEOUT;
                break;
            }
            sleepWithin(kPassMs, deadline);
        }
    }

    TAV_LOG_DEBUG << "[FwUpdate - LCD] update finished (rc=" << result << ")";
    return result;
}

} // namespace tavrel
