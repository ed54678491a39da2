// Card handling of the main-family connection against the simulated printer:
// card moves under the error-management guard (Vostral and Obrisa variants),
// tray letters and the "(X)" replies, the feeder batch, the flipper gate and
// the bezel gate with its ranges. Wire sequences are read from the printer's
// request log with session management off unless a test says otherwise.
#include "src/com/TavConnection.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/io/TavConnectionIo.h"
#include "support/LogCapture.h"
#include "support/TavSimulatedTest.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using tavrel::TavConnection;
using tavrel::TavConnectionIo;
using tavsim::Step;
using tavsim::TavPrinterEngine;
using tavtest::closed;
using Commands = std::vector<std::string>;

namespace {

// Status bits of the features used here.
constexpr int kObrisaBit = 29;  // CFG, flag 2
constexpr int kFlipperBit = 20; // CFG, flag 11
constexpr int kBezelBit = 9;    // EX1, flag 44

// Inherits connection, printer(), sent(), open() and ageStatus(), which every test below uses.
class CardsTest : public tavtest::TavSentCommandsTest {};

// The expected wire for one move when the printer reports mode 0. The guard reads the mode with
// Rem;1, switches with Pem;2, the move is sent, and the mode is restored with Pem;0.
Commands underGuard(const std::string& move)
{
    return {"Rem;1", "Pem;2", move, "Pem;0"};
}

} // namespace

// ---- Card positions ------------------------------------------------------------

TEST_F(CardsTest, EveryPositionSendsItsMoveUnderTheErrorManagementGuard)
{
    // MAG and PRINT send the same Si as INSERT.
    const std::vector<std::pair<tavrel_pos_e, std::string>> moves = {
        {TAVREL_POS_INSERT, "Si"},      {TAVREL_POS_INSERTBACK, "Sib"}, {TAVREL_POS_INSERTEJECT, "Sie"},
        {TAVREL_POS_EJECT, "Sce"},      {TAVREL_POS_REJECT, "Ser"},     {TAVREL_POS_CONTACT, "Sis"},
        {TAVREL_POS_CONTACTLESS, "Sic"}, {TAVREL_POS_SCAN, "Siscan"},   {TAVREL_POS_MAG, "Si"},
        {TAVREL_POS_PRINT, "Si"},
    };
    for (const auto& [position, move] : moves) {
        EXPECT_EQ(connection->setCardPosition(position, 0), TAVREL_RC_OK) << position;
        // sent() is read after each move, so each comparison sees only that move's commands.
        EXPECT_EQ(sent(), underGuard(move)) << position;
    }
}

TEST_F(CardsTest, EjectOnAVostralSendsSe)
{
    // modelId 48 opens a Vostral, whose eject is Se instead of the Sce that the other positions
    // table expects.
    auto vostral = open("&modelId=48");
    EXPECT_EQ(vostral->setCardPosition(TAVREL_POS_EJECT, 5000), TAVREL_RC_OK);
    EXPECT_EQ(sent(), underGuard("Se"));
}

