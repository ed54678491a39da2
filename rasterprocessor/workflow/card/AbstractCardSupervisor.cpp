/*
 * Assembles and sends one card from its two face supervisors. newFace runs each face's raster
 * through its supervisor, with the resource readers, printing mode and text rectangles of that
 * side, and decides when the card is complete. sendCard then joins the aggregator's tagged command
 * places and writes them through the buffered output writer in card order, with the faces' own
 * data written by sendFace, flushing once per copy. _currentFace is shared state: it tells newFace
 * whether a back face is awaited and routes rectangles and command buffers to the front or back
 * places.
 */
#include "rasterprocessor/workflow/card/AbstractCardSupervisor.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/OptionOf.h"

#include <algorithm>
#include <new>

namespace tavprn::processor::raw::workflow::card {

using face::FaceResourceReader;
using input::ResourceReaders;
using option::TavGdiOptions;
using tavprn::log::addr;
using tavprn::log::InternalLog;
using namespace tavprn::type;

namespace {

// The error code answered when the card cannot be assembled, joined or written.
constexpr int kFailure = 61;
// A flush result that makes writeCard retry the flush, up to kFlushRetries more times.
constexpr int kFlushAgain = 63;

// The seven joined copies of a card, in this order.
constexpr PrintingTagsType kJoinedTags[] = {CH, CT, FH, FT, BH, BT, DH};
// Size of kJoinedTags and of the joined buffers: indexes 0 and 1 are the card head and tail, 2 and
// 3 the front's head and tail, 4 and 5 the back's, and 6 the document head.
constexpr int kJoined = 7;

// A face's resource readers by printing mode: [29 D2T2, 30 rewrite]; -1 leaves the kind unset.
struct ReaderRow {
    // The face reader slot this row fills; front and back are indexed by the mode computed in
    // setResourcesReaders.
    FaceResourceReader::FaceResourceReaderType kind;
    int front[2];
    int back[2];
};
// In rewrite mode the overlay slot takes the rewrite readers and the second overlay slot is not
// touched; every other slot reads the same resource in both modes.
constexpr ReaderRow kReaderRows[] = {
    {FaceResourceReader::Overlay, {ResourceReaders::OverlayFront, ResourceReaders::RewriteFront},
     {ResourceReaders::OverlayBack, ResourceReaders::RewriteBack}},
    {FaceResourceReader::Black, {ResourceReaders::BlackFront, ResourceReaders::BlackFront},
     {ResourceReaders::BlackBack, ResourceReaders::BlackBack}},
    {FaceResourceReader::ColorProfile, {ResourceReaders::ColorProfileFront, ResourceReaders::ColorProfileFront},
     {ResourceReaders::ColorProfileBack, ResourceReaders::ColorProfileBack}},
    {FaceResourceReader::SecondOverlay, {ResourceReaders::SecondOverlayFront, -1}, {ResourceReaders::SecondOverlayBack, -1}},
    {FaceResourceReader::Silver, {ResourceReaders::SilverFront, ResourceReaders::SilverFront},
     {ResourceReaders::SilverBack, ResourceReaders::SilverBack}},
    {FaceResourceReader::Uv, {ResourceReaders::UvFront, ResourceReaders::UvFront},
     {ResourceReaders::UvBack, ResourceReaders::UvBack}},
};

} // namespace

AbstractCardSupervisor::AbstractCardSupervisor(const char* className, option::IGDataOptions* card,
                                               output::ExternalBufferAggregator* aggregator,
                                               input::ResourceReaders* readers,
                                               graphic::rectangle::StdLGRectManager* rects)
    : _className(className), _cardOptions(card), _rects(rects), _aggregator(aggregator), _readers(readers)
{
}

// The face supervisors and the writer are deleted; the rectangle manager is only cleaned up, not
// deleted.
AbstractCardSupervisor::~AbstractCardSupervisor()
{
    delete _front;
    delete _back;
    delete _writer;
    if (_rects != nullptr)
        _rects->cleanUp();
}

void AbstractCardSupervisor::createWriter(unsigned size)
{
    // Allocated without throwing: a null writer makes every later sendCard fail with kFailure.
    _writer = new (std::nothrow) output::BufferedOutputWriter(size);
}

// Sizes the card buffer. Each side in dots is scaled from 300 dpi and rounded up, so 1016 dots at
// 200 dpi give (203200 + 299) / 300 = 678. Negative options count as 0. Either side above
// 0xFFFFFF, or a bound above 32 bits, gives 0. A card without options counts as duplex.
unsigned AbstractCardSupervisor::boundFor(option::IGDataOptions* face, uint32_t width, uint32_t height,
                                          unsigned bytesPerPixel, unsigned eighthsPerPixel) const
{
    uint64_t x = 300, y = 300, w = width, h = height;
    if (face != nullptr) {
        const auto value = [face](TavGdiOptions::Keys key) { return uint64_t(std::max(face->getOption(key), 0)); };
        x = value(TavGdiOptions::ResolutionX);
        y = value(TavGdiOptions::ResolutionY);
        w = value(TavGdiOptions::CardWidth);
        h = value(TavGdiOptions::CardHeight);
    }
    const uint64_t across = (x * w + 299) / 300;
    const uint64_t down = (y * h + 299) / 300;
    if (across > 0xFFFFFF || down > 0xFFFFFF)
        return 0;
    const bool duplex =
        _cardOptions == nullptr || _cardOptions->getOption(TavGdiOptions::DuplexMode) == TavGdiOptions::Duplex;
    const uint64_t bound = cardBound(across * down, bytesPerPixel, eighthsPerPixel, duplex);
    return bound <= 0xFFFFFFFFull ? static_cast<unsigned>(bound) : 0;
}

bool AbstractCardSupervisor::isDuplex() const
{
    return option::optionOf(_cardOptions, TavGdiOptions::DuplexMode) != 0;
}

// All or nothing: if entry i fails, the i entries already added are removed newest first by
// priority; for example, a failure at the third entry removes the second, then the first.
bool AbstractCardSupervisor::addAll(output::InternalBufferAggregator* place, const Entry* entries, int count)
{
    if (place == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
        if (!place->add(entries[i].data, static_cast<int>(entries[i].length), entries[i].priority,
                        entries[i].persistence, false)) {
            while (i-- > 0)
                place->removeNewest(entries[i].priority);
            return false;
        }
    return true;
}

void AbstractCardSupervisor::logNoMemory(unsigned size) const
{
    InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::updateMagData] [WARNING - Not enough memory (size:%lu)]",
                       _className, static_cast<unsigned long>(size));
}

