/*
 * Carries the document workflow that both families share. It owns one card supervisor at a time
 * plus a per-card rectangle manager, and passes faces, rectangles, magnetic tracks, the copy count
 * and the legacy switch to the card in progress. `newFace` drives the card's life cycle: each face
 * gets a running number, and when the card supervisor reports the card sent, that supervisor is
 * deleted and rebuilt from the current options through the factory. Options are read from the
 * job's four sets, and entries go to the tagged aggregators of the external aggregator. The base
 * constructor builds no card, so `newFace` fails until a subclass calls `createCard`.
 */
#include "rasterprocessor/workflow/document/AbstractDocumentSupervisor.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/log/PrnLog.h"
#include "rasterprocessor/option/OptionOf.h"
#include "rasterprocessor/workflow/card/CardSupervisorFactory.h"

#include <new>

namespace tavprn::processor::raw::workflow::document {

using option::TavGdiOptions;
using tavprn::log::addr;
using tavprn::log::InternalLog;
using namespace tavprn::type;

namespace {

// Returned by `newFace` when there is no card supervisor, or when a failed face comes with
// communication status 0.
constexpr int kFailure = 61;

// What the card supervisor's `newFace` answers.
constexpr int kFaceFailed = 0;
constexpr int kFaceKept = 1;
constexpr int kCardSent = 2;

} // namespace

// `_cardRects` comes from nothrow `new` and may be null; `createCard` checks it and the
// destructor's `delete` accepts null. No card supervisor exists until `createCard` runs.
AbstractDocumentSupervisor::AbstractDocumentSupervisor(option::JobOptions* options, input::ResourceReaders* readers,
                                                       output::ExternalBufferAggregator* aggregator,
                                                       graphic::rectangle::StdLGRectManager* jobRectangles,
                                                       graphic::MediaDefinition* media)
    : _readers(readers), _jobOptions(options), _aggregator(aggregator),
      _cardRects(new (std::nothrow) graphic::rectangle::StdLGRectManager()), _jobRects(jobRectangles), _media(media)
{
}

AbstractDocumentSupervisor::~AbstractDocumentSupervisor()
{
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [%hs::~%hs] [Object LifeLine] [START - (%lx)]", _className,
                       _className, addr(this));
    // The qualified call runs the base version. The card supervisor was handed `_cardRects`, so it
    // is deleted before that rectangle manager is.
    AbstractDocumentSupervisor::clearCard();
    delete _cardRects;
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [%hs::~%hs] [Object LifeLine] [-%hs (%lx)]", _className, _className,
                       _className, addr(this));
}

void AbstractDocumentSupervisor::logCreation() const
{
    InternalLog::print(log::Trace,
                       L"[RAWPROCESSOR] [%hs::%hs] [Object LifeLine] [+%hs (%lx) \tDependancy: JobOptions(%lx), "
                       L"ExternalBufferAggregator(%lx), ResourceReaders(%lx), StdLGRectManager(%lx),"
                       L"graphic::MediaDefinition(%lx)]",
                       _className, _className, _className, addr(this), addr(_jobOptions), addr(_aggregator),
                       addr(_readers), addr(_jobRects), addr(_media));
}

// Only the document fill checks this; the card and face fills run without job options too.
bool AbstractDocumentSupervisor::canFillDocument() const
{
    if (_jobOptions != nullptr)
        return true;
    InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::fillDocAggregators] [WARNING NULL JobOptions \tPTR: %lx]",
                       _className, addr(this));
    return false;
}

output::InternalBufferAggregator* AbstractDocumentSupervisor::place(PrintingTagsType tag) const
{
    // Null both when there is no external aggregator and when it has no aggregator for the tag;
    // callers treat the two alike.
    return _aggregator != nullptr ? _aggregator->taggedRestrictedAggregator(tag) : nullptr;
}

