// The exported laminator functions: their frame (entry and exit lines, -60
// for a handle without printer, -6 for a missing record, records cleared
// first), the twins that take the handle's time-out, and the calls they make.
#include "tavrel/tavrel_laminator.h"

#include "peers/tav/LaminatorScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// Fixture whose log capture keeps every line written by the library; lines() hands back those that
// match and leaves the capture empty for the next call.
class Logged : public ::testing::Test {
protected:
    /// Lines written since the last call that hold `containing`, "PTR" in
    /// place of every address.
    Lines lines(const std::string& containing) { return _log.linesWith(containing); }

private:
    // The capture runs at debug level, so the entry and exit lines, which carry level 7, are kept.
    tavtest::LogCapture _log{TAVREL_LOG_DEBUG};
};

class LaminatorOnPrinter : public Logged {
protected:
    void SetUp() override
    {
        Logged::SetUp();
        // Only module 1 is set present here; the call on index 2 further down answers
        // TAVREL_RC_LAM_ENOCOM.
        modules.setModule(1, true);
        ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
        ASSERT_NE(ctx, nullptr);
        // Draining the log here keeps the lines written by the open out of each test's first
        // expectation.
        lines("");
    }
    void TearDown() override { tavrel_close(ctx); }

    tavsim::TavPrinterSimulator sim;
    // Built from sim's engine, so it must stay declared after sim, which is then constructed
    // first.
    tavsim::LaminatorScript modules{sim.engine()};
    tavrel_t* ctx = nullptr;
};

} // namespace

// Pins the sizes of the records and the offsets of fields within them, so any change to their
// layout in the header makes this test fail.
TEST(LaminatorRecords, Layout)
{
    EXPECT_EQ(sizeof(tavrel_laminator_info_s), 112u);
    EXPECT_EQ(offsetof(tavrel_laminator_info_s, laminatedSides), 68u);
    EXPECT_EQ(offsetof(tavrel_laminator_info_s, defaultFrontSpeed), 84u);
    EXPECT_EQ(sizeof(tavrel_laminator_film_s), 244u);
    EXPECT_EQ(offsetof(tavrel_laminator_film_s, capacity), 108u);
    EXPECT_EQ(offsetof(tavrel_laminator_film_s, batchNumber), 212u);
}

