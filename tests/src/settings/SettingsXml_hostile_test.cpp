// Hostile XML settings documents: whatever the text, the import takes exactly
// the plain settings documents without a document type declaration that stay
// within its limits (the library's, and small ones), changes nothing when it
// refuses one, passes no held setting on as an option, and leaves values that
// export and import back unchanged (tests/support/SettingsXmlInvariants.h,
// shared with the fuzz target).
#include "src/settings/SettingsManager.h"

#include "support/HostileInput.h"
#include "support/SettingsXmlInvariants.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavrel::SettingsManager;

TEST(SettingsXmlHostile, ImportsOfDamagedDocuments)
{
    SettingsManager m;
    m.Initialize(TAVREL_MODEL_TAVREL_OBRISA);
    const std::vector<std::string> samples = {
        "<?xml version=\"1.0\"?>\n<settings version=\"9.4.0.9022\">\n"
        "\t<setting name=\"FColorBrightness\" value=\"12\"/>\n"
        "\t<setting name=\"GRibbonType\" value=\"RC_YMCKK\"/>\n"
        "\t<setting name=\"IBTextRegion\" value=\"a&amp;b&#xA;&#x9;&lt;c&gt;\"/>\n"
        "\t<setting is_option=\"true\" name=\"Site\" value=\"Lyon\"/>\n</settings>\n",
        "<settings><group><setting name=\"BColorContrast\" value=\"14\"><setting name=\"Deep\" value=\"d\"/>"
        "</setting></group><setting name=\"X\" value=\"1\" is_option=\"TRUE\"/><setting name=\"X\" value=\"2\"/>"
        "</settings>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><settings><!-- c --><![CDATA[<setting/>]]>"
        "<?pi x?><setting name=\"srvAddress\" value=\"\xe9t\xe9\"/></settings>",
        "<settings xmlns:a=\"urn:a\"><a:setting name=\"FColorContrast\" value=\"3\"/>"
        "<setting a:name=\"FColorContrast\" value=\"4\"/></settings>",
        "<!DOCTYPE settings [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
        "<settings><setting name=\"IBTextRegion\" value=\"&b;\"/></settings>",
        "<config><settings><setting name=\"FColorBrightness\" value=\"11\"/></settings></config>",
        "<settings><a><b><c><setting name=\"FColorContrast\" value=\"4\" x=\"" + std::string(60, 'x') +
            "\"/></c></b></a></settings>",
    };
    int taken = 0;
    tavtest::forEachHostileInput(samples, 1500, [&](const std::string& xml) {
        ASSERT_EQ(tavtest::importFault(m, xml), "") << tavtest::shown(xml);
        ASSERT_EQ(tavtest::importFault(m, xml, tavtest::kSmallImportLimits), "") << tavtest::shown(xml);
        taken += tavtest::plainlyASettingsDocument(xml, SettingsManager::kImportLimits) ? 1 : 0;
    });
    // The damaged documents are not all refused: the checks of what an
    // import leaves were run.
    EXPECT_GT(taken, 25);
}
