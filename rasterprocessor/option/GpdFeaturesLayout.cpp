// Layout, ribbon and duplex converters: driver generation, resolution, card
// size, ribbon and colour mode, simplex or duplex, special printing modes,
// region printing, panel management and panel shifts.
#include "rasterprocessor/option/GpdFeatures.h"
#include "rasterprocessor/option/converter/ConverterSupport.h"
#include "rasterprocessor/option/converter/FeatureReading.h"
#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::option {

using namespace converter;
using tavprn::log::InternalLog;
using T = TavGdiOptions;

// Only main-family printers get a DriverType here; other converters read it through
// documentOption.
void gpd_feature_driver_type::convert(OptionsConverterData* data)
{
    if (!usable(data) || !isMainFamily(data))
        return;
    static constexpr Literal kDrivers[] = {
        {"OBRISA", T::DriverObrisa}, {"DARSKAN", T::DriverObrisa},   {"PELMAR", T::DriverPelmar},
        {"VOSTRAL", T::DriverVostral}, {"SOLVENRW", T::DriverSolvenRw},
    };
    // The default is stored first, so missing or unmatched text still leaves a defined driver.
    // DARSKAN maps to the same value as OBRISA.
    documentSet(data)->setOption(T::DriverType, T::DriverDefault);
    if (const Literal* row = firstMatch(readFeature(data, "DriverType"), kDrivers))
        documentSet(data)->setOption(T::DriverType, row->value);
}

void gpd_feature_std_resolution::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    const char* text = readFeature(data, "Resolution");
    // Other families always get 600 x 600, whatever the Resolution text says.
    int dpiX = 600;
    int dpiY = 600;
    if (isMainFamily(data)) {
        static constexpr struct {
            Literal literal;
            int dpiY;
        } kResolutions[] = {
            {{"DPI1200300", 1200}, 300}, {{"DPI3001200", 300}, 1200}, {{"DPI600300", 600}, 300},
            {{"DPI300600", 300}, 600},   {{"DPI600", 600}, 600},      {{"DPI300260", 300}, 260},
            {{"DPI260300", 260}, 300},
        };
        // The main family defaults to 300 x 300. The literal value is the X resolution and the
        // second column the Y, so DPI1200300 gives 1200 x 300. The first matching row wins, so row
        // order decides between overlapping literals.
        dpiX = dpiY = 300;
        for (const auto& row : kResolutions) {
            if (matches(text, row.literal.text)) {
                dpiX = row.literal.value;
                dpiY = row.dpiY;
                break;
            }
        }
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [gpd_feature_std_resolution::convert] [DPI: %d X %d]", dpiX, dpiY);
    }
    setBothFaces(data, T::ResolutionX, dpiX);
    setBothFaces(data, T::ResolutionY, dpiY);
}

void gpd_feature_formname::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr struct {
        Literal literal; // value: width
        int height;
    } kForms[] = {
        {{"KELVORACR80", 1024}, 650}, {{"CR80 (Kelvora)", 1024}, 650}, {{"CR109X54", 1296}, 648},
        {{"CR128X54", 1520}, 648},    {{"CR140X54", 1664}, 648},       {{"CR165X54", 1960}, 648},
        {{"CR210X54", 2488}, 648},    {{"CR86X50", 1024}, 600},        {{"CR109X50", 1296}, 600},
        {{"CR120X50", 1424}, 600},    {{"CR128X50", 1520}, 600},       {{"CR140X50", 1664}, 600},
        {{"CR150X50", 1784}, 600},    {{"CRCUSTOM", 1016}, 648},
    };
    // CustomForm is cleared before the table lookup. gpd_feature_formcustomX checks it before
    // applying custom sizes.
    setBothFaces(data, T::CustomForm, 0);
    // Defaults differ by family: 1016 x 648 for the main family and 1024 x 650 otherwise. In the
    // table, the literal value is the width and the second column the height.
    int width = isMainFamily(data) ? 1016 : 1024;
    int height = isMainFamily(data) ? 648 : 650;
    const char* text = readTextFeature(data, "PaperSize");
    for (const auto& row : kForms) {
        if (matches(text, row.literal.text)) {
            width = row.literal.value;
            height = row.height;
            if (row.literal.text == "CRCUSTOM")
                setBothFaces(data, T::CustomForm, 1);
            break;
        }
    }
    setBothFaces(data, T::CardWidth, width);
    setBothFaces(data, T::CardHeight, height);
}

