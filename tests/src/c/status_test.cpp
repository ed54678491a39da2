// The exported status and state functions: against the simulated printer
// (status read and request, state), and on records alone (flags, extension
// masks, text form). Each test case runs in its own process, so the log
// switches set here stay with it.
#include "tavrel/tavrel_state.h"
#include "tavrel/tavrel_status.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/HardwareStatus.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using tavsim::Step;
using tavsim::TavPrinterEngine;

namespace {

// Base fixture for tests that check what the exported functions log; calling lines() throws away
// whatever was logged before, which SetUp and several tests do so that a later check sees only the
// calls it is about.
class StatusLogged : public ::testing::Test {
protected:
    /// Lines written since the last call, "PTR" in place of every address.
    std::vector<std::string> lines() { return _log.lines(); }
    /// Lines of one source of interest (the exported function's own).
    std::vector<std::string> linesWith(const std::string& text) { return _log.linesWith(text); }

private:
    tavtest::LogCapture _log;
};

class StatusOnPrinter : public StatusLogged {
protected:
    // The base SetUp runs first, so the log capture is in place before the handle is opened.
    void SetUp() override
    {
        StatusLogged::SetUp();
        // Each test gets its own simulated printer and its own handle opened on it as the main
        // family.
        ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_NE(ctx, nullptr);
        // Drops what the open exchanged with the printer, so that count() and commands() in a test
        // start at zero and hold only that test's traffic.
        printer().clear();
        // Discards the open's log lines, so that linesWith() in a test returns only lines from the
        // calls it makes.
        lines();
    }
    void TearDown() override { tavrel_close(ctx); }

    TavPrinterEngine& printer() { return sim.engine(); }

    tavsim::TavPrinterSimulator sim;
    tavrel_t* ctx = nullptr;
};

// Builds a sentinel record with every word set to fill. A call that must leave the record alone
// can then be checked with same() against a second record built from the same arguments.
tavrel_status_s record(uint32_t fill, uint16_t sid)
{
    tavrel_status_s s;
    s.cfg = s.inf = s.war = s.err = s.ex1 = s.ex2 = s.ex3 = s.ex4 = fill;
    s.sid = sid;
    return s;
}

// Compares field by field, so any padding bytes in the record, which record() never sets, play no
// part.
bool same(const tavrel_status_s& a, const tavrel_status_s& b)
{
    return a.cfg == b.cfg && a.inf == b.inf && a.war == b.war && a.err == b.err && a.ex1 == b.ex1 &&
           a.ex2 == b.ex2 && a.ex3 == b.ex3 && a.ex4 == b.ex4 && a.sid == b.sid;
}

} // namespace

// The eight words take bytes 0 to 31, which puts the session id at offset 32. A changed order or
// size would move fields under C callers built against the old layout.
static_assert(sizeof(tavrel_status_s) == 36, "the record is part of the binary interface");
static_assert(offsetof(tavrel_status_s, sid) == 32, "the session id follows the eight words");

// Looks each name up in the shared library at run time, so a function that exists but is not
// exported fails here.
TEST(StatusExports, EveryFunctionIsInTheSharedLibrary)
{
    for (const char* name :
         {"tavrel_status_enable", "tavrel_status", "tavrel_status_send_request", "tavrel_status_get_sid",
          "tavrel_status_is_on", "tavrel_status_is_on_cfg", "tavrel_status_is_on_inf", "tavrel_status_is_on_war",
          "tavrel_status_is_on_err", "tavrel_status_is_on_ex1", "tavrel_status_is_on_ex2", "tavrel_status_is_on_ex3",
          "tavrel_status_is_on_ex4", "tavrel_status_to_string", "tavrel_status_from_string",
          "tavrel_get_major_string", "tavrel_get_minor_string", "tavrel_get_state"})
        EXPECT_NE(tavtest::sharedSymbol(name), nullptr) << name;
    using MinorName = const char*(int);
    // Calls through the looked-up pointer, which shows that the symbol is the function itself and
    // not just a name. Minor id 62 is named DEF_NO_RIBBON.
    auto* minorName = tavtest::sharedFunction<MinorName>("tavrel_get_minor_string");
    ASSERT_NE(minorName, nullptr);
    EXPECT_STREQ(minorName(62), "DEF_NO_RIBBON");
}

