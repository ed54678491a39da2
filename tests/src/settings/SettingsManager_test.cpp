// The settings manager for a model (no-op stores), for a CUPS queue over the
// fake CUPS library in a private root (CUPS, configuration and single-file
// stores, facts from the printer-information cache), and for a simulated
// printer reached by URI (its printer store once selected).
#include "src/settings/SettingsManager.h"

#include "peers/cups/FakeCups.h"
#include "peers/cups/PrivateCupsd.h"
#include "src/com/Context.h"
#include "src/ribbons/Ribbons.h"
#include "src/settings/SettingsUtils.h"
#include "support/FakeCupsRoot.h"
#include "support/LogCapture.h"
#include "support/PrivateRoot.h"
#include "support/TavSimulatedTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace SettingsManager_test {

using namespace tavrel;
using tavtest::cups::FakeQueue;
using tavtest::cups::fakeCalls;
using tavtest::cups::fakeRecord;
using tavtest::readAll;
using tavtest::writeText;

namespace {

#define K(name) TAVSETTINGS_KEY_##name

constexpr auto kCornerite = TAVREL_MODEL_TAVREL_JT_CORNERITE; // 31
constexpr auto kObrisa = TAVREL_MODEL_TAVREL_OBRISA;          // 45, brand OST, "/opt/tavrel"
const std::string kFolder = "/etc/printers/Q1";

using tavtest::contains;

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

/// The lines of the captured log since the last look.
std::vector<std::string> logLines(const std::string& log, std::size_t& seen)
{
    const std::vector<std::string> all = tavtest::readLines(log);
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
}

/// Queue Q1, an Obrisa, with the driver's PPD (every CUPS setting at its default).
FakeQueue obrisaQueue(const tavtest::TempDir& dir, const std::string& state = "3")
{
    FakeQueue q = tavtest::cups::makerQueue("Q1", "Obrisa CUPS 1.0", "socket://10.0.0.5:9100", state);
    q.ppd = dir.file("obrisa.ppd");
    EXPECT_TRUE(writeText(q.ppd, tavtest::cups::PrivateCupsd::ppdText(
                                     "Obrisa CUPS 1.0", tavtest::cups::modelPpdOptions(kObrisa))));
    return q;
}

} // namespace

TEST(ModelManager, HoldsTheModelsDefaultsBehindNoOpStores)
{
    tavtest::LogCapture log;
    SettingsManager m;
    m.Initialize(kCornerite);
    const SettingsTable& table = AllSettings::ByModel(kCornerite);

    EXPECT_EQ(m.GetPrinterName(), std::string("model://") + tavrel_get_model_name(kCornerite));
    EXPECT_EQ(m.GetModel(), kCornerite);
    EXPECT_EQ(m.GetTavConnection(), nullptr);
    ASSERT_EQ(m.GetCollectionSize(), table.size());
    EXPECT_EQ(m.GetKey(0), table.begin()->first);
    EXPECT_EQ(m.GetKey(m.GetCollectionSize() - 1), table.rbegin()->first);
    EXPECT_EQ(m.GetKey(m.GetCollectionSize()), K(Unknown));

    // Every value at its default (the overlay bitmaps' constant ones), but
    // Duplex, set before the rules ran at every level.
    for (const auto& [key, entry] : table) {
        const std::string expected = key == K(Duplex) ? "HORIZONTAL" : entry.GetDefaultConstCharValue();
        EXPECT_EQ(m.GetSetting(key)->GetValue(), expected) << entry.GetKeyName();
    }
    EXPECT_GT(m.GetSetting(K(IOverlayCustomContentIso))->GetValue().size(), 100000u);
    EXPECT_TRUE(has(log.lines(), "7|Initializing SettingsRules with level 0xFFFF"));

    // The no-op stores carry print options only, and touch nothing.
    EXPECT_TRUE(m.IsReadable(K(FColorBrightness)));
    EXPECT_TRUE(m.IsWritable(K(FColorBrightness)));
    EXPECT_FALSE(m.IsReadable(K(IOverlayCustomContentIso)));
    EXPECT_FALSE(m.IsWritable(K(IOverlayCustomContentIso)));
    EXPECT_FALSE(m.IsReadable(K(GPrintingMode))) << "not held";
    EXPECT_EQ(m.ReadSetting(K(FColorBrightness)), m.GetSetting(K(FColorBrightness)));
    EXPECT_EQ(m.ReadSetting(K(IOverlayCustomContentIso)), nullptr);
    EXPECT_TRUE(m.Pull());
    EXPECT_TRUE(m.Push());
    EXPECT_TRUE(m.Sync());

    // Nothing cached for a model: no ribbon, no printer facts, no update flag.
    bool flip = true, jis = true, rw = true;
    EXPECT_EQ(m.GetRibbonType(), -1);
    EXPECT_FALSE(m.GetPrinterOptions(flip, jis, rw));
    EXPECT_TRUE(flip && jis && rw) << "untouched";
    EXPECT_FALSE(m.CheckIfUpdatedByDrv());

    // A second initialisation by model keeps the stores and starts again.
    m.GetSetting(K(FColorBrightness))->SetValue("3");
    m.Initialize(kCornerite);
    EXPECT_EQ(m.GetSetting(K(FColorBrightness))->GetValue(), "10");
}