// Custom sizes apply only to faces whose CustomForm is 1, so the result depends on
// gpd_feature_formname having stored that flag.
void gpd_feature_formcustomX::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr struct {
        const char* feature;
        Keys key;
    } kSizes[] = {{"IFormCustomWidth", T::CardWidth}, {"IFormCustomHeight", T::CardHeight}};
    for (const auto& size : kSizes) {
        const char* text = readFeature(data, size.feature);
        if (text == nullptr)
            continue;
        const int value = readDecimal(text);
        // Values outside 1 to 32767 are ignored, which keeps the size taken from the form name.
        if (value < 1 || value > 32767)
            continue;
        for (auto face : kFaces)
            if (faceSet(data, face)->getOption(T::CustomForm) == 1)
                faceSet(data, face)->setOption(size.key, value);
    }
}

void gpd_feature_send_blank_panel::convert(OptionsConverterData* data)
{
    // Only ever turns the option on; it is never written as 0 here.
    if (usable(data) && isOn(readFeature(data, "ISendBlankPanel")))
        setBothFaces(data, T::SendBlankPanel, 1);
}

void gpd_feature_highquality_mode::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // Non-main families always get 8-bit data. The main family gets 7-bit data unless
    // GHighQualityMode is on.
    const bool eightBit = !isMainFamily(data) || isOn(readFeature(data, "GHighQualityMode"));
    setBothFaces(data, T::OutputDataDepth, eightBit ? T::EightBitData : T::SevenBitData);
}

void gpd_feature_monoreader_type::convert(OptionsConverterData*)
{
}

void gpd_feature_orientation::convert(OptionsConverterData*)
{
}

void gpd_feature_page_rotation_180::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr const char* kFeatures[] = {"FPageRotate180", "BPageRotate180"};
    // Only sets rotation. A face whose feature is off keeps its previous value.
    for (auto face : kFaces)
        if (isOn(readFeature(data, kFeatures[face])))
            faceSet(data, face)->setOption(T::PageRotate180, 1);
}

