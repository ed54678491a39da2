// A print job's settings on "model://" connections (no printer) and on the
// simulated printer: the storing rule and what a ribbon or a rewritable card
// brings with it, the four initialisations with their log lines, forced
// settings, positions, re-reading one setting and the printer's facts.
#include "peers/cups/FakeCups.h"
#include "peers/cups/PrivateCupsd.h"
#include "peers/tav/EngineIo.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/TavConnection.h"
#include "src/print/PrintSession.h"
#include "src/print/PrintSettings.h"
#include "src/settings/AllSettings.h"
#include "src/settings/SettingsManager.h"
#include "src/tavrel_p.h"
#include "support/FakeCupsRoot.h"
#include "support/LogCapture.h"
#include "support/PrintSessionDouble.h"
#include "support/TavSimulatedTest.h"
#include "tavrel/tavrel_cards.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using tavrel::PrintSettings;
using tavsim::TavPrinterEngine;

namespace {

std::unique_ptr<tavrel::Connection> modelConnection(tavrel_model_e model)
{
    const std::string name = model == TAVREL_MODEL_INVALID ? "No Such Model" : tavrel::Device::toString(model, true);
    std::unique_ptr<tavrel::Connection> c(tavrel::Connection::build("model://" + name, TAVREL_OPEN_MODE_DEFAULT));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

/// Print settings on a "model://" connection of their own.
struct ModelJob {
    // The connection is declared before the settings, so it is built first and can be passed as
    // *connection, and it is destroyed only after the settings that refer to it.
    explicit ModelJob(tavrel_model_e model) : connection(modelConnection(model)), settings(*connection) {}

    std::unique_ptr<tavrel::Connection> connection;
    PrintSettings settings;
};

// True when any line holds part as a substring, so a pattern only needs to match part of a line;
// an empty list gives false.
bool saw(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Logged lines carry a number and a bar before their text; this whole prefixed text is what the
// first test looks for to see that the rules ran when a ribbon entered.
constexpr const char* kRulesAtLevel3 = "7|Initializing SettingsRules with level 0x3";

} // namespace

TEST(PrintSettings, StoringARibbonOrACardBringsItsPrintingModeOnlyWhenItEnters)
{
    tavtest::LogCapture log;
    ModelJob job(TAVREL_MODEL_TAVREL_NORVANE_2);
    PrintSettings& s = job.settings;
    // A fresh PrintSettings counts as not initialised; clear() marks it initialised but stores
    // nothing.
    EXPECT_FALSE(s.isInitialised());
    s.clear();
    EXPECT_TRUE(s.isInitialised()) << "a cleared job stays empty";
    EXPECT_TRUE(s.isEmpty());
    // Reading the lines drains them, so the checks below only see lines logged after this point;
    // the later checks rely on the same draining.
    log.lines();

    // Entering: D2T2 and the rules at level 3, which fill the panels.
    EXPECT_FALSE(s.set(TAVSETTINGS_KEY_GRibbonType, std::string("NOT_A_RIBBON")));
    // A refused value does not put the key in the job, so the next store is still an entry.
    EXPECT_FALSE(s.hasKey(TAVSETTINGS_KEY_GRibbonType));
    // The first accepted ribbon is the entry: the test expects D2T2 as the printing mode, the
    // rules' level-3 log line, and keys recorded as written by the rules.
    ASSERT_TRUE(s.set(TAVSETTINGS_KEY_GRibbonType, std::string("RC_YMCKO")));
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "D2T2");
    EXPECT_TRUE(saw(log.lines(), kRulesAtLevel3));
    EXPECT_FALSE(s.GetKeysUpdatedByRules().empty());
    EXPECT_TRUE(s.hasKey(TAVSETTINGS_KEY_FOverlayManagement)) << "written by the panel rules";

    // Over the entry: the ribbon alone changes; a refused value changes nothing.
    ASSERT_TRUE(s.set(TAVSETTINGS_KEY_GPrintingMode, std::string("RW_2IN1")));
    // GetKeysUpdatedByRules hands back the job's own list, which can be cleared, so the emptiness
    // checked below shows that no rule ran for the second ribbon.
    s.GetKeysUpdatedByRules().clear();
    EXPECT_TRUE(s.set(TAVSETTINGS_KEY_GRibbonType, std::string("RM_KO")));
    // Values from a list must match exactly: "rm_ko" is refused and the stored RM_KO stays.
    EXPECT_FALSE(s.set(TAVSETTINGS_KEY_GRibbonType, std::string("rm_ko")));
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GRibbonType), "RM_KO");
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "RW_2IN1");
    EXPECT_FALSE(saw(log.lines(), "Initializing SettingsRules"));
    EXPECT_TRUE(s.GetKeysUpdatedByRules().empty());

    // A card entering sets RW_2IN1 and runs no rule; over the entry it changes alone.
    ASSERT_TRUE(s.remove(TAVSETTINGS_KEY_GPrintingMode));
    EXPECT_FALSE(s.remove(TAVSETTINGS_KEY_GPrintingMode));
    // WriteSetting takes the value as text and follows the same entry rule as set.
    ASSERT_TRUE(s.WriteSetting(TAVSETTINGS_KEY_GRwCard, "MBLUE"));
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "RW_2IN1");
    // With the card already in the job, storing another card must leave this D2T2 untouched.
    ASSERT_TRUE(s.set(TAVSETTINGS_KEY_GPrintingMode, std::string("D2T2")));
    EXPECT_TRUE(s.set(TAVSETTINGS_KEY_GRwCard, std::string("MBLACK")));
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "D2T2");
    EXPECT_FALSE(saw(log.lines(), "Initializing SettingsRules"));

    // After init_auto the card is in the job: storing it changes it alone,
    // until it is removed.
    s.init_auto();
    // The checks below need init_auto to have put GRwCard in the job for this model while keeping
    // D2T2, hence ASSERT rather than EXPECT.
    ASSERT_TRUE(s.hasKey(TAVSETTINGS_KEY_GRwCard));
    ASSERT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "D2T2");
    EXPECT_TRUE(s.set(TAVSETTINGS_KEY_GRwCard, std::string("MBLUE")));
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "D2T2");
    // The result is ignored. Once the key is gone, the next store is an entry again and brings
    // RW_2IN1 with it.
    s.remove(TAVSETTINGS_KEY_GRwCard);
    EXPECT_TRUE(s.set(TAVSETTINGS_KEY_GRwCard, std::string("MBLUE")));
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "RW_2IN1");
}

