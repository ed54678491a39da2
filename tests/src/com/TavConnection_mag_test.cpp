// The magnetic-stripe operations against the simulated encoder: the write and
// read sequences and the commands they send, printer error texts per track,
// a start that is not answered OK, tracks refused before anything is sent,
// the coercivity commands, a printer without encoder, and deadlines.
#include "src/com/TavConnection.h"

#include "peers/tav/MagneticScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/io/TavConnectionIo.h"
#include "support/TavSimulatedTest.h"
#include "tavrel/tavrel_mag.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using tavrel::TavConnection;
using tavrel::TavConnectionIo;
using tavsim::MagneticScript;
using tavsim::Step;
using tavtest::replyWith;
using Commands = std::vector<std::string>;

namespace {

constexpr int kTimeoutMs = 5000;

class MagTest : public tavtest::TavCommandLogTest {
protected:
    void SetUp() override
    {
        TavCommandLogTest::SetUp();
        tavrel_mag_init(&tracks);
    }

    MagneticScript encoder{sim.engine()};
    tavrel_mag_tracks_s tracks;
};

} // namespace

TEST_F(MagTest, WriteSequenceAfterInit)
{
    tavrel_mag_set_track(&tracks, 0, TAVREL_MAG_FORMAT_ISO1, "%B1234^DOE/JOHN^2512?");
    std::strcpy(tracks.data[2], "0123456789"); // not selected, but not empty either
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(commands(), (Commands{"Rem;1", "Pem;2", "Ss", "Pmt;1;1", "Pmt;2;2", "Pmt;3;3",
                                    "Dm;1;%B1234^DOE/JOHN^2512?", "Dm;3;0123456789", "Smw", "Pem;0"}));
    EXPECT_EQ(encoder.card(1), "%B1234^DOE/JOHN^2512?");
    EXPECT_EQ(encoder.card(2), "");
    EXPECT_EQ(encoder.card(3), "0123456789");
    EXPECT_EQ(tracks.result[0], 2); // the length of "OK"
    EXPECT_EQ(tracks.result[1], 0); // not handled
    EXPECT_EQ(tracks.result[2], 2);
    EXPECT_EQ(encoder.format(1), 1);
}

