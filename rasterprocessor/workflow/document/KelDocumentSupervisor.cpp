/*
 * Builds the second family's framing from one table, kRows. Each fill walks the rows tagged with
 * its own kind and adds either a "D," text line ending in LF or a "B," line built around a command
 * block. Duplex-only rows are kept or dropped by the card's duplex option at the moment the fill
 * runs. The constructor fills the places before it creates the first card.
 */
#include "rasterprocessor/workflow/document/KelDocumentSupervisor.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/kelvora/KelCommand.h"

namespace tavprn::processor::raw::workflow::document {

using kelvora::KelCommand;
using option::TavGdiOptions;
using namespace tavprn::type;

namespace {

constexpr char LF = 0x0A;

// A row with a line adds that line at priority. A row without one adds the "B," text at priority +
// 1 and the block at priority.
struct Row {
    int fill; ///< KelDocumentSupervisor::Fill
    PrintingTagsType tag;
    unsigned short priority; ///< of the line, or of a block (its text one above)
    const char* line;        ///< a "D," line, or null for a block
    KelCommand::Tag block;
    bool duplexOnly;
};

constexpr int kDocument = 0, kCard = 1, kFront = 2, kBack = 3;

constexpr Row kRows[] = {
    {kDocument, DH, 32536, "D,HEADER_BEGIN", KelCommand::Status, false},
    {kDocument, DH, 20000, "D,HEADER_END", KelCommand::Status, false},
    {kDocument, DH, 15000, "D,DOC_BEGIN", KelCommand::Status, false},
    {kDocument, DH, 10000, "D,DUPLEX", KelCommand::Status, true},
    {kDocument, DT, 1000, "D,DOC_END", KelCommand::Status, false},
    {kCard, CH, 20000, "D,CARD_BEGIN", KelCommand::Status, false},
    {kCard, CH, 15000, nullptr, KelCommand::Reset, false},
    {kCard, CT, 1100, nullptr, KelCommand::StartPrint, false},
    {kCard, CT, 1000, "D,CARD_END", KelCommand::Status, false},
    {kFront, FH, 20000, "D,FACE_BEGIN", KelCommand::Status, false},
    {kFront, FT, 15000, nullptr, KelCommand::Flip, true},
    {kFront, FT, 10000, nullptr, KelCommand::StartPrint, true},
    {kFront, FT, 1000, "D,FACE_END", KelCommand::Status, false},
    {kBack, BH, 20000, "D,FACE_BEGIN", KelCommand::Status, false},
    {kBack, BT, 1000, "D,FACE_END", KelCommand::Status, false},
};

} // namespace

KelDocumentSupervisor::KelDocumentSupervisor(option::JobOptions* options, input::ResourceReaders* readers,
                                             output::ExternalBufferAggregator* aggregator,
                                             graphic::rectangle::StdLGRectManager* jobRectangles,
                                             graphic::MediaDefinition* media)
    : AbstractDocumentSupervisor(options, readers, aggregator, jobRectangles, media)
{
    _className = "KelDocumentSupervisor";
    _family = PrinterFamily::Kel;
    logCreation();
    fillAggregators();
    createCard();
}

KelDocumentSupervisor::~KelDocumentSupervisor() = default;

void KelDocumentSupervisor::fillDocAggregators()
{
    // When canFillDocument refuses, no document rows are added; the card and face fills still run.
    if (!canFillDocument())
        return;
    fill(Fill::Document);
}

void KelDocumentSupervisor::fillCardAggregators()
{
    fill(Fill::Card);
}

void KelDocumentSupervisor::fillFrontFaceAggregators()
{
    fill(Fill::FrontFace);
}

void KelDocumentSupervisor::fillBackFaceAggregators()
{
    fill(Fill::BackFace);
}

void KelDocumentSupervisor::fill(Fill which)
{
    // Read on every fill, so a later options update can add or drop the DUPLEX, flip and
    // front-face startPrint rows.
    const bool duplex = card(TavGdiOptions::DuplexMode) != 0;
    for (const Row& row : kRows) {
        if (row.fill != static_cast<int>(which) || (row.duplexOnly && !duplex))
            continue;
        if (row.line != nullptr) {
            addFormatted(row.tag, row.priority, "%s%c", row.line, LF);
            continue;
        }
        // The block with its LF at p, the text before it at p + 1: both or neither.
        static const unsigned char lf[] = {LF};
        unsigned char* block = nullptr;
        int length = 0;
        // The lone LF is passed as the command's data. The resulting block is taken over by the
        // Block below, which frees it at the end of each pass.
        KelCommand::getCommand(&block, &length, row.block, lf, 1);
        alloc::Block owned;
        owned.reset(block);
        // An absent or empty block adds neither entry.
        if (!owned || length < 1)
            continue;
        char count[16];
        // The count leaves out the trailing LF: a 9-byte block gives "B,8,".
        std::snprintf(count, sizeof count, "%d", length - 1);
        if (!addFormatted(row.tag, static_cast<unsigned short>(row.priority + 1), "B,%s,", count))
            continue;
        // A failed block takes back the text just added at priority + 1, so no "B," line is left
        // without its bytes.
        if (!addEntry(row.tag, row.priority, owned.get(), length))
            place(row.tag)->removeNewest(static_cast<unsigned short>(row.priority + 1));
    }
}

} // namespace tavprn::processor::raw::workflow::document
