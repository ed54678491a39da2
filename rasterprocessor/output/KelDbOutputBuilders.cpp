/*
 * Builds the second family's panel blocks from a private raster copy. The base constructor clones
 * the raster, fetches both commands and, only for the supported card, sets the frame formats and
 * measures their headers; each subclass constructor then sizes and allocates its output block.
 * `init` runs the chain on the copy, checks the copy is large enough and notes whether it is
 * blank. The block writers `putPreTransfer` and `putPanel` then fill the allocated block each time
 * `getBuffer` is called, and `next` steps through them.
 */
#include "rasterprocessor/output/KelDbOutputBuilders.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/OptionOf.h"

#include <cstdio>
#include <cstring>

namespace tavprn::processor::raw::output {

using kelvora::KelCommand;
using option::TavGdiOptions;
using tavprn::alloc::Allocator;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

constexpr unsigned char kLf = 0x0A;
constexpr uint32_t kCardWidth = 1024;
constexpr uint32_t kCardHeight = 650;
constexpr uint32_t kDpi = 600;

} // namespace

// ---- Shared ----

bool AbstractKelGDataOutputBuilder::isSupportedMedia(const graphic::MediaDefinition* media)
{
    // Short-circuits, so a null medium is simply unsupported.
    return media != nullptr && media->isValid() && media->CRWidth == kCardWidth && media->CRHeight == kCardHeight &&
           media->dpiX == kDpi && media->dpiY == kDpi;
}

AbstractKelGDataOutputBuilder::AbstractKelGDataOutputBuilder(const wchar_t* name, KelCommand::Tag preTransfer,
                                                             option::IGDataOptions* options,
                                                             datamanager::IGDataMemoryManager* memory,
                                                             graphic::MediaDefinition* media)
    : _name(name), _options(options), _copy(memory != nullptr ? memory->clone() : nullptr), _media(media)
{
    log::lifeLine(_name, this, true);
    // The copy is missing only when a raster was given but `clone` returned null; `init` then
    // fails on the null copy.
    if (memory != nullptr && _copy == nullptr)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::%ls] [WARNING - no copy of the raster (ptr:%lx)]", _name,
                           _name, addr(this));
    // Blank panels are sent only when the option is exactly 1.
    _sendBlank = option::optionOf(options, TavGdiOptions::SendBlankPanel) == 1;
    KelCommand::getCommand(&_transfer, &_transferLength, KelCommand::TransferData, nullptr, 0);
    const unsigned char lf = kLf;
    // The LF argument makes `_preTransferLength` count the command plus its LF.
    KelCommand::getCommand(&_preTransfer, &_preTransferLength, preTransfer, &lf, 1);
    // The frame states the command's own table length, not the length including the LF; if the tag
    // is not in the table it stays 0.
    if (const KelCommand::Command* command = KelCommand::find(preTransfer))
        _preTransferCommand = command->length;
    if (!isSupportedMedia(media)) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [%ls::%ls] [WARNING - medium not sent by this family: only a 1024 x 650 card at "
                           L"600 x 600 dpi (ptr:%lx)]",
                           _name, _name, addr(this));
        // `_panelFormat` stays null, so subclass constructors allocate nothing and `init` fails.
        return;
    }
    _dataLength = media->length;
    _panelFormat = panelHeaderFormat;
    // With a null buffer, `snprintf` only measures. For 2,662,400 data bytes, "B,2662436,Dby," is
    // 14 bytes, the same text `putPanel` writes later.
    _panelHeaderLength = static_cast<unsigned>(
        std::snprintf(nullptr, 0, panelHeaderFormat, static_cast<unsigned long>(_dataLength + 36u), 'y'));
    _preFormat = preTransferHeaderFormat;
    _preHeaderLength = static_cast<unsigned>(std::snprintf(nullptr, 0, preTransferHeaderFormat, int(_preTransferCommand)));
}

AbstractKelGDataOutputBuilder::~AbstractKelGDataOutputBuilder()
{
    // A subclass destructor has already run by this point, so the colour builder's `_preBlock` is
    // released before this runs.
    clean();
    log::lifeLine(_name, this, false);
}

