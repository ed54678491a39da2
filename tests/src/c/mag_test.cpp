// The exported magnetic-stripe functions: the structure's layout and helpers,
// the argument and connection rules, a write and a read through a handle with
// their log lines, and no track text in the log even at trace level.
#include "tavrel/tavrel_mag.h"

#include "peers/tav/MagneticScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh simulated printer, a magnetic script bound to its engine, a handle opened
// on it, default track settings and a log capture. Members are built in declaration order, so
// `sim` already exists when `encoder` asks it for its engine.
class MagOnPrinter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed open stops the test here, before any mag call runs on a null handle.
        ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
        ASSERT_NE(ctx, nullptr);
        tavrel_mag_init(&tracks);
        // Drains the lines written while opening and initialising, so each test's first
        // `lines(...)` sees only its own calls.
        lines();
    }
    void TearDown() override { tavrel_close(ctx); }

    /// Lines written since the last call, "PTR" in place of every address.
    std::vector<std::string> lines(const std::string& containing = "") { return _log.linesWith(containing); }
    std::string logText() const { return _log.text(); }

    tavsim::TavPrinterSimulator sim;
    // Declared after `sim` on purpose: swapping the two would call `engine()` on a simulator not
    // yet constructed.
    tavsim::MagneticScript encoder{sim.engine()};
    tavrel_t* ctx = nullptr;
    tavrel_mag_tracks_s tracks;

private:
    // Captured lines read as "<level>|<text>", as the expected strings show, with "7|" for the
    // call traces and "3|" for the error lines.
    tavtest::LogCapture _log{TAVREL_LOG_DEBUG};
};

} // namespace

