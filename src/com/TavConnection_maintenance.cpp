// Maintenance of the main family: power timers and shutdown, the printer
// lock, the special-effect print feature, cleaning sequences and the soft
// reset that waits until the printer is back.
#include "src/com/TavConnection.h"

#include "logging/LogSite.h"
#include "src/com/HardwareStatus.h"
#include "src/com/TavReplies.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

TAVREL_LOG_SOURCE("../../src/com/TavConnection_maintenance")

namespace tavrel {

namespace {

using tavreply::decimalValue;
using tavreply::featureGate;
using tavreply::isOk;
using tavreply::kCommandTimeoutMs;
using tavreply::sendMustBeOk;

constexpr std::size_t kCapacity = 16;
// Lock replies are read into 8 bytes (7 characters).
constexpr std::size_t kLockCapacity = 8;

// Accepted ranges in seconds for the setters below; 0 also passes the standby and auto-shutdown
// checks, where it is handled on its own.
constexpr unsigned short kStandbyMin = 60;
constexpr unsigned short kStandbyMax = 3600;
constexpr unsigned short kAutoShutdownMin = 300;
constexpr unsigned short kAutoShutdownMax = 7200;
constexpr unsigned short kUnlockTimeMin = 1;
constexpr unsigned short kUnlockTimeMax = 4094;
// Upper bound of dravinetSetPasses; 0 is accepted.
constexpr unsigned char kDravinetPassesMax = 100;

// Cleaning deadlines: sequence 0 gets the four-minute one, every other sequence gets two minutes.
constexpr int kLongCleaningMs = 240000;
constexpr int kCleaningMs = 120000;

// Reset timing: the whole wait when the caller gives no positive time-out, the Srs exchange
// itself, and the pause between status polls.
constexpr int kResetDefaultMs = 240000;
constexpr int kResetCommandMs = 30000;
constexpr auto kResetPoll = std::chrono::milliseconds(500);

// Sends a reading command; the exchange's result when it is 0 or below, else
// the reply in `reply` and 1.
int ask(Connection& connection, const char* command, char (&reply)[kCapacity])
{
    const int exchange = connection.sendCommand(command, reply, sizeof reply, kCommandTimeoutMs);
    // Turning any positive byte count into 1 lets callers test rc <= 0 for failure without
    // mistaking the count for a value.
    return exchange <= 0 ? exchange : 1;
}

// A timer read in two steps: `enabled` answers "D" when the timer is off,
// then `value` answers its time.
int readTimer(Connection& connection, const char* enabled, const char* value)
{
    char reply[kCapacity] = {};
    // A 0 exchange result is passed on as 0, the same value a disabled timer gives, so callers
    // cannot tell the two apart.
    if (const int rc = ask(connection, enabled, reply); rc <= 0)
        return rc;
    if (std::strcmp(reply, "D") == 0)
        return 0;
    if (const int rc = ask(connection, value, reply); rc <= 0)
        return rc;
    // The time reply is parsed as decimal; for example, "600" gives 600.
    return static_cast<int>(decimalValue(reply));
}

} // namespace

// ---- Power timers ------------------------------------------------------------

int TavConnection::getTimeToAutoShutdown()
{
    // Reads the enabled flag with Rsdc;1 and then the seconds with Rsdc;2; 0 means the timer is
    // off.
    return readTimer(*this, "Rsdc;1", "Rsdc;2");
}

int TavConnection::setTimeToAutoShutdown(unsigned short value)
{
    // 0 disables with "Psdc;D" and 300..7200 enables with its time, so 600 sends "Psdc;E;600"; any
    // other value, such as 200, is refused before anything is sent.
    std::string command;
    if (value == 0)
        command = "Psdc;D";
    else if (value >= kAutoShutdownMin && value <= kAutoShutdownMax)
        command = "Psdc;E;" + std::to_string(value);
    else
        return TAVREL_RC_EPARAMS;
    return sendMustBeOk(*this, command.c_str(), kCapacity);
}

int TavConnection::shutdown()
{
    return sendMustBeOk(*this, "Psdc;Force", kCapacity);
}

int TavConnection::getTimeToStandby()
{
    // The transport kind picks the protocol: ioIsObrisa printers use the two-step timer read, and
    // others answer a single Rst with the value.
    if (tavIo()->ioIsObrisa())
        return readTimer(*this, "Rst;1", "Rst;2");
    char reply[kCapacity] = {};
    // The failure's own code is not passed on here.
    if (ask(*this, "Rst", reply) <= 0)
        return TAVREL_RC_EUNDEFINED;
    return static_cast<int>(decimalValue(reply));
}

int TavConnection::setTimeToStandby(unsigned short seconds)
{
    // 0 passes as well as 60..3600; 90 sends "Pst;90", while 30 returns EPARAMS without any
    // exchange.
    if (seconds != 0 && (seconds < kStandbyMin || seconds > kStandbyMax))
        return TAVREL_RC_EPARAMS;
    return sendMustBeOk(*this, ("Pst;" + std::to_string(seconds)).c_str(), kCapacity);
}

// ---- Printer lock ------------------------------------------------------------

int TavConnection::_sendLockCommand(const char* name, const char* value, char* reply, std::size_t replySize)
{
    // The feature gate runs before the argument checks, so a printer without CFG_08 reports
    // EUNSUPPORTED even for bad arguments.
    if (featureGate(*this, TAVREL_FLAG_CFG_08) != TAVREL_RC_OK)
        return TAVREL_RC_EUNSUPPORTED;
    if (name == nullptr || *name == '\0' || reply == nullptr || replySize == 0)
        return TAVREL_RC_EPARAMS;
    // Builds "Clock;<name>" plus ";<value>" when a value is given; name "Unlock" with value "0"
    // gives "Clock;Unlock;0".
    std::string command = std::string("Clock;") + name;
    if (value != nullptr)
        command += std::string(";") + value;
    const int exchange =
        sendCommand(command.c_str(), reply, std::min(kLockCapacity, replySize), kCommandTimeoutMs);
    return exchange <= 0 ? exchange : TAVREL_RC_OK;
}

namespace {

// A lock command whose reply must be OK.
template <typename Send>
int lockMustBeOk(Send&& send)
{
    // Owns the 8-byte reply buffer that `send` fills; gate and transport failures pass through
    // unchanged, and only a reply that isOk accepts becomes OK.
    char reply[kLockCapacity] = {};
    if (const int rc = send(reply); rc != TAVREL_RC_OK)
        return rc;
    return isOk(reply) ? TAVREL_RC_OK : TAVREL_RC_PRINTER_EREPLY;
}

} // namespace

int TavConnection::getUnlockTime()
{
    char reply[kLockCapacity] = {};
    if (const int rc = _sendLockCommand("UnlockTime", nullptr, reply, sizeof reply); rc != TAVREL_RC_OK)
        return rc;
    // Returns the decimal value of the reply, or the lock command's failure code.
    return static_cast<int>(decimalValue(reply));
}

int TavConnection::setUnlockTime(unsigned short time)
{
    // Only 1..4094 is accepted; unlike the power timers, 0 is refused.
    if (time < kUnlockTimeMin || time > kUnlockTimeMax)
        return TAVREL_RC_EPARAMS;
    const std::string value = std::to_string(time);
    // The lambda captures `value` by reference, and `value` stays alive until lockMustBeOk
    // returns.
    return lockMustBeOk([&](char* reply) { return _sendLockCommand("UnlockTime", value.c_str(), reply, kLockCapacity); });
}

int TavConnection::unlockPrinter()
{
    // Sends "Clock;Unlock" with no value; lockPrinter sends the same name with value 0.
    return lockMustBeOk([&](char* reply) { return _sendLockCommand("Unlock", nullptr, reply, kLockCapacity); });
}

int TavConnection::lockPrinter()
{
    return lockMustBeOk([&](char* reply) { return _sendLockCommand("Unlock", "0", reply, kLockCapacity); });
}

int TavConnection::lockEnable()
{
    // Enable and disable write "Clock;enable;1" or "Clock;enable;0"; lockIsEnabled reads the same
    // name without a value.
    return lockMustBeOk([&](char* reply) { return _sendLockCommand("enable", "1", reply, kLockCapacity); });
}

int TavConnection::lockDisable()
{
    return lockMustBeOk([&](char* reply) { return _sendLockCommand("enable", "0", reply, kLockCapacity); });
}

int TavConnection::lockIsEnabled(bool* enabled)
{
    if (enabled == nullptr)
        return TAVREL_RC_EPARAMS;
    *enabled = false;
    char reply[kLockCapacity] = {};
    const int rc = _sendLockCommand("enable", nullptr, reply, sizeof reply);
    if (rc == TAVREL_RC_OK && std::strcmp(reply, "1") == 0)
        *enabled = true;
    return rc;
}

// ---- Special-effect feature --------------------------------------------------

int TavConnection::dravinetEnable()
{
    // Each special-effect call checks CFG_01 first and answers EUNSUPPORTED without sending its
    // command.
    if (featureGate(*this, TAVREL_FLAG_CFG_01) != TAVREL_RC_OK)
        return TAVREL_RC_EUNSUPPORTED;
    return sendMustBeOk(*this, "Pdrav;E", kCapacity);
}

int TavConnection::dravinetDisable()
{
    if (featureGate(*this, TAVREL_FLAG_CFG_01) != TAVREL_RC_OK)
        return TAVREL_RC_EUNSUPPORTED;
    return sendMustBeOk(*this, "Pdrav;D", kCapacity);
}

int TavConnection::dravinetSetPasses(unsigned char passes)
{
    if (featureGate(*this, TAVREL_FLAG_CFG_01) != TAVREL_RC_OK)
        return TAVREL_RC_EUNSUPPORTED;
    // Passes run from 0 to 100; for example, 3 sends "Pdrav;P;3".
    if (passes > kDravinetPassesMax)
        return TAVREL_RC_EPARAMS;
    return sendMustBeOk(*this, ("Pdrav;P;" + std::to_string(passes)).c_str(), kCapacity);
}

int TavConnection::dravinetGetPasses()
{
    if (featureGate(*this, TAVREL_FLAG_CFG_01) != TAVREL_RC_OK)
        return TAVREL_RC_EUNSUPPORTED;
    char reply[kCapacity] = {};
    if (const int rc = ask(*this, "Rdrav;P", reply); rc <= 0)
        return rc;
    // Failures of 0 or below pass through; otherwise the decimal value of the reply is returned.
    return static_cast<int>(decimalValue(reply));
}

int TavConnection::dravinetIsEnabled(bool* enabled)
{
    // The null check comes before the feature gate; *enabled is untouched on any early return and
    // on a negative exchange.
    if (enabled == nullptr)
        return TAVREL_RC_EPARAMS;
    if (featureGate(*this, TAVREL_FLAG_CFG_01) != TAVREL_RC_OK)
        return TAVREL_RC_EUNSUPPORTED;
    char reply[kCapacity] = {};
    // The reply's length is the result.
    const int exchange = sendCommand("Rdrav;M", reply, sizeof reply, kCommandTimeoutMs);
    if (exchange >= 0)
        *enabled = exchange > 0 && std::strcmp(reply, "E") == 0;
    return exchange;
}

// ---- Cleaning ----------------------------------------------------------------

int TavConnection::cleanSequence(tavrel_clean_sequence_e sequence)
{
    TavHwStatus status;
    // The status is obtained with STATUS_INTERNAL, so a cached status may be used instead of a new
    // read.
    if (getStatus(&status, STATUS_INTERNAL) != 0)
        return TAVREL_RC_EUNDEFINED;
    // INF_12 decides whether cleaning may start; it is checked only after the sequence is
    // validated, so unsupported or unknown sequences report that before ENEEDACTION.
    const bool canClean = status.isOn(TAVREL_FLAG_INF_12);
    // Obrisa transports use different texts for sequences 1 and 2, support sequence 4 and refuse
    // sequence 0; other transports do the reverse for 0 and 4.
    const bool obrisa = tavIo()->ioIsObrisa();

    const char* command = nullptr;
    int timeoutMs = kCleaningMs;
    switch (sequence) {
    case TAVREL_CLEAN_SEQUENCE_0:
        if (obrisa)
            return TAVREL_RC_EUNSUPPORTED;
        command = "Scp;a";
        timeoutMs = kLongCleaningMs;
        break;
    case TAVREL_CLEAN_SEQUENCE_1: command = obrisa ? "Scp;t card" : "Scp;T card"; break;
    case TAVREL_CLEAN_SEQUENCE_2: command = obrisa ? "Scp;a card" : "Scp;Adhesive card"; break;
    case TAVREL_CLEAN_SEQUENCE_3: command = "Scp;l"; break;
    case TAVREL_CLEAN_SEQUENCE_4:
        if (!obrisa)
            return TAVREL_RC_EUNSUPPORTED;
        command = "Scp;feeder";
        break;
    // Unknown enum values give EUNDEFINED, not EPARAMS.
    default: return TAVREL_RC_EUNDEFINED;
    }
    if (!canClean)
        return TAVREL_RC_ENEEDACTION;

    char reply[kCapacity] = {};
    const int exchange = sendCommand(command, reply, sizeof reply, timeoutMs);
    if (exchange < 0)
        return exchange;
    // Any reply other than OK answers its length.
    return isOk(reply) ? TAVREL_RC_OK : exchange;
}

// ---- Soft reset --------------------------------------------------------------

bool TavConnection::resetPrinter(bool hard, int timeoutMs, char* timedOut)
{
    // The deadline starts before the reset command, so the time Srs takes (up to 30 s) counts
    // against it; a time-out of 0 or below means 240 s.
    const Timeout deadline(timeoutMs > 0 ? timeoutMs : kResetDefaultMs);
    if (timedOut != nullptr)
        *timedOut = 0;
    // Only the soft reset is carried out; a hard request returns false without sending anything.
    if (hard)
        return false;

    // Three bytes hold a two-character reply and its terminator; anything but a 2-byte OK ends the
    // reset with false.
    char reply[3] = {};
    if (sendCommand("Srs", reply, sizeof reply, kResetCommandMs) != 2 || !isOk(reply))
        return false;
    TAV_LOG_DEBUG << "reset command sent";

    // WAIT_FOR_STOP lasts until a status read fails, which shows the printer has gone down;
    // WAIT_FOR_READY then reopens and reads status until both succeed.
    enum Phase { WAIT_FOR_STOP, WAIT_FOR_READY, DONE };
    Phase phase = WAIT_FOR_STOP;
    TavHwStatus status;
    for (;;) {
        // The deadline is checked at the top of each round, so timedOut becomes 1 only when time
        // runs out, not when the reset command fails.
        if (deadline.remainingMs() <= 0) {
            if (timedOut != nullptr)
                *timedOut = 1;
            return false;
        }
        if (phase == WAIT_FOR_STOP) {
            TAV_LOG_DEBUG << "wait for stop";
            if (getStatus(&status, STATUS_FRESH) != 0)
                phase = WAIT_FOR_READY;
        } else {
            TAV_LOG_DEBUG << "wait for printer ready";
            if (open() && getStatus(&status, STATUS_FRESH) == 0)
                phase = DONE;
            else
                close();
        }
        // The pause also runs after the successful round, so a reset returns at least 500 ms after
        // the printer answers.
        std::this_thread::sleep_for(kResetPoll);
        if (phase == DONE)
            return true;
    }
}

} // namespace tavrel