TEST(ModelManager, WritesAreCheckedByTheRecord)
{
    SettingsManager m;
    m.Initialize(kCornerite);
    tavtest::LogCapture log;
    struct Case {
        tavsettings_key_e key;
        std::string value;
        bool written;
        std::string after;
        std::string line;
    } cases[] = {
        {K(FColorBrightness), "15", true, "15", "8|Setting 21 is compatible"},
        {K(FColorBrightness), "25", false, "15", "8|Setting 21 is compatible"}, // beyond the bounds
        {K(GInputTray), "FEEDER", false, "PRINTER", "8|Setting 44 is compatible"},
        {K(IOverlayCustomContentIso), "x", false, "", "4|Setting 122 is not compatible"}, // no store
        {K(GPrintingMode), "D2T2", false, "", "4|Setting 54 is not compatible"},           // not held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SettingsUtils::keyToString(c.key) + (" " + c.value));
        EXPECT_EQ(m.WriteSetting(c.key, c.value), c.written);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        if (!c.after.empty()) {
            EXPECT_EQ(m.GetSetting(c.key)->GetValue(), c.after);
        }
    }
    EXPECT_TRUE(m.WriteBoolSetting(K(FPageRotate180), true));
    EXPECT_EQ(m.GetSetting(K(FPageRotate180))->GetValue(), "ON");
    EXPECT_TRUE(m.WriteIntSetting(K(IGTextRectErr), 7));
    EXPECT_EQ(m.GetSetting(K(IGTextRectErr))->GetValue(), "7");
    EXPECT_FALSE(m.WriteIntSetting(K(IGTextRectErr), 21));
    EXPECT_EQ(m.GetSetting(K(IGTextRectErr))->GetValue(), "7");
}

// A value a setting may not hold is refused where it enters, the old value
// kept; tab, line feed, carriage return, quotes and '<' are text.
TEST(ModelManager, ValuesNoDocumentCouldCarryAreRefused)
{
    SettingsManager m;
    m.Initialize(kCornerite);
    ASSERT_TRUE(m.WriteSetting(K(IBBlackCustom), "old"));
    tavtest::LogCapture log;
    const std::string carried = "a\tb\nc\rd\"'<e&\xe2\x82\xac";
    struct Case {
        std::string value;
        std::string line; // "" when taken
    } cases[] = {
        {"a\xff" "b", "3|The value of IBBlackCustom is refused: it holds a byte an XML document cannot carry"},
        {"a\x01", "3|The value of IBBlackCustom is refused: it holds a byte an XML document cannot carry"},
        {std::string(SettingsManager::kMaxValueBytes + 1, 'v'),
         "3|The value of IBBlackCustom is refused: 3145729 bytes, longer than 3145728"},
        {std::string(SettingsManager::kMaxValueBytes, 'v'), ""},
        {carried, ""},
    };
    std::string held = "old";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.value.substr(0, 8)));
        log.lines();
        EXPECT_EQ(m.WriteSetting(K(IBBlackCustom), c.value), c.line.empty());
        held = c.line.empty() ? c.value : held;
        EXPECT_TRUE(m.GetSetting(K(IBBlackCustom))->GetValue() == held);
        const std::vector<std::string> errors = log.linesWith("3|");
        EXPECT_EQ(errors, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }

    // What it took exports into a document that imports back.
    SettingsManager back;
    back.Initialize(kCornerite);
    ASSERT_TRUE(back.Import(m.Export({}), nullptr));
    EXPECT_EQ(back.GetSetting(K(IBBlackCustom))->GetValue(), carried);
}

