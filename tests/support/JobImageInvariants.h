// What a print job's bitmap parser must hold for any bytes, shared by the
// hostile-input test and the fuzz target: a true answer means the pixel bytes
// lie inside the buffer and cover every row the header declares, computed here
// again from the header by a plain reading in wide arithmetic.
#pragma once

#include "src/print/BmpParser.h"

#include <cstdint>
#include <string>

namespace tavtest {

/// An empty text when the parser's answer on `bytes` keeps the rules, else
/// what it broke.
inline std::string jobImageFault(const std::string& bytes)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    auto u32 = [&](std::size_t i) {
        return uint64_t(at[i]) | uint64_t(at[i + 1]) << 8 | uint64_t(at[i + 2]) << 16 | uint64_t(at[i + 3]) << 24;
    };
    tavrel::BmpParser p;
    if (!p.parse(at, bytes.size()))
        return "";
    if (p.width <= 0 || p.height == 0 || p.bpp == 0 || p.bpp > 32)
        return "accepted a bad geometry";
    const bool bmp = bytes.size() > 54 && bytes[0] == 'B' && bytes[1] == 'M';
    if (bmp == p.isRaw)
        return "read the wrong form";
    const uint64_t rowBytes = (uint64_t(p.width) * p.bpp + 31) / 32 * 4;
    const uint64_t height = p.height < 0 ? uint64_t(-int64_t(p.height)) : uint64_t(p.height);
    const uint64_t begin = uint64_t(p.data - at);
    if (p.data < at || begin > bytes.size() || p.size > bytes.size() - begin)
        return "pixels outside the buffer";
    if (uint64_t(p.size) < rowBytes * height)
        return "fewer pixel bytes than the rows need";
    if (bmp && begin != u32(10))
        return "pixels not at the header's offset";
    if (!bmp && (begin != 12 || uint64_t(p.size) + 12 != bytes.size()))
        return "raw rows do not end the buffer";
    return "";
}

} // namespace tavtest