TEST(PrintSettings, OnlyPrintOptionsOfTheModelWithValuesItsRecordTakes)
{
    ModelJob job(TAVREL_MODEL_TAVREL_NORVANE_2);
    PrintSettings& s = job.settings;
    s.clear();
    // store is a captureless lambda that converts to a plain function pointer; value gives the
    // text expected afterwards, or null when the key must be absent.
    struct Case {
        const char* name;
        bool stored;
        bool (*store)(PrintSettings&);
        tavsettings_key_e key;
        const char* value; // afterwards; null: absent
    };
    // The cases run in order on one job, so a refused case sees what the case before it left: 20
    // is accepted and 21 refused, which leaves 20; "7" as text is accepted and a null text
    // refused, which leaves 7.
    const Case cases[] = {
        {"no print option", false, [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_Track1Data, std::string("x")); },
         TAVSETTINGS_KEY_Track1Data, nullptr},
        {"not offered by the model", false,
         [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_FSilverManagement, std::string("NOSILVER")); },
         TAVSETTINGS_KEY_FSilverManagement, nullptr},
        {"int in range", true, [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_IGTextRectErr, 20); },
         TAVSETTINGS_KEY_IGTextRectErr, "20"},
        {"int out of range", false, [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_IGTextRectErr, 21); },
         TAVSETTINGS_KEY_IGTextRectErr, "20"},
        {"int as text", true,
         [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_IGTextRectErr, static_cast<const char*>("7")); },
         TAVSETTINGS_KEY_IGTextRectErr, "7"},
        {"null text", false,
         [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_IGTextRectErr, static_cast<const char*>(nullptr)); },
         TAVSETTINGS_KEY_IGTextRectErr, "7"},
        {"bool of a list", true, [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_GCardPreloading, true); },
         TAVSETTINGS_KEY_GCardPreloading, "ON"},
        {"list texts are exact", false,
         [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_GCardPreloading, std::string("on")); },
         TAVSETTINGS_KEY_GCardPreloading, "ON"},
        {"refused before entering", false,
         [](PrintSettings& p) { return p.set(TAVSETTINGS_KEY_GInputTray, std::string("HOPPER")); },
         TAVSETTINGS_KEY_GInputTray, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.store(s), c.stored) << c.name;
        EXPECT_EQ(s.hasKey(c.key), c.value != nullptr) << c.name;
        if (c.value) {
            EXPECT_EQ(s.value(c.key), c.value) << c.name;
        }
    }
    // The typed readers parse the stored text: "7" reads as 7, and "ON", which a stored true
    // became, reads as true.
    EXPECT_EQ(s.intValue(TAVSETTINGS_KEY_IGTextRectErr), 7);
    EXPECT_TRUE(s.boolValue(TAVSETTINGS_KEY_GCardPreloading));
    // Two reads return the same record held by the job, not a fresh one each time.
    EXPECT_EQ(s.ReadSetting(TAVSETTINGS_KEY_GCardPreloading), &*s.ReadSetting(TAVSETTINGS_KEY_GCardPreloading));
    // GInputTray's store was refused on the cleared job, so no record exists for it and the read
    // gives null.
    EXPECT_EQ(s.ReadSetting(TAVSETTINGS_KEY_GInputTray), nullptr) << "the model's table is not consulted";

    // Availability is the model's whole table; validity its print options.
    EXPECT_TRUE(s.IsSettingAvailable(TAVSETTINGS_KEY_IGDuplexPreset));
    // IGDuplexPreset is in the model's table but is no print option, so it is available yet not
    // valid.
    EXPECT_FALSE(s.isKeyValid(TAVSETTINGS_KEY_IGDuplexPreset));
    EXPECT_FALSE(s.IsSettingAvailable(TAVSETTINGS_KEY_FSilverManagement));
    EXPECT_EQ(s.getDefaultValue(TAVSETTINGS_KEY_GInputTray), "PRINTER");
    // For a setting the model lacks, the default is empty text and getModelSetting returns a
    // record whose key is TAVSETTINGS_KEY_Unknown.
    EXPECT_EQ(s.getDefaultValue(TAVSETTINGS_KEY_FSilverManagement), "");
    EXPECT_EQ(s.getModelSetting(TAVSETTINGS_KEY_FSilverManagement).GetKey(), TAVSETTINGS_KEY_Unknown);
    EXPECT_EQ(s.getModelSetting(TAVSETTINGS_KEY_GInputTray).GetKey(), TAVSETTINGS_KEY_GInputTray);
    EXPECT_EQ(s.GetModel(), TAVREL_MODEL_TAVREL_NORVANE_2);
    // Without a printer there is no ribbon to report, and the answer is negative.
    EXPECT_LT(s.GetRibbonType(), 0) << "no printer, no ribbon";
}

