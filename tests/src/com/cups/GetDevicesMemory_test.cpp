// tavrel_get_devices when memory runs out part-way through: each allocation
// the call makes is failed in turn, alone or with every one after it. Every
// attempt answers the whole list or -500, hands out nothing on failure, and
// leaks nothing.
#include "peers/cups/FakeCups.h"
#include "support/FailingAllocator.h"
#include "support/FakeCupsRoot.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavtest::cups;
using tavtest::alloc::allocations;
using tavtest::alloc::failAt;
using tavtest::alloc::failLater;

TEST(GetDevicesMemory, EveryFailedAllocationAnswersTheListOrOutOfMemory)
{
    const std::vector<FakeQueue> queues = {
        makerQueue("oket", "Tavrel Oket CUPS driver 2.1.0", "socket://10.0.0.1:9100"),
        makerQueue("norvane", "Tavrel Norvane CUPS 1.0", "usb://Tavrel/Norvane?serial=7"),
    };
    tavtest::inFakeCupsRoot(queues, [](const std::string&) {
        for (bool later : {false, true}) {
            SCOPED_TRACE(later ? "memory runs out" : "one allocation fails");
            failLater = later;
            int failures = 0;
            bool whole = false;
            for (long at = 0; at < 100000 && !whole; ++at) {
                tavrel_device_s* devices = reinterpret_cast<tavrel_device_s*>(0x1);
                allocations = 0;
                failAt = at;
                const int rc = tavrel_get_devices(&devices, 0);
                failAt = -1;
                if (rc == TAVREL_RC_SYSTEM_ERROR) {
                    ++failures;
                    EXPECT_EQ(devices, nullptr) << at;
                    continue;
                }
                ASSERT_EQ(rc, 2) << "allocation " << at;
                ASSERT_NE(devices, nullptr);
                EXPECT_STREQ(devices[1].name, "norvane");
                tavrel_free_devices(devices);
                // Past the call's last allocation nothing failed.
                whole = allocations <= at;
            }
            EXPECT_TRUE(whole);
            EXPECT_GT(failures, 0);
        }
    });
}

} // namespace
