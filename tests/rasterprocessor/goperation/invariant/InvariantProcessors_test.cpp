// Invariant chains fed pixel by pixel: the command texts of the colour and
// monochrome chains in each management mode, the windows, the text limits
// along a chain, counters against extents, and chains that cannot be built.
#include "rasterprocessor/goperation/invariant/GDInvariantProcessorFactory.h"
#include "support/FailingAllocator.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::goperation::invariant;
using graphic::pixel::ColorPixel;
using graphic::pixel::MonochromePixel;
using Keys = option::TavGdiOptions;
using Chain = std::unique_ptr<IGDInvariantProcessor>;

// A medium at resolution 300 by 300 with the given size in pixels.
graphic::MediaDefinition medium(uint32_t width, uint32_t height)
{
    graphic::MediaDefinition media;
    media.setResolution(300, 300, width, height);
    return media;
}

// The options of a face: every management mode and the shifts given.
struct Face {
    // One mode is applied to all four panel management keys; it defaults to Auto.
    int mode = Keys::Auto;
    // The extra pairs are set after the modes, so an extra entry for a management key overrides
    // the mode, as NoPixelFed does for the short panel.
    std::vector<std::pair<Keys::Keys, int>> extra;

    void fill(option::GDataOptions& o) const
    {
        for (Keys::Keys key : {Keys::ShortPanelManagement, Keys::ColorPanelManagement, Keys::MonoPanelManagement,
                               Keys::OverlayPanelManagement})
            o.setOption(key, mode);
        for (const auto& [key, value] : extra)
            o.setOption(key, value);
    }
};

// Every command in an invariant is framed as ESC, then the text, then CR.
std::string cmd(const std::string& text)
{
    return "\x1b" + text + "\r";
}

// Feeds a whole medium: `ink(x, y)` gives the pixel's (Y, M, C).
template <typename Ink>
void feed(IGDInvariantProcessor& chain, const graphic::MediaDefinition& media, Ink ink)
{
    // Columns are fed outer and rows inner; one pixel object is reused for every call.
    ColorPixel pixel;
    for (int x = 0; x < int(media.Width); ++x)
        for (int y = 0; y < int(media.Height); ++y) {
            const auto [c0, c1, c2] = ink(x, y);
            pixel.set(c0, c1, c2);
            chain.updateInvariantByPixel(x, y, &pixel);
        }
}

struct Inks {
    unsigned char y, m, c;
};

// A null invariant, which the chain returns when its text is refused, becomes "<null>" so it can
// be compared like any other text.
std::string text(IGDInvariantProcessor& chain)
{
    const char* t = chain.getInvariant();
    return t != nullptr ? t : "<null>";
}

Chain colorChain(const Face& face, graphic::MediaDefinition& media)
{
    option::GDataOptions options;
    face.fill(options);
    return Chain(GDInvariantProcessorFactory().build(&options, &media, GDInvariantProcessorIFactory::Color));
}

} // namespace

// With nothing printed, each start and end stands at the medium's size (8 and 4), Psp gives 8 and
// Pida reports 100 percent blank with no ink.
TEST(InvariantChain, WhitePanelGivesTheMediumAndAllBlank)
{
    graphic::MediaDefinition media = medium(8, 4);
    Chain chain = colorChain(Face{}, media);
    ASSERT_NE(chain, nullptr);
    chain->resetCounters();
    feed(*chain, media, [](int, int) { return Inks{0, 0, 0}; });
    EXPECT_EQ(text(*chain), cmd("Pspolc;x;s;8") + cmd("Pspolc;x;e;8") + cmd("Pspolc;y;s;4") + cmd("Pspolc;y;e;4") +
                                cmd("Psplc;c;x;s;8") + cmd("Psplc;c;x;e;8") + cmd("Psp;8") + cmd("Pida;100;0;0;0"));
}

