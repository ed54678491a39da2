// A settings manager for a queue of a private CUPS daemon, in a private root
// (root only): the queue's model and its PPD's defaults are read, a write
// installs the queue's new PPD, and another manager reads it back.
#include "src/settings/SettingsManager.h"

#include "peers/cups/PrivateCupsd.h"
#include "support/LogCapture.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace tavrel;
using tavtest::cups::PrivateCupsd;

namespace {

#define K(name) TAVSETTINGS_KEY_##name

using tavtest::contains;

} // namespace

TEST(CupsdManager, PullPushAndSyncThroughTheDaemon)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a private CUPS daemon needs root";
    tavtest::inPrivateRoot([] {
        tavtest::LogCapture log;
        PrivateCupsd cupsd;
        ASSERT_TRUE(cupsd.started()) << cupsd.error();
        cupsd.exportServer();
        cupsd.exportTempFolder();
        ASSERT_TRUE(cupsd.addQueue("Q1", "socket://127.0.0.1:9", "Obrisa CUPS 1.0",
                                   tavtest::cups::modelPpdOptions(TAVREL_MODEL_TAVREL_OBRISA)))
            << cupsd.errorLog();

        SettingsManager m;
        ASSERT_TRUE(m.Initialize("Q1", nullptr));
        EXPECT_EQ(m.GetModel(), TAVREL_MODEL_TAVREL_OBRISA);
        // The single files of the settings that are no BLOB exist once pushed.
        ASSERT_TRUE(m.WriteSetting(K(PrinterIsManaged), "1"));
        ASSERT_TRUE(m.WriteSetting(K(srvAddress), "127.0.0.1:9"));
        ASSERT_TRUE(m.Pull());
        EXPECT_EQ(m.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCK");
        EXPECT_EQ(m.GetSetting(K(Resolution))->GetValue(), "DPI600");

        ASSERT_TRUE(m.WriteSetting(K(GRibbonType), "RC_YMCKK"));
        ASSERT_TRUE(m.WriteSetting(K(FColorBrightness), "15"));
        EXPECT_TRUE(contains(tavtest::readAll(cupsd.ppdPath("Q1")), "\n*DefaultGRibbonType: RC_YMCKK\n"));
        EXPECT_TRUE(contains(tavtest::readAll(cupsd.ppdPath("Q1")), "\n*DefaultFColorBrightness: VAL15\n"));

        SettingsManager other;
        ASSERT_TRUE(other.Initialize("Q1", nullptr));
        ASSERT_TRUE(other.Pull());
        EXPECT_EQ(other.GetSetting(K(GRibbonType))->GetValue(), "RC_YMCKK");
        EXPECT_EQ(other.GetSetting(K(FColorBrightness))->GetValue(), "15");

        // Sync reads and writes back every setting; the single files of the
        // bitmaps are missing, so CUPS alone is selected. Push writes them all.
        EXPECT_FALSE(other.Sync());
        EXPECT_TRUE(log.saw("3|Sync: error reading key IBUvContent"));
        other.SelectReaders(TAVSETTINGS_CONNECTOR_CUPS);
        other.SelectWriters(TAVSETTINGS_CONNECTOR_CUPS);
        ASSERT_TRUE(other.Sync()) << ::testing::PrintToString(log.linesWith("3|"));
        ASSERT_TRUE(m.GetSetting(K(Duplex))->SetValue("HORIZONTAL"));
        ASSERT_TRUE(m.Push());
        EXPECT_TRUE(contains(tavtest::readAll(cupsd.ppdPath("Q1")), "\n*DefaultDuplex: DuplexNoTumble\n"));
        EXPECT_TRUE(other.Pull());
        EXPECT_EQ(other.GetSetting(K(Duplex))->GetValue(), "HORIZONTAL");
    });
}
