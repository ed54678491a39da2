// Little-endian 32-bit fields of the bundles.
#pragma once

#include <cstdint>

namespace tavprn::bundle {

// Writes the lowest byte first, so 0x12345678 becomes 78 56 34 12 in at[0..3]; the caller provides
// four writable bytes.
inline void putU32(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

// Reassembles four bytes written by putU32, lowest first: 78 56 34 12 gives 0x12345678.
inline uint32_t getU32(const unsigned char* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace tavprn::bundle
