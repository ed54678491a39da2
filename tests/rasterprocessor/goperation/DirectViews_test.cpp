// The raster operations' row and column paths against their plain per-pixel
// walk, byte for byte: the same operation runs once on the library's panel
// devices (the paths taken) and once on the same devices behind a forwarding
// device of another implementation (support/ForwardingDevice.h: the per-pixel
// walk), from the same seeded random rasters, for every projection pair,
// orientation, family and rectangle list the paths take.
#include "rasterprocessor/goperation/DirectViews.h"

#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/goperation/GRasterOperationFactory.h"
#include "rasterprocessor/goperation/invariant/GDInvariantProcessorFactory.h"
#include "rasterprocessor/goperation/invariant/InvariantProcessors.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"
#include "support/ForwardingDevice.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::goperation;
using datamanager::Data;
using graphic::Projection;
using graphic::pixel::ColorPixel;
using graphic::rectangle::GRect;
using graphic::rectangle::StdLGRect;
using graphic::rectangle::StdLGRectIterator;
using Keys = option::TavGdiOptions;
using workflow::MonoDeviceSupervisor;
namespace type = tavprn::type;

// Each test loops over both arrays, so it runs all four pairs: each first projection with each
// second.
const Projection kFirsts[] = {graphic::proj1, graphic::negLproj1};
const Projection kSeconds[] = {graphic::proj2, graphic::negLproj2};

// A panel device over its own medium, its raster seeded: about a third of
// the bytes 0, so that blank pixels and runs are common, or when `sparse`
// all but about one in a hundred, so that where ink lies shows.
struct Panel {
    // Orientation and the bit polarity are set before newRaster builds the raster, and the bytes
    // are then filled from the seed. Two panels built with the same arguments therefore start byte
    // for byte equal.
    Panel(Data::DataType type, PrinterFamily::PrinterFamilyName family, uint32_t width, uint32_t height,
          type::CardOrientation orientation, uint32_t seed, unsigned char inverted = 0, bool sparse = false)
        : md(tavtest::media(300, 300, width, height)), device(type, &md, family, nullptr, nullptr, &options)
    {
        device.setOrientation(orientation, &md);
        // Only a GenericMonoDataManager takes the polarity, so `inverted` has no effect on the
        // other data types.
        if (auto* bits = dynamic_cast<datamanager::GenericMonoDataManager*>(device.getDataManager()))
            bits->setInverted(inverted);
        device.newRaster(&md, false);
        std::mt19937 rng(seed);
        datamanager::IGDataMemoryManager* memory = device.getMemoryManager();
        for (unsigned i = 0; i < memory->getSize(); ++i) {
            // A byte is inked one time in 97 when sparse, and otherwise two times in three. An
            // inked byte takes a random value, which may itself be 0.
            const bool inked = sparse ? rng() % 97 == 0 : rng() % 3 != 0;
            memory->setByte(i, static_cast<unsigned char>(inked ? rng() : 0));
        }
    }
    // Snapshot of the panel's whole memory block, which the tests compare as their result.
    std::vector<unsigned char> bytes() const
    {
        datamanager::IGDataMemoryManager* memory = device.getMemoryManager();
        return std::vector<unsigned char>(memory->getBuffer(0), memory->getBuffer(0) + memory->getSize());
    }

    graphic::MediaDefinition md;
    option::GDataOptions options;
    MonoDeviceSupervisor device;
};

// Rectangles of band 0 in the order given: inside, past the medium,
// inverted (nothing), a single column and a single row.
std::unique_ptr<StdLGRect> rectangles(uint32_t width, uint32_t height)
{
    auto list = std::make_unique<StdLGRect>();
    // For a 77 by 45 medium these span 3 to 38 by 1 to 43, then 25 to 117 by 22 to 54 (past both
    // edges), then 20 to 10 (inverted), a column at x 7 and a row at y 4.
    for (const GRect& r : {GRect(3, width / 2, 1, height - 2), GRect(width / 3, width + 40, height / 2, height + 9),
                           GRect(20, 10, 5, 6), GRect(7, 8, 0, height), GRect(0, width, 4, 5)})
        list->Add(new GRect(r));
    return list;
}

