// Hostile magnetic encoder replies: track data read straight into the
// caller's 256-byte track fields, and the coercivity reply, through the
// simulated printer's engine over memory.
#include "src/com/TavConnection.h"

#include "peers/tav/EngineIo.h"
#include "peers/tav/TavPrinterEngine.h"
#include "src/com/HardwareStatus.h"
#include "src/com/TavReplies.h"
#include "support/HostileInput.h"
#include "tavrel/tavrel_mag.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavConnection_mag_hostile_test {

using namespace tavrel;
using tavsim::EngineIo;
using tavsim::TavPrinterEngine;

namespace {

// Number of hostile inputs tried by each test in this file.
constexpr int kInputs = 2000;

// Sets the encoder's configuration flag, and answers "Smr" and "Pmt;" with "OK" so those commands
// succeed. The connection runs over `EngineIo` in memory as model 35.
std::unique_ptr<TavConnection> openWithEncoder(TavPrinterEngine& printer)
{
    const FlagPosition at = kFlagPositions[TAVREL_FLAG_CFG_17];
    printer.setBit(static_cast<tavsim::Word>(at.word), at.bit, true);
    tavsim::answer(printer, "Smr", "OK");
    tavsim::answer(printer, "Pmt;", "OK");
    std::unique_ptr<TavConnection> c(TavConnection::build(std::make_unique<EngineIo>(printer, "?modelId=35")));
    EXPECT_TRUE(c && c->open());
    return c;
}

} // namespace

TEST(TavConnectionMagHostile, TrackRepliesStayWithinTheTrackFieldsAndGiveListedCodes)
{
    TavPrinterEngine printer;
    std::unique_ptr<TavConnection> c = openWithEncoder(printer);
    // Seeds for the hostile inputs. The 300-character string is longer than a 256-byte track
    // field, which tests truncation.
    const std::vector<std::string> samples = {
        "%B4111111111111111^DOE/JOHN^2512101?", ";4111111111111111=2512101?", "1234567890", "ERROR MAGN",
        "ERROR BLANK TRACK", "ERROR MAGN DATA", "ERROR FEEDER", std::string(300, 'A'),
    };
    const std::set<int> codes = {TAVREL_RC_OK,         TAVREL_RC_EUNDEFINED,      TAVREL_RC_MAG_ERROR,
                                 TAVREL_RC_MAG_EDATA,  TAVREL_RC_MAG_EBLANK,      TAVREL_RC_EPARAMS,
                                 TAVREL_RC_CARD_ERROR, TAVREL_RC_CARD_EINSERTION};
    tavtest::HostileInputs inputs(samples, 3);
    int read = 0;
    for (int i = 0; i < kInputs; ++i) {
        std::string replies[3];
        for (int n = 0; n < 3; ++n) {
            // Only replies that `hasText` accepts are used. Every track gets one before the read.
            do
                replies[n] = inputs.next();
            while (!tavsim::hasText(replies[n]));
            tavsim::answer(printer, "Rmb;" + std::to_string(n + 1), replies[n]);
        }
        tavrel_mag_tracks_s tracks;
        // Filling with 0x5A means that any byte written into an unselected track can be seen.
        std::memset(&tracks, 0x5A, sizeof tracks);
        tracks.coercivity = TAVREL_MAG_COERCIVITY_PRINTER;
        for (int n = 0; n < 3; ++n) {
            tracks.format[n] = static_cast<tavrel_mag_format_e>(n + 1);
            // Exactly one track is left out in each round, because `i+n` modulo 3 takes each value
            // once over the three tracks. For example, when i is 0, track 0 is skipped and tracks
            // 1 and 2 are read.
            tracks.selected[n] = (i + n) % 3 != 0;
        }
        const int rc = c->readMagTracks(&tracks, 30000);
        ASSERT_TRUE(codes.count(rc)) << rc;
        int expected = TAVREL_RC_OK;
        for (int n = 0; n < 3; ++n) {
            if (!tracks.selected[n]) {
                ASSERT_EQ(tracks.data[n][0], '\x5A') << "an unselected track was written";
                continue;
            }
            ASSERT_NE(std::memchr(tracks.data[n], '\0', sizeof tracks.data[n]), nullptr) << "track not terminated";
            // The expected text is the reply as it would arrive through a buffer the size of the
            // field. This is how truncation is accounted for.
            const std::string text = tavsim::asReceived(replies[n], sizeof tracks.data[n]);
            ASSERT_EQ(std::string(tracks.data[n]), text);
            // Error text gives that track's code through `magReplyToRc`. A later selected track
            // with an error replaces the expected overall code.
            if (tavreply::isError(text.c_str())) {
                expected = tavreply::magReplyToRc(text.c_str());
                ASSERT_EQ(tracks.result[n], expected);
            } else {
                // For a successful read, the track result is the length of the text.
                ASSERT_EQ(tracks.result[n], static_cast<int32_t>(text.size()));
                ++read;
            }
        }
        ASSERT_EQ(rc, expected);
    }
    // Makes sure that more than half as many successful track reads as rounds came through, so
    // that the check is not only exercising error replies.
    EXPECT_GT(read, kInputs / 2);
}

TEST(TavConnectionMagHostile, CoercivityIsKnownOrUndefined)
{
    TavPrinterEngine printer;
    std::unique_ptr<TavConnection> c = openWithEncoder(printer);
    tavtest::forEachHostileInput({"h", "l", "a", "hico", "ERROR CDE"}, kInputs, [&](const std::string& input) {
        if (!tavsim::hasText(input))
            return;
        tavsim::answer(printer, "Rmc;1", input);
        tavrel_mag_coercivity_e coercivity = TAVREL_MAG_COERCIVITY_PRINTER;
        const int rc = c->getMagCoercivity(&coercivity, 30000);
        // Only the first byte that fits an 8-byte reply buffer matters. "h", "l" and "a" map to
        // HICO, LOCO and AUTO, and any other first byte gives `TAVREL_RC_EUNDEFINED` without
        // touching the output.
        const char first = tavsim::asReceived(input, 8)[0]; // an 8-byte reply buffer
        if (first == 'h' || first == 'l' || first == 'a') {
            ASSERT_EQ(rc, TAVREL_RC_OK);
            ASSERT_EQ(coercivity, first == 'h'   ? TAVREL_MAG_COERCIVITY_HICO
                                  : first == 'l' ? TAVREL_MAG_COERCIVITY_LOCO
                                                 : TAVREL_MAG_COERCIVITY_AUTO);
        } else {
            ASSERT_EQ(rc, TAVREL_RC_EUNDEFINED);
            ASSERT_EQ(coercivity, TAVREL_MAG_COERCIVITY_PRINTER); // left as it was
        }
    });
}

} // namespace TavConnection_mag_hostile_test