void AbstractKelGDataOutputBuilder::clean()
{
    if (_copy != nullptr) {
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [%ls::clean] [MEM] [IGDataMemoryManager FREE - \tPTR: %lx]", _name,
                           addr(_copy));
        delete _copy;
        _copy = nullptr;
    }
    Allocator::dealloc(_transfer);
    Allocator::dealloc(_preTransfer);
    Allocator::dealloc(_block);
    // Nulled so `getMemoryManager` and `init` see the released state.
    _transfer = _preTransfer = _block = nullptr;
    _transferLength = _preTransferLength = 0;
}

bool AbstractKelGDataOutputBuilder::init(gprocessor::IGDataProcessor* chain)
{
    const unsigned needed = neededBytes();
    // `init` works only once: it requires `New`, and every path leaves `Ready` or `Failed`.
    bool ok = _state == New && _panelFormat != nullptr && _block != nullptr && _transfer != nullptr &&
              _preTransfer != nullptr && _copy != nullptr;
    if (ok && chain != nullptr)
        ok = chain->process(nullptr, _copy, _media);
    // The size is checked after the chain, because the chain widens 1-bit black and silver rasters
    // to a byte per pixel.
    ok = ok && _copy->getSize() >= needed;
    _state = ok ? Ready : Failed;
    if (!ok) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::init] [WARNING - builder failed (ptr:%lx)]", _name,
                           addr(this));
        return false;
    }
    // Blankness is judged once, on the data the chain produced.
    _blank = isBlankPanel();
    return true;
}

bool AbstractKelGDataOutputBuilder::mayHandOut()
{
    if (_state == Ready)
        return true;
    // Asking for a block in `New`, `Done` or `Failed` leaves the builder failed.
    _state = Failed;
    return false;
}

unsigned AbstractKelGDataOutputBuilder::putPreTransfer(unsigned char* at) const
{
    char header[16];
    std::snprintf(header, sizeof header, preTransferHeaderFormat, int(_preTransferCommand));
    // Copies only the measured header length, dropping the terminator `snprintf` wrote.
    std::memcpy(at, header, _preHeaderLength);
    std::memcpy(at + _preHeaderLength, _preTransfer, static_cast<std::size_t>(_preTransferLength));
    return getPreTransferBlockSize();
}

unsigned AbstractKelGDataOutputBuilder::putPanel(unsigned char* at, char letter, unsigned offset) const
{
    char header[32];
    // The length field is the data length plus 36, covering "Db", the letter, the comma, the 32
    // transfer bytes and the LF.
    std::snprintf(header, sizeof header, panelHeaderFormat, static_cast<unsigned long>(_dataLength + 36u), letter);
    unsigned char* p = at;
    std::memcpy(p, header, _panelHeaderLength);
    p += _panelHeaderLength;
    std::memcpy(p, _transfer, static_cast<std::size_t>(_transferLength));
    p += _transferLength;
    // The caller's offset selects the plane. Colour planes lie back to back at 0, L and 2L for L
    // data bytes.
    std::memcpy(p, _copy->getBuffer(offset), _dataLength);
    p += _dataLength;
    *p++ = kLf;
    // For the supported card this is 14 + 32 + 2,662,400 + 1 = 2,662,447, equal to
    // `getPanelBlockSize`.
    return static_cast<unsigned>(p - at);
}

bool AbstractKelGDataOutputBuilder::isBlankRun(unsigned offset, unsigned count) const
{
    // A builder without a copy counts as blank.
    return _copy == nullptr || _copy->isConstantBuffer(offset, count, 0);
}

// ---- Colour ----

KelCR80YMCOutputBuilder::KelCR80YMCOutputBuilder(option::IGDataOptions* options,
                                                 datamanager::IGDataMemoryManager* memory,
                                                 graphic::MediaDefinition* media)
    : AbstractKelGDataOutputBuilder(L"KelCR80YMCOutputBuilder", KelCommand::PreTransferColor, options, memory, media)
{
    if (_panelFormat == nullptr)
        return;
    // One panel block is reused for y, m and c in turn; the pre-transfer block has its own buffer.
    _blockSize = getPanelBlockSize();
    _block = Allocator::alloc(_blockSize);
    _preBlock = Allocator::alloc(getPreTransferBlockSize());
    // A null `_block` is caught by `init`. A missing pre-transfer block fails the builder here,
    // before `init` can mark it ready.
    if (_preBlock == nullptr) {
        _state = Failed;
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [KelCR80YMCOutputBuilder::KelCR80YMCOutputBuilder] [WARNING - no "
                                         L"pre-transfer block (ptr:%lx)]",
                           addr(this));
    }
}

