/*
 * Encodes bytes as Base64 text in the standard alphabet or its reverse, and decodes
 * standard-alphabet text back. Both directions use compile-time tables: encoding indexes an
 * alphabet by each 6-bit value, and decoding maps each byte to its 6-bit value or -1. encode wraps
 * append, which writes straight into the caller's string.
 */
#include "logging/Base64Utils.h"

#include <array>
#include <cstdint>

namespace tavcore {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entry i holds the standard character at 63 - i, so value 63 encodes as 'A'.
constexpr std::array<char, 64> reversedAlphabet()
{
    std::array<char, 64> out{};
    for (int i = 0; i < 64; ++i)
        out[i] = kStandard[63 - i];
    return out;
}

constexpr std::array<char, 64> kReversed = reversedAlphabet();

/// Position of each byte in the standard alphabet, -1 outside it.
constexpr std::array<int8_t, 256> decodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kStandard[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecode = decodeTable();

} // namespace

std::string Base64Utils::encode(const unsigned char* data, unsigned long size, bool alternate)
{
    std::string text;
    append(text, data, size, alternate);
    return text;
}

void Base64Utils::append(std::string& text, const unsigned char* data, unsigned long size, bool alternate)
{
    if (data == nullptr || size == 0)
        return;
    const char* alphabet = alternate ? kReversed.data() : kStandard;

    const std::size_t start = text.size();
    // Fills the whole output with '=' first, so the tail below writes only its real characters;
    // for size 2, (2 + 2) / 3 * 4 gives 4 characters.
    text.resize(start + (size + 2) / 3 * 4, '=');
    char* out = text.data() + start;
    unsigned long i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t group = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out[0] = alphabet[group >> 18];
        out[1] = alphabet[(group >> 12) & 63];
        out[2] = alphabet[(group >> 6) & 63];
        out[3] = alphabet[group & 63];
        out += 4;
    }
    const unsigned long rest = size - i;
    // For the bytes 'M', 'a' the two-byte branch writes the values 19, 22 and 4, giving "TWE", and
    // the padding left by the resize makes it "TWE=".
    if (rest == 1) {
        out[0] = alphabet[data[i] >> 2];
        out[1] = alphabet[(data[i] & 3) << 4];
    } else if (rest == 2) {
        out[0] = alphabet[data[i] >> 2];
        out[1] = alphabet[((data[i] & 3) << 4) | (data[i + 1] >> 4)];
        out[2] = alphabet[(data[i + 1] & 15) << 2];
    }
}

std::string Base64Utils::decode(const std::string& text)
{
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();

    // Room for each full group plus the at most 2 bytes a trailing group yields; it is trimmed to
    // what was written at the end.
    std::string bytes(length / 4 * 3 + 2, '\0');
    char* out = bytes.data();
    std::size_t i = 0;
    int c[4] = {};
    int have = 0;
    for (; i + 4 <= length; i += 4) {
        c[0] = kDecode[in[i]];
        c[1] = kDecode[in[i + 1]];
        c[2] = kDecode[in[i + 2]];
        c[3] = kDecode[in[i + 3]];
        // A negative entry ("=" or any byte outside the alphabet) leaves i at this group's start,
        // so the loop below scans it again character by character.
        if ((c[0] | c[1] | c[2] | c[3]) < 0)
            break;
        out[0] = static_cast<char>((c[0] << 2) | (c[1] >> 4));
        out[1] = static_cast<char>(((c[1] & 15) << 4) | (c[2] >> 2));
        out[2] = static_cast<char>(((c[2] & 3) << 6) | c[3]);
        out += 3;
    }
    // The last, incomplete group: the characters up to the first one outside the alphabet.
    for (; have < 4 && i + have < length; ++have) {
        c[have] = kDecode[in[i + have]];
        if (c[have] < 0)
            break;
    }
    // One character carries only 6 bits, so have == 1 yields no byte; for "TWE=" have is 3 and two
    // bytes come out.
    if (have >= 2)
        *out++ = static_cast<char>((c[0] << 2) | (c[1] >> 4));
    if (have >= 3)
        *out++ = static_cast<char>(((c[1] & 15) << 4) | (c[2] >> 2));
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

} // namespace tavcore