TEST(PrintSettings, PositionsAndForcedSettings)
{
    ModelJob job(TAVREL_MODEL_TAVREL_NORVANE);
    PrintSettings& s = job.settings;
    s.clear();
    s.set(TAVSETTINGS_KEY_GInputTray, std::string("FEEDER"));
    s.set(TAVSETTINGS_KEY_Duplex, std::string("HORIZONTAL"));
    // GInputTray was stored first, yet Duplex comes first: positions follow the keys' own order,
    // not the order of insertion.
    ASSERT_EQ(s.count(), 2u);
    EXPECT_EQ(s.keyAt(0), TAVSETTINGS_KEY_Duplex) << "key order";
    EXPECT_EQ(s.keyAt(1), TAVSETTINGS_KEY_GInputTray);
    // Any position outside 0..count()-1, negative ones included, gives TAVSETTINGS_KEY_Unknown.
    for (const int index : {-1, 2, 1000})
        EXPECT_EQ(s.keyAt(index), TAVSETTINGS_KEY_Unknown) << index;
    EXPECT_TRUE(s.hasKeyAt(1));
    EXPECT_FALSE(s.hasKeyAt(-1));
    // An absent key reads as empty text and as 0.
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GOutputTray), "");
    EXPECT_EQ(s.intValue(TAVSETTINGS_KEY_GOutputTray), 0);

    s.clear();
    // Forced settings are name and text pairs kept apart from the keyed settings; one of them
    // alone is enough to make the job non-empty.
    s.setForcedSetting("IGDebugPrnFile", "OFF");
    EXPECT_FALSE(s.isEmpty()) << "forced settings alone";
    s.setForcedSetting("IGDebugImgFile", "ON");
    s.setForcedSetting("IGDebugFilePath", "/tmp/x");
    // Storing the same name again replaces its text, which reads back as "ON" below. Names are
    // case sensitive, so "igdebugprnfile" is a separate entry: five calls leave four entries.
    s.setForcedSetting("IGDebugPrnFile", "ON");
    s.setForcedSetting("igdebugprnfile", "case");
    ASSERT_EQ(s.forcedSettingsCount(), 4u);
    // Positions follow the byte order of the names, so uppercase names come first and
    // "igdebugprnfile" is last.
    const std::vector<std::string> order = {"IGDebugFilePath", "IGDebugImgFile", "IGDebugPrnFile", "igdebugprnfile"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.forcedSettingKey(i), order[static_cast<std::size_t>(i)]);
    EXPECT_EQ(s.forcedSetting("IGDebugPrnFile"), "ON");
    // Positions past the end, and negative ones, give empty text.
    EXPECT_EQ(s.forcedSettingKey(4), "");
    EXPECT_EQ(s.forcedSettingKey(-1), "");
    // hasForcedSetting takes either a position or a name; std::size_t{3} selects the position
    // overload.
    EXPECT_TRUE(s.hasForcedSetting(std::size_t{3}));
    EXPECT_FALSE(s.hasForcedSetting(std::size_t{4}));
    // Removal answers true only while the name is present; afterwards the name is gone and reads
    // as empty text.
    EXPECT_TRUE(s.removeForcedSetting("igdebugprnfile"));
    EXPECT_FALSE(s.removeForcedSetting("igdebugprnfile"));
    EXPECT_FALSE(s.hasForcedSetting("igdebugprnfile"));
    EXPECT_EQ(s.forcedSetting("igdebugprnfile"), "");

    // Every initialisation starts from scratch.
    s.init_auto();
    EXPECT_EQ(s.forcedSettingsCount(), 0u);
}

