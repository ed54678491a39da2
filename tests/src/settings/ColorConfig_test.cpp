// Colour presets applied to an in-memory handler: what each writes, in
// order, on which face; refusals; models without presets; the texts.
#include "src/settings/ColorConfig.h"

#include "support/LogCapture.h"
#include "support/SettingsHandlerDouble.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavrel::ColorConfig;
using tavtest::SettingsHandlerDouble;
using Write = SettingsHandlerDouble::Write;

namespace {

// Pastes a short name onto the key prefix, so K(FColorBrightness) is
// TAVSETTINGS_KEY_FColorBrightness.
#define K(name) TAVSETTINGS_KEY_##name

// AppliesPresetsInOrder expects every preset to write on this model, so it is a model that has
// presets.
constexpr tavrel_model_e kObrisa = TAVREL_MODEL_TAVREL_OBRISA;
constexpr tavrel_face_e kFront = TAVREL_FACE_FRONT;
constexpr tavrel_face_e kBack = TAVREL_FACE_BACK;

// One preset run. refused lists the keys the double rejects, writes is the exact sequence of
// writes it must record (a false third field marks a rejected write), result is the expected
// return code, and lines are the expected log lines.
struct PresetCase {
    tavrel_color_config_e id;
    tavrel_face_e face;
    std::vector<tavsettings_key_e> refused;
    std::vector<Write> writes;
    int result;
    std::vector<std::string> lines;
};

} // namespace