bool AbstractDocumentSupervisor::addEntry(PrintingTagsType tag, unsigned short priority, const void* bytes, int length)
{
    output::InternalBufferAggregator* target = place(tag);
    // A missing place counts as a failure and nothing is added; otherwise `addRaw`'s answer is
    // passed on.
    return target != nullptr && target->addRaw(static_cast<const unsigned char*>(bytes), length, priority);
}

int AbstractDocumentSupervisor::doc(TavGdiOptions::Keys key) const
{
    // With no job options, `optionOf` gets a null set, which the header says reads as 0; the card,
    // front and back readers below behave the same way.
    return option::optionOf(_jobOptions != nullptr ? _jobOptions->getDocumentOptions() : nullptr, key);
}

int AbstractDocumentSupervisor::card(TavGdiOptions::Keys key) const
{
    return option::optionOf(_jobOptions != nullptr ? _jobOptions->getCardOptions() : nullptr, key);
}

int AbstractDocumentSupervisor::front(TavGdiOptions::Keys key) const
{
    return option::optionOf(_jobOptions != nullptr ? _jobOptions->getFrontFaceOptions() : nullptr, key);
}

int AbstractDocumentSupervisor::back(TavGdiOptions::Keys key) const
{
    return option::optionOf(_jobOptions != nullptr ? _jobOptions->getBackFaceOptions() : nullptr, key);
}

// ---- Faces and cards ----

int AbstractDocumentSupervisor::newFace(JobWriter* writer, void* context, unsigned char* pixels, unsigned size,
                                        unsigned width, unsigned height, int bpp, bool sendAlone)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::newFace] (prt:%lx)]", _className, addr(this));
    if (_cardSupervisor == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::newFace] [WARNING - NULL cardSupervisor (prt:%lx)]",
                           _className, addr(this));
        return kFailure;
    }
    // The number is taken and the counter advanced before the call. For example, the first face
    // gets 0 and the counter becomes 1; if it fails with status 1, the counter goes back to 0, so
    // the retried face is numbered 0 again.
    const unsigned number = _faceCounter++;
    const int answer = _cardSupervisor->newFace(writer, context, pixels, size, width, height, bpp, sendAlone, number);
    // Only `kFaceFailed` reaches the error path below; any unknown answer is logged and treated as
    // success (0), like a kept face.
    switch (answer) {
    case kFaceKept:
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::newFace] [(prt:%lx) - InProgress State]", _className,
                           addr(this));
        return 0;
    case kCardSent:
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::newFace] [(prt:%lx) - Sent State]", _className,
                           addr(this));
        // Marks that at least one card was sent, which is the only condition under which `endDoc`
        // writes the tail.
        _cardSent = true;
        // The sent card's supervisor is deleted and a fresh one is built for the next card, with
        // the current copy count, printing mode and legacy switch.
        resetCard();
        return 0;
    case kFaceFailed:
        break;
    default:
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::newFace] [(prt:%lx) - Undefined State]", _className,
                           addr(this));
        return 0;
    }
    InternalLog::print(log::Error, L"[RAWPROCESSOR] [%hs::newFace] [(prt:%lx) - Error State]", _className, addr(this));
    // The card supervisor's communication status sets the answer: 0 becomes `kFailure` (61), and
    // any other value is returned as is.
    const int status = _cardSupervisor->getCommunicationStatus();
    if (status == 0)
        return kFailure;
    if (status == 1)
        --_faceCounter; // the same face may come again
    return status;
}

void AbstractDocumentSupervisor::resetCard()
{
    clearCard();
    createCard();
}

void AbstractDocumentSupervisor::clearCard()
{
    // Harmless with no card in progress, so the destructor and `resetCard` can call it at any
    // time.
    if (_cardSupervisor == nullptr)
        return;
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [%hs::clearCard] [MEM] [cardSupervisor FREE - \tPTR: %lx]",
                       _className, addr(_cardSupervisor));
    delete _cardSupervisor;
    _cardSupervisor = nullptr;
}

