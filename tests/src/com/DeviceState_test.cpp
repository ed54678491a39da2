// The state evaluators on a main-family device state: every rule from its
// own conditions, then the orderings and conditions that decide between rules.
#include "src/com/DeviceState.h"

#include "src/Utils.h"
#include "src/com/KelHwStatus.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using tavcore::type::UnexpectedEventEnum;
using tavrel::TavDeviceState;
using tavrel::TavHwStatus;

namespace {

// One scenario: flag ids for the hardware status, ids of extra status flags, unexpected-event ids,
// the io result of the last read and the session id.
struct Conditions {
    std::vector<int> flags;
    std::vector<int> esv;
    std::vector<int> events;
    int io = 0;
    int session = 0;
};

// Switches on every listed flag of both kinds; the session is narrowed to 16 bits, the width
// setSession takes.
TavHwStatus statusWith(const Conditions& c)
{
    TavHwStatus s;
    for (int id : c.flags)
        s.set(static_cast<tavrel_flag_e>(id), true);
    for (int id : c.esv)
        s.set(static_cast<tavrel_esv_flag_e>(id), true);
    s.setSession(static_cast<uint16_t>(c.session));
    return s;
}

/// Feeds a device state the way the transport does, then switches the events on.
int evaluate(const Conditions& c, MajorState* major = nullptr)
{
    // The io status goes in first, then the hardware status, then each event. Setting an event
    // evaluates at once, so the minor state read at the end reflects all the inputs. The major
    // state is read before the minor is returned.
    TavDeviceState state;
    state.setIoStatus(c.io);
    state.setHwStatus(statusWith(c));
    for (int e : c.events)
        state.set(static_cast<UnexpectedEventEnum>(e), true);
    if (major)
        *major = state.majorState();
    return state.minorState();
}

// Builds a failure label such as "flags 62 esv events io 0 sid 0", so a failing row can be found
// in its table.
std::string describe(const Conditions& c)
{
    std::string text = "flags";
    for (int id : c.flags)
        text += " " + std::to_string(id);
    text += " esv";
    for (int id : c.esv)
        text += " " + std::to_string(id);
    text += " events";
    for (int e : c.events)
        text += " " + std::to_string(e);
    return text + " io " + std::to_string(c.io) + " sid " + std::to_string(c.session);
}

} // namespace

