// The options text (look-ups, size limits, log, editing side), the default
// options and the converter frame.
#include "rasterprocessor/option/ExternalInterSettings.h"
#include "rasterprocessor/option/OptionsConverter.h"
#include "rasterprocessor/option/OptionsConverterIterator.h"
#include "support/ConverterRun.h"
#include "support/OptionsBundle.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::option::ExternalInterSettings;
using tavprn::processor::raw::option::OptionsConverter;
using tavprn::processor::raw::option::OptionsConverterIterator;
using tavprn::processor::raw::option::converter::OptionsConverterData;

namespace {

std::string textOf(const ExternalInterSettings& settings)
{
    // The length-based constructor keeps embedded and trailing NUL bytes that a C-string copy
    // would stop at.
    return std::string(settings.getBuffer(), static_cast<std::size_t>(settings.getLength()));
}

/// A text of exactly `size` bytes: one pair whose value fills it.
std::string textOfSize(std::size_t size)
{
    // "Key" with its NUL takes 4 bytes and the closing NUL one more, so the value is size - 5
    // bytes; for 16255 that is the 16250 'v's checked below.
    std::string text = std::string("Key") + '\0';
    text += std::string(size - text.size() - 1, 'v');
    return text + '\0';
}

} // namespace

TEST(ExternalInterSettings, SizeLimits)
{
    // 16255 bytes is the largest text accepted; getMaxSize reports 16256, and a text of that size
    // is refused outright, leaving length 0.
    const std::string largest = textOfSize(16255);
    ExternalInterSettings read(largest.data(), static_cast<int>(largest.size()));
    EXPECT_EQ(read.getLength(), 16255);
    ASSERT_NE(read.findFeature("Key", nullptr), nullptr);
    EXPECT_EQ(std::string(read.findFeature("Key", nullptr)).size(), 16250u);
    EXPECT_EQ(read.getMaxSize(), 16256);

    const std::string tooLarge = textOfSize(16256);
    ExternalInterSettings empty(tooLarge.data(), static_cast<int>(tooLarge.size()));
    EXPECT_EQ(empty.getLength(), 0);
    EXPECT_EQ(empty.findFeature("Key", nullptr), nullptr);

    // A negative length (or missing bytes) is no text either.
    ExternalInterSettings negative(largest.data(), -5);
    EXPECT_EQ(negative.getLength(), 0);
    ExternalInterSettings missing(nullptr, 10);
    EXPECT_EQ(missing.getLength(), 0);

    // A refused read clears the text loaded before it instead of keeping it.
    EXPECT_FALSE(read.readPCSettingsFromBuffer(tooLarge.data(), static_cast<int>(tooLarge.size())));
    EXPECT_EQ(read.getLength(), 0);
    EXPECT_EQ(read.findFeature("Key", nullptr), nullptr);
    // The length limits the read to the first 4 bytes, "Key" and its NUL.
    EXPECT_TRUE(read.readPCSettingsFromBuffer(largest.data(), 4));
    EXPECT_EQ(textOf(read), std::string("Key") + '\0');

    // A default-constructed text is a single NUL byte.
    ExternalInterSettings fresh;
    EXPECT_EQ(textOf(fresh), std::string(1, '\0'));
}

TEST(ExternalInterSettings, FindFeature)
{
    // The key "GDuplexType" appears twice, so stepping through the text with a position must
    // return both values in order.
    const std::string text = tavtest::optionsText(
        {{"GDuplexType", "DUPLEX_CC"}, {"Duplex", "NONE"}, {"GDuplexType", "DUPLEX_MM"}, {"Empty", ""}});
    ExternalInterSettings settings(text.data(), static_cast<int>(text.size()));

    EXPECT_STREQ(settings.findFeature("GDuplexType", nullptr), "DUPLEX_CC");
    int position = 0;
    EXPECT_STREQ(settings.findFeature("GDuplexType", &position), "DUPLEX_CC");
    // The position is the byte offset just past the matched pair: "GDuplexType" (11) + NUL +
    // "DUPLEX_CC" (9) + NUL = 22, where the next search resumes.
    EXPECT_EQ(position, 22);
    EXPECT_STREQ(settings.findFeature("GDuplexType", &position), "DUPLEX_MM");
    // With the position past the second pair, no further match exists and null is returned.
    EXPECT_EQ(settings.findFeature("GDuplexType", &position), nullptr);

    // Whole keys only, case matters; a value may be empty.
    EXPECT_STREQ(settings.findFeature("Duplex", nullptr), "NONE");
    EXPECT_EQ(settings.findFeature("Duple", nullptr), nullptr);
    EXPECT_EQ(settings.findFeature("duplex", nullptr), nullptr);
    EXPECT_STREQ(settings.findFeature("Empty", nullptr), "");
    // "Duplex" begins at byte 22, right after the first pair, so its position is the same 22.
    EXPECT_EQ(settings.findFeaturePosition("Duplex"), 22);
    EXPECT_EQ(settings.findFeaturePosition("Missing"), -1);

    // A value at the very end without its NUL is still read; a key at the
    // end without a value has none.
    const std::string unterminated = std::string("A") + '\0' + "1" + '\0' + "B" + '\0' + "xyz";
    ExternalInterSettings cut(unterminated.data(), static_cast<int>(unterminated.size()));
    EXPECT_STREQ(cut.findFeature("B", nullptr), "xyz");
    const std::string keyOnly = std::string("A") + '\0' + "1" + '\0' + "B";
    ExternalInterSettings noValue(keyOnly.data(), static_cast<int>(keyOnly.size()));
    EXPECT_EQ(noValue.findFeature("B", nullptr), nullptr);
    EXPECT_STREQ(noValue.findFeature("A", nullptr), "1");
}

