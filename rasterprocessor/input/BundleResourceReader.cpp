/*
 * Answers a resource from a bundle of the print session: either its payload untouched or, when
 * decoding, the pixel rows of the bitmap it carries, sized to the media. read checks the bitmap
 * header and the rows, answers rows already of the media's size in place, and otherwise resizes
 * them into a block kept in _result. That block is freed on the next successful resize and in the
 * destructor. A pointer answered in place lives as long as the bundle; a resized one lives until
 * the next resize or the end of the reader.
 */
#include "rasterprocessor/input/BundleResourceReader.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Resizer.h"
#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::input {

using graphic::resizer::Resizer;
using tavprn::bundle::BufferBundleEncoder;
using tavprn::bundle::getU32;
using tavprn::log::addr;
using tavprn::log::InternalLog;

BundleResourceReader::BundleResourceReader(void* bundle, bool decode) : _bundle(bundle), _decode(decode)
{
    log::lifeLine(L"BundleResourceReader", this, true);
}

BundleResourceReader::~BundleResourceReader()
{
    // Frees the last resized answer held by the reader.
    alloc::Allocator::dealloc(_result);
    log::lifeLine(L"BundleResourceReader", this, false);
}

const uint8_t* BundleResourceReader::read(graphic::MediaDefinition* media, datamanager::Data::DataType type,
                                          unsigned* size)
{
    // Every failure below returns with *size at 0.
    if (size != nullptr)
        *size = 0;
    const auto* bundle = static_cast<const tavprn::bundle::Bundle*>(_bundle);
    if (bundle == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [BundleResourceReader::read] [WARNING Null Bundle]");
        return nullptr;
    }
    // Without decoding, the payload goes back whole, header included, together with the bundle's
    // size.
    if (!_decode) {
        if (bundle->getBuffer() == nullptr)
            return nullptr;
        if (size != nullptr)
            *size = bundle->getSize();
        return bundle->getBuffer();
    }
    const uint8_t* payload = bundle->getBuffer();
    // A payload no longer than the header holds no rows, and this test also keeps the subtraction
    // below from wrapping.
    if (payload == nullptr || bundle->getSize() <= BufferBundleEncoder::kBitmapHeaderSize) {
        InternalLog::print(log::Warning, L"[BitmapBundleCodec::decode] [WARNING invalid bitmap bundle]");
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [BundleResourceReader::read] [WARNING bitmap decoding failed (%lx)]",
                           addr(this));
        return nullptr;
    }
    const uint32_t width = getU32(payload);
    const uint32_t height = getU32(payload + 4);
    const uint32_t bits = getU32(payload + 8);
    InternalLog::print(log::Debug, L"[BitmapBundleCodec::decode] [BITMAP  Width:%lu Height:%lu bpp:%d]",
                       static_cast<unsigned long>(width), static_cast<unsigned long>(height), static_cast<int>(bits));
    const uint8_t* rows = payload + BufferBundleEncoder::kBitmapHeaderSize;
    const unsigned rowsSize = bundle->getSize() - BufferBundleEncoder::kBitmapHeaderSize;
    // The cap is checked before any stride product is taken from the header's width and height.
    if (media == nullptr || !media->isValid() || !graphic::MediaDefinition::withinCap(width, height)) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [BundleResourceReader::read] [WARNING bitmap decoding failed (%lx)]",
                           addr(this));
        return nullptr;
    }
    // The rows are read at the depth of the data type asked for: they must
    // be all there. A one-byte-a-pixel read (the UV masks) takes only rows of
    // that depth, never rows of another read as if they were; other reads
    // only log the depth field.
    if (type == datamanager::Data::Color8 && bits != 8) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [BundleResourceReader::read] [WARNING - a %u bpp bitmap is no 8 bpp resource]",
                           static_cast<unsigned>(bits));
        return nullptr;
    }
    // Rows of the media's size are answered in place, pointing into the bundle, and rowsSize
    // reports every byte after the header, padding included.
    if (width == media->Width && height == media->Height) {
        // The depth comes from the data type asked for: a 1016 x 648 Color24 read needs 3048 x 648
        // = 1975104 bytes.
        if (Resizer::stride(Resizer::bitsOf(type), width) * height > rowsSize) {
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [BundleResourceReader::read] [WARNING - %lu bytes hold no %lu x %lu bitmap at %u bpp]",
                               static_cast<unsigned long>(rowsSize), static_cast<unsigned long>(width),
                               static_cast<unsigned long>(height), Resizer::bitsOf(type));
            return nullptr;
        }
        if (size != nullptr)
            *size = rowsSize;
        return rows;
    }
    uint8_t* resized = nullptr;
    unsigned resizedSize = 0;
    if (!Resizer::resize(Resizer::NearestNeighbour, rows, static_cast<int>(width), static_cast<int>(height), type,
                         &resized, static_cast<int>(media->Width), static_cast<int>(media->Height), &resizedSize,
                         rowsSize)) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [BundleResourceReader::read] [WARNING - graphic::Resizer::resize failed]");
        return nullptr;
    }
    // The previous block is freed only once the new one exists, so a failed resize leaves the last
    // answer usable.
    alloc::Allocator::dealloc(_result);
    _result = resized;
    if (size != nullptr)
        *size = resizedSize;
    return _result;
}

} // namespace tavprn::processor::raw::input
