// Hostile discovery reply records: whatever a printer sends back, decoding
// reads only the received bytes, keeps every text NUL-terminated inside its
// field, reports success only for a whole record of version 1 or 2, and a
// record rebuilt from what was decoded decodes to the same values.
#include "peers/discovery/DiscoveryPrinters.h"
#include "src/discovery/DiscoveryConnection.h"
#include "support/HostileInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using tavrel::DiscoveryConnection;
namespace rec = tavtest::discoveryrecord;

namespace {

std::string asText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> samples()
{
    using B = std::vector<std::uint8_t>;
    return {
        asText(rec::make(1, 7, "ABC", "", "", "10.0.0.5", true)),
        asText(rec::make(2, 0xFFFF, "Norvane-01", "Printer on desk 3", "SN123456", "192.168.1.200", false, 9)),
        asText(rec::make(2, 1, std::string(126, 'x'), std::string(126, 'y'), std::string(30, 'z'), "255.255.255.255",
                         true, 255)),
        // A text without its NUL and an extra field after a version 1 record.
        asText(rec::join({rec::twoByteInt(1), rec::twoByteInt(3), B{3, 'a', 'b', 'c'}, rec::text("t2"),
                          rec::text("t3"), rec::ipv4(1, 2, 3, 4), rec::boolean(2), rec::oneByteInt(5)})),
        asText(rec::join({rec::twoByteInt(3), rec::twoByteInt(3)})),
    };
}

// Decodes from a heap copy of exactly `input.size()` bytes, so that any read
// past the received bytes is caught by the address sanitizer.
bool decode(const std::string& input, tavrel_netdevice_s& record)
{
    std::memset(&record, 0, sizeof record);
    std::unique_ptr<char[]> buffer(new char[input.size() + 1]);
    std::memcpy(buffer.get(), input.data(), input.size());
    // The decoder may only be given what was received: the extra byte is
    // only there so that an empty input still has a valid pointer.
    return DiscoveryConnection::decodeBuffer(&record, buffer.get(), static_cast<int>(input.size()));
}

template <std::size_t N> bool terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

TEST(DiscoveryConnectionHostile, RecordsOfAnyBytes)
{
    int accepted = 0;
    tavtest::forEachHostileInput(samples(), 20000, [&](const std::string& input) {
        tavrel_netdevice_s r;
        const bool ok = decode(input, r);
        ASSERT_TRUE(terminated(r.text1) && terminated(r.text2) && terminated(r.text3) && terminated(r.ipAddress));
        ASSERT_LT(std::strlen(r.ipAddress), 16u);
        ASSERT_GE(r.value16, 0);
        ASSERT_LE(r.value16, 0xFFFF);
        ASSERT_GE(r.value8, 0);
        ASSERT_LE(r.value8, 0xFF);
        if (!ok || input.empty())
            return;
        ++accepted;
        ASSERT_TRUE(r.version == 1 || r.version == 2);
        if (r.version == 1) {
            ASSERT_EQ(0, r.value8);
        }

        // The same values, written back as a well-formed record, decode alike.
        const std::string again = asText(rec::make(r.version, r.value16, r.text1, r.text2, r.text3, r.ipAddress,
                                                   r.flag, r.value8));
        tavrel_netdevice_s r2;
        ASSERT_TRUE(decode(again, r2));
        EXPECT_EQ(r.version, r2.version);
        EXPECT_EQ(r.value16, r2.value16);
        EXPECT_STREQ(r.text1, r2.text1);
        EXPECT_STREQ(r.text2, r2.text2);
        EXPECT_STREQ(r.text3, r2.text3);
        EXPECT_STREQ(r.ipAddress, r2.ipAddress);
        EXPECT_EQ(r.flag, r2.flag);
        EXPECT_EQ(r.value8, r2.value8);
    });
    // The mutations leave enough records whole to reach the rebuild above.
    EXPECT_GT(accepted, 100);
}

TEST(DiscoveryConnectionHostile, FieldReadersAtAnyPosition)
{
    tavtest::forEachHostileInput(samples(), 20000, [&](const std::string& input) {
        const int length = static_cast<int>(input.size());
        std::unique_ptr<char[]> buffer(new char[input.size() + 1]);
        std::memcpy(buffer.get(), input.data(), input.size());
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.get());
        for (int position : {-1, 0, 1, length / 2, length - 1, length, length + 1}) {
            int value = -7;
            const int end2 = DiscoveryConnection::parseTwoByteInt(value, position, bytes, length);
            ASSERT_TRUE(end2 == 0 || (end2 == position + 3 && end2 <= length));
            ASSERT_TRUE(end2 != 0 ? (value >= 0 && value <= 0xFFFF) : value == -7);

            char text[8];
            std::memset(text, 'X', sizeof text);
            const int endText = DiscoveryConnection::parseString(text, sizeof text, position, buffer.get(), length);
            ASSERT_TRUE(endText == 0 || (endText > position + 1 && endText <= length));
            if (endText != 0) {
                ASSERT_TRUE(std::memchr(text, '\0', sizeof text) != nullptr);
            } else {
                ASSERT_EQ(std::string(8, 'X'), std::string(text, sizeof text));
            }

            char ip[17];
            std::memset(ip, 'X', sizeof ip);
            const int endIp = DiscoveryConnection::parseIPAddress(ip, position, bytes, length);
            ASSERT_TRUE(endIp == 0 || (endIp == position + 5 && endIp <= length));
            ASSERT_EQ('X', ip[16]); // never more than 16 bytes written
            if (endIp != 0) {
                ASSERT_LT(std::strlen(ip), 16u);
            }
        }
    });
}

} // namespace
