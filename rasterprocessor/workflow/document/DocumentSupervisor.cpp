/*
 * Builds the main family's command framing as printf-formatted ESC...CR entries with priorities:
 * the document head and tail, the card head and tail, and a head and tail for each face, chosen
 * from the job's document, card and face options. Non-legacy face commands come from one table
 * whose rows each carry a condition, an argument shape and per-face priorities; the legacy-driver
 * fills are separate methods. The constructor marks two driver types as legacy, runs the four
 * fills and then builds the first card, so the legacy choice is settled before anything is filled.
 * The document head also carries the value of `std::time` when it is filled.
 */
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"

#include <ctime>

namespace tavprn::processor::raw::workflow::document {

using option::TavGdiOptions;
using namespace tavprn::type;

namespace {

constexpr int ESC = 0x1B;
constexpr int CR = 0x0D;

/// When a face command is added.
enum class When {
    Always,
    Rewrite,         ///< rewritable-card printing (document option 88 = 30)
    ColorAdjustment, ///< not rewrite, unless an IQLA request replaces it on a driver type 40
    NotRewrite,
    NotRewriteNot40, ///< not rewrite, and a driver type other than 40
    DualDeposit,     ///< the face's option 25 is 1
};

/// The arguments a face command's format takes.
enum class Shape {
    Plain,     ///< ESC, CR
    Value,     ///< ESC, the face's option, CR
    Sync,      ///< ESC, sync number, CR
    SyncBlock, ///< ESC, sync number, CR, ESC, sync number, CR
    TwoPlain,  ///< ESC, CR, ESC, CR
};

// One face command. `tail` sends it to the face's tail rather than its head, and the back uses
// `backFormat` when there is one, otherwise `frontFormat`.
struct FaceRow {
    bool tail;
    unsigned short frontPriority;
    unsigned short backPriority;
    const char* frontFormat;
    const char* backFormat;
    Shape shape;
    int argument; ///< the option key of `Value`, the sync number of `Sync` and `SyncBlock`
    When when;
};

// Scanned in order for each face. The Rewrite rows and the three not-rewrite kinds of row never
// apply together, so priorities they share (10004 to 10001) never meet on one face. The first row,
// with sync 9, gives ESC "Psync;9;1" CR "<FACE>" ESC "Psync;9;0" CR.
constexpr FaceRow kFaceRows[] = {
    {false, 20000, 20000, "%cPsync;%d;1%c<FACE>%cPsync;%d;0%c", nullptr, Shape::SyncBlock, 9, When::Always},
    {false, 15000, 15000, "%cSr%c", "%cSv%c", Shape::Plain, 0, When::Always},
    {false, 10004, 10003, "%cPc;k;=;%d%c", nullptr, Shape::Value, TavGdiOptions::RwPrintingTemperature, When::Rewrite},
    {false, 10003, 10002, "%cPs;k;=;%d%c", nullptr, Shape::Value, TavGdiOptions::RwPrintingSpeed, When::Rewrite},
    {false, 10002, 10001, "%cPc;e;=;%d%c", nullptr, Shape::Value, TavGdiOptions::RwErasingTemperature, When::Rewrite},
    {false, 10001, 10000, "%cPs;o;=;%d%c", nullptr, Shape::Value, TavGdiOptions::RwErasingSpeed, When::Rewrite},
    {false, 10004, 10004, "%cPc;a;=;%d%c", nullptr, Shape::Value, TavGdiOptions::ColorContrast, When::ColorAdjustment},
    {false, 10003, 10003, "%cPl;a;=;%d%c", nullptr, Shape::Value, TavGdiOptions::ColorBrightness, When::ColorAdjustment},
    {false, 10002, 10002, "%cPc;k;=;%d%c", nullptr, Shape::Value, TavGdiOptions::MonochromeContrast, When::NotRewrite},
    {false, 10001, 10001, "%cPc;o;=;%d%c", nullptr, Shape::Value, TavGdiOptions::OverlayContrast, When::NotRewriteNot40},
    // The second overlay takes the overlay's contrast.
    {false, 10000, 10000, "%cPc;l;=;%d%c", nullptr, Shape::Value, TavGdiOptions::OverlayContrast, When::NotRewriteNot40},
    {false, 9900, 9900, "%cPc;f;=;%d%c", nullptr, Shape::Value, TavGdiOptions::UvContrast, When::NotRewrite},
    {false, 9800, 9800, "%cPl;f;=;%d%c", nullptr, Shape::Value, TavGdiOptions::UvBrightness, When::NotRewrite},
    {true, 3000, 3000, "%cPsync;%d;1%c", nullptr, Shape::Sync, 10, When::Always},
    {true, 2000, 2000, "<RETRANSFER>%cSret;;N%c%cSi;f%c</RETRANSFER>", nullptr, Shape::TwoPlain, 0, When::DualDeposit},
    {true, 1000, 1000, "</FACE>%cPsync;%d;0%c", nullptr, Shape::Sync, 10, When::Always},
};

/// The rewritable-card kinds of document option 89, 31 to 34.
constexpr const char* kRwCardFormats[] = {"%cPrw;mblue%c", "%cPrw;mblack%c", "%cPrw;rblack%c", "%cPrw;custom%c"};

} // namespace

DocumentSupervisor::DocumentSupervisor(option::JobOptions* options, input::ResourceReaders* readers,
                                       output::ExternalBufferAggregator* aggregator,
                                       graphic::rectangle::StdLGRectManager* jobRectangles,
                                       graphic::MediaDefinition* media, PrinterFamily::PrinterFamilyName family)
    : AbstractDocumentSupervisor(options, readers, aggregator, jobRectangles, media)
{
    _className = "DocumentSupervisor";
    _family = family;
    logCreation();
    // Solven RW and Vostral switch to the legacy fills. This must come before `fillAggregators`,
    // which branches on `_isLegacyDriver`; no card exists yet to forward the switch to.
    const int driver = doc(TavGdiOptions::DriverType);
    if (driver == TavGdiOptions::DriverSolvenRw || driver == TavGdiOptions::DriverVostral)
        setIsLegacyDriver(true);
    fillAggregators();
    // Comes last so the first card gets the legacy switch and the printing mode settled above.
    createCard();
}

DocumentSupervisor::~DocumentSupervisor() = default;

void DocumentSupervisor::fillDocAggregators()
{
    // Without job options the document head and tail are skipped in both modes, while the card and
    // face fills still run and read every option as 0.
    if (!canFillDocument())
        return;
    if (_isLegacyDriver) {
        fillDocAggregatorsLegacyDriver();
        return;
    }
    const bool rewrite = doc(TavGdiOptions::PrintingMode) == TavGdiOptions::Rw2In1;
    const int driver = doc(TavGdiOptions::DriverType);

    // Document head.
    if (doc(TavGdiOptions::SendSpoolerSession) == 1)
        addFormatted(DH, 32536, "%cPsid;2%c", ESC, CR);
    addFormatted(DH, 32536, "%cPcla;1%c", ESC, CR);
    if (doc(TavGdiOptions::PrintStatusDisableMode) == 1)
        addFormatted(DH, 32536, "%cPps;0;n%c", ESC, CR);
    addFormatted(DH, 32536, "%cPsync;%d;0%c<HEADER>%cPsmgr;1%c%cPpws;%lu%c", ESC, 1, CR, ESC, CR, ESC,
                 static_cast<unsigned long>(std::time(nullptr)), CR);
    // Outside rewrite the ribbon type goes into Pr. In rewrite, a kind adds its command only if it
    // lies between `MBlue` and `RwCustom`, indexed from `MBlue`; for example, `MBlue` + 2 picks
    // "Prw;rblack".
    if (!rewrite) {
        addFormatted(DH, 30500, "%cPpmode;0%c", ESC, CR);
        addFormatted(DH, 30000, "%cPr;%d;t%c", ESC, doc(TavGdiOptions::RibbonType), CR);
    } else {
        addFormatted(DH, 30500, "%cPpmode;1%c", ESC, CR);
        const int kind = doc(TavGdiOptions::RwCard);
        if (kind >= TavGdiOptions::MBlue && kind <= TavGdiOptions::RwCustom)
            addFormatted(DH, 29500, kRwCardFormats[kind - TavGdiOptions::MBlue], ESC, CR);
    }
    // Uses the front face's resolutions only, and adds the ribbon type even in rewrite mode.
    addFormatted(DH, 29000, "%cPwres;%d;%d;%d%c", ESC, front(TavGdiOptions::ResolutionX),
                 front(TavGdiOptions::ResolutionY), doc(TavGdiOptions::RibbonType), CR);
    // Options holding a character code, each with its command and priority.
    struct CharacterCommand {
        TavGdiOptions::Keys key;
        unsigned short priority;
        const char* format;
    };
    static constexpr CharacterCommand kCharacterCommands[] = {
        {TavGdiOptions::InputTray, 20003, "%cPcim;%c%c"},           {TavGdiOptions::OutputTray, 20002, "%cPcem;%c%c"},
        {TavGdiOptions::RejectBox, 20001, "%cPcrm;%c%c"},           {TavGdiOptions::FeederConfiguration, 20004, "%cPkc;m;%c%c"},
        {TavGdiOptions::FeederPosition, 20005, "%cPkc;p;%c%c"},
    };
    // A value of 0 means unset and sends nothing; any other value is printed with %c, as a
    // character code.
    for (const CharacterCommand& command : kCharacterCommands)
        if (const int value = doc(command.key); value != 0)
            addFormatted(DH, command.priority, command.format, ESC, value, CR);
    addFormatted(DH, 20006, "%cPeoic;k;%c%c", ESC, doc(TavGdiOptions::CardPreloading), CR);
    // Only the Pelmar driver type gets Pct: "Pct;1" when the card's 10-mil thickness option is 1,
    // "Pct;0" otherwise.
    if (driver == TavGdiOptions::DriverPelmar)
        addFormatted(DH, 20007, card(TavGdiOptions::CardThickness10Mil) == 1 ? "%cPct;1%c" : "%cPct;0%c", ESC, CR);
    // The magnetic track formats and coercivity, at priorities from 20500 to 20503 (see
    // `addMagneticSetup`).
    addMagneticSetup(DH, 20500);
    // A document-level IQLA request sends the enable command with the six document values.
    // Otherwise the disable command is sent only when neither face option asks for IQLA.
    if (doc(TavGdiOptions::SendIqla) == 1)
        addFormatted(DH, 20550, "%cPiqla;a;e%c%cPiqla;%d;%d;%d;%d;%d;%d%c", ESC, CR, ESC, doc(TavGdiOptions::IqlaBY),
                     doc(TavGdiOptions::IqlaCY), doc(TavGdiOptions::IqlaBM), doc(TavGdiOptions::IqlaCM),
                     doc(TavGdiOptions::IqlaBC), doc(TavGdiOptions::IqlaCC), CR);
    else if (front(TavGdiOptions::SendIqla) != 1 && back(TavGdiOptions::SendIqla) != 1)
        addFormatted(DH, 20550, "%cPiqla;a;d%c", ESC, CR);
    // Obrisa gets no monochrome speed command.
    if (driver != TavGdiOptions::DriverObrisa)
        addFormatted(DH, 20560, "%cPsk;%d%c", ESC, doc(TavGdiOptions::MonochromeSpeed), CR);
    // Priorities fall from 32536 at the head's opening to 1100 at its closing, and the option and
    // DOC blocks follow at 1010 and 1000.
    addFormatted(DH, 1100, "%cPsync;%d%c</HEADER>", ESC, 2, CR);
    addFormatted(DH, 1010, "%cPsync;%d;1%c<OPTION Dpi=%dx%d>%cPsync;%d;0%c</OPTION>", ESC, 12, CR,
                 front(TavGdiOptions::ResolutionX), front(TavGdiOptions::ResolutionY), ESC, 13, CR);
    // Any nonzero duplex mode is written as Duplex=1.
    addFormatted(DH, 1000, "%cPsync;%d;1%c<DOC Duplex=%d>%cPsync;%d;0%c", ESC, 3, CR,
                 card(TavGdiOptions::DuplexMode) != 0 ? 1 : 0, ESC, 3, CR);

    // Document tail.
    addFormatted(DT, 1000, "%cPsync;%d;1%c</DOC>%cPsync;%d;0%c", ESC, 4, CR, ESC, 4, CR);
    if (doc(TavGdiOptions::SendSpoolerSession) == 1)
        addFormatted(DT, 999, "%cPsid;0%c", ESC, CR);
    addFormatted(DT, 999, "%cPcla;0%c", ESC, CR);
    addFormatted(DT, 500, "%cPsync;%d;1%c<END>%cPsync;%d;0%c", ESC, 11, CR, ESC, 11, CR);
}

void DocumentSupervisor::fillCardAggregators()
{
    if (_isLegacyDriver) {
        fillCardAggregatorsLegacyDriver();
        return;
    }
    // These two flags choose the ejection commands in CT. With auto eject on, Se is sent at 10000.
    // With it off on Obrisa, Sret replaces Se. With it off on any other driver, Se is bracketed by
    // "Pneab;A;0" at 10001 and "Pneab;A;1" at 9999.
    const bool noAutoEject = doc(TavGdiOptions::DisableAutoEject) == 1;
    const bool obrisa = doc(TavGdiOptions::DriverType) == TavGdiOptions::DriverObrisa;

    addFormatted(CH, 20000, "%cPsync;%d;1%c<CARD>%cPsync;%d;0%c", ESC, 5, CR, ESC, 5, CR);
    addFormatted(CH, 15000, "%cSs%c", ESC, CR);
    addFormatted(CH, 10000, "%cMr;s%c", ESC, CR);
    if (noAutoEject && obrisa)
        addFormatted(CT, 10000, "%cSret%c", ESC, CR); // the card waits in the printer
    if (noAutoEject && !obrisa)
        addFormatted(CT, 10001, "%cPneab;A;0%c", ESC, CR);
    if (!(noAutoEject && obrisa))
        addFormatted(CT, 10000, "%cSe%c", ESC, CR);
    if (noAutoEject && !obrisa)
        addFormatted(CT, 9999, "%cPneab;A;1%c", ESC, CR);
    // Digital scrambling adds the Wcb and Wcm commands at 9000, below the eject commands and above
    // the card's closing block.
    if (card(TavGdiOptions::DigitalScrambling) == 1)
        addFormatted(CT, 9000, "%cWcb;a%c%cWcm;a%c", ESC, CR, ESC, CR);
    addFormatted(CT, 1000, "%cPsync;%d;1%c</CARD>%cPsync;%d;0%c", ESC, 6, CR, ESC, 6, CR);
}

void DocumentSupervisor::fillFrontFaceAggregators()
{
    if (_isLegacyDriver)
        fillFrontFaceAggregatorsLegacyDriver();
    else
        fillFaceAggregators(Front);
}

void DocumentSupervisor::fillBackFaceAggregators()
{
    if (_isLegacyDriver)
        fillBackFaceAggregatorsLegacyDriver();
    else
        fillFaceAggregators(Back);
}

void DocumentSupervisor::fillFaceAggregators(CardFace face)
{
    const bool isFront = face == Front;
    const bool rewrite = doc(TavGdiOptions::PrintingMode) == TavGdiOptions::Rw2In1;
    const bool obrisa = doc(TavGdiOptions::DriverType) == TavGdiOptions::DriverObrisa;
    const bool iqla = doc(TavGdiOptions::SendIqla) == 1 || front(TavGdiOptions::SendIqla) == 1 ||
                      back(TavGdiOptions::SendIqla) == 1;
    // Reads the option from the face being filled, so the same table serves both faces.
    const auto option = [&](int key) {
        const auto k = static_cast<TavGdiOptions::Keys>(key);
        return isFront ? front(k) : back(k);
    };

    for (const FaceRow& row : kFaceRows) {
        bool wanted = true;
        switch (row.when) {
        case When::Always:
            break;
        case When::Rewrite:
            wanted = rewrite;
            break;
        case When::ColorAdjustment:
            // `iqla` counts a request at any level, so a back face loses its colour adjustment on
            // Obrisa even when only the front asked for IQLA.
            wanted = !rewrite && !(obrisa && iqla);
            break;
        case When::NotRewrite:
            wanted = !rewrite;
            break;
        case When::NotRewriteNot40:
            wanted = !rewrite && !obrisa;
            break;
        case When::DualDeposit:
            // The retransfer block depends only on the option of the face being filled.
            wanted = option(TavGdiOptions::DualDeposit) == 1;
            break;
        }
        if (!wanted)
            continue;
        // Head or tail of the face being filled: FH or FT for the front, BH or BT for the back.
        const PrintingTagsType tag = row.tail ? (isFront ? FT : BT) : (isFront ? FH : BH);
        const unsigned short priority = isFront ? row.frontPriority : row.backPriority;
        const char* format = !isFront && row.backFormat != nullptr ? row.backFormat : row.frontFormat;
        switch (row.shape) {
        case Shape::Plain:
            addFormatted(tag, priority, format, ESC, CR);
            break;
        case Shape::Value:
            // The row's argument is an option key, read from this face. For example, a front
            // ColorContrast of 50 gives ESC "Pc;a;=;50" CR at 10004 in FH.
            addFormatted(tag, priority, format, ESC, option(row.argument), CR);
            break;
        case Shape::Sync:
            addFormatted(tag, priority, format, ESC, row.argument, CR);
            break;
        case Shape::SyncBlock:
            // The sync number is passed twice, once for the opening Psync and once for the closing
            // one.
            addFormatted(tag, priority, format, ESC, row.argument, CR, ESC, row.argument, CR);
            break;
        case Shape::TwoPlain:
            addFormatted(tag, priority, format, ESC, CR, ESC, CR);
            break;
        }
    }
}

// Track n goes at base + 3 - n, so track 1 has the highest priority. With base 20500, tracks 1, 2
// and 3 land at 20502, 20501 and 20500, and coercivity at 20503 sits above them all. A format or
// coercivity of 0 sends nothing, and coercivity is printed as a character code.
void DocumentSupervisor::addMagneticSetup(tavprn::type::PrintingTagsType tag, unsigned short base)
{
    static constexpr TavGdiOptions::Keys kTracks[] = {TavGdiOptions::MagTrack1Encoding,
                                                      TavGdiOptions::MagTrack2Encoding,
                                                      TavGdiOptions::MagTrack3Encoding};
    for (int track = 1; track <= 3; ++track)
        if (const int encoding = doc(kTracks[track - 1]); encoding != 0)
            addFormatted(tag, static_cast<unsigned short>(base + 3 - track), "%cPmt;%d;%d%c", ESC, track, encoding, CR);
    if (const int coercivity = doc(TavGdiOptions::MagCoercivity); coercivity != 0)
        addFormatted(tag, static_cast<unsigned short>(base + 3), "%cPmc;%c%c", ESC, coercivity, CR);
}

} // namespace tavprn::processor::raw::workflow::document
