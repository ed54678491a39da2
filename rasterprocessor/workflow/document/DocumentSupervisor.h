// The main family's document supervisor: the escape commands that frame the
// document, each card and each face, as entries of the job's aggregators
// (AbstractDocumentSupervisor.h for the rest).
//
// Every entry is ESC, a command text and CR (or a sync block with its tag),
// kept for every card, without a NUL; within a place, entries come out by
// descending priority, the one added last first among equals. The fills read
// the options anew every time they run (at construction and after every
// options update). Driver types 42 and 43, seen at construction, switch the
// supervisor to the shorter legacy-driver command set for its whole life.
//
// Document head, by priority: the header block (ESC "Psync;1;0" CR
// "<HEADER>" ESC "Psmgr;1" CR ESC "Ppws;<seconds since 1970>" CR), "Pps;0;n",
// "Pcla;1", "Psid;2" (32536), "Ppmode" (30500), ribbon "Pr" (30000) or
// rewritable-card kind "Prw" (29500), "Pwres" (29000), "Psk" (20560), "Piqla"
// (20550), "Pmc", "Pmt;1..3" (20503-20500), "Pct", "Peoic", "Pkc;p", "Pkc;m",
// "Pcim", "Pcem", "Pcrm" (20007-20001), "</HEADER>" (1100), the OPTION block
// (1010), the DOC block (1000). Document tail: "</DOC>" block, "Pcla;0",
// "Psid;0", "<END>" block. Card: CARD block, "Ss", "Mr;s" / "Se" (or
// "Pneab;A;0", "Se", "Pneab;A;1", or "Sret"), "Wcb;a" "Wcm;a", "</CARD>"
// block. Faces: FACE block, "Sr" (back: "Sv"), the contrast and brightness
// commands or the four rewrite commands, then the face tail.
#pragma once

#include "rasterprocessor/workflow/document/AbstractDocumentSupervisor.h"

namespace tavprn::processor::raw::workflow::document {

class DocumentSupervisor : public AbstractDocumentSupervisor {
public:
    /// Stores the switch of a legacy driver (document option 55 = 42 or 43),
    /// fills the aggregators and builds the first card supervisor.
    DocumentSupervisor(option::JobOptions* options, input::ResourceReaders* readers,
                       output::ExternalBufferAggregator* aggregator, graphic::rectangle::StdLGRectManager* jobRectangles,
                       graphic::MediaDefinition* media, PrinterFamily::PrinterFamilyName family);
    ~DocumentSupervisor() override;

    void fillDocAggregators() override;
    void fillCardAggregators() override;
    void fillFrontFaceAggregators() override;
    void fillBackFaceAggregators() override;

protected:
    /// The legacy-driver command set (DocumentSupervisorLegacy.cpp): the
    /// document tail alone, the print parameters in the card head, short faces.
    void fillDocAggregatorsLegacyDriver();
    void fillCardAggregatorsLegacyDriver();
    void fillFrontFaceAggregatorsLegacyDriver();
    void fillBackFaceAggregatorsLegacyDriver();

    /// The magnetic encoder's set-up into `tag`: each track's encoding at
    /// `base` + 2 down to `base` and the coercivity at `base` + 3, those
    /// that are set.
    void addMagneticSetup(tavprn::type::PrintingTagsType tag, unsigned short base);

private:
    /// The head and tail of one face; the back face takes its own options,
    /// "Sv" and the rewrite commands one priority lower.
    void fillFaceAggregators(tavprn::type::CardFace face);
};

} // namespace tavprn::processor::raw::workflow::document
