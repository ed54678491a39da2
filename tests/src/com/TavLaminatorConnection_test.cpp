// Lamination modules against the simulated printer: the validity check and
// its fallback codes, the description and film chains (values, errors kept
// per field, a chain stopped by a time-out or a lost link), the settings, the
// free helpers, and connections of the second family.
#include "src/com/TavLaminatorConnection.h"

#include "peers/tav/LaminatorScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Connection.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"
#include "support/TavSimulatedTest.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavLaminatorConnection_test {

using tavrel::Connection;
using tavrel::TavConnection;
using tavrel::TavConnectionIo;
using tavrel::TavLaminatorConnection;
using tavsim::LaminatorScript;
using tavsim::Step;
using tavtest::replyWith;
using Commands = std::vector<std::string>;

namespace {

// A budget far above any scripted delay, so that only the tests that shorten it on purpose time
// out.
constexpr int kTimeoutMs = 5000;

// Fixture over the simulated printer. Each commands() call returns only the commands sent since
// the previous call, as the per-case expectations show.
class LaminatorTest : public tavtest::TavCommandLogTest {
protected:
    // Index 0 is the device reached directly, with bare commands; 1 and 2 are modules behind the
    // printer, whose commands are prefixed "Clam;n;".
    TavLaminatorConnection& module(tavrel_laminator_index_e index)
    {
        return *connection->laminator().withIndex(index);
    }

    // Scripts modules on the simulated engine: setModule marks one as present, setValue sets its
    // reply to a command.
    LaminatorScript modules{sim.engine()};
};

} // namespace

// Module 1 is checked with one "Rslam" behind the printer. Module 2, which the printer does not
// report, and index 5 send nothing. The printer itself sends a bare "Rslam" and is refused with
// LAM_EDEVICE, since no module 0 is set yet.
TEST_F(LaminatorTest, ValidityAndFallbackCodes)
{
    modules.setModule(1, true);
    struct Case {
        const char* what;
        int index;
        int rc;
        Commands sent;
    };
    const Case cases[] = {
        {"module 1", 1, TAVREL_RC_OK, {"Clam;1;Rslam"}},
        {"module 2 not reported", 2, TAVREL_RC_LAM_ENOCOM, {}},
        {"printer itself", 0, TAVREL_RC_LAM_EDEVICE, {"Rslam"}},
        {"index 5", 5, TAVREL_RC_EUNDEFINED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(module(static_cast<tavrel_laminator_index_e>(c.index)).checkValidity(kTimeoutMs), c.rc);
        EXPECT_EQ(commands(), c.sent);
    }

    // Reported by the printer but answering with an error: -40 behind the printer.
    sim.engine().setBit(tavsim::EX2, 23, true);
    // Waits past the freshness window, so the check reads the new status bit instead of the cached
    // status that lacks it.
    std::this_thread::sleep_for(std::chrono::milliseconds(TavConnectionIo::kStatusFreshMs + 30)); // cached status
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_2).checkValidity(kTimeoutMs), TAVREL_RC_LAM_ENOCOM);
    EXPECT_EQ(commands(), Commands{"Clam;2;Rslam"});

    // A module reached directly.
    modules.setModule(0, true);
    // Once module 0 is present, the direct check passes with a bare "Rslam".
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_DEVICE).checkValidity(kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(commands(), Commands{"Rslam"});

    // A deadline that has passed sends nothing; a printer that cannot be
    // reached answers the status read's code.
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_1).checkValidity(-1), TAVREL_RC_ETIMEOUT);
    EXPECT_TRUE(commands().empty());
    // With the simulated printer down, the check answers PRINTER_ENOCOM.
    sim.down();
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_1).checkValidity(kTimeoutMs), TAVREL_RC_PRINTER_ENOCOM);
}