TEST(ExternalInterSettings, LogHidesTrackData)
{
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    const std::string text = tavtest::optionsText({{"GRibbonType", "RC_YMCKO"}, {"Track2Data", "5123456789"}});
    ExternalInterSettings settings(text.data(), static_cast<int>(text.size()));
    settings.logSettings();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    // The 43 bytes are four strings each followed by a NUL (11 + 8 + 10 + 10 + 4), with no closing
    // NUL for the bundle's text.
    EXPECT_NE(lines[0].find("[ExternalInterSettings::logSettings] settings buffer size = 43"), std::string::npos);
    EXPECT_NE(lines[1].find("[ExternalInterSettings::logSettings] GRibbonType = RC_YMCKO"), std::string::npos);
    EXPECT_NE(lines[2].find("Track2Data = <hidden>(10 bytes)"), std::string::npos);
    // The track number must not appear anywhere in the captured log, only its length.
    EXPECT_EQ(capture.text().find("5123456789"), std::string::npos);
}

TEST(ExternalInterSettings, EditingSide)
{
    ExternalInterSettings settings;
    EXPECT_FALSE(settings.insertSetting(nullptr, "x"));
    EXPECT_TRUE(settings.insertSetting("A", "1"));
    EXPECT_TRUE(settings.insertSetting("B", "22"));
    // Each insert goes before the closing NUL, so two pairs take 9 bytes plus that NUL, 10 in all.
    EXPECT_EQ(textOf(settings), std::string("A\0" "1\0" "B\0" "22\0" "\0", 10));

    // Update replaces the value; the pair moves to the end.
    EXPECT_TRUE(settings.updateSetting("A", "9"));
    EXPECT_EQ(textOf(settings), std::string("B\0" "22\0" "A\0" "9\0" "\0", 10));
    // removeSetting returns 1 when the key is absent and 0 once a pair is removed.
    EXPECT_EQ(settings.removeSetting("Z"), 1);
    EXPECT_EQ(settings.removeSetting("B"), 0);
    EXPECT_EQ(textOf(settings), std::string("A\0" "9\0" "\0", 5));
    // The byte just past the new 5-byte length is NUL, so no stale bytes from the removed pair
    // remain.
    EXPECT_EQ(settings.getBuffer()[5], '\0');

    // A bundle's text has no closing NUL: the pair goes after its last value.
    const std::string text = tavtest::optionsText({{"K", "v"}});
    ExternalInterSettings loaded(text.data(), static_cast<int>(text.size()));
    EXPECT_TRUE(loaded.insertSetting("L", "w"));
    EXPECT_STREQ(loaded.findFeature("K", nullptr), "v");
    EXPECT_STREQ(loaded.findFeature("L", nullptr), "w");

    // Nothing is appended past 16,255 bytes.
    const std::string big(16250, 'x');
    // insertSetting still reports success even though the pair is not stored: 5 + 4 + 16251 bytes
    // would exceed 16255.
    EXPECT_TRUE(settings.insertSetting("Big", big.c_str()));
    EXPECT_EQ(settings.findFeature("Big", nullptr), nullptr);
    EXPECT_EQ(settings.getLength(), 5);

    const std::string update = std::string("A\0" "7\0" "C\0" "3\0" "\0", 9);
    // No length is passed, so the update text carries its own closing NUL; existing keys take the
    // new values and new keys are added.
    EXPECT_TRUE(settings.updatePCSettingsFromBuffer(update.data()));
    EXPECT_STREQ(settings.findFeature("A", nullptr), "7");
    EXPECT_STREQ(settings.findFeature("C", nullptr), "3");

    char out[32];
    int size = 4;
    // A 4-byte buffer is too small for the 9-byte text, so the call fails and sets the size to 0;
    // with room, the size becomes the number of bytes written.
    EXPECT_FALSE(settings.writePCSettingsToBuffer(out, &size));
    EXPECT_EQ(size, 0);
    size = sizeof out;
    EXPECT_TRUE(settings.writePCSettingsToBuffer(out, &size));
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(size)), textOf(settings));
}

