// The printer store against the simulated printer, reached as a main-family
// printer without status blocks (and once with them, and sessions): each read
// or write is one exchange between the error-management switch and its
// restore, inside a printer session.
#include "src/settings/SettingIo/PrinterSettingStore.h"

#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "support/LogCapture.h"
#include "support/TavSimulatedTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrel;
using tavsim::TavPrinterEngine;
using tavtest::replyWith;

namespace {

#define K(name) TAVSETTINGS_KEY_##name

using Commands = std::vector<std::string>;

// The exchange of one command inside the error-management switch.
Commands switched(const std::string& command)
{
    return {"Rem;1", "Pem;2", command, "Pem;0"};
}

// The master entry of `key` holding `value` (checked by its type).
Setting settingOf(tavsettings_key_e key, const std::string& value = "")
{
    Setting s = AllSettings::GetGlobalSetting(key);
    if (!value.empty()) {
        EXPECT_TRUE(s.SetValue(value)) << s.GetKeyName() << " " << value;
    }
    return s;
}

class PrinterStore : public tavtest::TavSentCommandsTest {
protected:
    void SetUp() override
    {
        printer().setStatusBlocks(false);
        connection = open("&modelId=35&disableStatus=1");
        reader = std::make_unique<PrinterSettingReader>(connection.get());
        writer = std::make_unique<PrinterSettingWriter>(connection.get());
    }

    std::unique_ptr<PrinterSettingReader> reader;
    std::unique_ptr<PrinterSettingWriter> writer;
};

} // namespace

TEST_F(PrinterStore, ReadsTranslateTheStoredCode)
{
    struct Case {
        tavsettings_key_e key;
        std::string before; // the value held before the read
        std::string read;   // the printer's read command
        std::string code;   // what the printer keeps
        std::string after;
    } cases[] = {
        {K(GInputTray), "AUTO", "Rcim;1;1;1", "M", "MANUAL"},
        {K(GMagCoercivity), "HICO", "Rmc;1", "af2", "OFF"},
        {K(GMagCoercivity), "OFF", "Rmc;1", "h", "HICO"},
        {K(GRwCard), "MBLACK", "Rrw", "rw custom", "CUSTOM_DUPLEX"},
        {K(GRwCard), "MBLACK", "Rrw", "custom", "CUSTOM_FRONT"},
        {K(IG10milCardThickness), "OFF", "Rct", "CR80 10mil", "ON"},
        {K(GRibbonType), "RC_YMCKO", "Rr;1;1;1", "1002", "RC_YMCFK"},
        {K(FColorBrightness), "10", "Rl;y", "15", "15"},
        {K(BColorBrightness), "10", "Rl;y", "15", "15"},
        {K(IGMonochromeSpeed), "10", "Rsk", "3", "3"},
    };
    for (const Case& c : cases) {
        Setting s = settingOf(c.key, c.before);
        printer().setSetting(c.read, c.code);
        EXPECT_TRUE(reader->Get(&s)) << s.GetKeyName();
        EXPECT_EQ(s.GetValue(), c.after) << s.GetKeyName() << " " << c.code;
        EXPECT_EQ(sent(), switched(c.read)) << s.GetKeyName();
    }

    // On the wire: ESC, the command, CR.
    Setting tray = settingOf(K(GInputTray));
    ASSERT_TRUE(reader->Get(&tray));
    const std::vector<tavsim::Exchange> frames = printer().exchanges();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(tavtest::shown(frames[2].in), tavtest::shown(std::string("\x1bRcim;1;1;1\r\0", 13)));
}

