/*
 * Serves a card image as a BMP through two calls of getBuffer. The first call returns a freshly
 * built header: the file header, a 40-byte info header, and a palette for 8-bit and 1-bit kinds.
 * The second call frees that header and returns the raster of the builder's own clone of the
 * memory, which init has run through the processor chain. The state moves from New to Ready after
 * init and to Done after the raster; a call out of that order sets Failed and answers null. _size
 * holds the length of the buffer just returned.
 */
#include "rasterprocessor/output/BmpOutputBuilder.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstring>

namespace tavprn::processor::raw::output {

using tavprn::alloc::Allocator;
using tavprn::bundle::putU32;
using tavprn::log::addr;
using tavprn::log::InternalLog;
using datamanager::Data;

namespace {

// Writes the low byte first, as BMP fields are stored.
void putU16(unsigned char* at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

// Kinds outside these give 0, which headerSize turns into a header of 0 bytes.
unsigned bitsPerPixel(Data::DataType kind)
{
    switch (kind) {
    case Data::Color24:
        return 24;
    case Data::Color8:
    case Data::ColorOneInk:
        return 8;
    case Data::Mono1:
        return 1;
    default:
        return 0;
    }
}

} // namespace

unsigned CR80BmpOutputBuilder::headerSize(Data::DataType kind)
{
    switch (bitsPerPixel(kind)) {
    case 24:
        return 54;
    case 8:
        // 8-bit kinds carry 256 four-byte palette entries (1078 bytes in all), 1-bit kinds two
        // entries (62 bytes).
        return 54 + 256 * 4;
    case 1:
        return 54 + 2 * 4;
    default:
        return 0;
    }
}

CR80BmpOutputBuilder::CR80BmpOutputBuilder(Data::DataType kind, option::IGDataOptions* options,
                                           datamanager::IGDataMemoryManager* memory, datamanager::IGDataManager* data,
                                           graphic::MediaDefinition* media)
    : _kind(kind), _options(options), _copy(memory != nullptr ? memory->clone() : nullptr), _data(data), _media(media)
{
    log::lifeLine(L"CR80BmpOutputBuilder", this, true);
}

CR80BmpOutputBuilder::~CR80BmpOutputBuilder()
{
    delete _copy;
    Allocator::dealloc(_header);
    log::lifeLine(L"CR80BmpOutputBuilder", this, false);
}

bool CR80BmpOutputBuilder::init(gprocessor::IGDataProcessor* chain)
{
    // A null chain leaves the clone as it was cloned.
    bool ok = _state == New && _data != nullptr && _copy != nullptr;
    if (ok && chain != nullptr)
        ok = chain->process(_data, _copy, _media);
    _state = ok ? Ready : Failed;
    if (!ok)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [CR80BmpOutputBuilder::init] [WARNING - builder failed (ptr:%lx)]",
                           addr(this));
    return ok;
}

const char* CR80BmpOutputBuilder::getBuffer()
{
    if (_state != Ready) {
        _state = Failed;
        return nullptr;
    }
    const unsigned raster = _copy->getSize();
    if (!_headerGiven) {
        _headerGiven = true;
        const unsigned size = headerSize(_kind);
        _size = 0;
        // An unknown kind answers null with _size 0 but stays Ready, so the next call still gives
        // the raster.
        if (size == 0)
            return nullptr;
        _header = Allocator::alloc(size);
        if (_header == nullptr) {
            _state = Failed;
            return nullptr;
        }
        std::memset(_header, 0, size);
        _header[0] = 'B';
        _header[1] = 'M';
        // The file size counts header and raster together, and offset 10 places the pixels right
        // after the header and palette.
        putU32(_header + 2, size + raster);
        putU32(_header + 10, size);
        putU32(_header + 14, 40);
        putU32(_header + 18, static_cast<uint32_t>(_data->getWidth()));
        putU32(_header + 22, static_cast<uint32_t>(_data->getHeight()));
        putU16(_header + 26, 1);
        putU16(_header + 28, bitsPerPixel(_kind));
        putU32(_header + 34, raster);
        putU32(_header + 38, 300);
        putU32(_header + 42, 300);
        unsigned char* palette = _header + 54;
        // The 8-bit palette is a grey ramp, entry i being (i, i, i); the 1-bit palette keeps entry
        // 0 black and makes entry 1 white.
        if (size == 1078)
            for (unsigned i = 0; i < 256; ++i)
                palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);
        else if (size == 62)
            palette[4] = palette[5] = palette[6] = 255;
        _size = size;
        return reinterpret_cast<const char*>(_header);
    }
    // Freeing the header here means the first buffer is valid only until this second call.
    Allocator::dealloc(_header);
    _header = nullptr;
    _state = Done;
    _size = raster;
    return reinterpret_cast<const char*>(_copy->getBuffer(0));
}

} // namespace tavprn::processor::raw::output
