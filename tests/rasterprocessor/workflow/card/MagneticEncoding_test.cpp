// Magnetic tracks of a card into each family's commands: the main family's
// "<MAG Size=n>" block in the face head, the second family's ISO and JIS
// groups in the front face tail, tracks that are skipped, track data kept out
// of the log, and encodings that run out of memory.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/workflow/card/CardSupervisor.h"
#include "support/FaceFixtures.h"
#include "support/FailingAllocator.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::workflow::card;
using namespace tavprn::type;
using tavprn::alloc::Allocator;
using tavtest::CardJob;
using Items = std::vector<std::string>;

namespace {

bool track(ICardSupervisor& card, unsigned char number, unsigned char format, std::string data)
{
    return card.addMagTrackData(number, format, reinterpret_cast<unsigned char*>(data.data()),
                                static_cast<unsigned>(data.size()));
}

struct Cards {
    CardJob tav{PrinterFamily::Tav, tavtest::media(300, 300, 32, 16)};
    CardJob kel{PrinterFamily::Kel, tavtest::media(300, 300, 32, 16)};

    std::unique_ptr<CardSupervisor> main()
    {
        return std::make_unique<CardSupervisor>(&tav.card, &tav.front, &tav.back, &tav.aggregator, &tav.readers,
                                                &tav.rects, &tav.media, PrinterFamily::Tav);
    }
    std::unique_ptr<KelCardSupervisor> second()
    {
        return std::make_unique<KelCardSupervisor>(&kel.card, &kel.front, &kel.back, &kel.aggregator, &kel.readers,
                                                   &kel.rects, &kel.media);
    }
};

/// The entries of a place with their priorities and persistence ("8000*" once).
Items tagged(const CardJob& job, PrintingTagsType tag)
{
    Items out;
    if (auto* place = job.aggregator.taggedRestrictedAggregator(tag))
        place->forEach([&](const unsigned char* data, uint32_t length, uint16_t priority, int persistence) {
            out.push_back(std::to_string(priority) + (persistence == 1 ? "* " : " ") +
                          std::string(reinterpret_cast<const char*>(data), length));
        });
    return out;
}

/// "B,<n>," the second family's magnetic block for `data` with `type`, LF.
std::string kelTrack(const std::string& data, char type)
{
    const std::string digits = std::to_string(data.size());
    const std::string body = std::string("\x1B" "M") + type + "," + digits + "." + data;
    const std::string block = std::string("\x1C" "P\0\0\0", 5) + static_cast<char>(body.size()) + body;
    return "B," + std::to_string(block.size()) + "," + block + "\n";
}

} // namespace

TEST(MagneticEncoding, TracksAreKeptOnlyWhenValid)
{
    Cards cards;
    auto c = cards.main();
    EXPECT_FALSE(track(*c, '4', 1, "ABC"));
    EXPECT_FALSE(track(*c, '0', 1, "ABC"));
    EXPECT_FALSE(track(*c, '2', 1, ""));
    EXPECT_FALSE(c->addMagTrackData('1', 1, nullptr, 3));
    EXPECT_TRUE(c->getMagTracks().empty());
    EXPECT_TRUE(track(*c, '2', 2, "12"));
    EXPECT_TRUE(track(*c, '2', 3, "345")); // replaces the earlier data
    ASSERT_EQ(c->getMagTracks().size(), 1u);
    EXPECT_EQ(c->getMagTracks().at('2').first, 3);
    EXPECT_EQ(c->getMagTracks().at('2').second, (std::vector<uint8_t>{'3', '4', '5'}));
}

