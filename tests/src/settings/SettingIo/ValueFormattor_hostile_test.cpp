// Hostile store texts through the reading formatters (what CUPS, the driver's
// files and the single files hold): each result is the plain reading of the
// formatter's rule, and a single file's bytes come back whole from its text.
#include "src/settings/SettingIo/ValueFormattor.h"

#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "support/HostileInput.h"
#include "support/ReferenceReaders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavrel;

namespace {

// The number of hostile inputs drawn by each test.
constexpr int kInputs = 2000;

using tavtest::reference::driverValue;

} // namespace

TEST(ValueFormattorHostile, StoreTextsReadByTheirRule)
{
    // The explicit length keeps the embedded NUL, so text after a zero byte is exercised too.
    tavtest::HostileInputs inputs(
        {"VAL12", "VAL", "600dpi", "300dpi", "DuplexNoTumble", "None", "CUSTOMMGT", std::string("VAL\0x", 5)});
    const auto drv = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_DRV, true);
    const auto cups = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_CUPS, true);
    const Setting contrast = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_FColorContrast);
    // Restricting the allowed values to DPI300 and DPI600300 makes "600dpi" read as DPI600300 and
    // "300dpi" as DPI300. Every other text is expected back unchanged.
    Setting resolution = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_Resolution);
    resolution.SetAllowedValues("DPI300,DPI600300");

    for (int i = 0; i < kInputs; ++i) {
        const std::string text = inputs.next();
        SCOPED_TRACE(tavtest::shown(text));
        // The contrast is read the same way by the driver's formatter and by CUPS's, namely by the
        // reference driver reading.
        EXPECT_EQ(drv->Format(contrast, text), driverValue(text));
        EXPECT_EQ(cups->Format(contrast, text), driverValue(text));
        const std::string expected = text == "600dpi" ? "DPI600300" : text == "300dpi" ? "DPI300" : text;
        EXPECT_EQ(cups->Format(resolution, text), expected);
    }
}

TEST(ValueFormattorHostile, SingleFileBytesComeBackWhole)
{
    // The seeds include NULs and high bytes, so the encoding is tested on binary data and not only
    // on text.
    tavtest::HostileInputs inputs({std::string("BM\0\0\x36\0\0\0", 8), "\xff\xd8\xff\xe0", "==", "abc"});
    const auto reading = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_SOLO, true);
    const auto writing = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_SOLO, false);
    const Setting overlay = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_IFOverlayDefaultContent);

    for (int i = 0; i < kInputs; ++i) {
        const std::string bytes = inputs.next();
        SCOPED_TRACE(tavtest::shown(bytes));
        // Reading a single file turns its raw bytes into Base64 text.
        const std::string text = reading->Format(overlay, bytes);
        // Four characters are produced for every three bytes, rounded up through padding. For
        // example, 4 bytes give (4+2)/3*4 = 8 characters, and 0 bytes give an empty text.
        EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        // Writing decodes the text back to exactly the original bytes, NULs included.
        EXPECT_EQ(writing->Format(overlay, text), bytes);
        // Any value an application gives decodes without harm.
        EXPECT_LE(writing->Format(overlay, bytes).size(), bytes.size());
    }
}