output::InternalBufferAggregator* AbstractCardSupervisor::aggregator(PrintingTagsType tag) const
{
    // Null without an outer aggregator; sendCard then skips the place, while writeCard and
    // addCommandBuffer fail.
    return _aggregator != nullptr ? _aggregator->taggedRestrictedAggregator(tag) : nullptr;
}

// ---- Faces ----

bool AbstractCardSupervisor::processFace(face::AbstractFaceSupervisor* supervisor, CardFace side, unsigned char* pixels,
                                         unsigned size, unsigned width, unsigned height, int bpp, unsigned faceNumber)
{
    // The side's readers and the card's printing mode are applied before processing, and the
    // rectangles handed over are the manager's front or back list.
    setResourcesReaders(side);
    bool ok = supervisor != nullptr;
    if (ok) {
        supervisor->setPrintingMode(_printingMode);
        graphic::rectangle::StdLGRect* rects = _rects != nullptr ? _rects->get(side == Front) : nullptr;
        ok = supervisor->runGraphicalProcessing(pixels, size, width, height, bpp, rects, faceNumber);
    }
    if (!ok)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::newFace] [WARNING - (prt:%lx) - error graphical processing]",
                           _className, addr(this));
    return ok;
}

// Records sendCard's status and turns it into newFace's answer: 2 for a card sent, 0 for a
// failure.
int AbstractCardSupervisor::sendAndAnswer(JobWriter* writer, void* context, DuplexModeType mode)
{
    _communicationStatus = sendCard(writer, context, mode);
    if (_communicationStatus == 0)
        return 2;
    InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::newFace] [WARNING - (prt:%lx) - error graphical processing]",
                       _className, addr(this));
    return 0;
}