TEST_F(MagTest, ReadSequenceAndWritingBackWhatWasRead)
{
    encoder.setCard(1, "%B42^X?");
    encoder.setCard(2, ";42=2512?");
    tracks.coercivity = TAVREL_MAG_COERCIVITY_LOCO;
    tracks.format[2] = static_cast<tavrel_mag_format_e>(9);
    tracks.selected[0] = tracks.selected[1] = true;
    EXPECT_EQ(connection->readMagTracks(&tracks, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(commands(), (Commands{"Rem;1", "Pem;2", "Ss", "Pmc;l", "Pmt;1;1", "Pmt;2;2", "Pmt;3;0", "Smr",
                                    "Rmb;1", "Rmb;2", "Pem;0"}));
    EXPECT_STREQ(tracks.data[0], "%B42^X?");
    EXPECT_STREQ(tracks.data[1], ";42=2512?");
    EXPECT_EQ(tracks.result[0], 7);
    EXPECT_EQ(tracks.result[1], 9);
    EXPECT_EQ(encoder.coercivity(), 'l');

    // The same structure written back: the tracks that were read go out.
    encoder.setCard(1, "");
    encoder.setCard(2, "");
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(encoder.card(1), "%B42^X?");
    EXPECT_EQ(encoder.card(2), ";42=2512?");
}

TEST_F(MagTest, PrinterErrorTextsPerTrack)
{
    struct Case {
        const char* reply;
        int rc;
    };
    const Case cases[] = {
        {"ERROR MAGN", TAVREL_RC_MAG_ERROR},
        {"ERROR MAGN CHEKSUM", TAVREL_RC_MAG_ERROR},
        {"ERROR MAGN DATA", TAVREL_RC_MAG_EDATA},
        {"ERROR CDE", TAVREL_RC_MAG_EDATA},
        {"ERROR BLANK TRACK", TAVREL_RC_MAG_EBLANK},
        {"ERROR PARAMETRES", TAVREL_RC_EPARAMS},
        {"ERROR FEEDER", TAVREL_RC_CARD_EINSERTION},
        {"ERROR MECHANICAL", TAVREL_RC_CARD_ERROR},
        {"ERROR SOMETHING ELSE", TAVREL_RC_EUNDEFINED},
    };
    encoder.setCard(1, "%A?");
    encoder.setCard(3, ";3?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        sim.engine().setStep("Rmb;2", replyWith(c.reply));
        tavrel_mag_init(&tracks);
        tracks.selected[0] = tracks.selected[1] = tracks.selected[2] = true;
        EXPECT_EQ(connection->readMagTracks(&tracks, kTimeoutMs), c.rc);
        EXPECT_EQ(tracks.result[0], 3);
        EXPECT_EQ(tracks.result[1], c.rc);
        EXPECT_STREQ(tracks.data[1], c.reply); // the text stays after the read
        EXPECT_EQ(tracks.result[2], 3);
    }
}

TEST_F(MagTest, BlankTrackAndItsErrorTextIsNeverWrittenBack)
{
    tracks.selected[1] = true;
    EXPECT_EQ(connection->readMagTracks(&tracks, kTimeoutMs), TAVREL_RC_MAG_EBLANK);
    EXPECT_EQ(tracks.result[1], TAVREL_RC_MAG_EBLANK);
    EXPECT_STREQ(tracks.data[1], "ERROR BLANK TRACK");
    commands();

    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_EPARAMS);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(encoder.card(2), "");

    // Once the track is given new text it goes out.
    tavrel_mag_set_track(&tracks, 1, TAVREL_MAG_FORMAT_ISO2, ";77?");
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(encoder.card(2), ";77?");
}

TEST_F(MagTest, TracksThatCannotGoOutAsTheyAreSendNothing)
{
    struct Case {
        const char* what;
        void (*spoil)(tavrel_mag_tracks_s&);
    };
    const Case cases[] = {
        {"CR", [](tavrel_mag_tracks_s& t) { std::strcpy(t.data[0], "%B1\rDm;2;X?"); }},
        {"ESC", [](tavrel_mag_tracks_s& t) { std::strcpy(t.data[1], ";1\x1bSmw"); }},
        {"DEL", [](tavrel_mag_tracks_s& t) { std::strcpy(t.data[2], "12\x7f"); }},
        {"byte above 0x7F", [](tavrel_mag_tracks_s& t) { std::strcpy(t.data[2], "caf\xc3\xa9"); }},
        {"no NUL", [](tavrel_mag_tracks_s& t) { std::memset(t.data[0], 'A', sizeof t.data[0]); }},
        {"error text of a failed read",
         [](tavrel_mag_tracks_s& t) {
             std::strcpy(t.data[0], "ERROR MAGN DATA");
             t.result[0] = TAVREL_RC_MAG_EDATA;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tavrel_mag_init(&tracks);
        tavrel_mag_set_track(&tracks, 0, TAVREL_MAG_FORMAT_ISO1, "%OK?");
        c.spoil(tracks);
        sim.engine().clear();
        EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_EPARAMS);
        EXPECT_EQ(sim.engine().count(), 0u);
    }
    // A track that is neither selected nor holds text is not looked at.
    tavrel_mag_init(&tracks);
    tavrel_mag_set_track(&tracks, 0, TAVREL_MAG_FORMAT_ISO1, "%OK?");
    std::memcpy(tracks.data[2], "\0\x1b\r", 3);
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_OK);
}

TEST_F(MagTest, StartNotAnsweredOk)
{
    encoder.setCard(1, "%1?");
    tracks.selected[0] = true;
    ASSERT_EQ(connection->readMagTracks(&tracks, kTimeoutMs), TAVREL_RC_OK); // the encoder holds the card's tracks
    commands();

    sim.engine().setStep("Ss", replyWith("ERROR CARD"));
    tracks.coercivity = TAVREL_MAG_COERCIVITY_HICO;
    std::memset(tracks.data, 0, sizeof tracks.data);
    EXPECT_EQ(connection->readMagTracks(&tracks, kTimeoutMs), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(commands(), (Commands{"Rem;1", "Pem;2", "Ss", "Rmb;1", "Pem;0"}));
    EXPECT_EQ(tracks.result[0], 3); // read, and the start's failure stands
    EXPECT_STREQ(tracks.data[0], "%1?");

    // A write still sends its tracks but does not start the encoding.
    tavrel_mag_set_track(&tracks, 0, TAVREL_MAG_FORMAT_ISO1, "%2?");
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(commands(), (Commands{"Rem;1", "Pem;2", "Ss", "Dm;1;%2?", "Pem;0"}));
    EXPECT_EQ(encoder.card(1), "%1?");
}

TEST_F(MagTest, EncodingErrorsAndRefusedSettings)
{
    tavrel_mag_set_track(&tracks, 0, TAVREL_MAG_FORMAT_ISO1, "%1?");
    sim.engine().setStep("Smw", replyWith("ERROR MAGN"));
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_MAG_ERROR);
    sim.engine().clearKnobs();

    // A refused format stops the settings; the tracks still go out, "Smw" does not.
    sim.engine().setStep("Pmt;2;", replyWith("ERROR PARAMETRES"));
    commands();
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_EPARAMS);
    EXPECT_EQ(commands(), (Commands{"Rem;1", "Pem;2", "Ss", "Pmt;1;1", "Pmt;2;2", "Dm;1;%1?", "Pem;0"}));
    sim.engine().clearKnobs();

    // An unknown coercivity is sent as '-', which the printer refuses.
    tracks.coercivity = static_cast<tavrel_mag_coercivity_e>('x');
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_PRINTER_EREPLY);
    EXPECT_EQ(commands(), (Commands{"Rem;1", "Pem;2", "Ss", "Pmc;-", "Dm;1;%1?", "Pem;0"}));
}

