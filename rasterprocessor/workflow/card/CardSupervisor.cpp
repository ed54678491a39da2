/*
 * Provides the card supervisors of both printer families on top of the shared card workflow. Each
 * constructor sizes the card's buffered writer from its family's bound on the front face options,
 * then creates the front and back face supervisors. `ComputeBufferSizeUpperBound` feeds `boundFor`
 * with the family's default dots and per-pixel costs, and static asserts check that the largest
 * card still fits an int-sized PRN. `addMagEncodingCommands` turns the stored tracks into
 * aggregator entries: the main family puts framed commands into the face head (FH or BH), the
 * second family puts ISO and JIS groups into the front tail (FT). The tracks are cleared only when
 * every entry was added; otherwise they stay.
 */
#include "rasterprocessor/workflow/card/CardSupervisor.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/workflow/face/FaceSupervisor.h"
#include "rasterprocessor/workflow/face/KelFaceSupervisor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace tavprn::processor::raw::workflow::card {

using kelvora::KelCommand;
using option::TavGdiOptions;
using output::AggregatePersistence;
using tavprn::alloc::Allocator;
using tavprn::alloc::Block;
using tavprn::log::addr;
using tavprn::log::InternalLog;
using namespace tavprn::type;

namespace {

// Capacity of each scratch buffer for magnetic commands; a track whose command would not fit in it
// is skipped.
constexpr unsigned kMagBuffer = 4096;

bool blackComposite(option::IGDataOptions* face)
{
    // A missing face options object counts as not black composite, so that face's rectangles stay
    // enabled.
    return face != nullptr && face->getOption(TavGdiOptions::RegionPrintingMode) == TavGdiOptions::BlackComposite;
}

/// Whether every byte may stand inside a main-family command.
bool printable(const std::vector<uint8_t>& data)
{
    // Rejects control bytes, including the CR that ends each command, and bytes above 0x7E. Empty
    // data passes, giving a command with no track bytes.
    return std::all_of(data.begin(), data.end(), [](uint8_t b) { return b >= 0x20 && b <= 0x7E; });
}

const unsigned char* bytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

} // namespace

// ---- Main family ----

CardSupervisor::CardSupervisor(option::IGDataOptions* card, option::IGDataOptions* front, option::IGDataOptions* back,
                               output::ExternalBufferAggregator* aggregator, input::ResourceReaders* readers,
                               graphic::rectangle::StdLGRectManager* rects, graphic::MediaDefinition* media,
                               PrinterFamily::PrinterFamilyName faces)
    : AbstractCardSupervisor("CardSupervisor", card, aggregator, readers, rects), _faces(faces)
{
    // The writer is sized from the front face options only. For a duplex card this bound already
    // covers both faces.
    createWriter(ComputeBufferSizeUpperBound(front));
    _frontRectsDisabled = blackComposite(front);
    _backRectsDisabled = blackComposite(back);
    // Any other family value leaves both face supervisors null.
    if (faces == PrinterFamily::Tav) {
        _front = new (std::nothrow) face::FaceSupervisor(front, media, faces);
        _back = new (std::nothrow) face::FaceSupervisor(back, media, faces);
    } else if (faces == PrinterFamily::Kel) {
        _front = new (std::nothrow) face::KelFaceSupervisor(front, media);
        _back = new (std::nothrow) face::KelFaceSupervisor(back, media);
    }
    // Logs creation; the destructor logs the matching end of life.
    log::lifeLine(L"CardSupervisor", this, true);
}

CardSupervisor::~CardSupervisor()
{
    // Only logs. The base destructor frees the face supervisors, the writer, the rectangle lists
    // and the tracks.
    log::lifeLine(L"CardSupervisor", this, false);
}

