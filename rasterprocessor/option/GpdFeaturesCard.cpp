// Card handling and job behaviour converters: trays, reject box, feeder,
// card preloading and thickness, magnetic coercivity and encodings,
// monochrome speed, scrambling, and the job switches the document supervisor
// turns into commands. The tray and feeder keys hold the character the
// printer command carries (second family: a small number).
#include "rasterprocessor/option/GpdFeatures.h"
#include "rasterprocessor/option/converter/ConverterSupport.h"
#include "rasterprocessor/option/converter/FeatureReading.h"

namespace tavprn::processor::raw::option {

using namespace converter;
using T = TavGdiOptions;

namespace {

/// The second family's stackers, shared by the output tray and the reject box.
constexpr Literal kKelStackers[] = {
    {"LEFT_STACKER", 1}, {"LEFT_SIDE", 2}, {"RIGHT_SIDE", 3}, {"RIGHT_UNIT", 4},
};

/// Writes the first match of the feature (0 without one) into a document key.
void writeDocumentChoice(OptionsConverterData* data, const char* feature, Keys key, std::span<const Literal> table)
{
    // firstMatchOr gives 0 for an absent feature or a value with no match, so setOption runs on
    // every call and overwrites any earlier value.
    documentSet(data)->setOption(key, firstMatchOr(readFeature(data, feature), table, 0));
}

// Stores 1 only when isOn accepts the text; anything else, absence included, stores 0.
void writeDocumentSwitch(OptionsConverterData* data, const char* feature, Keys key)
{
    documentSet(data)->setOption(key, isOn(readFeature(data, feature)) ? 1 : 0);
}

} // namespace

void gpd_feature_inputtray::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // Each value is the character the printer command carries. "PRINTER" stores 0, the same as a
    // value with no match.
    static constexpr Literal kMain[] = {
        {"FEEDER", 'F'}, {"MANUAL", 'M'}, {"AUTO", 'B'}, {"BEZEL", 'I'}, {"PRINTER", 0}, {"HOPPER", 'R'},
    };
    // The second family knows only "RIGHT_UNIT"; every other value stores 0.
    static constexpr Literal kSecond[] = {{"RIGHT_UNIT", 1}};
    writeDocumentChoice(data, "GInputTray", T::InputTray, isMainFamily(data) ? std::span<const Literal>(kMain) : kSecond);
}

void gpd_feature_outputtray::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr Literal kSolvenRw[] = {{"HOPPER", 'a'}, {"MANUAL", 'm'}};
    static constexpr Literal kMain[] = {
        {"HOPPER", 'D'}, {"MANUAL", 'M'}, {"REAR", 'R'}, {"BEZEL", 'I'}, {"REJECT", 'K'},
    };
    // Starts from the second-family stackers and is replaced only for the main family. This reads
    // the DriverType already stored in the document set, so the driver-type converter has to run
    // before this one.
    std::span<const Literal> table = kKelStackers;
    if (isMainFamily(data))
        table = documentOption(data, T::DriverType) == T::DriverSolvenRw ? std::span<const Literal>(kSolvenRw) : kMain;
    writeDocumentChoice(data, "GOutputTray", T::OutputTray, table);
}

void gpd_feature_rejectbox::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr Literal kMain[] = {
        {"DEFAULTREJECT", 'D'}, {"MANUAL", 'M'}, {"HOPPER", 'R'}, {"BEZEL", 'I'}, {"REJECT", 'K'},
    };
    writeDocumentChoice(data, "GRejectBox", T::RejectBox, isMainFamily(data) ? std::span<const Literal>(kMain) : kKelStackers);
}

void gpd_feature_feedercfg::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // "NONE" stores 0, as does an unmatched value, while "AUTO" stores the character '0'. The same
    // table serves every family.
    static constexpr Literal kFeeders[] = {
        {"NONE", 0},        {"AUTO", '0'},      {"ALTERNATE", 'a'}, {"FEEDER1", '1'}, {"FEEDER2", '2'},
        {"FEEDER3", '3'},   {"FEEDER4", '4'},   {"FEEDERA", 'A'},   {"FEEDERB", 'B'}, {"FEEDERC", 'C'},
        {"FEEDERD", 'D'},
    };
    writeDocumentChoice(data, "GFeederCfg", T::FeederConfiguration, kFeeders);
}

void gpd_feature_feederpos::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // "PRINTER" and an unmatched value store 0, while "OFF" stores the character '0'.
    static constexpr Literal kPositions[] = {
        {"PRINTER", 0},   {"OFF", '0'},     {"FEEDERA", 'A'}, {"FEEDERB", 'B'},
        {"FEEDERC", 'C'}, {"FEEDERD", 'D'}, {"MIDDLE", 'S'},
    };
    writeDocumentChoice(data, "GFeederPos", T::FeederPosition, kPositions);
}

void gpd_feature_card_thickness::convert(OptionsConverterData* data)
{
    // Writes only the 1. A Pelmar job with the feature off, or any other driver, leaves the card
    // key as it was.
    if (usable(data) && documentOption(data, T::DriverType) == T::DriverPelmar &&
        isOn(readFeature(data, "IG10milCardThickness")))
        cardSet(data)->setOption(T::CardThickness10Mil, 1);
}

