// Card handling of the main family: card positions, input, output and error
// trays, the feeder, the card flipper and the bezel.
#include "src/com/TavConnection.h"

#include "logging/LogSite.h"
#include "src/com/ErrorManagementLocker.h"
#include "src/com/TavReplies.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/utils/LogText.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <cstring>
#include <string>
#include <vector>

TAVREL_LOG_SOURCE("../../src/com/TavConnection_cards")

namespace tavrel {

namespace {

using tavreply::cardMoveReplyToRc;
using tavreply::isError;

// Shared by card moves, the heating command after a move, and both flip commands.
constexpr std::size_t kMoveCapacity = 32;
// Tray setters read a two-character reply at most ("OK").
constexpr std::size_t kTraySetCapacity = 3;
constexpr std::size_t kInTrayGetCapacity = 32;
constexpr std::size_t kOutTrayGetCapacity = 16;
// Holds the feeder and bezel replies, and caps the replies that sendMustBeOk reads.
constexpr std::size_t kFeatureCapacity = 16;

// Inclusive bounds checked before any exchange: a delay of 4 or 101 seconds gets
// TAVREL_RC_EPARAMS.
constexpr int kBezelDelayMin = 5;
constexpr int kBezelDelayMax = 100;
// Inclusive offset bounds in millimetres: 17 and 68 pass, 16 and 69 get TAVREL_RC_EPARAMS.
constexpr int kBezelOffsetMin = 17;
constexpr int kBezelOffsetMax = 68;

// MAG and PRINT send the same command as INSERT. EJECT depends on the transport, "Se" when
// ioIsVostral is true and "Sce" otherwise. A position outside the switch gives nullptr, which
// setCardPosition turns into TAVREL_RC_EUNSUPPORTED.
const char* moveCommand(tavrel_pos_e position, bool vostral)
{
    switch (position) {
    case TAVREL_POS_INSERT: return "Si";
    case TAVREL_POS_INSERTBACK: return "Sib";
    case TAVREL_POS_INSERTEJECT: return "Sie";
    case TAVREL_POS_EJECT: return vostral ? "Se" : "Sce";
    case TAVREL_POS_REJECT: return "Ser";
    case TAVREL_POS_CONTACT: return "Sis";
    case TAVREL_POS_CONTACTLESS: return "Sic";
    case TAVREL_POS_SCAN: return "Siscan";
    case TAVREL_POS_MAG: return "Si";
    case TAVREL_POS_PRINT: return "Si";
    }
    return nullptr;
}

// The letter of an input tray; 0 when the printer has none for it.
char inputTrayLetter(tavrel_intray_e tray)
{
    switch (tray) {
    case TAVREL_INTRAY_FEEDER: return 'F';
    case TAVREL_INTRAY_MANUAL: return 'M';
    case TAVREL_INTRAY_MANUALANDCMD: return 'C';
    case TAVREL_INTRAY_BEZEL: return 'I';
    case TAVREL_INTRAY_BOTH: return 'B';
    case TAVREL_INTRAY_NOFEEDER: return 'N';
    case TAVREL_INTRAY_REAR: return 'R';
    }
    return 0;
}

// The letter of an output or error tray: 0 for a tray that cannot be chosen,
// '-' for a value without a letter of its own.
char outputTrayLetter(tavrel_outtray_e tray, bool errorTray)
{
    // The standard and error letters swap between the two trays. STANDARD is 'D' on the output
    // tray and 'R' on the error tray, and ERROR is the reverse. Standby values are never settable,
    // and EJECT is refused on the error tray. A value outside the switch falls through to '-',
    // which the setter sends as it is.
    switch (tray) {
    case TAVREL_OUTTRAY_STANDARD: return errorTray ? 'R' : 'D';
    case TAVREL_OUTTRAY_STANDARDSTANDBY: return 0;
    case TAVREL_OUTTRAY_MANUAL: return 'M';
    case TAVREL_OUTTRAY_ERROR: return errorTray ? 'D' : 'R';
    case TAVREL_OUTTRAY_ERRORSTANDBY: return 0;
    case TAVREL_OUTTRAY_EJECT: return errorTray ? 0 : 'N';
    case TAVREL_OUTTRAY_BEZEL: return 'I';
    case TAVREL_OUTTRAY_ERRORSLOT: return 'K';
    case TAVREL_OUTTRAY_LOCKED: return 'L';
    }
    return '-';
}

// The inverse of inputTrayLetter. An unknown letter leaves *tray untouched and returns false.
bool inputTrayOfLetter(char letter, tavrel_intray_e* tray)
{
    switch (letter) {
    case 'B': *tray = TAVREL_INTRAY_BOTH; return true;
    case 'C': *tray = TAVREL_INTRAY_MANUALANDCMD; return true;
    case 'F': *tray = TAVREL_INTRAY_FEEDER; return true;
    case 'I': *tray = TAVREL_INTRAY_BEZEL; return true;
    case 'M': *tray = TAVREL_INTRAY_MANUAL; return true;
    case 'N': *tray = TAVREL_INTRAY_NOFEEDER; return true;
    case 'R': *tray = TAVREL_INTRAY_REAR; return true;
    default: return false;
    }
}

// Mirrors outputTrayLetter, so 'R' read from the error tray gives STANDARD. 'N' is refused there,
// just as EJECT has no letter on the error tray.
bool outputTrayOfLetter(char letter, bool errorTray, tavrel_outtray_e* tray)
{
    switch (letter) {
    case 'D': *tray = errorTray ? TAVREL_OUTTRAY_ERROR : TAVREL_OUTTRAY_STANDARD; return true;
    case 'I': *tray = TAVREL_OUTTRAY_BEZEL; return true;
    case 'K': *tray = TAVREL_OUTTRAY_ERRORSLOT; return true;
    case 'L': *tray = TAVREL_OUTTRAY_LOCKED; return true;
    case 'M': *tray = TAVREL_OUTTRAY_MANUAL; return true;
    case 'N':
        if (errorTray)
            return false;
        *tray = TAVREL_OUTTRAY_EJECT;
        return true;
    case 'R': *tray = errorTray ? TAVREL_OUTTRAY_STANDARD : TAVREL_OUTTRAY_ERROR; return true;
    default: return false;
    }
}

// The letter of a "(X)" reply: the first "(" followed by one character and
// the first ")" after it. False when the reply has no such group.
bool parenthesisedLetter(const char* reply, char* letter)
{
    const char* open = std::strchr(reply, '(');
    if (open == nullptr)
        return false;
    // The search for ')' starts at the '(' found. "x(F)" passes with 'F', while "(FF)" fails
    // because its ')' lies three characters after the '('.
    const char* close = std::strchr(open, ')');
    if (close != open + 2)
        return false;
    *letter = open[1];
    return true;
}

// The tray setters' rule: the exchange's failure, -1 for an empty reply,
// else the card-move table (only "OK" fits the reply buffer).
int traySetResult(int exchangeRc, const char* reply)
{
    // Negative exchange codes pass through unchanged. Only a positive result reaches the reply
    // table.
    if (exchangeRc < 0)
        return exchangeRc;
    if (exchangeRc == 0)
        return TAVREL_RC_EUNDEFINED;
    return cardMoveReplyToRc(reply);
}

} // namespace

// ---- Card position -----------------------------------------------------------

int TavConnection::setCardPosition(tavrel_pos_e position, int timeoutMs)
{
    const Timeout deadline(timeoutMs);
    // One deadline covers the guard, the move and the heating request. The guard is held to the
    // end of the function, and its failure code is returned before anything is sent.
    const ErrorManagementLocker guard(*this, deadline.remainingMs());
    if (!guard.isLocked())
        return guard.errorCode();

    const char* command = moveCommand(position, tavIo()->ioIsVostral());
    if (command == nullptr) {
        TAV_LOG_ERROR << "unsupported card position (pos=" << static_cast<int>(position) << ")";
        return TAVREL_RC_EUNSUPPORTED;
    }

    char reply[kMoveCapacity] = {};
    // A transport failure is returned as is. Otherwise the move's reply decides the result.
    const int exchange = sendCommand(command, reply, sizeof reply, deadline.remainingMs());
    if (exchange < 0)
        return exchange;
    const int rc = cardMoveReplyToRc(reply);

    // Heating starts only after a successful contact or contactless move on a transport where
    // ioIsObrisa is true. A failure to start it is only logged, so the move's result still stands.
    if (rc == TAVREL_RC_OK && (position == TAVREL_POS_CONTACT || position == TAVREL_POS_CONTACTLESS) &&
        tavIo()->ioIsObrisa()) {
        char heating[kMoveCapacity] = {};
        const int started = sendCommand("Ptr;e", heating, sizeof heating, deadline.remainingMs());
        if (started < 0) {
            TAV_LOG_WARN << "Error to start heating rc=" << started;
        }
    }
    return rc;
}

// ---- Trays -------------------------------------------------------------------

int TavConnection::setInputTray(tavrel_intray_e tray, int timeoutMs)
{
    const char letter = inputTrayLetter(tray);
    if (letter == 0) {
        TAV_LOG_ERROR << "unsupported input tray '" << static_cast<int>(tray) << "'";
        return TAVREL_RC_EUNSUPPORTED;
    }
    // For example, TAVREL_INTRAY_FEEDER sends "Pcim;F".
    const std::string command = std::string("Pcim;") + letter;
    char reply[kTraySetCapacity] = {};
    return traySetResult(sendCommand(command.c_str(), reply, sizeof reply, timeoutMs), reply);
}

int TavConnection::getInputTray(tavrel_intray_e* tray, int timeoutMs)
{
    if (tray == nullptr)
        return TAVREL_RC_EPARAMS;
    char reply[kInTrayGetCapacity] = {};
    const int exchange = sendCommand("Rcim", reply, sizeof reply, timeoutMs);
    // Negative codes are returned without parsing, and so is a result of 0.
    if (exchange <= 0)
        return exchange;
    char letter = 0;
    // For example, a reply containing "(M)" yields 'M', which maps to TAVREL_INTRAY_MANUAL.
    if (!parenthesisedLetter(reply, &letter)) {
        TAV_LOG_ERROR << "error parsing Rcim reply";
        TAV_LOG_ERROR << "  Rcim -> " << LogText::printable(reply);
        return TAVREL_RC_EUNDEFINED;
    }
    if (!inputTrayOfLetter(letter, tray)) {
        TAV_LOG_ERROR << "unknown card insertion mode received by the printer";
        TAV_LOG_ERROR << "  Rcim -> " << LogText::printable(reply);
        return TAVREL_RC_EUNDEFINED;
    }
    return TAVREL_RC_OK;
}

int TavConnection::setOutputTray(tavrel_outtray_e tray, bool errorTray, int timeoutMs)
{
    const char letter = outputTrayLetter(tray, errorTray);
    if (letter == 0) {
        TAV_LOG_ERROR << "unsupported output tray '" << static_cast<int>(tray) << "'";
        return TAVREL_RC_EUNSUPPORTED;
    }
    // The error tray uses "Pcrm;" and the output tray "Pcem;". For example, ERROR on the error
    // tray sends "Pcrm;D".
    const std::string command = std::string(errorTray ? "Pcrm;" : "Pcem;") + letter;
    char reply[kTraySetCapacity] = {};
    return traySetResult(sendCommand(command.c_str(), reply, sizeof reply, timeoutMs), reply);
}

int TavConnection::getOutputTray(tavrel_outtray_e* tray, bool errorTray, int timeoutMs)
{
    if (tray == nullptr)
        return TAVREL_RC_EPARAMS;
    // The read commands follow the same split as the setter, "Rcrm" for the error tray and "Rcem"
    // for the output tray.
    const char* command = errorTray ? "Rcrm" : "Rcem";
    char reply[kOutTrayGetCapacity] = {};
    const int exchange = sendCommand(command, reply, sizeof reply, timeoutMs);
    if (exchange <= 0)
        return exchange;
    char letter = 0;
    if (!parenthesisedLetter(reply, &letter)) {
        TAV_LOG_ERROR << "error parsing " << command << " reply";
        TAV_LOG_ERROR << "  " << command << " -> " << LogText::printable(reply);
        return TAVREL_RC_EUNDEFINED;
    }
    if (!outputTrayOfLetter(letter, errorTray, tray)) {
        TAV_LOG_ERROR << "unknown card insertion mode received by the printer";
        TAV_LOG_ERROR << "  " << command << "=" << LogText::printable(reply);
        return TAVREL_RC_EUNDEFINED;
    }
    return TAVREL_RC_OK;
}

// ---- Feeder ------------------------------------------------------------------

int TavConnection::setFeeder(tavrel_feeder_e feeder)
{
    const auto& codes = tavreply::feederCodes();
    const auto code = codes.find(feeder);
    // An enum value with no code is refused before any printer exchange.
    if (code == codes.end())
        return TAVREL_RC_EPARAMS;
    // Both settings in one printer session.
    const std::vector<std::string> commands = {"Lipi;" + code->second, "Pkc;M;" + code->second};
    std::vector<std::string> replies;
    const int answered = sendCommands(commands, &replies, tavreply::kCommandTimeoutMs);
    if (answered < 0)
        return answered;
    // Success needs both commands answered. Only the second reply is checked for an error. Any
    // other count becomes TAVREL_RC_EUNDEFINED.
    if (answered == 2 && replies.size() >= 2)
        return isError(replies[1].c_str()) ? TAVREL_RC_EUNSUPPORTED : TAVREL_RC_OK;
    return TAVREL_RC_EUNDEFINED;
}

int TavConnection::getFeeder(tavrel_feeder_e* feeder)
{
    if (feeder == nullptr)
        return TAVREL_RC_EPARAMS;
    *feeder = static_cast<tavrel_feeder_e>(0);
    char reply[kFeatureCapacity] = {};
    const int exchange = sendCommand("Rkc;M", reply, sizeof reply, tavreply::kCommandTimeoutMs);
    if (exchange <= 0)
        return exchange;
    if (isError(reply))
        return TAVREL_RC_EUNSUPPORTED;
    // Codes are matched on their first character only. When several codes share it, the last entry
    // in the table's order wins.
    for (const auto& [value, letter] : tavreply::feederCodes())
        if (!letter.empty() && reply[0] == letter[0])
            *feeder = value;
    return TAVREL_RC_OK;
}

// ---- Card flipper ------------------------------------------------------------

int TavConnection::flipCard()
{
    // Any result of the feature gate other than OK, including a failed status read, is reported as
    // unsupported.
    if (tavreply::featureGate(*this, TAVREL_FLAG_CFG_20) != TAVREL_RC_OK)
        return TAVREL_RC_EUNSUPPORTED;
    char reply[kMoveCapacity] = {};
    // "Sv" is sent only after "Ss" got a reply. The buffer is reused, so only the second reply is
    // judged.
    int exchange = sendCommand("Ss", reply, sizeof reply, tavreply::kCommandTimeoutMs);
    if (exchange <= 0)
        return exchange;
    exchange = sendCommand("Sv", reply, sizeof reply, tavreply::kCommandTimeoutMs);
    if (exchange <= 0)
        return exchange;
    // Only an exact match of this text means unsupported. Any other reply counts as success.
    return std::strcmp(reply, "OPTION NOT AVAILABLE") == 0 ? TAVREL_RC_EUNSUPPORTED : TAVREL_RC_OK;
}

// ---- Bezel -------------------------------------------------------------------

int TavConnection::_isBezelAvailable()
{
    // Unlike the other features, a status that cannot be read stops here.
    int statusRc = 0;
    const int gate = tavreply::featureGate(*this, TAVREL_FLAG_EX1_09, &statusRc);
    // For example, an unreadable status gives its own code even when the gate itself reports a
    // missing bezel.
    return statusRc != 0 ? statusRc : gate;
}

int TavConnection::setBezelBehavior(tavrel_bezel_behavior_e behavior)
{
    const auto& codes = tavreply::bezelBehaviorCodes();
    const auto code = codes.find(behavior);
    if (code == codes.end())
        return TAVREL_RC_EPARAMS;
    // The argument is validated before the gate, so a bad value costs no status read.
    if (const int gate = _isBezelAvailable(); gate != 0)
        return gate;
    // The temporary command string lives until the full expression ends, so the pointer stays
    // valid for the call.
    return tavreply::sendMustBeOk(*this, ("Pbc;A;" + code->second).c_str(), kFeatureCapacity);
}

int TavConnection::getBezelBehavior(tavrel_bezel_behavior_e* behavior)
{
    if (behavior == nullptr)
        return TAVREL_RC_EPARAMS;
    *behavior = static_cast<tavrel_bezel_behavior_e>(0);
    if (const int gate = _isBezelAvailable(); gate != 0)
        return gate;
    char reply[kFeatureCapacity] = {};
    const int exchange = sendCommand("Rbc;A", reply, sizeof reply, tavreply::kCommandTimeoutMs);
    if (exchange <= 0)
        return exchange;
    // Unlike getFeeder, the whole reply must equal the code.
    for (const auto& [value, letter] : tavreply::bezelBehaviorCodes())
        if (letter == reply)
            *behavior = value;
    return TAVREL_RC_OK;
}

int TavConnection::setBezelDelay(int seconds)
{
    if (seconds < kBezelDelayMin || seconds > kBezelDelayMax)
        return TAVREL_RC_EPARAMS;
    if (const int gate = _isBezelAvailable(); gate != 0)
        return gate;
    // For example, 30 seconds sends "Pbc;D;30".
    return tavreply::sendMustBeOk(*this, ("Pbc;D;" + std::to_string(seconds)).c_str(), kFeatureCapacity);
}

int TavConnection::getBezelDelay(int* seconds)
{
    if (seconds == nullptr)
        return TAVREL_RC_EPARAMS;
    if (const int gate = _isBezelAvailable(); gate != 0)
        return gate;
    char reply[kFeatureCapacity] = {};
    const int exchange = sendCommand("Rbc;D", reply, sizeof reply, tavreply::kCommandTimeoutMs);
    if (exchange <= 0)
        return exchange;
    *seconds = static_cast<int>(tavreply::decimalValue(reply));
    return TAVREL_RC_OK;
}

int TavConnection::setBezelOffset(int millimetres)
{
    if (millimetres < kBezelOffsetMin || millimetres > kBezelOffsetMax)
        return TAVREL_RC_EPARAMS;
    if (const int gate = _isBezelAvailable(); gate != 0)
        return gate;
    // For example, 17 millimetres sends "Pleb;17".
    return tavreply::sendMustBeOk(*this, ("Pleb;" + std::to_string(millimetres)).c_str(), kFeatureCapacity);
}

int TavConnection::getBezelOffset(int* millimetres)
{
    if (millimetres == nullptr)
        return TAVREL_RC_EPARAMS;
    if (const int gate = _isBezelAvailable(); gate != 0)
        return gate;
    char reply[kFeatureCapacity] = {};
    const int exchange = sendCommand("Rleb", reply, sizeof reply, tavreply::kCommandTimeoutMs);
    if (exchange <= 0)
        return exchange;
    *millimetres = static_cast<int>(tavreply::decimalValue(reply));
    return TAVREL_RC_OK;
}

} // namespace tavrel