// Each row sets only what one rule needs, and some rules need a flag together with an event. The
// row names the minor state that rule must give.
TEST(TavDeviceState, EachRuleFromItsOwnConditions)
{
    struct Row {
        std::vector<int> flags;
        std::vector<int> esv;
        std::vector<int> events;
        int io;
        int session;
        int minor;
    } rows[] = {
        {{}, {}, {}, -63, 0, 39},
        {{}, {}, {}, -62, 0, 8},
        {{}, {259}, {}, 0, 0, 5},
        {{}, {256}, {}, 0, 0, 4},
        {{}, {261}, {}, 0, 0, 44},
        {{}, {260}, {}, 0, 0, 1},
        {{}, {}, {1}, 0, 0, 1},
        {{}, {}, {7}, 0, 0, 9},
        {{62}, {}, {}, 0, 0, 43},
        {{}, {}, {2}, 0, 0, 2},
        {{}, {258}, {}, 0, 0, 3},
        {{83}, {}, {6}, 0, 0, 8},
        {{206}, {}, {}, 0, 0, 22},
        {{207}, {}, {}, 0, 0, 25},
        {{205}, {}, {}, 0, 0, 24},
        {{208}, {}, {}, 0, 0, 21},
        {{204}, {}, {}, 0, 0, 23},
        {{174}, {}, {}, 0, 0, 17},
        {{172}, {}, {}, 0, 0, 16},
        {{175}, {}, {}, 0, 0, 19},
        {{173}, {}, {}, 0, 0, 18},
        {{171}, {}, {}, 0, 0, 20},
        {{111}, {}, {}, 0, 0, 14},
        {{89}, {}, {}, 0, 0, 11},
        {{112}, {}, {11}, 0, 0, 13},
        {{87}, {}, {}, 0, 0, 15},
        {{114}, {}, {}, 0, 0, 10},
        {{115}, {}, {}, 0, 0, 12},
        {{134}, {}, {13}, 0, 0, 121},
        {{181}, {}, {}, 0, 0, 81},
        {{201}, {}, {}, 0, 0, 120},
        {{152}, {}, {}, 0, 0, 68},
        {{184}, {}, {}, 0, 0, 85},
        {{187}, {}, {}, 0, 0, 92},
        {{196}, {}, {}, 0, 0, 76},
        {{182}, {}, {}, 0, 0, 93},
        {{195}, {}, {}, 0, 0, 77},
        {{183}, {}, {}, 0, 0, 78},
        {{179}, {}, {}, 0, 0, 82},
        {{194}, {}, {}, 0, 0, 91},
        {{188}, {}, {}, 0, 0, 83},
        {{185}, {}, {}, 0, 0, 89},
        {{199}, {}, {}, 0, 0, 75},
        {{198}, {}, {}, 0, 0, 90},
        {{189}, {}, {}, 0, 0, 74},
        {{190}, {}, {}, 0, 0, 84},
        {{191}, {}, {}, 0, 0, 88},
        {{192}, {}, {}, 0, 0, 94},
        {{159}, {}, {}, 0, 0, 60},
        {{154}, {}, {}, 0, 0, 67},
        {{168}, {}, {}, 0, 0, 66},
        {{155}, {}, {}, 0, 0, 54},
        {{158}, {}, {}, 0, 0, 57},
        {{162}, {}, {}, 0, 0, 58},
        {{164}, {}, {}, 0, 0, 70},
        {{167}, {}, {}, 0, 0, 56},
        {{163}, {}, {}, 0, 0, 62},
        {{165}, {}, {}, 0, 0, 61},
        {{160}, {}, {}, 0, 0, 69},
        {{166}, {}, {}, 0, 0, 55},
        {{156}, {}, {}, 0, 0, 71},
        {{157}, {}, {}, 0, 0, 59},
        {{169, 18}, {}, {}, 0, 0, 119},
        {{161}, {}, {}, 0, 0, 64},
        {{63}, {}, {36}, 0, 0, 45},
        {{63}, {}, {37}, 0, 0, 46},
        {{118}, {}, {83}, 0, 0, 36},
        {{79}, {}, {}, 0, 0, 48},
        {{122}, {}, {}, 0, 0, 50},
        {{73}, {}, {}, 0, 0, 52},
        {{120}, {}, {}, 0, 0, 49},
        {{80}, {}, {}, 0, 0, 53},
        {{123}, {}, {}, 0, 0, 51},
        {{186}, {}, {}, 0, 0, 73},
        {{197}, {}, {}, 0, 0, 72},
        {{}, {}, {25}, 0, 0, 27},
        {{78}, {}, {}, 0, 0, 34},
        {{82}, {}, {}, 0, 0, 47},
        {{75}, {}, {}, 0, 0, 33},
        {{69}, {}, {}, 0, 0, 30},
        {{72}, {}, {30}, 0, 0, 32},
        {{70}, {}, {27}, 0, 0, 29},
        {{66}, {}, {29}, 0, 0, 31},
        {{}, {}, {24}, 0, 0, 26},
        {{}, {}, {26}, 0, 0, 28},
        {{193}, {}, {}, 0, 0, 79},
        {{64}, {}, {34}, 0, 0, 42},
        {{119}, {}, {84}, 0, 0, 35},
        {{151}, {}, {48}, 0, 0, 63},
        {{95}, {}, {32}, 0, 0, 38},
        {{200}, {}, {}, 0, 0, 86},
        {{125}, {}, {}, 0, 0, 41},
        {{77}, {}, {}, 0, 0, 37},
        {{}, {}, {}, 0, 2, 39},
        {{76}, {}, {}, 0, 0, 39},
        {{124}, {}, {}, 0, 0, 39},
    };
    // The major state is not listed per row. It must equal majorFromMinor of the expected minor,
    // so minor and major can't drift apart.
    for (const Row& r : rows) {
        const Conditions c{r.flags, r.esv, r.events, r.io, r.session};
        MajorState major{};
        EXPECT_EQ(evaluate(c, &major), r.minor) << describe(c);
        EXPECT_EQ(major, tavrel::Utils::majorFromMinor(static_cast<MinorState>(r.minor))) << describe(c);
    }
}