// Runs `operation` with and without the paths; both must leave the same
// bytes in every panel.
template <typename Run>
void samePaths(const std::string& what, Run run)
{
    SCOPED_TRACE(what);
    // Each case runs twice, once over the whole medium and once through the rectangle list, and
    // both runs must agree.
    for (bool withRects : {false, true}) {
        SCOPED_TRACE(withRects ? "rectangles" : "whole medium");
        // `run` returns the results of the direct paths and of the per-pixel walk.
        const auto [direct, plain] = run(withRects);
        // A size mismatch stops the case before any element is compared.
        ASSERT_EQ(direct.size(), plain.size());
        for (std::size_t i = 0; i < direct.size(); ++i)
            ASSERT_EQ(direct[i], plain[i]) << "result " << i;
    }
}

// For each device kind, the view's origin and steps locate the pixel the device wrote.
TEST(DirectViews, TheLibrarysDevicesHaveViewsAtTheirPixelsPlaces)
{
    // One pixel written through the device is found at the view's place.
    const struct {
        Data::DataType type;
        PrinterFamily::PrinterFamilyName family;
        type::CardOrientation orientation;
        direct::View::Kind kind;
    } cases[] = {
        {Data::Ymc, PrinterFamily::Tav, type::Landscape, direct::View::Kind::Planes},
        {Data::Ymc, PrinterFamily::Kel, type::Landscape, direct::View::Kind::Planes},
        {Data::Color24, PrinterFamily::Tav, type::Landscape, direct::View::Kind::Bgr},
        {Data::Color24, PrinterFamily::Tav, type::Portrait180, direct::View::Kind::Bgr},
        {Data::Black, PrinterFamily::Tav, type::Portrait, direct::View::Kind::Bits},
        {Data::Mono1, PrinterFamily::Kel, type::Landscape180, direct::View::Kind::Bits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " family " + std::to_string(c.family) + " orientation " +
                     std::to_string(c.orientation));
        Panel panel(c.type, c.family, 21, 13, c.orientation, 1);
        // Reallocating at the block's own size with fill 0 blanks the seeded raster, so the one
        // pixel set below is the only ink.
        panel.device.getMemoryManager()->allocate(static_cast<int>(panel.device.getMemoryManager()->getSize()), 0);
        const std::optional<direct::View> view = direct::viewOf(&panel.device);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->kind, c.kind);
        ColorPixel ink(255, 255, 255);
        panel.device.setPixel(17, 4, &ink);
        // Linear position of pixel (17, 4) in the view's units. For Bits, bit `unit` sits in byte
        // unit >> 3 under mask 0x80 >> (unit & 7), the high bit first; unit 13 gives byte 1 and
        // mask 0x04.
        const int64_t unit = view->origin + view->ux * 17 + view->uy * 4;
        if (view->kind == direct::View::Kind::Bits)
            EXPECT_NE(view->bytes[unit >> 3] & (0x80 >> (unit & 7)), 0);
        else if (view->kind == direct::View::Kind::Bgr)
            EXPECT_EQ(view->bytes[3 * unit], 0);
        else
            EXPECT_EQ(view->plane[0][unit], 255);
    }
    // A device of another implementation, a medium the raster is short of: none.
    Panel panel(Data::Ymc, PrinterFamily::Tav, 21, 13, type::Landscape, 1);
    // A device of another implementation offers no view.
    tavtest::ForwardingDevice other(&panel.device);
    EXPECT_FALSE(direct::viewOf(&other));
    // Shrinking the block to 10 bytes leaves it short of the medium, and then no view is given.
    panel.device.getMemoryManager()->allocate(10, 0);
    EXPECT_FALSE(direct::viewOf(&panel.device));
}