TEST(PrintSettings, DefaultsDuplexAndRules)
{
    // count is the size of the job after init_auto; for the invalid model the table is empty and
    // Duplex is the only key.
    struct Case {
        tavrel_model_e model;
        const char* duplex;
        std::size_t count; // print options of the model (the empty table: Duplex alone)
    };
    const Case cases[] = {
        {TAVREL_MODEL_TAVREL_NORVANE_2, "HORIZONTAL", 97},
        {TAVREL_MODEL_TAVREL_PELMAR, "NONE", 46},
        {TAVREL_MODEL_INVALID, "HORIZONTAL", 1},
    };
    // Each case builds its own connection and job, so nothing carries over between models.
    for (const Case& c : cases) {
        ModelJob job(c.model);
        PrintSettings& s = job.settings;
        s.init_auto();
        EXPECT_TRUE(s.isInitialised());
        // Duplex is HORIZONTAL for NORVANE_2 and for the invalid model, and NONE for PELMAR.
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_Duplex), c.duplex) << c.model;
        EXPECT_EQ(s.count(), c.count) << c.model;
        if (c.model == TAVREL_MODEL_INVALID) {
            // The empty record takes any text, yet Duplex is no print setting.
            EXPECT_EQ(s.ReadSetting(TAVSETTINGS_KEY_Duplex)->GetKey(), TAVSETTINGS_KEY_Unknown);
            EXPECT_FALSE(s.set(TAVSETTINGS_KEY_Duplex, std::string("NONE")));
            // The invalid model has no defaults to compare with, so the per-key loop is skipped.
            continue;
        }
        // Every print option of the model, at its default but Duplex.
        for (int i = 0; i < static_cast<int>(s.count()); ++i) {
            const tavsettings_key_e key = s.keyAt(i);
            EXPECT_TRUE(s.isKeyValid(key)) << key;
            if (key != TAVSETTINGS_KEY_Duplex) {
                EXPECT_EQ(s.value(key), s.getModelSetting(key).GetDefaultConstCharValue()) << key;
            }
        }
    }
}