void AbstractDocumentSupervisor::createCard()
{
    // Replaces any existing card supervisor, so calling `createCard` twice does not keep two.
    if (_cardSupervisor != nullptr) {
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [%hs::createCard] [MEM] [cardSupervisor FREE - \tPTR: %lx]",
                           _className, addr(_cardSupervisor));
        delete _cardSupervisor;
        _cardSupervisor = nullptr;
    }
    // The text regions of the options, afresh for every card.
    if (_cardRects != nullptr)
        _cardRects->create(_jobRects);

    if (_jobOptions == nullptr)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::createCard] [WARNING NULL JobOptions \tPTR: %lx]",
                           _className, addr(this));
    option::IGDataOptions* const none = nullptr;
    // With no job options a card supervisor is still built, with null card and face options; the
    // card header gives 300 dpi and the family's card size for that case.
    _cardSupervisor = card::CardSupervisorFactory::build(
        _family, _jobOptions != nullptr ? _jobOptions->getCardOptions() : none,
        _jobOptions != nullptr ? _jobOptions->getFrontFaceOptions() : none,
        _jobOptions != nullptr ? _jobOptions->getBackFaceOptions() : none, _aggregator, _readers, _cardRects, _media);
    if (_cardSupervisor == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::createCard] [WARNING - NULL cardSupervisor (prt:%lx)]",
                           _className, addr(this));
        return;
    }
    // Settings made earlier on the document are pushed into every new card, so setters called
    // before a card exists still reach it.
    _cardSupervisor->setCopyCount(_copyCount);
    _cardSupervisor->setPrintingMode(doc(TavGdiOptions::PrintingMode));
    _cardSupervisor->setIsLegacyDriver(_isLegacyDriver);
}

// ---- Options and commands ----

void AbstractDocumentSupervisor::updateOptionsManager(option::JobOptions* options)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::updateOptionsManager] [JobOptions(%lx)]", _className,
                       addr(options));
    // Replaces the options only when both the old and the new pointers are non-null. The card
    // supervisor still receives the argument as given, even when it is null.
    if (_jobOptions != nullptr && options != nullptr)
        _jobOptions = options;
    if (_cardSupervisor != nullptr)
        _cardSupervisor->updateOptionsManager(options);
    // All four fills run again against the options now held.
    fillAggregators();
}

void AbstractDocumentSupervisor::fillAggregators()
{
    fillDocAggregators();
    fillCardAggregators();
    fillFrontFaceAggregators();
    fillBackFaceAggregators();
}

bool AbstractDocumentSupervisor::addRectangle(graphic::rectangle::GRect* rect)
{
    // Ownership of `rect` passes to this call: it is deleted here when there is no card in
    // progress, and otherwise handed to the card supervisor.
    if (_cardSupervisor == nullptr) {
        delete rect;
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::addRectangle] [WARNING - NULL cardSupervisor]",
                           _className);
        return false;
    }
    return _cardSupervisor->addRectangle(rect);
}

int AbstractDocumentSupervisor::addCommandBuffer(PrintingTagsType tag, unsigned char* data, int length,
                                                 unsigned short priority)
{
    // Turns the result into an int: 1 when the entry was added, 0 when the tag has no place or
    // `addRaw` refuses it.
    return addEntry(tag, priority, data, length) ? 1 : 0;
}

void AbstractDocumentSupervisor::setCopyCount(int count)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::setCopyCount] [CopyCount: %d]", _className, count);
    // Stored as well as forwarded, so every card that `createCard` builds later starts with it.
    _copyCount = count;
    if (_cardSupervisor != nullptr)
        _cardSupervisor->setCopyCount(count);
}