namespace {

// Each family's card stream at most: bytes and eighths of a byte a pixel.
constexpr unsigned kTavBytesPerPixel = 4;
constexpr unsigned kTavEighthsPerPixel = 2;
constexpr unsigned kKelBytesPerPixel = 3;
constexpr unsigned kKelEighthsPerPixel = 24;

// A job's PRN is one card, written whole from a buffer of the card's bound
// (a card that needs more fails), and the document's tail: fixed commands and
// those of the options text (16 KB at most, each framed). The raster cap
// keeps both families far below 2 GiB, so a PRN's size is an int wherever
// callers ask for it (a larger one is refused, PrintExecutionData.cpp).
constexpr uint64_t kTailRoom = uint64_t{1} << 20;
// Compile-time check that the largest duplex card of each family, plus 1 MiB of tail room, stays
// below 2^31 bytes.
static_assert(AbstractCardSupervisor::largestCardBound(kTavBytesPerPixel, kTavEighthsPerPixel) + kTailRoom <
              (uint64_t{1} << 31));
static_assert(AbstractCardSupervisor::largestCardBound(kKelBytesPerPixel, kKelEighthsPerPixel) + kTailRoom <
              (uint64_t{1} << 31));

} // namespace

unsigned CardSupervisor::ComputeBufferSizeUpperBound(option::IGDataOptions* face)
{
    // Without face options: c = 1016 x 648 = 658368, 4c = 2633472, 2 x 82296 = 164592, plus 8192
    // gives 2806256, doubled to 5612512 unless the card options say simplex.
    return boundFor(face, 1016, 648, kTavBytesPerPixel, kTavEighthsPerPixel);
}

void CardSupervisor::addMagEncodingCommands(CardFace face)
{
    // Returns with the tracks kept when there are none or the face is neither Front nor Back.
    if (_tracks.empty() || (face != Front && face != Back))
        return;
    // If the allocation fails, a warning is logged and the tracks are kept for a later call.
    Block buffer(kMagBuffer);
    if (!buffer) {
        logNoMemory(kMagBuffer);
        return;
    }
    unsigned char* at = buffer.get();
    unsigned used = 0;
    // The map iterates in key order, so the commands come out in track order '1', '2', '3'.
    for (const auto& [track, entry] : _tracks) {
        const auto& [format, data] = entry;
        // A MagNone track produces no command but is still dropped by the final clear.
        if (format == TavGdiOptions::MagNone)
            continue;
        if (!printable(data)) {
            // A skipped track is only logged; the final clear drops it with the rest.
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [CardSupervisor::updateMagData] [WARNING - track %c skipped: a byte outside "
                               L"0x20-0x7E would end its command]",
                               static_cast<wchar_t>(track));
            continue;
        }
        // ESC "Dm;" track ";" data CR
        const std::size_t command = 7 + data.size();
        // Compared before writing, so `used` never passes kMagBuffer.
        if (used + command > kMagBuffer) {
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [CardSupervisor::updateMagData] [WARNING - track %c skipped: %lu bytes do not "
                               L"fit the commands' %lu]",
                               static_cast<wchar_t>(track), static_cast<unsigned long>(data.size()),
                               static_cast<unsigned long>(kMagBuffer));
            continue;
        }
        std::memcpy(at + used, "\x1B" "Dm;", 4);
        at[used + 4] = track;
        at[used + 5] = ';';
        std::memcpy(at + used + 6, data.data(), data.size());
        at[used + 6 + data.size()] = '\r';
        used += static_cast<unsigned>(command);
    }
    if (used != 0) {
        char open[64];
        // The header's size is the command bytes plus 11; for 17 bytes of commands it reads
        // "Size=28".
        const int openLength = std::snprintf(open, sizeof open, "\x1B" "Psync;7;1\r<MAG Size=%lu>\x1B" "Psync;7;0\r",
                                             static_cast<unsigned long>(used + 11));
        // Three distinct descending priorities, as `addAll` needs. They are sent once and then
        // removed after the card.
        const Entry framed[] = {
            {bytes(open), static_cast<unsigned>(openLength), 8001, AggregatePersistence::Once},
            {at, used, 8000, AggregatePersistence::Once},
            {bytes("</MAG>"), 6, 7999, AggregatePersistence::Once},
        };
        // A legacy driver gets only the bare commands, without the Psync and MAG framing.
        const Entry* entries = _legacy ? framed + 1 : framed;
        // Front goes to the FH head and Back to the BH head. `addAll` adds all or none, so on
        // failure the aggregator is unchanged and the tracks are kept.
        if (!addAll(aggregator(face == Front ? FH : BH), entries, _legacy ? 1 : 3)) {
            logNoMemory(used);
            return;
        }
    }
    // Reached only after success or when no track produced a command.
    _tracks.clear();
}

