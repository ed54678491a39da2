/*
 * Turns a BMP file held in memory, or a raster passed directly, into a buffer of the memory
 * manager for one printer family. The file forms read the whole file, readBmpFile checks the
 * signature and headers and locates the bottom-up rows, and parseFile hands those rows to the
 * raster form of parse. That form checks the raster's size, picks landscape or portrait against
 * the media and resizes when neither matches; parseRawData then copies the rows packed or padded.
 * Each step first checks _error, which is set through fail, so after one failure every later call
 * returns false.
 */
#include "rasterprocessor/input/BmpParsers.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/graphic/Resizer.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstring>
#include <string>

namespace tavprn::processor::raw::input {

using datamanager::Data;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using graphic::resizer::Resizer;
using tavprn::alloc::Block;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

/// How the rows of a data type are read and stored.
struct RowLayout {
    unsigned bits;           ///< bits per pixel of the source rows and of the stored ones
    Data::DataType stored;   ///< the parser's data type after the copy
};

// The source and stored depths follow the data type. The Kel family keeps one-ink rows at 8 bits,
// where the other family reads them as 24-bit colour; any other type, for example Mono1, is read
// at 1 bit.
RowLayout layoutOf(PrinterFamily::PrinterFamilyName family, Data::DataType type)
{
    const bool kel = family == PrinterFamily::Kel;
    switch (type) {
    case Data::Color24:
        return {24, Data::Color24};
    case Data::ColorOneInk:
        return kel ? RowLayout{8, Data::ColorOneInk} : RowLayout{24, Data::Color24};
    case Data::Color8:
        return {8, Data::Color8};
    default:
        return {1, kel ? type : Data::Mono1};
    }
}

/// A new raster of `size` bytes in `memory`, every byte 255 unless
/// `overwritten` (the caller then writes every byte); null when it cannot be had.
unsigned char* rasterOf(datamanager::IGDataMemoryManager* memory, unsigned size, bool overwritten)
{
    // Only a GDMemoryManager can adopt a block. Any other manager takes the allocate path, which
    // fills the buffer with 255 whatever overwritten says.
    auto* owner = dynamic_cast<GDMemoryManager*>(memory);
    if (overwritten && owner != nullptr) {
        Block block(size);
        // The block leaves its owner only after adoption succeeds; a refused adoption answers
        // null.
        if (!block || !owner->adoptBuffer(block.get(), size))
            return nullptr;
        return block.release();
    }
    if (memory == nullptr || !memory->allocate(static_cast<int>(size), 255))
        return nullptr;
    return memory->getBuffer(0);
}

/// Whether width x height pixels at `bits` fit the cap and `size` bytes.
bool holds(uint64_t size, uint64_t width, uint64_t height, unsigned bits)
{
    // The size test counts padded rows: 1016 pixels at 24 bits give a 3048-byte stride, so 648
    // rows need 1975104 bytes.
    return MediaDefinition::withinCap(width, height) && Resizer::stride(bits, width) * height <= size;
}

} // namespace

