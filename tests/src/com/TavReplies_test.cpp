// The shared pieces of the main family's commands: reply tests, the "must be
// OK" rule, the key-value parser (also on hostile input), the reply tables,
// and, against the simulated printer, the feature gate and sending a command
// into a string.
#include "src/com/TavReplies.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <thread>
#include <chrono>
#include <string>

namespace tr = tavrel::tavreply;

// isOk matches the whole reply "OK" exactly, case and trailing blank included, while isError only
// checks that the reply begins with "ERR" in capitals; a null reply answers false to both.
TEST(TavReplies, ReplyTests)
{
    EXPECT_TRUE(tr::isOk("OK"));
    for (const char* r : {"OK ", "ok", "OKAY", "", "ERROR"})
        EXPECT_FALSE(tr::isOk(r)) << r;
    EXPECT_FALSE(tr::isOk(nullptr));

    for (const char* r : {"ERR", "ERROR CDE", "ERRX"})
        EXPECT_TRUE(tr::isError(r)) << r;
    for (const char* r : {"ER", "", " ERROR", "err"})
        EXPECT_FALSE(tr::isError(r)) << r;
    EXPECT_FALSE(tr::isError(nullptr));

    // Each row pairs a reply with its expected value and whether digits were read: " 42abc" skips
    // the leading blank, stops at the letters and gives 42, while "-" alone reads no digits and
    // gives 0 with has false.
    struct Value {
        const char* reply;
        long value;
        bool has;
    } values[] = {
        {"42", 42, true},   {" 42abc", 42, true}, {"-3", -3, true}, {"+7", 7, true},
        {"x1", 0, false},   {"", 0, false},       {"-", 0, false},  {"ERROR CDE", 0, false},
    };
    for (const Value& v : values) {
        EXPECT_EQ(tr::decimalValue(v.reply), v.value) << v.reply;
        EXPECT_EQ(tr::hasDecimalValue(v.reply), v.has) << v.reply;
    }
    EXPECT_EQ(tr::decimalValue(nullptr), 0);
}

// A positive exchange result makes the reply decide: "OK" gives 0, anything else, even an empty
// reply, gives TAVREL_RC_PRINTER_EREPLY.
TEST(TavReplies, MustBeOkRule)
{
    EXPECT_EQ(tr::mustBeOk(2, "OK"), 0);
    EXPECT_EQ(tr::mustBeOk(9, "ERROR CDE"), TAVREL_RC_PRINTER_EREPLY);
    EXPECT_EQ(tr::mustBeOk(1, ""), TAVREL_RC_PRINTER_EREPLY);
    // Zero or a negative code passes through unchanged whatever the reply says.
    EXPECT_EQ(tr::mustBeOk(0, "OK"), 0);
    EXPECT_EQ(tr::mustBeOk(TAVREL_RC_SESSION_EBUSY, "OK"), TAVREL_RC_SESSION_EBUSY);
}

TEST(TavReplies, KeyValueReplies)
{
    std::map<std::string, std::string> values;
    // The blank line and the line of only whitespace add nothing, and blanks around key and value
    // are trimmed, so " Name :  Front desk " becomes "Name" with "Front desk".
    EXPECT_TRUE(tr::parseKeyValueReply("Serial: 123\nFirmware: F1.2\n\n  Name :  Front desk \n", &values));
    EXPECT_EQ(values, (std::map<std::string, std::string>{
                          {"Serial", "123"}, {"Firmware", "F1.2"}, {"Name", "Front desk"}}));

    values.clear();
    // A line with no separator gives no entry, and an empty map answers false.
    EXPECT_FALSE(tr::parseKeyValueReply("lonelykey", &values));
    EXPECT_FALSE(tr::parseKeyValueReply("", &values));
    EXPECT_FALSE(tr::parseKeyValueReply("\n\n \n", &values));
    EXPECT_TRUE(values.empty());

    // A later line overwrites; blanks and colons in a run separate; a value
    // stops at a carriage return; a key may follow leading separators.
    EXPECT_TRUE(tr::parseKeyValueReply("a 1\na:: :2\nb\tx y\nc:\n::d e\nf g\rh", &values));
    EXPECT_EQ(values, (std::map<std::string, std::string>{
                          {"a", "2"}, {"b", "x y"}, {"c", ""}, {"d", "e"}, {"f", "g"}}));

    // A null reply or a null map answers false.
    EXPECT_FALSE(tr::parseKeyValueReply(nullptr, &values));
    EXPECT_FALSE(tr::parseKeyValueReply("a b", nullptr));
}

TEST(TavReplies, KeyValueParserSurvivesHostileReplies)
{
    // Replies are at most 2047 characters.
    const std::string longKey(2047, 'k');
    // The key "k" and one blank separator take two characters, leaving a value of 2045 'v'.
    const std::string longValue = "k " + std::string(2045, 'v');
    const std::string separators(2047, ':');
    // Pairs are added until the size reaches 2047, so the text ends with "a:".
    std::string alternating;
    while (alternating.size() < 2047)
        alternating += "a:";
    std::map<std::string, std::string> values;
    EXPECT_FALSE(tr::parseKeyValueReply(longKey.c_str(), &values));
    EXPECT_FALSE(tr::parseKeyValueReply(separators.c_str(), &values));
    EXPECT_TRUE(tr::parseKeyValueReply(longValue.c_str(), &values));
    EXPECT_EQ(values["k"].size(), 2045u);
    // Only the first "a:" separates; every later colon, the last one included, stays in the value,
    // hence a value of size minus 2.
    EXPECT_TRUE(tr::parseKeyValueReply(alternating.c_str(), &values));
    EXPECT_EQ(values["a"].size(), alternating.size() - 2);

    // The fixed seed repeats the same 50 replies on each run; bytes from 1 to 255 keep any NUL
    // from cutting the text short.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int round = 0; round < 50; ++round) {
        std::string reply(2047, ' ');
        for (char& c : reply)
            c = static_cast<char>(byte(random));
        std::map<std::string, std::string> out;
        // The answer is not checked, only the shape of what came out.
        tr::parseKeyValueReply(reply.c_str(), &out);
        for (const auto& [key, value] : out) {
            EXPECT_FALSE(key.empty());
            EXPECT_EQ(key.find_first_of(" \t\n\v\f\r:"), std::string::npos);
        }
    }
}

