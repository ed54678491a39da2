// The raster memory manager: checked access, copies, borrowed and owned
// blocks, and the one-pass constant test against the plain per-byte rule.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using tavprn::alloc::Allocator;
using tavprn::processor::raw::datamanager::GDMemoryManager;

// Reads past the end give 0 instead of failing, writes past the end return false, and pointer
// lookups past the end return null, even at the largest unsigned index.
TEST(GDMemoryManager, CheckedAccess)
{
    GDMemoryManager m;
    EXPECT_EQ(m.getSize(), 0u);
    // A zero-size allocation succeeds but leaves no storage, so both the pointer lookup and the
    // copy return null.
    EXPECT_TRUE(m.allocate(0, 255));
    EXPECT_EQ(m.getSize(), 0u);
    EXPECT_EQ(m.getBuffer(0), nullptr);
    EXPECT_EQ(m.getBufferCopy(), nullptr);

    ASSERT_TRUE(m.allocate(16, 0xAB));
    EXPECT_EQ(m.getByte(15), 0xAB);
    EXPECT_EQ(m.getByte(16), 0);
    EXPECT_FALSE(m.setByte(16, 1));
    EXPECT_TRUE(m.setByte(15, 1));
    EXPECT_EQ(m.getByte(15), 1);
    EXPECT_EQ(m.getBuffer(15), m.getBuffer(0) + 15);
    EXPECT_EQ(m.getBuffer(16), nullptr);
    EXPECT_EQ(m.getBuffer(0xFFFFFFFF), nullptr);
    // The failed allocation also drops the earlier 16-byte block, so the size reads 0 afterwards.
    EXPECT_FALSE(m.allocate(-1, 0));
    EXPECT_EQ(m.getSize(), 0u);
}

// A clone and the source share no storage: writes to one don't reach the other, and the clone is
// still readable after the source is destroyed.
TEST(GDMemoryManager, ClonesAndCopiesAreIndependent)
{
    auto source = std::make_unique<GDMemoryManager>();
    ASSERT_TRUE(source->allocate(100, 7));
    std::unique_ptr<GDMemoryManager> copy(source->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->ownsBuffer());
    copy->setByte(0, 9);
    EXPECT_EQ(source->getByte(0), 7);
    unsigned char* bytes = source->getBufferCopy();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[99], 7);
    // The caller owns the block that getBufferCopy returns and releases it through
    // Allocator::dealloc.
    Allocator::dealloc(bytes);
    source.reset();
    EXPECT_EQ(copy->getByte(99), 7);
    // Cloning an empty manager still yields a manager, of size 0.
    std::unique_ptr<GDMemoryManager> emptyCopy(GDMemoryManager().clone());
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_EQ(emptyCopy->getSize(), 0u);

    // A failed copy leaves no manager behind.
    tavtest::PrnLogCapture capture;
    // Allocator::failFrom(0) is set before each call that is meant to fail, and failFrom(-1) is
    // set before ordinary reads resume.
    Allocator::failFrom(0);
    EXPECT_EQ(copy->clone(), nullptr);
    Allocator::failFrom(0);
    EXPECT_EQ(copy->getBufferCopy(), nullptr);
    Allocator::failFrom(0);
    // The failed allocation drops the 100-byte block the copy held, so its size reads 0.
    EXPECT_FALSE(copy->allocate(10, 0));
    Allocator::failFrom(-1);
    EXPECT_EQ(copy->getSize(), 0u);
    const std::string text = capture.text();
    // The failed clone logs a free of its partly built manager, and the failed allocate logs a
    // warning.
    EXPECT_NE(text.find("[GDMemoryManager::clone] [MEM] [IGDataMemoryManager FREE - \tPTR: "), std::string::npos);
    EXPECT_NE(text.find("WARNING: [TAVPRN] [GDMemoryManager::allocate] [WARNING - Failed (ptr:"), std::string::npos);
}

