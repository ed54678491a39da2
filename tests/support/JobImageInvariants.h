// What a print job's bitmap parser must hold for any bytes, shared by the
// hostile-input test and the fuzz target: a true answer means the pixel bytes
// lie inside the buffer and cover every row the header declares, computed here
// again from the header by a plain reading in wide arithmetic, and a BMP
// file's header fault (a rule of the raster processor's) named exactly when
// there is one. The image text sent to the local
// service is checked the same way.
#pragma once

#include "logging/Base64Utils.h"
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "src/print/BmpParser.h"
#include "src/print/TavSrvPrintSession.h"
#include "support/BitmapFiles.h"

#include <cstdint>
#include <string>
#include <vector>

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
    if (bmp && (p.badField == nullptr) != bmpHeaderFault(bytes).empty())
        return p.badField == nullptr ? "named no header fault in a file with " + bmpHeaderFault(bytes)
                                     : std::string("named a header fault in a file without one");
    if (!bmp && (begin != 12 || uint64_t(p.size) + 12 != bytes.size()))
        return "raw rows do not end the buffer";
    // The grey mask a UV panel reads: one byte a pixel, every row, for the
    // depths it takes (the palette read within the file).
    std::vector<unsigned char> grey;
    const bool greyed = p.greyRows(grey);
    const bool takes = p.bpp == 1 || p.bpp == 4 || p.bpp == 8 || p.bpp == 24;
    if (greyed && !takes)
        return "a grey mask of a depth it does not take";
    if (!greyed && takes && tavprn::processor::raw::graphic::MediaDefinition::withinCap(uint64_t(p.width), height))
        return "no grey mask of a depth it takes";
    if (greyed && grey.size() != (uint64_t(p.width) + 3) / 4 * 4 * height)
        return "grey rows of another size";
    return "";
}

/// An empty text when the service's image text of `bytes` keeps the rules,
/// else what it broke: nothing for bytes the parser refuses; a raw 1- or
/// 8-bit bitmap as a BMP file of the same geometry and rows; any other image
/// byte for byte.
inline std::string serviceImageTextFault(const std::string& bytes)
{
    const std::string text = tavrel::TavSrvPrintSession::_toBase64Data(tavrel::ImageBytes(bytes.begin(), bytes.end()));
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    tavrel::BmpParser p;
    if (!p.parse(at, bytes.size()))
        return text.empty() ? "" : "sent bytes the parser refuses";
    if (text.rfind("base64:", 0) != 0)
        return "no \"base64:\" text for an image";
    const std::string sent = tavcore::Base64Utils::decode(text.substr(7));
    if (tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(sent.data()), sent.size()) !=
        text.substr(7))
        return "not one standard Base64 text";
    if (!p.isRaw || (p.bpp != 1 && p.bpp != 8))
        return sent == bytes ? "" : "changed an image sent as it is";
    tavrel::BmpParser file;
    if (!file.parse(reinterpret_cast<const unsigned char*>(sent.data()), sent.size()) || file.isRaw)
        return "a raw bitmap not sent as a BMP file";
    if (file.width != p.width || file.height != p.height || file.bpp != p.bpp)
        return "a raw bitmap sent with another geometry";
    if (std::string(reinterpret_cast<const char*>(file.data), file.size) != bytes.substr(12))
        return "a raw bitmap sent with other rows";
    return "";
}

} // namespace tavtest