TEST(PrintSettings, RibbonInitialisation)
{
    tavtest::LogCapture log(TAVREL_LOG_INFO);
    ModelJob job(TAVREL_MODEL_TAVREL_NORVANE_2);
    PrintSettings& s = job.settings;

    // This forced setting is expected to disappear: the initialisation starts the job again from
    // nothing.
    s.setForcedSetting("x", "y");
    // A KO ribbon gives RM_KO, D2T2 and HORIZONTAL, and logs nothing at info level or above.
    EXPECT_TRUE(s.init_with_ribbon(tavrel::Ribbon::KO));
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GRibbonType), "RM_KO");
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "D2T2");
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_Duplex), "HORIZONTAL");
    EXPECT_EQ(s.forcedSettingsCount(), 0u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});

    struct Case {
        int type;
        std::vector<std::string> lines;
    };
    // -1 logs only the warning. 12345 first logs that the value is invalid, then the same warning
    // naming -1, so an unknown value is reported as -1.
    const Case cases[] = {
        {-1, {"4|Could not set ribbon -1 the GRibbonType setting will be left empty"}},
        {12345,
         {"3|Invalid ribbon value: 12345", "4|Could not set ribbon -1 the GRibbonType setting will be left empty"}},
    };
    // Both failures run on the job the successful init left; each time GRibbonType must end up
    // absent while the printing mode and Duplex keep their values.
    for (const Case& c : cases) {
        EXPECT_FALSE(s.init_with_ribbon(static_cast<tavrel::Ribbon::Type>(c.type)));
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_FALSE(s.hasKey(TAVSETTINGS_KEY_GRibbonType));
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "D2T2") << "the rest of the job stays";
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_Duplex), "HORIZONTAL");
    }
}

TEST(PrintSettings, RewritableCardInitialisation)
{
    tavtest::LogCapture log(TAVREL_LOG_INFO);
    {
        ModelJob job(TAVREL_MODEL_TAVREL_NORVANE_2);
        PrintSettings& s = job.settings;
        // A card gives the rewritable printing mode and no log line; Duplex comes out as NONE,
        // unlike the HORIZONTAL given for a ribbon.
        EXPECT_TRUE(s.init_with_rw_card(tavrel::GRwCard_MBLUE));
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_GRwCard), "MBLUE");
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "RW_2IN1");
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_Duplex), "NONE") << "Duplex is not enabled";
        EXPECT_EQ(log.lines(), std::vector<std::string>{});

        // An unknown card: its text is empty, hence the two blanks.
        EXPECT_FALSE(s.init_with_rw_card(static_cast<tavrel::GRwCard>(7)));
        EXPECT_EQ(log.lines(), std::vector<std::string>{
                                   "4|Could not set rw card type  the GRwCard setting will be left empty"});
        EXPECT_FALSE(s.hasKey(TAVSETTINGS_KEY_GRwCard));
        // The failed init removes the card, but the printing mode from the earlier init stays
        // RW_2IN1.
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_GPrintingMode), "RW_2IN1");
    }
    ModelJob plain(TAVREL_MODEL_TAVREL_NORVANE); // no GRwCard, no printing mode
    // This model has no GRwCard setting, so the init fails and its warning names the card's text,
    // MBLUE.
    EXPECT_FALSE(plain.settings.init_with_rw_card(tavrel::GRwCard_MBLUE));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "4|Could not set rw card type MBLUE the GRwCard setting will be left empty"});
    EXPECT_FALSE(plain.settings.hasKey(TAVSETTINGS_KEY_GPrintingMode));
    // The ribbon is present although the card could not be set.
    EXPECT_TRUE(plain.settings.hasKey(TAVSETTINGS_KEY_GRibbonType)) << "the rest of the job stays";
}