void gpd_feature_ribbon_type::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // Colour ribbons: every literal that matches replaces the code, so the
    // longest matching one wins; the second column marks the ribbons whose
    // short panel is managed automatically.
    static constexpr struct {
        Literal literal;
        bool shortPanelAuto;
    } kColorRibbons[] = {
        {{"RC_YMCK", 1000}, false},     {{"RC_YMCKK", 1001}, false},   {{"RC_YMCKI", 1004}, false},
        {{"RC_YMCKKI", 1005}, false},   {{"RC_YMCFK", 1002}, false},   {{"RC_YMCKO", 0}, false},
        {{"RC_YMCKOS", 3}, true},       {{"RC_YMCKOO", 13}, false},    {{"RC_YMCKOOS", 15}, false},
        {{"RC_YMCKOK", 4}, false},      {{"RC_YMCKOS13", 5}, true},    {{"RC_YMCKOKOS", 10}, true},
        {{"RC_YMCKOKS13", 9}, true},    {{"RC_YMCKK_A", 1001}, false}, {{"RC_YMCKI_A", 1004}, false},
        {{"RC_YMCKH_A", 1003}, false},  {{"RC_YMCFK_A", 1002}, false}, {{"RC_YMCKSI_A", 1005}, false},
    };
    // Monochrome ribbons with an overlay panel: first match, overlay kept.
    static constexpr Literal kOverlayMonoRibbons[] = {
        {"RM_KOO", 14}, {"RM_KO", 1}, {"RM_SOKO", 12}, {"RM_SO", 16},
    };
    // Plain monochrome ribbons, used for RM_ text that matched no overlay ribbon when the driver
    // is not Obrisa.
    static constexpr Literal kMonoRibbons[] = {
        {"RM_KBLACK", 100},      {"RM_KWHITE", 105},       {"RM_KRED", 103},        {"RM_KGREEN", 102},
        {"RM_KBLUE", 101},       {"RM_KSCRATCH", 108},     {"RM_KMETALSILVER", 107}, {"RM_KMETALGOLD", 106},
        {"RM_KSIGNATURE", 114},  {"RM_KWAX", 112},         {"RM_KPREMIUM", 115},    {"RM_KRMS", 116},
        {"RM_HOLO", 91},
    };
    static constexpr Literal kObrisaMonoRibbons[] = {{"RM_KBLACK_R", 1100}};

    // The default ribbon depends on family: 0 for the main family and kKelDefaultRibbon otherwise.
    const int start = isMainFamily(data) ? 0 : T::kKelDefaultRibbon;
    const int driver = documentOption(data, T::DriverType);
    // Colour printing and halftoning 0 are written before the feature is read. They replace any
    // Halftoning set earlier and remain when GRibbonType is absent.
    setBothFaces(data, T::ColorMode, T::ColorPrinting);
    setBothFaces(data, T::Halftoning, 0);
    documentSet(data)->setOption(T::RibbonType, start);
    const char* text = readFeature(data, "GRibbonType");
    if (text == nullptr)
        return;

    const auto monochrome = [&] {
        setBothFaces(data, T::ColorMode, T::MonochromePrinting);
        setBothFaces(data, T::Halftoning, T::ErrorDiffusion);
    };
    int code = start;
    // A colour ribbon with no matching row keeps the default code. Any matching row with the flag
    // sets ShortPanelManagement to Auto, even if a later row replaces the code.
    if (matches(text, "RC_")) {
        for (const auto& row : kColorRibbons) {
            if (!matches(text, row.literal.text))
                continue;
            code = row.literal.value;
            if (row.shortPanelAuto)
                setBothFaces(data, T::ShortPanelManagement, T::Auto);
        }
    } else if (const Literal* row = firstMatch(text, kOverlayMonoRibbons)) {
        // Overlay monochrome ribbons are tested before the generic RM_ branch, so their overlay
        // management is left untouched.
        code = row->value;
        monochrome();
    } else if (matches(text, "RM_")) {
        monochrome();
        // Other monochrome ribbons switch overlay management off. Under the Obrisa driver only
        // RM_KBLACK_R is listed, so any other mono text falls back to the default code.
        setBothFaces(data, T::OverlayManagement, 0);
        if (driver == T::DriverObrisa)
            code = firstMatchOr(text, kObrisaMonoRibbons, start);
        else
            code = firstMatchOr(text, kMonoRibbons, start);
    }
    // Text matching neither RC_, an overlay ribbon nor RM_ still stores the default code with
    // colour printing.
    documentSet(data)->setOption(T::RibbonType, code);
}

// Both faces start as colour. The two letters after DUPLEX_ name front then back, and M turns that
// face monochrome with error diffusion. DUPLEX_MC changes only the front, DUPLEX_MM changes both,
// and any other text changes neither.
void gpd_feature_duplex::updateDuplexModeOptions(OptionsConverterData* data, const char* mode)
{
    setBothFaces(data, T::ColorMode, T::ColorPrinting);
    setBothFaces(data, T::Halftoning, 0);
    const bool front = matches(mode, "DUPLEX_MC") || matches(mode, "DUPLEX_MM");
    const bool back = matches(mode, "DUPLEX_CM") || matches(mode, "DUPLEX_MM");
    for (auto face : kFaces) {
        if (face == tavprn::type::Front ? front : back) {
            faceSet(data, face)->setOption(T::ColorMode, T::MonochromePrinting);
            faceSet(data, face)->setOption(T::Halftoning, T::ErrorDiffusion);
        }
    }
}

void gpd_feature_duplex::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    const char* duplex = readFeature(data, "Duplex");
    const char* type = readTextFeature(data, "GDuplexType");
    const char* mode = readTextFeature(data, "GDuplexMode");
    const char* modeText = nullptr;
    bool isDuplex = false;
    // GDuplexMode takes precedence: anything other than SIMPLEX means duplex, with that text as
    // the mode. Without it, Duplex set to HORIZONTAL means duplex, and GDuplexType supplies the
    // mode.
    if (mode != nullptr) {
        isDuplex = !matches(mode, "SIMPLEX");
        modeText = mode;
    } else if (matches(duplex, "HORIZONTAL")) {
        isDuplex = true;
        modeText = type;
    }
    // Simplex leaves DuplexMode and both faces' colour options untouched.
    if (!isDuplex)
        return;
    // DuplexMode is written to the card set, unlike the per-face and per-document options
    // elsewhere.
    cardSet(data)->setOption(T::DuplexMode, T::Duplex);
    updateDuplexModeOptions(data, modeText);
}