// Each field's error stays in its own field and the chain still ends OK. The 22-character serial
// comes back as its first 15 characters, the error reply sets laminatedSides to LAM_ERROR, a
// non-number and an overflowing number both give LAM_EVALUE, and "175C" reads as 175. The reads go
// out in a fixed order after the validity check.
TEST_F(LaminatorTest, InfoOfAModule)
{
    modules.setModule(2, true);
    modules.setValue(2, "Rsn", "SERIAL-NUMBER-TOO-LONG");
    modules.setValue(2, "Rsa", "1");
    modules.setValue(2, "Rco;ls", "OPT NOT AVAILABLE"); // an error reply
    modules.setValue(2, "Rs;T1", "fast");                // not a number
    modules.setValue(2, "Rs;T2", "99999999999");         // beyond an int
    modules.setValue(2, "Rtr;T", "175C");                // leading digits count
    modules.setValue(2, "Ralt;1", "V");
    tavrel_laminator_info_s info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_2).getInfo(info, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_STREQ(info.firmwareVersion, "L2.01.07");
    EXPECT_STREQ(info.serialNumber, "SERIAL-NUMBER-T");
    EXPECT_STREQ(info.cpuSerialNumber, "C7F3A9");
    EXPECT_STREQ(info.zone, "EU");
    EXPECT_TRUE(info.standAloneMode);
    EXPECT_EQ(info.laminatedSides, TAVREL_RC_LAM_ERROR);
    EXPECT_EQ(info.insertedCards, 640);
    EXPECT_EQ(info.laminationMode, TAVREL_LAMINATOR_MODE_BOTH);
    EXPECT_FALSE(info.firstPatchSide);
    EXPECT_EQ(info.defaultFrontSpeed, TAVREL_RC_LAM_EVALUE);
    EXPECT_EQ(info.defaultBackSpeed, TAVREL_RC_LAM_EVALUE);
    EXPECT_EQ(info.defaultTemperature, 175);
    EXPECT_EQ(info.frontSpeedConfig, 10);
    EXPECT_EQ(info.backSpeedConfig, 11);
    EXPECT_EQ(info.frontTemperatureConfig, 12);
    EXPECT_EQ(info.backTemperatureConfig, 13);
    EXPECT_EQ(commands(), (Commands{"Clam;2;Rslam", "Clam;2;Rfv", "Clam;2;Rsn", "Clam;2;Rcpu", "Clam;2;Rzp",
                                    "Clam;2;Rsa", "Clam;2;Rco;ls", "Clam;2;Rco;ic", "Clam;2;Rslam;1", "Clam;2;Ralt;1",
                                    "Clam;2;Rs;T1", "Clam;2;Rs;T2", "Clam;2;Rtr;T", "Clam;2;Repss;ss1",
                                    "Clam;2;Repss;ss2", "Clam;2;Repss;st1", "Clam;2;Repss;st2"}));
    // The whole chain ran in one printer session.
    const Commands withSessions = sim.engine().commands(true);
    // Counts the "Psid;" commands that do not start with "Psid;0;"; exactly one such command must
    // appear across all 17 reads.
    EXPECT_EQ(std::count_if(withSessions.begin(), withSessions.end(),
                            [](const std::string& c) { return c.rfind("Psid;", 0) == 0 && c.rfind("Psid;0;", 0) != 0; }),
              1);
}

