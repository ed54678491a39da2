// Card supervision: one card of a print job, assembled from its faces, the
// job's command aggregators and its magnetic tracks, and sent once per copy.
//
// The document supervisor builds one card supervisor per card and hands it
// every face bitmap (`newFace`): the face goes through its face supervisor at
// once; when the card is complete (the face of a simplex card, the back face
// of a duplex one) the card is written into the card's buffered writer as
//
//   DH (first card of the document only), CH, FH, front panels, FT,
//   [BH, back panels, BT,] CT
//
// and the buffer is flushed into the job's sink once per copy; copies after
// the first begin with CH. Then the entries sent once are removed from the
// card and face aggregators, and the document head is gone for good.
//
// What a caller can rely on:
//   - a card is flushed only whole: the first failure (a missing or empty
//     aggregator, a copy that cannot be had, a face that cannot be written, a
//     short write, a flush the sink refuses) stops the card, empties the
//     buffer and is answered; nothing of that card reaches the sink, and the
//     aggregators, the document head included, stay as they were;
//   - a flush the sink answers 63 (busy) is repeated up to 3 times;
//   - track data is never logged.
//
// `CardSupervisor` (main family) and `KelCardSupervisor` (second family)
// give the buffer's size and the magnetic encoding commands.
#pragma once

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "rasterprocessor/output/IWriter.h"
#include "rasterprocessor/utils/Types.h"
#include "rasterprocessor/workflow/face/AbstractFaceSupervisor.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tavprn::processor::raw::workflow::card {

using JobWriter = tavprn::writer::IWriter<unsigned char*>;

class ICardSupervisor {
public:
    virtual ~ICardSupervisor() = default;
    /// Processes one face bitmap: 0 failed (the code in
    /// `getCommunicationStatus`), 1 face kept (the card waits for its back
    /// face), 2 card sent.
    virtual int newFace(JobWriter* writer, void* context, unsigned char* pixels, unsigned size, unsigned width,
                        unsigned height, int bpp, bool sendAlone, unsigned faceNumber) = 0;
    virtual void updateOptionsManager(option::JobOptions* options) = 0;
    /// Takes the rectangle into the text list of the current face.
    virtual bool addRectangle(graphic::rectangle::GRect* rect) = 0;
    /// Copies a command into the head of the current face (kept for every card).
    virtual bool addCommandBuffer(unsigned char* data, int length, unsigned short priority) = 0;
    virtual void setCopyCount(int count) = 0;
    virtual void setIsLegacyDriver(bool on) = 0;
    /// 29 (D2T2) or 30 (rewrite); any other value is ignored.
    virtual void setPrintingMode(int mode) = 0;
    virtual int getCommunicationStatus() = 0;
    /// Stores the data of track '1', '2' or '3' with its format (options 61 to 63).
    virtual bool addMagTrackData(unsigned char track, unsigned char format, unsigned char* data, unsigned length) = 0;
    /// Writes and flushes the card: mode 0 the front face only, 1 both. 0 or an error code.
    virtual int sendCard(JobWriter* writer, void* context, tavprn::type::DuplexModeType mode) = 0;
    /// The card buffer's capacity for faces of these options.
    virtual unsigned ComputeBufferSizeUpperBound(option::IGDataOptions* face) = 0;
    /// Turns the stored tracks into the family's commands and empties the store.
    virtual void addMagEncodingCommands(tavprn::type::CardFace face) = 0;
};

class AbstractCardSupervisor : public ICardSupervisor {
public:
    /// The card buffer's bound (see `boundFor`) for `pixels` a face.
    static constexpr uint64_t cardBound(uint64_t pixels, unsigned bytesPerPixel, unsigned eighthsPerPixel, bool duplex)
    {
        const uint64_t face = bytesPerPixel * pixels + eighthsPerPixel * (pixels / 8) + 8192;
        return duplex ? 2 * face : face;
    }
    /// That bound for the largest card the raster cap lets through, both faces.
    static constexpr uint64_t largestCardBound(unsigned bytesPerPixel, unsigned eighthsPerPixel)
    {
        return cardBound(graphic::MediaDefinition::kMaxColorLength / 3, bytesPerPixel, eighthsPerPixel, true);
    }

    /// Track character to (format, data).
    using MagTracks = std::map<unsigned char, std::pair<uint8_t, std::vector<uint8_t>>>;
    /// How often a flush the sink answers 63 is repeated.
    static constexpr int kFlushRetries = 3;

    AbstractCardSupervisor(const AbstractCardSupervisor&) = delete;
    AbstractCardSupervisor& operator=(const AbstractCardSupervisor&) = delete;
    /// Deletes the face supervisors and the writer, destroys both rectangle
    /// lists of the card (and their rectangles), drops the tracks.
    ~AbstractCardSupervisor() override;

