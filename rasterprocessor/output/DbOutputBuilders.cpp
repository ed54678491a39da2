/*
 * Builds the printer's panel data blocks: a header chosen from the media, then the panel bytes
 * taken from a cloned raster, then a CR. The constructor calls `prepare` once to size the header
 * and allocate one block. `init` calls `start`, which runs the chain on the copy and moves the
 * state from new to ready or failed. `getBuffer` assembles a block into that shared allocation and
 * `next` advances. The colour builder reuses the block for planes y, m and c at offsets 0, length
 * and 2 × length. The single builders hand out one block and are then done.
 */
#include "rasterprocessor/output/DbOutputBuilders.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/gprocessor/FormatConverters.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstdio>
#include <cstring>

namespace tavprn::processor::raw::output {

using tavprn::alloc::Allocator;
using tavprn::log::addr;
using tavprn::log::InternalLog;
using option::TavGdiOptions;

namespace {

constexpr unsigned char kCr = 0x0D;

enum HeaderKind { Standard, Resolution, CardSize };

// The card size is tested first. For example, 1016 × 648 at 600 × 300 dpi gives `Resolution`,
// while any other card size gives `CardSize` whatever the dpi.
HeaderKind headerKindFor(const graphic::MediaDefinition& media)
{
    if (media.CRWidth != 1016 || media.CRHeight != 648)
        return CardSize;
    return media.dpiX == 300 && media.dpiY == 300 ? Standard : Resolution;
}

/// Formats the header into `out` (capacity `cap`); answers its length, or -1.
int formatHeader(char* out, std::size_t cap, const graphic::MediaDefinition& media, char letter, int levels)
{
    // The casts make the values match the `%d` conversions of the patterns.
    const int dpiX = static_cast<int>(media.dpiX);
    const int dpiY = static_cast<int>(media.dpiY);
    switch (headerKindFor(media)) {
    case Standard:
        return std::snprintf(out, cap, GenericDbOutputBuilder::stdDbCmdPattern, letter, levels);
    case Resolution:
        return std::snprintf(out, cap, GenericDbOutputBuilder::extDbCmdPattern, letter, levels, dpiX, dpiY);
    case CardSize:
        break;
    }
    return std::snprintf(out, cap, GenericDbOutputBuilder::extSDbCmdPattern, letter, levels, dpiX, dpiY,
                         static_cast<int>(media.CRWidth), static_cast<int>(media.CRHeight));
}

const char* headerFormatFor(const graphic::MediaDefinition& media)
{
    switch (headerKindFor(media)) {
    case Standard:
        return GenericDbOutputBuilder::stdDbCmdPattern;
    case Resolution:
        return GenericDbOutputBuilder::extDbCmdPattern;
    case CardSize:
        break;
    }
    return GenericDbOutputBuilder::extSDbCmdPattern;
}

} // namespace

// ---- Shared ----

GenericDbOutputBuilder::GenericDbOutputBuilder(const wchar_t* name, option::IGDataOptions* options,
                                               datamanager::IGDataMemoryManager* memory, graphic::MediaDefinition* media)
    : _name(name), _options(options), _copy(memory != nullptr ? memory->clone() : nullptr), _media(media)
{
    log::lifeLine(_name, this, true);
    if (memory != nullptr && _copy == nullptr)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::%ls] [WARNING - no copy of the raster (ptr:%lx)]", _name,
                           _name, addr(this));
}

GenericDbOutputBuilder::~GenericDbOutputBuilder()
{
    if (_copy != nullptr) {
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [%ls::~%ls] [MEM] [IGDataMemoryManager FREE - \tPTR: %lx]", _name,
                           _name, addr(_copy));
        delete _copy;
    }
    Allocator::dealloc(_block);
    log::lifeLine(_name, this, false);
}

void GenericDbOutputBuilder::prepare(int levels, unsigned dataLength)
{
    _levels = levels;
    _dataLength = dataLength;
    if (_media == nullptr || !_media->isValid())
        return;
    _headerFormat = headerFormatFor(*_media);
    // Called with a null buffer and zero capacity, `snprintf` only measures the header. The letter
    // is always one character, so 'y' measures every panel. For example, the standard pattern at
    // 256 levels is 10 bytes, so the block is 10 + length + 1 for the CR.
    const int header = formatHeader(nullptr, 0, *_media, 'y', levels);
    if (header <= 0)
        return;
    _headerLength = static_cast<unsigned>(header);
    const uint64_t size = uint64_t(_headerLength) + dataLength + 1;
    // A block that would not fit in 32 bits is left unallocated, so `start` later fails on the
    // null block.
    if (size > 0xFFFFFFFFull)
        return;
    _blockSize = static_cast<unsigned>(size);
    _block = Allocator::alloc(_blockSize);
    if (_block == nullptr)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::%ls] [WARNING - no output block of %lu bytes]", _name,
                           _name, static_cast<unsigned long>(_blockSize));
}

bool GenericDbOutputBuilder::start(gprocessor::IGDataProcessor* chain, unsigned needed)
{
    // The copy must hold `needed` bytes both before the chain runs and after it, since the chain
    // may change the copy. With a null chain, only the first test applies.
    bool ok = _state == New && _block != nullptr && _copy != nullptr && _copy->getSize() >= needed;
    if (ok && chain != nullptr)
        ok = chain->process(nullptr, _copy, _media) && _copy->getSize() >= needed;
    _state = ok ? Ready : Failed;
    if (!ok)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::init] [WARNING - builder failed (ptr:%lx)]", _name,
                           addr(this));
    return ok;
}