BmpFileView readBmpFile(const unsigned char* bytes, std::size_t size)
{
    BmpFileView view;
    // The error starts as FormatError and becomes NoError only at the end, so every early return
    // reports a format error.
    view.error = AbstractCR80BmpParser::FormatError;
    if (bytes == nullptr || size < kBmpHeadersSize)
        return view;
    static constexpr char signatures[6][3] = {"BM", "BA", "CI", "CP", "IC", "PT"};
    bool known = false;
    for (const char* signature : signatures)
        known = known || (bytes[0] == static_cast<unsigned char>(signature[0]) &&
                              bytes[1] == static_cast<unsigned char>(signature[1]));
    if (!known)
        return view;
    // The header fields and the bad field name are copied before the check, so parseFile can log
    // which rule broke even though the view is refused.
    const BmpHeaders headers = readBmpHeaders(bytes, size);
    view.info = headers.info;
    view.dataOffset = headers.dataOffset;
    view.badField = headers.badField;
    const TAVBMPINFOHEADER_S& info = view.info;
    if (view.badField != nullptr)
        return view;
    // Only 24, 8 and 1 bits map to a data type here, although the header rules alone would accept
    // 4, 16 and 32.
    switch (info.biBitCount) {
    case 24:
        view.type = Data::Color24;
        break;
    case 8:
        view.type = Data::Color8;
        break;
    case 1:
        view.type = Data::Mono1;
        break;
    default: // 4, 16 and 32 bits as well as any other count
        return view;
    }
    // Top-down (negative height), empty and over-sized images give no raster.
    if (info.biWidth <= 0 || info.biHeight <= 0 || !MediaDefinition::withinCap(info.biWidth, info.biHeight))
        return view;
    // The size is recomputed from the width, the height and the padded stride rather than taken
    // from biSizeImage.
    const uint64_t imageSize =
        Resizer::stride(info.biBitCount, static_cast<uint64_t>(info.biWidth)) * static_cast<uint64_t>(info.biHeight);
    // The test subtracts from size so that offset plus image size cannot overflow, and the offset
    // test before it keeps that subtraction from wrapping.
    if (view.dataOffset > size || imageSize > size - view.dataOffset)
        return view;
    // The raster points into the caller's bytes, so the view is usable only while those bytes are.
    view.raster = bytes + view.dataOffset;
    view.rasterSize = static_cast<uint32_t>(imageSize);
    view.error = AbstractCR80BmpParser::NoError;
    return view;
}

AbstractCR80BmpParser::AbstractCR80BmpParser(const wchar_t* name, PrinterFamily::PrinterFamilyName family,
                                             datamanager::IGDataMemoryManager* memory, AlignmentOutputBuffer alignment)
    : _name(name), _family(family), _memory(memory), _height(family == PrinterFamily::Kel ? 650 : 648),
      _width(family == PrinterFamily::Kel ? 1024 : 1016), _alignment(alignment)
{
}

AbstractCR80BmpParser::~AbstractCR80BmpParser() = default;

// Records the error and returns false, so a caller can end with return fail(...) and leave the
// parser on error.
bool AbstractCR80BmpParser::fail(int error)
{
    _error = error;
    return false;
}

bool AbstractCR80BmpParser::parse(const char* path, option::IGDataOptions*, MediaDefinition* media)
{
    // A parser already on error refuses every later file.
    if (_error != NoError)
        return false;
    std::string bytes;
    if (!readInputFile(path, bytes, _name))
        return fail(FileError);
    // The string owns the file's bytes for as long as parseFile runs, and parseFile uses them in
    // place.
    return parseFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), media);
}

bool AbstractCR80BmpParser::parse(std::FILE* file, option::IGDataOptions*, MediaDefinition* media)
{
    if (_error != NoError)
        return false;
    std::string bytes;
    if (!readInputFile(file, bytes, _name))
        return fail(FileError);
    return parseFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), media);
}

bool AbstractCR80BmpParser::parseFile(const unsigned char* bytes, std::size_t size, MediaDefinition* media)
{
    if (_error != NoError)
        return false;
    const BmpFileView view = readBmpFile(bytes, size);
    // The bad field is logged apart from the general warning so that the log names the rule that
    // failed.
    if (view.badField != nullptr)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::parse] [WARNING - bad BMP header field %s]", _name,
                           view.badField);
    if (view.error != NoError) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::parse] [WARNING - not a bitmap of this library (%lu bytes)]",
                           _name, static_cast<unsigned long>(size));
        return fail(view.error);
    }
    // No options are passed, so the strict page setup never refuses a file, and a file whose size
    // does not match the media is resized.
    return parse(view.raster, view.rasterSize, static_cast<unsigned>(view.info.biWidth),
                 static_cast<unsigned>(view.info.biHeight), view.type, nullptr, media);
}