TEST(MagneticEncoding, MainFamilyMagBlockInTheFaceHead)
{
    Cards cards;
    auto c = cards.main();
    EXPECT_TRUE(track(*c, '1', 1, "ABC"));
    c->addMagEncodingCommands(Front);
    EXPECT_TRUE(c->getMagTracks().empty());
    EXPECT_EQ(tagged(cards.tav, FH), (Items{"8001* \x1B" "Psync;7;1\r<MAG Size=21>\x1B" "Psync;7;0\r",
                                            "8000* \x1B" "Dm;1;ABC\r", "7999* </MAG>"}));
    unsigned size = 0;
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> joined(
        cards.tav.aggregator.taggedRestrictedAggregator(FH)->join(&size), Allocator::dealloc);
    const tavtest::PrnStream stream = tavtest::readTavPrn(std::string(reinterpret_cast<char*>(joined.get()), size));
    EXPECT_TRUE(stream.ok()) << stream.error; // the size counts up to </MAG>

    // Tracks in ascending order, into the back face's head; format 0 stays out.
    auto back = cards.main();
    EXPECT_TRUE(track(*back, '3', 3, "333"));
    EXPECT_TRUE(track(*back, '2', 0, "222"));
    EXPECT_TRUE(track(*back, '1', 1, "%B1^X?"));
    back->addMagEncodingCommands(Back);
    EXPECT_EQ(tagged(cards.tav, BH)[1], "8000* \x1B" "Dm;1;%B1^X?\r\x1B" "Dm;3;333\r");
    EXPECT_EQ(tagged(cards.tav, BH)[0], "8001* \x1B" "Psync;7;1\r<MAG Size=34>\x1B" "Psync;7;0\r");

    // The legacy driver: the commands alone.
    Cards legacy;
    auto old = legacy.main();
    old->setIsLegacyDriver(true);
    EXPECT_TRUE(track(*old, '2', 2, "12"));
    old->addMagEncodingCommands(Front);
    EXPECT_EQ(tagged(legacy.tav, FH), (Items{"8000* \x1B" "Dm;2;12\r"}));

    // No face: nothing happens, the tracks wait. Only format 0: nothing added, store emptied.
    auto none = legacy.main();
    EXPECT_TRUE(track(*none, '1', 0, "X"));
    none->addMagEncodingCommands(NoFace);
    EXPECT_EQ(none->getMagTracks().size(), 1u);
    none->addMagEncodingCommands(Back);
    EXPECT_TRUE(none->getMagTracks().empty());
    EXPECT_TRUE(tagged(legacy.tav, BH).empty());
}

TEST(MagneticEncoding, TracksThatCannotBeCommandsAreSkippedUnlogged)
{
    tavtest::PrnLogCapture log(tavprn::log::Trace);
    Cards cards;
    auto c = cards.main();
    EXPECT_TRUE(track(*c, '1', 1, "SECRET\r\x1B" "Dm;2;X"));  // a CR and ESC would end the command
    EXPECT_TRUE(track(*c, '2', 2, std::string("SECRET\0", 7))); // a NUL: no shorter track
    EXPECT_TRUE(track(*c, '3', 3, std::string(4090, 'Q')));     // past the 4096-byte buffer
    c->addMagEncodingCommands(Front);
    EXPECT_TRUE(tagged(cards.tav, FH).empty());
    EXPECT_TRUE(c->getMagTracks().empty());

    auto k = cards.second();
    EXPECT_TRUE(track(*k, '1', 1, std::string(248, 'S')));
    EXPECT_TRUE(track(*k, '3', 3, "SECRET"));
    k->addMagEncodingCommands(Front);
    EXPECT_EQ(tagged(cards.kel, FT)[1], "14000* " + kelTrack("SECRET", '3')); // the 248 bytes are skipped
    const std::string lines = log.text();
    EXPECT_NE(lines.find("track 1 skipped"), std::string::npos);
    EXPECT_NE(lines.find("track 3 skipped"), std::string::npos);
    // The tracks' texts are made of letters that no time, address or number
    // in a log line can hold.
    EXPECT_EQ(lines.find("SECRET"), std::string::npos);
    EXPECT_EQ(lines.find("QQQQ"), std::string::npos);
    EXPECT_EQ(lines.find("SSSS"), std::string::npos);
}