TEST(PrintSettings, SyncWithoutPrinterTakesTheModelDefault)
{
    ModelJob job(TAVREL_MODEL_TAVREL_NORVANE_2);
    PrintSettings& s = job.settings;
    s.init_auto();
    // HOPPER is accepted after init_auto, so the sync below has a value to overwrite.
    ASSERT_TRUE(s.set(TAVSETTINGS_KEY_GOutputTray, std::string("HOPPER")));
    // Without a printer, sync takes the model's default: HOPPER becomes PRINTER.
    s.sync(TAVSETTINGS_KEY_GOutputTray);
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GOutputTray), "PRINTER");
    s.remove(TAVSETTINGS_KEY_GInputTray);
    // A key removed from the job comes back through sync.
    s.sync(TAVSETTINGS_KEY_GInputTray);
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GInputTray), "PRINTER") << "a synced key enters the job";
    // Track1Data is no print option, so syncing it adds nothing.
    s.sync(TAVSETTINGS_KEY_Track1Data);
    EXPECT_FALSE(s.hasKey(TAVSETTINGS_KEY_Track1Data));
}

// ---- From the driver stores ----

TEST(PrintSettingsDriver, EveryPrintSettingFromTheQueueAndItsFolder)
{
    // The temporary folder holds the queue's PPD, built from the model's own options.
    tavtest::TempDir dir;
    tavtest::cups::FakeQueue q1 =
        tavtest::cups::makerQueue("Q1", "Obrisa CUPS 1.0", "socket://10.0.0.5:9100", "3");
    q1.ppd = dir.file("obrisa.ppd");
    ASSERT_TRUE(tavtest::writeText(q1.ppd, tavtest::cups::PrivateCupsd::ppdText(
                                               "Obrisa CUPS 1.0", tavtest::cups::modelPpdOptions(TAVREL_MODEL_TAVREL_OBRISA))));
    // The queue offers a ribbon the model accepts and a resolution it refuses, so both outcomes of
    // reading a queue option are seen.
    q1.option("GRibbonType", "RC_YMCKI");
    q1.option("Resolution", "DPI300"); // the model prints at 600 dpi only
    // The lambda runs against a fake CUPS root and receives the path of its log file, which is
    // searched at the end.
    tavtest::inFakeCupsRoot({q1}, [](const std::string& log) {
        {
            tavrel::SettingsManager driver;
            ASSERT_TRUE(driver.Initialize("Q1", nullptr));
            // This value goes to the queue's folder store, which the print settings read together
            // with the queue's options.
            ASSERT_TRUE(driver.WriteSetting(TAVSETTINGS_KEY_BUvBrightness, "14"));
        }
        // The print settings are built on a direct connection named after the queue.
        std::unique_ptr<tavrel::Connection> queue(tavrel::Connection::build("Q1", TAVREL_OPEN_MODE_DIRECT));
        ASSERT_NE(queue, nullptr);
        PrintSettings s(*queue);
        s.setForcedSetting("x", "y");
        // The driver init also clears forced settings, and it fills in all 86 print settings
        // counted below.
        EXPECT_TRUE(s.init_from_driver());
        EXPECT_TRUE(s.isInitialised());
        EXPECT_EQ(s.forcedSettingsCount(), 0u);
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_GRibbonType), "RC_YMCKI") << "from the queue";
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_BUvBrightness), "14") << "from the folder";
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_Resolution), "DPI600") << "a value the model refuses keeps the default";
        EXPECT_EQ(s.count(), 86u);
        // No "Could not read setting" line: every print setting was found in one of the stores.
        EXPECT_EQ(tavtest::readAll(log).find("Could not read setting"), std::string::npos);
    });
}