bool AbstractCR80BmpParser::parse(const unsigned char* raster, unsigned size, unsigned width, unsigned height,
                                  Data::DataType type, option::IGDataOptions* options, MediaDefinition* media)
{
    if (_error != NoError)
        return false;
    if (raster == nullptr)
        return fail(FormatError);
    // _dataType is set before the size check so that parseRawData can derive the layout from it.
    _dataType = type;
    const RowLayout layout = layoutOf(_family, type);
    // The raster is checked at the family's source depth for the type, not at the depth the file
    // declared, before the media is consulted.
    if (!holds(size, width, height, layout.bits)) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [%ls::parse] [WARNING - %lu bytes hold no %lu x %lu bitmap at %u bpp]", _name,
                           static_cast<unsigned long>(size), static_cast<unsigned long>(width),
                           static_cast<unsigned long>(height), layout.bits);
        return fail(FormatError);
    }
    if (media == nullptr || !media->isValid())
        return fail(FormatError);
    const uint32_t W = media->Width;
    const uint32_t H = media->Height;
    // With a 1016 x 648 media, a 1016 x 648 raster is landscape and a 648 x 1016 raster is
    // portrait; both are copied without resizing.
    if (width == W && height == H) {
        _orientation = type::Landscape;
        return parseRawData(width, height, media, raster, size);
    }
    if (width == H && height == W) {
        _orientation = type::Portrait;
        return parseRawData(width, height, media, raster, size);
    }
    media->isCompatibleFormat(width, height); // logs the mismatch
    const auto square = [](int64_t d) { return d * d; };
    const int64_t w = width;
    const int64_t h = height;
    // Squared distance to each orientation: a 1000 x 600 raster against 1016 x 648 gives 16² + 48²
    // = 2560 for landscape and 352² + 416² = 296960 for portrait, so landscape wins, and ties also
    // go to landscape.
    const int64_t landscape = square(w - W) + square(h - H);
    const int64_t portrait = square(w - H) + square(h - W);
    _orientation = portrait < landscape ? type::Portrait : type::Landscape;
    // A strict setup refuses any size mismatch; the orientation has already been recorded by this
    // point.
    if (options != nullptr &&
        options->getOption(option::TavGdiOptions::StrictPageSetup) != option::TavGdiOptions::NotStrict) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::parse] [WARNING - strict page setup: %lu x %lu refused]",
                           _name, static_cast<unsigned long>(width), static_cast<unsigned long>(height));
        return fail(FormatError);
    }
    // Kel one-ink rows are 8 bits and are never resized, so a mismatched size is refused.
    if (_family == PrinterFamily::Kel && type == Data::ColorOneInk)
        return fail(FormatError);
    // For portrait the target swaps the media's sides, so the resized raster is again kept
    // unrotated.
    const unsigned targetWidth = _orientation == type::Landscape ? W : H;
    const unsigned targetHeight = _orientation == type::Landscape ? H : W;
    unsigned char* resized = nullptr;
    unsigned resizedSize = 0;
    if (!resize(raster, size, width, height, type, &resized, targetWidth, targetHeight, &resizedSize))
        return fail(FormatError);
    // owner holds the resized raster, which resize leaves to the caller, while parseRawData copies
    // it into the memory manager's buffer.
    Block owner;
    owner.reset(resized);
    return parseRawData(targetWidth, targetHeight, media, resized, resizedSize);
}

bool AbstractCR80BmpParser::resize(const unsigned char* raster, uint64_t rasterSize, unsigned width, unsigned height,
                                   Data::DataType type, unsigned char** out, unsigned targetWidth,
                                   unsigned targetHeight, unsigned* outSize)
{
    // This depth only feeds the debug log below.
    const int bits = _family == PrinterFamily::Kel ? (type == Data::Color24 ? 24 : 1)
                                                   : static_cast<int>(Resizer::bitsOf(type));
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%ls::resize] [ptr:%lx srcW:%lu srcH:%lu bpp:%d dstW:%lu dstH:%lu]",
                       _name, addr(raster), static_cast<unsigned long>(width), static_cast<unsigned long>(height), bits,
                       static_cast<unsigned long>(targetWidth), static_cast<unsigned long>(targetHeight));
    const bool ok = Resizer::resize(Resizer::NearestNeighbour, raster, static_cast<int>(width),
                                    static_cast<int>(height), type, out, static_cast<int>(targetWidth),
                                    static_cast<int>(targetHeight), outSize, rasterSize);
    if (!ok)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::resize] [WARNING]", _name);
    return ok;
}