// Answers 0 on failure, 1 when a duplex front face was processed and the back is awaited, and 2
// when the card was sent. Duplex trace: the first call finds _currentFace Front, switches it to
// Back, processes the front and answers 1. The next call with pixels processes the back, sends in
// Duplex mode and answers 2; a next call with null pixels sends the front alone as Simplex.
int AbstractCardSupervisor::newFace(JobWriter* writer, void* context, unsigned char* pixels, unsigned size,
                                    unsigned width, unsigned height, int bpp, bool sendAlone, unsigned faceNumber)
{
    const bool duplex = isDuplex();
    if (_currentFace == Back) {
        if (pixels == nullptr)
            return sendAndAnswer(writer, context, Simplex); // the front face alone
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::newFace] [(prt:%lx) - DUPLEX MODE - BACK FACE]", _className,
                           addr(this));
        addMagEncodingCommands(Back);
        // Switched before processing, so even a failed back face leaves the next card starting at
        // its front.
        _currentFace = Front;
        if (!processFace(_back, Back, pixels, size, width, height, bpp, faceNumber))
            return 0;
        return sendAndAnswer(writer, context, Duplex);
    }
    if (duplex)
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::newFace] [(prt:%lx) - DUPLEX MODE - FRONT FACE]", _className,
                           addr(this));
    else
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::newFace] [(prt:%lx) - SIMPLEX MODE]", _className, addr(this));
    // Magnetic encoding commands are added for the face about to be processed, before its raster
    // goes through.
    addMagEncodingCommands(_currentFace);
    // sendAlone sends a duplex front at once, as a simplex card.
    if (!duplex || sendAlone) {
        if (!processFace(_front, Front, pixels, size, width, height, bpp, faceNumber))
            return 0;
        return sendAndAnswer(writer, context, Simplex);
    }
    _currentFace = Back;
    return processFace(_front, Front, pixels, size, width, height, bpp, faceNumber) ? 1 : 0;
}

void AbstractCardSupervisor::setResourcesReaders(CardFace face)
{
    face::AbstractFaceSupervisor* supervisor = face == Front ? _front : (face == Back ? _back : nullptr);
    if (supervisor == nullptr)
        return;
    // Column 1 of each reader row in rewrite mode, column 0 otherwise; for example, a Rw2In1 front
    // overlay gets the RewriteFront reader.
    const int mode = _printingMode == TavGdiOptions::Rw2In1 ? 1 : 0;
    for (const ReaderRow& row : kReaderRows) {
        const int type = face == Front ? row.front[mode] : row.back[mode];
        if (type >= 0)
            supervisor->setResourceReader(
                row.kind, _readers != nullptr ? _readers->get(static_cast<ResourceReaders::ResourceType>(type)) : nullptr);
    }
}

// ---- Settings of the card ----

void AbstractCardSupervisor::updateOptionsManager(option::JobOptions* options)
{
    if (options == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [AbstractCardSupervisor::updateOptionsManager] [WARNING NULL JobOptions (prt:%lx)]",
                           addr(this));
        return;
    }
    // Card options are replaced only when the job supplies them; each face gets its own options.
    if (options->getCardOptions() != nullptr)
        _cardOptions = options->getCardOptions();
    if (_front != nullptr)
        _front->updateOptionsManager(options->getFrontFaceOptions());
    if (_back != nullptr)
        _back->updateOptionsManager(options->getBackFaceOptions());
}

