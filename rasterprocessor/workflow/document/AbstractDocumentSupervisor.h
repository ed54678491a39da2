// The document supervision shared by both printer families (IDocumentSupervisor.h
// for what the job sees).
//
// A supervisor fills the job's eight command aggregators with the commands
// that open and close the document, each card and each face (the family's
// four fills), keeps one card supervisor for the card being assembled and
// replaces it as soon as that card was sent, and writes the document tail at
// the end, when at least one card was sent.
//
// What a caller can rely on:
//   - every card starts from copies of the job's text regions; rectangles
//     handed over during a card belong to that card only;
//   - a face that fails leaves the card in progress, its kept faces and the
//     aggregators as they were;
//   - the document tail is written whole or reported as failed (a short
//     write is a failure), and only once: its place is gone afterwards;
//   - the supervisor never deletes what it borrows (options, aggregators,
//     readers, media, the job's rectangles).
#pragma once

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "rasterprocessor/processor/PrinterFamily.h"
#include "rasterprocessor/workflow/card/AbstractCardSupervisor.h"
#include "rasterprocessor/workflow/document/IDocumentSupervisor.h"

#include <cstdint>
#include <cstdio>

namespace tavprn::processor::raw::workflow::document {

class AbstractDocumentSupervisor : public IDocumentSupervisor {
public:
    AbstractDocumentSupervisor(const AbstractDocumentSupervisor&) = delete;
    AbstractDocumentSupervisor& operator=(const AbstractDocumentSupervisor&) = delete;
    /// Deletes the card in progress and the card's rectangle lists; writes nothing.
    ~AbstractDocumentSupervisor() override;

    int newFace(JobWriter* writer, void* context, unsigned char* pixels, unsigned size, unsigned width, unsigned height,
                int bpp, bool sendAlone) override;
    void updateOptionsManager(option::JobOptions* options) override;
    bool addRectangle(graphic::rectangle::GRect* rect) override;
    int addCommandBuffer(tavprn::type::PrintingTagsType tag, unsigned char* data, int length,
                         unsigned short priority) override;
    int endDoc(JobWriter* writer) override;
    void setCopyCount(int count) override;
    bool addMagTrackData(unsigned char track, unsigned char* data, unsigned length) override;
    void setIsLegacyDriver(bool on) override;

    /// `clearCard` then `createCard`.
    virtual void resetCard();
    /// Deletes the card in progress.
    virtual void clearCard();
    /// Builds the card supervisor of the next card from fresh copies of the
    /// job's text regions, the copy count, the printing mode and the legacy switch.
    virtual void createCard();
    /// The four fills, document, card, front face, back face, in this order.
    virtual void fillAggregators();
    virtual void fillDocAggregators() = 0;
    virtual void fillCardAggregators() = 0;
    virtual void fillFrontFaceAggregators() = 0;
    virtual void fillBackFaceAggregators() = 0;

    unsigned getFaceCounter() const { return _faceCounter; }
    card::AbstractCardSupervisor* getCardSupervisor() const { return _cardSupervisor; }
    option::JobOptions* getJobOptions() const { return _jobOptions; }
    graphic::rectangle::StdLGRectManager* getCardRectangles() const { return _cardRects; }
    bool isCardSent() const { return _cardSent; }
    int getCopyCount() const { return _copyCount; }
    bool isLegacyDriver() const { return _isLegacyDriver; }
    PrinterFamily::PrinterFamilyName getPrinterFamily() const { return _family; }

protected:
    /// The room a framing entry is formatted in, its NUL included.
    static constexpr int kEntryText = 256;

    AbstractDocumentSupervisor(option::JobOptions* options, input::ResourceReaders* readers,
                               output::ExternalBufferAggregator* aggregator,
                               graphic::rectangle::StdLGRectManager* jobRectangles, graphic::MediaDefinition* media);

    /// Logs the new object with what it borrows, at trace level.
    void logCreation() const;
    /// Whether there are job options to fill the document from (a warning when not).
    bool canFillDocument() const;
    /// The aggregator of a place; null when it is gone or there are none.
    output::InternalBufferAggregator* place(tavprn::type::PrintingTagsType tag) const;
    /// One entry of the framing, kept for every card and unframed: the bytes
    /// of a printf-style text formatted into 256 bytes, without its NUL. An
    /// entry that cannot be had is left out (false) and the fill goes on.
    template <typename... Args>
    bool addFormatted(tavprn::type::PrintingTagsType tag, unsigned short priority, const char* format, Args... args)
    {
        char text[kEntryText];
        const int length = std::snprintf(text, sizeof text, format, args...);
        return length >= 0 && addEntry(tag, priority, text, length < kEntryText ? length : kEntryText - 1);
    }
    /// `length` bytes as one entry of `tag`, kept for every card and unframed.
    bool addEntry(tavprn::type::PrintingTagsType tag, unsigned short priority, const void* bytes, int length);
    /// An option of the document, card, front or back set (0 when absent).
    int doc(option::TavGdiOptions::Keys key) const;
    int card(option::TavGdiOptions::Keys key) const;
    int front(option::TavGdiOptions::Keys key) const;
    int back(option::TavGdiOptions::Keys key) const;

    uint32_t _faceCounter = 0;
    input::ResourceReaders* _readers;
    card::AbstractCardSupervisor* _cardSupervisor = nullptr;
    option::JobOptions* _jobOptions;
    output::ExternalBufferAggregator* _aggregator;
    graphic::rectangle::StdLGRectManager* _cardRects;
    graphic::rectangle::StdLGRectManager* _jobRects;
    bool _cardSent = false;
    int _copyCount = 1;
    graphic::MediaDefinition* _media;
    const char* _className = "AbstractDocumentSupervisor";
    PrinterFamily::PrinterFamilyName _family = PrinterFamily::Tav;
    bool _isLegacyDriver = false;
};

} // namespace tavprn::processor::raw::workflow::document
