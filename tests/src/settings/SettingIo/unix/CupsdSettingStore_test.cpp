// The CUPS store against a private CUPS daemon (root only): options saved by
// the client and PPD defaults are read; a write installs a PPD that differs
// from the queue's only in the setting's default line, drops the option that
// hid it, keeps every other queue's options, and leaves no file behind. Each
// case runs in a child of its own: the CUPS client keeps its server per process.
#include "src/settings/SettingIo/unix/CupsSettingStore.h"

#include "peers/cups/PrivateCupsd.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace CupsdSettingStore_test {

using namespace tavrel;
using tavtest::cups::PrivateCupsd;

namespace {

#define K(name) TAVSETTINGS_KEY_##name

const char* const kModel = "Tavrel Norvane CUPS driver 5.2.1";

Setting settingOf(tavsettings_key_e key, const std::string& value = "")
{
    Setting s = AllSettings::GetGlobalSetting(key);
    if (!value.empty()) {
        EXPECT_TRUE(s.SetValue(value)) << s.GetKeyName();
    }
    return s;
}

// `text` with the line starting with `from` replaced by `to`.
std::string withLine(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find("\n" + from);
    EXPECT_NE(at, std::string::npos) << from;
    const std::size_t end = text.find('\n', at + 1);
    return text.substr(0, at + 1) + to + text.substr(end);
}

using tavtest::contains;

class CupsdStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a private CUPS daemon needs root";
    }

    /// Runs `body` in a child, with a daemon that has the queues Q1 and Q2
    /// (the driver's options in their PPDs) and its clients sent to it.
    void withCupsd(const std::function<void(PrivateCupsd&, tavtest::LogCapture&)>& body)
    {
        const int rc = tavtest::runInChild([&] {
            tavtest::LogCapture log; // before the temporary folder moves
            PrivateCupsd cupsd;
            if (!cupsd.started()) {
                ADD_FAILURE() << cupsd.error();
                return 1;
            }
            cupsd.exportServer();
            cupsd.exportTempFolder();
            if (!cupsd.addQueue("Q1", "socket://127.0.0.1:9", kModel, tavtest::cups::driverPpdOptions()) ||
                !cupsd.addQueue("Q2", "socket://127.0.0.1:9", kModel, tavtest::cups::driverPpdOptions())) {
                ADD_FAILURE() << "no queues: " << cupsd.errorLog();
                return 1;
            }
            body(cupsd, log);
            EXPECT_TRUE(std::filesystem::is_empty(cupsd.tempFolder())) << "a fetched or made file remains";
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(rc, 0);
    }
};

} // namespace

TEST_F(CupsdStore, ReadsTheSavedOptionElseThePpdDefault)
{
    withCupsd([](PrivateCupsd& cupsd, tavtest::LogCapture&) {
        CupsSettingReader reader("Q1");
        Setting factor = settingOf(K(FGammaFactor), "40");
        EXPECT_TRUE(reader.Get(&factor));
        EXPECT_EQ(factor.GetValue(), "10");
        Setting brightness = settingOf(K(BColorBrightness), "3");
        EXPECT_TRUE(reader.Get(&brightness));
        EXPECT_EQ(brightness.GetValue(), "10");

        ASSERT_TRUE(cupsd.setOption("Q1", "FGammaFactor", "50"));
        ASSERT_TRUE(cupsd.setOption("Q1", "Duplex", "DuplexNoTumble"));
        EXPECT_TRUE(reader.Get(&factor));
        EXPECT_EQ(factor.GetValue(), "50");
        Setting duplex = settingOf(K(Duplex));
        EXPECT_TRUE(reader.Get(&duplex));
        EXPECT_EQ(duplex.GetValue(), "HORIZONTAL");

        CupsSettingReader unknown("Nope");
        EXPECT_FALSE(unknown.Get(&factor));
        EXPECT_EQ(factor.GetValue(), "50");
    });
}

TEST_F(CupsdStore, AWriteChangesOneLineAndKeepsOtherQueuesOptions)
{
    withCupsd([](PrivateCupsd& cupsd, tavtest::LogCapture& log) {
        const std::string before = tavtest::readAll(cupsd.ppdPath("Q1"));
        ASSERT_TRUE(contains(before, "\n*DefaultFGamma: OFF\n")) << before;
        ASSERT_TRUE(cupsd.setOption("Q1", "FGamma", "OFF"));
        ASSERT_TRUE(cupsd.setOption("Q2", "Duplex", "DuplexNoTumble"));
        ASSERT_TRUE(contains(cupsd.options("Q1"), "FGamma=OFF"));

        CupsSettingWriter writer("Q1");
        Setting gamma = settingOf(K(FGamma), "ON");
        ASSERT_TRUE(writer.Set(&gamma)) << ::testing::PrintToString(log.lines()) << cupsd.errorLog();
        const std::string after = tavtest::readAll(cupsd.ppdPath("Q1"));
        EXPECT_EQ(after, withLine(before, "*DefaultFGamma:", "*DefaultFGamma: ON"));
        EXPECT_TRUE(contains(after, "\n*DefaultFGammaFactor: 10\n"));
        EXPECT_FALSE(contains(cupsd.options("Q1"), "FGamma=")) << cupsd.options("Q1");
        EXPECT_TRUE(contains(cupsd.options("Q2"), "Duplex=DuplexNoTumble")) << cupsd.options("Q2");

        CupsSettingReader reader("Q1");
        Setting back = settingOf(K(FGamma), "OFF");
        EXPECT_TRUE(reader.Get(&back));
        EXPECT_EQ(back.GetValue(), "ON");

        // A value that CUPS names its own way.
        Setting resolution = settingOf(K(Resolution), "DPI600300");
        ASSERT_TRUE(writer.Set(&resolution));
        EXPECT_TRUE(contains(tavtest::readAll(cupsd.ppdPath("Q1")), "\n*DefaultResolution: 600dpi\n"));
        EXPECT_EQ(tavtest::readAll(cupsd.ppdPath("Q2")), before);

        CupsSettingWriter unknown("Nope");
        EXPECT_FALSE(unknown.Set(&resolution));
        EXPECT_TRUE(log.saw("3|Set: error while opening Nope"));
    });
}

} // namespace CupsdSettingStore_test
