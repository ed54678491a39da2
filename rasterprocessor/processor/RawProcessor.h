// The raster processor's job (IJobProcessor.h for the calling order).
//
// It keeps the bundles it is given (borrowed, except a copy of the public
// dev-mode bundle), converts each options bundle into the job's options,
// commands and resource slots, builds the media, binds the image bundles to
// the slots the options prepared and creates the family's document
// supervisor, which writes the cards as their faces arrive.
//
// What a caller can rely on:
//   - a job holds the process's job lock (JobLock.h) from `initialize` until
//     it is deleted; jobs of other threads wait in their `initialize`, a
//     second job of the same thread is refused (1);
//   - media sizes are computed in 64 bits: a media whose colour raster would
//     pass the raster cap fails `setOptions` ("media definition failed");
//   - an option, a command or a bundle binding that cannot be stored (memory
//     ran out) fails `setOptions`, and a card whose commands lost one fails
//     its face: no card goes out without what its options asked;
//   - debug copies are decided by the configuration file's own value and the
//     options' "IGDebugPrnFile", "IGDebugImgFile", never by a log file
//     someone left in the spool folder; the copies go through the safe
//     debug-file opener;
//   - a second public dev-mode bundle makes the job ignore later option,
//     overlay, black, silver and profile bundles while answering 0 (kept as
//     callers may rely on it);
//   - deleting a job whose options never converted writes nothing.
#pragma once

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "rasterprocessor/processor/IJobProcessor.h"
#include "rasterprocessor/processor/PrinterFamily.h"

#include <list>
#include <string>

namespace tavprn::processor::raw {

namespace option {
class OptionsConverter;
}
namespace workflow::document {
class IDocumentSupervisor;
}

class RawProcessor : public IJobProcessor {
public:
    /// Longest magnetic track handed to the document supervisor.
    static constexpr unsigned kMagneticTrackMax = 255;
    /// Priority of passthrough commands in the front-face head: 8000, the
    /// commands' place after the face's own, raised by two so that they come
    /// before the magnetic block (8001 to 7999) instead of splitting it.
    static constexpr unsigned short kPassthroughPriority = 8002;
    /// `processNewFace`'s own failure.
    static constexpr int kFaceFailure = 61;

    explicit RawProcessor(PrinterFamily::PrinterFamilyName family);
    RawProcessor(const RawProcessor&) = delete;
    RawProcessor& operator=(const RawProcessor&) = delete;
    /// Writes the document tail when a supervisor exists, then frees the job
    /// and releases the job lock.
    ~RawProcessor() override;

    int initialize(tavprn::writer::IWriter<unsigned char*>* writer) override;
    int processNewFace() override;
    int setOptions(tavprn::bundle::Bundle* bundle) override;
    int setDefaultOptions(std::string* text) override;
    int setBitmap(tavprn::bundle::Bundle* bundle) override;
    int setOverlay(tavprn::bundle::Bundle* bundle) override;
    int setBlack(tavprn::bundle::Bundle* bundle) override;
    int setSilver(tavprn::bundle::Bundle* bundle) override;
    int setUv(tavprn::bundle::Bundle* bundle) override;
    int addMagneticData(tavprn::bundle::Bundle* bundle) override;
    int addPassthroughData(tavprn::bundle::Bundle* bundle) override;
    int addTextRectangle(tavprn::bundle::Bundle* bundle) override;
    int setPublicDevMode(tavprn::bundle::Bundle* bundle) override;
    int setColorProfile(tavprn::bundle::Bundle* bundle) override;

    /// Computes the media from the front-face options: 0, or 1 without
    /// options or for a media outside the raster cap (then no media is kept).
    int BuildMedia();
    /// Binds the kept image and profile bundles to the prepared resource
    /// slots; false when a binding could not be made (out of memory).
    bool setCustomResourcesFromBundles();

    // For tests and the print session's checks.
    option::JobOptions* getJobOptions() const { return jobOptions; }
    output::ExternalBufferAggregator* getAggregator() const { return aggregator; }
    input::ResourceReaders* getResourceReaders() const { return resourceReaders; }
    workflow::document::IDocumentSupervisor* getDocumentSupervisor() const { return docSupervisor; }
    graphic::MediaDefinition* getMedia() const { return media; }
    const graphic::rectangle::StdLGRectManager& getRectangleManager() const { return rectangleManager; }
    bool isPublicDevModeSetTwice() const { return publicDevModeSetTwice; }
    const tavprn::bundle::Bundle* getPublicDevMode() const { return bundle; }
    PrinterFamily::PrinterFamilyName getFamily() const { return family; }

private:
    using BundleList = std::list<tavprn::bundle::Bundle*>;

    /// A bundle that is missing or of another type is logged and refused.
    bool accepted(tavprn::bundle::Bundle* candidate, unsigned type, const char* operation) const;
    /// The call line every operation starts with.
    void logCall(const char* operation) const;
    /// The set-twice rule: true (logged) when the bundle must be ignored.
    bool ignoredAfterSecondDevMode(const char* operation) const;
    /// Appends an accepted bundle to a list: 0, or 1 refused or out of memory.
    int keep(BundleList& list, tavprn::bundle::Bundle* candidate, unsigned type, const char* operation,
             bool followsSetTwice);
    /// The job lock for operations that touch the process's state.
    bool holdsLock(const char* operation) const;
    /// Creates the family's document supervisor; false when it cannot.
    bool createDocumentSupervisor();
    void managePrnLog(option::OptionsConverter& converter);

    tavprn::writer::IWriter<unsigned char*>* writer = nullptr;
    option::JobOptions* jobOptions = nullptr;
    std::string defaultOptions;
    input::ResourceReaders* resourceReaders = nullptr;
    output::ExternalBufferAggregator* aggregator = nullptr;
    workflow::document::IDocumentSupervisor* docSupervisor = nullptr;
    graphic::rectangle::StdLGRectManager rectangleManager;
    graphic::MediaDefinition* media = nullptr;
    tavprn::bundle::Bundle* bitmapBundle = nullptr;
    BundleList overlayBundles;
    BundleList blackBundles;
    BundleList silverBundles;
    BundleList uvBundles;
    BundleList colorProfileBundles;
    tavprn::bundle::Bundle* bundle = nullptr;
    PrinterFamily::PrinterFamilyName family;
    bool publicDevModeSetTwice = false;
};

} // namespace tavprn::processor::raw