// Each row combines the conditions of several rules and names the one that must win. A row expects
// READY where a rule's own extra condition fails.
TEST(TavDeviceState, OrderAndExclusionsDecideBetweenRules)
{
    struct Row {
        Conditions c;
        int minor;
    } rows[] = {
        {{{}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        // The read's outcome comes before every flag.
        {{{181, 183, 62}, {260}, {}, TAVREL_RC_PRINTER_EBUSY, 0}, MINOR_INF_PRINTING_RUNNING},
        {{{}, {260}, {}, 0, 0}, MINOR_PRINTER_OFFLINE},
        {{{}, {259, 257}, {}, 0, 0}, MINOR_PRINTER_READY},
        {{{}, {256, 260}, {}, 0, 0}, MINOR_PRINTER_STATUS_DISABLED},
        {{{83}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        // Laminator rules come before the printer's.
        {{{181, 206}, {}, {}, 0, 0}, MINOR_ERR_LAMI_MECHANICAL},
        {{{175, 85}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        {{{111, 85, 89}, {}, {}, 0, 0}, MINOR_INF_LAMI_TEMP_NOT_READY},
        // The unsupported feature comes before the printer information.
        {{{193, 64}, {}, {34}, 0, 0}, MINOR_ERR_FEATURE},
        // Feeder empty only while the feeder-type flags are off.
        {{{157}, {}, {}, 0, 0}, MINOR_DEF_FEEDER_EMPTY},
        {{{157, 55}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        {{{157, 58}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        {{{169}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        {{{169, 18, 56}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        {{{73, 57}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        {{{69, 68}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        {{{}, {}, {25}, 0, 0}, MINOR_CFG_FLIP},
        {{{11}, {}, {25}, 0, 0}, MINOR_PRINTER_READY},
        {{{14}, {}, {26}, 0, 0}, MINOR_PRINTER_READY},
        // Rules that need an event never hold without it.
        {{{64, 119, 151, 95, 63, 118, 134, 112, 72, 70, 66}, {}, {}, 0, 0}, MINOR_PRINTER_READY},
        // Errors before warnings within the printer group; printing last.
        {{{159, 187}, {}, {}, 0, 2}, MINOR_ERR_RIBBON_ENDED},
        {{{125}, {}, {}, 0, 2}, MINOR_INF_HEATING},
        {{{}, {}, {}, 0, 1}, MINOR_PRINTER_READY},
        {{{186}, {}, {}, 0, 0}, MINOR_ERR_BAD_RIBBON},
    };
    // Only the minor state is checked here, since evaluate is given no major pointer.
    for (const Row& r : rows)
        EXPECT_EQ(evaluate(r.c), r.minor) << describe(r.c);
}

// A new state is OFF and offline, with io status 0. Writing the io status alone does not
// re-evaluate. Minor or major values outside their tables give empty strings.
TEST(TavDeviceState, StartsOfflineAndReadsBackItsFields)
{
    TavDeviceState state;
    EXPECT_EQ(state.type(), 1);
    EXPECT_EQ(state.majorState(), MAJOR_OFF);
    EXPECT_EQ(state.minorState(), MINOR_PRINTER_OFFLINE);
    EXPECT_EQ(state.minorStateString(), "PRINTER_OFFLINE");
    EXPECT_EQ(state.ioStatus(), 0);
    EXPECT_FALSE(state.isOn(tavcore::type::EVENT_RIBBON_LOW));

    state.setIoStatus(TAVREL_RC_PRINTER_EBUSY);
    EXPECT_EQ(state.minorState(), MINOR_PRINTER_OFFLINE) << "writing the io status does not evaluate";
    state.setMinorState(static_cast<MinorState>(500));
    state.setMajorState(static_cast<MajorState>(9));
    EXPECT_EQ(state.minorStateString(), "");
    EXPECT_EQ(state.majorStateString(), "");
}

// With flag 64 alone the state is READY. Switching the ribbon-low event on re-evaluates straight
// away to an informational minor with a WARNING major, and switching it off goes back to READY.
TEST(TavDeviceState, EventsEvaluateAtOnce)
{
    TavHwStatus status;
    status.set(static_cast<tavrel_flag_e>(64), true);
    TavDeviceState state;
    state.setHwStatus(status);
    EXPECT_EQ(state.minorState(), MINOR_PRINTER_READY);
    state.set(tavcore::type::EVENT_RIBBON_LOW, true);
    EXPECT_TRUE(state.isOn(tavcore::type::EVENT_RIBBON_LOW));
    EXPECT_EQ(state.minorState(), MINOR_INF_RIBBON_LOW);
    EXPECT_EQ(state.majorState(), MAJOR_WARNING);
    state.set(tavcore::type::EVENT_RIBBON_LOW, false);
    EXPECT_EQ(state.minorState(), MINOR_PRINTER_READY);
    EXPECT_EQ(state.majorState(), MAJOR_READY);
}

// The main-family status is stored whole, session and extension count included, so it compares
// equal. A status of the other family is ignored, leaving both the stored status and the minor
// state as they were.
TEST(TavDeviceState, TakesTheWholeMainFamilyStatusAndIgnoresOthers)
{
    TavHwStatus status;
    status.set(static_cast<tavrel_flag_e>(183), true);
    status.set(TAVREL_ESV_FLAG_ANSWERED, true);
    status.setSession(7);
    status.setExtensionCount(2);
    TavDeviceState state;
    state.setHwStatus(status);
    EXPECT_EQ(state.tavHwStatus(), status);
    EXPECT_EQ(state.minorState(), MINOR_ERR_COVER_OPEN);
    EXPECT_EQ(state.majorState(), MAJOR_ERROR);

    tavrel::KelHwStatus other;
    state.setHwStatus(other);
    EXPECT_EQ(state.tavHwStatus(), status);
    EXPECT_EQ(state.minorState(), MINOR_ERR_COVER_OPEN);
}

TEST(TavDeviceState, EvaluatorsAnswerNothingForAnotherKindOfDeviceState)
{
    // A device state of type 2 that still hands out a main-family status object.
    class OtherState : public tavrel::DeviceState {
    public:
        int type() const override { return 2; }
        const tavrel::HardwareStatus& hwStatus() const override { return _status; }
        void setHwStatus(const tavrel::HardwareStatus&) override {}

    private:
        TavHwStatus _status;
    };
    OtherState other;
    // Main-family evaluators answer nothing for a state of another type. The registered one leaves
    // the minor at READY after refresh, and an evaluator called directly answers UNKNOWN.
    other._registerEvaluator(new tavrel::TavPrinterErrorWarningRibbonStateEvaluator);
    other._refresh();
    EXPECT_EQ(other.minorState(), MINOR_PRINTER_READY);
    tavrel::TavPrintingStateEvaluator printing;
    EXPECT_EQ(printing.evaluate(other), MINOR_PRINTER_UNKNOWN);
}
