/*
 * Gives access to lamination modules: either the module reached directly, or a module behind the
 * printer chosen by index. Each public operation first runs `checkValidity`, which reads the
 * printer status flag for the module's slot and then probes the module with "Rslam". It then sends
 * text commands through `_sendLamCommand`, which builds the "Clam;<index>;" prefix and leaves each
 * reply in the shared `_reply` buffer. That buffer is overwritten by every send, so a reply must
 * be used before the next command. Multi-value reads hold the printer session, share one deadline
 * and share one chain result, so a lost link or a time-out skips every later command. Setters
 * check their input and accept only an "OK" reply.
 */
#include "src/com/TavLaminatorConnection.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/utils/DateUtils.h"
#include "src/utils/LogText.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <array>
#include <climits>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/com/TavLaminatorConnection")

namespace tavrel {

namespace {

// Longest wait for the printer session in `lockedModuleRead`; it is spent before the operation's
// own deadline starts.
constexpr int kSessionWaitMs = 5000;
// Bounds, inclusive, of the speed and temperature values accepted by `_setOstValue`; 0 and 21 are
// both refused.
constexpr int kMinSetting = 1;
constexpr int kMaxSetting = 20;
// Film types run from 500 to 515, 16 values. `filmNames` is indexed by type minus 500, so type 505
// gives entry 5, "Generic Holo Patch 0.6 Mil".
constexpr int kFirstFilm = 500;
constexpr int kLastFilm = 515;

// One lamination mode. Its index in `modes()` is its `tavrel_laminator_mode_e` value, and both
// lookup directions rely on that.
struct ModeText {
    std::string cmd;
    std::string name;
};

// Entry 0 has an empty command value. `getLaminationModeCmdValue` answers empty for mode 0, so
// `setMode` refuses it like an invalid mode.
const std::array<ModeText, 8>& modes()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& table = *new const std::array<ModeText, 8>{{
        {"", "Unknown or unsupported mode"},
        {"E", "Eject only"},
        {"R", "Laminate front only"},
        {"V", "Laminate back only"},
        {"RV", "Laminate both sides"},
        {"VR", "Laminate back first, then front"},
        {"RF", "Laminate front only, then flip"},
        {"VF", "Laminate back only, then flip"},
    }};
    return table;
}

const std::array<std::string, kLastFilm - kFirstFilm + 1>& filmNames()
{
    static const auto& table = *new const std::array<std::string, kLastFilm - kFirstFilm + 1>{
        "Clear Patch 1.0 Mil",
        "Generic Holo Patch 1.0 Mil",
        "Clear Smart Cut Patch 1.0 Mil",
        "Clear Mag Cut Patch 1.0 Mil",
        "Clear Patch 0.5 Mil",
        "Generic Holo Patch 0.6 Mil",
        "Clear Smart Cut Patch 0.5 Mil",
        "Clear Mag Cut Patch 0.5 Mil",
        "Generic Holo Continuous",
        "Generic Holo Registered",
        "Clear Varnish",
        "Alt Smart Full 1.0 Mil",
        "Alt Smart Mag 1.0 Mil",
        "Alt Full Mag 1.0 Mil",
        "Alt Full 0.6 Mil Gen Holo",
        "Alt Gen Holo Varnish",
    };
    return table;
}

// Shared answer for invalid input, returned by reference; callers detect failure with `empty()`.
const std::string& emptyText()
{
    static const auto& empty = *new const std::string();
    return empty;
}

// Valid modes are 0 to 7, the indices of `modes()`.
bool isMode(int mode)
{
    return mode >= 0 && mode < static_cast<int>(modes().size());
}

/// `field` (of `size` bytes) zeroed and given `text`, cut to `size` - 1 characters.
void fillText(char* field, std::size_t size, const char* text)
{
    // Zeroing first and copying at most `size` - 1 bytes keeps the field NUL-terminated: with
    // `size` 16 and a 20-character text, 15 bytes are copied and byte 15 stays 0. `size` must be
    // at least 1.
    std::memset(field, 0, size);
    std::memcpy(field, text, strnlen(text, size - 1));
}

bool startsWith(const std::string& text, const char* prefix)
{
    // `compare` with position 0 never throws; a text shorter than the prefix simply compares
    // unequal.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

/// The module reads: the printer's session held, then the module checked
/// within the deadline (`check`, handed what is left) before `read` runs.
template <typename Check, typename Read>
int lockedModuleRead(TavConnectionIo* io, int ms, Check&& check, Read&& read)
{
    // A connection without the main-family transport answers unsupported before any session is
    // taken.
    if (!io)
        return TAVREL_RC_EUNSUPPORTED;
    // The session stays held until the read returns, so the check and every read of the chain run
    // in one session.
    const SessionLocker session(*io, 0, kSessionWaitMs);
    if (session.errorCode() != 0)
        return session.errorCode();

    // The deadline starts only once the session is held, so time spent waiting for the session
    // does not count against `ms`.
    const Timeout deadline(ms);
    const int valid = check(deadline.remainingMs());
    if (valid != 0)
        return valid;
    // `read` gets the deadline itself, not a number, so each command it sends gets whatever time
    // is left at that moment.
    return read(deadline);
}

} // namespace

// `_sendLamCommand` clears `_reply` before each send, so an exchange that returns no text counts
// as an error here.
bool isReplyError(const std::string& reply)
{
    return reply.empty() || startsWith(reply, "ERROR ") || startsWith(reply, "OPT NOT ");
}

const std::string& getLaminationModeCmdValue(tavrel_laminator_mode_e mode)
{
    const int value = static_cast<int>(mode);
    if (isMode(value))
        return modes()[static_cast<std::size_t>(value)].cmd;
    TAV_LOG_ERROR << "Invalid lamination mode " << value;
    return emptyText();
}

// Linear search over the 8 entries. An empty reply matches entry 0 and gives mode 0 without the
// warning.
tavrel_laminator_mode_e getLaminationModeFromCmdValue(const std::string& value)
{
    for (std::size_t i = 0; i < modes().size(); ++i)
        if (modes()[i].cmd == value)
            return static_cast<tavrel_laminator_mode_e>(i);
    TAV_LOG_WARN << "Invalid or unsupported lamination mode " << LogText::printable(value);
    return TAVREL_LAMINATOR_MODE_UNKNOWN;
}

tavrel_laminator_film_type_e validateLaminatorFilmType(int type)
{
    // Type 0 is accepted as "no film"; any other value outside 500 to 515, a negative error code
    // included, becomes 0.
    if (type == 0 || (type >= kFirstFilm && type <= kLastFilm))
        return static_cast<tavrel_laminator_film_type_e>(type);
    TAV_LOG_ERROR << "Invalid laminator film value: " << type;
    return TAVREL_LAMINATOR_FILM_NONE;
}

const std::string& getLaminatorFilmName(tavrel_laminator_film_type_e type)
{
    const int value = static_cast<int>(type);
    // Type 0 is outside the range, so it gets an empty name and an error line.
    if (value >= kFirstFilm && value <= kLastFilm)
        return filmNames()[static_cast<std::size_t>(value - kFirstFilm)];
    TAV_LOG_ERROR << "Invalid film mode " << value;
    return emptyText();
}

const std::string& getLaminationModeName(tavrel_laminator_mode_e mode)
{
    const int value = static_cast<int>(mode);
    if (isMode(value))
        return modes()[static_cast<std::size_t>(value)].name;
    TAV_LOG_ERROR << "Invalid lamination mode " << value;
    return emptyText();
}

// Only a reference is kept, so the connection must outlive this object.
TavLaminatorConnection::TavLaminatorConnection(Connection& connection) : _connection(connection) {}

TavLaminatorConnection::~TavLaminatorConnection() = default;

// The index is a member and stays in force for every later operation until `withIndex` is called
// again.
TavLaminatorConnection* TavLaminatorConnection::withIndex(tavrel_laminator_index_e index)
{
    _index = index;
    return this;
}

TavConnectionIo* TavLaminatorConnection::_tavIo()
{
    // Only a connection whose `type()` is 1 yields the transport; the cast assumes its `io()` then
    // is a `TavConnectionIo`.
    if (_connection.type() == 1)
        return static_cast<TavConnectionIo*>(_connection.io());
    TAV_LOG_ERROR << "Laminator operation are not available for this printer";
    return nullptr;
}

int TavLaminatorConnection::_sendLamCommand(const char* cmd, const std::string& label, int* chainResult, int ms)
{
    // Once a chain has failed, every later command of it answers the stored code without being
    // sent.
    if (chainResult && *chainResult != 0)
        return *chainResult;

    std::string text;
    // The directly reached module gets the bare command. A module behind the printer gets a
    // prefix: index value 2 with "Rfv" sends "Clam;2;Rfv".
    if (_index != TAVREL_LAMINATOR_INDEX_DEVICE)
        text = "Clam;" + std::to_string(static_cast<int>(_index)) + ";";
    text += cmd;

    // Starting from time-out makes an expired deadline (`ms` <= 0) count as a time-out without
    // sending anything.
    int rc = TAVREL_RC_ETIMEOUT;
    // Clearing the reply means a failed or unsent exchange never leaves a stale reply for
    // `isReplyError` or the callers.
    _reply[0] = '\0';
    // A deadline that has passed is not handed on: a remainder of 0 would
    // stand for the default time-out further down.
    if (ms > 0)
        rc = _connection.sendCommand(text.c_str(), text.size(), _reply, sizeof _reply, ms);

    if (rc >= 0) {
        // An error reply fails only this command; it is not stored in the chain, so the chain's
        // later commands still go.
        if (isReplyError(_reply)) {
            TAV_LOG_WARN << "A reply was received for " << label << " but it is an error";
            return TAVREL_RC_LAM_ERROR;
        }
        return TAVREL_RC_OK;
    }
    // Only a lost link or a time-out aborts the chain; any other failure is returned to this
    // caller alone.
    if (rc == TAVREL_RC_PRINTER_ENOCOM || rc == TAVREL_RC_ETIMEOUT) {
        TAV_LOG_ERROR << "An " << tavrel_get_error_name(rc) << " error was encounted during a laminator access. "
                      << "The whole operation will be aborted";
        if (chainResult)
            *chainResult = rc;
        return rc;
    }
    TAV_LOG_ERROR << "Failed operation for " << label << ": " << tavrel_get_error_name(rc);
    return rc;
}

int TavLaminatorConnection::_lamCmdToInt(const char* cmd, const std::string& label, int* chainResult, int ms)
{
    const int rc = _sendLamCommand(cmd, label, chainResult, ms);
    if (rc != 0)
        return rc;
    // The reply must start with a digit, and its leading digits are read up to the first
    // non-digit: "42 cards" gives 42, while "abc", "-3" and an empty reply give -43.
    bool ok = _reply[0] >= '0' && _reply[0] <= '9';
    long long value = 0;
    for (const char* p = _reply; ok && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The check runs after each digit, on a `long long`, so "2147483648" fails before the
        // value can wrap.
        ok = value <= INT_MAX;
    }
    if (!ok) {
        TAV_LOG_ERROR << "Got an unexpected value when expecting an int: " << LogText::printable(_reply);
        return TAVREL_RC_LAM_EVALUE;
    }
    // Success is never negative and failures always are, so callers can tell them apart by sign.
    return static_cast<int>(value);
}

int TavLaminatorConnection::checkValidity(int ms)
{
    // The deadline starts here, but the status read below does not use it; only the "Rslam" probe
    // is bounded.
    const Timeout deadline(ms);
    if (!_tavIo())
        return TAVREL_RC_EUNSUPPORTED;

    TavHwStatus status;
    const int statusRc = _connection.getStatus(&status, Connection::STATUS_INTERNAL);
    if (statusRc != 0)
        return statusRc;

    // The code returned when "Rslam" gets an error reply: device-not-lamination for the directly
    // reached module, no-communication for a slot.
    int fallback = TAVREL_RC_LAM_ENOCOM;
    switch (_index) {
    case TAVREL_LAMINATOR_INDEX_DEVICE: fallback = TAVREL_RC_LAM_EDEVICE; break;
    case TAVREL_LAMINATOR_INDEX_1:
    case TAVREL_LAMINATOR_INDEX_2: {
        // Each slot has its own status flag; a slot whose flag is off is refused without sending
        // anything to it.
        const tavrel_flag_e flag = _index == TAVREL_LAMINATOR_INDEX_1 ? TAVREL_FLAG_EX1_19 : TAVREL_FLAG_EX2_23;
        if (!status.isOn(flag)) {
            TAV_LOG_WARN << "Tried to access laminator " << static_cast<int>(_index)
                         << " but it can't be seen by the printer";
            return TAVREL_RC_LAM_ENOCOM;
        }
        break;
    }
    // Any other index value is refused before any command is sent.
    default: return TAVREL_RC_EUNDEFINED;
    }

    // No chain here: a time-out or lost link is returned directly by the probe.
    const int rc = _sendLamCommand("Rslam", "checking validity", nullptr, deadline.remainingMs());
    if (rc == TAVREL_RC_LAM_ERROR) {
        TAV_LOG_WARN << "Rslam" << " command not supported, this does not seem to be a lamination module";
        return fallback;
    }
    if (rc != 0) {
        TAV_LOG_ERROR << "Got an error while trying to communicate with the laminator: " << tavrel_get_error_name(rc);
        return rc;
    }
    return TAVREL_RC_OK;
}

int TavLaminatorConnection::_checkWithin(int remainingMs)
{
    // A passed deadline goes on as a passed one (never as 0, the default).
    return checkValidity(remainingMs > 0 ? remainingMs : -1);
}

int TavLaminatorConnection::getInfo(tavrel_laminator_info_s& info, int ms)
{
    const auto check = [this](int remainingMs) { return _checkWithin(remainingMs); };
    return lockedModuleRead(_tavIo(), ms, check, [&](const Timeout& deadline) {
        // Shared by every command below. After a lost link or time-out, the remaining text fields
        // stay as the caller left them, and the remaining numbers get the stored code.
        int chain = 0;
        auto send = [&](const char* cmd, const char* label) {
            return _sendLamCommand(cmd, label, &chain, deadline.remainingMs()) == 0;
        };
        auto number = [&](const char* cmd, const char* label) {
            return _lamCmdToInt(cmd, label, &chain, deadline.remainingMs());
        };

        // A text field is written only when its own command succeeds; otherwise the caller's
        // previous content stays.
        if (send("Rfv", "firmware version"))
            fillText(info.firmwareVersion, sizeof info.firmwareVersion, _reply);
        if (send("Rsn", "serial number"))
            fillText(info.serialNumber, sizeof info.serialNumber, _reply);
        if (send("Rcpu", "CPU serial number"))
            fillText(info.cpuSerialNumber, sizeof info.cpuSerialNumber, _reply);
        if (send("Rzp", "zone"))
            fillText(info.zone, sizeof info.zone, _reply);
        // True only for the exact reply "1"; any other reply gives false.
        if (send("Rsa", "stand alone mode"))
            info.standAloneMode = std::strcmp(_reply, "1") == 0;
        // A failed number read stores its negative code in the field, for example -43 for a
        // non-numeric reply.
        info.laminatedSides = number("Rco;ls", "number of laminated sides");
        info.insertedCards = number("Rco;ic", "number of inserted cards");
        // An error reply gives mode 0; an unknown command value also gives 0, with a warning.
        info.laminationMode = send("Rslam;1", "lamination mode") ? getLaminationModeFromCmdValue(_reply)
                                                                : TAVREL_LAMINATOR_MODE_UNKNOWN;
        // True only for the exact reply "R".
        if (send("Ralt;1", "side of first patch"))
            info.firstPatchSide = std::strcmp(_reply, "R") == 0;
        info.defaultFrontSpeed = number("Rs;T1", "default front speed");
        info.defaultBackSpeed = number("Rs;T2", "default back speed");
        info.defaultTemperature = number("Rtr;T", "default temperature");
        info.frontSpeedConfig = number("Repss;ss1", "front speed config");
        info.backSpeedConfig = number("Repss;ss2", "back speed config");
        info.frontTemperatureConfig = number("Repss;st1", "front temperature config");
        info.backTemperatureConfig = number("Repss;st2", "back temperature config");
        // Only a lost link or a time-out is reported; error replies on single fields still give 0.
        return chain;
    });
}

int TavLaminatorConnection::getFilmInfo(tavrel_laminator_film_s& film, int ms)
{
    const auto check = [this](int remainingMs) { return _checkWithin(remainingMs); };
    return lockedModuleRead(_tavIo(), ms, check, [&](const Timeout& deadline) {
        int chain = 0;
        auto text = [&](const char* cmd, const char* label, char* field, std::size_t size) {
            if (_sendLamCommand(cmd, label, &chain, deadline.remainingMs()) == 0)
                fillText(field, size, _reply);
        };
        auto number = [&](const char* cmd, const char* label) {
            return _lamCmdToInt(cmd, label, &chain, deadline.remainingMs());
        };

        text("Rrt;label", "laminator film description", film.description, sizeof film.description);
        text("Rrt;zone", "laminator film zone", film.zone, sizeof film.zone);
        // A failed read's negative code passes through `validateLaminatorFilmType`, which turns it
        // into 0 with an error line.
        film.type = validateLaminatorFilmType(number("Rrt;type", "laminator film type"));
        text("Rrt;ref", "laminator film product code", film.productCode, sizeof film.productCode);
        film.capacity = number("Rrt;qty", "laminator film capacity");
        film.remaining = number("Rrt;count", "laminator film remaining");
        // The build date is read as seconds. It is formatted only when positive, so 0 or a failed
        // read leaves `buildAt` untouched.
        const int builtAt = number("Rrt;date", "laminator film build date");
        if (builtAt > 0)
            fillText(film.buildAt, sizeof film.buildAt, date::formatUtcSeconds(builtAt).c_str());
        text("Rrt;tavsn", "laminator film serial number", film.serialNumber, sizeof film.serialNumber);
        text("Rrt;m3", "laminator film internal code", film.internalCode, sizeof film.internalCode);
        text("Rrt;k7", "laminator film batch number", film.batchNumber, sizeof film.batchNumber);
        return chain;
    });
}

int TavLaminatorConnection::_setOstValue(const std::string& key, const std::string& label, unsigned short value,
                                         int ms)
{
    const Timeout deadline(ms);
    // The validity check runs before the range test, so even an out-of-range value costs a module
    // exchange.
    const int valid = _checkWithin(deadline.remainingMs());
    if (valid != 0)
        return valid;
    if (value < kMinSetting || value > kMaxSetting) {
        TAV_LOG_ERROR << "Invalid value for the " << label << ": " << value;
        return TAVREL_RC_LAM_EVALUE;
    }
    // Key "ss1" with value 12 gives "Pepss;ss1;12".
    const std::string cmd = "Pepss;" + key + ";" + std::to_string(value);
    const int rc = _sendLamCommand(cmd.c_str(), label, nullptr, deadline.remainingMs());
    // A delivered command whose reply is not exactly "OK" counts as a value error, not as success.
    if (rc == 0 && std::strcmp(_reply, "OK") != 0) {
        TAV_LOG_ERROR << "The command to send the " << label << " value was sent but the module replied with: "
                      << LogText::printable(_reply);
        return TAVREL_RC_LAM_EVALUE;
    }
    return rc;
}

int TavLaminatorConnection::setSpeed(tavrel_face_e face, unsigned short value, int ms)
{
    // Any face other than the front selects the back key.
    return _setOstValue(face == TAVREL_FACE_FRONT ? "ss1" : "ss2", "lamination speed", value, ms);
}

int TavLaminatorConnection::setTemp(tavrel_face_e face, unsigned short value, int ms)
{
    return _setOstValue(face == TAVREL_FACE_FRONT ? "st1" : "st2", "lamination temperature", value, ms);
}

int TavLaminatorConnection::_sendSetting(const std::string& cmd, const std::string& label,
                                         const char* badReplyMessage, int ms)
{
    const int rc = _sendLamCommand(cmd.c_str(), label, nullptr, ms);
    if (rc == 0 && std::strcmp(_reply, "OK") != 0) {
        TAV_LOG_ERROR << badReplyMessage << LogText::printable(_reply);
        return TAVREL_RC_LAM_EVALUE;
    }
    return rc;
}

int TavLaminatorConnection::setMode(tavrel_laminator_mode_e mode, int ms)
{
    const Timeout deadline(ms);
    const int valid = _checkWithin(deadline.remainingMs());
    if (valid != 0)
        return valid;
    const std::string& value = getLaminationModeCmdValue(mode);
    // Catches both out-of-range modes and mode 0, whose command value is empty.
    if (value.empty()) {
        TAV_LOG_ERROR << "Invalid value for the lamination mode: " << static_cast<int>(mode);
        return TAVREL_RC_LAM_EVALUE;
    }
    // Mode "RV" is sent as "Pslam;RV".
    return _sendSetting("Pslam;" + value, "lamination mode", "Invalid reply when trying to set the lamination mode: ",
                        deadline.remainingMs());
}

int TavLaminatorConnection::setFirstPatch(bool front, int ms)
{
    const Timeout deadline(ms);
    const int valid = _checkWithin(deadline.remainingMs());
    if (valid != 0)
        return valid;
    // The front is sent as "Palt;D" and any other choice as "Palt;I".
    return _sendSetting(front ? "Palt;D" : "Palt;I", "first patch side",
                        "Invalid reply when trying to set the first patch side: ", deadline.remainingMs());
}

} // namespace tavrel
