// The process's colour transforms: one build per profile, intent and pixel
// formats, bounded in number, shared by threads, converting exactly as a
// transform of Little CMS alone, and there for threads still converting while
// the process exits.
#include "rasterprocessor/gprocessor/ColorTransformCache.h"

#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"
#include "support/ExitRace.h"
#include "support/IccProfiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using tavprn::processor::raw::gprocessor::ColorProfileProcessor;
using tavprn::processor::raw::gprocessor::ColorTransformCache;
namespace icc = tavtest::icc;
using Refusal = ColorTransformCache::Refusal;

ColorTransformCache::Transform get(const icc::Bytes& profile, uint32_t intent, Refusal* refusal = nullptr,
                                   uint32_t format = TYPE_BGR_8)
{
    return ColorTransformCache::get(profile.data(), static_cast<unsigned>(profile.size()), intent, format, format,
                                    refusal);
}

TEST(ColorTransformCache, BuildsOncePerProfileIntentAndFormats)
{
    ColorTransformCache::clear();
    const icc::Bytes tone = icc::toneCurves();
    icc::Bytes changed = tone; // the same size, one byte of a tone curve different
    changed[changed.size() - 3] ^= 1;
    const uint64_t before = ColorTransformCache::builds();

    const auto first = get(tone, INTENT_PERCEPTUAL);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(get(tone, INTENT_PERCEPTUAL), first);
    EXPECT_EQ(ColorTransformCache::builds(), before + 1);

    const struct {
        const char* what;
        const icc::Bytes* profile;
        uint32_t intent;
        uint32_t format;
    } others[] = {
        {"another intent", &tone, INTENT_SATURATION, TYPE_BGR_8},
        {"other bytes of the same size", &changed, INTENT_PERCEPTUAL, TYPE_BGR_8},
        {"other formats", &tone, INTENT_PERCEPTUAL, TYPE_RGB_8},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.what);
        const uint64_t builds = ColorTransformCache::builds();
        const auto transform = get(*other.profile, other.intent, nullptr, other.format);
        ASSERT_NE(transform, nullptr);
        EXPECT_NE(transform, first);
        EXPECT_EQ(ColorTransformCache::builds(), builds + 1);
    }
    EXPECT_EQ(ColorTransformCache::size(), 4u);
    EXPECT_EQ(get(tone, INTENT_PERCEPTUAL), first); // still kept
}

TEST(ColorTransformCache, KeepsTheMostRecentlyUsedUpToItsCapacity)
{
    ColorTransformCache::clear();
    // Profiles that differ in one byte of a tone curve.
    std::vector<icc::Bytes> profiles(ColorTransformCache::kCapacity + 1, icc::toneCurves());
    for (std::size_t i = 0; i < profiles.size(); ++i)
        profiles[i][profiles[i].size() - 3] = static_cast<unsigned char>(i);
    std::vector<ColorTransformCache::Transform> held;
    for (std::size_t i = 0; i < ColorTransformCache::kCapacity; ++i)
        held.push_back(get(profiles[i], INTENT_PERCEPTUAL));
    ASSERT_EQ(get(profiles[0], INTENT_PERCEPTUAL), held[0]); // profile 1 is now the least recently used
    ASSERT_NE(get(profiles.back(), INTENT_PERCEPTUAL), nullptr);
    EXPECT_EQ(ColorTransformCache::size(), ColorTransformCache::kCapacity);

    uint64_t builds = ColorTransformCache::builds();
    EXPECT_EQ(get(profiles[0], INTENT_PERCEPTUAL), held[0]);
    EXPECT_EQ(get(profiles[2], INTENT_PERCEPTUAL), held[2]);
    EXPECT_EQ(ColorTransformCache::builds(), builds);
    const auto rebuilt = get(profiles[1], INTENT_PERCEPTUAL);
    EXPECT_NE(rebuilt, held[1]);
    EXPECT_EQ(ColorTransformCache::builds(), builds + 1);

    // A transform dropped by the cache stays valid for its holder.
    ColorTransformCache::clear();
    EXPECT_EQ(ColorTransformCache::size(), 0u);
    std::vector<unsigned char> pixels = icc::randomRaster(30, 3), expected = pixels;
    ASSERT_TRUE(icc::convert(profiles[1], INTENT_PERCEPTUAL, expected.data(), 10, 1, 30));
    cmsDoTransform(held[1].get(), pixels.data(), pixels.data(), 10);
    EXPECT_EQ(pixels, expected);
}

