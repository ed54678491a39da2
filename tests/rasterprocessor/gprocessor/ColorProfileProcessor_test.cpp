// The colour profile processor against Little CMS on the same pixels: both
// intents, profiles that change the colours, padding left alone, and every
// refusal and failure leaving the raster as it was.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"
#include "support/HostileInput.h"
#include "support/IccProfiles.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavprn::alloc::Allocator;
using tavprn::processor::raw::gprocessor::ColorProfileProcessor;
namespace icc = tavtest::icc;

const std::string kPrefix = "[RAWPROCESSOR] [ColorProfileProcessor::process] ";

// Runs the processor over `raster` (its whole size as the length).
bool process(icc::Bytes* profile, ColorProfileProcessor::RenderingType rendering, std::vector<unsigned char>& raster,
             unsigned width, unsigned height)
{
    ColorProfileProcessor processor;
    if (profile != nullptr)
        processor.setOutputProfile(profile->data(), static_cast<unsigned>(profile->size()));
    processor.setRendering(rendering);
    unsigned char* data = raster.data();
    return processor.process(&data, static_cast<unsigned>(raster.size()), width, height);
}

} // namespace

TEST(ColorProfileProcessor, ConvertsEveryRowAsLittleCmsDoesAndLeavesPaddingAlone)
{
    struct Case {
        const char* profile;
        ColorProfileProcessor::RenderingType rendering;
        unsigned width, height;
        std::size_t trailing; // bytes past the last row
    } cases[] = {
        {"tone", ColorProfileProcessor::Perceptual, 5, 7, 0},  // stride 16: one padding byte per row
        {"tone", ColorProfileProcessor::Saturation, 1, 9, 3},  // stride 4: the fourth byte of each row
        {"tone", ColorProfileProcessor::Perceptual, 64, 3, 0}, // no padding
        {"srgb", ColorProfileProcessor::Saturation, 6, 4, 5},  // stride 20: two padding bytes
        {"tables", ColorProfileProcessor::Perceptual, 7, 5, 2}, // a profile of tables: stride 24
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " width " + std::to_string(c.width));
        const std::string name = c.profile;
        icc::Bytes profile = name == "tone" ? icc::toneCurves() : name == "tables" ? icc::printerTables() : icc::srgb();
        ASSERT_FALSE(profile.empty());
        const std::size_t stride = ColorProfileProcessor::stride(c.width);
        const std::vector<unsigned char> original = icc::randomRaster(stride * c.height + c.trailing, seed++);

        std::vector<unsigned char> expected = original;
        ASSERT_TRUE(icc::convert(profile, c.rendering, expected.data(), c.width, c.height, stride));
        std::vector<unsigned char> raster = original;
        ASSERT_TRUE(process(&profile, c.rendering, raster, c.width, c.height));
        EXPECT_EQ(raster, expected);

        // Into a block of its own: the same bytes, the raster only read.
        ColorProfileProcessor processor;
        processor.setOutputProfile(profile.data(), static_cast<unsigned>(profile.size()));
        processor.setRendering(c.rendering);
        const std::vector<unsigned char> source = original;
        unsigned char* converted = nullptr;
        ASSERT_TRUE(processor.processInto(source.data(), static_cast<unsigned>(source.size()), c.width, c.height,
                                          &converted));
        EXPECT_EQ(std::vector<unsigned char>(converted, converted + source.size()), expected);
        EXPECT_EQ(source, original);
        Allocator::dealloc(converted);

        for (unsigned row = 0; row < c.height; ++row) {
            for (std::size_t b = 3 * c.width; b < stride; ++b) {
                EXPECT_EQ(raster[row * stride + b], original[row * stride + b]) << "padding of row " << row;
            }
        }
        if (name != "srgb") {
            EXPECT_NE(raster, original); // the curves and tables do change the colours
        }
    }
}

TEST(ColorProfileProcessor, RefusesWithoutProfileOrIntentBeforeReadingTheProfile)
{
    tavtest::PrnLogCapture log(tavprn::log::Debug);
    icc::Bytes good = icc::srgb();
    icc::Bytes garbage = icc::unreadable();
    struct Case {
        icc::Bytes* profile;
        unsigned size;
        ColorProfileProcessor::RenderingType rendering;
    } cases[] = {
        {nullptr, 0, ColorProfileProcessor::Perceptual},
        {&good, 0, ColorProfileProcessor::Perceptual},
        {&garbage, 64, ColorProfileProcessor::NoRendering}, // a readable intent would fail on the bytes instead
        {&good, static_cast<unsigned>(good.size()), ColorProfileProcessor::NoRendering},
    };
    const std::vector<unsigned char> original = icc::randomRaster(4 * 4, 7);
    for (const Case& c : cases) {
        ColorProfileProcessor processor;
        if (c.profile != nullptr)
            processor.setOutputProfile(c.profile->data(), c.size);
        processor.setRendering(c.rendering);
        std::vector<unsigned char> raster = original;
        unsigned char* data = raster.data();
        EXPECT_FALSE(processor.process(&data, static_cast<unsigned>(raster.size()), 1, 4));
        EXPECT_EQ(raster, original);
        const std::vector<std::string> lines = log.linesWith("ColorProfileProcessor::process");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "DEBUG:   [TAVPRN] " + kPrefix + "[Invalid profile parameters]");
    }
}

