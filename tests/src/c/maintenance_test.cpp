// The exported reset against the simulated printer: a printer that restarts
// and comes back, one that never goes down within the time-out, and one that
// refuses the reset.
#include "tavrel.h"

#include "peers/tav/ResetScript.h"
#include "peers/tav/TavPrinterSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using Commands = std::vector<std::string>;

namespace {

class Reset : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
        ASSERT_NE(ctx, nullptr);
        sim.engine().clear();
    }
    void TearDown() override { tavrel_close(ctx); }

    tavsim::TavPrinterSimulator sim;
    tavrel_t* ctx = nullptr;
};

} // namespace

TEST_F(Reset, PrinterComesBack)
{
    tavsim::ResetScript script(sim, {200, 1000});
    char timedOut = 7;
    EXPECT_EQ(tavrel_reset(ctx, 10000, &timedOut), TAVREL_RC_OK);
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(script.resets(), 1);
    EXPECT_GT(static_cast<long>(sim.engine().count()), script.exchangesAtUp());
    // The handle goes on working after the restart.
    EXPECT_EQ(tavrel_eject(ctx), TAVREL_RC_OK);
}

TEST_F(Reset, PrinterThatNeverGoesDownTimesOut)
{
    char timedOut = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tavrel_reset(ctx, 1000, &timedOut), TAVREL_RC_ETIMEOUT);
    // Deadlines count whole milliseconds, so the wait may end within the last one.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(999));
    EXPECT_EQ(timedOut, 1);
    EXPECT_EQ(tavrel_reset(ctx, 600, nullptr), TAVREL_RC_EUNDEFINED) << "no flag to tell a time-out";
}

TEST_F(Reset, RefusedReset)
{
    sim.engine().setReply("Srs", "ERROR BUSY");
    char timedOut = 7;
    EXPECT_EQ(tavrel_reset(ctx, 5000, &timedOut), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(sim.engine().commands(), Commands{"Srs"});
}