TEST(DirectViews, InvariantFeedByColumnsAsPixelByPixel)
{
    // The face supervisors' feeds and every other projection pair: the
    // factory's chains (extents and Pida over the area) and a chain whose
    // Pida counts over an area of 1, so that its text shows the exact sums;
    // on dense rasters and on sparse ones, whose extents show where each ink
    // was seen.
    struct Device {
        Data::DataType type;
        PrinterFamily::PrinterFamilyName family;
        type::CardOrientation orientation;
        unsigned char inverted;
    };
    const Device devices[] = {{Data::Ymc, PrinterFamily::Tav, type::Landscape, 0},
                              {Data::Ymc, PrinterFamily::Kel, type::Landscape, 0},
                              {Data::Black, PrinterFamily::Tav, type::Portrait, 0},
                              {Data::Mono1, PrinterFamily::Tav, type::Landscape180, 0xFF}};
    // The seed advances with each run, so every projection pair, density and rectangle choice gets
    // its own raster.
    uint32_t seed = 1;
    for (const Device& d : devices)
        for (bool sparse : {false, true})
            for (Projection first : kFirsts)
                for (Projection second : kSeconds)
                    samePaths("type " + std::to_string(d.type) + " family " + std::to_string(d.family) +
                                  (sparse ? ", sparse" : ""),
                              [&](bool withRects) {
                        // One panel serves both sides: `plain` forwards to panel.device, so both
                        // feeds read the same bytes.
                        Panel panel(d.type, d.family, 77, 45, d.orientation, seed++, d.inverted, sparse);
                        // GDInvariantProcessorFactory::colorBuild takes panel.options, so these
                        // panel-management and shift settings reach the chain it builds.
                        for (auto key : {Keys::ShortPanelManagement, Keys::ColorPanelManagement, Keys::OverlayPanelManagement})
                            panel.options.setOption(key, Keys::Auto);
                        for (auto key : {Keys::ColorPanelShiftXS, Keys::OverlayPanelShiftXE, Keys::OverlayPanelShiftYS})
                            panel.options.setOption(key, 5);
                        tavtest::ForwardingDevice plain(&panel.device);
                        std::vector<std::string> texts;
                        // Each device builds fresh processors, so the per-pixel pass doesn't
                        // inherit the direct pass's counts.
                        for (IGDataSupervisor* device : {static_cast<IGDataSupervisor*>(&panel.device),
                                                         static_cast<IGDataSupervisor*>(&plain)}) {
                            std::unique_ptr<invariant::IGDInvariantProcessor> chain(
                                invariant::GDInvariantProcessorFactory::colorBuild(&panel.options, &panel.md));
                            // A Pida processor over an area of 1, wrapped by the overlay
                            // processor. After the feeds it is read directly through blankPixels
                            // and pixelsSeen.
                            auto* exact = new invariant::GdInvariantPIDAProcessor(nullptr, 1);
                            std::unique_ptr<invariant::IGDInvariantProcessor> counts(
                                new invariant::GdInvariantPspOverlayProcessor(exact, 0, 77, 45, Keys::Auto, 2, 3, 4, 6));
                            const std::unique_ptr<StdLGRect> list = rectangles(77, 45);
                            for (invariant::IGDInvariantProcessor* processor : {chain.get(), counts.get()}) {
                                std::unique_ptr<IGRasterOperation> feed(GRasterOperationFactory::build(
                                    device, GRasterOperationFactory::TrivialWithInvariant, processor));
                                StdLGRectIterator rects(list.get(), PrinterFamily::Tav);
                                // The source is null, so the only device in the operation is the
                                // one it was built on.
                                EXPECT_TRUE(feed->apply(nullptr, PixelOperation::copy, withRects ? &rects : nullptr, first,
                                                        second, false));
                                const char* text = processor->getInvariant();
                                // A null text is recorded as "(null)", so that both halves keep
                                // the same number of entries.
                                texts.push_back(text != nullptr ? text : "(null)");
                            }
                            texts.push_back(std::to_string(exact->blankPixels()) + " " + std::to_string(exact->pixelsSeen()));
                        }
                        // Each device pushes three entries (two texts and the exact counts), so
                        // the first half comes from the direct device and the second half from the
                        // forwarding one.
                        const std::size_t half = texts.size() / 2;
                        return std::make_pair(std::vector<std::string>(texts.begin(), texts.begin() + long(half)),
                                              std::vector<std::string>(texts.begin() + long(half), texts.end()));
                    });
}