TEST_F(Logged, NullHandleAndMissingRecords)
{
    tavrel_laminator_info_s info;
    // Filling the record with 0x5A first shows that the call below zeroes it even though it fails.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(tavrel_laminator_infot(nullptr, TAVREL_LAMINATOR_INDEX_1, &info, 100), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(lines("tavrel_laminator"),
              (Lines{"7|tavrel_laminator_infot(ctx=PTR, index=1, info=PTR, timeout=100)",
                     "7|tavrel_laminator_infot(...) => -60=TAVREL_RC_PRINTER_ENOCOM"}));
    const tavrel_laminator_info_s zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0); // cleared although no printer answered

    tavrel_laminator_film_s film;
    std::memset(&film, 0x5A, sizeof film);
    EXPECT_EQ(tavrel_laminator_film(nullptr, TAVREL_LAMINATOR_INDEX_2, &film), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(film.capacity, 0);
    EXPECT_EQ(lines("tavrel_laminator"),
              (Lines{"7|tavrel_laminator_film(...): using default timeout -6",
                     "7|tavrel_laminator_filmt(ctx=PTR, index=2, film=PTR, timeout=-6)",
                     "7|tavrel_laminator_filmt(...) => -60=TAVREL_RC_PRINTER_ENOCOM"}));

    // A missing record is refused with TAVREL_RC_EPARAMS before the entry line is written, so
    // these three calls leave no log lines at all.
    EXPECT_EQ(tavrel_laminator_infot(nullptr, TAVREL_LAMINATOR_INDEX_1, nullptr, 100), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_laminator_filmt(nullptr, TAVREL_LAMINATOR_INDEX_1, nullptr, 100), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_laminator_is_parallel_mode_enabledt(nullptr, nullptr, 100), TAVREL_RC_EPARAMS);
    EXPECT_TRUE(lines("tavrel_laminator").empty());

    // These calls take no record, so a null handle still gives -60.
    EXPECT_EQ(tavrel_laminator_is_valid(nullptr, TAVREL_LAMINATOR_INDEX_1), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(tavrel_laminator_set_mode(nullptr, TAVREL_LAMINATOR_INDEX_1, TAVREL_LAMINATOR_MODE_BOTH),
              TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(tavrel_laminator_enable_parallel_mode(nullptr, true), TAVREL_RC_PRINTER_ENOCOM);
}

TEST_F(LaminatorOnPrinter, CallsWithTheirLogLines)
{
    tavrel_laminator_info_s info;
    // With no time-out set on the handle, the twin without one passes 30000.
    EXPECT_EQ(tavrel_laminator_info(ctx, TAVREL_LAMINATOR_INDEX_1, &info), TAVREL_RC_OK);
    EXPECT_STREQ(info.firmwareVersion, "L2.01.07");
    EXPECT_EQ(lines("tavrel_laminator"),
              (Lines{"7|tavrel_laminator_info(...): using default timeout 30000",
                     "7|tavrel_laminator_infot(ctx=PTR, index=1, info=PTR, timeout=30000)",
                     "7|tavrel_laminator_infot(...) => 0=OK"}));

    // The handle's time-out now set to 4000 is what the next twin without a time-out passes, as
    // its log lines show.
    tavrel_set_timeout(ctx, 4000);
    // The value 21 for the back face is refused with TAVREL_RC_LAM_EVALUE.
    EXPECT_EQ(tavrel_laminator_set_speed_cfg(ctx, TAVREL_LAMINATOR_INDEX_1, TAVREL_FACE_BACK, 21),
              TAVREL_RC_LAM_EVALUE);
    EXPECT_EQ(lines("tavrel_laminator"),
              (Lines{"7|tavrel_laminator_set_speed_cfg(...): using default timeout 4000",
                     "7|tavrel_laminator_set_speed_cfgt(ctx=PTR, index=1, face=1, value=21, timeout=4000)",
                     "7|tavrel_laminator_set_speed_cfgt(...) => -43=TAVREL_RC_LAM_EVALUE"}));

    // Clearing the engine's command record leaves only the commands of the next four calls in the
    // list checked below.
    sim.engine().clear();
    EXPECT_EQ(tavrel_laminator_set_modet(ctx, TAVREL_LAMINATOR_INDEX_1, TAVREL_LAMINATOR_MODE_BOTH, 3000),
              TAVREL_RC_OK);
    EXPECT_EQ(tavrel_laminator_set_first_patcht(ctx, TAVREL_LAMINATOR_INDEX_1, true, 3000), TAVREL_RC_OK);
    EXPECT_EQ(tavrel_laminator_set_temp_cfgt(ctx, TAVREL_LAMINATOR_INDEX_1, TAVREL_FACE_FRONT, 7, 3000),
              TAVREL_RC_OK);
    EXPECT_EQ(tavrel_laminator_is_validt(ctx, TAVREL_LAMINATOR_INDEX_2, 3000), TAVREL_RC_LAM_ENOCOM);
    // Each of the three set calls sends Clam;1;Rslam before its own command: mode BOTH gives
    // Pslam;RV, a front first patch gives Palt;D, and a front temperature of 7 gives Pepss;st1;7.
    // The check on index 2 adds nothing to the list.
    EXPECT_EQ(sim.engine().commands(), (Lines{"Clam;1;Rslam", "Clam;1;Pslam;RV", "Clam;1;Rslam", "Clam;1;Palt;D",
                                              "Clam;1;Rslam", "Clam;1;Pepss;st1;7"}));
    EXPECT_EQ(lines("tavrel_laminator_set_first_patcht"),
              (Lines{"7|tavrel_laminator_set_first_patcht(ctx=PTR, index=1, front=true, timeout=3000)",
                     "7|tavrel_laminator_set_first_patcht(...) => 0=OK"}));

    tavrel_laminator_film_s film;
    EXPECT_EQ(tavrel_laminator_filmt(ctx, TAVREL_LAMINATOR_INDEX_1, &film, 3000), TAVREL_RC_OK);
    EXPECT_EQ(film.remaining, 120);
}

TEST_F(LaminatorOnPrinter, ParallelMode)
{
    // Starting from true shows that the call wrote the false it read back.
    bool enabled = true;
    EXPECT_EQ(tavrel_laminator_is_parallel_mode_enabledt(ctx, &enabled, 3000), TAVREL_RC_OK);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(tavrel_laminator_enable_parallel_mode(ctx, true), TAVREL_RC_OK);
    // After the enable, the simulator's reply to Rlpm is set to A, so the next read reports the
    // mode as on.
    sim.engine().setReply("Rlpm", "A");
    EXPECT_EQ(tavrel_laminator_is_parallel_mode_enabled(ctx, &enabled), TAVREL_RC_OK);
    EXPECT_TRUE(enabled);
    const Lines sent = sim.engine().commands();
    // Checks only that Plpm;A was sent at some point, not where it falls in the order.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Plpm;A"), sent.end());
    // The twin without a time-out logs under the name of its t twin, with the default time-out of
    // 30000.
    EXPECT_EQ(lines("tavrel_laminator_enable_parallel_modet"),
              (Lines{"7|tavrel_laminator_enable_parallel_modet(ctx=PTR, enable=true, timeout=30000)",
                     "7|tavrel_laminator_enable_parallel_modet(...) => 0=OK"}));
}