TEST_F(StatusOnPrinter, StatusReadFillsTheRecord)
{
    printer().setWord(tavsim::CFG, 0x01020304);
    printer().setWord(tavsim::EX3, 0xA0B0C0D0);
    printer().setSession(2);
    // The record starts with all ones and session 9. inf comes back as 0 although the printer's
    // INF word was never set, which shows that the read writes every word and not only those that
    // were set.
    tavrel_status_s status = record(0xFFFFFFFF, 9);
    EXPECT_EQ(tavrel_status(ctx, &status), 0);
    EXPECT_EQ(status.cfg, 0x01020304u);
    EXPECT_EQ(status.inf, 0u);
    EXPECT_EQ(status.ex3, 0xA0B0C0D0u);
    EXPECT_EQ(status.sid, 2);
    EXPECT_EQ(linesWith("tavrel_status("),
              (std::vector<std::string>{"8|tavrel_status(ctx=PTR, status=PTR)",
                                        "8|tavrel_status(...) => 0 (TAVREL_RC_OK)"}));
}

TEST_F(StatusOnPrinter, StatusReadFailuresLeaveTheRecord)
{
    tavrel_status_s status = record(7, 7);
    // A null record fails with -60 before any status is read.
    EXPECT_EQ(tavrel_status(ctx, nullptr), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(linesWith("tavrel_status("),
              (std::vector<std::string>{"8|tavrel_status(ctx=PTR, status=PTR)",
                                        "8|tavrel_status(...) => -60 (TAVREL_RC_PRINTER_ENOCOM)"}));
    EXPECT_EQ(tavrel_status(nullptr, &status), TAVREL_RC_PRINTER_ENOCOM);

    Step badBlock;
    // A block whose session part has the wrong length is refused. The call then answers
    // TAVREL_RC_EUNDEFINED and must not copy anything into the record.
    badBlock.block = tavsim::blocks::sessionLength(3);
    printer().setStep(TavPrinterEngine::kStatusRead, badBlock);
    EXPECT_EQ(tavrel_status(ctx, &status), TAVREL_RC_EUNDEFINED) << "a refused block is no fresh status";
    EXPECT_TRUE(same(status, record(7, 7)));

    Step noBlock;
    noBlock.noBlock = true;
    printer().setStep(TavPrinterEngine::kStatusRead, noBlock);
    // The call is made twice to show that a missing block gives the same answer each time and
    // never touches the record.
    EXPECT_EQ(tavrel_status(ctx, &status), TAVREL_RC_PRINTER_NOSTATUS);
    EXPECT_EQ(tavrel_status(ctx, &status), TAVREL_RC_PRINTER_NOSTATUS);
    EXPECT_TRUE(same(status, record(7, 7)));
    // back() takes the last matching line, the second call's result.
    EXPECT_EQ(linesWith("=> -64").back(), "8|tavrel_status(...) => -64 (TAVREL_RC_PRINTER_NOSTATUS)");
}

TEST_F(StatusOnPrinter, StatusRequestOnlyWithoutSessionManagement)
{
    tavrel_status_s status = record(7, 7);
    // A fresh handle has session management on, so the request is refused before anything is sent,
    // which is why count() stays 0.
    EXPECT_EQ(tavrel_status_send_request(ctx, &status), TAVREL_RC_SESSION_ENABLED);
    EXPECT_EQ(printer().count(), 0u);
    EXPECT_EQ(linesWith("tavrel_status_send_request"),
              (std::vector<std::string>{
                  "7|tavrel_status_send_request(ctx=PTR, status=PTR)",
                  "3|Error: can't call tavrel_status_send_request() with session management enabled",
                  "7|tavrel_status_send_request(...) => -14 (TAVREL_RC_SESSION_ENABLED)"}));

    tavrel_set_session_management(ctx, false);
    printer().setWord(tavsim::WAR, 0x00400000);
    EXPECT_EQ(tavrel_status_send_request(ctx, &status), 0);
    // A request with session management off is the single command "Rpst".
    EXPECT_EQ(printer().commands(), (std::vector<std::string>{"Rpst"}));
    EXPECT_EQ(status.war, 0x00400000u);
    EXPECT_EQ(status.sid, 0) << "the request's text carries no session";
    // A null record is refused before sending, so the printer still holds only the one command
    // from the previous call.
    EXPECT_EQ(tavrel_status_send_request(ctx, nullptr), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(printer().commands().size(), 1u);
}

TEST_F(StatusOnPrinter, StatusEnableAsksForStatusBlocks)
{
    EXPECT_EQ(tavrel_status_enable(ctx), 0);
    EXPECT_EQ(printer().commands(), (std::vector<std::string>{"Pps;1"}));
    EXPECT_EQ(linesWith("tavrel_status_enable"),
              (std::vector<std::string>{"7|tavrel_status_enable(ctx=PTR)",
                                        "7|tavrel_status_enable(...) => 0 (TAVREL_RC_OK)"}));
    EXPECT_EQ(tavrel_status_enable(nullptr), TAVREL_RC_PRINTER_ENOCOM);
}

TEST_F(StatusOnPrinter, StateOfThePrinter)
{
    // The values start at -5, so a call that did not write them would fail the checks below. A
    // fresh simulated printer reports major 1 and minor 6.
    int major = -5;
    int minor = -5;
    EXPECT_EQ(tavrel_get_state(ctx, &major, &minor), 0);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 6);
    EXPECT_EQ(linesWith("tavrel_get_state"),
              (std::vector<std::string>{"8|tavrel_get_state(ctx=PTR) => major=1, minor=6",
                                        "8|tavrel_get_state(ctx=PTR) => TAVREL_RC_OK"}));

    // Setting WAR bit 17 turns on flag 162, which moves the state to major 2 with minor
    // DEF_COVER_OPEN.
    printer().setBit(tavsim::WAR, 17, true); // flag 162
    EXPECT_EQ(tavrel_get_state(ctx, &major, &minor), 0);
    EXPECT_EQ(major, 2);
    EXPECT_STREQ(tavrel_get_minor_string(minor), "DEF_COVER_OPEN");

    sim.down();
    // With the printer down, the call still answers 0 and reports the failure through the state it
    // maps to: OFF and PRINTER_OFFLINE.
    EXPECT_EQ(tavrel_get_state(ctx, &major, &minor), 0);
    EXPECT_STREQ(tavrel_get_major_string(major), "OFF");
    EXPECT_STREQ(tavrel_get_minor_string(minor), "PRINTER_OFFLINE");

    lines();
    // A null output pointer gives TAVREL_RC_EPARAMS, and only the second refusal's line is checked
    // through back().
    EXPECT_EQ(tavrel_get_state(ctx, nullptr, &minor), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_get_state(ctx, &major, nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(linesWith("tavrel_get_state").back(), "8|tavrel_get_state(ctx=PTR) => TAVREL_RC_EPARAMS");

    major = minor = 42;
    // A null handle answers TAVREL_RC_EUNDEFINED and leaves both outputs at 42.
    EXPECT_EQ(tavrel_get_state(nullptr, &major, &minor), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(major, 42);
    EXPECT_EQ(minor, 42);
}

TEST_F(StatusOnPrinter, ConnectionFunctionsReachTheirCommands)
{
    // 9 is outside the enum, so a successful read must overwrite it; reply mode 1 maps to
    // TAVREL_EM_PRINTER.
    auto em = static_cast<tavrel_error_management_e>(9);
    EXPECT_EQ(tavrel_get_error_management(ctx, &em), 0);
    EXPECT_EQ(em, TAVREL_EM_PRINTER);
    EXPECT_EQ(tavrel_set_error_management(ctx, TAVREL_EM_APPLICATION), 0);
    EXPECT_EQ(tavrel_clear_mechanical_errors(ctx), 0);
    EXPECT_EQ(printer().commands(), (std::vector<std::string>{"Rem;1", "Pem;2", "Scs"}));

    // An error reply makes the read fail with TAVREL_RC_PRINTER_EREPLY and sets the output to -1.
    printer().setReply("Rem;1", "ERROR CDE");
    EXPECT_EQ(tavrel_get_error_management(ctx, &em), TAVREL_RC_PRINTER_EREPLY) << "an error reply is no mode 0";
    EXPECT_EQ(static_cast<int>(em), -1);
    printer().setReply("Scs", "ERROR CDE");
    EXPECT_EQ(tavrel_clear_mechanical_errors(ctx), TAVREL_RC_EUNDEFINED);

    // Clearing the record first lets count() show that login and logout send nothing at all.
    printer().clear();
    EXPECT_EQ(tavrel_login(ctx, "user", "secret"), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(tavrel_logout(ctx), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(printer().count(), 0u);
}

TEST(StateNames, ExportedNames)
{
    // The last major name is at 3 and the last minor name at 121. One past either end, and -1,
    // answer nullptr.
    EXPECT_STREQ(tavrel_get_major_string(3), "ERROR");
    EXPECT_STREQ(tavrel_get_minor_string(121), "INF_LAMI_CLEANING");
    EXPECT_EQ(tavrel_get_major_string(4), nullptr);
    EXPECT_EQ(tavrel_get_minor_string(122), nullptr);
    EXPECT_EQ(tavrel_get_minor_string(-1), nullptr);
}

TEST_F(StatusLogged, FlagsOfARecord)
{
    tavrel_status_s status = record(0, 0);
    // 0x00800000 is INF bit 23, which is flag 60; 0x200 is EX1 bit 9, which is flag 44, the same
    // flag as TAVREL_EX1_FLAG_09.
    status.inf = 0x00800000; // flag 60
    status.ex1 = 0x00000200; // flag 44
    EXPECT_EQ(tavrel_status_is_on(&status, static_cast<tavrel_flag_e>(60)), 1);
    // The flag id alone picks the word, so the _cfg and _err variants find flags held in INF and
    // EX1.
    EXPECT_EQ(tavrel_status_is_on_cfg(&status, static_cast<tavrel_flag_e>(60)), 1) << "any id, whatever the word";
    EXPECT_EQ(tavrel_status_is_on_err(&status, static_cast<tavrel_flag_e>(44)), 1);
    EXPECT_EQ(tavrel_status_is_on_war(&status, static_cast<tavrel_flag_e>(61)), 0);
    // Ids as a C caller passes them: any int.
    using IsOn = int(const tavrel_status_s*, int);
    for (const char* name : {"tavrel_status_is_on", "tavrel_status_is_on_inf"}) {
        auto* isOn = tavtest::sharedFunction<IsOn>(name);
        ASSERT_NE(isOn, nullptr);
        // Valid ids run from 0 to 255, so every id here answers 0. The smallest int is spelled as
        // -2147483647 - 1 because the literal 2147483648 does not fit in an int.
        for (int id : {256, 262, -1, 1000, -2147483647 - 1})
            EXPECT_EQ(isOn(&status, id), 0) << name << " " << id;
        EXPECT_EQ(isOn(&status, 60), 1) << name;
    }
    EXPECT_EQ(tavrel_status_is_on_ex1(&status, TAVREL_EX1_FLAG_09), 1);
    // This covers the out-of-range ids above as well: they answer 0 without logging.
    EXPECT_TRUE(lines().empty()) << "nothing is logged on success";

    // The three null-record calls all log under the name tavrel_status_is_on(). A mask of 0x300
    // has two bits set and a mask of 0 has none, so neither names a single flag, and both are
    // logged as unknown.
    EXPECT_EQ(tavrel_status_is_on(nullptr, static_cast<tavrel_flag_e>(0)), 0);
    EXPECT_EQ(tavrel_status_is_on_cfg(nullptr, static_cast<tavrel_flag_e>(0)), 0);
    EXPECT_EQ(tavrel_status_is_on_ex2(nullptr, TAVREL_EX2_FLAG_31), 0);
    EXPECT_EQ(tavrel_status_is_on_ex1(&status, static_cast<tavrel_ex1_flag_e>(0x300)), 0);
    EXPECT_EQ(tavrel_status_is_on_ex4(&status, static_cast<tavrel_ex4_flag_e>(0)), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"3|Error: tavrel_status_is_on() status param is NULL",
                                                 "3|Error: tavrel_status_is_on() status param is NULL",
                                                 "3|Error: tavrel_status_is_on() status param is NULL",
                                                 "3|Error: tavrel_status_is_on_ex1() called with unknown value",
                                                 "3|Error: tavrel_status_is_on_ex4() called with unknown value"}));

    status.sid = 65535;
    // 65535 is the largest session id and comes back unchanged; a null record answers 0 and logs
    // an error.
    EXPECT_EQ(tavrel_status_get_sid(&status), 65535);
    EXPECT_EQ(tavrel_status_get_sid(nullptr), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"7|tavrel_status_get_sid(status=PTR) => 65535",
                                                 "3|Error: tavrel_status_get_sid() status param is NULL"}));
}

TEST(StatusMasks, EveryBitOfEachExtensionWordMapsToItsFlag)
{
    using IsOnEx = int (*)(const tavrel_status_s*, int);
    // Lambdas without captures convert to plain function pointers. byMask[k] checks extension word
    // k+1 by mask.
    const IsOnEx byMask[] = {
        [](const tavrel_status_s* s, int m) { return tavrel_status_is_on_ex1(s, static_cast<tavrel_ex1_flag_e>(m)); },
        [](const tavrel_status_s* s, int m) { return tavrel_status_is_on_ex2(s, static_cast<tavrel_ex2_flag_e>(m)); },
        [](const tavrel_status_s* s, int m) { return tavrel_status_is_on_ex3(s, static_cast<tavrel_ex3_flag_e>(m)); },
        [](const tavrel_status_s* s, int m) { return tavrel_status_is_on_ex4(s, static_cast<tavrel_ex4_flag_e>(m)); },
    };
    for (int k = 0; k < 4; ++k) {
        for (int bit = 0; bit < 32; ++bit) {
            // The mask starts from an unsigned 1 because an int 1 shifted by 31 would overflow.
            const uint32_t mask = uint32_t{1} << bit;
            tavrel_status_s status = record(0, 0);
            (&status.ex1)[k] = mask;
            EXPECT_EQ(byMask[k](&status, static_cast<int>(mask)), 1) << "ex" << k + 1 << " bit " << bit;
            int flagsOn = 0;
            for (int id = 0; id < 256; ++id)
                flagsOn += tavrel_status_is_on(&status, static_cast<tavrel_flag_e>(id));
            // Exactly one of the 256 flag ids may be on for a single set bit. This proves that
            // each bit maps to one flag.
            EXPECT_EQ(flagsOn, 1);
            (&status.ex1)[k] = ~mask;
            EXPECT_EQ(byMask[k](&status, static_cast<int>(mask)), 0) << "ex" << k + 1 << " bit " << bit;
        }
    }

    // Examples: which flag a mask stands for.
    struct Example {
        int k;
        uint32_t mask;
        int flag;
    } examples[] = {{0, 0x80000000, 32}, {0, 0x00800000, 85}, {0, 0x00000200, 44}, {0, 0x00000001, 103},
                    {1, 0x80000000, 45}, {1, 0x00000001, 123}, {2, 0x01000000, 48}, {3, 0x40000000, 227},
                    {3, 0x00000001, 255}};
    // The reverse direction: a flag set through the internal status class and copied into the
    // record must show up under its mask. The ids do not follow bit order: EX1 bit 31 is flag 32,
    // while bit 0 is flag 103.
    for (const Example& e : examples) {
        tavrel_status_s status = record(0, 0);
        tavrel::TavHwStatus flagged;
        flagged.set(static_cast<tavrel_flag_e>(e.flag), true);
        flagged.copyTo(&status);
        EXPECT_EQ(byMask[e.k](&status, static_cast<int>(e.mask)), 1) << e.flag;
    }
    EXPECT_EQ(TAVREL_EX1_FLAG_31, static_cast<int>(0x80000000u));
}

TEST_F(StatusLogged, TextForm)
{
    tavrel_status_s status = record(0, 0);
    status.cfg = 0x12AB34CD;
    status.ex4 = 0xFFFFFFFF;
    char buffer[80];
    // Eight words of eight uppercase hex digits make 64 characters, plus ":" and session "0", for
    // 66 characters. The answer is 67 when there is no room, which is the size the text needs with
    // its terminator.
    EXPECT_EQ(tavrel_status_to_string(&status, buffer, sizeof buffer), 66);
    EXPECT_EQ(std::string(buffer), "12AB34CD" + std::string(48, '0') + "FFFFFFFF:0");
    EXPECT_EQ(tavrel_status_to_string(&status, nullptr, 0), 67);
    EXPECT_EQ(tavrel_status_to_string(&status, buffer, 0), 67);
    char small[10];
    std::memset(small, 'x', sizeof small);
    // With 10 bytes of room the text is cut to its first 9 characters plus the terminator.
    EXPECT_EQ(tavrel_status_to_string(&status, small, sizeof small), 66);
    EXPECT_STREQ(small, "12AB34CD0");

    status.sid = 65535;
    // Session 65535 adds five digits, so the text is 64 + 1 + 5 = 70 characters; it then parses
    // back to an equal record.
    EXPECT_EQ(tavrel_status_to_string(&status, buffer, sizeof buffer), 70);
    tavrel_status_s back = record(1, 1);
    EXPECT_EQ(tavrel_status_from_string(buffer, &back), 1);
    EXPECT_TRUE(same(back, status));
    EXPECT_EQ(tavrel_status_from_string(buffer, nullptr), 0);

    lines();
    EXPECT_EQ(tavrel_status_to_string(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(tavrel_status_from_string(nullptr, &back), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"3|Error: tavrel_status_to_string() status param is NULL",
                                                 "3|Error: tavrel_status_from_string() text param is NULL"}));
}

TEST(StatusText, UnreadableTextsLeaveTheRecord)
{
    // Only the texts answered 0 are checked for leaving the sentinel untouched, because an
    // accepted text may overwrite it.
    const tavrel_status_s original = record(0x5A5A5A5A, 3);
    struct Case {
        std::string text;
        int answer;
    } cases[] = {
        {std::string(64, '0'), 0},                  // no ':'
        {std::string(31, 'F') + ":1", 0},          // too short before ':'
        {"", 0},
        {":", 0},
        {std::string(32, 'F') + ":", 1},           // empty session reads as 0
        {std::string(32, 'z') + ":x", 1},          // no digits: zero words
        {std::string(4000, 'F') + ":" + std::string(4000, '9'), 1},
        {std::string(40, ':'), 0},
    };
    for (const Case& c : cases) {
        tavrel_status_s status = original;
        EXPECT_EQ(tavrel_status_from_string(c.text.c_str(), &status), c.answer) << c.text.substr(0, 40);
        if (c.answer == 0) {
            EXPECT_TRUE(same(status, original)) << c.text.substr(0, 40);
        }
    }

    // The fixed seed 11 gives the same 200 texts on every run.
    std::mt19937 random(11);
    // Bytes from 1 to 255 leave no early terminator in c_str(). Lengths are multiples of 8, up to
    // 2040 characters.
    std::uniform_int_distribution<int> byte(1, 255);
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<std::size_t>(byte(random)) * 8, ' ');
        for (char& ch : text)
            ch = static_cast<char>(byte(random));
        tavrel_status_s status = original;
        const int answer = tavrel_status_from_string(text.c_str(), &status);
        // Random text may be accepted or refused; the call must only answer 0 or 1 and return.
        EXPECT_TRUE(answer == 0 || answer == 1);
    }
}