TEST(DirectViews, CopyByTilesAsPixelByPixel)
{
    // A design bitmap in every orientation into either family's colour
    // planes, and 1-bit rasters of either polarity into a black panel, over
    // media wider and higher than a tile.
    struct Pair {
        Data::DataType from;
        type::CardOrientation orientation;
        unsigned char inverted;
        Data::DataType to;
        PrinterFamily::PrinterFamilyName family;
        type::CardOrientation toOrientation;
    };
    std::vector<Pair> pairs;
    // Eight colour pairs: four design orientations into either family's planes, always landscape
    // on the target.
    for (type::CardOrientation o : {type::Landscape, type::Landscape180, type::Portrait, type::Portrait180})
        for (PrinterFamily::PrinterFamilyName family : {PrinterFamily::Tav, PrinterFamily::Kel})
            pairs.push_back({Data::Color24, o, 0, Data::Ymc, family, type::Landscape});
    // Four mono pairs: both polarities in two orientations, into the main family's portrait black
    // panel.
    for (unsigned char inverted : {0, 0xFF})
        for (type::CardOrientation o : {type::Landscape, type::Portrait180})
            pairs.push_back({Data::Mono1, o, inverted, Data::Black, PrinterFamily::Tav, type::Portrait});
    // Each run uses `seed` for the source and seed + 1 for the target, then moves on by 2.
    uint32_t seed = 100;
    for (const Pair& p : pairs)
        for (Projection first : kFirsts)
            for (Projection second : kSeconds)
                samePaths("from " + std::to_string(p.from) + " orientation " + std::to_string(p.orientation) +
                              " to family " + std::to_string(p.family),
                          [&](bool withRects) {
                              std::vector<std::vector<unsigned char>> results;
                              // Both passes rebuild source and target from the same seeds, so the
                              // copies start from equal rasters. results[0] comes from the direct
                              // pass and results[1] from the per-pixel one.
                              for (bool plain : {false, true}) {
                                  Panel source(p.from, p.family, 150, 93, p.orientation, seed, p.inverted);
                                  Panel target(p.to, p.family, 150, 93, p.toOrientation, seed + 1);
                                  // Only the source is forwarded: the target is always the
                                  // library's device, so the same direct writes receive what
                                  // either read path produces.
                                  tavtest::ForwardingDevice plainSource(&source.device);
                                  IGDataSupervisor* from = plain ? static_cast<IGDataSupervisor*>(&plainSource)
                                                                 : static_cast<IGDataSupervisor*>(&source.device);
                                  std::unique_ptr<IGRasterOperation> copy(
                                      GRasterOperationFactory::build(&target.device, GRasterOperationFactory::Standard, nullptr));
                                  const std::unique_ptr<StdLGRect> list = rectangles(150, 93);
                                  StdLGRectIterator rects(list.get(), PrinterFamily::Tav);
                                  EXPECT_TRUE(copy->apply(from, PixelOperation::copy, withRects ? &rects : nullptr, first,
                                                          second, false));
                                  // Only the target's bytes are compared, since the copy writes
                                  // nothing else.
                                  results.push_back(target.bytes());
                              }
                              seed += 2;
                              return std::make_pair(results[0], results[1]);
                          });
}