TEST(QueueManager, ANameWithoutQueueLeavesTheManagerFree)
{
    tavtest::inFakeCupsRoot({}, [](const std::string& log) {
        std::size_t seen = 0;
        SettingsManager m;
        EXPECT_FALSE(m.Initialize("Nope", nullptr));
        EXPECT_EQ(m.GetModel(), TAVREL_MODEL_INVALID);
        EXPECT_EQ(m.GetCollectionSize(), 0u);
        EXPECT_TRUE(has(logLines(log, seen), "3|No settings found for model 0"));
        EXPECT_FALSE(tavtest::exists("/etc/printers/Nope")) << "no store was made";
        // Without stores the manager may still be initialised.
        m.Initialize(kCornerite);
        EXPECT_TRUE(m.IsWritable(K(FColorBrightness)));
    });
}

TEST(QueueManager, ReadsAndWritesTheQueueAndItsFolder)
{
    tavtest::TempDir dir;
    FakeQueue q1 = obrisaQueue(dir);
    q1.option("GRibbonType", "RC_YMCKI");
    tavtest::inFakeCupsRoot({q1}, [](const std::string& log) {
        std::size_t seen = 0;
        SettingsManager m;
        ASSERT_TRUE(m.Initialize("Q1", nullptr));
        EXPECT_EQ(m.GetModel(), kObrisa);
        EXPECT_EQ(m.GetPrinterName(), "Q1");
        EXPECT_EQ(m.GetCollectionSize(), AllSettings::ByModel(kObrisa).size());
        EXPECT_EQ(readAll(kFolder + "/brand.info"), Brand(Brand::OST).brandName());

        // DRIVER is selected: CUPS, then the files; never the printer.
        EXPECT_TRUE(m.IsReadable(K(GRibbonType)));
        EXPECT_TRUE(m.IsReadable(K(BUvBrightness))) << "PRN, DRVP, CONF: the configuration file";
        EXPECT_TRUE(m.IsReadable(K(IBUvContent))) << "a single file";
        const int dests = fakeCalls("cupsGetNamedDest");
        ASSERT_NE(m.ReadSetting(K(GRibbonType)), nullptr);
        EXPECT_EQ(m.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCKI");
        EXPECT_EQ(fakeCalls("cupsGetNamedDest") - dests, 1);

        // A second initialisation changes nothing.
        logLines(log, seen);
        EXPECT_FALSE(m.Initialize("Q1", nullptr));
        EXPECT_TRUE(has(logLines(log, seen), "3|Trying to initialize a second time: initialization will fail"));
        EXPECT_EQ(m.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCKI");

        // Writes go where reads come from: a CUPS setting into the PPD, a file
        // setting into its file.
        ASSERT_TRUE(m.WriteSetting(K(GRibbonType), "RC_YMCKK"));
        EXPECT_TRUE(contains(fakeRecord("ppd"), "\n*DefaultGRibbonType: RC_YMCKK\n"));
        ASSERT_TRUE(m.WriteSetting(K(BUvBrightness), "14"));
        EXPECT_EQ(readAll(kFolder + "/PrintSettings.tavopt"), "BUvBrightness\n14\n");
        ASSERT_TRUE(m.WriteSetting(K(IFUvContent), "QUJD"));
        EXPECT_EQ(readAll(kFolder + "/uvCustom"), "ABC");
        ASSERT_TRUE(m.WriteSetting(K(PrinterIsManaged), "0"));
        ASSERT_TRUE(m.WriteSetting(K(srvAddress), "127.0.0.1:9"));

        // A pull reads everything; the missing single file gives its default.
        m.GetSetting(K(BUvBrightness))->SetValue("3");
        m.GetSetting(K(IBUvContent))->SetValue("QUJD");
        m.GetSetting(K(IFUvContent))->SetValue("");
        logLines(log, seen);
        EXPECT_TRUE(m.Pull());
        const std::vector<std::string> lines = logLines(log, seen);
        EXPECT_TRUE(has(lines, "4|Couldn't obtain data setting IBUvContent, using default value instead"));
        EXPECT_FALSE(contains(readAll(log), "Pull: error")) << readAll(log);
        EXPECT_EQ(m.GetSetting(K(IBUvContent))->GetValue(), "");
        EXPECT_EQ(m.GetSetting(K(IFUvContent))->GetValue(), "QUJD");
        EXPECT_EQ(m.GetSetting(K(BUvBrightness))->GetValue(), "14");
        EXPECT_EQ(m.GetSetting(K(Resolution))->GetValue(), "DPI600");
        EXPECT_EQ(m.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCKI") << "the option still hides the default";
    });
}

// A value read from a store that no document could carry is not taken: the
// read fails, the setting keeps what it held, and the export stays whole.
TEST(QueueManager, StoredValuesNoDocumentCouldCarryAreNotTaken)
{
    tavtest::TempDir dir;
    tavtest::inFakeCupsRoot({obrisaQueue(dir)}, [](const std::string& log) {
        ASSERT_EQ(0, ::mkdir(kFolder.c_str(), 0770));
        ASSERT_TRUE(writeText(kFolder + "/PrintSettings.tavopt", "IBBlackCustom\na\xff" "b\nIBTextRegion\nfine\n"));
        ASSERT_TRUE(writeText(kFolder + "/srvAddress", std::string("host\x01", 5)));
        std::size_t seen = 0;
        SettingsManager m;
        ASSERT_TRUE(m.Initialize("Q1", nullptr));
        ASSERT_TRUE(m.GetSetting(K(IBBlackCustom))->SetValue("before"));
        ASSERT_TRUE(m.GetSetting(K(srvAddress))->SetValue("before"));
        logLines(log, seen);
        EXPECT_FALSE(m.Pull());
        const std::vector<std::string> lines = logLines(log, seen);
        for (const char* line : {"3|The value of IBBlackCustom is refused: it holds a byte an XML document cannot carry",
                                 "3|Pull: error pulling key IBBlackCustom",
                                 "3|The value of srvAddress is refused: it holds a byte an XML document cannot carry",
                                 "3|Pull: error pulling key srvAddress"})
            EXPECT_TRUE(has(lines, line)) << line;
        EXPECT_EQ(m.GetSetting(K(IBBlackCustom))->GetValue(), "before");
        EXPECT_EQ(m.GetSetting(K(srvAddress))->GetValue(), "before");
        EXPECT_EQ(m.GetSetting(K(IBTextRegion))->GetValue(), "fine");
        EXPECT_EQ(m.ReadSetting(K(IBBlackCustom)), nullptr);
        EXPECT_FALSE(m.Sync());
        EXPECT_EQ(m.GetSetting(K(IBBlackCustom))->GetValue(), "before");

        SettingsManager back;
        back.Initialize(kObrisa);
        ASSERT_TRUE(back.Import(m.Export({}), nullptr));
        EXPECT_EQ(back.GetSetting(K(srvAddress))->GetValue(), "before");
    });
}

TEST(QueueManager, PushStopsAtTheFirstFailure)
{
    tavtest::TempDir dir;
    tavtest::inFakeCupsRoot({obrisaQueue(dir, "4")}, [](const std::string& log) {
        std::size_t seen = 0;
        SettingsManager m;
        ASSERT_TRUE(m.Initialize("Q1", nullptr));
        // The queue prints: the first CUPS setting (key 1) is refused, and the
        // configuration file (key 4 onwards) is never written.
        m.GetSetting(K(BDualDeposite))->SetValue("ON");
        EXPECT_FALSE(m.Push());
        const std::vector<std::string> lines = logLines(log, seen);
        EXPECT_TRUE(has(lines, "3|Push: error pushing key BBlackManagement"));
        EXPECT_TRUE(has(lines, "3|Set: error setting BBlackManagement"));
        EXPECT_EQ(readAll(kFolder + "/PrintSettings.tavopt"), "");

        // ResetToDefault pushes the same way.
        EXPECT_FALSE(m.ResetToDefault());
        EXPECT_EQ(m.GetSetting(K(BDualDeposite))->GetValue(), "OFF");

        // Pull and Sync go on past their failures.
        m.SelectReaders(TAVSETTINGS_CONNECTOR_CONF);
        m.SelectWriters(TAVSETTINGS_CONNECTOR_CONF);
        m.GetSetting(K(BDualDeposite))->SetValue("ON");
        EXPECT_TRUE(m.Push());
        EXPECT_TRUE(contains(readAll(kFolder + "/PrintSettings.tavopt"), "BDualDeposite\nON\n"));
        m.SelectReaders(TAVSETTINGS_CONNECTOR_CUPS | TAVSETTINGS_CONNECTOR_CONF);
        m.SelectWriters(TAVSETTINGS_CONNECTOR_CUPS | TAVSETTINGS_CONNECTOR_CONF);
        logLines(log, seen);
        EXPECT_FALSE(m.Sync());
        const std::vector<std::string> synced = logLines(log, seen);
        EXPECT_TRUE(has(synced, "3|Sync: error writing key BBlackManagement"));
        EXPECT_TRUE(has(synced, "3|Sync: error writing key PaperSize")) << "the last CUPS setting was tried";
    });
}

TEST(QueueManager, FactsComeFromThePrinterInformationCache)
{
    tavtest::TempDir dir;
    tavtest::inFakeCupsRoot({obrisaQueue(dir)}, [](const std::string& log) {
        SettingsManager m;
        ASSERT_TRUE(m.Initialize("Q1", nullptr));
        ASSERT_TRUE(writeText(kFolder + "/PrinterInfos", "hasFlip\n0\nhasJisMagEnc\n1\n"));
        ASSERT_TRUE(writeText(kFolder + "/RibbonInfos", "type\n1004\n"));

        bool flip = true, jis = false, rw = true;
        EXPECT_TRUE(m.GetPrinterOptions(flip, jis, rw));
        EXPECT_FALSE(flip);
        EXPECT_TRUE(jis);
        EXPECT_FALSE(rw) << "never cached";
        EXPECT_EQ(m.GetRibbonType(), Ribbons::findByGpdCode("RC_YMCKI").type);

        // The rules take the detected ribbon and drop the duplex setting of
        // a printer without a flipper; their writes reach the queue.
        EXPECT_TRUE(m.ApplyRules(TAVREL_RL_DETECT_RIBBON | TAVREL_RL_PRINTER_INFO));
        const std::list<tavsettings_key_e>& keys = m.GetKeysUpdatedByRules();
        EXPECT_NE(std::find(keys.begin(), keys.end(), K(GRibbonType)), keys.end());
        EXPECT_EQ(m.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCKI");
        EXPECT_EQ(m.GetSetting(K(Duplex))->GetValue(), "NONE");
        EXPECT_GE(fakeCalls("cupsDoFileRequest"), 1);

        // The driver's update flag runs the rules once raised.
        std::size_t seen = 0;
        EXPECT_FALSE(m.CheckIfUpdatedByDrv());
        EXPECT_FALSE(contains(readAll(log), "Automatically computed rules level"));
        ASSERT_TRUE(m.WriteSetting(K(UpdatedByDrv), "1"));
        logLines(log, seen);
        EXPECT_TRUE(m.CheckIfUpdatedByDrv());
        // Ribbon mode and track mode are on: the ribbon, the printer facts
        // and the tracks, which follow the JIS encoder.
        EXPECT_TRUE(has(logLines(log, seen), "7|Automatically computed rules level: 0xC010"));
        EXPECT_EQ(m.GetSetting(K(GMagT1Encoding))->GetValue(), "JIS2");
    });
}

namespace {

/// The commands the printer got since the last look, without the session
/// and error-management ones.
std::vector<std::string> settingCommands(tavsim::TavPrinterEngine& printer)
{
    std::vector<std::string> out;
    for (const std::string& c : printer.commands(true))
        if (c.rfind("Pem;", 0) != 0 && c.rfind("Rem;", 0) != 0)
            out.push_back(c);
    printer.clear();
    return out;
}

/// A simulated Norvane 2 (model 35) reached by URI, without sessions.
class PrinterManager : public tavtest::TavSentCommandsTest {
protected:
    void SetUp() override
    {
        printer().setStatusBlocks(false);
        connection = open("&modelId=35&disableStatus=1");
    }
};

} // namespace

TEST_F(PrinterManager, SyncFollowsThePrintingMode)
{
    struct Case {
        std::string modeCode;
        bool ribbon, rwCard;
    } cases[] = {{"0", true, false}, {"1", false, true}, {"9", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeCode);
        SettingsManager m;
        ASSERT_TRUE(m.Initialize(*connection));
        m.SelectReaders(TAVSETTINGS_CONNECTOR_PRN);
        m.SelectWriters(TAVSETTINGS_CONNECTOR_PRN);
        printer().setSetting("Rpmode", c.modeCode);
        printer().setSetting("Rr;1;1;1", "0");
        printer().setSetting("Rrw", "mblue");
        printer().clear();
        m.Sync();
        const std::vector<std::string> commands = settingCommands(printer());
        EXPECT_EQ(commands.front(), "Rpmode") << "the printing mode first";
        EXPECT_EQ(has(commands, "Rr;1;1;1"), c.ribbon);
        EXPECT_EQ(has(commands, "Rrw"), c.rwCard);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "Rpmode"), 1);
    }
}

TEST(UriManager, HasNoDriverStores)
{
    tavtest::inFakeCupsRoot({}, [&](const std::string& log) {
        tavsim::TavPrinterSimulator sim;
        sim.engine().setStatusBlocks(false);
        sim.engine().setSetting("Rr;1;1;1", "4");
        std::unique_ptr<TavConnection> connection(
            TavConnection::build(TavConnectionIo::build(sim.uri("?type=tavrel&modelId=35&disableStatus=1"))));
        ASSERT_TRUE(connection && connection->open());
        connection->tavIo()->ioSetSessionManagementOn(false);

        std::size_t seen = 0;
        SettingsManager m;
        ASSERT_TRUE(m.Initialize(*connection));
        EXPECT_EQ(m.GetModel(), TAVREL_MODEL_TAVREL_NORVANE_2);
        EXPECT_EQ(m.GetTavConnection(), connection.get());
        EXPECT_TRUE(has(logLines(log, seen), "6|URI connections do not support driver configurations."));

        // The default selection reaches no queue and no folder.
        EXPECT_EQ(m.ReadSetting(K(GRibbonType)), nullptr);
        EXPECT_EQ(m.ReadSetting(K(IGTextRectErr)), nullptr);
        EXPECT_FALSE(m.WriteSetting(K(IGTextRectErr), "3"));
        EXPECT_EQ(fakeCalls("cupsGetNamedDest"), 1);

        // The printer, once selected.
        m.SelectReaders(TAVSETTINGS_CONNECTOR_PRINTER);
        m.SelectWriters(TAVSETTINGS_CONNECTOR_PRN);
        ASSERT_NE(m.ReadSetting(K(GRibbonType)), nullptr);
        EXPECT_EQ(m.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCKOK");
        EXPECT_FALSE(m.IsReadable(K(BBlackManagement))) << "DRV and CUPS only";
        sim.engine().clear();
        EXPECT_TRUE(m.WriteSetting(K(FColorBrightness), "15"));
        EXPECT_TRUE(has(settingCommands(sim.engine()), "Pl;a;=;15"));
    });
}

TEST_F(PrinterManager, AClosedContextCountsAsNone)
{
    const std::string uri = sim.uri("?type=tavrel&modelId=35&disableStatus=1");
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        Context context;
        ASSERT_TRUE(context.open(uri, TAVREL_OPEN_MODE_DIRECT));
        if (closed)
            context.close();
        // A URI: no queue is looked up; the model is the connection's.
        SettingsManager m;
        EXPECT_EQ(m.Initialize(uri, &context), !closed);
        EXPECT_EQ(m.GetTavConnection(), closed ? nullptr : context.tavConnection());
        EXPECT_EQ(m.GetModel(), closed ? TAVREL_MODEL_INVALID : TAVREL_MODEL_TAVREL_NORVANE_2);
    }
}

TEST(QueueAndPrinterManager, TheQueueUnlessThePrinterIsSelected)
{
    tavtest::TempDir dir;
    FakeQueue q1 = obrisaQueue(dir);
    q1.option("GRibbonType", "RC_YMCKI");
    tavtest::inFakeCupsRoot({q1}, [](const std::string&) {
        tavsim::TavPrinterSimulator sim;
        sim.engine().setStatusBlocks(false);
        sim.engine().setSetting("Rr;1;1;1", "1000");
        Context context;
        ASSERT_TRUE(context.open(sim.uri("?type=tavrel&disableStatus=1"), TAVREL_OPEN_MODE_DIRECT));
        ASSERT_TRUE(context.connection()->open());
        SettingsManager m;
        ASSERT_TRUE(m.Initialize("Q1", &context));
        EXPECT_EQ(m.GetModel(), kObrisa) << "the queue's model";

        ASSERT_NE(m.ReadSetting(K(GRibbonType)), nullptr);
        EXPECT_EQ(m.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCKI");
        EXPECT_TRUE(m.IsReadable(K(BBlackManagement)));
        m.SelectReaders(TAVSETTINGS_CONNECTOR_PRN);
        ASSERT_NE(m.ReadSetting(K(GRibbonType)), nullptr);
        EXPECT_EQ(m.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCK");
        EXPECT_FALSE(m.IsReadable(K(BBlackManagement)));
    });
}

} // namespace SettingsManager_test