TEST(MagStructure, LayoutInitAndTracks)
{
    EXPECT_EQ(sizeof(tavrel_mag_tracks_s), 800u);
    EXPECT_EQ(offsetof(tavrel_mag_tracks_s, format), 768u);
    EXPECT_EQ(offsetof(tavrel_mag_tracks_s, result), 784u);
    EXPECT_EQ(offsetof(tavrel_mag_tracks_s, selected), 796u);

    tavrel_mag_tracks_s t;
    // Every byte starts as 0x5A, so a field that init skipped keeps that pattern and fails one of
    // the checks below.
    std::memset(&t, 0x5A, sizeof t);
    tavrel_mag_init(&t);
    EXPECT_EQ(t.format[0], TAVREL_MAG_FORMAT_ISO1);
    EXPECT_EQ(t.format[1], TAVREL_MAG_FORMAT_ISO2);
    EXPECT_EQ(t.format[2], TAVREL_MAG_FORMAT_ISO3);
    EXPECT_EQ(t.coercivity, TAVREL_MAG_COERCIVITY_PRINTER);
    for (int n = 0; n < 3; ++n) {
        EXPECT_FALSE(t.selected[n]);
        EXPECT_EQ(t.result[n], 0);
        EXPECT_EQ(t.data[n][0], '\0');
    }
    // A null structure must be accepted without a crash; nothing else can be checked.
    tavrel_mag_init(nullptr);

    // Track numbers run 0 to 2, so 3 is refused, as is a null structure.
    EXPECT_EQ(tavrel_mag_set_track(&t, 3, TAVREL_MAG_FORMAT_ISO1, "x"), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_mag_set_track(nullptr, 0, TAVREL_MAG_FORMAT_ISO1, "x"), TAVREL_RC_EPARAMS);
    const std::string longText(300, '7');
    // Over-long text is cut to 255 characters rather than refused: the result stays OK and the
    // format and selection are still set.
    EXPECT_EQ(tavrel_mag_set_track(&t, 1, TAVREL_MAG_FORMAT_JIS2, longText.c_str()), TAVREL_RC_OK);
    EXPECT_EQ(std::string(t.data[1]), longText.substr(0, 255));
    EXPECT_EQ(t.format[1], TAVREL_MAG_FORMAT_JIS2);
    EXPECT_TRUE(t.selected[1]);
    // A null text empties the track and still counts as a successful set.
    EXPECT_EQ(tavrel_mag_set_track(&t, 1, TAVREL_MAG_FORMAT_ISO2, nullptr), TAVREL_RC_OK);
    EXPECT_STREQ(t.data[1], "");

    // Starts `data` as a non-null pointer, so the test sees whether get_track overwrites it.
    char* data = reinterpret_cast<char*>(&t);
    EXPECT_EQ(tavrel_mag_get_track(&t, 3, &data), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_mag_get_track(nullptr, 0, &data), TAVREL_RC_EPARAMS);
    // A positive result is returned as it stands, and `data` points into the structure's own array
    // rather than at a copy.
    t.result[2] = 12;
    EXPECT_EQ(tavrel_mag_get_track(&t, 2, &data), 12);
    EXPECT_EQ(data, t.data[2]);
    // For a blank track the result comes back and `data` is set to null; a null out-pointer is
    // accepted for the same case.
    t.result[2] = TAVREL_RC_MAG_EBLANK;
    EXPECT_EQ(tavrel_mag_get_track(&t, 2, &data), TAVREL_RC_MAG_EBLANK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(tavrel_mag_get_track(&t, 2, nullptr), TAVREL_RC_MAG_EBLANK);
}

// With a null handle the untimed write and read forms answer EPARAMS, while their timed "t" forms
// answer PRINTER_ENOCOM. The coercivity calls answer EUNDEFINED and leave `c` as it was.
TEST(MagHandle, ArgumentsAndUnreachablePrinter)
{
    tavrel_mag_tracks_s t;
    tavrel_mag_init(&t);
    tavrel_mag_coercivity_e c = TAVREL_MAG_COERCIVITY_AUTO;
    EXPECT_EQ(tavrel_mag_get_coercivity(nullptr, &c), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(tavrel_mag_set_coercivity(nullptr, c), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(tavrel_mag_writet(nullptr, &t, 100), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(tavrel_mag_write(nullptr, &t), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_mag_read_trackst(nullptr, &t, true, false, false, 100), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(tavrel_mag_read_tracks(nullptr, &t, true, false, false), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_mag_read(nullptr, &t), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_mag_readt(nullptr, &t, 100), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(c, TAVREL_MAG_COERCIVITY_AUTO);
}

TEST_F(MagOnPrinter, NoTrackAskedAndNullStructure)
{
    // Clearing the counter first lets the final check prove that neither refused call sent a
    // single exchange to the printer.
    sim.engine().clear();
    EXPECT_EQ(tavrel_mag_read_trackst(ctx, &tracks, false, false, false, 1000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_mag_read_trackst(ctx, nullptr, true, true, true, 1000), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(tavrel_mag_writet(ctx, nullptr, 1000), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(sim.engine().count(), 0u);
}

TEST_F(MagOnPrinter, WriteThenReadWithTheirLogLines)
{
    EXPECT_EQ(tavrel_mag_set_track(&tracks, 0, TAVREL_MAG_FORMAT_ISO1, "%B5555^ROE/R^3001?"), TAVREL_RC_OK);
    EXPECT_EQ(tavrel_mag_set_track(&tracks, 1, TAVREL_MAG_FORMAT_ISO2, ";5555=3001?"), TAVREL_RC_OK);
    // The set call logs the data as a pointer, so the track text never reaches the log through
    // this trace.
    EXPECT_EQ(lines("tavrel_mag_set_track"),
              (std::vector<std::string>{"7|tavrel_mag_set_track(tracks=PTR, track=0, fmt=1, data=PTR)",
                                        "7|tavrel_mag_set_track(tracks=PTR, track=1, fmt=2, data=PTR)"}));
    // The untimed write goes through writet with a 30000 ms time-out, and both its trace lines
    // carry the writet name.
    EXPECT_EQ(tavrel_mag_write(ctx, &tracks), TAVREL_RC_OK);
    EXPECT_EQ(lines("tavrel_mag_writet"), (std::vector<std::string>{"7|tavrel_mag_writet(ctx=PTR, tracks=PTR, timeout=30000)",
                                                                     "7|tavrel_mag_writet(...) => 0"}));
    // The text set for track index 1 is what the script holds under 2.
    EXPECT_EQ(encoder.card(2), ";5555=3001?");

    tavrel_mag_init(&tracks);
    // Only tracks 1 and 2 are asked for. Track 2 was never written, so the whole call reports
    // EBLANK (logged as -52) even though track 1 read fine.
    EXPECT_EQ(tavrel_mag_read_tracks(ctx, &tracks, false, true, true), TAVREL_RC_MAG_EBLANK);
    EXPECT_EQ(lines("tavrel_mag_read"),
              (std::vector<std::string>{"7|tavrel_mag_read_trackst(ctx=PTR, tracks=PTR, false, true, true, timeout=30000)",
                                        "7|tavrel_mag_read_tracks(...) => -52"}));
    EXPECT_STREQ(tracks.data[1], ";5555=3001?");
    char* data = nullptr;
    // A track that read fine reports its text length: ";5555=3001?" has 11 characters.
    EXPECT_EQ(tavrel_mag_get_track(&tracks, 1, &data), 11);
    EXPECT_STREQ(data, ";5555=3001?");
    EXPECT_EQ(tavrel_mag_get_track(&tracks, 2, &data), TAVREL_RC_MAG_EBLANK);
    EXPECT_EQ(data, nullptr);
    // Track 0 was not asked for, so the read leaves it unselected.
    EXPECT_FALSE(tracks.selected[0]);

    // readt asks for all three tracks: track 0 now comes back, and track 2 still makes the result
    // EBLANK.
    EXPECT_EQ(tavrel_mag_readt(ctx, &tracks, 5000), TAVREL_RC_MAG_EBLANK);
    EXPECT_STREQ(tracks.data[0], "%B5555^ROE/R^3001?");
}

TEST_F(MagOnPrinter, CoercivityWithItsLogLines)
{
    encoder.setCoercivity('l');
    tavrel_mag_coercivity_e c = TAVREL_MAG_COERCIVITY_PRINTER;
    EXPECT_EQ(tavrel_mag_get_coercivity(ctx, &c), TAVREL_RC_OK);
    EXPECT_EQ(c, TAVREL_MAG_COERCIVITY_LOCO);
    EXPECT_EQ(tavrel_mag_get_coercivity(ctx, nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_mag_set_coercivity(ctx, TAVREL_MAG_COERCIVITY_HICO), TAVREL_RC_OK);
    EXPECT_EQ(encoder.coercivity(), 'h');
    // The traced values are the character codes: 108 is 'l' and 104 is 'h'.
    EXPECT_EQ(lines("tavrel_mag_"), (std::vector<std::string>{"7|tavrel_mag_get_coercivity(*c=108) => 0",
                                                             "7|tavrel_mag_get_coercivity(*c=(NULL)) => -6",
                                                             "7|tavrel_mag_set_coercivity(c=104) => 0"}));
    // A reply the library cannot map gives EUNDEFINED and two error lines: the message, then the
    // raw reply indented.
    encoder.setCoercivity('?');
    EXPECT_EQ(tavrel_mag_get_coercivity(ctx, &c), TAVREL_RC_EUNDEFINED);
    const std::vector<std::string> errors = lines("3|");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "3|unknown coercivity value received by the printer");
    EXPECT_EQ(errors[1], "3|  Rmc;1=?");
}

TEST_F(MagOnPrinter, NoTrackTextInTheLogAtTraceLevel)
{
    tavrel_log_set_level(TAVREL_LOG_TRACE);
    const char* secrets[] = {"%B4929000000006^CARD/HOLDER^2812101?", ";4929000000006=28121010000?",
                             ";011234567890123445=724724100000000000030300XXXX040400099010=********?"};
    for (unsigned n = 0; n < 3; ++n)
        tavrel_mag_set_track(&tracks, n, static_cast<tavrel_mag_format_e>(n + 1), secrets[n]);
    EXPECT_EQ(tavrel_mag_writet(ctx, &tracks, 5000), TAVREL_RC_OK);
    tavrel_mag_init(&tracks);
    EXPECT_EQ(tavrel_mag_readt(ctx, &tracks, 5000), TAVREL_RC_OK);
    EXPECT_STREQ(tracks.data[2], secrets[2]);

    const std::string text = logText();
    // At trace level the raw commands are logged; the needles check that the track text inside
    // them is masked.
    EXPECT_NE(text.find("Dm;1;"), std::string::npos); // the trace lines are there...
    for (const char* needle : {"4929000000006", "CARD/HOLDER", "724724100000000000030300", "0123456789012"}) {
        EXPECT_EQ(text.find(needle), std::string::npos) << needle; // ...but no track text
    }
    // Nor its bytes in a hex dump ("4929" is "34 39 32 39").
    EXPECT_EQ(text.find("34 39 32 39 30 30"), std::string::npos);
}
