// The CUPS store over the fake CUPS library: the calls it makes, the request
// it sends, the destinations it saves and the files it leaves (none), with
// each failure of the library's answers; and the library missing whole or in
// part. Each case runs in a child of its own: the binding is made once per
// process.
#include "src/settings/SettingIo/unix/CupsSettingStore.h"

#include "peers/cups/FakeCups.h"
#include "peers/cups/PrivateCupsd.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "support/HostileInput.h"
#include "support/LogCapture.h"
#include "support/PrivateRoot.h"
#include "support/ReferenceReaders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tavrel;
using namespace tavtest::cups;
using tavtest::readAll;

namespace {

#define K(name) TAVSETTINGS_KEY_##name

Setting settingOf(tavsettings_key_e key, const std::string& value = "")
{
    Setting s = AllSettings::GetGlobalSetting(key);
    if (!value.empty()) {
        EXPECT_TRUE(s.SetValue(value)) << s.GetKeyName();
    }
    return s;
}

using tavtest::contains;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// What one case sets up: the queues, the knobs and the library variant.
struct Fake {
    Fake(std::vector<FakeQueue> q, FakeKnobs k = {}, std::string v = "full")
        : queues(std::move(q)), knobs(std::move(k)), variant(std::move(v))
    {
    }

    std::vector<FakeQueue> queues;
    FakeKnobs knobs;
    std::string variant;
};

class CupsStore : public ::testing::Test {
protected:
    tavtest::TempDir dir;
    /// The driver's PPD as the queues' PPD.
    std::string ppd = dir.file("driver.ppd");
    std::string fixture = dir.file("dests");

    void SetUp() override
    {
        ASSERT_TRUE(tavtest::writeText(ppd, PrivateCupsd::ppdText("Tavrel Norvane CUPS 1.0", driverPpdOptions())));
    }

