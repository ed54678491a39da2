/*
 * Runs one print job for a printer family. The setters keep borrowed image bundles in per-kind
 * lists and clone only the first public dev-mode bundle. `setOptions` then resets and refills the
 * options, commands and resource slots, computes the media, binds the kept bundles to the slots
 * that were prepared, and creates or updates the family's document supervisor. `processNewFace`
 * decodes the last bitmap's header and passes its pixels to that supervisor, which writes to the
 * sink given to `initialize`. The destructor writes the document tail and frees the owned objects,
 * the supervisor before the objects it borrows. It releases the job lock last.
 */
#include "rasterprocessor/processor/RawProcessor.h"

#include "rasterprocessor/bundle/ByteOrder.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/log/PixelTracker.h"
#include "rasterprocessor/log/PrnLog.h"
#include "rasterprocessor/option/OptionOf.h"
#include "rasterprocessor/option/OptionsConverter.h"
#include "rasterprocessor/processor/JobLock.h"
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"
#include "rasterprocessor/workflow/document/KelDocumentSupervisor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <new>

namespace tavprn::processor::raw {

using bundle::Bundle;
using bundle::BufferBundleEncoder;
using input::IResourceReader;
using input::ResourceReaders;
using option::TavGdiOptions;
using tavprn::log::addr;
using tavprn::log::InternalLog;
using tavprn::log::PrnLog;

namespace {

// The slots each kept list binds, in walking order.
using Slots = std::initializer_list<ResourceReaders::ResourceType>;
// Overlay bundles bind to these slots in this order. A slot with no prepared reader is passed
// over, and the same bundle goes to the next slot.
constexpr Slots kOverlaySlots = {ResourceReaders::OverlayFront, ResourceReaders::SecondOverlayFront,
                                 ResourceReaders::OverlayBack, ResourceReaders::SecondOverlayBack};
// The second family keeps its UV images in the overlay slots and has no
// overlay of its own there.
constexpr Slots kKelOverlaySlots = {ResourceReaders::SecondOverlayFront, ResourceReaders::SecondOverlayBack};
// These slots take the overlay bundles instead, for either family, when the document's printing
// mode is Rw2In1.
constexpr Slots kRewriteSlots = {ResourceReaders::RewriteFront, ResourceReaders::RewriteBack};
constexpr Slots kBlackSlots = {ResourceReaders::BlackFront, ResourceReaders::BlackBack};
constexpr Slots kSilverSlots = {ResourceReaders::SilverFront, ResourceReaders::SilverBack};
constexpr Slots kUvSlots = {ResourceReaders::UvFront, ResourceReaders::UvBack};
constexpr Slots kKelUvSlots = {ResourceReaders::OverlayFront, ResourceReaders::OverlayBack};

// Debug values of the configuration key from which the copies are made.
constexpr int kPrnCopyLevel = 100;
// Both levels are checked separately, so 200 or more turns on both copies. For example, a
// configured 150 gives only the print-file copy.
constexpr int kImageCopyLevel = 200;

// Only the first two characters count: "ON" and "ONE" switch a copy on, while "on", "OFF" and null
// do not.
bool switchedOn(const char* value)
{
    return value != nullptr && std::strncmp(value, "ON", 2) == 0;
}

void logFree(const wchar_t* what, const void* object)
{
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [RawProcessor::~RawProcessor] [MEM] [%ls FREE - \tPTR: %lx]", what,
                       addr(object));
}

// The pointer is taken by reference so the member is null after the delete. A second call for the
// same member then does nothing.
template <typename T>
void freeOwned(T*& object, const wchar_t* what)
{
    if (object == nullptr)
        return;
    logFree(what, object);
    delete object;
    object = nullptr;
}

} // namespace