TEST_F(PrinterStore, AReplyTheSettingRefusesLeavesItsValueAndStillReads)
{
    struct Case {
        tavsettings_key_e key;
        std::string read;
        std::string code;
        std::string value;
    } cases[] = {
        {K(GRibbonType), "Rr;1;1;1", "777", "RM_KBLACK"},      // no pair carries the code
        {K(GRibbonType), "Rr;1;1;1", "1050", "RM_KBLACK"},     // a ribbon the setting does not list
        {K(FColorContrast), "Rc;y", "25", "12"},               // beyond the bounds
        {K(GInputTray), "Rcim;1;1;1", "(F)", "MANUAL"},        // the older printers' long form
    };
    for (const Case& c : cases) {
        Setting s = settingOf(c.key, c.value);
        printer().setSetting(c.read, c.code);
        EXPECT_TRUE(reader->Get(&s)) << c.code;
        EXPECT_EQ(s.GetValue(), c.value) << c.code;
    }
}

TEST_F(PrinterStore, WritesSendTheFirstCodeAndReadBack)
{
    struct Case {
        tavsettings_key_e written;
        std::string value;
        std::string command;
        tavsettings_key_e readBack;
        std::string readValue;
    } cases[] = {
        {K(FColorContrast), "12", "Pc;a;=;12", K(BColorContrast), "12"},
        {K(BOverlayContrast), "3", "Pc;o;=;3", K(FOverlayContrast), "3"},
        {K(GRwCard), "CUSTOM_DUPLEX", "Prw;custom", K(GRwCard), "CUSTOM_FRONT"},
        {K(GRwCard), "MBLUE", "Prw;mblue", K(GRwCard), "MBLUE"},
        {K(GRibbonType), "RM_KBLACK", "Pr;100;t", K(GRibbonType), "RM_KBLACK"},
        {K(IG10milCardThickness), "ON", "Pct;1", K(IG10milCardThickness), "ON"},
        {K(GInputTray), "MANUAL", "Pcim;M", K(GInputTray), "MANUAL"},
        {K(GMagT2Encoding), "JIS2", "Pmt;2;6", K(GMagT2Encoding), "JIS2"},
    };
    for (const Case& c : cases) {
        Setting s = settingOf(c.written, c.value);
        EXPECT_TRUE(writer->Set(&s)) << c.command;
        EXPECT_EQ(sent(), switched(c.command));
        Setting back = settingOf(c.readBack);
        EXPECT_TRUE(reader->Get(&back)) << c.command;
        EXPECT_EQ(back.GetValue(), c.readValue) << c.command;
        sent();
    }
}

TEST_F(PrinterStore, AValueWithoutACodeSendsNothing)
{
    const std::pair<tavsettings_key_e, const char*> cases[] = {
        {K(GMagCoercivity), "OFF"}, {K(GInputTray), "PRINTER"}, {K(GOutputTray), "PRINTER"},
        {K(GRejectBox), "PRINTER"}, {K(GMagT1Encoding), "NONE"},
    };
    for (const auto& [key, value] : cases) {
        Setting s = settingOf(key, value);
        EXPECT_TRUE(writer->Set(&s)) << value;
        PrinterSettingWriter unconnected(nullptr);
        EXPECT_TRUE(unconnected.Set(&s)) << value;
    }
    EXPECT_EQ(printer().count(), 0u);
}

TEST_F(PrinterStore, OnlyExactlyOkIsAWrite)
{
    struct Case {
        tavsim::Step step;
        bool written;
    } cases[] = {
        {replyWith("OK"), true},
        {replyWith(" OK \r\n"), true},
        {replyWith("OK!"), false},
        {replyWith("OKAY"), false},
        {replyWith("ERROR CDE"), false},
        {tavtest::closed(), false},
    };
    for (const Case& c : cases) {
        printer().setStep("Pc;a;=;", c.step);
        Setting s = settingOf(K(FColorContrast), "12");
        EXPECT_EQ(writer->Set(&s), c.written) << tavtest::shown(c.step.text.value_or("<closed>"));
        EXPECT_EQ(sent(), switched("Pc;a;=;12")) << "the error management is restored after any reply";
    }
}