bool AbstractCardSupervisor::addRectangle(graphic::rectangle::GRect* rect)
{
    const bool front = _currentFace == Front;
    // A disabled side still takes the rectangle: it is deleted and the call counts as success.
    if (front ? _frontRectsDisabled : _backRectsDisabled) {
        delete rect; // black composite: text is not printed apart
        return true;
    }
    // Without a manager the rectangle is deleted too; rect is disposed of here on every path that
    // does not reach Add.
    if (_rects == nullptr) {
        delete rect;
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [StdLGRectManager::Add] [WARNING - NULL list]");
        return false;
    }
    return _rects->Add(front ? Front : Back, rect);
}

bool AbstractCardSupervisor::addCommandBuffer(unsigned char* data, int length, unsigned short priority)
{
    // Commands go into the current face's head place as Kept, so sendCard's removal of mortal
    // entries after each card leaves them for later cards.
    output::InternalBufferAggregator* head = aggregator(_currentFace == Front ? FH : BH);
    return head != nullptr && head->add(data, length, priority, output::AggregatePersistence::Kept, false);
}

void AbstractCardSupervisor::setCopyCount(int count)
{
    // Zero or negative counts become 1, so writeCard always flushes at least once.
    _copyCount = count > 0 ? count : 1;
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [AbstractCardSupervisor::setCopyCount] [CopyCount: %d]", _copyCount);
}

void AbstractCardSupervisor::setIsLegacyDriver(bool on)
{
    _legacy = on;
    if (_front != nullptr)
        _front->setIsLegacyDriver(on);
    if (_back != nullptr)
        _back->setIsLegacyDriver(on);
}

void AbstractCardSupervisor::setPrintingMode(int mode)
{
    // Any other mode is ignored and the previous one kept.
    if (mode == TavGdiOptions::D2T2 || mode == TavGdiOptions::Rw2In1)
        _printingMode = mode;
}

bool AbstractCardSupervisor::addMagTrackData(unsigned char track, unsigned char format, unsigned char* data,
                                             unsigned length)
{
    // Tracks are the characters '1' to '3', not the numbers 1 to 3; null or empty data is refused.
    if ((track != '1' && track != '2' && track != '3') || data == nullptr || length == 0) {
        InternalLog::print(log::Debug,
                           L"[RAWPROCESSOR] [AbstractCardSupervisor::addMagTrackData] [Unable to add Magnetic - Invalid data]");
        return false;
    }
    try {
        // The data is copied, so the caller may free its buffer, and a second call for the same
        // track replaces the first. An allocation failure is caught and answered false.
        _tracks[track] = {format, std::vector<uint8_t>(data, data + length)};
    } catch (...) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [AbstractCardSupervisor::addMagTrackData] [WARNING - Not enough memory (size:%lu)]",
                           static_cast<unsigned long>(length));
        return false;
    }
    return true;
}

// ---- Sending ----

void AbstractCardSupervisor::cleanUpMemory(unsigned char** buffers)
{
    // Frees all seven slots and nulls them, whether or not writeCard filled them.
    for (int i = 0; i < kJoined; ++i) {
        tavprn::alloc::Allocator::dealloc(buffers[i]);
        buffers[i] = nullptr;
    }
}

int AbstractCardSupervisor::sendCard(JobWriter* writer, void* context, DuplexModeType mode)
{
    // Without a writer, or with an empty buffer, nothing is assembled.
    if (_writer == nullptr || _writer->getBufferSize() == 0) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::sendCard] [WARNING - (prt:%lx) - no card buffer]", _className,
                           addr(this));
        return kFailure;
    }
    _writer->setWriter(writer);
    unsigned char* joined[kJoined] = {};
    unsigned sizes[kJoined] = {};
    const int result = writeCard(context, mode, joined, sizes);
    // The joined buffers are freed and the writer's buffer reset on success and failure alike.
    cleanUpMemory(joined);
    _writer->resetBuffer(true);
    if (result != 0)
        return result;
    // The mortal entries of the six card places are dropped only on success; the document head
    // place is not listed, since writeCard clears it itself.
    for (PrintingTagsType tag : {CH, CT, FH, FT, BH, BT})
        if (output::InternalBufferAggregator* place = aggregator(tag))
            place->RemoveMortal();
    return 0;
}

