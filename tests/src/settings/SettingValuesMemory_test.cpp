// A value enumeration's text table whose first build runs out of memory:
// the failure reaches the caller, no table remains, and the next call builds
// it again. Each allocation of the build is failed in turn, in a fresh table
// per conversion (this program's tables are built only here).
#include "src/settings/AllSettings.h"
#include "support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using tavrel::AllSettings;
using tavtest::alloc::allocations;
using tavtest::alloc::failAt;

namespace {

// Runs `convert` with allocation `at` failing, until a run needs no failing
// allocation; answers how many runs failed.
template <typename F>
int failEachAllocation(F convert)
{
    int failures = 0;
    for (long at = 0; at < 1000; ++at) {
        allocations = 0;
        failAt = at;
        try {
            convert();
            failAt = -1;
            EXPECT_LE(allocations, at); // no allocation was failed
            return failures;
        } catch (const std::bad_alloc&) {
            failAt = -1;
            ++failures;
        }
    }
    ADD_FAILURE() << "never built";
    return failures;
}

} // namespace

TEST(SettingValuesMemory, AFailedTableBuildIsBuiltAgain)
{
    // "CLUSTERED_DITHERING" is long enough to need its own allocation.
    EXPECT_GT(failEachAllocation([] {
                  EXPECT_EQ(AllSettings::toString(tavrel::Halftoning_CLUSTERED_DITHERING), "CLUSTERED_DITHERING");
              }),
              1);
    EXPECT_GT(failEachAllocation([] {
                  tavrel::GFeederCfg value = tavrel::GFeederCfg_PRINTER;
                  EXPECT_TRUE(AllSettings::fromString("NONE", &value));
                  EXPECT_EQ(value, tavrel::GFeederCfg_NONE);
              }),
              1);
}