void gpd_feature_printing_mode::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // Absent or unrecognised text leaves PrintingMode as it was.
    const char* text = readFeature(data, "GPrintingMode");
    if (matches(text, "D2T2")) {
        documentSet(data)->setOption(T::PrintingMode, T::D2T2);
    } else if (matches(text, "RW_2IN1")) {
        // The rewritable two-in-one mode forces monochrome on both faces and ribbon type 1. It
        // overwrites whatever the ribbon converter stored if that converter ran earlier.
        documentSet(data)->setOption(T::PrintingMode, T::Rw2In1);
        setBothFaces(data, T::ColorMode, T::MonochromePrinting);
        setBothFaces(data, T::Halftoning, T::ErrorDiffusion);
        documentSet(data)->setOption(T::RibbonType, 1);
    }
}

void gpd_feature_rw_card::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr Literal kCards[] = {
        {"MBLACK", T::MBlack}, {"MBLUE", T::MBlue}, {"RBLACK", T::RBlack}, {"CUSTOM_FRONT", T::RwCustom},
        {"CUSTOM_DUPLEX", T::RwCustom},
    };
    const char* text = readFeature(data, "GRwCard");
    // An absent feature stores 0, while text matching no row keeps the earlier value. Both custom
    // literals map to RwCustom.
    if (text == nullptr)
        documentSet(data)->setOption(T::RwCard, 0);
    else if (const Literal* row = firstMatch(text, kCards))
        documentSet(data)->setOption(T::RwCard, row->value);
}

void gpd_feature_region_printing_mode::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr const char* kFeatures[] = {"IFRegionPrintingMode", "IBRegionPrintingMode"};
    for (auto face : kFaces) {
        // Every face is written. Anything other than BLACK_COMPOSITE, including no text, gives the
        // standard mode.
        const bool composite = matches(readFeature(data, kFeatures[face]), "BLACK_COMPOSITE");
        faceSet(data, face)->setOption(T::RegionPrintingMode, composite ? T::BlackComposite : T::RegionStandard);
    }
}

void gpd_feature_Xpanel::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr struct {
        const char* feature;
        Keys key;
    } kPanels[] = {
        {"GShortPanelManagement", T::ShortPanelManagement},
        {"GColorPanelManagement", T::ColorPanelManagement},
        {"GMonoPanelManagement", T::MonoPanelManagement},
        {"GOverlayPanelManagement", T::OverlayPanelManagement},
    };
    static constexpr Literal kModes[] = {{"AUTO", T::Auto}, {"CUSTOM", T::Custom}};
    // Only AUTO or CUSTOM change a panel option, and then on both faces; any other text leaves the
    // option as it was.
    for (const auto& panel : kPanels)
        if (const Literal* row = firstMatch(readFeature(data, panel.feature), kModes))
            setBothFaces(data, panel.key, row->value);
}

void gpd_feature_X_panel_shift::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr struct {
        const char* feature;
        Keys key;
    } kShifts[] = {
        {"IShortPanelShift", T::ShortPanelShift},         {"IColorPanelShiftXS", T::ColorPanelShiftXS},
        {"IColorPanelShiftXE", T::ColorPanelShiftXE},     {"IMonoPanelShiftXS", T::MonoPanelShiftXS},
        {"IMonoPanelShiftXE", T::MonoPanelShiftXE},       {"IOverlayPanelShiftXS", T::OverlayPanelShiftXS},
        {"IOverlayPanelShiftXE", T::OverlayPanelShiftXE}, {"IOverlayPanelShiftYS", T::OverlayPanelShiftYS},
        {"IOverlayPanelShiftYE", T::OverlayPanelShiftYE},
    };
    // A missing shift feature gives 3. A present one is stored exactly as readDecimal returns it.
    constexpr int kDefaultShift = 3;
    for (const auto& shift : kShifts) {
        const char* text = readFeature(data, shift.feature);
        setBothFaces(data, shift.key, text != nullptr ? readDecimal(text) : kDefaultShift);
    }
}

} // namespace tavprn::processor::raw::option