TEST(PrintSettingsDriver, WithoutDriverStoresEverySettingKeepsItsDefault)
{
    // There is no queue at all, so every read from the driver stores fails.
    tavtest::inFakeCupsRoot({}, [](const std::string& log) {
        ModelJob job(TAVREL_MODEL_TAVREL_PELMAR);
        PrintSettings& s = job.settings;
        // The init reports failure, but the job is still filled with defaults.
        EXPECT_FALSE(s.init_from_driver());
        const std::vector<std::string> lines = tavtest::readLines(log);
        // One line per print setting: information for those with a single
        // allowed value, the four free-text settings among them (an empty
        // allowed-values text is one allowed value, the empty text), a
        // warning for the others.
        const std::string single = " but it only has a single possible value";
        std::vector<std::string> infos;
        std::size_t warnings = 0;
        for (const std::string& line : lines) {
            // rfind(prefix, 0) == 0 is a starts-with test: only lines with the 6| prefix that also
            // contain the single-value text count as information.
            if (line.rfind("6|Could not read setting ", 0) == 0 && line.find(single) != std::string::npos)
                infos.push_back(line);
            else if (line.find("Could not read setting") != std::string::npos)
                warnings += line.rfind("4|", 0) == 0;
        }
        std::vector<std::string> expected;
        // These six names, in this order, are the settings expected to have a single allowed
        // value.
        for (const char* name : {"Duplex", "IFBlackCustom", "IFOverlayCustom", "IFTextRegion", "IGBlackSub", "Resolution"})
            expected.push_back(std::string("6|Could not read setting ") + name + single);
        EXPECT_EQ(infos, expected);
        // Information lines plus warnings equal the number of settings, so each print setting logs
        // exactly one line.
        EXPECT_EQ(infos.size() + warnings, s.count());
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "4|Could not read setting GRibbonType the default value will be used instead"),
                  lines.end());
        // GRibbonType could not be read and keeps its default.
        EXPECT_EQ(s.value(TAVSETTINGS_KEY_GRibbonType), s.getDefaultValue(TAVSETTINGS_KEY_GRibbonType));
    });
}

// ---- On the simulated printer ----

TEST(PrintSettingsPrinter, PrinterFactsComeFromTheStatusFlags)
{
    struct Case {
        bool flip, jis, rw;
    };
    // The three cases together give each flag both values.
    for (const Case c : {Case{true, false, true}, Case{false, true, false}, Case{true, true, true}}) {
        TavPrinterEngine printer;
        // Bits 20, 6 and 16 of the simulator's CFG status carry flip, jis and rw; the checks below
        // pair them that way.
        printer.setBit(tavsim::CFG, 20, c.flip);
        printer.setBit(tavsim::CFG, 6, c.jis);
        printer.setBit(tavsim::CFG, 16, c.rw);
        std::unique_ptr<tavrel::TavConnection> connection(
            tavrel::TavConnection::build(std::make_unique<tavsim::EngineIo>(printer, "?modelId=35")));
        PrintSettings s(*connection);
        // Each output starts as the opposite of its expected value, so an output that
        // GetPrinterOptions never wrote would fail its check.
        bool flip = !c.flip, jis = !c.jis, rw = !c.rw;
        ASSERT_TRUE(s.GetPrinterOptions(flip, jis, rw));
        EXPECT_EQ(flip, c.flip);
        EXPECT_EQ(jis, c.jis);
        EXPECT_EQ(rw, c.rw);
    }
}

TEST(PrintSettingsPrinter, AStatusThatCannotBeReadLeavesTheFactsAlone)
{
    TavPrinterEngine printer;
    // Every exchange with the engine is closed, so the status cannot be read.
    printer.setStep(TavPrinterEngine::kAll, tavtest::closed());
    std::unique_ptr<tavrel::TavConnection> connection(
        tavrel::TavConnection::build(std::make_unique<tavsim::EngineIo>(printer, "?modelId=35")));
    PrintSettings s(*connection);
    bool flip = true, jis = false, rw = true;
    // The read fails, and each output keeps the value it had before the call.
    EXPECT_FALSE(s.GetPrinterOptions(flip, jis, rw));
    EXPECT_TRUE(flip);
    EXPECT_FALSE(jis);
    EXPECT_TRUE(rw);
}

namespace {

/// A handle on the simulated printer whose print session holds the real print
/// settings, made on demand and not yet initialised.
struct SimulatedPrintJob {
    // Installs a builder so that every print session made from here on is a PrintSessionDouble,
    // opens a context on the simulator and asks for its print session. If either step fails,
    // session stays null, which each test checks first.
    SimulatedPrintJob()
    {
        tavrel::PrintSession::setBuilder([](tavrel::Connection& c) -> tavrel::PrintSession* {
            return new tavtest::PrintSessionDouble(c);
        });
        ctx = tavrel_open(sim.uri("?type=tavrel&modelId=35").c_str());
        if (ctx != nullptr && _tavrel_ensure_print_session(ctx))
            session = tavrel::Context::fromHandle(ctx)->printSession();
    }
    // Closes the context before the builder is reset, so that sessions made afterwards use the
    // default builder again. The destructor body runs before the members are destroyed, so the
    // simulator still exists when the context closes.
    ~SimulatedPrintJob()
    {
        tavrel_close(ctx);
        tavrel::PrintSession::setBuilder(nullptr);
    }