// Each preset writes in a fixed order: profile mode, then profile, brightness, contrast, density,
// heat level and the IQLA switch. Intense colors writes no profile under NOPROFILE, Grey shades
// skips brightness and contrast, and IQLA numbers are written only when IQLA is switched on.
TEST(ColorConfig, AppliesPresetsInOrder)
{
    // The refusal cases show that once any write is refused, the writes that follow are dropped,
    // except IQLA "OFF", and the result is EUNDEFINED. A refusal of that final "OFF" leaves the
    // result OK but still logs an error line. A refused "ON" stops the IQLA numbers and returns
    // EUNDEFINED.
    const PresetCase cases[] = {
        {TAVREL_COLOR_CONFIG_STANDARD, kFront, {},
         {{K(IFColorProfileMode), "DRIVERPROFILE"},
          {K(IFColorProfile), "STDPROFILE"},
          {K(FColorBrightness), "10"},
          {K(FColorContrast), "10"},
          {K(IFImageDensity), "100;180;115;115"},
          {K(IFHeatLevel), "119402;0;0"},
          {K(IFSendIQLA), "OFF"}},
         TAVREL_RC_OK, {"6|Applying configuration Standard for face front"}},
        {TAVREL_COLOR_CONFIG_INTENSE_COLORS, kFront, {},
         {{K(IFColorProfileMode), "NOPROFILE"},
          {K(FColorBrightness), "10"},
          {K(FColorContrast), "10"},
          {K(IFImageDensity), "100;180;115;115"},
          {K(IFHeatLevel), "119402;0;0"},
          {K(IFSendIQLA), "OFF"}},
         TAVREL_RC_OK, {"6|Applying configuration Intense colors for face front"}},
        {TAVREL_COLOR_CONFIG_COLOR_HARMONY, kBack, {},
         {{K(IBColorProfileMode), "DRIVERPROFILE"},
          {K(IBColorProfile), "STDPROFILE"},
          {K(BColorBrightness), "15"},
          {K(BColorContrast), "12"},
          {K(IBImageDensity), "100;180;127;127"},
          {K(IBHeatLevel), "107462;0;0"},
          {K(IBSendIQLA), "OFF"}},
         TAVREL_RC_OK, {"6|Applying configuration Color harmony for face back"}},
        {TAVREL_COLOR_CONFIG_SOLID_COLORS, kFront, {},
         {{K(IFColorProfileMode), "DRIVERPROFILE"},
          {K(IFColorProfile), "STDPROFILE"},
          {K(FColorBrightness), "15"},
          {K(FColorContrast), "15"},
          {K(IFImageDensity), "100;180;127;127"},
          {K(IFHeatLevel), "107462;0;0"},
          {K(IFSendIQLA), "OFF"}},
         TAVREL_RC_OK, {"6|Applying configuration Solid colors for face front"}},
        // Brightness and contrast left as they are; IQLA on with its numbers.
        {TAVREL_COLOR_CONFIG_GREY_SHADES, kBack, {},
         {{K(IBColorProfileMode), "DRIVERPROFILE"},
          {K(IBColorProfile), "STDPROFILE"},
          {K(IBImageDensity), "100;180;127;127"},
          {K(IBHeatLevel), "107462;0;0"},
          {K(IBSendIQLA), "ON"},
          {K(IBIqla), "12;20;12;20;18;20"}},
         TAVREL_RC_OK, {"6|Applying configuration Grey shades for face back"}},
        {TAVREL_COLOR_CONFIG_ID_PICTURE_STD, kFront, {},
         {{K(IFColorProfileMode), "DRIVERPROFILE"},
          {K(IFColorProfile), "STDPROFILE"},
          {K(FColorBrightness), "15"},
          {K(FColorContrast), "5"},
          {K(IFImageDensity), "100;180;127;127"},
          {K(IFHeatLevel), "107462;0;0"},
          {K(IFSendIQLA), "OFF"}},
         TAVREL_RC_OK, {"6|Applying configuration ID picture for face front"}},
        // Any face but 0 is the back.
        {TAVREL_COLOR_CONFIG_ID_PICTURE_ADOBE, static_cast<tavrel_face_e>(2), {},
         {{K(IBColorProfileMode), "DRIVERPROFILE"},
          {K(IBColorProfile), "ADOBEPROFILE"},
          {K(BColorBrightness), "10"},
          {K(BColorContrast), "10"},
          {K(IBImageDensity), "100;180;127;127"},
          {K(IBHeatLevel), "107462;0;0"},
          {K(IBSendIQLA), "OFF"}},
         TAVREL_RC_OK, {"6|Applying configuration ID picture (Adobe) for face back"}},
        // After a refusal only IQLA "OFF" still goes out.
        {TAVREL_COLOR_CONFIG_STANDARD, kFront, {K(FColorBrightness)},
         {{K(IFColorProfileMode), "DRIVERPROFILE"},
          {K(IFColorProfile), "STDPROFILE"},
          {K(FColorBrightness), "10", false},
          {K(IFSendIQLA), "OFF"}},
         TAVREL_RC_EUNDEFINED,
         {"6|Applying configuration Standard for face front", "3|Failed to write setting FColorBrightness"}},
        // ... and its own refusal does not count.
        {TAVREL_COLOR_CONFIG_STANDARD, kFront, {K(IFSendIQLA)},
         {{K(IFColorProfileMode), "DRIVERPROFILE"},
          {K(IFColorProfile), "STDPROFILE"},
          {K(FColorBrightness), "10"},
          {K(FColorContrast), "10"},
          {K(IFImageDensity), "100;180;115;115"},
          {K(IFHeatLevel), "119402;0;0"},
          {K(IFSendIQLA), "OFF", false}},
         TAVREL_RC_OK,
         {"6|Applying configuration Standard for face front", "3|Failed to write setting IFSendIQLA"}},
        // IQLA refused when switching it on: its numbers are not written.
        {TAVREL_COLOR_CONFIG_GREY_SHADES, kBack, {K(IBSendIQLA)},
         {{K(IBColorProfileMode), "DRIVERPROFILE"},
          {K(IBColorProfile), "STDPROFILE"},
          {K(IBImageDensity), "100;180;127;127"},
          {K(IBHeatLevel), "107462;0;0"},
          {K(IBSendIQLA), "ON", false}},
         TAVREL_RC_EUNDEFINED,
         {"6|Applying configuration Grey shades for face back", "3|Failed to write setting IBSendIQLA"}},
        // No such preset: nothing written, the line still names it.
        {static_cast<tavrel_color_config_e>(7), kFront, {}, {}, TAVREL_RC_EUNSUPPORTED,
         {"6|Applying configuration Invalid color_cfg for face front"}},
    };
    // A fresh double and a fresh log capture for each case keep one case's writes and lines out of
    // the next.
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.id << ", face " << c.face);
        SettingsHandlerDouble handler(kObrisa);
        // Only the keys listed in refused are rejected; every other write succeeds.
        handler.refused.insert(c.refused.begin(), c.refused.end());
        tavtest::LogCapture log;
        // Asserts the return code, the full ordered write list and the full log, so an extra or
        // reordered write fails the case.
        EXPECT_EQ(handler.ApplyColorConfig(c.id, c.face), c.result);
        EXPECT_EQ(handler.writes, c.writes);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

