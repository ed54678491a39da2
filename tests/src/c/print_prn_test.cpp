// Cards through the exported functions, card after card: tavrel_print_init,
// the images set from memory, tavrel_print_get_prn_size and
// tavrel_print_to_buffer on "model://" handles with the test print sessions.
//
// Each PRN (its clock masked) must hash to the digest taken from the library
// before the jobs' buffers were kept between jobs, each job printed after
// another one, whose buffers it gets; the images a job lends the raster
// processor are the same bytes after it, and make the same PRN again. The
// buffers kept meanwhile are given back when the last handle closes, by the
// raster processor's allocator's own count.
#include "tavrel.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/print/PrintSession.h"
#include "support/PrnDigest.h"
#include "support/TestPrintSessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace print_prn_test {

using tavprn::processor::raw::PrinterFamily;

/// An image of the job: a BMP file of seeded design rows.
struct Image {
    int (*setter)(tavrel_t*, tavrel_face_e, const char*, size_t);
    tavrel_face_e face;
    int32_t width;
    int32_t height;
    uint16_t bits;
    uint32_t seed;
};

struct Job {
    const char* name;
    tavrel_model_e model;
    std::vector<std::pair<const char*, const char*>> forced; ///< settings forced on the job
    std::vector<Image> images;
    uint64_t digest;
    std::size_t size;
};

constexpr auto kFront = TAVREL_FACE_FRONT;
constexpr auto kBack = TAVREL_FACE_BACK;

const std::vector<Job>& jobs()
{
    static const std::vector<Job> table = {
        // The default job of a 300-dpi model with its printer profile (33
        // points a side), black extraction and smoothing, on a small card.
        {"Duplex300", TAVREL_MODEL_TAVREL_NORVANE_2,
         {{"PaperSize", "CRCUSTOM"}, {"IFormCustomWidth", "400"}, {"IFormCustomHeight", "256"}},
         {{tavrel_print_set_imageb, kFront, 400, 256, 24, 41}, {tavrel_print_set_imageb, kBack, 400, 256, 24, 42}},
         0xfd8809db0fb033d4ull, 641020},
        // Panels from images and a 1-bit face, on a small card.
        {"PanelsAndOneBitBack", TAVREL_MODEL_TAVREL_NORVANE_2,
         {{"PaperSize", "CRCUSTOM"}, {"IFormCustomWidth", "344"}, {"IFormCustomHeight", "216"},
          {"FOverlayManagement", "BMPVARNISH"}, {"BBlackManagement", "BMPBLACK"}},
         {{tavrel_print_set_imageb, kFront, 344, 216, 24, 43}, {tavrel_print_set_overlayb, kFront, 344, 216, 1, 44},
          {tavrel_print_set_imageb, kBack, 344, 216, 1, 45}, {tavrel_print_set_blackb, kBack, 344, 216, 1, 46}},
         0xbb14059cbf80b991ull, 474759},
        // The second family's container.
        {"SecondFamily", TAVREL_MODEL_TAVREL_KELVORA, {{"GRibbonType", "RC_YMCKO"}},
         {{tavrel_print_set_imageb, kFront, 1024, 650, 24, 48}}, 0x9d900e5fff008fe6ull, 7987831},
    };
    return table;
}

/// The images the handle's job holds, their bytes in order.
std::vector<std::string> heldImages(tavrel_t* ctx)
{
    std::vector<std::string> held;
    for (const auto& [face, panels] : tavrel::Context::fromHandle(ctx)->printSession()->jobImages())
        for (const auto& [panel, image] : panels)
            if (image != nullptr)
                held.emplace_back(image->begin(), image->end());
    std::sort(held.begin(), held.end());
    return held;
}

/// The job's PRN on `ctx`, clock masked, generated from the images it holds.
std::string generated(tavrel_t* ctx, const Job& job)
{
    const int size = tavrel_print_get_prn_size(ctx);
    if (size <= 0) {
        ADD_FAILURE() << job.name << ": PRN size " << size;
        return {};
    }
    std::string prn(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(tavrel_print_to_buffer(ctx, prn.data(), prn.size()), 0) << job.name;
    return tavtest::withoutClock(std::move(prn));
}

/// The job's PRN through the exported functions on `ctx`, clock masked;
/// empty (with a failure) when a step fails. The images are the job's as they
/// were set, after it as before.
std::string prnOf(tavrel_t* ctx, const Job& job)
{
    if (tavrel_print_init(ctx) != 0) {
        ADD_FAILURE() << job.name << ": no job";
        return {};
    }
    for (const auto& [name, value] : job.forced)
        tavrel_print_set_forced_setting(ctx, name, value);
    std::vector<std::string> set;
    for (const Image& i : job.images) {
        const std::string rows = tavtest::cardRows(i.width, i.height, i.bits, i.seed);
        set.push_back(tavtest::bmpFile(i.width, i.height, i.bits, rows));
        EXPECT_EQ(i.setter(ctx, i.face, set.back().data(), set.back().size()), 0) << job.name << " image " << i.seed;
    }
    std::sort(set.begin(), set.end());
    const std::string prn = generated(ctx, job);
    EXPECT_TRUE(heldImages(ctx) == set) << job.name << ": the images changed";
    return prn;
}

TEST(PrintCardAfterCard, SameBytesAndBuffersGivenBackAtTheLastClose)
{
    using tavprn::alloc::Allocator;
    tavtest::TestPrintSessions sessions;
    const std::size_t liveBefore = Allocator::liveBytes();
    std::map<tavrel_model_e, tavrel_t*> handles;
    for (const Job& job : jobs())
        if (handles.count(job.model) == 0) {
            const std::string uri = "model://" + std::string(tavrel::Device::toString(job.model, true));
            handles[job.model] = tavrel_open(uri.c_str());
            ASSERT_NE(handles[job.model], nullptr) << uri;
        }
    // Every job after another one, the first one again last.
    std::vector<const Job*> order;
    for (const Job& job : jobs())
        order.push_back(&job);
    order.push_back(&jobs().front());
    for (std::size_t run = 0; run < order.size(); ++run) {
        const Job& job = *order[run];
        const std::string prn = prnOf(handles[job.model], job);
        const auto family = job.model == TAVREL_MODEL_TAVREL_KELVORA ? PrinterFamily::Kel : PrinterFamily::Tav;
        EXPECT_EQ(tavtest::digestOf(prn), job.digest)
            << job.name << " run " << run << ", size " << prn.size() << "\n" << tavtest::itemsOf(family, prn);
        EXPECT_EQ(prn.size(), job.size) << job.name;
    }
    // The last job made again from the images it holds.
    tavrel::Context::fromHandle(handles[order.back()->model])->printSession()->invalidate();
    EXPECT_EQ(tavtest::digestOf(generated(handles[order.back()->model], *order.back())), order.back()->digest);
    for (const auto& [model, ctx] : handles) {
        EXPECT_GT(Allocator::keptBytes(), Allocator::kKeepFrom);
        EXPECT_LE(Allocator::keptBytes(), Allocator::kKeptMax);
        tavrel_close(ctx);
    }
    EXPECT_EQ(Allocator::keptBytes(), 0u);
    EXPECT_EQ(Allocator::liveBytes(), liveBefore);
}

} // namespace print_prn_test