// ---- Second family ----

KelCardSupervisor::KelCardSupervisor(option::IGDataOptions* card, option::IGDataOptions* front,
                                     option::IGDataOptions* back, output::ExternalBufferAggregator* aggregator,
                                     input::ResourceReaders* readers, graphic::rectangle::StdLGRectManager* rects,
                                     graphic::MediaDefinition* media)
    : AbstractCardSupervisor("KelCardSupervisor", card, aggregator, readers, rects)
{
    // Builds KelFaceSupervisor for both faces unconditionally; the rectangle-disabled flags stay
    // false.
    createWriter(ComputeBufferSizeUpperBound(front));
    _front = new (std::nothrow) face::KelFaceSupervisor(front, media);
    _back = new (std::nothrow) face::KelFaceSupervisor(back, media);
    log::lifeLine(L"KelCardSupervisor", this, true);
}

KelCardSupervisor::~KelCardSupervisor()
{
    log::lifeLine(L"KelCardSupervisor", this, false);
}

unsigned KelCardSupervisor::ComputeBufferSizeUpperBound(option::IGDataOptions* face)
{
    // Without face options: c = 1024 x 650 = 665600, 3c = 1996800, 24 x 83200 = 1996800, plus 8192
    // gives 4001792, doubled to 8003584 unless simplex.
    return boundFor(face, 1024, 650, kKelBytesPerPixel, kKelEighthsPerPixel);
}

bool KelCardSupervisor::getTrackType(unsigned char track, unsigned char format, unsigned char* typeDigit)
{
    // Valid (track, format) pairs and their type digits, e.g. ('3', MagJis1) gives '4'. Track '2'
    // accepts only MagIso2.
    static constexpr struct {
        unsigned char track;
        unsigned char format;
        unsigned char digit;
    } kTypes[] = {
        {'1', TavGdiOptions::MagIso1, '0'}, {'1', TavGdiOptions::MagJis1, '1'}, {'1', TavGdiOptions::MagJis2, '5'},
        {'2', TavGdiOptions::MagIso2, '2'}, {'3', TavGdiOptions::MagIso3, '3'}, {'3', TavGdiOptions::MagJis1, '4'},
    };
    for (const auto& row : kTypes)
        if (row.track == track && row.format == format) {
            if (typeDigit != nullptr)
                *typeDigit = row.digit;
            return true;
        }
    // On no match the digit is left untouched.
    return false;
}

bool KelCardSupervisor::fillMagEncodingBuffer(const unsigned char* block, int length, unsigned char* buffer,
                                              unsigned capacity, unsigned* used)
{
    // All pointers must be non-null and the length positive; otherwise nothing is written.
    if (block == nullptr || length <= 0 || buffer == nullptr || used == nullptr)
        return false;
    char frame[16];
    // For a 25-byte block the frame is "B,25,", so 5 + 25 + 1 newline = 31 bytes are needed.
    const int frameLength = std::snprintf(frame, sizeof frame, "B,%d,", length);
    const uint64_t needed = uint64_t(frameLength) + unsigned(length) + 1;
    // Checking `*used > capacity` first keeps `capacity - *used` from wrapping. On a misfit
    // nothing is written and `*used` is unchanged.
    if (*used > capacity || needed > capacity - *used)
        return false;
    unsigned char* at = buffer + *used;
    std::memcpy(at, frame, static_cast<std::size_t>(frameLength));
    std::memcpy(at + frameLength, block, static_cast<std::size_t>(length));
    at[frameLength + length] = '\n';
    *used += static_cast<unsigned>(needed);
    return true;
}

