// Hostile printer replies for the shared reply readers: the key-value reader
// checked against a plain reading of its rule, decimal values against strtol,
// and the reply-to-code tables and the "must be OK" rule against their sets.
#include "src/com/TavReplies.h"

#include "support/HostileInput.h"
#include "support/ReferenceReaders.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavReplies_hostile_test {

using namespace tavrel;

namespace {

constexpr int kInputs = 20000;
// The key-value reader runs a regular expression per line: fewer, longer inputs.
constexpr int kKeyValueInputs = 8000;

using tavtest::reference::keyValueReply;

std::vector<std::string> keyValueSamples()
{
    return {
        "rem_advised: 300\nadvised: 1000\nmandatory: 1500\nlast_periodic: 1700\nperiodic_global: 4\n"
        "advanced_global: 1\n",
        "inserted_head: 1200\ninserted_total: 1300",
        "label: YMCKO ribbon\nzone: EU\ntype: 0\nqty: 300\ncount: 120\nprogress: 40\nref: R1\nk7: 7\n"
        "date: 86400\ntavsn: RS1\nm3: M3\n",
        "label: Film\r\nzone: EU\r\ntype: 2000\r\nqty: 500\r\ncount: 450\r\nref: F1\r\nk7: 8\r\ndate: 0\r\n",
        "  key::value with : colons  \n\tother\tvalue\n:::\nlonely\n",
        std::string("label: ") + std::string(1500, 'x') + "\nzone: EU",
    };
}

} // namespace

TEST(TavRepliesHostile, KeyValueReaderFollowsItsRuleInLinearTime)
{
    int parsed = 0;
    tavtest::forEachHostileInput(keyValueSamples(), kKeyValueInputs, [&](const std::string& input) {
        std::map<std::string, std::string> values;
        const bool ok = tavreply::parseKeyValueReply(input.c_str(), &values);
        const std::map<std::string, std::string> expected = keyValueReply(std::string(input.c_str()));
        ASSERT_EQ(ok, !values.empty());
        ASSERT_EQ(values, expected) << input;
        for (const auto& [key, value] : values) {
            ASSERT_FALSE(key.empty());
            ASSERT_EQ(value.find('\n'), std::string::npos);
        }
        parsed += ok ? 1 : 0;
    });
    EXPECT_GT(parsed, kKeyValueInputs / 2);
    // A map that already holds entries answers true; null arguments answer false.
    std::map<std::string, std::string> kept = {{"a", "1"}};
    EXPECT_TRUE(tavreply::parseKeyValueReply("", &kept));
    EXPECT_FALSE(tavreply::parseKeyValueReply(nullptr, &kept));
    EXPECT_FALSE(tavreply::parseKeyValueReply("a: 1", nullptr));
}

TEST(TavRepliesHostile, DecimalValuesReadLikeStrtol)
{
    const std::vector<std::string> samples = {"35", "  -12 ", "+7x", "4294967296", "99999999999999999999999", "OK",
                                              "ERROR CDE", "\t\n 0"};
    tavtest::forEachHostileInput(samples, kInputs, [&](const std::string& input) {
        const char* reply = input.c_str();
        char* end = nullptr;
        const long expected = std::strtol(reply, &end, 10);
        ASSERT_EQ(tavreply::decimalValue(reply), expected) << input;
        // A reply has a decimal value exactly when strtol reads digits from it.
        ASSERT_EQ(tavreply::hasDecimalValue(reply), end != reply) << input;
    });
    EXPECT_EQ(tavreply::decimalValue(nullptr), 0);
    EXPECT_FALSE(tavreply::hasDecimalValue(nullptr));
}

TEST(TavRepliesHostile, ReplyTablesAnswerOnlyTheirCodes)
{
    const std::map<std::string, int> mag = {
        {"ERROR MAGN", TAVREL_RC_MAG_ERROR},         {"ERROR MAGN CHEKSUM", TAVREL_RC_MAG_ERROR},
        {"ERROR MAGN DATA", TAVREL_RC_MAG_EDATA},    {"ERROR CDE", TAVREL_RC_MAG_EDATA},
        {"ERROR BLANK TRACK", TAVREL_RC_MAG_EBLANK}, {"ERROR PARAMETRES", TAVREL_RC_EPARAMS},
        {"ERROR FEEDER", TAVREL_RC_CARD_EINSERTION}, {"ERROR MECHANICAL", TAVREL_RC_CARD_ERROR},
    };
    const std::map<std::string, int> move = {
        {"OK", TAVREL_RC_OK},
        {"ERROR CARD", TAVREL_RC_CARD_EINSERTION},
        {"ERROR FEEDER", TAVREL_RC_CARD_EINSERTION},
        {"ERROR TIME OUT", TAVREL_RC_CARD_ERROR},
        {"ERROR MECA", TAVREL_RC_CARD_ERROR},
    };
    std::vector<std::string> samples;
    for (const auto& [reply, rc] : mag)
        samples.push_back(reply);
    for (const auto& [reply, rc] : move)
        samples.push_back(reply);
    int listed = 0;
    tavtest::forEachHostileInput(samples, kInputs, [&](const std::string& input) {
        const char* reply = input.c_str();
        const auto magIt = mag.find(reply);
        ASSERT_EQ(tavreply::magReplyToRc(reply), magIt == mag.end() ? TAVREL_RC_EUNDEFINED : magIt->second);
        const auto moveIt = move.find(reply);
        ASSERT_EQ(tavreply::cardMoveReplyToRc(reply), moveIt == move.end() ? TAVREL_RC_EUNDEFINED : moveIt->second);
        listed += magIt != mag.end() || moveIt != move.end();

        ASSERT_EQ(tavreply::isOk(reply), std::strcmp(reply, "OK") == 0);
        ASSERT_EQ(tavreply::isError(reply), std::strncmp(reply, "ERR", 3) == 0);
        // A failed exchange keeps its code, an answered one gives 0 or -61 only.
        const int exchange = static_cast<int>(input.size() % 5) - 2;
        const int rc = tavreply::mustBeOk(exchange, reply);
        if (exchange <= 0)
            ASSERT_EQ(rc, exchange);
        else
            ASSERT_EQ(rc, tavreply::isOk(reply) ? TAVREL_RC_OK : TAVREL_RC_PRINTER_EREPLY);
    });
    EXPECT_GT(listed, 100); // some inputs stay valid and keep their code
    EXPECT_EQ(tavreply::magReplyToRc(nullptr), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(tavreply::cardMoveReplyToRc(nullptr), TAVREL_RC_EUNDEFINED);
}

} // namespace TavReplies_hostile_test