int AbstractCardSupervisor::writeCard(void* context, DuplexModeType mode, unsigned char** joined, unsigned* sizes)
{
    const auto failed = [this](const wchar_t* text, int code) {
        InternalLog::print(log::Warning, text, _className, addr(this));
        return code;
    };
    const wchar_t* const aggregateError = L"[RAWPROCESSOR] [%hs::sendCard] [WARNING - (prt:%lx) - error aggregate]";
    const wchar_t* const writeError = L"[RAWPROCESSOR] [%hs::sendCard] [WARNING - (prt:%lx) - error write]";
    // A place that lost a command (memory ran out) would send the card
    // without it.
    if (_aggregator == nullptr || !_aggregator->complete())
        return failed(aggregateError, kFailure);
    // Simplex joins the first four tags (the card and front places), duplex also the back's; each
    // place must be non-empty and join successfully.
    const int places = mode == Duplex ? 6 : 4;
    for (int i = 0; i < places; ++i) {
        output::InternalBufferAggregator* place = aggregator(kJoinedTags[i]);
        if (place == nullptr || place->getTotalSize() == 0 || (joined[i] = place->join(&sizes[i])) == nullptr)
            return failed(aggregateError, kFailure);
    }
    const auto put = [this, context](unsigned char* data, unsigned size) {
        return _writer->write(context, data, size) == size;
    };

    // The document head, on the document's first card only.
    unsigned headOffset = 0;
    unsigned headSize = 0;
    // headOffset is where the head starts in the writer's buffer, so the second copy can take
    // exactly those bytes back out.
    if (output::InternalBufferAggregator* head = aggregator(DH); head != nullptr && head->getTotalSize() != 0) {
        joined[6] = head->join(&sizes[6]);
        headOffset = _writer->getFilledBufferSize();
        if (joined[6] == nullptr || !put(joined[6], sizes[6]))
            return failed(aggregateError, kFailure);
        headSize = sizes[6];
    }
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::sendCard] [CopyCount Loop: %d]", _className, _copyCount);

    // Write order: document head, card head, front face with its head and tail, back face in
    // duplex, card tail.
    if (!put(joined[0], sizes[0]))
        return failed(writeError, kFailure);
    int result = _front != nullptr ? _front->sendFace(_writer, context, joined[2], int(sizes[2]), joined[3], int(sizes[3]))
                                   : kFailure;
    if (result == 0 && mode == Duplex)
        result = _back != nullptr ? _back->sendFace(_writer, context, joined[4], int(sizes[4]), joined[5], int(sizes[5]))
                                  : kFailure;
    if (result != 0)
        return failed(L"[RAWPROCESSOR] [%hs::sendCard] [WARNING - (prt:%lx) - error sendface]", result);
    if (!put(joined[1], sizes[1]))
        return failed(writeError, kFailure);

    // Each pass flushes once; with _copyCount 3, the first flush carries the document head and the
    // next two carry only the card.
    for (int copy = 1; copy <= _copyCount; ++copy) {
        // Copies after the first begin with the card head.
        if (copy == 2 && headSize != 0 && _writer->unwrite(context, headOffset, headSize) != headSize)
            return failed(L"[RAWPROCESSOR] [%hs::sendCard] [WARNING - (prt:%lx) - error flush]", kFailure);
        int flushed = _writer->flush(context);
        // kFlushAgain is retried up to kFlushRetries extra times; any other non-zero result, or
        // kFlushAgain after the retries, fails the card with that code.
        for (int again = 0; flushed == kFlushAgain && again < kFlushRetries; ++again)
            flushed = _writer->flush(context);
        if (flushed != 0)
            return failed(L"[RAWPROCESSOR] [%hs::sendCard] [WARNING - (prt:%lx) - error flush]", flushed);
        // The head is in the sink: no later card carries it.
        if (copy == 1 && headSize != 0)
            _aggregator->clear(DH);
    }
    return 0;
}

} // namespace tavprn::processor::raw::workflow::card
