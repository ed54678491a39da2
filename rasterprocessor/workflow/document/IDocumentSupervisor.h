// Document supervision: the command framing of one print job and the card in
// progress.
//
// The job builds one document supervisor of its printer family on its first
// accepted options bundle and hands it every decoded face, magnetic track,
// text rectangle and option update; its destruction calls `endDoc` once.
#pragma once

#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/output/IWriter.h"
#include "rasterprocessor/utils/Types.h"

namespace tavprn::processor::raw::workflow::document {

using JobWriter = tavprn::writer::IWriter<unsigned char*>;

class IDocumentSupervisor {
public:
    /// Hands one face bitmap to the card in progress: 0 when the face was taken
    /// (a card sent or not); on failure 61, 1 (the face may be given again), or
    /// the card's own code.
    virtual int newFace(JobWriter* writer, void* context, unsigned char* pixels, unsigned size, unsigned width,
                        unsigned height, int bpp, bool sendAlone) = 0;
    /// New job options, after the job has emptied the aggregators and
    /// converted the new options: the framing is written anew.
    virtual void updateOptionsManager(option::JobOptions* options) = 0;
    /// Hands a text rectangle (owned from now on) to the card in progress.
    virtual bool addRectangle(graphic::rectangle::GRect* rect) = 0;
    /// Copies `length` bytes, unframed and kept for every card, into the place
    /// `tag` at `priority`: 1 added, 0 not (no such place any more, no memory).
    virtual int addCommandBuffer(tavprn::type::PrintingTagsType tag, unsigned char* data, int length,
                                 unsigned short priority) = 0;
    /// Writes the document tail once a card was sent: 1 written whole or
    /// nothing to write, 0 a failure.
    virtual int endDoc(JobWriter* writer) = 0;
    virtual void setCopyCount(int count) = 0;
    /// Track '1', '2' or '3' of the card in progress, with its format from the
    /// document options; the card's answer.
    virtual bool addMagTrackData(unsigned char track, unsigned char* data, unsigned length) = 0;
    virtual void setIsLegacyDriver(bool on) = 0;
    virtual ~IDocumentSupervisor() = default;
};

} // namespace tavprn::processor::raw::workflow::document
