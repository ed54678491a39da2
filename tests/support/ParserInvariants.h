// What the callers of the image and panel-data parsers rely on, stated once
// for the hostile-input tests and the fuzz targets: each function runs one
// parser over the bytes and answers an empty text when every invariant
// holds, else the first one broken.
//
//   bitmap parsers   false with an error, nothing available and an empty
//                    raster; or true, no error, landscape or portrait, and a
//                    raster of exactly the size its data type and alignment
//                    give for the media (never more, never less)
//   panel data       true only with error 0, and then with a valid media
//                    when blocks were read; errors from
//                    the list; the second family's rasters of their exact
//                    sizes; 7-bit colour marked only as 4
//   bitmap bundles   nothing with size 0; or the rows inside the bundle,
//                    all there at the depth asked for; or a kept block of
//                    exactly the media's rows
#pragma once

#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/graphic/Resizer.h"
#include "rasterprocessor/input/BmpParsers.h"
#include "rasterprocessor/input/BundleResourceReader.h"
#include "rasterprocessor/input/DbParsers.h"
#include "support/BitmapFiles.h"

#include <memory>
#include <string>

namespace tavtest {

namespace parsers {
using namespace tavprn::processor::raw;
using datamanager::Data;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using graphic::resizer::Resizer;
using input::AbstractCR80BmpParser;
using input::AbstractCR80DBParser;
using input::IGDataParser;
} // namespace parsers

/// The state a bitmap parser left after answering `answer`.
inline std::string bitmapOutcomeFault(parsers::AbstractCR80BmpParser& p, bool answer, parsers::GDMemoryManager& m,
                                      const parsers::MediaDefinition& md)
{
    using namespace parsers;
    if (!answer) {
        if (!p.isOnError())
            return "refused without an error";
        if (p.isDataAvailable() || m.getSize() != 0)
            return "refused but a raster is there";
        return {};
    }
    if (p.isOnError() || !p.isDataAvailable())
        return "loaded with an error or without data";
    const bool portrait = p.getCardOrientation() == tavprn::type::Portrait;
    if (!portrait && p.getCardOrientation() != tavprn::type::Landscape)
        return "orientation";
    if (p.getWidth() != md.Width || p.getHeight() != md.Height)
        return "size after the parse";
    const unsigned bits = p.getDataType() == Data::Color24 ? 24 : (p.getDataType() == Data::Mono1 || p.getDataType() < 6 ? 1 : 8);
    uint64_t expected;
    if (p.getAlignment() == IGDataParser::Packed)
        expected = bits == 24 ? md.colorLength : (bits == 8 ? md.length : datamanager::mono::rasterBytes(md.Width, md.Height));
    else
        expected = Resizer::stride(bits, portrait ? md.Height : md.Width) * (portrait ? md.Width : md.Height);
    if (m.getSize() != expected)
        return "raster of " + std::to_string(m.getSize()) + " bytes, not " + std::to_string(expected);
    return {};
}

/// A BMP file held in memory through a bitmap parser of `family`.
inline std::string bmpFileFault(const std::string& bytes, parsers::PrinterFamily::PrinterFamilyName family,
                                parsers::IGDataParser::AlignmentOutputBuffer alignment, parsers::MediaDefinition md)
{
    using namespace parsers;
    GDMemoryManager m;
    const std::unique_ptr<AbstractCR80BmpParser> p = bitmapParser(family, &m, alignment);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool answer = p->parseFile(data, bytes.size(), &md);
    if (answer && input::readBmpFile(data, bytes.size()).error != 0)
        return "loaded a file whose headers are refused";
    if (answer && !bmpHeaderFault(bytes).empty())
        return "loaded a file with " + bmpHeaderFault(bytes);
    return bitmapOutcomeFault(*p, answer, m, md);
}

/// A panel-data file held in memory through the parser of `family` with a
/// manager in every place.
inline std::string panelDataFault(const std::string& bytes, parsers::PrinterFamily::PrinterFamilyName family)
{
    using namespace parsers;
    GDMemoryManager colour, black, overlay, other, uv;
    std::unique_ptr<AbstractCR80DBParser> p;
    if (family == PrinterFamily::Kel)
        p = std::make_unique<input::KelCR80DBParser>(&colour, &black, &overlay, &other);
    else
        p = std::make_unique<input::CR80DBParser>(&colour, &black, &overlay, &other, &uv);
    MediaDefinition md;
    option::GDataOptions options;
    const bool answer = p->parseBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &options, &md);
    const int error = p->getError();
    if (error != 0 && error != 1 && error != 2 && error != 4 && error != 5)
        return "error " + std::to_string(error);
    if (answer && error != 0)
        return "true with an error";
    if (answer && p->isDataAvailable() && !md.isValid())
        return "blocks read without media";
    if (p->isOnError() != (error != 0 && error != 4))
        return "error state";
    const int depth = options.getOption(option::TavGdiOptions::InputDataDepth);
    if (depth != 0 && depth != option::TavGdiOptions::SevenBitData)
        return "input depth";
    for (GDMemoryManager* m : {&colour, &black, &overlay, &other, &uv})
        if (m->getSize() > MediaDefinition::kMaxColorLength)
            return "raster beyond the cap";
    if (family == PrinterFamily::Kel) {
        const auto sized = [](GDMemoryManager& m, unsigned n) { return m.getSize() == 0 || m.getSize() == n; };
        if (!sized(colour, 3 * 2662400) || !sized(black, 332800) || !sized(other, 332800) || !sized(overlay, 2662400))
            return "second-family raster size";
    }
    return {};
}

/// A bitmap bundle's payload read for `type` against `md`.
inline std::string bitmapBundleFault(const std::string& payload, parsers::Data::DataType type, parsers::MediaDefinition md)
{
    using namespace parsers;
    std::string buffer(8, '\0');
    tavprn::bundle::putU32(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<uint32_t>(payload.size() + 8));
    tavprn::bundle::putU32(reinterpret_cast<unsigned char*>(buffer.data()) + 4, tavprn::bundle::BufferBundleEncoder::BlackBitmap);
    buffer += payload;
    tavprn::bundle::Bundle bundle(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<unsigned>(buffer.size()),
                                  tavprn::bundle::Bundle::Borrowed);
    input::BundleResourceReader reader(&bundle, true);
    for (int pass = 0; pass < 2; ++pass) { // a second read replaces the first
        unsigned size = 7;
        const uint8_t* answer = reader.read(&md, type, &size);
        if (answer == nullptr) {
            if (size != 0)
                return "nothing answered with a size";
            continue;
        }
        const uint64_t rows = Resizer::stride(Resizer::bitsOf(type), md.Width) * md.Height;
        const auto* inside = reinterpret_cast<const uint8_t*>(buffer.data()) + 20;
        if (answer == inside) {
            if (size != payload.size() - 12 || size < rows)
                return "rows in place but not all there";
        } else if (size != rows) {
            return "resized block of " + std::to_string(size) + " bytes, not " + std::to_string(rows);
        }
    }
    return {};
}

} // namespace tavtest