bool AbstractCR80BmpParser::parseRawData(unsigned width, unsigned height, MediaDefinition* media,
                                         const unsigned char* raster, uint64_t rasterSize)
{
    if (_error != NoError)
        return false;
    // The layout is taken again from _dataType, so a direct call made without parse uses the type
    // of the last raster, or Color24 before any.
    const RowLayout layout = layoutOf(_family, _dataType);
    // From here on, _dataType names the stored type: in the main family, a one-ink raster becomes
    // Color24.
    _dataType = layout.stored;
    if (raster == nullptr || media == nullptr || !media->isValid() || !holds(rasterSize, width, height, layout.bits))
        return fail(FormatError);
    const uint64_t stride = Resizer::stride(layout.bits, width);
    const bool packed = _alignment == Packed;
    // These are the unpadded bytes of a row for the 8- and 24-bit copies: 1014 pixels at 8 bits
    // give 1014 bytes, against a 1016-byte stride.
    uint64_t rowBytes = layout.bits == 1 ? width / 8 : uint64_t(width) * (layout.bits / 8);
    uint64_t needed = stride * height;
    uint64_t buffer = needed;
    // A packed copy fills the media's buffer size for its depth and needs only the unpadded rows;
    // a padded copy needs exactly height strides.
    if (packed) {
        switch (layout.bits) {
        case 24:
            buffer = media->colorLength;
            needed = rowBytes * height;
            break;
        case 8:
            buffer = media->length;
            needed = rowBytes * height;
            break;
        default:
            buffer = datamanager::mono::rasterBytes(media->Width, media->Height);
            needed = datamanager::mono::rasterBytes(width, height);
            break;
        }
    }
    if (needed > buffer)
        return fail(FormatError); // more rows than the media holds
    // Rows that cover the whole buffer are not filled first.
    unsigned char* target = rasterOf(_memory, static_cast<unsigned>(buffer), needed == buffer && layout.bits != 1);
    if (target == nullptr)
        return fail(MemoryError);
    if (!packed) {
        // When unpacked, buffer equals stride times height, which holds has already bounded by
        // rasterSize.
        std::memcpy(target, raster, buffer);
    } else {
        if (layout.bits == 1) {
            const auto bytes = static_cast<uint32_t>(buffer);
            for (uint32_t i = 0; i < height; ++i)
                datamanager::mono::putRowBits(target, bytes, uint64_t(i) * width, width, raster + i * stride);
        } else {
            for (uint32_t i = 0; i < height; ++i)
                std::memcpy(target + i * rowBytes, raster + i * stride, rowBytes);
        }
        InternalLog::print(log::Debug,
                           L"[RAWPROCESSOR] [%ls::parse] [hCR80:%lu hmin:%lu offset:%lu rwidthDest:%lu rwidthSrc:%lu]",
                           _name, static_cast<unsigned long>(_width), static_cast<unsigned long>(height), 0ul,
                           static_cast<unsigned long>(rowBytes), static_cast<unsigned long>(stride));
    }
    // The reported size becomes the media's, whatever the orientation of the raster.
    _width = media->Width;
    _height = media->Height;
    // Data is marked available only here, once the whole copy is done.
    _available = true;
    _error = NoError;
    return true;
}

CR80BmpParser::CR80BmpParser(datamanager::IGDataMemoryManager* memory, AlignmentOutputBuffer alignment)
    : AbstractCR80BmpParser(L"CR80BmpParser", PrinterFamily::Tav, memory, alignment)
{
    log::lifeLine(L"CR80BmpParser", this, true);
}

CR80BmpParser::~CR80BmpParser()
{
    log::lifeLine(L"CR80BmpParser", this, false);
}

KelCR80BmpParser::KelCR80BmpParser(datamanager::IGDataMemoryManager* memory, AlignmentOutputBuffer alignment)
    : AbstractCR80BmpParser(L"KelCR80BmpParser", PrinterFamily::Kel, memory, alignment)
{
    log::lifeLine(L"KelCR80BmpParser", this, true);
}

KelCR80BmpParser::~KelCR80BmpParser()
{
    log::lifeLine(L"KelCR80BmpParser", this, false);
}

} // namespace tavprn::processor::raw::input