KelCR80YMCOutputBuilder::~KelCR80YMCOutputBuilder()
{
    Allocator::dealloc(_preBlock);
}

bool KelCR80YMCOutputBuilder::isBlankPanel()
{
    return isBlankRun(0, 3 * _dataLength);
}

unsigned KelCR80YMCOutputBuilder::getSize()
{
    // The colour sequence of sizes is 36 for the pre-transfer block, then 2,662,447 three times.
    if ((_blank && !_sendBlank) || _index > 2)
        return 0;
    return _preSent ? _blockSize : getPreTransferBlockSize();
}

unsigned KelCR80YMCOutputBuilder::getOutputSize()
{
    if (_blank && !_sendBlank)
        return 0;
    // 36 + 3 × 2,662,447 = 7,987,377 bytes.
    return getPreTransferBlockSize() + 3 * _blockSize;
}

const char* KelCR80YMCOutputBuilder::getBuffer()
{
    if (!mayHandOut() || _index > 2)
        return nullptr;
    if (!_preSent) {
        putPreTransfer(_preBlock);
        return reinterpret_cast<const char*>(_preBlock);
    }
    // `panelLetters` indices 0, 1 and 2 give y, m and c.
    putPanel(_block, panelLetters[_index], _index * _dataLength);
    return reinterpret_cast<const char*>(_block);
}

bool KelCR80YMCOutputBuilder::next()
{
    if (_state != Ready)
        return false;
    // The first `next` only marks the pre-transfer block sent; `_index` is still 0, so y comes
    // next.
    if (!_preSent) {
        _preSent = true;
        return true;
    }
    // `_index` goes 0→1 (m) and 1→2 (c); at 3 the builder is done after four buffers.
    if (++_index < 3)
        return true;
    _state = Done;
    return false;
}

// ---- One buffer ----

GenericKelSingleOutputBuilder::GenericKelSingleOutputBuilder(const wchar_t* name, char letter,
                                                             KelCommand::Tag preTransfer, option::IGDataOptions* options,
                                                             datamanager::IGDataMemoryManager* memory,
                                                             graphic::MediaDefinition* media)
    : AbstractKelGDataOutputBuilder(name, preTransfer, options, memory, media), _letter(letter)
{
    // Letter 0, from an unsupported kind, leaves `_block` null so `init` fails.
    if (_panelFormat == nullptr || letter == 0)
        return;
    // Silver, for example, needs 38 + 2,662,447 = 2,662,485 bytes.
    _blockSize = getPreTransferBlockSize() + getPanelBlockSize();
    _block = Allocator::alloc(_blockSize);
}

const char* GenericKelSingleOutputBuilder::getBuffer()
{
    if (!mayHandOut())
        return nullptr;
    const unsigned pre = putPreTransfer(_block);
    putPanel(_block + pre, _letter, 0);
    // After the single handout, a second `getBuffer` finds `Done` and fails the builder.
    _state = Done;
    return reinterpret_cast<const char*>(_block);
}

namespace {

char kelMonoLetter(datamanager::Data::DataType kind)
{
    switch (kind) {
    case datamanager::Data::Black:
        return 'k';
    case datamanager::Data::Silver:
        return 's';
    default:
        return 0;
    }
}

} // namespace

KelCR80MonoDbOutputBuilder::KelCR80MonoDbOutputBuilder(datamanager::Data::DataType kind,
                                                       option::IGDataOptions* options,
                                                       datamanager::IGDataMemoryManager* memory,
                                                       graphic::MediaDefinition* media)
    : GenericKelSingleOutputBuilder(L"KelCR80MonoDbOutputBuilder", kelMonoLetter(kind),
                                    kind == datamanager::Data::Silver ? KelCommand::PreTransferSilver
                                                                      : KelCommand::PreTransferMonochrome,
                                    options, memory, media),
      _kind(kind)
{
}

KelCR80UvDbOutputBuilder::KelCR80UvDbOutputBuilder(option::IGDataOptions* options,
                                                   datamanager::IGDataMemoryManager* memory,
                                                   graphic::MediaDefinition* media)
    : GenericKelSingleOutputBuilder(L"KelCR80UvDbOutputBuilder", 'o', KelCommand::PreTransferUv, options, memory, media)
{
}

} // namespace tavprn::processor::raw::output