TEST_F(PrinterStore, TheCommandGoesOutWhateverTheErrorManagementSays)
{
    // Already in the application's mode: nothing to switch or restore.
    printer().setStep("Rem;1", replyWith("2"));
    Setting s = settingOf(K(FColorContrast), "12");
    EXPECT_TRUE(writer->Set(&s));
    EXPECT_EQ(sent(), (Commands{"Rem;1", "Pc;a;=;12"}));

    // The switch is refused: the command is sent all the same.
    printer().setStep("Rem;1", replyWith("0"));
    printer().setStep("Pem;2", replyWith("ERROR CDE"));
    EXPECT_TRUE(reader->Get(&s));
    EXPECT_EQ(sent(), switched("Rc;y"));

    // The mode cannot be read: the same.
    printer().setStep("Rem;1", replyWith("ERROR"));
    EXPECT_TRUE(writer->Set(&s));
    EXPECT_EQ(sent(), (Commands{"Rem;1", "Pc;a;=;12"}));
}

TEST_F(PrinterStore, RefusalsSendNothing)
{
    tavtest::LogCapture log;
    // The UV settings have no printer command: neither their name nor their
    // value may go out as one.
    for (tavsettings_key_e key : {K(BUvBrightness), K(BUvContrast), K(FUvBrightness), K(FUvContrast)}) {
        Setting s = settingOf(key, "12");
        EXPECT_FALSE(reader->Get(&s));
        EXPECT_FALSE(writer->Set(&s));
        EXPECT_EQ(s.GetValue(), "12");
    }
    // Settings of other stores.
    Setting duplex = settingOf(K(Duplex));
    EXPECT_FALSE(reader->Get(&duplex));
    EXPECT_FALSE(writer->Set(&duplex));
    EXPECT_FALSE(reader->Get(nullptr));
    EXPECT_FALSE(writer->Set(nullptr));

    // A code that would end the command or add one to it.
    Setting contrast = settingOf(K(FColorContrast));
    for (const char* value : {"5\r\x1bPpmode;1", "5;1", "5\x7f"}) {
        if (!contrast.SetValue(value))
            contrast.SetType(TAVSETTINGS_TYPE_TEXT); // the value reaches the writer either way
        ASSERT_TRUE(contrast.SetValue(value));
        EXPECT_FALSE(writer->Set(&contrast)) << tavtest::shown(value);
    }
    Setting tray = settingOf(K(GInputTray));
    tray.SetAllowedValues("MANUAL,A;B");
    ASSERT_TRUE(tray.SetValue("A;B"));
    EXPECT_FALSE(writer->Set(&tray));
    EXPECT_EQ(log.linesWith("holds a control byte or ';'").size(), 4u);

    // Without a connection.
    PrinterSettingReader noReader(nullptr);
    PrinterSettingWriter noWriter(nullptr);
    Setting s = settingOf(K(FColorContrast), "12");
    EXPECT_FALSE(noReader.Get(&s));
    EXPECT_FALSE(noWriter.Set(&s));
    EXPECT_EQ(printer().count(), 0u);
}

TEST_F(PrinterStore, WithSessionsEachExchangeHoldsOne)
{
    // Sessions go with the status that the printer reports.
    printer().setStatusBlocks(true);
    auto held = open("&modelId=35", true);
    PrinterSettingReader sessionReader(held.get());
    Setting s = settingOf(K(FColorBrightness));
    ASSERT_TRUE(sessionReader.Get(&s));
    const Commands commands = sent();
    ASSERT_EQ(commands.size(), 6u) << ::testing::PrintToString(commands);
    EXPECT_TRUE(commands[0].starts_with("Psid;")) << commands[0];
    EXPECT_NE(commands[0], "Psid;0;45");
    EXPECT_EQ(Commands(commands.begin() + 1, commands.end() - 1), switched("Rl;y"));
    EXPECT_EQ(commands.back(), "Psid;0;45");
    EXPECT_EQ(printer().session(), 0);

    // A foreign session holds the printer past the 5000 ms wait.
    printer().setBusy(4321);
    s.SetValue("7");
    PrinterSettingWriter sessionWriter(held.get());
    EXPECT_FALSE(sessionWriter.Set(&s));
    for (const std::string& c : sent())
        EXPECT_TRUE(c.starts_with("Psid;")) << c;
    EXPECT_EQ(printer().setting("Rl;y"), "10");
}
