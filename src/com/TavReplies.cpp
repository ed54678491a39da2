/*
 * Provides helpers for reading the replies of main-family printer commands. They include reply
 * predicates, the rule for commands that must answer "OK", a feature gate that reads one status
 * flag, sending a command into a string, and a parser for key-value replies. Constant tables map
 * exact reply texts to return codes and enum values to command letters. Every table is a
 * heap-allocated function-local static that is never destroyed. The two letter tables are touched
 * by namespace-scope references, so they are already built when the library loads.
 */
#include "src/com/TavReplies.h"

#include "src/com/Connection.h"
#include "src/com/HardwareStatus.h"
#include "tavrel/tavrel_rc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace tavrel::tavreply {

namespace {

// Size of the reply buffer in `sendCommandToString`, NUL included.
constexpr std::size_t kToStringCapacity = 32;

// Keys must match the whole reply: "ERROR MAGN" followed by any other text is not found and gives
// -1.
const std::map<std::string, int>& magReplies()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& table = *new const std::map<std::string, int>{
        {"ERROR MAGN", TAVREL_RC_MAG_ERROR},
        {"ERROR MAGN CHEKSUM", TAVREL_RC_MAG_ERROR},
        {"ERROR MAGN DATA", TAVREL_RC_MAG_EDATA},
        {"ERROR CDE", TAVREL_RC_MAG_EDATA},
        {"ERROR BLANK TRACK", TAVREL_RC_MAG_EBLANK},
        {"ERROR PARAMETRES", TAVREL_RC_EPARAMS},
        {"ERROR FEEDER", TAVREL_RC_CARD_EINSERTION},
        {"ERROR MECHANICAL", TAVREL_RC_CARD_ERROR},
    };
    return table;
}

const std::map<std::string, int>& cardMoveReplies()
{
    static const auto& table = *new const std::map<std::string, int>{
        {"OK", TAVREL_RC_OK},
        {"ERROR CARD", TAVREL_RC_CARD_EINSERTION},
        {"ERROR FEEDER", TAVREL_RC_CARD_EINSERTION},
        {"ERROR TIME OUT", TAVREL_RC_CARD_ERROR},
        {"ERROR MECA", TAVREL_RC_CARD_ERROR},
    };
    return table;
}

int lookUp(const std::map<std::string, int>& table, const char* reply)
{
    // A null reply gives the same code as an unlisted one.
    if (reply == nullptr)
        return TAVREL_RC_EUNDEFINED;
    const auto it = table.find(reply);
    return it == table.end() ? TAVREL_RC_EUNDEFINED : it->second;
}

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// A key-value separator: white space as the pattern's \s has it, or ':'.
bool isSeparator(char c)
{
    return c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Whether the key-value pattern can match in [first, last): a separator must
/// follow some other character. Lines without one are refused here in linear
/// time (searching them with the pattern takes quadratic time).
bool mayMatch(const char* first, const char* last)
{
    // Skips leading separators, then one run of other characters, and answers whether a separator
    // follows. "key value" passes, while "key", ":::" and ": x" are refused.
    while (first < last && isSeparator(*first))
        ++first;
    while (first < last && !isSeparator(*first))
        ++first;
    return first < last;
}

// The constant maps are built while the library loads.
[[maybe_unused]] const auto& kBezelCodesAtLoad = bezelBehaviorCodes();
[[maybe_unused]] const auto& kFeederCodesAtLoad = feederCodes();

} // namespace

bool isOk(const char* reply)
{
    return reply != nullptr && std::strcmp(reply, "OK") == 0;
}

bool isError(const char* reply)
{
    return reply != nullptr && std::strncmp(reply, "ERR", 3) == 0;
}

long decimalValue(const char* reply)
{
    // Out-of-range text saturates the way `strtol` does; a null reply reads as 0.
    return reply != nullptr ? std::strtol(reply, nullptr, 10) : 0;
}

bool hasDecimalValue(const char* reply)
{
    if (reply == nullptr)
        return false;
    while (isBlank(*reply))
        ++reply;
    if (*reply == '+' || *reply == '-')
        ++reply;
    return std::isdigit(static_cast<unsigned char>(*reply)) != 0;
}