    int newFace(JobWriter* writer, void* context, unsigned char* pixels, unsigned size, unsigned width, unsigned height,
                int bpp, bool sendAlone, unsigned faceNumber) override;
    void updateOptionsManager(option::JobOptions* options) override;
    bool addRectangle(graphic::rectangle::GRect* rect) override;
    bool addCommandBuffer(unsigned char* data, int length, unsigned short priority) override;
    void setCopyCount(int count) override;
    void setIsLegacyDriver(bool on) override;
    void setPrintingMode(int mode) override;
    int getCommunicationStatus() override { return _communicationStatus; }
    bool addMagTrackData(unsigned char track, unsigned char format, unsigned char* data, unsigned length) override;
    int sendCard(JobWriter* writer, void* context, tavprn::type::DuplexModeType mode) override;

    /// Hands the face supervisor of `face` its resource readers for the printing mode.
    void setResourcesReaders(tavprn::type::CardFace face);
    /// Frees the seven joined copies of a card.
    static void cleanUpMemory(unsigned char** buffers);

    option::IGDataOptions* getCardOptions() const { return _cardOptions; }
    face::AbstractFaceSupervisor* getFrontFace() const { return _front; }
    face::AbstractFaceSupervisor* getBackFace() const { return _back; }
    tavprn::type::CardFace getCurrentFace() const { return _currentFace; }
    int getCopyCount() const { return _copyCount; }
    int getPrintingMode() const { return _printingMode; }
    bool isLegacyDriver() const { return _legacy; }
    output::BufferedOutputWriter* getWriter() const { return _writer; }
    const MagTracks& getMagTracks() const { return _tracks; }
    bool areFrontRectanglesDisabled() const { return _frontRectsDisabled; }
    bool areBackRectanglesDisabled() const { return _backRectsDisabled; }

protected:
    AbstractCardSupervisor(const char* className, option::IGDataOptions* card, output::ExternalBufferAggregator* aggregator,
                           input::ResourceReaders* readers, graphic::rectangle::StdLGRectManager* rects);

    /// The card's buffered writer of `size` bytes.
    void createWriter(unsigned size);
    /// The bound of the family: `bytesPerPixel` bytes and `eighthsPerPixel`
    /// times floor(c / 8) bytes for the c = w x h pixels of the face's card
    /// (without face options, 300 dpi and the `width` x `height` dots given),
    /// and 8 KB of commands; doubled unless the card options exist and say
    /// simplex. 0 when that passes 32 bits.
    unsigned boundFor(option::IGDataOptions* face, uint32_t width, uint32_t height, unsigned bytesPerPixel,
                      unsigned eighthsPerPixel) const;
    bool isDuplex() const;

    /// One command entry of the magnetic encoding.
    struct Entry {
        const unsigned char* data;
        unsigned length;
        unsigned short priority;
        output::AggregatePersistence::AggregatePersistenceType persistence;
    };
    /// Adds the entries (of distinct priorities) to `place`: all, or none
    /// when one cannot be added.
    static bool addAll(output::InternalBufferAggregator* place, const Entry* entries, int count);
    /// The warning of a failed magnetic encoding, which keeps the tracks.
    void logNoMemory(unsigned size) const;
    output::InternalBufferAggregator* aggregator(tavprn::type::PrintingTagsType tag) const;

    const char* _className;
    option::IGDataOptions* _cardOptions;
    graphic::rectangle::StdLGRectManager* _rects;
    output::ExternalBufferAggregator* _aggregator;
    face::AbstractFaceSupervisor* _front = nullptr;
    face::AbstractFaceSupervisor* _back = nullptr;
    input::ResourceReaders* _readers;
    tavprn::type::CardFace _currentFace = tavprn::type::Front;
    int _copyCount = 1;
    output::BufferedOutputWriter* _writer = nullptr;
    int _communicationStatus = 0;
    MagTracks _tracks;
    int _printingMode = 29;
    bool _frontRectsDisabled = false;
    bool _backRectsDisabled = false;
    bool _legacy = false;

private:
    /// A face's graphical processing; false logged.
    bool processFace(face::AbstractFaceSupervisor* supervisor, tavprn::type::CardFace side, unsigned char* pixels,
                     unsigned size, unsigned width, unsigned height, int bpp, unsigned faceNumber);
    /// `sendCard` and what `newFace` answers from it.
    int sendAndAnswer(JobWriter* writer, void* context, tavprn::type::DuplexModeType mode);
    /// The card's bytes into the buffer, then its copies flushed.
    int writeCard(void* context, tavprn::type::DuplexModeType mode, unsigned char** joined, unsigned* sizes);
};

} // namespace tavprn::processor::raw::workflow::card