TEST(GDMemoryManager, BorrowedBlocksOutliveTheManagerAdoptedOnesDoNot)
{
    std::vector<unsigned char> block(32, 5);
    {
        GDMemoryManager m;
        // setBuffer borrows the vector's storage: the manager doesn't own it, and writes land in
        // the caller's bytes.
        ASSERT_TRUE(m.setBuffer(block.data(), 32));
        EXPECT_FALSE(m.ownsBuffer());
        EXPECT_TRUE(m.setByte(3, 4));
        // A null pointer with a nonzero size is refused and leaves the manager empty, while null
        // with size 0 is accepted.
        EXPECT_FALSE(m.setBuffer(nullptr, 3));
        EXPECT_EQ(m.getSize(), 0u);
        EXPECT_TRUE(m.setBuffer(nullptr, 0));
        ASSERT_TRUE(m.setBuffer(block.data(), 32));
    }
    EXPECT_EQ(block[3], 4); // still the caller's
    // Baseline of the allocator's live bytes, taken before any block is adopted.
    const std::size_t live = Allocator::liveBytes();
    {
        GDMemoryManager m;
        unsigned char* owned = Allocator::alloc(64);
        ASSERT_TRUE(m.adoptBuffer(owned, 64));
        EXPECT_TRUE(m.ownsBuffer());
        EXPECT_FALSE(m.adoptBuffer(nullptr, 1)); // releases the adopted block first
        EXPECT_EQ(Allocator::liveBytes(), live);
        // The manager's destructor frees this adopted block, which the check after the scope
        // confirms.
        ASSERT_TRUE(m.adoptBuffer(Allocator::alloc(8), 8));
    }
    EXPECT_EQ(Allocator::liveBytes(), live);
}

TEST(GDMemoryManager, ConstantRunsMatchTheByteByByteRule)
{
    GDMemoryManager m;
    ASSERT_TRUE(m.allocate(4096, 0));
    // The whole range counts as constant, and one set byte at 4000 breaks it. The prefix [0, 4000)
    // still counts as constant.
    EXPECT_TRUE(m.isConstantBuffer(0, 4096, 0));
    m.setByte(4000, 1);
    EXPECT_FALSE(m.isConstantBuffer(0, 4096, 0));
    EXPECT_TRUE(m.isConstantBuffer(0, 4000, 0));

    std::mt19937 rng(7);
    // The reference rule counts in 64 bits so that start + count can't wrap, and clamps indices of
    // 2^32 or more to 0xFFFFFFFF, which reads as 0.
    auto plain = [&](unsigned start, unsigned count, unsigned char value) {
        for (unsigned long long i = start; i < 0ull + start + count; ++i)
            if (m.getByte(i >= 0x100000000ull ? 0xFFFFFFFFu : static_cast<unsigned>(i)) != value)
                return false;
        return true;
    };
    // Sizes run from 1 to 200, starts up to 219 and counts up to 59, so many ranges cross the end,
    // where the reference reads zeros.
    for (int i = 0; i < 3000; ++i) {
        // Runs of few values, so that constant stretches exist.
        m.allocate(1 + rng() % 200, static_cast<unsigned char>(rng() % 2));
        for (int k = rng() % 3; k > 0; --k)
            m.setByte(rng() % 200, static_cast<unsigned char>(rng() % 2));
        const unsigned start = rng() % 220;
        const unsigned count = rng() % 60;
        const auto value = static_cast<unsigned char>(rng() % 2);
        ASSERT_EQ(m.isConstantBuffer(start, count, value), plain(start, count, value)) << start << "+" << count;
    }
    m.allocate(10, 3);
    // Start 20 lies past the 10-byte block, so every byte reads 0 and the range counts as
    // constant.
    EXPECT_TRUE(m.isConstantBuffer(20, 0xFFFFFFFF, 0)); // past the end: zeros
    // Bytes 5 to 9 hold 3, but the bytes past the end read 0, so the range isn't constant.
    EXPECT_FALSE(m.isConstantBuffer(5, 0xFFFFFFFF, 3));
    // A zero count is constant for any value.
    EXPECT_TRUE(m.isConstantBuffer(5, 0, 9));
}