    /// Q1 with `options` and the driver's PPD, and Q2 with one option.
    std::vector<FakeQueue> queues(const std::vector<std::pair<std::string, std::string>>& options = {},
                                  const std::string& state = "3", const std::string& reasons = "none")
    {
        FakeQueue q1 = makerQueue("Q1", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.5:9100", state, reasons);
        for (const auto& [k, v] : options)
            q1.option(k, v);
        q1.ppd = ppd;
        FakeQueue q2 = makerQueue("Q2", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.6:9100");
        q2.option("Duplex", "DuplexNoTumble");
        return {q1, q2};
    }

    /// Runs `body` in a child over the fake; the fake's temporary files go to
    /// a folder of the test, and none may remain, nor anything the fake handed out.
    void run(const Fake& fake, const std::function<void(tavtest::LogCapture& log)>& body)
    {
        ASSERT_TRUE(writeFixture(fixture, fake.queues, fake.knobs));
        const std::string temp = dir.file("tmp");
        std::filesystem::create_directories(temp);
        const int rc = tavtest::runInChild([&] {
            ::setenv("TMPDIR", temp.c_str(), 1);
            tavtest::LogCapture log;
            useFakeCups(fake.variant, fixture);
            body(log);
            for (const std::string& made : linesOf(fakeRecord("files")))
                EXPECT_FALSE(tavtest::exists(made)) << made;
            if (fake.variant == "full") {
                EXPECT_EQ(fakeLiveDests(), 0);
                EXPECT_EQ(fakeLive("ppd"), 0);
                EXPECT_EQ(fakeLive("file"), 0);
                EXPECT_EQ(fakeLive("ipp"), 0);
            }
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(rc, 0);
    }
};

} // namespace

TEST_F(CupsStore, ReadsTheOptionElseThePpdDefault)
{
    run({queues({{"BColorBrightness", "VAL12"}, {"Duplex", "Sideways"}, {"PageSize", "CR80"}})}, [](auto&) {
        CupsSettingReader reader("Q1");
        struct Case {
            tavsettings_key_e key;
            std::string before;
            std::string after;
            bool fetchesPpd;
        } cases[] = {
            {K(BColorBrightness), "3", "12", false}, // the option, in the driver's form
            {K(PaperSize), "", "CR80", false},       // under CUPS's name
            {K(Duplex), "", "NONE", true},           // an option the setting refuses: the PPD's "None"
            {K(FGammaFactor), "40", "10", true},     // no option
            {K(Resolution), "DPI600", "DPI300", true},
        };
        for (const Case& c : cases) {
            Setting s = settingOf(c.key, c.before);
            const int fetched = fakeCalls("cupsGetPPD");
            EXPECT_TRUE(reader.Get(&s)) << s.GetKeyName();
            EXPECT_EQ(s.GetValue(), c.after) << s.GetKeyName();
            EXPECT_EQ(fakeCalls("cupsGetPPD") - fetched, c.fetchesPpd ? 1 : 0) << s.GetKeyName();
        }
        // Neither an option nor a default line.
        Setting ribbon = settingOf(K(GShortPanelManagement));
        EXPECT_FALSE(reader.Get(&ribbon));
        // Not a CUPS setting, an unknown queue.
        Setting conf = settingOf(K(BUvBrightness));
        EXPECT_FALSE(reader.Get(&conf));
        Setting factor = settingOf(K(FGammaFactor), "40");
        EXPECT_FALSE(CupsSettingReader("Q9").Get(&factor));
        EXPECT_EQ(factor.GetValue(), "40");
    });
}

TEST_F(CupsStore, AWriteSendsTheRewrittenPpdAndSavesEveryDestination)
{
    run({queues({{"Resolution", "1200dpi"}, {"printer-type", "8392780"}})}, [&](tavtest::LogCapture& log) {
        CupsSettingWriter writer("Q1");
        Setting resolution = settingOf(K(Resolution), "DPI600300");
        ASSERT_TRUE(writer.Set(&resolution)) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(fakeRecord("request"), "op 0x4003\nresource /admin\n");
        EXPECT_EQ(fakeRecord("attributes"), "1 0x45 printer-uri=ipp://localhost:631/printers/Q1\n"
                                            "1 0x42 requesting-user-name=root\n");
        // The option that hid the new default is gone from the request and the save.
        EXPECT_FALSE(contains(fakeRecord("options"), "Resolution=")) << fakeRecord("options");
        EXPECT_TRUE(contains(fakeRecord("options"), "device-uri=socket://10.0.0.5:9100"));
        const std::string original = readAll(ppd);
        std::string expected = original;
        expected.replace(expected.find("*DefaultResolution: 300dpi"), 26, "*DefaultResolution: 600dpi");
        EXPECT_EQ(fakeRecord("ppd"), expected);
        const std::string saved = fakeRecord("saved");
        EXPECT_TRUE(contains(saved, "dest Q1\n")) << saved;
        EXPECT_FALSE(contains(saved, "Resolution=")) << saved;
        EXPECT_TRUE(contains(saved, "dest Q2\noption printer-make-and-model")) << saved;
        EXPECT_TRUE(contains(saved, "option Duplex=DuplexNoTumble")) << saved;

        // A longer keyword that begins with the setting's keeps its line.
        Setting gamma = settingOf(K(FGamma), "ON");
        ASSERT_TRUE(writer.Set(&gamma));
        expected = original;
        expected.replace(expected.find("*DefaultFGamma: OFF"), 19, "*DefaultFGamma: ON");
        EXPECT_EQ(fakeRecord("ppd"), expected);
        EXPECT_TRUE(contains(fakeRecord("ppd"), "\n*DefaultFGammaFactor: 10\n"));

        // A setting without a value writes its default, never an empty choice.
        Setting unset = settingOf(K(FGamma));
        ASSERT_EQ(unset.GetValue(), "");
        ASSERT_TRUE(writer.Set(&unset));
        expected = original;
        expected.replace(expected.find("*DefaultFGamma: OFF"), 19,
                         std::string("*DefaultFGamma: ") + unset.GetDefaultConstCharValue());
        EXPECT_EQ(fakeRecord("ppd"), expected);
    });
}

TEST_F(CupsStore, TheRequestFollowsTheQueueAndItsPpd)
{
    // A class; a PPD with two default lines of the setting and one without the
    // final line feed.
    const std::string twice = dir.file("twice.ppd");
    ASSERT_TRUE(tavtest::writeText(twice, "*PPD-Adobe: \"4.3\"\n*DefaultFGamma: OFF\n*DefaultFGamma/Gamma: OFF\n"
                                          "*FGamma ON: \"\"\n*DefaultFGammaFactor: 10"));
    std::vector<FakeQueue> qs = queues({{"printer-type", "8392781"}, {"FGamma", "OFF"}});
    qs[0].ppd = twice;
    run({qs}, [](auto&) {
        CupsSettingWriter writer("Q1");
        Setting gamma = settingOf(K(FGamma), "ON");
        ASSERT_TRUE(writer.Set(&gamma));
        EXPECT_EQ(fakeRecord("request"), "op 0x4006\nresource /admin\n");
        EXPECT_EQ(fakeRecord("ppd"), "*PPD-Adobe: \"4.3\"\n*DefaultFGamma: ON\n*DefaultFGamma: ON\n"
                                     "*FGamma ON: \"\"\n*DefaultFGammaFactor: 10\n");
        EXPECT_EQ(fakeCalls("cupsRemoveOption"), 2);
    });
}

// A write that changes nothing in the queue is no write: nothing is sent or
// saved, and the answer is false.
TEST_F(CupsStore, APpdWithoutTheLineOrTooLargeIsNoWrite)
{
    run({queues({{"GRibbonType", "RC_YMCKO"}})}, [](tavtest::LogCapture& log) {
        CupsSettingWriter writer("Q1");
        Setting shortPanel = settingOf(K(GShortPanelManagement), "CUSTOM");
        EXPECT_FALSE(writer.Set(&shortPanel));
        EXPECT_TRUE(log.saw("3|Set: setting GShortPanelManagement (formatted: GShortPanelManagement) was not found "
                            "in configuration for Q1"));
        EXPECT_EQ(fakeCalls("cupsDoFileRequest"), 0);
        EXPECT_EQ(fakeCalls("cupsSetDests"), 0);
    });

    // A PPD past the cap is not read.
    std::vector<FakeQueue> huge = queues();
    huge[0].ppd = dir.file("huge.ppd");
    ASSERT_TRUE(tavtest::writeText(huge[0].ppd, "*DefaultFGammaFactor: 10\n"));
    ASSERT_EQ(::truncate(huge[0].ppd.c_str(), static_cast<off_t>(CupsSettingWriter::kMaxPpdBytes + 1)), 0);
    run({huge}, [](tavtest::LogCapture& log) {
        Setting factor = settingOf(K(FGammaFactor), "50");
        EXPECT_FALSE(CupsSettingWriter("Q1").Set(&factor));
        EXPECT_TRUE(log.saw("3|Set: the settings file for Q1 is larger than 16777216 bytes"))
            << ::testing::PrintToString(log.lines());
        EXPECT_EQ(fakeCalls("cupsDoFileRequest"), 0);
        EXPECT_EQ(fakeCalls("cupsSetDests"), 0);
    });
}

TEST_F(CupsStore, RefusedWrites)
{
    struct Case {
        const char* name;
        Fake fake;
        std::string queue;
        std::string value; // of FGammaFactor
        std::string line;  // the log line that says why ("" for none)
        bool sent;         // a request went out
    };
    FakeKnobs noTemp;
    noTemp.noTempFile = true;
    FakeKnobs forbidden;
    forbidden.requestStatus = 0x0401;
    forbidden.requestStatusText = "Forbidden";
    FakeKnobs diskFull;
    diskFull.failedWrites = true;
    std::vector<FakeQueue> noPpd = queues();
    noPpd[0].ppd.clear();
    const Case cases[] = {
        {"printing", {queues({}, "4")}, "Q1", "50", "4|Set: can't set setting on Q1 while printing", false},
        {"unknown queue", {queues()}, "Q9", "50", "3|Set: error while opening Q9", false},
        {"no PPD", {noPpd}, "Q1", "50", "3|Set: could not obtain settings file for Q1", false},
        {"no temporary file", {queues(), noTemp}, "Q1", "50", "", false},
        {"refused by the server", {queues(), forbidden}, "Q1", "50",
         "3|Set: an error occured while writing the setting FGammaFactor (formatted: FGammaFactor): Forbidden", true},
        {"disk full", {queues(), diskFull}, "Q1", "50",
         "3|Set: an error occured while writing the setting FGammaFactor (formatted: FGammaFactor): the new settings "
         "file could not be written",
         false},
        {"a line feed", {queues()}, "Q1", "50\n*DefaultFGamma: ON",
         "3|Set: the value of FGammaFactor holds a control byte and is not written to Q1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.fake, [&](tavtest::LogCapture& log) {
            CupsSettingWriter writer(c.queue);
            Setting factor = settingOf(K(FGammaFactor));
            factor.SetType(TAVSETTINGS_TYPE_TEXT);
            ASSERT_TRUE(factor.SetValue(c.value));
            EXPECT_FALSE(writer.Set(&factor));
            const std::vector<std::string> lines = log.lines();
            if (!c.line.empty()) {
                EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << ::testing::PrintToString(lines);
            }
            EXPECT_EQ(fakeCalls("cupsDoFileRequest"), c.sent ? 1 : 0);
            EXPECT_EQ(fakeCalls("cupsSetDests"), 0);
        });
    }

    // A printer reported offline while processing is not printing.
    run({queues({}, "4", "offline-report")}, [](auto&) {
        Setting factor = settingOf(K(FGammaFactor), "50");
        EXPECT_TRUE(CupsSettingWriter("Q1").Set(&factor));
    });
}

TEST_F(CupsStore, WithoutTheLibraryOrAFunctionNothingIsCalled)
{
    struct Case {
        std::string variant;
        bool reads, writes;
        std::string line;
    } cases[] = {
        {"none", false, false, "3|CUPS settings are unavailable: no CUPS library could be loaded"},
        {"lack-cupsSetDests", false, false, "3|CUPS settings are unavailable: the CUPS library lacks cupsSetDests"},
        {"lack-ppdClose", false, true, "3|CUPS settings are unavailable: the CUPS library lacks ppdClose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        run({queues(), {}, c.variant}, [&](tavtest::LogCapture& log) {
            Setting factor = settingOf(K(FGammaFactor), "50");
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(CupsSettingWriter("Q1").Set(&factor), c.writes);
                EXPECT_EQ(CupsSettingReader("Q1").Get(&factor), c.reads);
            }
            EXPECT_EQ(log.linesWith("CUPS settings are unavailable").size(), 1u);
            EXPECT_TRUE(contains(log.text(), c.line)) << log.text();
        });
    }
}

TEST_F(CupsStore, HostilePpdsAreCopiedLineByLine)
{
    // The PPD sent against a plain reading of the rewrite.
    tavtest::HostileInputs inputs({"*DefaultFGamma: OFF\n*DefaultFGammaFactor: 10\n", "*DefaultFGamma/G: ON",
                                   "*PPD-Adobe: \"4.3\"\n*DefaultFGamma\tOFF\n\n*DefaultFGammaX: 1\r\n"});
    std::vector<std::string> ppds;
    for (int i = 0; i < 60; ++i)
        ppds.push_back(inputs.next());
    run({queues()}, [&](auto&) {
        CupsSettingWriter writer("Q1");
        Setting gamma = settingOf(K(FGamma), "ON");
        for (const std::string& text : ppds) {
            ASSERT_TRUE(tavtest::writeText(ppd, text));
            int replaced = 0;
            std::string expected;
            // cupsFilePrintf writes each line up to a NUL.
            for (const std::string& line : linesOf(tavtest::reference::ppdRewrite(text, "FGamma", "ON", replaced)))
                expected += line.substr(0, line.find('\0')) + "\n";
            clearFakeRecords();
            EXPECT_EQ(writer.Set(&gamma), replaced > 0) << tavtest::shown(text);
            EXPECT_EQ(fakeRecord("ppd"), replaced > 0 ? expected : "") << tavtest::shown(text);
        }
    });
}