// Every allocation here is nothrow, so any of the three members may stay null. `setOptions`
// returns 1 before using them if one is null, instead of this constructor failing.
RawProcessor::RawProcessor(PrinterFamily::PrinterFamilyName family) : family(family)
{
    log::lifeLine(L"RawProcessor", this, true);
    jobOptions = new (std::nothrow) option::JobOptions();
    aggregator = new (std::nothrow) output::ExternalBufferAggregator();
    rectangleManager.create(nullptr);
    resourceReaders = new (std::nothrow) ResourceReaders(family);
    InternalLog::print(log::Trace,
                       L"[RAWPROCESSOR] [RawProcessor::RawProcessor] [MEM] [ALLOC - JobOptions \tPTR: %lx, "
                       L"ExternalBufferAggregator \tPTR: %lx, ResourceReaders \tPTR: %lx]",
                       addr(jobOptions), addr(aggregator), addr(resourceReaders));
}

RawProcessor::~RawProcessor()
{
    logCall("~RawProcessor");
    // Without a sink no card was ever sent, so there is no tail to write.
    if (docSupervisor != nullptr && writer != nullptr)
        docSupervisor->endDoc(writer);
    // The lock is read before anything is freed. Pixel tracking is cleared and the lock released
    // only by the job that took it in `initialize`, and the release comes last, so no other job
    // starts while this one is still freeing.
    const bool locked = JobLock::holds(this);
    if (locked)
        tavprn::log::PixelTracker::clearTrackedPixels();
    // This is the cloned public dev-mode bundle, the only bundle the job owns.
    freeOwned(bundle, L"Bundle");
    // The supervisor borrows what follows: it goes first.
    freeOwned(docSupervisor, L"IDocumentSupervisor");
    freeOwned(aggregator, L"ExternalBufferAggregator");
    freeOwned(jobOptions, L"JobOptions");
    freeOwned(resourceReaders, L"ResourceReaders");
    freeOwned(media, L"MediaDefinition");
    bitmapBundle = nullptr;
    // These bundles are borrowed: only the lists are emptied, and the bundles stay the caller's.
    for (BundleList* list : {&overlayBundles, &blackBundles, &silverBundles, &uvBundles, &colorProfileBundles})
        list->clear();
    rectangleManager.cleanUp();
    log::lifeLine(L"RawProcessor", this, false);
    if (locked)
        JobLock::release(this);
}

void RawProcessor::logCall(const char* operation) const
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [RawProcessor::%hs] [call from %lx]", operation, addr(this));
}

// Null is tested first, so the type and undefined checks never touch a missing bundle. Both kinds
// of refusal log the same warning.
bool RawProcessor::accepted(Bundle* candidate, unsigned type, const char* operation) const
{
    if (candidate != nullptr && candidate->getType() == type && !candidate->isUndefined())
        return true;
    InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::%hs] [WARNING invalid bundle (%lx) bundle: %lx]",
                       operation, addr(this), addr(candidate));
    return false;
}

bool RawProcessor::ignoredAfterSecondDevMode(const char* operation) const
{
    // The flag is set only by `setPublicDevMode` and is never cleared during the job's life.
    if (!publicDevModeSetTwice)
        return false;
    InternalLog::print(log::Warning,
                       L"[RAWPROCESSOR] [RawProcessor::%hs] [WARNING ignore bundle because public dev mode was set twice]",
                       operation);
    return true;
}

// Returns 0 both when the bundle is stored and when the set-twice rule silently ignores it. The
// type check comes after that rule, so an ignored bundle is never validated.
int RawProcessor::keep(BundleList& list, Bundle* candidate, unsigned type, const char* operation, bool followsSetTwice)
{
    logCall(operation);
    if (followsSetTwice && ignoredAfterSecondDevMode(operation))
        return 0;
    if (!accepted(candidate, type, operation))
        return 1;
    try {
        // `push_back` on a `std::list` can throw `std::bad_alloc`. It is caught so the failure
        // reaches the caller as 1.
        list.push_back(candidate);
    } catch (...) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::%hs] [WARNING - Not enough memory]", operation);
        return 1;
    }
    return 0;
}

// Only `setOptions` and `processNewFace` call this. The other setters run whether or not the lock
// is held.
bool RawProcessor::holdsLock(const char* operation) const
{
    if (JobLock::holds(this))
        return true;
    InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::%hs] [WARNING job not initialized (%lx)]", operation,
                       addr(this));
    return false;
}