// The face is ignored: every track goes to the front tail.
void KelCardSupervisor::addMagEncodingCommands(CardFace)
{
    if (_tracks.empty())
        return;
    Block iso(kMagBuffer);
    Block jis(kMagBuffer);
    if (!iso || !jis) {
        logNoMemory(kMagBuffer);
        return;
    }
    unsigned isoUsed = 0;
    unsigned jisUsed = 0;
    for (const auto& [track, entry] : _tracks) {
        const auto& [format, data] = entry;
        if (format == TavGdiOptions::MagNone)
            continue;
        unsigned char digit = 0;
        if (!getTrackType(track, format, &digit)) {
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [KelCardSupervisor::updateMagData] [WARNING - track %c skipped: no type for "
                               L"format %u]",
                               static_cast<wchar_t>(track), static_cast<unsigned>(format));
            continue;
        }
        // Oversized tracks are logged and lost with the final clear.
        if (data.size() > KelCommand::kMaxMagData) {
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [KelCardSupervisor::updateMagData] [WARNING - track %c skipped: %lu bytes, "
                               L"at most %u]",
                               static_cast<wchar_t>(track), static_cast<unsigned long>(data.size()), KelCommand::kMaxMagData);
            continue;
        }
        unsigned char* block = nullptr;
        int length = 0;
        KelCommand::getMagEncodingCommand(&block, &length, data.data(), static_cast<unsigned>(data.size()), digit);
        if (block == nullptr) {
            logNoMemory(static_cast<unsigned>(data.size()));
            return;
        }
        // Digits 0, 2 and 3 come from ISO formats and go to the ISO group; 1, 4 and 5 go to the
        // JIS group.
        const bool isIsoTrack = digit == '0' || digit == '2' || digit == '3';
        const bool fits = fillMagEncodingBuffer(block, length, isIsoTrack ? iso.get() : jis.get(), kMagBuffer,
                                                isIsoTrack ? &isoUsed : &jisUsed);
        Allocator::dealloc(block);
        if (!fits)
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [KelCardSupervisor::updateMagData] [WARNING - track %c skipped: its block "
                               L"does not fit]",
                               static_cast<wchar_t>(track));
    }

    // The BEGIN and END lines stay for every later card: added only once.
    output::InternalBufferAggregator* tail = aggregator(FT);
    // Matches an FT entry with the same bytes at the same priority. A null tail finds nothing.
    const auto hasLine = [tail](const char* line, unsigned short priority) {
        bool found = false;
        const std::size_t size = std::strlen(line);
        if (tail != nullptr)
            tail->forEach([&](const unsigned char* data, uint32_t length, uint16_t p, int) {
                found = found || (p == priority && length == size && std::memcmp(data, line, size) == 0);
            });
        return found;
    };
    static constexpr struct {
        const char* begin;
        const char* end;
        unsigned short priority; // of the tracks; BEGIN one above, END one below
    } kGroups[] = {{"D,MAG_ISO_BEGIN\n", "D,MAG_ISO_END\n", 14000}, {"D,MAG_JIS_BEGIN\n", "D,MAG_JIS_END\n", 14010}};
    const unsigned char* groupData[] = {iso.get(), jis.get()};
    const unsigned groupUsed[] = {isoUsed, jisUsed};
    // At most two groups of BEGIN, data and END.
    Entry entries[6];
    int count = 0;
    for (int g = 0; g < 2; ++g) {
        // A group with no data adds neither its data nor its BEGIN and END lines.
        if (groupUsed[g] == 0)
            continue;
        const auto& group = kGroups[g];
        const unsigned short begin = group.priority + 1;
        const unsigned short end = group.priority - 1;
        if (!hasLine(group.begin, begin))
            entries[count++] = {bytes(group.begin), unsigned(std::strlen(group.begin)), begin, AggregatePersistence::Kept};
        entries[count++] = {groupData[g], groupUsed[g], group.priority, AggregatePersistence::Once};
        if (!hasLine(group.end, end))
            entries[count++] = {bytes(group.end), unsigned(std::strlen(group.end)), end, AggregatePersistence::Kept};
    }
    // On failure nothing is added and the tracks are kept.
    if (count != 0 && !addAll(tail, entries, count)) {
        logNoMemory(isoUsed + jisUsed);
        return;
    }
    // Also drops tracks that were skipped or had the MagNone format.
    _tracks.clear();
}

} // namespace tavprn::processor::raw::workflow::card