TEST_F(LaminatorTest, ChainStopsAtATimeOutOrALostLink)
{
    modules.setModule(1, true);
    // The "Rzp" reply is delayed 2500 ms, beyond the 1500 ms budget given below.
    Step slow;
    slow.delayMs = 2500;
    sim.engine().setStep("Clam;1;Rzp", slow);
    tavrel_laminator_info_s info;
    std::memset(&info, 0, sizeof info);
    // The chain stops at the zone read. Fields read before it keep their values; the zone and
    // flags stay as memset left them, the mode is UNKNOWN, and every number holds ETIMEOUT.
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_1).getInfo(info, 1500), TAVREL_RC_ETIMEOUT);
    EXPECT_EQ(commands(), (Commands{"Clam;1;Rslam", "Clam;1;Rfv", "Clam;1;Rsn", "Clam;1;Rcpu", "Clam;1;Rzp"}));
    EXPECT_STREQ(info.firmwareVersion, "L2.01.07");
    EXPECT_STREQ(info.serialNumber, "LM0012345");
    EXPECT_STREQ(info.cpuSerialNumber, "C7F3A9");
    EXPECT_STREQ(info.zone, "");
    EXPECT_FALSE(info.standAloneMode);
    EXPECT_EQ(info.laminationMode, TAVREL_LAMINATOR_MODE_UNKNOWN);
    EXPECT_FALSE(info.firstPatchSide);
    for (int value : {info.laminatedSides, info.insertedCards, info.defaultFrontSpeed, info.defaultBackSpeed,
                      info.defaultTemperature, info.frontSpeedConfig, info.backSpeedConfig,
                      info.frontTemperatureConfig, info.backTemperatureConfig})
        EXPECT_EQ(value, TAVREL_RC_ETIMEOUT);
    // Removes the delay, so the film chain below meets only the cut link.
    sim.engine().clearKnobs();

    Step cut;
    // Closing the link at "Rrt;qty" ends the film chain with PRINTER_ENOCOM. Capacity and
    // remaining take that code, buildAt stays empty, and the product code read earlier is kept.
    cut.closeWithoutReply = true;
    sim.engine().setStep("Clam;1;Rrt;qty", cut);
    tavrel_laminator_film_s film;
    std::memset(&film, 0, sizeof film);
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_1).getFilmInfo(film, kTimeoutMs), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(commands(), (Commands{"Clam;1;Rslam", "Clam;1;Rrt;label", "Clam;1;Rrt;zone", "Clam;1;Rrt;type",
                                    "Clam;1;Rrt;ref", "Clam;1;Rrt;qty"}));
    EXPECT_EQ(film.capacity, TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(film.remaining, TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_STREQ(film.buildAt, "");
    EXPECT_STREQ(film.productCode, "LF-500-250");
}

// The direct device is checked with a bare "Rslam". An 80-character label keeps its first 63
// characters, and the 13-character zone keeps its first seven.
TEST_F(LaminatorTest, FilmOfAModule)
{
    modules.setModule(0, true);
    const std::string longLabel(80, 'L');
    modules.setValue(0, "Rrt;label", longLabel);
    modules.setValue(0, "Rrt;zone", "NORTH-AMERICA");
    tavrel_laminator_film_s film;
    std::memset(&film, 0, sizeof film);
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_DEVICE).getFilmInfo(film, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(std::string(film.description), longLabel.substr(0, 63));
    EXPECT_STREQ(film.zone, "NORTH-A");
    EXPECT_EQ(film.type, TAVREL_LAMINATOR_FILM_CLEAR_PATCH_1_0);
    EXPECT_STREQ(film.productCode, "LF-500-250");
    EXPECT_EQ(film.capacity, 250);
    EXPECT_EQ(film.remaining, 120);
    EXPECT_STREQ(film.buildAt, "2020-09-13T12:26:40 GMT");
    EXPECT_STREQ(film.serialNumber, "FS0099");
    EXPECT_STREQ(film.internalCode, "M3-77");
    EXPECT_STREQ(film.batchNumber, "B2020-37");
    EXPECT_EQ(commands().front(), "Rslam");

    // A date of "0" leaves buildAt untouched, as "kept" shows. The type 516, which is not a known
    // film code, becomes NONE.
    modules.setValue(0, "Rrt;date", "0");
    modules.setValue(0, "Rrt;type", "516");
    std::strcpy(film.buildAt, "kept");
    EXPECT_EQ(module(TAVREL_LAMINATOR_INDEX_DEVICE).getFilmInfo(film, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_STREQ(film.buildAt, "kept");
    EXPECT_EQ(film.type, TAVREL_LAMINATOR_FILM_NONE);
}

// Each setter sends a validity check and then its command: speeds go to ss1 and ss2, temperatures
// to st1 and st2. A face of 7 goes out as st2, like the back face. Mode RV goes out with "Pslam",
// and a false first patch as "Palt;I".
TEST_F(LaminatorTest, Settings)
{
    modules.setModule(1, true);
    modules.setModule(0, true);
    TavLaminatorConnection& first = module(TAVREL_LAMINATOR_INDEX_1);
    EXPECT_EQ(first.setSpeed(TAVREL_FACE_FRONT, 12, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(first.setSpeed(TAVREL_FACE_BACK, 1, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(first.setTemp(TAVREL_FACE_FRONT, 20, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(first.setTemp(static_cast<tavrel_face_e>(7), 5, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(first.setMode(TAVREL_LAMINATOR_MODE_BOTH, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(first.setFirstPatch(false, kTimeoutMs), TAVREL_RC_OK);
    EXPECT_EQ(commands(), (Commands{"Clam;1;Rslam", "Clam;1;Pepss;ss1;12", "Clam;1;Rslam", "Clam;1;Pepss;ss2;1",
                                    "Clam;1;Rslam", "Clam;1;Pepss;st1;20", "Clam;1;Rslam", "Clam;1;Pepss;st2;5",
                                    "Clam;1;Rslam", "Clam;1;Pslam;RV", "Clam;1;Rslam", "Clam;1;Palt;I"}));
    // The script stores the written value, so a later read of st2 answers "5".
    EXPECT_EQ(modules.value(1, "Repss;st2"), "5");
    EXPECT_EQ(modules.value(1, "Ralt;1"), "V");

    // Values refused before anything but the validity check is sent.
    EXPECT_EQ(first.setSpeed(TAVREL_FACE_FRONT, 21, kTimeoutMs), TAVREL_RC_LAM_EVALUE);
    EXPECT_EQ(first.setTemp(TAVREL_FACE_BACK, 0, kTimeoutMs), TAVREL_RC_LAM_EVALUE);
    EXPECT_EQ(first.setMode(TAVREL_LAMINATOR_MODE_UNKNOWN, kTimeoutMs), TAVREL_RC_LAM_EVALUE);
    EXPECT_EQ(first.setMode(static_cast<tavrel_laminator_mode_e>(8), kTimeoutMs), TAVREL_RC_LAM_EVALUE);
    EXPECT_EQ(commands(), (Commands{"Clam;1;Rslam", "Clam;1;Rslam", "Clam;1;Rslam", "Clam;1;Rslam"}));

    // Replies other than OK.
    TavLaminatorConnection& direct = module(TAVREL_LAMINATOR_INDEX_DEVICE);
    EXPECT_EQ(direct.setFirstPatch(true, kTimeoutMs), TAVREL_RC_OK);
    // A true first patch goes out as "Palt;D".
    EXPECT_EQ(commands(), (Commands{"Rslam", "Palt;D"}));
    // The step matches commands by prefix. "ERROR LOCKED" gives LAM_ERROR; any other reply that is
    // not OK ("DONE", "SET", "1") gives LAM_EVALUE.
    sim.engine().setStep("Palt;", replyWith("ERROR LOCKED"));
    EXPECT_EQ(direct.setFirstPatch(true, kTimeoutMs), TAVREL_RC_LAM_ERROR);
    sim.engine().setStep("Palt;", replyWith("DONE"));
    EXPECT_EQ(direct.setFirstPatch(true, kTimeoutMs), TAVREL_RC_LAM_EVALUE);
    sim.engine().setStep("Pepss;", replyWith("SET"));
    EXPECT_EQ(direct.setSpeed(TAVREL_FACE_FRONT, 3, kTimeoutMs), TAVREL_RC_LAM_EVALUE);
    sim.engine().setStep("Pslam;", replyWith("1"));
    EXPECT_EQ(direct.setMode(TAVREL_LAMINATOR_MODE_EJECT, kTimeoutMs), TAVREL_RC_LAM_EVALUE);
}

TEST_F(LaminatorTest, FreeHelpers)
{
    // Empty replies, "ERROR X" and "OPT NOT PRESENT" count as errors; a bare "ERROR" does not.
    EXPECT_TRUE(tavrel::isReplyError(""));
    EXPECT_TRUE(tavrel::isReplyError("ERROR X"));
    EXPECT_TRUE(tavrel::isReplyError("OPT NOT PRESENT"));
    EXPECT_FALSE(tavrel::isReplyError("ERROR"));
    EXPECT_FALSE(tavrel::isReplyError("OK"));

    EXPECT_EQ(tavrel::getLaminationModeCmdValue(TAVREL_LAMINATOR_MODE_BACK_THEN_FRONT), "VR");
    EXPECT_EQ(tavrel::getLaminationModeCmdValue(static_cast<tavrel_laminator_mode_e>(-1)), "");
    // Mode codes must match case exactly: "rv" is unknown.
    EXPECT_EQ(tavrel::getLaminationModeFromCmdValue("VF"), TAVREL_LAMINATOR_MODE_BACK_THEN_FLIP);
    EXPECT_EQ(tavrel::getLaminationModeFromCmdValue("rv"), TAVREL_LAMINATOR_MODE_UNKNOWN);
    EXPECT_EQ(tavrel::getLaminationModeName(TAVREL_LAMINATOR_MODE_FRONT_THEN_FLIP), "Laminate front only, then flip");
    EXPECT_EQ(tavrel::getLaminationModeName(TAVREL_LAMINATOR_MODE_UNKNOWN), "Unknown or unsupported mode");
    // Out-of-range modes get an empty name, while UNKNOWN has a name of its own.
    EXPECT_EQ(tavrel::getLaminationModeName(static_cast<tavrel_laminator_mode_e>(8)), "");
    EXPECT_EQ(tavrel::validateLaminatorFilmType(515), TAVREL_LAMINATOR_FILM_ALT_HOLO_VARNISH);
    // Film codes that are not known, such as 0 and 499, become NONE, and NONE has an empty name.
    EXPECT_EQ(tavrel::validateLaminatorFilmType(0), TAVREL_LAMINATOR_FILM_NONE);
    EXPECT_EQ(tavrel::validateLaminatorFilmType(499), TAVREL_LAMINATOR_FILM_NONE);
    EXPECT_EQ(tavrel::getLaminatorFilmName(TAVREL_LAMINATOR_FILM_CLEAR_PATCH_1_0), "Clear Patch 1.0 Mil");
    EXPECT_EQ(tavrel::getLaminatorFilmName(TAVREL_LAMINATOR_FILM_ALT_FULL_0_6_HOLO), "Alt Full 0.6 Mil Gen Holo");
    EXPECT_EQ(tavrel::getLaminatorFilmName(TAVREL_LAMINATOR_FILM_NONE), "");
}

TEST(LaminatorOtherFamily, EveryOperationIsUnsupported)
{
    // A connection whose type parameter selects the second family, type 2; every laminator
    // operation on it answers EUNSUPPORTED.
    std::unique_ptr<Connection> kel(Connection::build("socket://127.0.0.1:9?type=kelvora", TAVREL_OPEN_MODE_DEFAULT));
    ASSERT_NE(kel, nullptr);
    ASSERT_EQ(kel->type(), 2);
    TavLaminatorConnection& lam = *kel->laminator().withIndex(TAVREL_LAMINATOR_INDEX_1);
    tavrel_laminator_info_s info{};
    tavrel_laminator_film_s film{};
    EXPECT_EQ(lam.checkValidity(100), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(lam.getInfo(info, 100), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(lam.getFilmInfo(film, 100), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(lam.setSpeed(TAVREL_FACE_FRONT, 5, 100), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(lam.setMode(TAVREL_LAMINATOR_MODE_BOTH, 100), TAVREL_RC_EUNSUPPORTED);
}

} // namespace TavLaminatorConnection_test