int RawProcessor::initialize(tavprn::writer::IWriter<unsigned char*>* sink)
{
    logCall("initialize");
    // Starting from TimedOut means an exception from `acquire` is reported as a timeout instead of
    // leaving this method.
    JobLock::Outcome outcome = JobLock::Outcome::TimedOut;
    try {
        outcome = JobLock::acquire(this);
    } catch (...) {
    }
    // SameThread and TimedOut are told apart only in the log. Both return 1 without storing the
    // sink.
    if (outcome != JobLock::Outcome::Taken) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::initialize] [WARNING %ls (%lx)]",
                           outcome == JobLock::Outcome::SameThread ? L"another job of this thread is in progress"
                                                                   : L"another job kept the processor too long",
                           addr(this));
        return 1;
    }
    writer = sink;
    // The lock is already taken here, so a null sink still leaves this job holding it until the
    // job is deleted.
    if (sink == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::initialize] [WARNING NULL writer (%lx)]",
                           addr(this));
        return 1;
    }
    return 0;
}

// The text is stored and handed to the options converter in `setOptions`. A later call therefore
// affects only options bundles set after it.
int RawProcessor::setDefaultOptions(std::string* text)
{
    if (text == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::setDefaultOptions] [WARNING NULL text (%lx)]",
                           addr(this));
        return 1;
    }
    try {
        // String assignment may throw `bad_alloc`, which becomes return code 1.
        defaultOptions = *text;
    } catch (...) {
        return 1;
    }
    return 0;
}

// Only the last accepted bitmap is kept, and it is borrowed. `processNewFace` reads it, so it must
// stay alive until that call. The set-twice rule does not apply to it.
int RawProcessor::setBitmap(Bundle* candidate)
{
    logCall("setBitmap");
    if (!accepted(candidate, BufferBundleEncoder::ColorBitmap, "setBitmap"))
        return 1;
    bitmapBundle = candidate;
    return 0;
}

int RawProcessor::setOverlay(Bundle* candidate)
{
    return keep(overlayBundles, candidate, BufferBundleEncoder::OverlayBitmap, "setOverlay", true);
}

int RawProcessor::setBlack(Bundle* candidate)
{
    return keep(blackBundles, candidate, BufferBundleEncoder::BlackBitmap, "setBlack", true);
}

int RawProcessor::setSilver(Bundle* candidate)
{
    return keep(silverBundles, candidate, BufferBundleEncoder::SilverBitmap, "setSilver", true);
}

int RawProcessor::setColorProfile(Bundle* candidate)
{
    return keep(colorProfileBundles, candidate, BufferBundleEncoder::ColorProfile, "setColorProfile", true);
}

int RawProcessor::setUv(Bundle* candidate)
{
    // The false argument keeps UV bundles exempt from the set-twice rule. They are still stored
    // after a second dev-mode bundle.
    return keep(uvBundles, candidate, BufferBundleEncoder::UvBitmap, "setUv", false);
}

int RawProcessor::setPublicDevMode(Bundle* candidate)
{
    logCall("setPublicDevMode");
    if (!accepted(candidate, BufferBundleEncoder::PublicDevMode, "setPublicDevMode"))
        return 1;
    // Only a later accepted bundle counts as a second one. A refused bundle changes nothing, even
    // after the first.
    if (bundle != nullptr) {
        publicDevModeSetTwice = true;
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [RawProcessor::setPublicDevMode] [WARNING public dev mode already set, ignore "
                           L"it and further settings]");
        return 0;
    }
    bundle = candidate->clone();
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [RawProcessor::setPublicDevMode] [MEM] [ALLOC - NEW Bundle \tPTR: %lx]",
                       addr(bundle));
    // A failed clone leaves `bundle` null, so the next accepted bundle is again treated as the
    // first.
    return bundle != nullptr ? 0 : 1;
}

