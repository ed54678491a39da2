// The second family's document supervisor: "D," lines (text, LF) that open and
// close the header, the document, each card and each face, and "B," lines
// ("B,<n>," then the n bytes of a command block and LF) for the reset,
// flip and start-print blocks (AbstractDocumentSupervisor.h for the rest).
//
//   DH  "D,HEADER_BEGIN" 32536, "D,HEADER_END" 20000, "D,DOC_BEGIN" 15000,
//       "D,DUPLEX" 10000 (duplex only)
//   DT  "D,DOC_END" 1000
//   CH  "D,CARD_BEGIN" 20000, reset block 15001/15000
//   CT  startPrint block 1101/1100, "D,CARD_END" 1000
//   FH  "D,FACE_BEGIN" 20000
//   FT  flip block 15001/15000 and startPrint block 10001/10000 (duplex
//       only), "D,FACE_END" 1000
//   BH  "D,FACE_BEGIN" 20000;  BT  "D,FACE_END" 1000
//
// A "B," line is two entries, its text at p + 1 and its block with the LF at
// p, added both or neither. Every entry is kept for every card.
#pragma once

#include "rasterprocessor/workflow/document/AbstractDocumentSupervisor.h"

namespace tavprn::processor::raw::workflow::document {

class KelDocumentSupervisor : public AbstractDocumentSupervisor {
public:
    /// Fills the aggregators and builds the first card supervisor; the legacy
    /// switch stays off.
    KelDocumentSupervisor(option::JobOptions* options, input::ResourceReaders* readers,
                          output::ExternalBufferAggregator* aggregator,
                          graphic::rectangle::StdLGRectManager* jobRectangles, graphic::MediaDefinition* media);
    ~KelDocumentSupervisor() override;

    void fillDocAggregators() override;
    void fillCardAggregators() override;
    void fillFrontFaceAggregators() override;
    void fillBackFaceAggregators() override;

private:
    enum class Fill { Document, Card, FrontFace, BackFace };
    /// The rows of one fill.
    void fill(Fill which);
};

} // namespace tavprn::processor::raw::workflow::document