TEST(MagneticEncoding, SecondFamilyIsoAndJisGroups)
{
    const struct {
        unsigned char track, format;
        char digit; // 0: rejected
    } types[] = {{'1', 1, '0'}, {'1', 8, '1'}, {'1', 6, '5'}, {'2', 2, '2'}, {'3', 3, '3'}, {'3', 8, '4'},
                 {'2', 6, 0},   {'1', 2, 0},   {'3', 1, 0},   {'2', 8, 0},   {'1', 4, 0},   {'4', 1, 0}};
    for (const auto& t : types) {
        unsigned char digit = 0;
        EXPECT_EQ(KelCardSupervisor::getTrackType(t.track, t.format, &digit), t.digit != 0) << t.track << int(t.format);
        EXPECT_EQ(digit, static_cast<unsigned char>(t.digit)) << t.track << int(t.format);
    }

    Cards cards;
    auto c = cards.second();
    EXPECT_TRUE(track(*c, '1', 1, "A1"));
    EXPECT_TRUE(track(*c, '2', 6, "skipped"));
    EXPECT_TRUE(track(*c, '3', 8, "J3"));
    c->addMagEncodingCommands(Back); // the face is not used: FT
    const Items first = {"14011 D,MAG_JIS_BEGIN\n", "14010* " + kelTrack("J3", '4'), "14009 D,MAG_JIS_END\n",
                         "14001 D,MAG_ISO_BEGIN\n", "14000* " + kelTrack("A1", '0'), "13999 D,MAG_ISO_END\n"};
    EXPECT_EQ(tagged(cards.kel, FT), first);
    EXPECT_TRUE(tagged(cards.kel, BT).empty());

    // After the card: the BEGIN and END lines stay, empty; a later card's ISO
    // tracks go between them, never under a second pair.
    cards.kel.aggregator.taggedRestrictedAggregator(FT)->RemoveMortal();
    EXPECT_EQ(tagged(cards.kel, FT), (Items{first[0], first[2], first[3], first[5]}));
    auto next = cards.second();
    EXPECT_TRUE(track(*next, '2', 2, "22"));
    next->addMagEncodingCommands(Front);
    EXPECT_EQ(tagged(cards.kel, FT), (Items{first[0], first[2], first[3], "14000* " + kelTrack("22", '2'), first[5]}));
}

TEST(MagneticEncoding, NoMemoryKeepsTheTracksAndAddsNothing)
{
    // Every allocation of the encoding failing in turn, from the processor's
    // allocator or `new`: all the commands and an empty store, or none and
    // the tracks kept.
    const auto sweep = [](auto fail, auto count) {
        for (bool kel : {false, true}) {
            for (long at = 0;; ++at) {
                SCOPED_TRACE((kel ? "second family " : "main family ") + std::to_string(at));
                Cards cards;
                std::unique_ptr<AbstractCardSupervisor> c;
                if (kel)
                    c = cards.second();
                else
                    c = cards.main();
                ASSERT_TRUE(track(*c, '1', 1, "A1"));
                ASSERT_TRUE(track(*c, '3', 8, "J3"));
                fail(at);
                c->addMagEncodingCommands(Front);
                const long made = count();
                fail(-1);
                const Items place = tagged(kel ? cards.kel : cards.tav, kel ? FT : FH);
                if (c->getMagTracks().empty()) {
                    EXPECT_EQ(place.size(), kel ? 6u : 3u);
                } else {
                    EXPECT_TRUE(place.empty());
                    EXPECT_EQ(c->getMagTracks().size(), 2u);
                }
                if (made <= at) {
                    EXPECT_TRUE(c->getMagTracks().empty());
                    break;
                }
            }
        }
    };
    sweep([](long at) { Allocator::failFrom(at); }, [] { return Allocator::attemptsSinceHook(); });
    sweep(
        [](long at) {
            tavtest::alloc::allocations = 0;
            tavtest::alloc::failAt = at;
        },
        [] { return tavtest::alloc::allocations.load(); });
}