void gpd_feature_cardpreloading::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    const char* text = readFeature(data, "GCardPreloading");
    int code;
    // DriverVostral has named modes and falls back to the legacy default for absent or unknown
    // text. Other drivers only distinguish on ('E') from the other default.
    if (documentOption(data, T::DriverType) == T::DriverVostral) {
        static constexpr Literal kModes[] = {
            {"OFF", 'd'}, {"PRINTING", 'p'}, {"MAGNETIC", 'm'}, {"CONTACTLESS", 'c'}, {"CONTACT", 's'},
        };
        code = firstMatchOr(text, kModes, T::kCardPreloadingLegacyDefault);
    } else {
        code = isOn(text) ? 'E' : T::kCardPreloadingDefault;
    }
    documentSet(data)->setOption(T::CardPreloading, code);
}

void gpd_feature_pipe_detection::convert(OptionsConverterData* data)
{
    if (usable(data) && isOn(readFeature(data, "GPipeDetection")))
        documentSet(data)->setOption(T::PipeDetection, 1);
}

void gpd_feature_mag_coercivity::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // Unlike the tray choices, a value with no match writes nothing, so an earlier value stays.
    static constexpr Literal kCoercivities[] = {{"LOCO", T::kLoCo}, {"HICO", T::kHiCo}};
    if (const Literal* row = firstMatch(readFeature(data, "GMagCoercivity"), kCoercivities))
        documentSet(data)->setOption(T::MagCoercivity, row->value);
}

void gpd_feature_mag_trackX_encoding::updateMagEncodingOptions(OptionsConverterData* data, const char* text, int track)
{
    static constexpr Literal kEncodings[] = {
        {"ISO1", T::MagIso1}, {"ISO2", T::MagIso2}, {"ISO3", T::MagIso3}, {"SIPASS", T::MagSipass}, {"C2", T::MagC2},
        {"JIS2", T::MagJis2}, {"C4", T::MagC4},     {"JIS1", T::MagJis1}, {"NONE", T::MagNone},
    };
    // Track 2, for example, gives MagTrack1Encoding + 1. The three encoding keys must therefore be
    // consecutive and in track order.
    const auto key = static_cast<Keys>(T::MagTrack1Encoding + track - 1);
    // An absent feature means no encoding. Text that is present but matches nothing leaves the key
    // untouched.
    if (text == nullptr)
        documentSet(data)->setOption(key, T::MagNone);
    else if (const Literal* row = firstMatch(text, kEncodings))
        documentSet(data)->setOption(key, row->value);
}

void gpd_feature_mag_trackX_encoding::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr const char* kFeatures[] = {"GMagT1Encoding", "GMagT2Encoding", "GMagT3Encoding"};
    for (int track = 1; track <= 3; ++track)
        updateMagEncodingOptions(data, readFeature(data, kFeatures[track - 1]), track);
}

void gpd_feature_text_rectangle_error::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    const char* text = readFeature(data, "IGTextRectErr");
    // Absent text becomes -1 so that it falls to the default. For example, "25" is outside 0..20
    // and stores 2, and so does an absent feature.
    const int value = text != nullptr ? readDecimal(text) : -1;
    documentSet(data)->setOption(T::TextRectangleError, value >= 0 && value <= 20 ? value : 2);
}

void gpd_feature_send_spooler_session::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    const char* text = readFeature(data, "IGSendSpoolerSession");
    // An absent feature counts as on; only present text that isOn rejects stores 0.
    documentSet(data)->setOption(T::SendSpoolerSession, text == nullptr || isOn(text) ? 1 : 0);
}

void gpd_feature_disable_auto_eject::convert(OptionsConverterData* data)
{
    if (usable(data))
        writeDocumentSwitch(data, "IGDisableAutoEject", T::DisableAutoEject);
}

void gpd_feature_send_print_status_disable_mode::convert(OptionsConverterData* data)
{
    if (usable(data))
        writeDocumentSwitch(data, "IGSendPrintStatusDisableMode", T::PrintStatusDisableMode);
}

void gpd_feature_internal_strictpagesetup::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    const char* text = readFeature(data, "IGStrictPageSetup");
    // Absent or off marks both faces NotStrict; any other value writes nothing, so the faces keep
    // what they hold.
    if (text == nullptr || isOff(text))
        setBothFaces(data, T::StrictPageSetup, T::NotStrict);
}

void gpd_feature_monochrome_speed::convert(OptionsConverterData* data)
{
    if (usable(data))
        documentSet(data)->setOption(T::MonochromeSpeed, readSmallNumber(readFeature(data, "IGMonochromeSpeed")));
}

void gpd_feature_digital_scrambling::convert(OptionsConverterData* data)
{
    // Only ever sets 1. Nothing here resets the card key to 0 when the feature is off.
    if (usable(data) && isOn(readFeature(data, "GDigitalScrambling")))
        cardSet(data)->setOption(T::DigitalScrambling, 1);
}

} // namespace tavprn::processor::raw::option