int mustBeOk(int exchangeRc, const char* reply)
{
    // An exchange result of 0 is passed on as 0 without looking at the reply; only a positive
    // length leads to the "OK" test.
    if (exchangeRc <= 0)
        return exchangeRc;
    // Length 2 with "OK" gives 0; length 5 with "ERROR" gives the reply error code.
    return isOk(reply) ? TAVREL_RC_OK : TAVREL_RC_PRINTER_EREPLY;
}

int sendMustBeOk(Connection& connection, const char* command, std::size_t capacity, int timeoutMs)
{
    // A capacity of 0 still gives a 1-byte buffer, so the reply can be NUL-terminated.
    std::string reply(capacity == 0 ? 1 : capacity, '\0');
    const int rc = connection.sendCommand(command, reply.data(), reply.size(), timeoutMs);
    return mustBeOk(rc, reply.c_str());
}

int featureGate(Connection& connection, tavrel_flag_e flag, int* statusRc)
{
    TavHwStatus status;
    const int rc = connection.getStatus(&status, Connection::STATUS_INTERNAL);
    if (statusRc != nullptr)
        *statusRc = rc;
    // A failed status read lets the command through; the caller sees the failure only through
    // `*statusRc`.
    if (rc == 0 && !status.isOn(flag))
        return TAVREL_RC_EUNSUPPORTED;
    return TAVREL_RC_OK;
}

void sendCommandToString(Connection& connection, std::string* out, int* rc, const char* command)
{
    char reply[kToStringCapacity] = {};
    const int result = connection.sendCommand(command, reply, sizeof reply, kCommandTimeoutMs);
    if (rc != nullptr)
        *rc = result;
    // A result of 0 or a negative code leaves `*out` unchanged.
    if (result > 0 && out != nullptr)
        *out = reply;
}

bool parseKeyValueReply(const char* reply, std::map<std::string, std::string>* values)
{
    if (reply == nullptr || values == nullptr)
        return false;
    // Built once and never destroyed, like the tables.
    static const auto& pattern = *new const std::regex(R"(([^\s:]+)[\s:]+(.*))", std::regex::ECMAScript);

    const char* piece = reply;
    for (;;) {
        // Each line is handled alone; the last piece, which has no "\n", ends the loop.
        const char* end = std::strchr(piece, '\n');
        const char* stop = end != nullptr ? end : piece + std::strlen(piece);
        const char* first = piece;
        // Trimming both ends keeps leading blanks out of the key and trailing blanks out of the
        // value.
        while (first < stop && isBlank(*first))
            ++first;
        const char* last = stop;
        while (last > first && isBlank(last[-1]))
            --last;
        std::cmatch match;
        // "Speed: 12" stores key "Speed" with value "12", because `[\s:]+` takes both the colon
        // and the space.
        if (mayMatch(first, last) && std::regex_search(first, last, match, pattern))
            (*values)[match[1].str()] = match[2].str();
        if (end == nullptr)
            break;
        piece = end + 1;
    }
    // The map is not cleared first, so entries from before the call also make this true.
    return !values->empty();
}

int magReplyToRc(const char* reply)
{
    return lookUp(magReplies(), reply);
}

int cardMoveReplyToRc(const char* reply)
{
    return lookUp(cardMoveReplies(), reply);
}

const std::map<tavrel_bezel_behavior_e, std::string>& bezelBehaviorCodes()
{
    static const auto& codes = *new const std::map<tavrel_bezel_behavior_e, std::string>{
        {TAVREL_BEZEL_BEHAVIOR_REJECT, "R"},
        {TAVREL_BEZEL_BEHAVIOR_NONE, "N"},
        {TAVREL_BEZEL_BEHAVIOR_DEFAULT, "D"},
    };
    return codes;
}

const std::map<tavrel_feeder_e, std::string>& feederCodes()
{
    static const auto& codes = *new const std::map<tavrel_feeder_e, std::string>{
        {TAVREL_FEEDER_A, "A"},
        {TAVREL_FEEDER_B, "B"},
        {TAVREL_FEEDER_C, "C"},
        {TAVREL_FEEDER_D, "D"},
    };
    return codes;
}

} // namespace tavrel::tavreply
