// The main family's reply texts: "key: value" replies, decimal values, the
// OK and error rules, the reply-to-code tables of the magnetic and card-move
// commands, and the numbers read from information replies. Each reader is
// checked against a plain statement of its rule.
#include "fuzz/FuzzTarget.h"
#include "src/com/PrinterInfo.h"
#include "src/com/TavReplies.h"
#include "support/ReferenceReaders.h"
#include "tavrel/tavrel_rc.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

using namespace tavrel;

namespace {

int listed(const std::map<std::string, int>& table, const char* reply)
{
    const auto it = table.find(reply);
    return it == table.end() ? TAVREL_RC_EUNDEFINED : it->second;
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    // A reply reaches the readers as a C text.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* reply = input.c_str();
    const std::string text(reply);

    std::map<std::string, std::string> values;
    const bool parsed = tavreply::parseKeyValueReply(reply, &values);
    FUZZ_CHECK_EQ(parsed, !values.empty());
    FUZZ_CHECK(values == tavtest::reference::keyValueReply(text));

    char* end = nullptr;
    const long expected = std::strtol(reply, &end, 10);
    FUZZ_CHECK_EQ(tavreply::decimalValue(reply), expected);
    FUZZ_CHECK_EQ(tavreply::hasDecimalValue(reply), end != reply);

    static const std::map<std::string, int> mag = {
        {"ERROR MAGN", TAVREL_RC_MAG_ERROR},         {"ERROR MAGN CHEKSUM", TAVREL_RC_MAG_ERROR},
        {"ERROR MAGN DATA", TAVREL_RC_MAG_EDATA},    {"ERROR CDE", TAVREL_RC_MAG_EDATA},
        {"ERROR BLANK TRACK", TAVREL_RC_MAG_EBLANK}, {"ERROR PARAMETRES", TAVREL_RC_EPARAMS},
        {"ERROR FEEDER", TAVREL_RC_CARD_EINSERTION}, {"ERROR MECHANICAL", TAVREL_RC_CARD_ERROR},
    };
    static const std::map<std::string, int> move = {
        {"OK", TAVREL_RC_OK},
        {"ERROR CARD", TAVREL_RC_CARD_EINSERTION},
        {"ERROR FEEDER", TAVREL_RC_CARD_EINSERTION},
        {"ERROR TIME OUT", TAVREL_RC_CARD_ERROR},
        {"ERROR MECA", TAVREL_RC_CARD_ERROR},
    };
    FUZZ_CHECK_EQ(tavreply::magReplyToRc(reply), listed(mag, reply));
    FUZZ_CHECK_EQ(tavreply::cardMoveReplyToRc(reply), listed(move, reply));
    const bool ok = text == "OK";
    FUZZ_CHECK_EQ(tavreply::isOk(reply), ok);
    FUZZ_CHECK_EQ(tavreply::isError(reply), text.rfind("ERR", 0) == 0);
    for (const int exchange : {-7, 0, 1, 5})
        FUZZ_CHECK_EQ(tavreply::mustBeOk(exchange, reply),
                      exchange <= 0 ? exchange : ok ? TAVREL_RC_OK : TAVREL_RC_PRINTER_EREPLY);

    // The leading number keeps the low 32 bits of what strtoll reads.
    errno = 0;
    char* numberEnd = nullptr;
    const long long number = std::strtoll(reply, &numberEnd, 10);
    const uint32_t leading = info::leadingNumber(input);
    if (numberEnd == reply)
        FUZZ_CHECK_EQ(leading, 0u);
    else if (errno == 0)
        FUZZ_CHECK_EQ(leading, static_cast<uint32_t>(number));
    FUZZ_CHECK_EQ(info::leadingNumber(text), leading);

    // Digits only: exactly the unsigned 32-bit runs of digits.
    bool digits = true;
    for (const char c : input)
        digits = digits && c >= '0' && c <= '9';
    errno = 0;
    const unsigned long long value = input.empty() ? 0 : std::strtoull(reply, nullptr, 10);
    const bool fits = digits && errno == 0 && value <= UINT32_MAX;
    uint32_t got = 0xDEADBEEF;
    FUZZ_CHECK_EQ(info::digitsOnly(input, &got), fits);
    FUZZ_CHECK_EQ(got, fits ? static_cast<uint32_t>(value) : 0xDEADBEEFu);
}