TEST(OptionsConverterData, DefaultOptions)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // Lines alternate key and value; an empty line drops the pending pair, a line of blanks is an
    // empty value, and blanks are removed even inside the text.
    const std::vector<Row> rows = {
        {"blanks removed everywhere", "  Resolution \n300 dpi\n", {{"Resolution", "300dpi"}}},
        {"first key wins", "A\n1\nA\n2\n", {{"A", "1"}}},
        {"empty line skips the pair", "A\n\nB\n2\n", {{"B", "2"}}},
        {"blank line is an empty value", "A\n   \n", {{"A", ""}}},
        {"key without value dropped", "A\n1\nB", {{"A", "1"}}},
        {"carriage returns are white space", "A\r\n1\r\n", {{"A", "1"}}},
    };
    for (const Row& row : rows) {
        OptionsConverterData data;
        data.setDefaultOptions(&row.text);
        EXPECT_EQ(data.defaultOptions.size(), row.pairs.size()) << row.name;
        for (const auto& [key, value] : row.pairs) {
            ASSERT_NE(data.getDefaultValue(key.c_str()), nullptr) << row.name;
            EXPECT_EQ(data.getDefaultValue(key.c_str()), value) << row.name;
        }
    }

    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    OptionsConverterData data;
    const std::string empty;
    data.setDefaultOptions(&empty);
    data.setDefaultOptions(nullptr);
    EXPECT_EQ(data.getDefaultValue("A"), nullptr);
    // The empty text and the null pointer each log this warning once, which gives the 2 and leaves
    // no default values.
    EXPECT_EQ(capture.linesWith("[OptionsConverterData::setDefaultOptions] [WARNING Unable to load default options - "
                                "Default internal options will be used]")
                  .size(),
              2u);
}

TEST(OptionsConverter, RefusesWithoutOptionsOrText)
{
    // The mapping table has 63 entries.
    EXPECT_EQ(sizeof OptionsConverterIterator::mapping / sizeof OptionsConverterIterator::mapping[0], 63u);
    tavtest::ConverterRun run(PrinterFamily::Tav);
    auto bundle = tavtest::optionsBundle({{"IGDebugPrnFile", "ON"}});

    OptionsConverter noText(nullptr, &run.options, &run.aggregator, &run.rectangles, nullptr, PrinterFamily::Tav, nullptr,
                            &run.readers);
    // With no options text, convert returns 1 and writes nothing; key 55 in the document set stays
    // 0.
    EXPECT_EQ(noText.convert(), 1);
    EXPECT_EQ(noText.getFeatureOption("IGDebugPrnFile"), nullptr);
    EXPECT_EQ(run.value(tavtest::ConverterRun::Document, 55), 0);

    OptionsConverter noOptions(bundle.get(), nullptr, &run.aggregator, &run.rectangles, nullptr, PrinterFamily::Tav,
                               nullptr, &run.readers);
    // Without the option sets, convert also returns 1, yet the text can still be read through
    // getFeatureOption.
    EXPECT_EQ(noOptions.convert(), 1);
    EXPECT_STREQ(noOptions.getFeatureOption("IGDebugPrnFile"), "ON");

    // Without aggregators, rectangles or resource slots the table still runs.
    auto commands = tavtest::optionsBundle({{"IFHeatLevel", "1;2;3"}, {"IFTextRegion", "1x2x3x4"}, {"passthrough", "Px"},
                                            {"IFBlackCustom", "/x"}, {"FBlackManagement", "BMPBLACK"}});
    OptionsConverter bare(commands.get(), &run.options, nullptr, nullptr, nullptr, PrinterFamily::Tav, nullptr, nullptr);
    // With only the options and the text, convert returns 0 and still writes front-face key 21.
    EXPECT_EQ(bare.convert(), 0);
    EXPECT_EQ(run.value(tavtest::ConverterRun::Front, 21), 16);
}