TEST_F(MagTest, Coercivity)
{
    tavrel_mag_coercivity_e c = TAVREL_MAG_COERCIVITY_PRINTER;
    for (const char letter : {'h', 'l', 'a'}) {
        encoder.setCoercivity(letter);
        EXPECT_EQ(connection->getMagCoercivity(&c, kTimeoutMs), TAVREL_RC_OK);
        EXPECT_EQ(static_cast<int>(c), letter);
    }
    encoder.setCoercivity('p');
    EXPECT_EQ(connection->getMagCoercivity(&c, kTimeoutMs), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(connection->getMagCoercivity(nullptr, kTimeoutMs), TAVREL_RC_EPARAMS);

    commands();
    EXPECT_EQ(connection->setMagCoercivity(TAVREL_MAG_COERCIVITY_PRINTER, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(connection->setMagCoercivity(TAVREL_MAG_COERCIVITY_AUTO, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(encoder.coercivity(), 'a');
    EXPECT_EQ(connection->setMagCoercivity(static_cast<tavrel_mag_coercivity_e>(200), kTimeoutMs),
              TAVREL_RC_PRINTER_EREPLY);
    sim.engine().setStep("Pmc;", replyWith("DONE"));
    EXPECT_EQ(connection->setMagCoercivity(TAVREL_MAG_COERCIVITY_HICO, kTimeoutMs), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(commands(), (Commands{"Pmc;a", "Pmc;-", "Pmc;h"}));
}

TEST_F(MagTest, PrinterWithoutEncoder)
{
    sim.engine().setBit(tavsim::CFG, 17, false);
    tracks.selected[0] = true;
    EXPECT_EQ(connection->readMagTracks(&tracks, kTimeoutMs), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->writeMagTracks(&tracks, kTimeoutMs), TAVREL_RC_EUNSUPPORTED);
    EXPECT_TRUE(commands().empty());
    // The coercivity commands do not look at the flag.
    tavrel_mag_coercivity_e c = TAVREL_MAG_COERCIVITY_PRINTER;
    EXPECT_EQ(connection->getMagCoercivity(&c, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(connection->readMagTracks(nullptr, kTimeoutMs), TAVREL_RC_EUNSUPPORTED);
}

TEST_F(MagTest, LocksAndDeadlines)
{
    EXPECT_EQ(connection->readMagTracks(nullptr, kTimeoutMs), TAVREL_RC_EPARAMS);

    // The error management cannot be switched: no magnetic command.
    sim.engine().setStep("Pem;2", replyWith("ERROR CDE"));
    tracks.selected[0] = true;
    EXPECT_EQ(connection->readMagTracks(&tracks, kTimeoutMs), TAVREL_RC_PRINTER_EREPLY);
    EXPECT_EQ(commands(), (Commands{"Rem;1", "Pem;2", "Pem;0"}));
    sim.engine().clearKnobs();

    // A deadline that has passed sends nothing.
    EXPECT_EQ(connection->readMagTracks(&tracks, -1), TAVREL_RC_ETIMEOUT);
    EXPECT_TRUE(commands().empty());

    // A deadline that passes during the sequence: the steps after it answer
    // -7 unsent, whatever is left of the sequence.
    encoder.setCard(1, "%1?");
    encoder.setCard(2, "%2?");
    tracks.selected[1] = true;
    Step slow;
    slow.delayMs = 700;
    sim.engine().setStep("Rmb;1", slow);
    tracks.result[1] = 1;
    EXPECT_EQ(connection->readMagTracks(&tracks, 600), TAVREL_RC_ETIMEOUT);
    const Commands sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Rmb;2"), 0);
    // A loaded machine may use up the deadline before the first track; then
    // no track was asked for and none has a result.
    if (std::count(sent.begin(), sent.end(), "Rmb;1") == 1) {
        EXPECT_EQ(tracks.result[1], TAVREL_RC_ETIMEOUT);
    } else {
        EXPECT_EQ(tracks.result[1], 1);
    }
}
