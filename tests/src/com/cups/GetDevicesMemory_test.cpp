// tavrel_get_devices when memory runs out part-way through: each allocation
// the call makes is failed in turn, alone or with every one after it. Every
// attempt answers the whole list or -500, hands out nothing on failure, and
// leaks nothing.
#include "peers/cups/FakeCups.h"
#include "support/FakeCupsRoot.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// The first allocation to fail, counted from when it was set (-1 fails
// none), and whether every later one fails too.
std::atomic<long> failAt{-1};
std::atomic<bool> failLater{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size)
{
    if (failAt.load() >= 0) {
        const long n = allocations.fetch_add(1);
        if (n == failAt.load() || (failLater.load() && n > failAt.load()))
            throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

// Every plain form is replaced, so each allocation and its release meet in
// the same pair.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

using namespace tavtest::cups;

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
