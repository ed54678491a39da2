// Job options: the option sets, the four sets of a job, and the catalogue of
// keys, values and ribbon codes.
#include "rasterprocessor/option/JobOptions.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using tavprn::processor::raw::option::GDataOptions;
using tavprn::processor::raw::option::JobOptions;
using tavprn::processor::raw::option::TavGdiOptions;
using Keys = TavGdiOptions::Keys;

namespace {

// Gathers the pairs in forEach order, which the expectations below show to be insertion order.
std::vector<std::pair<int, int>> pairsOf(const GDataOptions& options)
{
    std::vector<std::pair<int, int>> pairs;
    options.forEach([&](Keys key, int value) { pairs.emplace_back(key, value); });
    return pairs;
}

} // namespace

TEST(GDataOptions, SetReplaceRemoveAndClone)
{
    // A fresh set answers 0 for every key from 0 to 100, including numbers outside the catalogue.
    GDataOptions options;
    for (int key = 0; key <= 100; ++key)
        EXPECT_EQ(options.getOption(static_cast<Keys>(key)), 0);

    // setOption reports success both for a new key and for an existing one; the second call
    // replaces 12 in place, leaving one pair (19, 13).
    EXPECT_TRUE(options.setOption(TavGdiOptions::ColorMode, 12));
    EXPECT_TRUE(options.setOption(TavGdiOptions::ColorMode, 13));
    EXPECT_EQ(pairsOf(options), (std::vector<std::pair<int, int>>{{19, 13}}));
    EXPECT_EQ(options.getOption(TavGdiOptions::ColorMode), 13);

    // Removing the tail makes the node before it the tail.
    options.setOption(TavGdiOptions::CardWidth, -5);
    options.setOption(TavGdiOptions::ResolutionX, 300);
    options.removeOption(TavGdiOptions::ResolutionX);
    // CardHeight must land after CardWidth; if the tail still referred to the removed ResolutionX
    // node, it would fall out of the walk.
    options.setOption(TavGdiOptions::CardHeight, 648);
    EXPECT_EQ(pairsOf(options), (std::vector<std::pair<int, int>>{{19, 13}, {5, -5}, {6, 648}}));
    // Removing the head, then an absent key.
    options.removeOption(TavGdiOptions::ColorMode);
    // Removing a key that is no longer present changes nothing.
    options.removeOption(TavGdiOptions::ColorMode);
    // A re-added key goes to the end, not back to its old place at the head.
    options.setOption(TavGdiOptions::ColorMode, 1);
    EXPECT_EQ(pairsOf(options), (std::vector<std::pair<int, int>>{{5, -5}, {6, 648}, {19, 1}}));

    // appendMapValue does not look for the key: the first node answers.
    EXPECT_TRUE(options.appendMapValue(TavGdiOptions::CardWidth, 7));
    EXPECT_EQ(options.getOption(TavGdiOptions::CardWidth), -5);

    // clone hands back a new set that the unique_ptr owns; the edit on the copy leaving 648 in the
    // original shows the two share no nodes.
    std::unique_ptr<GDataOptions> copy(options.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pairsOf(*copy), pairsOf(options));
    copy->setOption(TavGdiOptions::CardHeight, 1);
    EXPECT_EQ(options.getOption(TavGdiOptions::CardHeight), 648);

    // cleanUp empties the set but leaves it usable, so the next setOption starts a new one-pair
    // list.
    options.cleanUp();
    EXPECT_TRUE(pairsOf(options).empty());
    options.setOption(TavGdiOptions::Halftoning, 18);
    EXPECT_EQ(pairsOf(options), (std::vector<std::pair<int, int>>{{29, 18}}));
}

TEST(GDataOptions, LogLines)
{
    // The inner block ends the set's life before the lines are read, so the destructor's line is
    // among the four.
    tavtest::PrnLogCapture capture;
    {
        GDataOptions options;
        options.setOption(TavGdiOptions::ColorMode, 12);
        options.getOption(TavGdiOptions::ColorMode);
    }
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    // setOption logs at TRACE with the key and value, here 19 and 12.
    EXPECT_NE(lines[1].find("TRACE:   [TAVPRN] [RAWPROCESSOR] [GDataOptions::setOption] [ptr:"), std::string::npos);
    EXPECT_NE(lines[1].find(" key:19 value:12]"), std::string::npos);
    EXPECT_NE(lines[2].find("DEBUG:   [TAVPRN] [RAWPROCESSOR] [GDataOptions::cleanUp] [GDataOptions::getOption] [ptr:"),
              std::string::npos);
    EXPECT_NE(lines[3].find("[GDataOptions::~GDataOptions] [Object LifeLine] [-GDataOptions ("), std::string::npos);
}