TEST(TavReplies, ReplyTables)
{
    // Matches are exact: lower case, a trailing blank or a bare "ERROR" fall to -1.
    const std::pair<const char*, int> mag[] = {
        {"ERROR MAGN", -50},      {"ERROR MAGN CHEKSUM", -50}, {"ERROR MAGN DATA", -51}, {"ERROR CDE", -51},
        {"ERROR BLANK TRACK", -52}, {"ERROR PARAMETRES", -6},  {"ERROR FEEDER", -201},   {"ERROR MECHANICAL", -200},
        {"OK", -1},               {"ERROR", -1},               {"error magn", -1},       {"ERROR MAGN ", -1},
    };
    for (const auto& [reply, rc] : mag)
        EXPECT_EQ(tr::magReplyToRc(reply), rc) << reply;
    const std::pair<const char*, int> moves[] = {
        {"OK", 0},         {"ERROR CARD", -201}, {"ERROR FEEDER", -201}, {"ERROR TIME OUT", -200},
        {"ERROR MECA", -200}, {"ERROR", -1},     {"ERROR MAGN", -1},    {"", -1},
    };
    for (const auto& [reply, rc] : moves)
        EXPECT_EQ(tr::cardMoveReplyToRc(reply), rc) << reply;
    EXPECT_EQ(tr::magReplyToRc(nullptr), -1);
    EXPECT_EQ(tr::cardMoveReplyToRc(nullptr), -1);

    // Both tables map each enum value to a one-letter code.
    EXPECT_EQ(tr::bezelBehaviorCodes(),
              (std::map<tavrel_bezel_behavior_e, std::string>{
                  {TAVREL_BEZEL_BEHAVIOR_REJECT, "R"}, {TAVREL_BEZEL_BEHAVIOR_NONE, "N"},
                  {TAVREL_BEZEL_BEHAVIOR_DEFAULT, "D"}}));
    EXPECT_EQ(tr::feederCodes(),
              (std::map<tavrel_feeder_e, std::string>{
                  {TAVREL_FEEDER_A, "A"}, {TAVREL_FEEDER_B, "B"}, {TAVREL_FEEDER_C, "C"}, {TAVREL_FEEDER_D, "D"}}));
}

namespace {

// Each test gets its own simulator and an opened connection; a failed build or open stops the test
// in SetUp.
class TavRepliesOnPrinter : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection.reset(tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel"))));
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->open());
    }

    tavsim::TavPrinterEngine& printer() { return sim.engine(); }

    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<tavrel::TavConnection> connection;
};

} // namespace

TEST_F(TavRepliesOnPrinter, FeatureGateAnswersUnsupportedOnlyForAReadWithTheFlagOff)
{
    int statusRc = 99;
    // With bit 9 of EX1 off the gate answers unsupported, and statusRc holds 0 for the status
    // read.
    EXPECT_EQ(tr::featureGate(*connection, TAVREL_FLAG_EX1_09, &statusRc), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(statusRc, 0);
    printer().setBit(tavsim::EX1, 9, true);
    // A fresh status read is forced so the gate sees the bit just set.
    connection->getStatus(nullptr, tavrel::Connection::STATUS_FRESH);
    EXPECT_EQ(tr::featureGate(*connection, TAVREL_FLAG_EX1_09, &statusRc), 0);
    EXPECT_TRUE(printer().commands().empty()) << "the gate only reads the status";

    sim.down();
    connection->close();
    // Waiting past kStatusFreshMs makes the gate read the status again, and that read fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(tavrel::TavConnectionIo::kStatusFreshMs + 50));
    EXPECT_EQ(tr::featureGate(*connection, TAVREL_FLAG_CFG_00, &statusRc), 0) << "a failed read lets the command go";
    EXPECT_LT(statusRc, 0);
}

TEST_F(TavRepliesOnPrinter, CommandIntoAString)
{
    std::string out = "before";
    int rc = 0;
    // rc is the length of the reply copied: "0" gives 1.
    tr::sendCommandToString(*connection, &out, &rc, "Roem");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, "0");

    printer().setReply("Rxx", std::string(40, 'z'));
    tr::sendCommandToString(*connection, &out, &rc, "Rxx");
    // The 40-character reply arrives as 31 characters, so rc and the string both stop at 31.
    EXPECT_EQ(rc, 31);
    EXPECT_EQ(out, std::string(31, 'z'));

    EXPECT_EQ(tr::sendMustBeOk(*connection, "Scs", 8), 0);
    printer().setReply("Scs", "ERROR CDE");
    EXPECT_EQ(tr::sendMustBeOk(*connection, "Scs", 8), TAVREL_RC_PRINTER_EREPLY);

    sim.down();
    out = "kept";
    // When the exchange fails, rc is negative and the string keeps its earlier content.
    tr::sendCommandToString(*connection, &out, &rc, "Roem");
    EXPECT_LT(rc, 0);
    EXPECT_EQ(out, "kept");
    EXPECT_LT(tr::sendMustBeOk(*connection, "Scs", 8), 0);
}