// An end shift of k bounds the window at W - k. For example, 200 - 150 = 50, so the last printed x
// the colour panel sees is 49. In Pida, half the 800 pixels are blank (50), and yellow is 400 *
// 200 / 800 = 100.
TEST(InvariantChain, ModesWindowsAndInkShares)
{
    // Half the pixels (x < 100) printed with Y 200, M 100, C 0 and one further
    // pixel in the printed half carrying only magenta; the window of each
    // processor decides which printed x it sees.
    struct Case {
        const char* what;
        Face face;
        std::string expected;
    } cases[] = {
        {"automatic, windows open", {Keys::Auto, {}},
         cmd("Pspolc;x;s;0") + cmd("Pspolc;x;e;99") + cmd("Pspolc;y;s;0") + cmd("Pspolc;y;e;3") + cmd("Psplc;c;x;s;0") +
             cmd("Psplc;c;x;e;99") + cmd("Psp;0") + cmd("Pida;50;100;50;0")},
        {"automatic, shifted windows",
         {Keys::Auto,
          {{Keys::ShortPanelShift, 10}, {Keys::ColorPanelShiftXS, 20}, {Keys::ColorPanelShiftXE, 150},
           {Keys::OverlayPanelShiftXS, 95}, {Keys::OverlayPanelShiftYS, 1}, {Keys::OverlayPanelShiftYE, 1}}},
         cmd("Pspolc;x;s;95") + cmd("Pspolc;x;e;99") + cmd("Pspolc;y;s;1") + cmd("Pspolc;y;e;2") + cmd("Psplc;c;x;s;20") +
             cmd("Psplc;c;x;e;49") + cmd("Psp;10") + cmd("Pida;50;100;50;0")},
        {"custom: the options whatever the image",
         {Keys::Custom,
          {{Keys::ShortPanelShift, 7}, {Keys::ColorPanelShiftXS, 3}, {Keys::ColorPanelShiftXE, 4},
           {Keys::OverlayPanelShiftXS, 5}, {Keys::OverlayPanelShiftXE, 6}, {Keys::OverlayPanelShiftYS, -1},
           {Keys::OverlayPanelShiftYE, 9999}}},
         cmd("Pspolc;x;s;5") + cmd("Pspolc;x;e;6") + cmd("Pspolc;y;s;-1") + cmd("Pspolc;y;e;9999") + cmd("Psplc;c;x;s;3") +
             cmd("Psplc;c;x;e;4") + cmd("Psp;7") + cmd("Pida;50;100;50;0")},
        {"other modes add nothing", {0, {}}, cmd("Pida;50;100;50;0")},
        {"other modes add nothing", {Keys::Full, {}}, cmd("Pida;50;100;50;0")},
        // Shifts wider than the medium leave an empty window, never a wrapped endless one.
        {"shift past the medium",
         {Keys::Auto, {{Keys::ColorPanelShiftXE, 250}, {Keys::OverlayPanelShiftXE, 201}, {Keys::OverlayPanelShiftYE, 2000000000}}},
         cmd("Pspolc;x;s;200") + cmd("Pspolc;x;e;200") + cmd("Pspolc;y;s;4") + cmd("Pspolc;y;e;4") +
             cmd("Psplc;c;x;s;200") + cmd("Psplc;c;x;e;200") + cmd("Psp;0") + cmd("Pida;50;100;50;0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graphic::MediaDefinition media = medium(200, 4);
        // Each case gets a fresh medium and chain.
        Chain chain = colorChain(c.face, media);
        ASSERT_NE(chain, nullptr);
        chain->resetCounters();
        feed(*chain, media, [](int x, int y) {
            if (x == 50 && y == 2)
                return Inks{0, 10, 0};
            return x < 100 ? Inks{200, 100, 0} : Inks{0, 0, 0};
        });
        // Magenta: 399 pixels of 100 and one of 10 over 800 gives 49.89.
        EXPECT_EQ(text(*chain), c.expected);
    }
}

TEST(InvariantChain, SinglePixelAndPixelsOutsideTheWindow)
{
    // On a width of 1016 the colour window runs from x 50 to 1016 - 900 = 116. Only x 100 falls
    // inside it, while Pspolc spans all three pixels and Psp follows the leftmost printed x, 10.
    graphic::MediaDefinition media = medium(1016, 648);
    const Face face{Keys::Auto, {{Keys::ColorPanelShiftXS, 50}, {Keys::ColorPanelShiftXE, 900}}};
    Chain chain = colorChain(face, media);
    ASSERT_NE(chain, nullptr);
    ColorPixel ink(255, 0, 0);
    chain->updateInvariantByPixel(100, 20, &ink);
    // x 120 lies past W - 900 = 116 for Psplc;c, x 10 before its start: both
    // still move Psp and count for Pida.
    chain->updateInvariantByPixel(120, 21, &ink);
    chain->updateInvariantByPixel(10, 22, &ink);
    EXPECT_EQ(text(*chain), cmd("Pspolc;x;s;10") + cmd("Pspolc;x;e;120") + cmd("Pspolc;y;s;20") +
                                cmd("Pspolc;y;e;22") + cmd("Psplc;c;x;s;100") + cmd("Psplc;c;x;e;100") +
                                cmd("Psp;10") + cmd("Pida;0;0;0;0")); // 3 pixels seen, none blank
}

TEST(InvariantChain, NoPixelFedIsAllBlankAndResetKeepsTheExtents)
{
    graphic::MediaDefinition media = medium(10, 10);
    // Mode 0 switches off every panel but the short one, which the extra entry sets to Auto, so
    // only Psp and Pida appear.
    Chain chain = colorChain(Face{0, {{Keys::ShortPanelManagement, Keys::Auto}}}, media);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(text(*chain), cmd("Psp;10") + cmd("Pida;100;0;0;0"));

    feed(*chain, media, [](int, int) { return Inks{255, 255, 255}; });
    // After a full-ink feed, Psp drops to 0 and Pida shows no blank and 255 of each ink.
    EXPECT_EQ(text(*chain), cmd("Psp;0") + cmd("Pida;0;255;255;255"));
    chain->resetCounters();
    // The reset returns Pida to all blank but leaves Psp at 0, the extent already seen.
    EXPECT_EQ(text(*chain), cmd("Psp;0") + cmd("Pida;100;0;0;0"));
}

TEST(InvariantChain, MonochromeChainAndFactoryRefusals)
{
    tavtest::PrnLogCapture log(tavprn::log::Warning);
    graphic::MediaDefinition media = medium(300, 2);
    option::GDataOptions options;
    Face{Keys::Auto, {{Keys::MonoPanelShiftXS, 5}, {Keys::MonoPanelShiftXE, 100}, {Keys::ColorPanelShiftXS, 250}}}.fill(
        options);
    GDInvariantProcessorFactory factory;
    Chain mono(factory.build(&options, &media, GDInvariantProcessorIFactory::Monochrome));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(dynamic_cast<GenericCompositeInvariantProcessor&>(*mono).next(), nullptr); // one processor
    MonochromePixel black(graphic::pixel::PixelColor::Black);
    MonochromePixel white;
    for (int x = 0; x < 300; ++x)
        mono->updateInvariantByPixel(x, 0, x % 7 == 3 ? &black : &white);
    // Black falls where x % 7 == 3; inside the window 5..199 the first such x is 10 and the last
    // is 199. The colour shift of 250 has no effect on the mono chain.
    EXPECT_EQ(text(*mono), cmd("Psplc;k;x;s;10") + cmd("Psplc;k;x;e;199"));
    mono->updateInvariantByPixel(0, 0, nullptr); // no pixel, nothing read

    // In custom mode the mono shifts are echoed unchanged, whatever was fed.
    options.setOption(Keys::MonoPanelManagement, Keys::Custom);
    Chain custom(factory.build(&options, &media, GDInvariantProcessorIFactory::Monochrome));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(text(*custom), cmd("Psplc;k;x;s;5") + cmd("Psplc;k;x;e;100"));

    // Each refusal returns null and writes one warning. Exactly three lines in all also shows that
    // the earlier builds warned about nothing.
    EXPECT_EQ(factory.build(nullptr, &media, GDInvariantProcessorIFactory::Color), nullptr);
    EXPECT_EQ(factory.build(&options, nullptr, GDInvariantProcessorIFactory::Monochrome), nullptr);
    EXPECT_EQ(factory.build(&options, &media, static_cast<GDInvariantProcessorIFactory::IProcessorType>(2)), nullptr);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    // rfind at position 0 checks that the first line starts with this prefix.
    EXPECT_EQ(lines[0].rfind("WARNING: [TAVPRN] [GDInvariantProcessorFactory::colorBuild] [WARNING - NULL parameter - "
                             "returns NULL - options: 0 media: ",
                             0),
              0u);
    EXPECT_NE(lines[1].find("[GDInvariantProcessorFactory::monoBuild] [WARNING - NULL parameter"), std::string::npos);
    EXPECT_NE(lines[2].find("Unknown processor type 2"), std::string::npos);
}

// The cases show the limits: a processor's own text may be at most 124 characters, and the joined
// chain at most 249. Going past either makes the head return null.
TEST(InvariantChain, TextLimitsAlongTheChain)
{
    // Custom-mode Psp processors without end name: own text = ESC name ";5" CR,
    // the name's length plus 4.
    auto psp = [](const std::string& name, IGDInvariantProcessor* next) {
        // Twelve names are pushed over all cases, below the 16 reserved. No reallocation therefore
        // moves the strings whose pointers the processors hold.
        static std::vector<std::string> names; // the processors keep the name's pointer
        names.reserve(16);
        names.push_back(name);
        return new GdInvariantPspProcessor(next, 0, 100, Keys::Custom, 5, 0, names.back().c_str(), nullptr);
    };
    const std::string n120(120, 'A'), n121(121, 'A'), n116(116, 'B');
    struct Case {
        std::vector<std::string> names; // head first
        bool fits;
    } cases[] = {
        {{n120}, true},          // 124 characters
        {{n121}, false},         // 125
        {{"x", n121}, false},    // a null answer goes up the chain
        {{n120, n120}, true},    // 248
        {{n120, n116, "C"}, true},   // 124 + 120 + 5 = 249
        {{n120, n116, "CD"}, false}, // 250
    };
    for (const Case& c : cases) {
        IGDInvariantProcessor* head = nullptr;
        std::string expected;
        // The chain is built tail first from the reversed list, so the first name ends up at the
        // head. The expected text is prepended in the same pass, so it reads head first.
        for (auto it = c.names.rbegin(); it != c.names.rend(); ++it) {
            head = psp(*it, head);
            expected = "\x1b" + *it + ";5\r" + expected;
        }
        Chain chain(head);
        EXPECT_EQ(text(*chain), c.fits ? expected : "<null>") << c.names.size() << " processors";
    }
}

TEST(InvariantChain, AProcessorOfAnotherKindGetsThePixelAndTheReset)
{
    // A stub processor that counts the pixels it gets and the resets it receives, and answers a
    // fixed ESC Z CR.
    struct Counting final : IGDInvariantProcessor {
        int pixels = 0, resets = 0;
        void updateInvariantByPixel(int, int, graphic::pixel::IPixel* p) override { pixels += p != nullptr; }
        const char* getInvariant() override { return "\x1bZ\r"; }
        void resetCounters() override { ++resets; }
    };
    auto* tail = new Counting;
    Chain chain(new GdInvariantPIDAProcessor(tail, 4));
    ColorPixel pixel(4, 0, 0);
    chain->updateInvariantByPixel(0, 0, &pixel);
    chain->updateInvariantByPixel(1, 0, &pixel);
    chain->resetCounters();
    // The Pida processor passes both pixels and the reset on to the next processor. Its text comes
    // first, and the stub's text is appended after it.
    EXPECT_EQ(tail->pixels, 2);
    EXPECT_EQ(tail->resets, 1);
    EXPECT_EQ(text(*chain), cmd("Pida;100;0;0;0") + cmd("Z"));
}

TEST(InvariantChain, OutOfMemoryWhileBuildingLeavesNothing)
{
    // Logging is off so that every allocation counted belongs to the chain being built.
    tavprn::log::InternalLog::disable(); // only the chain allocates
    graphic::MediaDefinition media = medium(20, 20);
    option::GDataOptions options;
    Face{}.fill(options);
    // The nth allocation is made to fail for n = 0, 1, 2 and so on. Each failing build must return
    // null, and the first build that succeeds (n = 4) shows the chain needs exactly four
    // allocations.
    for (long n = 0;; ++n) {
        tavtest::alloc::allocations = 0;
        tavtest::alloc::failAt = n;
        Chain chain(GDInvariantProcessorFactory::colorBuild(&options, &media));
        tavtest::alloc::failAt = -1;
        if (chain != nullptr) {
            EXPECT_EQ(n, 4); // four processors
            feed(*chain, media, [](int, int) { return Inks{0, 0, 0}; });
            // The last 16 characters are the Pida command: ESC, 14 characters of text and CR.
            EXPECT_EQ(text(*chain).substr(text(*chain).size() - 16), cmd("Pida;100;0;0;0"));
            break;
        }
    }
}
