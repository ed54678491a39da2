// Command aggregators: priority order with the newest first among equals,
// framing, once entries, the eight places, and failed allocations.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavprn::alloc::Allocator;
using tavprn::processor::raw::output::AggregatePersistence;
using tavprn::processor::raw::output::ExternalBufferAggregator;
using tavprn::processor::raw::output::InternalBufferAggregator;
namespace type = tavprn::type;

namespace {

// Hands the string's bytes to add with the size cast to int; entries are Kept and unframed unless
// asked otherwise.
bool add(InternalBufferAggregator& a, const std::string& text, unsigned short priority,
         AggregatePersistence::AggregatePersistenceType persistence = AggregatePersistence::Kept, bool wrap = false)
{
    return a.add(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), priority,
                 persistence, wrap);
}

std::string joined(const InternalBufferAggregator& a)
{
    // Starts at 99 so that the check below proves join overwrote it.
    unsigned int size = 99;
    unsigned char* block = a.join(&size);
    // A null block gives an empty string; the size must still equal the total, which is 0 in that
    // case.
    const std::string text = block != nullptr ? std::string(reinterpret_cast<char*>(block), size) : "";
    EXPECT_EQ(size, a.getTotalSize());
    // The joined block belongs to the caller and goes back through Allocator::dealloc.
    Allocator::dealloc(block);
    return text;
}

std::vector<std::string> entries(const InternalBufferAggregator& a)
{
    std::vector<std::string> out;
    // Collects each entry's bytes in stored order; priority and persistence are ignored.
    a.forEach([&](const unsigned char* data, unsigned length, unsigned short, auto) {
        out.emplace_back(reinterpret_cast<const char*>(data), length);
    });
    return out;
}

} // namespace

TEST(Aggregator, PriorityOrderNewestFirstAmongEquals)
{
    struct Case {
        std::vector<std::pair<const char*, unsigned short>> adds;
        std::vector<std::string> order;
    } cases[] = {
        {{{"E1", 1000}, {"E2", 32536}, {"E3", 1000}, {"E4", 1100}}, {"E2", "E4", "E3", "E1"}},
        {{{"X", 8000}, {"Y", 8000}, {"Z", 8000}}, {"Z", "Y", "X"}},
        {{{"low", 1}, {"high", 65535}, {"zero", 0}}, {"high", "low", "zero"}},
        {{{"only", 5}}, {"only"}},
    };
    for (const Case& c : cases) {
        InternalBufferAggregator a;
        std::string expected;
        for (const auto& [text, priority] : c.adds)
            ASSERT_TRUE(add(a, text, priority));
        for (const std::string& e : c.order)
            expected += e;
        EXPECT_EQ(entries(a), c.order);
        EXPECT_EQ(joined(a), expected);
    }
}

TEST(Aggregator, WrapFramesTheCommandAndAddRawDoesNot)
{
    InternalBufferAggregator a;
    // An empty aggregator joins to null, even with no size pointer.
    EXPECT_EQ(a.join(nullptr), nullptr); // nothing to join
    ASSERT_TRUE(add(a, "Pcla;", 10, AggregatePersistence::Kept, true));
    // Framing adds ESC before and CR after: 5 + 2 = 7 bytes.
    EXPECT_EQ(a.getTotalSize(), 7u);
    // Same priority as the framed entry; being newer, it comes first.
    ASSERT_TRUE(a.addRaw(reinterpret_cast<const unsigned char*>("raw"), 3, 10));
    // Empty text still gets the two framing bytes; priority 5 puts it last.
    ASSERT_TRUE(add(a, "", 5, AggregatePersistence::Kept, true));
    // 3 raw + 7 framed + 2 empty-frame bytes = 12.
    EXPECT_EQ(joined(a), "raw\x1bPcla;\r\x1b\r");
    // A null pointer or a negative length is refused, and the total stays 12.
    EXPECT_FALSE(a.add(nullptr, 3, 1, AggregatePersistence::Kept, false));
    EXPECT_FALSE(a.add(reinterpret_cast<const unsigned char*>("x"), -1, 1, AggregatePersistence::Kept, false));
    EXPECT_EQ(a.getTotalSize(), 12u);
}

