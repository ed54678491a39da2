// The per-model tables are built while the program loads, before main, and a
// build that runs out of memory throws to its caller holding nothing.
#include "src/settings/AllSettings.h"
#include "src/settings/ModelSettings.h"
#include "support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <new>

using namespace tavrel::modelsettings;
using tavtest::alloc::allocations;
using tavtest::alloc::failAt;
using tavtest::alloc::failLater;

TEST(ModelSettingsMemory, TheTablesExistBeforeMain)
{
    // Every allocation fails from here: reading the tables needs none.
    allocations = 0;
    failLater = true;
    failAt = 0;
    const std::size_t count = modelSettingsTables().size();
    const std::size_t modelTwelve = modelSettingsTables()[12].size();
    failAt = -1;
    failLater = false;
    EXPECT_EQ(count, kTableCount);
    EXPECT_EQ(modelTwelve, 108u);
}

TEST(ModelSettingsMemory, AnExhaustedBuildThrowsAndHoldsNothing)
{
    // Failures from the first entry to the last tables (a build allocates
    // some 12,500 times); the leak check at exit sees what a failed build kept.
    for (long at : {0L, 1L, 57L, 4000L, 7777L, 12000L}) {
        allocations = 0;
        failAt = at;
        EXPECT_THROW(buildTables(catalogueRows()), std::bad_alloc) << at;
        failAt = -1;
    }
    EXPECT_EQ(buildTables(catalogueRows()).size(), kTableCount);
}