// The steps run in a fixed order: reset, convert, media, binding, supervisor, then completing the
// aggregators. Any failure returns 1 at once and leaves the earlier steps done. Image and profile
// bundles are bound only from the lists as they stand now, so bundles set afterwards wait for the
// next options bundle.
int RawProcessor::setOptions(Bundle* candidate)
{
    logCall("setOptions");
    if (ignoredAfterSecondDevMode("setOptions"))
        return 0;
    if (!accepted(candidate, BufferBundleEncoder::Options, "setOptions"))
        return 1;
    // The factory passes the family on unchecked. A value outside the enum is refused here, before
    // anything is reset.
    if (family != PrinterFamily::Tav && family != PrinterFamily::Kel) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::setOptions] [WARNING unknown printer family %d]",
                           static_cast<int>(family));
        return 1;
    }
    if (!holdsLock("setOptions"))
        return 1;
    if (aggregator == nullptr || jobOptions == nullptr || resourceReaders == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::setOptions] [WARNING NULL aggregator (%lx)]",
                           addr(this));
        return 1;
    }
    // Cleaning up before conversion makes a second options bundle replace the first instead of
    // adding to it.
    aggregator->cleanUp();
    jobOptions->cleanUp();
    // The text regions are the options' too: a later bundle replaces them.
    rectangleManager.create(nullptr);

    option::OptionsConverter converter(candidate, jobOptions, aggregator, &rectangleManager, nullptr, family,
                                       &defaultOptions, resourceReaders);
    if (converter.convert() == 1) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::setOptions] [WARNING Option conversion failed (%lx)]",
                           addr(this));
        return 1;
    }
    // The media is built from the options just converted, so it must follow `convert`.
    if (BuildMedia() == 1) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::setOptions] [WARNING media definition failed (%lx)]",
                           addr(this));
        return 1;
    }
    if (!setCustomResourcesFromBundles()) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::setOptions] [WARNING - Not enough memory (%lx)]",
                           addr(this));
        return 1;
    }
    // A later options bundle keeps the existing supervisor and hands it the new options. Its media
    // is the same object, which `BuildMedia` has reset in place.
    if (docSupervisor != nullptr) {
        docSupervisor->updateOptionsManager(jobOptions);
    } else {
        // The previous print-file copy is removed only when the job's first supervisor is created.
        PrnLog::removePrnFile();
        if (!createDocumentSupervisor())
            return 1;
    }
    // The supervisor fills the aggregators with the document's framing.
    if (!aggregator->complete()) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::setOptions] [WARNING - Not enough memory (%lx)]",
                           addr(this));
        return 1;
    }
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [RawProcessor::setOptions] [Copies count: %d]", 1);
    // This path always gives the supervisor a copy count of 1.
    docSupervisor->setCopyCount(1);
    // This runs last, so the debug settings come from this conversion's feature options.
    managePrnLog(converter);
    return 0;
}

bool RawProcessor::createDocumentSupervisor()
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [DocumentSupervisorFactory:build]");
    // Only Tav gets DocumentSupervisor, which also receives the family. Any other family reaching
    // here, which after `setOptions`' check is Kel, gets KelDocumentSupervisor. Both borrow these
    // members, which is why the destructor frees the supervisor first.
    if (family == PrinterFamily::Tav)
        docSupervisor = new (std::nothrow)
            workflow::document::DocumentSupervisor(jobOptions, resourceReaders, aggregator, &rectangleManager, media, family);
    else
        docSupervisor = new (std::nothrow)
            workflow::document::KelDocumentSupervisor(jobOptions, resourceReaders, aggregator, &rectangleManager, media);
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [DocumentSupervisorFactory:build] [MEM] [ALLOC - NEW IDocumentSupervisor \tPTR: %lx]",
                       addr(docSupervisor));
    return docSupervisor != nullptr;
}

