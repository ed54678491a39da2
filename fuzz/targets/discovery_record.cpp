// The record a printer sends back to the discovery server: whatever the
// bytes, decoding reads only what was received, keeps every text terminated
// inside its field and the numbers inside their widths, succeeds only for a
// whole record of version 1 or 2, and a record written back from what was
// decoded decodes to the same values. The field readers are fed the same
// bytes at the edges of the buffer.
#include "fuzz/FuzzTarget.h"
#include "src/discovery/DiscoveryConnection.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

using tavrel::DiscoveryConnection;

namespace {

bool decode(const std::string& input, tavrel_netdevice_s& record)
{
    std::memset(&record, 0, sizeof record);
    // An exact-size heap copy: a read past the received bytes is caught.
    std::vector<char> buffer(input.begin(), input.end());
    char none = 0;
    return DiscoveryConnection::decodeBuffer(&record, buffer.empty() ? &none : buffer.data(),
                                             static_cast<int>(buffer.size()));
}

template <std::size_t N> bool terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

/// A well-formed record of the decoded values.
std::string encode(const tavrel_netdevice_s& r)
{
    std::string out;
    const auto field = [&](const std::string& value) {
        out += static_cast<char>(value.size());
        out += value;
    };
    const auto two = [](int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
    field(two(r.version));
    field(two(r.value16));
    for (const char* text : {r.text1, r.text2, r.text3})
        field(std::string(text) + '\0');
    in_addr address{};
    ::inet_pton(AF_INET, r.ipAddress, &address);
    field(std::string(reinterpret_cast<const char*>(&address), 4));
    field(std::string(1, r.flag ? '\1' : '\0'));
    if (r.version == 2)
        field(std::string(1, static_cast<char>(r.value8)));
    return out;
}

void fieldReaders(const std::string& input)
{
    const int length = static_cast<int>(input.size());
    std::vector<char> buffer(input.begin(), input.end());
    buffer.push_back('\0'); // a valid pointer for the empty input, never part of the bytes given
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    for (const int position : {-1, 0, 1, length / 2, length - 1, length, length + 1}) {
        int value = -7;
        const int end2 = DiscoveryConnection::parseTwoByteInt(value, position, bytes, length);
        FUZZ_CHECK(end2 == 0 || (end2 == position + 3 && end2 <= length));
        FUZZ_CHECK(end2 != 0 ? value >= 0 && value <= 0xFFFF : value == -7);

        char text[8];
        std::memset(text, 'X', sizeof text);
        const int endText = DiscoveryConnection::parseString(text, sizeof text, position, buffer.data(), length);
        FUZZ_CHECK(endText == 0 || (endText > position + 1 && endText <= length));
        if (endText != 0)
            FUZZ_CHECK(std::memchr(text, '\0', sizeof text) != nullptr);
        else
            FUZZ_CHECK_EQ(std::string(text, sizeof text), std::string(8, 'X'));

        char ip[17];
        std::memset(ip, 'X', sizeof ip);
        const int endIp = DiscoveryConnection::parseIPAddress(ip, position, bytes, length);
        FUZZ_CHECK(endIp == 0 || (endIp == position + 5 && endIp <= length));
        FUZZ_CHECK_EQ(ip[16], 'X'); // never more than 16 bytes written
        if (endIp != 0)
            FUZZ_CHECK(std::strlen(ip) < 16);
    }
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    fieldReaders(input);

    tavrel_netdevice_s r;
    const bool ok = decode(input, r);
    FUZZ_CHECK(terminated(r.text1) && terminated(r.text2) && terminated(r.text3) && terminated(r.ipAddress));
    FUZZ_CHECK(std::strlen(r.ipAddress) < 16);
    FUZZ_CHECK(r.value16 >= 0 && r.value16 <= 0xFFFF);
    FUZZ_CHECK(r.value8 >= 0 && r.value8 <= 0xFF);
    if (!ok || input.empty())
        return;
    FUZZ_CHECK(r.version == 1 || r.version == 2);
    if (r.version == 1)
        FUZZ_CHECK_EQ(r.value8, 0);

    tavrel_netdevice_s again;
    FUZZ_CHECK(decode(encode(r), again));
    FUZZ_CHECK_EQ(again.version, r.version);
    FUZZ_CHECK_EQ(again.value16, r.value16);
    FUZZ_CHECK_EQ(std::string(again.text1), std::string(r.text1));
    FUZZ_CHECK_EQ(std::string(again.text2), std::string(r.text2));
    FUZZ_CHECK_EQ(std::string(again.text3), std::string(r.text3));
    FUZZ_CHECK_EQ(std::string(again.ipAddress), std::string(r.ipAddress));
    FUZZ_CHECK_EQ(again.flag, r.flag);
    FUZZ_CHECK_EQ(again.value8, r.value8);
}