bool AbstractDocumentSupervisor::addMagTrackData(unsigned char track, unsigned char* data, unsigned length)
{
    TavGdiOptions::Keys format;
    // Tracks are the characters '1' to '3', not numbers. Each selects the document option that
    // holds that track's format; for example, '2' reads `MagTrack2Encoding`, whose value is
    // narrowed to a byte and passed along with the data.
    switch (track) {
    case '1':
        format = TavGdiOptions::MagTrack1Encoding;
        break;
    case '2':
        format = TavGdiOptions::MagTrack2Encoding;
        break;
    case '3':
        format = TavGdiOptions::MagTrack3Encoding;
        break;
    default:
        return false;
    }
    // Checked after the track switch, so an unknown track fails before the data is looked at;
    // empty data or no card in progress also give false.
    if (data == nullptr || length == 0 || _cardSupervisor == nullptr)
        return false;
    return _cardSupervisor->addMagTrackData(track, static_cast<unsigned char>(doc(format)), data, length);
}

void AbstractDocumentSupervisor::setIsLegacyDriver(bool on)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::setIsLegacyDriver] [isLegacyDriver: %d]", _className,
                       on ? 1 : 0);
    // Kept for the cards built later, as with the copy count.
    _isLegacyDriver = on;
    if (_cardSupervisor != nullptr)
        _cardSupervisor->setIsLegacyDriver(on);
}

// ---- End of the document ----

int AbstractDocumentSupervisor::endDoc(JobWriter* writer)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::endDoc] [(prt:%lx)]", _className, addr(this));
    // With no card sent there is no tail to write; 1 reports nothing to do, not a completed write.
    if (!_cardSent)
        return 1;
    output::InternalBufferAggregator* tail = place(DT);
    if (tail == nullptr)
        return 1;
    // An empty tail place is cleared and reported as success without calling the writer.
    if (tail->getTotalSize() == 0) {
        _aggregator->clear(DT);
        return 1;
    }
    // Only a null writer with a non-empty tail returns 0 before writing; the tail is not cleared
    // in this case.
    if (writer == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::endDoc] [WARNING - (prt:%lx) - NULL writer]",
                           _className, addr(this));
        return 0;
    }
    // The tail is written at the job's deletion, where no answer reaches its
    // caller: what fails here must be the sink's own failure, which the sink
    // sees. So a tail that cannot be joined (memory ran out) is written entry
    // by entry instead, the same bytes.
    unsigned size = 0;
    alloc::Block joined;
    // `tail->join` returns one buffer holding every entry and sets `size`. When it gives null,
    // `joined` tests false and the per-entry path below is taken.
    joined.reset(tail->join(&size));
    bool whole = true;
    const auto write = [&](const unsigned char* data, unsigned length) {
        // Each write attempt is copied to the print log first, whether the sink accepts it or not.
        tavprn::log::PrnLog::pushPrn(const_cast<unsigned char*>(data), length);
        unsigned written = 0;
        int answer = -1;
        // The sink is outside code: whatever it throws stays here.
        try {
            answer = writer->Write(const_cast<unsigned char*>(data), length, &written);
        } catch (...) {
            InternalLog::print(log::Error, L"[RAWPROCESSOR] [%hs::endDoc] [ERROR - writer:%lx threw]", _className,
                               addr(writer));
        }
        // Success needs both answer 0 and every byte written. For example, 100 of 120 bytes with
        // answer 0 still marks the tail as not whole, and a throw leaves `answer` at -1, so it
        // fails too.
        if (answer != 0 || written != length) {
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [%hs::endDoc] [WARNING - (prt:%lx) - error write (rc:%d, %u of %u bytes)]",
                               _className, addr(this), answer, written, length);
            whole = false;
        }
    };
    if (joined) {
        write(joined.get(), size);
    } else {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::endDoc] [WARNING - (prt:%lx) - error aggregate]",
                           _className, addr(this));
        // Once an entry fails, `whole` is false and the remaining entries are skipped; empty
        // entries are never written. The priority and the last parameter are ignored.
        tail->forEach([&](const unsigned char* data, uint32_t length, uint16_t, auto) {
            if (whole && length != 0)
                write(data, length);
        });
    }
    // The DT place is cleared whether the write succeeded or not, so the tail is written at most
    // once.
    _aggregator->clear(DT);
    return whole ? 1 : 0;
}

} // namespace tavprn::processor::raw::workflow::document
