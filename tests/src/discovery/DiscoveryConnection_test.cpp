// Decoding of discovery reply records: whole records and the field readers.
#include "peers/discovery/DiscoveryPrinters.h"
#include "src/discovery/DiscoveryConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using tavrel::DiscoveryConnection;
namespace rec = tavtest::discoveryrecord;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected values of one decoded record, with the texts held as std::string so they compare by
// content; the defaults match the all-zero record that decode starts from.
struct Expected {
    Expected(int version_ = 0, int value16_ = 0, std::string text1_ = "", std::string text2_ = "",
             std::string text3_ = "", std::string ip_ = "", bool flag_ = false, int value8_ = 0)
        : version(version_), value16(value16_), text1(std::move(text1_)), text2(std::move(text2_)),
          text3(std::move(text3_)), ip(std::move(ip_)), flag(flag_), value8(value8_)
    {
    }
    int version;
    int value16;
    std::string text1, text2, text3, ip;
    bool flag;
    int value8;
};

// The record of the example: version 1, 7, "ABC", "", "", 10.0.0.5, true.
const Bytes kExample = {0x02, 0x00, 0x01, 0x02, 0x00, 0x07, 0x04, 0x41, 0x42, 0x43, 0x00,
                        0x01, 0x00, 0x01, 0x00, 0x04, 0x0A, 0x00, 0x00, 0x05, 0x01, 0x01};

// Byte 2 is the low value byte of the leading two-byte version field, so this turns the example
// into version 2 with nothing else changed; a version 2 record then needs one more one-byte field
// to succeed.
Bytes withVersion2(Bytes bytes)
{
    bytes[2] = 0x02;
    return bytes;
}

// Appends b to a, used to add trailing fields to a record.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The record is zeroed first, so the fields a failing decode never reaches compare equal to
// Expected's defaults.
bool decode(const Bytes& bytes, tavrel_netdevice_s& record)
{
    std::memset(&record, 0, sizeof record);
    std::vector<char> buffer(bytes.begin(), bytes.end());
    // Only the original size is passed; the 0x7F padding means a reader that runs past it would
    // pick up non-zero bytes and produce wrong values.
    buffer.resize(buffer.size() + 8, '\x7F'); // bytes past the end must not be read
    return DiscoveryConnection::decodeBuffer(&record, buffer.data(), static_cast<int>(bytes.size()));
}

void expectRecord(const tavrel_netdevice_s& r, const Expected& e, const std::string& name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(r.version, e.version);
    EXPECT_EQ(r.value16, e.value16);
    EXPECT_EQ(r.text1, e.text1);
    EXPECT_EQ(r.text2, e.text2);
    EXPECT_EQ(r.text3, e.text3);
    EXPECT_EQ(r.ipAddress, e.ip);
    EXPECT_EQ(r.flag, e.flag);
    EXPECT_EQ(r.value8, e.value8);
    // Every text ends within its field, and what follows the text stays zero.
    const auto zeroTail = [](const char* field, std::size_t size) {
        const std::size_t len = strnlen(field, size);
        if (len >= size)
            return false;
        for (std::size_t i = len; i < size; ++i)
            if (field[i] != 0)
                return false;
        return true;
    };
    EXPECT_TRUE(zeroTail(r.text1, sizeof r.text1));
    EXPECT_TRUE(zeroTail(r.text2, sizeof r.text2));
    EXPECT_TRUE(zeroTail(r.text3, sizeof r.text3));
    EXPECT_TRUE(zeroTail(r.ipAddress, sizeof r.ipAddress));
}

} // namespace

TEST(DiscoveryRecord, DecodesWholeRecords)
{
    const std::string long1(200, 'L');
    const std::string long3(40, 'T');
    Bytes ipFive = kExample;
    ipFive[15] = 0x05; // L = 5 for the IPv4 field
    Bytes flagTwo = kExample;
    // Index 21 is the last byte, the flag's value: 0x02 decodes as false and the record still
    // succeeds.
    flagTwo[21] = 0x02;
    // A failing decode keeps the fields read before the bad one: with the IPv4 length changed,
    // version 1, 7 and the texts remain while ip and flag stay empty.
    struct Case {
        const char* name;
        Bytes bytes;
        bool result;
        Expected expected;
    } cases[] = {
        {"example", kExample, true, {1, 7, "ABC", "", "", "10.0.0.5", true, 0}},
        {"version 2", withVersion2(kExample) + Bytes{0x01, 0x2A}, true, {2, 7, "ABC", "", "", "10.0.0.5", true, 42}},
        {"version 2 without value8", withVersion2(kExample), false, {2, 7, "ABC", "", "", "10.0.0.5", true, 0}},
        {"version 1 ignores more", kExample + Bytes{0x01, 0x2A}, true, {1, 7, "ABC", "", "", "10.0.0.5", true, 0}},
        {"flag byte 02", flagTwo, true, {1, 7, "ABC", "", "", "10.0.0.5", false, 0}},
        {"IPv4 with L 5", ipFive, false, {1, 7, "ABC", "", "", "", false, 0}},
        {"flag cut off", Bytes(kExample.begin(), kExample.end() - 1), false,
         {1, 7, "ABC", "", "", "10.0.0.5", false, 0}},
        {"empty", {}, true, Expected()},
        {"first byte not 2", {0x01, 0x01}, false, Expected()},
        {"version cut off", {0x02, 0x00}, false, Expected()},
        {"version 0", {0x02, 0x00, 0x00, 0x02, 0x00, 0x07}, false, Expected()},
        {"version 3", {0x02, 0x00, 0x03, 0x02, 0x00, 0x07, 0x04, 0x41, 0x42, 0x43, 0x00}, false, {3}},
        {"text with L 0", rec::join({rec::twoByteInt(1), rec::twoByteInt(9), {0x00}, rec::text("X")}), false, {1, 9}},
        {"text past the end", rec::join({rec::twoByteInt(1), rec::twoByteInt(9), {0x09, 'A', 'B', 0}}), false, {1, 9}},
        {"text without NUL",
         rec::join({rec::twoByteInt(1), rec::twoByteInt(9), {0x04, 'A', 'B', 'C', 'D'}, rec::text("E"),
                    rec::text("F"), rec::ipv4(1, 2, 3, 4), rec::boolean(1)}),
         true,
         {1, 9, "ABCD", "E", "F", "1.2.3.4", true}},
        {"NUL inside the value bytes",
         rec::join({rec::twoByteInt(1), rec::twoByteInt(9), {0x05, 'A', 'B', 0, 'C', 'D'}, rec::text("E"),
                    rec::text("F"), rec::ipv4(1, 2, 3, 4), rec::boolean(1)}),
         true,
         {1, 9, "AB", "E", "F", "1.2.3.4", true}},
        {"texts longer than their fields", rec::make(1, 65535, long1, long1, long3, "255.255.255.255", true), true,
         {1, 65535, long1.substr(0, 127), long1.substr(0, 127), long3.substr(0, 31), "255.255.255.255", true}},
    };
    // An empty input succeeds and leaves the all-zero record; overlong texts are cut to 127 and 31
    // characters with the terminating NUL kept inside each field.
    for (const Case& c : cases) {
        tavrel_netdevice_s record;
        EXPECT_EQ(decode(c.bytes, record), c.result) << c.name;
        expectRecord(record, c.expected, c.name);
    }
}