TEST(ColorTransformCache, RefusalsAreNotKept)
{
    ColorTransformCache::clear();
    const struct {
        const char* what;
        icc::Bytes profile;
        Refusal refusal;
    } cases[] = {
        {"unreadable", icc::unreadable(), Refusal::Profiles},
        {"no 8-bit RGB transform into Lab", icc::lab(), Refusal::Transform},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Refusal refusal = Refusal::None;
            EXPECT_EQ(get(c.profile, INTENT_PERCEPTUAL, &refusal), nullptr);
            EXPECT_EQ(refusal, c.refusal);
        }
    }
    EXPECT_EQ(ColorTransformCache::size(), 0u);
}

TEST(ColorTransformCache, ThreadsShareOneTransformAndConvertAsLittleCmsAlone)
{
    // Faces of several jobs at once through the processor: one build, and
    // every face as a transform of Little CMS alone (with its own pixel
    // cache) converts it.
    ColorTransformCache::clear();
    icc::Bytes profile = icc::printerTables();
    constexpr unsigned kWidth = 61, kHeight = 40, kThreads = 4;
    const std::size_t stride = ColorProfileProcessor::stride(kWidth);
    std::vector<std::vector<unsigned char>> faces, expected;
    for (unsigned t = 0; t < kThreads; ++t) {
        faces.push_back(icc::randomRaster(stride * kHeight, t));
        // Runs of equal pixels, where a transform's pixel cache would answer.
        std::fill(faces.back().begin() + 30, faces.back().begin() + 30 + 3 * 20, static_cast<unsigned char>(40 * t));
        expected.push_back(faces.back());
        ASSERT_TRUE(icc::convert(profile, INTENT_PERCEPTUAL, expected.back().data(), kWidth, kHeight, stride));
    }
    const uint64_t before = ColorTransformCache::builds();
    std::vector<std::thread> threads;
    std::vector<char> converted(kThreads, 0);
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                std::vector<unsigned char> face = faces[t];
                ColorProfileProcessor processor;
                processor.setOutputProfile(profile.data(), static_cast<unsigned>(profile.size()));
                processor.setRendering(ColorProfileProcessor::Perceptual);
                unsigned char* data = face.data();
                converted[t] = processor.process(&data, static_cast<unsigned>(face.size()), kWidth, kHeight) &&
                               face == expected[t];
                if (!converted[t])
                    return;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned t = 0; t < kThreads; ++t)
        EXPECT_TRUE(converted[t]) << "thread " << t;
    EXPECT_EQ(ColorTransformCache::builds(), before + 1);
}

TEST(ColorTransformCache, ThreadsStillAskingWhileTheProcessExits)
{
    // A job loop on its own thread, with more profiles than the cache keeps
    // (every request moves or replaces entries), while the main thread
    // returns from main: the cache's list and lock must outlive it.
    std::vector<icc::Bytes> profiles(ColorTransformCache::kCapacity + 4, icc::toneCurves());
    for (std::size_t i = 0; i < profiles.size(); ++i)
        profiles[i][profiles[i].size() - 3] = static_cast<unsigned char>(i);
    const tavtest::ExitRaceResult result = tavtest::exitWhileRunning(20, 20000, [&profiles] {
        auto* asked = new std::atomic<unsigned>(0); // the thread outlives this frame
        std::thread([&profiles, asked] {
            for (unsigned i = 0;; ++i) {
                get(profiles[i % profiles.size()], INTENT_PERCEPTUAL);
                asked->store(i + 1);
            }
        }).detach();
        while (asked->load() < profiles.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(result.failed, 0) << result.first;
}

} // namespace
