// The legacy-driver command set of the main family's document supervisor
// (driver types 42 and 43): no synchronisation blocks, no document head, the
// ribbon named by letters and the print parameters in the card head, taken
// from the front face's options also for a duplex card.
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"
#include "rasterprocessor/workflow/document/LegacyRibbonMap.h"

#include <ctime>
#include <string>

namespace tavprn::processor::raw::workflow::document {

using option::TavGdiOptions;
using namespace tavprn::type;

namespace {

constexpr int ESC = 0x1B;
constexpr int CR = 0x0D;

/// The rewritable-card kinds of document option 89, 31 to 34.
constexpr const char* kRwCardFormats[] = {"%cPrw;mblue%c", "%cPrw;mblack%c", "%cPrw;rblack%c", "%cPrw;custom%c"};

/// A print parameter of the card head: ESC, the front face's option, CR.
struct Parameter {
    unsigned short priority;
    const char* format;
    TavGdiOptions::Keys key;
};

/// Rewritable-card printing (document option 88 = 30). Printing temperature
/// is sent twice, as level and contrast.
constexpr Parameter kRewriteParameters[] = {
    {25006, "%cPl;k;=;%d%c", TavGdiOptions::RwPrintingTemperature},
    {25005, "%cPc;k;=;%d%c", TavGdiOptions::RwPrintingTemperature},
    {25004, "%cPs;k;=;%d%c", TavGdiOptions::RwPrintingSpeed},
    {25003, "%cPc;e;=;%d%c", TavGdiOptions::RwErasingTemperature},
};

/// Colour printing on either face, outside rewritable-card printing.
constexpr Parameter kColourParameters[] = {
    {25004, "%cPl;a;=;%d%c", TavGdiOptions::ColorBrightness},
    {25003, "%cPc;a;=;%d%c", TavGdiOptions::ColorContrast},
    {25001, "%cPc;o;=;%d%c", TavGdiOptions::OverlayContrast},
};

} // namespace

void DocumentSupervisor::fillDocAggregatorsLegacyDriver()
{
    addFormatted(DT, 500, "%c%c", ESC, CR);
}

void DocumentSupervisor::fillCardAggregatorsLegacyDriver()
{
    const int driver = doc(TavGdiOptions::DriverType);
    const bool rewrite = doc(TavGdiOptions::PrintingMode) == TavGdiOptions::Rw2In1;
    const int rwCard = doc(TavGdiOptions::RwCard);

    if (rwCard == 0) {
        const std::string letters(legacyRibbonLetters(doc(TavGdiOptions::RibbonType)));
        if (!letters.empty())
            addFormatted(CH, 32536, "%cPr;%s%c", ESC, letters.c_str(), CR);
    } else if (rwCard >= TavGdiOptions::MBlue && rwCard <= TavGdiOptions::RwCustom) {
        addFormatted(CH, 32536, kRwCardFormats[rwCard - TavGdiOptions::MBlue], ESC, CR);
    }
    if (driver == TavGdiOptions::DriverVostral) {
        addFormatted(CH, 28000, "%cPpeo;%c%c", ESC, doc(TavGdiOptions::CardPreloading), CR);
        addFormatted(CH, 20000, "%cPdt;QU%c", ESC, CR);
    }
    if (driver == TavGdiOptions::DriverSolvenRw)
        addFormatted(CH, 20000, "%cPdt;TR%c", ESC, CR);
    if (rewrite) {
        if (const int tray = doc(TavGdiOptions::InputTray); tray != 0)
            addFormatted(CH, 28002, "%cPmi;%c%c", ESC, tray, CR);
        if (const int tray = doc(TavGdiOptions::OutputTray); tray != 0)
            addFormatted(CH, 28001, "%cPme;%c%c", ESC, tray, CR);
        for (const Parameter& parameter : kRewriteParameters)
            addFormatted(CH, parameter.priority, parameter.format, ESC, front(parameter.key), CR);
        if (front(TavGdiOptions::OverlayManagement) == 0)
            addFormatted(CH, 25002, "%cWcb;o%c", ESC, CR);
    } else {
        if (front(TavGdiOptions::ColorMode) == TavGdiOptions::ColorPrinting ||
            back(TavGdiOptions::ColorMode) == TavGdiOptions::ColorPrinting)
            for (const Parameter& parameter : kColourParameters)
                addFormatted(CH, parameter.priority, parameter.format, ESC, front(parameter.key), CR);
        addFormatted(CH, 25002, "%cPc;k;=;%d%c", ESC, front(TavGdiOptions::MonochromeContrast), CR);
    }
    addMagneticSetup(CH, 22500);
    addFormatted(CH, 15004, "%cMr;s%c", ESC, CR);
    addFormatted(CH, 15003, "%cPpws;%lu%c", ESC, static_cast<unsigned long>(std::time(nullptr)), CR);
    addFormatted(CH, 15002, "%cSs%c", ESC, CR);
    addFormatted(CT, 100, "%cSe%c", ESC, CR);
}

void DocumentSupervisor::fillFrontFaceAggregatorsLegacyDriver()
{
    addFormatted(FH, 15000, "%cSr%c", ESC, CR);
    addFormatted(FT, 1000, "%c%c", ESC, CR);
}

void DocumentSupervisor::fillBackFaceAggregatorsLegacyDriver()
{
    addFormatted(BH, 20000, "%cSv%c", ESC, CR);
    addFormatted(BT, 1000, "%c%c", ESC, CR);
}

} // namespace tavprn::processor::raw::workflow::document