int RawProcessor::BuildMedia()
{
    option::IGDataOptions* front = jobOptions != nullptr ? jobOptions->getFrontFaceOptions() : nullptr;
    if (front == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::BuildMedia] [WARNING - NULL Options]");
        // A supervisor keeps the media it was built with.
        if (docSupervisor == nullptr)
            freeOwned(media, L"MediaDefinition");
        return 1;
    }
    // Every media value comes from the front-face options only, cast to 32 bits. The back face
    // does not shape the media.
    const auto value = [front](TavGdiOptions::Keys key) { return static_cast<uint32_t>(front->getOption(key)); };
    // The media object is created once and reset on each later call, so a supervisor that holds it
    // sees the new size.
    if (media == nullptr) {
        media = new (std::nothrow) graphic::MediaDefinition();
        // A failed nothrow allocation returns 1 without logging.
        if (media == nullptr)
            return 1;
    }
    media->setResolution(value(TavGdiOptions::ResolutionX), value(TavGdiOptions::ResolutionY),
                         value(TavGdiOptions::CardWidth), value(TavGdiOptions::CardHeight));
    // An invalid size returns 1 with the rejected values still in the media. `setOptions` stops at
    // this result, before binding or creating a supervisor.
    if (!media->isValid()) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [RawProcessor::BuildMedia] [WARNING - media outside the raster limits (%lu x "
                           L"%lu dots at %lu x %lu dpi)]",
                           static_cast<unsigned long>(media->CRWidth), static_cast<unsigned long>(media->CRHeight),
                           static_cast<unsigned long>(media->dpiX), static_cast<unsigned long>(media->dpiY));
        return 1;
    }
    return 0;
}

bool RawProcessor::setCustomResourcesFromBundles()
{
    // Without readers or options there is nothing to bind, and that counts as success.
    if (resourceReaders == nullptr || jobOptions == nullptr)
        return true;
    bool bound = true;
    // Slots and bundles are walked together. A slot with no prepared reader is skipped without
    // using a bundle, and bundles left over after the last slot stay unbound. Example: three
    // overlays with only OverlayFront and OverlayBack prepared bind bundle one to OverlayFront and
    // bundle two to OverlayBack, and the third goes unused.
    const auto bind = [this, &bound](const BundleList& list, Slots slots) {
        auto next = list.begin();
        for (ResourceReaders::ResourceType slot : slots) {
            if (next == list.end())
                return;
            if (resourceReaders->get(slot) == nullptr)
                continue;
            // The && keeps `bound` false once any `set` fails, while the later slots are still
            // tried.
            bound = resourceReaders->set(*next, slot, IResourceReader::Bundle) && bound;
            ++next;
        }
    };
    // Rewrite mode is tested before the family, so Rw2In1 uses the rewrite slots for Kel as well.
    const bool rewrite = option::optionOf(jobOptions->getDocumentOptions(), TavGdiOptions::PrintingMode) ==
                         TavGdiOptions::Rw2In1;
    const bool kel = family == PrinterFamily::Kel;
    bind(overlayBundles, rewrite ? kRewriteSlots : kel ? kKelOverlaySlots : kOverlaySlots);
    bind(blackBundles, kBlackSlots);
    bind(silverBundles, kSilverSlots);
    bind(uvBundles, kel ? kKelUvSlots : kUvSlots);

    // One iterator is shared by both faces. The back face gets the profile after the one the front
    // used, or the first profile when the front took none.
    auto profile = colorProfileBundles.begin();
    const auto bindProfile = [&](option::IGDataOptions* face, ResourceReaders::ResourceType slot) {
        if (profile == colorProfileBundles.end())
            return;
        // A face whose ColorProfileMode is DriverProfile takes a profile even without a prepared
        // reader. Any other mode needs the slot to have one.
        if (option::optionOf(face, TavGdiOptions::ColorProfileMode) != TavGdiOptions::DriverProfile &&
            resourceReaders->get(slot) == nullptr)
            return;
        bound = resourceReaders->set(*profile, slot, IResourceReader::Bundle) && bound;
        ++profile;
    };
    bindProfile(jobOptions->getFrontFaceOptions(), ResourceReaders::ColorProfileFront);
    bindProfile(jobOptions->getBackFaceOptions(), ResourceReaders::ColorProfileBack);
    return bound;
}