    tavsim::TavPrinterSimulator sim;
    tavrel_t* ctx = nullptr;
    tavrel::PrintSession* session = nullptr;
};

} // namespace

TEST(PrintSettingsPrinter, ATraySetterResyncsItsSetting)
{
    SimulatedPrintJob job;
    ASSERT_NE(job.session, nullptr);
    tavrel_t* ctx = job.ctx;
    tavrel::PrintSession* session = job.session;
    PrintSettings& s = session->settings();

    struct Case {
        const char* name;
        int (*set)(tavrel_t*);
        tavsettings_key_e key;
        const char* value; // the printer's code read back as the model's text
    };
    // Each setter is given the library's tray constant; value is the text the model's setting
    // shows once the printer's code has been read back.
    const Case cases[] = {
        {"input", [](tavrel_t* c) { return tavrel_set_input_tray(c, TAVREL_INTRAY_FEEDER); }, TAVSETTINGS_KEY_GInputTray,
         "FEEDER"},
        {"output", [](tavrel_t* c) { return tavrel_set_output_tray(c, TAVREL_OUTTRAY_STANDARD); },
         TAVSETTINGS_KEY_GOutputTray, "HOPPER"},
        {"error", [](tavrel_t* c) { return tavrel_set_error_tray(c, TAVREL_OUTTRAY_STANDARD); },
         TAVSETTINGS_KEY_GRejectBox, "HOPPER"},
    };
    for (const Case& c : cases) {
        // Every tray starts at the model's default.
        ASSERT_EQ(s.value(c.key), "PRINTER") << c.name << ": the model's default first";
        // A weak pointer to the prepared execution data, taken before the setter; once it has
        // expired, the setter has dropped that data.
        std::weak_ptr<tavrel::PrintExecutionData> prepared = session->executionData();
        ASSERT_EQ(c.set(ctx), 0) << c.name;
        EXPECT_EQ(s.value(c.key), c.value) << c.name;
        EXPECT_TRUE(prepared.expired()) << c.name;
    }
    // A tray the model's setting refuses leaves the job as it was.
    ASSERT_EQ(tavrel_set_input_tray(ctx, TAVREL_INTRAY_BEZEL), 0);
    EXPECT_EQ(job.sim.engine().setting("Rcim;1;1;1"), "I");
    EXPECT_EQ(s.value(TAVSETTINGS_KEY_GInputTray), "FEEDER");
}

// Settings never initialised are initialised before the tray is read back:
// initialised later, at their first use, they would start afresh and lose it.
TEST(PrintSettingsPrinter, ATraySetterOnSettingsNeverInitialisedKeepsTheTrayRead)
{
    SimulatedPrintJob job;
    ASSERT_NE(job.session, nullptr);
    // The test relies on the session's settings never having been initialised when the tray is
    // set.
    ASSERT_FALSE(job.session->printSettings().isInitialised());
    ASSERT_EQ(tavrel_set_input_tray(job.ctx, TAVREL_INTRAY_FEEDER), 0);
    const char* tray = nullptr;
    // The tray is read back as text through the public C API.
    ASSERT_TRUE(tavrel_print_get_setting(job.ctx, TAVSETTINGS_KEY_GInputTray, &tray));
    EXPECT_STREQ(tray, "FEEDER");
    // The model's defaults came first.
    const char* output = nullptr;
    // The output tray shows the model's default, so the initialisation happened before the tray
    // was read back and was not run again afterwards.
    ASSERT_TRUE(tavrel_print_get_setting(job.ctx, TAVSETTINGS_KEY_GOutputTray, &output));
    EXPECT_STREQ(output, "PRINTER");
}