TEST(ColorProfileProcessor, EveryFailureLeavesTheRasterUnchanged)
{
    tavtest::PrnLogCapture log(tavprn::log::Debug);
    constexpr unsigned kWidth = 5, kHeight = 6;
    const std::size_t rows = ColorProfileProcessor::stride(kWidth) * kHeight;
    struct Case {
        const char* what;
        icc::Bytes profile;
        std::size_t size; // raster bytes handed over
        std::string line;
    } cases[] = {
        {"unreadable", icc::unreadable(), rows, "WARNING: [TAVPRN] " + kPrefix + "[Unable to load input or output profile]"},
        {"Lab", icc::lab(), rows, "WARNING: [TAVPRN] " + kPrefix + "[Invalid Transformation]"},
        // Three bytes per pixel would fit, the padding of the last row does not.
        {"short", icc::toneCurves(), rows - 1,
         "WARNING: [TAVPRN] " + kPrefix + "[Raster too short - length:95 width:5 height:6]"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.profile.empty());
        const std::vector<unsigned char> original = icc::randomRaster(c.size, 3);
        std::vector<unsigned char> raster = original; // exactly c.size bytes: a read past them is caught
        EXPECT_FALSE(process(&c.profile, ColorProfileProcessor::Perceptual, raster, kWidth, kHeight));
        EXPECT_EQ(raster, original);
        const std::vector<std::string> lines = log.linesWith("ColorProfileProcessor::process");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST(ColorProfileProcessor, ConvertsInPlaceWithoutTheProcessorsAllocator)
{
    // No scratch copy: with every allocation of the processor's allocator
    // failing, the face is still converted, as Little CMS alone does it.
    icc::Bytes profile = icc::toneCurves();
    const std::size_t stride = ColorProfileProcessor::stride(9);
    const std::vector<unsigned char> original = icc::randomRaster(stride * 4, 11);
    std::vector<unsigned char> expected = original;
    ASSERT_TRUE(icc::convert(profile, ColorProfileProcessor::Saturation, expected.data(), 9, 4, stride));
    std::vector<unsigned char> raster = original;
    Allocator::failFrom(0, true);
    const bool converted = process(&profile, ColorProfileProcessor::Saturation, raster, 9, 4);
    // Into a block of its own: that block is what fails, and nothing is made.
    ColorProfileProcessor processor;
    processor.setOutputProfile(profile.data(), static_cast<unsigned>(profile.size()));
    processor.setRendering(ColorProfileProcessor::Saturation);
    unsigned char* copy = raster.data();
    const bool copied = processor.processInto(original.data(), static_cast<unsigned>(original.size()), 9, 4, &copy);
    Allocator::failFrom(-1);
    EXPECT_TRUE(converted);
    EXPECT_EQ(raster, expected);
    EXPECT_FALSE(copied);
    EXPECT_EQ(copy, nullptr);
}

TEST(ColorProfileProcessor, NullAndEmptyRasters)
{
    icc::Bytes profile = icc::toneCurves();
    ColorProfileProcessor processor;
    processor.setOutputProfile(profile.data(), static_cast<unsigned>(profile.size()));
    processor.setRendering(ColorProfileProcessor::Perceptual);
    unsigned char* none = nullptr;
    EXPECT_FALSE(processor.process(nullptr, 16, 1, 4));
    EXPECT_FALSE(processor.process(&none, 16, 1, 4));
    EXPECT_TRUE(processor.process(&none, 0, 0, 4)); // no pixel to convert
    EXPECT_EQ(ColorProfileProcessor::stride(0xFFFFFFFFu), 12884901888ull); // no 32-bit wrap
}

TEST(ColorProfileProcessor, DamagedProfilesFailCleanlyOrConvert)
{
    // Profiles come from the job's files: changed, cut or spliced bytes either
    // convert the raster or leave it exactly as it was.
    tavprn::log::InternalLog::disable();
    const icc::Bytes srgb = icc::srgb(), tone = icc::toneCurves();
    const std::vector<std::string> samples = {std::string(srgb.begin(), srgb.end()), std::string(tone.begin(), tone.end())};
    const std::vector<unsigned char> original = icc::randomRaster(ColorProfileProcessor::stride(3) * 2, 5);
    int converted = 0;
    tavtest::forEachHostileInput(samples, 400, [&](const std::string& input) {
        icc::Bytes profile(input.begin(), input.end());
        std::vector<unsigned char> raster = original;
        if (profile.empty()) {
            profile.push_back(0);
            EXPECT_FALSE(process(&profile, ColorProfileProcessor::Perceptual, raster, 3, 2));
        } else if (process(&profile, ColorProfileProcessor::Perceptual, raster, 3, 2)) {
            ++converted;
            return;
        }
        EXPECT_EQ(raster, original);
    });
    EXPECT_GT(converted, 0);
}