void RawProcessor::managePrnLog(option::OptionsConverter& converter)
{
    // Every job decides again where the log goes: a "tavprn.log" made or
    // removed since the last job counts from here on.
    InternalLog::lookForLogFile();
    // The configuration file's own value: a log file in the spool folder,
    // which anyone may create, never switches the copies on.
    const int level = InternalLog::getConfiguredValue(InternalLog::DEBUG_PCS_KEY_NAME);
    bool prn = level >= kPrnCopyLevel;
    bool images = level >= kImageCopyLevel;
    // An option value overrides the configured level in either direction. For example, a level of
    // 200 with IGDebugImgFile set to OFF keeps the print-file copy and drops the image copies.
    if (const char* value = converter.getFeatureOption("IGDebugPrnFile"))
        prn = switchedOn(value);
    if (const char* value = converter.getFeatureOption("IGDebugImgFile"))
        images = switchedOn(value);
    // The path option may be absent, in which case null is passed on.
    PrnLog::setParamters(prn, images, converter.getFeatureOption("IGDebugFilePath"));
}

int RawProcessor::processNewFace()
{
    logCall("processNewFace");
    // A bundle no longer than the header has no pixels. Such a bundle and a missing one both fail
    // with `kFaceFailure` before anything is read.
    if (bitmapBundle == nullptr || bitmapBundle->getSize() <= BufferBundleEncoder::kBitmapHeaderSize) {
        InternalLog::print(log::Warning, L"[BitmapBundleCodec::decode] [WARNING invalid bitmap bundle]");
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::processNewFace] [WARNING bitmap decoding failed (%lx)]",
                           addr(this));
        return kFaceFailure;
    }
    unsigned char* payload = bitmapBundle->getBuffer();
    // The header holds three 32-bit values at offsets 0, 4 and 8: width, height and bits per
    // pixel.
    const uint32_t width = bundle::getU32(payload);
    const uint32_t height = bundle::getU32(payload + 4);
    const uint32_t bpp = bundle::getU32(payload + 8);
    InternalLog::print(log::Debug, L"[BitmapBundleCodec::decode] [BITMAP  Width:%lu Height:%lu bpp:%d]",
                       static_cast<unsigned long>(width), static_cast<unsigned long>(height), static_cast<int>(bpp));
    // The supervisor exists only after a successful `setOptions`, so a face sent before the
    // options fails here.
    if (docSupervisor == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::processNewFace] [WARNING NULL documentSupervisor (%lx)]",
                           addr(this));
        return kFaceFailure;
    }
    if (!holdsLock("processNewFace"))
        return kFaceFailure;
    // A depth past the int range is no depth any parser takes.
    const int depth = bpp <= INT_MAX ? static_cast<int>(bpp) : -1;
    // The pixels start after `kBitmapHeaderSize` bytes. `newFace`'s result is returned unchanged,
    // so its codes share the return value with `kFaceFailure`.
    return docSupervisor->newFace(writer, nullptr, payload + BufferBundleEncoder::kBitmapHeaderSize,
                                  bitmapBundle->getSize() - BufferBundleEncoder::kBitmapHeaderSize, width, height, depth,
                                  false);
}

int RawProcessor::addMagneticData(Bundle* candidate)
{
    logCall("addMagneticData");
    if (!accepted(candidate, BufferBundleEncoder::MagneticData, "addMagneticData"))
        return 1;
    if (docSupervisor == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessorAddMagneticData] [WARNING - NULL docSupervisor]");
        return 1;
    }
    const unsigned char* payload = candidate->getBuffer();
    // The first byte names the track, and the remaining bytes are its data.
    const unsigned char track = payload[0];
    // Data longer than `kMagneticTrackMax` is cut. For example, a 300-byte bundle has 299 data
    // bytes, of which 255 are kept.
    const unsigned length = std::min(candidate->getSize() - 1, kMagneticTrackMax);
    // The buffer is zeroed and one byte longer than the longest track, so a zero byte always
    // follows the copied data.
    unsigned char data[kMagneticTrackMax + 1] = {};
    std::memcpy(data, payload + 1, length);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [MagneticTracBundleCodec::decode] [MAGNETIC TRACK\tslot:%c]",
                       static_cast<int>(track));
    if (!docSupervisor->addMagTrackData(track, data, length)) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessorAddMagneticData] [WARNING - Unable to add magnetic data]");
        return 1;
    }
    return 0;
}

