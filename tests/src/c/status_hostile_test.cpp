// Hostile texts and arguments for the exported status conversions: the text
// form read back into the record, the record printed into buffers of every
// size, and flag tests with any integer a C caller may pass.
#include "tavrel/tavrel_status.h"

#include "support/HostileInput.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kInputs = 20000;

bool sameRecord(const tavrel_status_s& a, const tavrel_status_s& b)
{
    return a.cfg == b.cfg && a.inf == b.inf && a.war == b.war && a.err == b.err && a.ex1 == b.ex1 &&
           a.ex2 == b.ex2 && a.ex3 == b.ex3 && a.ex4 == b.ex4 && a.sid == b.sid;
}

} // namespace

TEST(StatusExportsHostile, TextIsReadOrRefusedAndWhatIsReadPrintsBackTheSame)
{
    const std::vector<std::string> samples = {
        "01020304A0B0C0D000000001FFFFFFFFE0000001E0000002E0000003E0000004:65535",
        "11111111222222223333333344444444AAAAAAAA:9",
        "8C000000000000008000020020000001:0",
    };
    int accepted = 0;
    tavtest::forEachHostileInput(samples, kInputs, [&](const std::string& input) {
        tavrel_status_s record;
        std::memset(&record, 0xA5, sizeof record);
        const tavrel_status_s untouched = record;
        const int ok = tavrel_status_from_string(input.c_str(), &record);
        ASSERT_TRUE(ok == 0 || ok == 1);
        if (ok == 0) {
            EXPECT_TRUE(sameRecord(record, untouched)) << "a refused text changed the record";
            return;
        }
        ++accepted;
        char text[128];
        const int64_t length = tavrel_status_to_string(&record, text, sizeof text);
        ASSERT_GT(length, 0);
        ASSERT_LT(length, static_cast<int64_t>(sizeof text));
        ASSERT_EQ(std::strlen(text), static_cast<std::size_t>(length));
        tavrel_status_s again{};
        ASSERT_EQ(tavrel_status_from_string(text, &again), 1) << text;
        EXPECT_TRUE(sameRecord(again, record)) << input << " -> " << text;
    });
    EXPECT_GT(accepted, 1000);
}

TEST(StatusExportsHostile, PrintingStaysWithinTheBufferAndIsTerminated)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        tavrel_status_s record;
        uint32_t* words[] = {&record.cfg, &record.inf, &record.war, &record.err,
                             &record.ex1, &record.ex2, &record.ex3, &record.ex4};
        for (uint32_t* w : words)
            *w = static_cast<uint32_t>(rng());
        record.sid = static_cast<uint16_t>(rng());
        const int64_t needed = tavrel_status_to_string(&record, nullptr, 0);
        ASSERT_GT(needed, 64); // eight words, ':' and at least one digit, then the NUL
        const std::size_t size = rng() % 96;
        // Guard bytes on both sides of the caller's buffer.
        std::vector<char> area(size + 32, '\x5A');
        char* buffer = area.data() + 16;
        const int64_t rc = tavrel_status_to_string(&record, buffer, size);
        if (size == 0) {
            EXPECT_EQ(rc, needed);
        } else {
            EXPECT_EQ(rc, needed - 1);
            const std::size_t kept = std::min<std::size_t>(size - 1, static_cast<std::size_t>(needed - 1));
            EXPECT_EQ(buffer[kept], '\0');
            EXPECT_EQ(std::strlen(buffer), kept);
        }
        for (std::size_t g = 0; g < 16; ++g) {
            ASSERT_EQ(area[g], '\x5A') << "written before the buffer";
            ASSERT_EQ(area[16 + size + g], '\x5A') << "written past the buffer of " << size;
        }
    }
}

TEST(StatusExportsHostile, AnyFlagOrMaskAnswersZeroOrOne)
{
    // Called the way a C program calls them: any int where the header says an
    // enumeration (through the shared library, as a C caller links it).
    using IsOn = int(const tavrel_status_s*, int);
    IsOn* const isOn = tavtest::sharedFunction<IsOn>("tavrel_status_is_on");
    IsOn* const extensions[] = {
        tavtest::sharedFunction<IsOn>("tavrel_status_is_on_ex1"),
        tavtest::sharedFunction<IsOn>("tavrel_status_is_on_ex2"),
        tavtest::sharedFunction<IsOn>("tavrel_status_is_on_ex3"),
        tavtest::sharedFunction<IsOn>("tavrel_status_is_on_ex4"),
    };
    ASSERT_NE(isOn, nullptr);
    for (IsOn* f : extensions)
        ASSERT_NE(f, nullptr);
    std::mt19937 rng(11);
    tavrel_status_s record;
    std::memset(&record, 0xFF, sizeof record);
    // Every unknown mask is logged: fewer calls than the pure readers get.
    for (int i = 0; i < kInputs / 4; ++i) {
        int value = static_cast<int>(rng());
        if (i % 4 == 0)
            value = static_cast<int>(rng() % 600) - 100; // near the valid ids
        if (i % 4 == 1)
            value = static_cast<int>(uint32_t{1} << (rng() % 32)); // single-bit masks
        const int on = isOn(&record, value);
        ASSERT_EQ(on, value >= 0 && value < 256 ? 1 : 0) << value;
        ASSERT_EQ(isOn(nullptr, value), 0);
        for (IsOn* f : extensions) {
            const int m = f(&record, value);
            ASSERT_TRUE(m == 0 || m == 1) << value;
        }
    }
}
