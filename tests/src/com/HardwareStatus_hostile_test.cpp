// Hostile status replies: the binary status block that follows every reply,
// the hexadecimal "Rpst" text and the "words:session" text form, built from
// real blocks and texts and then cut, changed, stretched and spliced.
#include "src/com/HardwareStatus.h"

#include "peers/tav/TavPrinterEngine.h"
#include "support/HostileInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace HardwareStatus_hostile_test {

using namespace tavrel;

namespace {

constexpr int kInputs = 20000;

uint32_t be32(const std::string& s, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

/// Real status blocks as the simulated printer sends them (0 to 4 extensions).
std::vector<std::string> blockSamples()
{
    std::vector<std::string> samples;
    tavsim::TavPrinterEngine printer;
    const uint32_t words[] = {0x8C000000, 0x01020304, 0x80000200, 0x20000001,
                              0xDEADBEEF, 0x00800000, 0x80000020, 0xFFFFFFFF};
    for (int w = tavsim::CFG; w < tavsim::WORD_COUNT; ++w)
        printer.setWord(static_cast<tavsim::Word>(w), words[w]);
    for (int count = 0; count <= 4; ++count) {
        printer.setExtensionCount(count);
        printer.setSession(static_cast<uint16_t>(count == 2 ? 2 : 4321 * count));
        samples.push_back(printer.statusBlock());
    }
    return samples;
}

std::vector<std::string> textSamples()
{
    return {
        "01020304A0B0C0D000000001FFFFFFFFE0000001E0000002E0000003E0000004:65535",
        "11111111222222223333333344444444AAAAAAAA:9",
        "8C000000000000008000020020000001:0",
        "0000000100000002000000030000000A00000011000000120000001300000014:2",
        "deadbeef00000000000000008000000000000000000000000000000000000000:1234",
        "1234567 -0000001 zzzzzzzz00000000:0",
    };
}

} // namespace

TEST(HardwareStatusHostile, BinaryBlockIsReadWithinItsSizeAndOnlyWhenWellFormed)
{
    int accepted = 0;
    tavtest::forEachHostileInput(blockSamples(), kInputs, [&](const std::string& input) {
        // An exact-size heap copy: a read past the end is caught by the sanitizer.
        std::vector<char> data(input.begin(), input.end());
        TavHwStatus s;
        const bool ok = s.setData(data.empty() ? nullptr : data.data(), data.size());
        const auto* p = reinterpret_cast<const unsigned char*>(input.data());
        const bool wellFormed = input.size() >= 20 && p[0] == 16 && p[17] == 2;
        ASSERT_EQ(ok, wellFormed);
        if (!ok)
            return;
        ++accepted;
        EXPECT_EQ(s.word(HardwareStatus::CFG), be32(input, 1));
        EXPECT_EQ(s.word(HardwareStatus::INF), be32(input, 5));
        EXPECT_EQ(s.word(HardwareStatus::WAR), be32(input, 9));
        EXPECT_EQ(s.word(HardwareStatus::ERR), be32(input, 13));
        EXPECT_EQ(s.session(), (p[18] << 8) | p[19]);
        EXPECT_EQ(s.extensionCount(), 4u);
        // Extensions are taken in order while each is complete and says 4 bytes.
        bool more = true;
        for (int k = 0; k < 4; ++k) {
            const std::size_t at = 20 + 5 * static_cast<std::size_t>(k);
            more = more && input.size() >= at + 5 && p[at] == 4;
            const auto w = static_cast<HardwareStatus::Word>(HardwareStatus::EX1 + k);
            EXPECT_EQ(s.word(w), more ? be32(input, at + 1) : 0u) << "extension " << k;
        }
        EXPECT_EQ(s.word(HardwareStatus::ESV), 0u);
    });
    EXPECT_GT(accepted, 100); // the mutations still reach the word reads
}

TEST(HardwareStatusHostile, TextFormIsReadGroupByGroupAndRoundTrips)
{
    int accepted = 0;
    tavtest::forEachHostileInput(textSamples(), kInputs, [&](const std::string& input) {
        TavHwStatus s;
        const bool ok = s.setString(input.c_str());
        // The text ends at its first NUL; the words end at the first ':'.
        const std::string text(input.c_str());
        const std::size_t colon = text.find(':');
        const std::string words = colon == std::string::npos ? "" : text.substr(0, colon);
        const bool expected = colon != std::string::npos && words.size() >= 32;
        ASSERT_EQ(ok, expected) << text;
        if (!ok)
            return;
        ++accepted;
        const std::size_t used = std::min<std::size_t>(words.size(), 64);
        EXPECT_EQ(s.extensionCount(), std::min<std::size_t>(4, (used - 32 + 7) / 8));
        // Each word comes from its own group of eight characters only.
        const std::string cfg = words.substr(0, 8);
        EXPECT_EQ(s.word(HardwareStatus::CFG), static_cast<uint32_t>(std::strtoul(cfg.c_str(), nullptr, 16)));
        const std::string err = words.substr(24, 8);
        EXPECT_EQ(s.word(HardwareStatus::ERR), static_cast<uint32_t>(std::strtoul(err.c_str(), nullptr, 16)));
        for (uint32_t k = s.extensionCount(); k < 4; ++k)
            EXPECT_EQ(s.word(static_cast<HardwareStatus::Word>(HardwareStatus::EX1 + k)), 0u);

        // What was read prints back into a text that reads the same.
        const std::string printed = s.toString(true);
        ASSERT_LE(printed.size(), 64u + 1 + 5);
        TavHwStatus again;
        ASSERT_TRUE(again.setString(printed.c_str())) << printed;
        EXPECT_EQ(again, s) << text << " -> " << printed;
    });
    EXPECT_GT(accepted, 1000);
}

TEST(HardwareStatusHostile, HexRepliesKeepTheLengthRuleAndVostralBitsStayInTheTable)
{
    std::vector<std::string> samples = textSamples();
    for (std::string& s : samples)
        s = s.substr(0, s.find(':'));
    tavtest::forEachHostileInput(samples, kInputs, [&](const std::string& input) {
        // The reply buffer of a status request is 256 bytes; here the text is exact.
        const std::string text(input.c_str());
        for (const bool vostral : {false, true}) {
            TavHwStatus s;
            const bool ok = s.setDataHex(text.c_str(), "65536", vostral);
            ASSERT_EQ(ok, text.size() >= 32) << text;
            if (!ok)
                continue;
            EXPECT_LE(s.extensionCount(), 4u);
            EXPECT_EQ(s.session(), 0u); // 65536 wraps to 0 in the 16-bit session
            if (vostral) {
                // Only flags of the translation table can be on: the extension
                // words 2 and 4 carry none of them.
                EXPECT_EQ(s.word(HardwareStatus::EX2), 0u);
                EXPECT_EQ(s.word(HardwareStatus::EX4), 0u);
            }
        }
    });
}

} // namespace HardwareStatus_hostile_test