int RawProcessor::addPassthroughData(Bundle* candidate)
{
    logCall("addPassthroughData");
    if (!accepted(candidate, BufferBundleEncoder::PassthroughData, "addPassthroughData"))
        return 1;
    // `add` takes an int length, so the size must lie between 1 and INT_MAX.
    if (candidate->getSize() == 0 || candidate->getSize() > INT_MAX) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::addPassthroughData] [WARNING invalid bundle (%lx) bundle: %lx]",
                           addr(this), addr(candidate));
        return 1;
    }
    // Passthrough commands go into the front-face head, at `kPassthroughPriority` with persistence
    // Once.
    output::InternalBufferAggregator* head =
        aggregator != nullptr ? aggregator->taggedRestrictedAggregator(tavprn::type::FH) : nullptr;
    if (head == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::addPassthroughData] [WARNING NULL aggregator (%lx)]",
                           addr(this));
        return 1;
    }
    return head->add(candidate->getBuffer(), static_cast<int>(candidate->getSize()), kPassthroughPriority,
                     output::AggregatePersistence::Once, false)
               ? 0
               : 1;
}

int RawProcessor::addTextRectangle(Bundle* candidate)
{
    using graphic::rectangle::GRect;
    logCall("addTextRectangle");
    if (!accepted(candidate, BufferBundleEncoder::TextRectangle, "addTextRectangle"))
        return 1;
    if (docSupervisor == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::addTextRectangle] [WARNING - NULL docSupervisor]");
        return 1;
    }
    const unsigned size = candidate->getSize();
    // A size that is not a whole number of records is refused before any record is read. An empty
    // bundle passes, adds nothing and returns 0.
    if (size % BufferBundleEncoder::kRectangleSize != 0) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::addTextRectangle] [WARNING unable to decode bundle:%lx (%lx)]",
                           addr(candidate), addr(this));
        return 1;
    }
    // Records in order, merged by band into a list of this call's own.
    graphic::rectangle::StdLGRect merged;
    int result = 0;
    const unsigned char* record = candidate->getBuffer();
    for (unsigned at = 0; at < size; at += BufferBundleEncoder::kRectangleSize) {
        // Each record is read as 32-bit signed fields at offsets 0, 4, 8, 12 and 16 from the
        // record's start.
        const auto field = [&](int i) { return static_cast<int32_t>(bundle::getU32(record + at + 4 * i)); };
        // Coordinates are clamped at 0 before the unsigned cast, so a field of -5 becomes 0. Field
        // 4 is passed to `GRect` unclamped.
        const auto coordinate = [&](int i) { return static_cast<uint32_t>(std::max(field(i), 0)); };
        // The coordinate fields are passed in the order 0, 2, 1, 3.
        auto* rect = new (std::nothrow) GRect(coordinate(0), coordinate(2), coordinate(1), coordinate(3), 0, field(4));
        if (rect == nullptr || !merged.Add(rect))
            result = 1;
    }
    for (const graphic::rectangle::GrectListNode* node = merged.head(); node != nullptr; node = node->next) {
        const GRect& kept = *node->rect;
        InternalLog::print(log::Error,
                           L"[RAWPROCESSOR] [RawProcessor::addTextRectangle] [Retained rect after error correction (%ld, "
                           L"%ld, %ld, %ld), Band ID (%d)]",
                           long(kept.left), long(kept.top), long(kept.right), long(kept.bottom), int(kept.bandId));
        // Each kept rectangle is copied before it is handed over, because `merged` goes out of
        // scope when this call returns.
        auto* copy = new (std::nothrow) GRect(kept);
        if (copy == nullptr || !docSupervisor->addRectangle(copy)) {
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [RawProcessor::addTextRectangle] [WARNING docSupervisor addRectangle failed]");
            // A failure is recorded, but the remaining rectangles are still offered to the
            // supervisor.
            result = 1;
        }
    }
    return result;
}

} // namespace tavprn::processor::raw