TEST(DirectViews, BlackExtractionOnPlanesAsPixelByPixel)
{
    // Every algorithm (fixed colour, standard, advanced with thin, wide and
    // no stretches, full and dim gain), either family, over the whole face
    // or text rectangles (with a level of their own), with and without the
    // exclusion mask; the colour planes drawn with black and near-black runs.
    // Plain: both devices forwarded; mixed: only the black panel forwarded.
    struct Setting {
        const char* what;
        int substitution; // option 75
        int covering;     // option 92
        int thickness;    // option 94
        int brightness;   // option 93
    };
    const Setting settings[] = {{"fixed colour", 1, Keys::AdvCovering, 8, 100},
                                {"standard", 0, Keys::StdCovering, 8, 100},
                                {"advanced", 0, Keys::AdvCovering, 8, 100},
                                {"advanced, thin", 0, Keys::AdvCovering, 2, 100},
                                {"advanced, none", 0, Keys::AdvCovering, 0, 100},
                                {"advanced, dim", 0, Keys::AdvCovering, 5, 60}};
    uint32_t seed = 300;
    for (const Setting& setting : settings)
        for (PrinterFamily::PrinterFamilyName family : {PrinterFamily::Tav, PrinterFamily::Kel})
            for (bool exclude : {false, true})
                samePaths(std::string(setting.what) + (family == PrinterFamily::Tav ? ", main" : ", second") +
                              (exclude ? ", excluded" : ""),
                          [&](bool withRects) {
                              std::vector<std::vector<unsigned char>> results;
                              // Kind 0 uses both library devices, kind 1 forwards both, and kind 2
                              // forwards only the black panel that the operation is built on.
                              for (int kind = 0; kind < 3; ++kind) { // direct, plain, mixed
                                  Panel ymc(Data::Ymc, family, 140, 75, type::Landscape, seed);
                                  // Either polarity of the black panel's bits.
                                  Panel black(Data::Black, family, 140, 75,
                                              family == PrinterFamily::Tav ? type::Portrait : type::Landscape, 0,
                                              exclude ? 0xFF : 0);
                                  black.device.newRaster(&black.md, false);
                                  // Black and near-black runs along both directions.
                                  std::mt19937 rng(seed + 1);
                                  datamanager::IGDataMemoryManager* planes = ymc.device.getMemoryManager();
                                  // The planes split the block into three equal parts, and pixel p
                                  // of plane k sits at p + k * size / 3. About a quarter of the
                                  // pixels get the same ink in all three planes: 250 one time in
                                  // three, otherwise 255.
                                  for (unsigned p = 0; p < planes->getSize() / 3; ++p)
                                      if (rng() % 4 == 0) {
                                          const auto ink = static_cast<unsigned char>(rng() % 3 == 0 ? 250 : 255);
                                          for (unsigned k = 0; k < 3; ++k)
                                              planes->setByte(p + k * planes->getSize() / 3, ink);
                                      }
                                  // Each panel has its own option set, so every setting is written
                                  // to both.
                                  for (auto [key, value] : {std::pair{Keys::BlackSubstitution, setting.substitution},
                                                            {Keys::BlackSubstitutionValue1, 10},
                                                            {Keys::BlackSubstitutionValue2, 20},
                                                            {Keys::CoveringPixels, setting.covering},
                                                            {Keys::CoveringPixelsThickness, setting.thickness},
                                                            {Keys::CoveringPixelsBrightness, setting.brightness}}) {
                                      ymc.options.setOption(key, value);
                                      black.options.setOption(key, value);
                                  }
                                  tavtest::ForwardingDevice plainYmc(&ymc.device), plainBlack(&black.device);
                                  IGDataSupervisor* source = kind == 1 ? static_cast<IGDataSupervisor*>(&plainYmc)
                                                                       : static_cast<IGDataSupervisor*>(&ymc.device);
                                  IGDataSupervisor* target = kind == 0 ? static_cast<IGDataSupervisor*>(&black.device)
                                                                       : static_cast<IGDataSupervisor*>(&plainBlack);
                                  std::unique_ptr<IGRasterOperation> extraction(GRasterOperationFactory::build(
                                      target, GRasterOperationFactory::BlackExtraction, nullptr));
                                  auto list = std::make_unique<StdLGRect>();
                                  // The fifth argument gives this text rectangle its own level of
                                  // 240, as the file's header comment says.
                                  list->Add(new GRect(5, 90, 3, 60, 240));
                                  list->Add(new GRect(120, 70, 80, 20)); // inverted, past the medium
                                  StdLGRectIterator rects(list.get(), family);
                                  // The levels are set before each of the three runs, so all kinds
                                  // extract under 249 and 200.
                                  IPixel::setBlackLevel(249);
                                  IPixel::setDarkLevel(200);
                                  // The main family runs with negLproj1 and the second family with
                                  // proj1, both paired with negLproj2.
                                  EXPECT_TRUE(extraction->apply(source, PixelOperation::copyBlackPoint,
                                                                withRects ? &rects : nullptr,
                                                                family == PrinterFamily::Tav ? graphic::negLproj1
                                                                                             : graphic::proj1,
                                                                graphic::negLproj2, exclude));
                                  // Extraction changes both panels, so the result joins the colour
                                  // planes' bytes with the black panel's bits.
                                  std::vector<unsigned char> both = ymc.bytes();
                                  const std::vector<unsigned char> bits = black.bytes();
                                  both.insert(both.end(), bits.begin(), bits.end());
                                  results.push_back(both);
                              }
                              seed += 2;
                              // Mixed must equal plain, and samePaths checks direct against plain,
                              // so all three kinds must agree.
                              EXPECT_EQ(results[2], results[1]) << "mixed";
                              return std::make_pair(results[0], results[1]);
                          });
}

} // namespace