TEST_F(CardsTest, UnknownPositionIsRefusedAfterTheGuardWasTakenAndReleased)
{
    tavtest::LogCapture log(TAVREL_LOG_ERROR);
    // The guard still reads, switches and restores before the position is refused, so the refusal
    // comes between Pem;2 and Pem;0. The log line's leading 3 is the error level.
    EXPECT_EQ(connection->setCardPosition(static_cast<tavrel_pos_e>(10), 0), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(sent(), (Commands{"Rem;1", "Pem;2", "Pem;0"}));
    EXPECT_TRUE(log.saw("3|unsupported card position (pos=10)"));
    EXPECT_EQ(connection->setCardPosition(static_cast<tavrel_pos_e>(-1), 0), TAVREL_RC_EUNSUPPORTED);
}

TEST_F(CardsTest, PrinterAlreadyInApplicationModeIsNeitherSwitchedNorRestored)
{
    // A reply of 2 means application mode already, so the move is sent with no Pem switch or
    // restore.
    printer().setReply("Rem;1", "2");
    EXPECT_EQ(connection->setCardPosition(TAVREL_POS_REJECT, 0), TAVREL_RC_OK);
    EXPECT_EQ(sent(), (Commands{"Rem;1", "Ser"}));
}

TEST_F(CardsTest, FailedErrorManagementReadStopsTheMove)
{
    // An unknown mode, or a failed exchange, stops everything after the read. Nothing else is
    // sent, and the result is EUNDEFINED or the exchange's negative code.
    printer().setReply("Rem;1", "1"); // not a mode the library knows
    EXPECT_EQ(connection->setCardPosition(TAVREL_POS_INSERT, 0), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(sent(), (Commands{"Rem;1"}));

    printer().setStep("Rem;1", closed());
    EXPECT_LT(connection->setCardPosition(TAVREL_POS_INSERT, 0), 0);
    EXPECT_EQ(sent(), (Commands{"Rem;1"}));
}

TEST_F(CardsTest, MoveRepliesBecomeCardCodes)
{
    // Card and feeder errors become insertion errors, time-out and mechanical errors become card
    // errors, and any other non-OK reply is EUNDEFINED.
    const std::vector<std::pair<std::string, int>> replies = {
        {"OK", TAVREL_RC_OK},
        {"ERROR CARD", TAVREL_RC_CARD_EINSERTION},
        {"ERROR FEEDER", TAVREL_RC_CARD_EINSERTION},
        {"ERROR TIME OUT", TAVREL_RC_CARD_ERROR},
        {"ERROR MECA", TAVREL_RC_CARD_ERROR},
        {"BUSY", TAVREL_RC_EUNDEFINED},
        {"OPTION NOT AVAILABLE", TAVREL_RC_EUNDEFINED},
    };
    for (const auto& [reply, rc] : replies) {
        printer().setReply("Si", reply);
        EXPECT_EQ(connection->setCardPosition(TAVREL_POS_INSERT, 0), rc) << reply;
    }
    printer().setStep("Si", closed());
    // A failed exchange returns its own code, which is below EUNDEFINED.
    EXPECT_LT(connection->setCardPosition(TAVREL_POS_INSERT, 0), TAVREL_RC_EUNDEFINED) << "the exchange's failure";
}

TEST_F(CardsTest, ObrisaStartsHeatingAfterAnOkEncodingMove)
{
    // With the Obrisa status bit, Ptr;e follows an OK contact or contactless move and is sent
    // before the mode is restored.
    printer().setBit(tavsim::CFG, kObrisaBit, true);
    EXPECT_EQ(connection->setCardPosition(TAVREL_POS_CONTACT, 0), TAVREL_RC_OK);
    EXPECT_EQ(sent(), (Commands{"Rem;1", "Pem;2", "Sis", "Ptr;e", "Pem;0"}));
    EXPECT_EQ(connection->setCardPosition(TAVREL_POS_CONTACTLESS, 0), TAVREL_RC_OK);
    EXPECT_EQ(sent(), (Commands{"Rem;1", "Pem;2", "Sic", "Ptr;e", "Pem;0"}));

    // Only after the encoding positions, and only after an OK move.
    EXPECT_EQ(connection->setCardPosition(TAVREL_POS_INSERT, 0), TAVREL_RC_OK);
    EXPECT_EQ(sent(), underGuard("Si"));
    printer().setReply("Sis", "ERROR CARD");
    EXPECT_EQ(connection->setCardPosition(TAVREL_POS_CONTACT, 0), TAVREL_RC_CARD_EINSERTION);
    EXPECT_EQ(sent(), underGuard("Sis"));
}

TEST_F(CardsTest, FailedHeatingIsOnlyLogged)
{
    // modelId 45 makes the same connection take the Obrisa path without the status bit.
    auto obrisa = open("&modelId=45");
    printer().setStep("Ptr;e", closed());
    tavtest::LogCapture log(TAVREL_LOG_WARNING);
    // A failed Ptr;e leaves the move's result OK. The only trace is a warning, level 4, whose rc
    // text starts with a minus sign.
    EXPECT_EQ(obrisa->setCardPosition(TAVREL_POS_CONTACT, 0), TAVREL_RC_OK);
    EXPECT_EQ(sent(), (Commands{"Rem;1", "Pem;2", "Sis", "Ptr;e", "Pem;0"}));
    bool warned = false;
    for (const std::string& line : log.lines())
        warned = warned || line.rfind("4|Error to start heating rc=-", 0) == 0;
    EXPECT_TRUE(warned);
}

TEST_F(CardsTest, OtherPrintersSendNothingAfterAnEncodingMove)
{
    EXPECT_EQ(connection->setCardPosition(TAVREL_POS_CONTACTLESS, 0), TAVREL_RC_OK);
    EXPECT_EQ(sent(), underGuard("Sic"));
}

// ---- Trays ---------------------------------------------------------------------

TEST_F(CardsTest, InputTrayLetters)
{
    // Only single known bits map to letters. The combination 3, zero and 128 are refused with
    // nothing sent.
    const std::vector<std::pair<int, std::optional<std::string>>> trays = {
        {1, "F"}, {2, "M"}, {4, "C"}, {8, "I"}, {16, "B"}, {32, "N"}, {64, "R"},
        {3, std::nullopt}, {0, std::nullopt}, {128, std::nullopt},
    };
    for (const auto& [tray, letter] : trays) {
        const int rc = connection->setInputTray(static_cast<tavrel_intray_e>(tray), 0);
        if (letter) {
            EXPECT_EQ(rc, TAVREL_RC_OK) << tray;
            EXPECT_EQ(sent(), Commands{"Pcim;" + *letter}) << tray;
        } else {
            EXPECT_EQ(rc, TAVREL_RC_EUNSUPPORTED) << tray;
            EXPECT_EQ(printer().count(), 0u) << tray << ": nothing is sent";
        }
    }
}

TEST_F(CardsTest, OutputAndErrorTrayLetters)
{
    // tray, output-tray letter, error-tray letter ("" refused).
    const std::vector<std::tuple<int, std::string, std::string>> trays = {
        {1, "D", "R"}, {2, "", ""},   {4, "M", "M"},   {8, "R", "D"},   {16, "", ""},
        {32, "N", ""}, {64, "I", "I"}, {128, "K", "K"}, {256, "L", "L"}, {3, "-", "-"},
        {0, "-", "-"}, {512, "-", "-"},
    };
    for (const auto& [tray, output, error] : trays) {
        for (const bool errorTray : {false, true}) {
            const std::string& letter = errorTray ? error : output;
            const int rc = connection->setOutputTray(static_cast<tavrel_outtray_e>(tray), errorTray, 0);
            if (letter.empty()) {
                EXPECT_EQ(rc, TAVREL_RC_EUNSUPPORTED) << tray << "/" << errorTray;
                EXPECT_EQ(printer().count(), 0u) << tray << "/" << errorTray;
            } else {
                EXPECT_EQ(rc, TAVREL_RC_OK) << tray << "/" << errorTray;
                EXPECT_EQ(sent(), Commands{(errorTray ? "Pcrm;" : "Pcem;") + letter}) << tray << "/" << errorTray;
            }
        }
    }
}

TEST_F(CardsTest, TraySettersAcceptOnlyOk)
{
    printer().setReply("Pcim;", "ERROR CARD"); // read as "ER"
    EXPECT_EQ(connection->setInputTray(TAVREL_INTRAY_FEEDER, 0), TAVREL_RC_EUNDEFINED);
    printer().setReply("Pcem;", "NO");
    EXPECT_EQ(connection->setOutputTray(TAVREL_OUTTRAY_STANDARD, false, 0), TAVREL_RC_EUNDEFINED);
    printer().setStep("Pcrm;", closed());
    // A failed exchange returns its own code, which is below EUNDEFINED.
    EXPECT_LT(connection->setOutputTray(TAVREL_OUTTRAY_STANDARD, true, 0), TAVREL_RC_EUNDEFINED);
}

TEST_F(CardsTest, TrayGettersReadTheParenthesisedLetter)
{
    struct Case {
        const char* command;
        const char* reply;
        int rc;
        int tray;
    };
    // The first parenthesised single letter decides, so "(C) (M)" is 4. An unclosed parenthesis,
    // two letters, no parenthesis or an unknown letter give -1. R maps to 64, 8 or 1 depending on
    // the command.
    const std::vector<Case> cases = {
        {"Rcim", "Mode (F)", 0, 1},   {"Rcim", "(B)", 0, 16},      {"Rcim", "(C) (M)", 0, 4},
        {"Rcim", "(R)", 0, 64},       {"Rcim", "(F", -1, 0},       {"Rcim", "(FF)", -1, 0},
        {"Rcim", "F", -1, 0},         {"Rcim", "(X)", -1, 0},      {"Rcem", "(D)", 0, 1},
        {"Rcem", "(N)", 0, 32},       {"Rcem", "(R)", 0, 8},       {"Rcem", "(L)", 0, 256},
        {"Rcem", "(X)", -1, 0},       {"Rcrm", "(D)", 0, 8},       {"Rcrm", "(R)", 0, 1},
        {"Rcrm", "(K)", 0, 128},      {"Rcrm", "(N)", -1, 0},      {"Rcrm", "()", -1, 0},
    };
    for (const Case& c : cases) {
        printer().setReply(c.command, c.reply);
        int rc = 0;
        int tray = 0;
        if (std::string(c.command) == "Rcim") {
            tavrel_intray_e value{};
            rc = connection->getInputTray(&value, 0);
            // The tray is zeroed on failure, so the check does not depend on what the getter left
            // behind.
            tray = rc == 0 ? value : 0;
        } else {
            tavrel_outtray_e value{};
            rc = connection->getOutputTray(&value, std::string(c.command) == "Rcrm", 0);
            tray = rc == 0 ? value : 0;
        }
        EXPECT_EQ(rc, c.rc) << c.command << " " << c.reply;
        EXPECT_EQ(tray, c.tray) << c.command << " " << c.reply;
        EXPECT_EQ(sent(), Commands{c.command});
    }
}

TEST_F(CardsTest, TrayGetterFailuresAreLogged)
{
    tavtest::LogCapture log(TAVREL_LOG_ERROR);
    tavrel_outtray_e tray{};
    printer().setReply("Rcem", "(D");
    EXPECT_EQ(connection->getOutputTray(&tray, false, 0), TAVREL_RC_EUNDEFINED);
    // Each failure must log exactly two lines. A parse error and an unknown letter have different
    // first lines, and Rcrm prints its reply after "=" rather than " -> ".
    EXPECT_EQ(log.lines(), (Commands{"3|error parsing Rcem reply", "3|  Rcem -> (D"}));
    printer().setReply("Rcrm", "(N)");
    EXPECT_EQ(connection->getOutputTray(&tray, true, 0), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(log.lines(), (Commands{"3|unknown card insertion mode received by the printer", "3|  Rcrm=(N)"}));
    tavrel_intray_e in{};
    printer().setReply("Rcim", "(Z)");
    EXPECT_EQ(connection->getInputTray(&in, 0), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(log.lines(), (Commands{"3|unknown card insertion mode received by the printer", "3|  Rcim -> (Z)"}));
}

TEST_F(CardsTest, NullOutputsAreRefusedWithoutSending)
{
    EXPECT_EQ(connection->getInputTray(nullptr, 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->getOutputTray(nullptr, false, 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->getOutputTray(nullptr, true, 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->getFeeder(nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->getBezelBehavior(nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->getBezelDelay(nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->getBezelOffset(nullptr), TAVREL_RC_EPARAMS);
    // Null outputs are refused before any exchange, including the status read the bezel getters
    // would otherwise make.
    EXPECT_EQ(printer().count(), 0u);
}

// ---- Feeder --------------------------------------------------------------------

TEST_F(CardsTest, FeederIsSetInOneBatch)
{
    EXPECT_EQ(connection->setFeeder(TAVREL_FEEDER_C), TAVREL_RC_OK);
    // The tray letter is sent with Lipi, then the feeder is set with Pkc;M.
    EXPECT_EQ(sent(), (Commands{"Lipi;C", "Pkc;M;C"}));

    printer().setReply("Pkc;M;", "ERROR FEEDER");
    EXPECT_EQ(connection->setFeeder(TAVREL_FEEDER_A), TAVREL_RC_EUNSUPPORTED) << "the second reply decides";
    printer().setReply("Pkc;M;", "OK");
    printer().setReply("Lipi;", "ERROR");
    EXPECT_EQ(connection->setFeeder(TAVREL_FEEDER_A), TAVREL_RC_OK) << "the first reply is not examined";
    // This clears the commands of the two calls above, so the count check below starts empty.
    sent();

    // Feeders 0 and 5 are outside the accepted range and are refused before anything is sent.
    EXPECT_EQ(connection->setFeeder(static_cast<tavrel_feeder_e>(5)), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setFeeder(static_cast<tavrel_feeder_e>(0)), TAVREL_RC_EPARAMS);
    EXPECT_EQ(printer().count(), 0u);
}

TEST_F(CardsTest, FeederBatchHoldsOnePrinterSession)
{
    // The true argument turns session management on, so the batch must be wrapped in exactly one
    // reservation with a nonzero id and one release.
    auto managed = open("", true);
    EXPECT_EQ(managed->setFeeder(TAVREL_FEEDER_B), TAVREL_RC_OK);
    const Commands wire = sent();
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_EQ(wire[0].rfind("Psid;", 0), 0u);
    EXPECT_NE(wire[0].rfind("Psid;0;", 0), 0u) << "a reservation";
    EXPECT_EQ(Commands(wire.begin() + 1, wire.end() - 1), (Commands{"Lipi;B", "Pkc;M;B"}));
    EXPECT_EQ(wire.back().rfind("Psid;0", 0), 0u) << "one release";
}

TEST_F(CardsTest, FeederReadUsesTheFirstLetter)
{
    // The first letter maps C to 3 and D to 4; an unknown letter gives 0 with OK. A reply starting
    // with ERROR is EUNSUPPORTED and still overwrites the preset B with 0.
    const std::vector<std::tuple<std::string, int, int>> replies = {
        {"C", 0, 3}, {"D;more", 0, 4}, {"X", 0, 0}, {"ERROR CDE", TAVREL_RC_EUNSUPPORTED, 0},
    };
    for (const auto& [reply, rc, feeder] : replies) {
        printer().setReply("Rkc;M", reply);
        tavrel_feeder_e value = TAVREL_FEEDER_B;
        EXPECT_EQ(connection->getFeeder(&value), rc) << reply;
        EXPECT_EQ(static_cast<int>(value), feeder) << reply;
    }
    EXPECT_EQ(sent(), Commands(4, "Rkc;M"));
}

// ---- Card flipper --------------------------------------------------------------

TEST_F(CardsTest, FlipIsGatedOnItsFlag)
{
    // Without the flipper bit, the one status read refuses the flip and no command is sent.
    EXPECT_EQ(connection->flipCard(), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(printer().statusReads(), 1);
    EXPECT_EQ(sent(), Commands{}) << "nothing is sent without a flipper";

    printer().setBit(tavsim::CFG, kFlipperBit, true);
    // Ages the cached status, so the new flipper bit is read again.
    ageStatus();
    EXPECT_EQ(connection->flipCard(), TAVREL_RC_OK);
    EXPECT_EQ(sent(), (Commands{"Ss", "Sv"}));

    // Only OPTION NOT AVAILABLE on Sv is a refusal; any other Sv reply counts as OK.
    printer().setReply("Sv", "OPTION NOT AVAILABLE");
    EXPECT_EQ(connection->flipCard(), TAVREL_RC_EUNSUPPORTED);
    printer().setReply("Sv", "WHATEVER");
    EXPECT_EQ(connection->flipCard(), TAVREL_RC_OK);
    printer().setStep("Ss", closed());
    EXPECT_LT(connection->flipCard(), 0) << "a failure stops after the first command";
    EXPECT_EQ(sent(), (Commands{"Ss", "Sv", "Ss", "Sv", "Ss"}));
}

TEST_F(CardsTest, FlipIsSentWhenTheStatusCannotBeRead)
{
    printer().setStep(TavPrinterEngine::kStatusRead, closed());
    // A status read that fails does not block the flip, unlike the bezel gate, which stops on it.
    EXPECT_EQ(connection->flipCard(), TAVREL_RC_OK);
    EXPECT_EQ(sent(), (Commands{"Ss", "Sv"}));
}

// ---- Bezel ---------------------------------------------------------------------

TEST_F(CardsTest, BezelRangesAreCheckedBeforeTheGate)
{
    // Delay is accepted from 5 to 100, offset from 17 to 68 and behaviour from 1 to 3. Each is
    // checked before the feature gate reads the status.
    EXPECT_EQ(connection->setBezelDelay(4), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setBezelDelay(101), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setBezelOffset(16), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setBezelOffset(69), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setBezelBehavior(static_cast<tavrel_bezel_behavior_e>(0)), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setBezelBehavior(static_cast<tavrel_bezel_behavior_e>(4)), TAVREL_RC_EPARAMS);
    EXPECT_EQ(printer().count(), 0u) << "not even a status read";
}

TEST_F(CardsTest, BezelGateRefusesWithoutTheFeatureAndStopsOnAFailedStatus)
{
    tavrel_bezel_behavior_e behavior{};
    int value = 0;
    EXPECT_EQ(connection->setBezelDelay(50), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->getBezelBehavior(&behavior), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->getBezelOffset(&value), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(sent(), Commands{});

    printer().setBit(tavsim::EX1, kBezelBit, true);
    printer().setStep(TavPrinterEngine::kStatusRead, closed());
    ageStatus();
    // With the bezel bit set but the status read failing, the gate returns the read's own error
    // instead of EUNSUPPORTED, for getters too.
    const int failed = connection->setBezelOffset(40);
    EXPECT_LT(failed, 0);
    EXPECT_NE(failed, TAVREL_RC_EUNSUPPORTED) << "the status read's own failure";
    EXPECT_EQ(connection->getBezelDelay(&value), failed);
    EXPECT_EQ(sent(), Commands{}) << "nothing is sent";
}

TEST_F(CardsTest, BezelCommandsWithTheFeature)
{
    printer().setBit(tavsim::EX1, kBezelBit, true);
    EXPECT_EQ(connection->setBezelBehavior(TAVREL_BEZEL_BEHAVIOR_NONE), TAVREL_RC_OK);
    EXPECT_EQ(connection->setBezelDelay(5), TAVREL_RC_OK);
    EXPECT_EQ(connection->setBezelDelay(100), TAVREL_RC_OK);
    EXPECT_EQ(connection->setBezelOffset(17), TAVREL_RC_OK);
    EXPECT_EQ(connection->setBezelOffset(68), TAVREL_RC_OK);
    // Behaviour is sent as Pbc;A with a letter, delay as Pbc;D and offset as Pleb. The edges 5,
    // 100, 17 and 68 are all accepted.
    EXPECT_EQ(sent(), (Commands{"Pbc;A;N", "Pbc;D;5", "Pbc;D;100", "Pleb;17", "Pleb;68"}));

    tavrel_bezel_behavior_e behavior{};
    int delay = 0;
    int offset = 0;
    EXPECT_EQ(connection->getBezelBehavior(&behavior), TAVREL_RC_OK);
    // These values are the simulator's default replies to Rbc;A, Rbc;D and Rleb.
    EXPECT_EQ(behavior, TAVREL_BEZEL_BEHAVIOR_DEFAULT);
    EXPECT_EQ(connection->getBezelDelay(&delay), TAVREL_RC_OK);
    EXPECT_EQ(delay, 10);
    EXPECT_EQ(connection->getBezelOffset(&offset), TAVREL_RC_OK);
    EXPECT_EQ(offset, 30);
    EXPECT_EQ(sent(), (Commands{"Rbc;A", "Rbc;D", "Rleb"}));

    printer().setReply("Rbc;A", "RN");
    // Preset to REJECT, so the check proves an unknown reply overwrites it with 0.
    behavior = TAVREL_BEZEL_BEHAVIOR_REJECT;
    EXPECT_EQ(connection->getBezelBehavior(&behavior), TAVREL_RC_OK) << "an unknown behaviour is not an error";
    EXPECT_EQ(static_cast<int>(behavior), 0);
    printer().setReply("Pbc;", "ERROR");
    // Bezel setters report a non-OK reply as PRINTER_EREPLY, while tray setters return EUNDEFINED.
    EXPECT_EQ(connection->setBezelBehavior(TAVREL_BEZEL_BEHAVIOR_REJECT), TAVREL_RC_PRINTER_EREPLY);
    printer().setReply("Pleb;", "BUSY");
    EXPECT_EQ(connection->setBezelOffset(20), TAVREL_RC_PRINTER_EREPLY);
}