TEST(DiscoveryRecord, FieldReadersAnswerTheNextPositionOrZero)
{
    unsigned char two[] = {0x02, 0x12, 0x34, 0x01, 0xFF};
    int value = -1;
    // A length byte of 2 is followed by the big-endian value 0x12 0x34, giving 0x1234; the result
    // is the position after the value, 3.
    EXPECT_EQ(DiscoveryConnection::parseTwoByteInt(value, 0, two, 5), 3);
    EXPECT_EQ(value, 0x1234);
    // At position 3 the length byte is 1 and the value 0xFF reads as 255, ending at 5.
    EXPECT_EQ(DiscoveryConnection::parseOneByteInt(value, 3, two, 5), 5);
    EXPECT_EQ(value, 255);
    value = -1;
    // The last value byte at the end of the received bytes, a wrong L, a position out of the buffer.
    EXPECT_EQ(DiscoveryConnection::parseTwoByteInt(value, 0, two, 2), 0);
    // At position 0 the length byte is 2, not 1, so the one-byte reader refuses it.
    EXPECT_EQ(DiscoveryConnection::parseOneByteInt(value, 0, two, 5), 0);
    EXPECT_EQ(DiscoveryConnection::parseTwoByteInt(value, 5, two, 5), 0);
    EXPECT_EQ(DiscoveryConnection::parseTwoByteInt(value, -1, two, 5), 0);
    EXPECT_EQ(value, -1) << "a malformed field writes nothing";

    // The bytes 01 01 read as true, 01 00 as false, and the 02 at position 4 is a wrong length, so
    // that read fails.
    char boolean[] = {0x01, 0x01, 0x01, 0x00, 0x02, 0x00, 0x01};
    bool flag = false;
    EXPECT_EQ(DiscoveryConnection::parseBool(flag, 0, boolean, 7), 2);
    EXPECT_TRUE(flag);
    EXPECT_EQ(DiscoveryConnection::parseBool(flag, 2, boolean, 7), 4);
    EXPECT_FALSE(flag);
    EXPECT_EQ(DiscoveryConnection::parseBool(flag, 4, boolean, 7), 0);

    // A length byte of 4 then four bytes printed as dotted decimal; at position 5 the length is 3,
    // so the address is refused.
    unsigned char ip[] = {0x04, 192, 168, 1, 254, 0x03, 1, 2, 3};
    char address[32];
    std::memset(address, 'x', sizeof address);
    EXPECT_EQ(DiscoveryConnection::parseIPAddress(address, 0, ip, 9), 5);
    EXPECT_STREQ(address, "192.168.1.254");
    EXPECT_EQ(DiscoveryConnection::parseIPAddress(address, 5, ip, 9), 0);

    char text[] = {0x03, 'H', 'i', 0x00, 0x02, 'Z', 'Z'};
    char small[2];
    std::memset(small, 'x', sizeof small);
    // Three value bytes are consumed even though the two-byte buffer keeps only "H" and its NUL,
    // so the result is still 4.
    EXPECT_EQ(DiscoveryConnection::parseString(small, sizeof small, 0, text, 7), 4);
    EXPECT_STREQ(small, "H");
    char wide[8];
    // With a length of 6 the second 'Z' is not among the received bytes, so the text is refused.
    EXPECT_EQ(DiscoveryConnection::parseString(wide, sizeof wide, 4, text, 6), 0) << "value bytes past the end";
    // Two value bytes with no NUL of their own still come out terminated, ending at 7.
    EXPECT_EQ(DiscoveryConnection::parseString(wide, sizeof wide, 4, text, 7), 7);
    EXPECT_STREQ(wide, "ZZ");
}