TEST(Aggregator, RemoveMortalTakesEveryOnceEntryWhereverItStands)
{
    InternalBufferAggregator a;
    ASSERT_TRUE(add(a, "kept1", 100));
    // Once entries at the head (900), in the middle (50) and at the tail (1) of the priority
    // order.
    ASSERT_TRUE(add(a, "once-head", 900, AggregatePersistence::Once));
    ASSERT_TRUE(add(a, "once-mid", 50, AggregatePersistence::Once));
    ASSERT_TRUE(add(a, "kept2", 10));
    ASSERT_TRUE(add(a, "once-tail", 1, AggregatePersistence::Once));
    tavtest::PrnLogCapture capture;
    a.RemoveMortal();
    // One node free logged for each of the three Once entries.
    EXPECT_EQ(capture.linesWith("[InternalBufferAggregator::RemoveMortal] [MEM] [AggregatorNode FREE - \tPTR: ").size(), 3u);
    EXPECT_EQ(entries(a), (std::vector<std::string>{"kept1", "kept2"}));
    // Only the two Kept entries of 5 bytes each remain.
    EXPECT_EQ(a.getTotalSize(), 10u);
    // Same priority as kept1, so the newer entry leads the join.
    ASSERT_TRUE(add(a, "new", 100));
    EXPECT_EQ(joined(a), "newkept1kept2");
}

TEST(Aggregator, FailedAllocationChangesNothing)
{
    InternalBufferAggregator a;
    ASSERT_TRUE(add(a, "kept", 100));
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    // failFrom(n) makes allocations fail from the n-th one on, so 0 fails the next one;
    // failFrom(-1) at the end lifts it.
    Allocator::failFrom(0);
    EXPECT_FALSE(add(a, "lost", 200));
    // The failed add frees its node, logging one line at warning level; the list and the total are
    // as before.
    EXPECT_EQ(capture.linesWith("[InternalBufferAggregator::add] [AggregatorNode FREE - \tPTR: ").size(), 1u);
    EXPECT_EQ(entries(a), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(a.getTotalSize(), 4u);
    Allocator::failFrom(0);
    unsigned int size = 7;
    // A join that cannot allocate returns null and sets the size to 0.
    EXPECT_EQ(a.join(&size), nullptr);
    EXPECT_EQ(size, 0u);
    Allocator::failFrom(-1);
}

TEST(Aggregator, EightPlacesClearedAndRenewed)
{
    // One restricted aggregator per printing tag 0 to 7.
    ExternalBufferAggregator all;
    for (int tag = 0; tag < 8; ++tag)
        ASSERT_NE(all.taggedRestrictedAggregator(static_cast<type::PrintingTagsType>(tag)), nullptr) << tag;
    // InvalidTag and -1 lie outside the eight places and give null.
    EXPECT_EQ(all.taggedRestrictedAggregator(type::InvalidTag), nullptr);
    EXPECT_EQ(all.taggedRestrictedAggregator(static_cast<type::PrintingTagsType>(-1)), nullptr);

    ASSERT_TRUE(add(*all.taggedRestrictedAggregator(type::CH), "card", 1));
    ASSERT_TRUE(add(*all.taggedRestrictedAggregator(type::DH), "doc", 1));
    // Clearing drops a tag's aggregator, even one never used (DT); InvalidTag is ignored.
    all.clear(type::DH);
    all.clear(type::DT);
    all.clear(type::InvalidTag);
    EXPECT_EQ(all.taggedRestrictedAggregator(type::DH), nullptr);
    EXPECT_EQ(all.taggedRestrictedAggregator(type::DT), nullptr);
    // CH is untouched: "card" is 4 bytes.
    EXPECT_EQ(all.taggedRestrictedAggregator(type::CH)->getTotalSize(), 4u);

    // cleanUp renews all eight places as empty aggregators.
    all.cleanUp();
    for (int tag = 0; tag < 8; ++tag) {
        const auto* a = all.taggedRestrictedAggregator(static_cast<type::PrintingTagsType>(tag));
        ASSERT_NE(a, nullptr) << tag;
        EXPECT_EQ(a->getTotalSize(), 0u) << tag;
    }
}