// The constructor builds each of its four sets through DataOptionsFactory::build, one allocation
// line apiece, and the pointer set confirms four distinct, non-null sets.
TEST(JobOptions, FourSetsAndBothFaces)
{
    tavtest::PrnLogCapture capture;
    JobOptions job;
    EXPECT_EQ(capture.linesWith("[DataOptionsFactory::build] [MEM] [ALLOC - NEW IGDataOptions \tPTR: ").size(), 4u);
    std::set<void*> sets{job.getDocumentOptions(), job.getCardOptions(), job.getFrontFaceOptions(),
                         job.getBackFaceOptions()};
    EXPECT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets.count(nullptr), 0u);

    // setBothFacesOptions writes only the front and back face sets; document and card stay at 0.
    EXPECT_TRUE(job.setBothFacesOptions(TavGdiOptions::ResolutionX, 600));
    EXPECT_EQ(job.getFrontFaceOptions()->getOption(TavGdiOptions::ResolutionX), 600);
    EXPECT_EQ(job.getBackFaceOptions()->getOption(TavGdiOptions::ResolutionX), 600);
    EXPECT_EQ(job.getDocumentOptions()->getOption(TavGdiOptions::ResolutionX), 0);
    EXPECT_EQ(job.getCardOptions()->getOption(TavGdiOptions::ResolutionX), 0);

    job.getDocumentOptions()->setOption(TavGdiOptions::RibbonType, 1000);
    // job.cleanUp empties all four sets while keeping them alive, which is why the saved pointers
    // can still be read afterwards.
    job.cleanUp();
    for (void* set : sets)
        EXPECT_EQ(static_cast<GDataOptions*>(set)->getOption(TavGdiOptions::ResolutionX) +
                      static_cast<GDataOptions*>(set)->getOption(TavGdiOptions::RibbonType),
                  0);
}

// The static_asserts pin enumerator values at compile time, so renumbering the enum fails the
// build rather than a run.
TEST(TavGdiOptions, CatalogueOfKeysValuesAndRibbonCodes)
{
    // Fixed numbers the later stages compare against.
    static_assert(TavGdiOptions::InputDataDepth == 1 && TavGdiOptions::ColorMode == 19 &&
                  TavGdiOptions::DriverType == 55 && TavGdiOptions::DuplexMode == 57 && TavGdiOptions::PipeDetection == 59 &&
                  TavGdiOptions::RibbonType == 69 && TavGdiOptions::CoveringPixelsThickness == 94);
    static_assert(TavGdiOptions::Custom == 2 && TavGdiOptions::FullUv == 23 && TavGdiOptions::BmpSilver == 27 &&
                  TavGdiOptions::Perceptual == 37 && TavGdiOptions::BlackComposite == 47);

    std::set<std::string> names;
    for (int key = TavGdiOptions::kFirstKey; key <= TavGdiOptions::kLastKey; ++key) {
        const char* name = TavGdiOptions::keyName(key);
        // Keys 17 and 58 have neither a name nor any sets; with all other keys named, the 92
        // unique names mean the range from kFirstKey to kLastKey holds 94 keys.
        const bool unused = key == 17 || key == 58;
        EXPECT_EQ(name == nullptr, unused) << key;
        EXPECT_EQ(TavGdiOptions::keySets(key) == TavGdiOptions::Sets::None, unused) << key;
        if (name != nullptr) {
            EXPECT_TRUE(names.insert(name).second) << name;
        }
    }
    EXPECT_EQ(names.size(), 92u);
    EXPECT_STREQ(TavGdiOptions::keyName(TavGdiOptions::MagTrack2Encoding), "MagTrack2Encoding");
    EXPECT_EQ(TavGdiOptions::keySets(TavGdiOptions::SendIqla), TavGdiOptions::Sets::DocumentPerFace);
    // 0 and 95 lie just outside the named range and have no name.
    EXPECT_EQ(TavGdiOptions::keyName(0), nullptr);
    EXPECT_EQ(TavGdiOptions::keyName(95), nullptr);

    // 32 ribbons, each name and code once; code 1000 is YMCK; the list is not
    // the SDK's ribbon types (no 14 or 15 there, 1050/1051/2000 absent here).
    std::set<std::string> ribbonNames;
    std::set<int> codes;
    for (const auto& row : TavGdiOptions::kRibbonCodes) {
        EXPECT_TRUE(ribbonNames.insert(row.name).second) << row.name;
        EXPECT_TRUE(codes.insert(row.code).second) << row.code;
        // Both look-ups must return the address of that very row in kRibbonCodes, not an equal
        // copy.
        EXPECT_EQ(TavGdiOptions::ribbonByName(row.name), &row);
        EXPECT_EQ(TavGdiOptions::ribbonByCode(row.code), &row);
    }
    EXPECT_EQ(codes.size(), 32u);
    EXPECT_STREQ(TavGdiOptions::ribbonByCode(TavGdiOptions::kKelDefaultRibbon)->name, "YMCK");
    EXPECT_EQ(TavGdiOptions::ribbonByName("KOO")->code, 14);
    EXPECT_EQ(TavGdiOptions::ribbonByName("YMCKOOS")->code, 15);
    EXPECT_TRUE(TavGdiOptions::ribbonByName("KBLACK_R")->monochrome);
    EXPECT_FALSE(TavGdiOptions::ribbonByName("YMCKOKS13")->monochrome);
    for (int absent : {1050, 1051, 2000, -1})
        EXPECT_EQ(TavGdiOptions::ribbonByCode(absent), nullptr) << absent;
    // Name look-up is case-sensitive and wants the bare ribbon name; the "RC_" form used in
    // options text is not found.
    EXPECT_EQ(TavGdiOptions::ribbonByName("ymck"), nullptr);
    EXPECT_EQ(TavGdiOptions::ribbonByName("RC_YMCK"), nullptr);
}
