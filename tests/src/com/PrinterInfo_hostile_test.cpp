// Hostile numbers in printer replies and cached values: the leading number and
// the digits-only reading checked against the C library's own readers.
#include "src/com/PrinterInfo.h"

#include "support/HostileInput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace PrinterInfo_hostile_test {

using namespace tavrel;

namespace {

constexpr int kInputs = 20000;

const std::vector<std::string> kSamples = {
    "35", "  -12 ", "+7x", "4294967295", "4294967296", "-2147483648", "99999999999999999999999",
    "inserted_head: 1200", "\t\n 0012", "", "1700 ", "1000 1500",
};

} // namespace

TEST(PrinterInfoHostile, LeadingNumberKeepsTheLow32BitsOfWhatStrtollReads)
{
    int compared = 0;
    tavtest::forEachHostileInput(kSamples, kInputs, [&](const std::string& input) {
        // Bytes after a NUL are outside what strtoll sees: stop there for both.
        const std::string text(input.c_str());
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        const uint32_t got = info::leadingNumber(text);
        if (end == text.c_str()) {
            ASSERT_EQ(got, 0u) << text;
        } else if (errno == 0) {
            ASSERT_EQ(got, static_cast<uint32_t>(value)) << text;
            ++compared;
        }
        // Bytes after an embedded NUL never count.
        ASSERT_EQ(info::leadingNumber(std::string_view(input)), got) << input;
    });
    EXPECT_GT(compared, kInputs / 4);
}

TEST(PrinterInfoHostile, DigitsOnlyAcceptsExactlyUnsigned32BitDigitRuns)
{
    tavtest::forEachHostileInput(kSamples, kInputs, [&](const std::string& input) {
        bool digits = true;
        for (const char c : input)
            digits = digits && c >= '0' && c <= '9';
        errno = 0;
        const unsigned long long value = input.empty() ? 0 : std::strtoull(input.c_str(), nullptr, 10);
        const bool fits = digits && errno == 0 && value <= UINT32_MAX;
        uint32_t got = 0xDEADBEEF;
        ASSERT_EQ(info::digitsOnly(input, &got), fits) << input;
        if (fits)
            ASSERT_EQ(got, static_cast<uint32_t>(value)) << input;
        else
            ASSERT_EQ(got, 0xDEADBEEFu) << "a refused text changed the value: " << input;
    });
}

} // namespace PrinterInfo_hostile_test