// Sweeps models 0 to 51 and preset ids -1 to 7. Only models 45 to 47 list presets (seven each),
// and only ids 0 to 6 exist for them.
TEST(ColorConfig, OnlyThreeModelsHavePresets)
{
    for (int m = 0; m <= 51; ++m) {
        const auto model = static_cast<tavrel_model_e>(m);
        const bool has = m >= 45 && m <= 47;
        SCOPED_TRACE(m);
        EXPECT_EQ(ColorConfig::listForModel(model).size(), has ? 7u : 0u);
        for (int id = -1; id <= 7; ++id) {
            const auto config = static_cast<tavrel_color_config_e>(id);
            const bool exists = has && id >= 0 && id <= 6;
            // isCompatibleWith and get must agree, case by case, with the table of which model has
            // which preset.
            EXPECT_EQ(ColorConfig::isCompatibleWith(config, model), exists) << id;
            // For an unknown pair, get returns the invalid record, whose id is
            // TAVREL_COLOR_CONFIG_INVALID, rather than failing.
            EXPECT_EQ(ColorConfig::get(config, model).id, exists ? config : TAVREL_COLOR_CONFIG_INVALID) << id;
        }
    }
    const std::vector<tavrel_color_config_e> all = {
        TAVREL_COLOR_CONFIG_STANDARD,     TAVREL_COLOR_CONFIG_INTENSE_COLORS, TAVREL_COLOR_CONFIG_COLOR_HARMONY,
        TAVREL_COLOR_CONFIG_SOLID_COLORS, TAVREL_COLOR_CONFIG_GREY_SHADES,    TAVREL_COLOR_CONFIG_ID_PICTURE_STD,
        TAVREL_COLOR_CONFIG_ID_PICTURE_ADOBE};
    // The list comes back in id order, standard first and the Adobe ID picture last. This model
    // must be one of 45 to 47, since it lists seven presets.
    EXPECT_EQ(ColorConfig::listForModel(TAVREL_MODEL_RSV_RSV600), all);

    // The invalid record writes nothing: it has no settings, no density, no IQLA and no models.
    const ColorConfig& invalid = ColorConfig::getInvalid();
    EXPECT_TRUE(invalid.settings.empty());
    EXPECT_FALSE(invalid.hasDensity || invalid.hasIqla);
    EXPECT_TRUE(invalid.models.empty());

    // A model without presets writes nothing; the line still names the preset.
    SettingsHandlerDouble kelvora(TAVREL_MODEL_TAVREL_KELVORA);
    tavtest::LogCapture log;
    // The static apply refuses a model without presets before any write, yet it still logs the
    // applying line.
    EXPECT_EQ(ColorConfig::apply(kelvora, TAVREL_COLOR_CONFIG_STANDARD, kFront), TAVREL_RC_EUNSUPPORTED);
    EXPECT_TRUE(kelvora.writes.empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"6|Applying configuration Standard for face front"});
}

// Ids outside 0 to 6, including INT_MIN, all fall back to the UNKNOWN key and the invalid texts.
// INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int.
TEST(ColorConfig, Texts)
{
    struct Texts {
        int id;
        const char* key;
        const char* name;
        const char* description;
    } rows[] = {
        {0, "STANDARD", "Standard", "Default configuration"},
        {1, "INTENSE_COLORS", "Intense colors",
         "Alternative to the standard configuration that provides more intense colors"},
        {2, "COLOR_HARMONY", "Color harmony",
         ("Balanced and polyvalent configuration adapted for designs with a mix of elements (photos, solid color "
          "areas, gradients)")},
        {3, "SOLID_COLORS", "Solid colors", "Configuration for designs with several solid color areas"},
        {4, "GREY_SHADES", "Grey shades",
         "Configuration for a better rendering of shades of grey (especially light greys)"},
        {5, "ID_PICTURE_STD", "ID picture",
         "Configuration suitable for printing portraits, based on a custom Tavrel profile"},
        {6, "ID_PICTURE_ADOBE", "ID picture (Adobe)",
         "Configuration suitable for printing portraits, based on the Adobe 1998 profile"},
        {-1, "UNKNOWN", "Invalid color_cfg", "Invalid color configuration"},
        {7, "UNKNOWN", "Invalid color_cfg", "Invalid color configuration"},
        {-2147483647 - 1, "UNKNOWN", "Invalid color_cfg", "Invalid color configuration"},
    };
    for (const Texts& r : rows) {
        const auto id = static_cast<tavrel_color_config_e>(r.id);
        EXPECT_EQ(ColorConfig::keyOf(id), r.key) << r.id;
        EXPECT_EQ(ColorConfig::nameOf(id), r.name) << r.id;
        EXPECT_EQ(ColorConfig::description(id), r.description) << r.id;
    }
}

TEST(ColorConfig, KeysForFaces)
{
    using S = tavrel::ColorConfigSetting;
    // Each ColorConfigSetting maps to an IF key on the front face and an IB key otherwise.
    EXPECT_EQ(tavrel::settingKeyForFace(S::ColorProfileMode, kFront), K(IFColorProfileMode));
    EXPECT_EQ(tavrel::settingKeyForFace(S::ColorProfileMode, kBack), K(IBColorProfileMode));
    // Face -1 is not the front, so it maps to the back key, IBIqla.
    EXPECT_EQ(tavrel::settingKeyForFace(S::Iqla, static_cast<tavrel_face_e>(-1)), K(IBIqla));
    for (int outside : {8, -1}) {
        // Setting values outside the enumeration, 8 and -1, map to the Unknown key on either face.
        EXPECT_EQ(tavrel::settingKeyForFace(static_cast<S>(outside), kFront), K(Unknown));
        EXPECT_EQ(tavrel::settingKeyForFace(static_cast<S>(outside), kBack), K(Unknown));
    }
}