const char* GenericDbOutputBuilder::assemble(char letter, unsigned offset)
{
    char header[128];
    // The header is formatted again with the real letter. Its length equals `_headerLength`
    // because only the one-character letter differs, and copying that many bytes leaves out the
    // terminating zero.
    formatHeader(header, sizeof header, *_media, letter, _levels);
    std::memcpy(_block, header, _headerLength);
    std::memcpy(_block + _headerLength, _copy->getBuffer(0) + offset, _dataLength);
    _block[_headerLength + _dataLength] = kCr;
    return reinterpret_cast<const char*>(_block);
}

bool GenericDbOutputBuilder::blank(unsigned offset) const
{
    // With no copy the panel counts as blank. Otherwise it is blank when all `_dataLength` bytes
    // from `offset` are 0.
    return _copy == nullptr || _copy->isConstantBuffer(offset, _dataLength, 0);
}

// ---- Colour ----

CR80YMCOutputBuilder::CR80YMCOutputBuilder(option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                                           graphic::MediaDefinition* media)
    : GenericDbOutputBuilder(L"CR80YMCOutputBuilder", options, memory, media)
{
    const unsigned length = media != nullptr ? media->length : 0;
    // In the 7-bit mode the block carries 128 levels and the packed length, which is read from
    // each plane's start.
    if (optionValue(TavGdiOptions::OutputDataDepth) == TavGdiOptions::SevenBitData)
        prepare(128, gprocessor::Convert8to7bitProcessor::packedLength(length));
    else
        prepare(256, length);
}

bool CR80YMCOutputBuilder::init(gprocessor::IGDataProcessor* chain)
{
    const unsigned length = _media != nullptr ? _media->length : 0;
    // All three planes must be present, so 3 × length bytes are needed.
    const bool ok = start(chain, 3 * length);
    _sendBlank = optionValue(TavGdiOptions::SendBlankPanel) == 1;
    for (unsigned i = 0; i < 3; ++i)
        _sizes[i] = blank(i * length) && !_sendBlank ? 0 : _blockSize;
    return ok;
}

const char* CR80YMCOutputBuilder::getBuffer()
{
    if (_state != Ready) {
        _state = Failed;
        return nullptr;
    }
    // `_index` counts 0, 1 and 2 for y, m and c, the first three letters of `panelLetters`.
    if (_index > 2)
        return nullptr; // past the third block: nothing more to hand out
    return assemble(panelLetters[_index], _index * _media->length);
}

bool CR80YMCOutputBuilder::next()
{
    if (_state != Ready)
        return false;
    // Tracing the calls: 0 becomes 1 and answers true, 1 becomes 2 and answers true, 2 becomes 3,
    // sets done and answers false. Exactly three blocks are handed out.
    const unsigned old = _index++;
    if (old <= 1)
        return true;
    _state = Done;
    return false;
}

// ---- One block ----

GenericSingleDbOutputBuilder::GenericSingleDbOutputBuilder(const wchar_t* name, char letter, int levels,
                                                           unsigned dataLength, option::IGDataOptions* options,
                                                           datamanager::IGDataMemoryManager* memory,
                                                           graphic::MediaDefinition* media)
    : GenericDbOutputBuilder(name, options, memory, media), _letter(letter)
{
    prepare(levels, dataLength);
    _sendBlank = optionValue(TavGdiOptions::SendBlankPanel) == 1;
    // This blank test runs before the chain and is repeated in `init` once the copy is final.
    _isBlank = blank(0);
}

bool GenericSingleDbOutputBuilder::init(gprocessor::IGDataProcessor* chain)
{
    // Only a mono kind other than 1, 2 or 3 leaves the letter at 0.
    if (_letter == 0) {
        _state = Failed;
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::init] [WARNING - no panel letter (ptr:%lx)]", _name,
                           addr(this));
        return false;
    }
    const bool ok = start(chain, _dataLength);
    // The blank test is repeated after the chain, because the chain may have changed the copy.
    _isBlank = blank(0);
    return ok;
}

const char* GenericSingleDbOutputBuilder::getBuffer()
{
    if (_state != Ready) {
        _state = Failed;
        return nullptr;
    }
    // One block only: a second call finds the state not ready and sets failed.
    _state = Done;
    return assemble(_letter, 0);
}

namespace {

char monoLetter(datamanager::Data::DataType kind)
{
    switch (kind) {
    case datamanager::Data::Black:
        return 'k';
    case datamanager::Data::Overlay:
        return 'o';
    case datamanager::Data::SecondOverlay:
        return 'l';
    default:
        // Any other kind gives letter 0, which `init` rejects.
        return 0;
    }
}

} // namespace

// Two levels, with the data length taken from the 1-bit layout of `MonoLayout`; with no media the
// length is 0.
CR80MonoDbOutputBuilder::CR80MonoDbOutputBuilder(datamanager::Data::DataType kind, option::IGDataOptions* options,
                                                 datamanager::IGDataMemoryManager* memory,
                                                 graphic::MediaDefinition* media)
    : GenericSingleDbOutputBuilder(L"CR80MonoDbOutputBuilder", monoLetter(kind), 2,
                                   media != nullptr ? datamanager::mono::rasterBytes(media->Width, media->Height) : 0,
                                   options, memory, media)
{
}

CR80UvDbOutputBuilder::CR80UvDbOutputBuilder(option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                                             graphic::MediaDefinition* media)
    : GenericSingleDbOutputBuilder(L"CR80UvDbOutputBuilder", 'f', 256, media != nullptr ? media->length : 0, options,
                                   memory, media)
{
}

} // namespace tavprn::processor::raw::output
