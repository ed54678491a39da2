// XML export and import of a manager's settings: the document's exact form,
// the round trip, what the import takes, skips, passes on as options or
// refuses (malformed text, another root, document type declarations with
// external or nested entities, a text, a nesting or a value past its limits,
// deep nesting on a small stack), names whatever namespace URIs hold, the
// documents within its rules past a DOM parser's own limits, and the exports
// that would not import back.
#include "src/settings/SettingsManager.h"

#include "src/settings/SettingsUtils.h"
#include "support/LogCapture.h"
#include "support/PrivateRoot.h"
#include "support/SettingsXmlInvariants.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace SettingsXml_test {

using namespace tavrel;

namespace {

#define K(name) TAVSETTINGS_KEY_##name

using Options = std::map<std::string, std::string>;

constexpr auto kCornerite = TAVREL_MODEL_TAVREL_JT_CORNERITE;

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

using tavtest::contains;

/// Runs `body` on a thread of its own whose stack holds `bytes`.
void onStackOf(std::size_t bytes, std::function<void()> body)
{
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    const auto run = [](void* f) -> void* {
        (*static_cast<std::function<void()>*>(f))();
        return nullptr;
    };
    ASSERT_EQ(::pthread_create(&thread, &attributes, run, &body), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
}

/// A setting of FColorBrightness at `depth` (at least 2), "settings" at 1.
std::string nested(std::size_t depth)
{
    std::string xml = "<settings>";
    for (std::size_t i = 2; i < depth; ++i)
        xml += "<a>";
    xml += "<setting name=\"FColorBrightness\" value=\"12\"/>";
    for (std::size_t i = 2; i < depth; ++i)
        xml += "</a>";
    return xml + "</settings>";
}

class Xml : public ::testing::Test {
protected:
    void SetUp() override { m.Initialize(kCornerite); }

    const std::string& value(tavsettings_key_e key) { return m.GetSetting(key)->GetValue(); }

    SettingsManager m;
};

} // namespace

TEST(XmlExport, AManagerWithoutSettings)
{
    SettingsManager empty;
    EXPECT_EQ(empty.Export({}), std::string("<?xml version=\"1.0\"?>\n<settings version=\"") + tavrel_version() +
                                    "\"/>\n");
}

TEST_F(Xml, ExportWritesSettingsInKeyOrderThenOptionsInByteOrder)
{
    ASSERT_TRUE(m.GetSetting(K(IBBlackCustom))->SetValue("a<b&\"c'\n\td"));
    ASSERT_TRUE(m.GetSetting(K(RawData))->SetValue(""));
    const std::string xml = m.Export({{"a", "1"}, {"B", "2"}});
    const std::vector<std::string> lines = linesOf(xml);
    ASSERT_EQ(lines.size(), m.GetCollectionSize() + 5);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\"?>");
    EXPECT_EQ(lines[1], std::string("<settings version=\"") + tavrel_version() + "\">");
    for (unsigned long i = 0; i < m.GetCollectionSize(); ++i) {
        const Setting& s = *m.GetSetting(m.GetKey(i));
        EXPECT_EQ(lines[2 + i].rfind(std::string("\t<setting name=\"") + s.GetKeyName() + "\" value=\"", 0), 0u)
            << lines[2 + i].substr(0, 80);
    }
    EXPECT_TRUE(contains(xml, "\t<setting name=\"BBlackManagement\" value=\"ALLBLACKPOINT\"/>\n"));
    EXPECT_TRUE(contains(xml, "\t<setting name=\"RawData\" value=\"\"/>\n"));
    EXPECT_TRUE(contains(xml, std::string("\t<setting name=\"IOverlayCustomContentIso\" value=\"") +
                                  m.GetSetting(K(IOverlayCustomContentIso))->GetDefaultConstCharValue() + "\"/>\n"))
        << "a bitmap's constant default";
    EXPECT_TRUE(contains(xml, "\t<setting name=\"IBBlackCustom\" value=\"a&lt;b&amp;&quot;c'&#xA;&#x9;d\"/>\n"));
    EXPECT_EQ(lines[lines.size() - 3], "\t<setting is_option=\"true\" name=\"B\" value=\"2\"/>");
    EXPECT_EQ(lines[lines.size() - 2], "\t<setting is_option=\"true\" name=\"a\" value=\"1\"/>");
    EXPECT_EQ(lines.back(), "</settings>");
    EXPECT_EQ(xml.back(), '\n');
}

TEST_F(Xml, ARoundTripRestoresValuesAndOptions)
{
    ASSERT_TRUE(m.GetSetting(K(FColorBrightness))->SetValue("17"));
    ASSERT_TRUE(m.GetSetting(K(GRibbonType))->SetValue("RM_KBLACK"));
    ASSERT_TRUE(m.GetSetting(K(IBBlackCustom))->SetValue("a<b&\"c'\n\td \xc3\xa9"));
    ASSERT_TRUE(m.GetSetting(K(Track1Data))->SetValue("%B4970^DOE/J^2512?"));
    const Options options{{"a", "1"}, {"B", "x y"}, {"FColorBrightness", "not a setting here"}};
    const std::string xml = m.Export(options);

    SettingsManager back;
    back.Initialize(kCornerite);
    Options found;
    ASSERT_TRUE(back.Import(xml, &found));
    for (unsigned long i = 0; i < m.GetCollectionSize(); ++i) {
        const tavsettings_key_e key = m.GetKey(i);
        EXPECT_EQ(back.GetSetting(key)->GetValue(), m.GetSetting(key)->GetValue()) << m.GetSetting(key)->GetKeyName();
    }
    // A held name marked as option is a setting again: its value is refused.
    EXPECT_EQ(found, (Options{{"a", "1"}, {"B", "x y"}}));
    EXPECT_EQ(back.Export({{"a", "1"}, {"B", "x y"}}), m.Export({{"a", "1"}, {"B", "x y"}}));
}

TEST_F(Xml, ImportTakesSkipsAndPassesOn)
{
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    const std::string xml = "<settings version=\"0\">"
                            "<setting name=\"FColorBrightness\" value=\"12\" is_option=\"TRUE\"/>"
                            "<setting name=\"FColorContrast\" value=\"13\" is_option=\"true\"/>"
                            "<group><setting name=\"BColorContrast\" value=\"14\"><setting name=\"Deep\" value=\"d\"/>"
                            "</setting></group>"
                            "<setting name=\"BColorBrightness\" value=\"99\"/>"
                            "<setting name=\"FMonochromeContrast\"/><setting value=\"3\"/><setting/>"
                            "<Setting name=\"BMonochromeContrast\" value=\"5\"/>"
                            "<setting name=\"Custom\" value=\"TRUE\" is_option=\"TRUE\"/>"
                            "<setting name=\"Extra\" value=\"1\" is_option=\"true\"/>"
                            "<setting name=\"Extra\" value=\"2\" is_option=\"true\"/>"
                            "<setting name=\"FOverlayContrast\" value=\"3\"/>"
                            "<setting name=\"FOverlayContrast\" value=\"4\"/>"
                            "</settings>";
    Options options{{"Kept", "k"}};
    ASSERT_TRUE(m.Import(xml, &options));
    EXPECT_EQ(value(K(FColorBrightness)), "12") << "not an option: \"TRUE\"";
    EXPECT_EQ(value(K(FColorContrast)), "13") << "an option, but held";
    EXPECT_EQ(value(K(BColorContrast)), "14") << "nested deeper";
    EXPECT_EQ(value(K(BColorBrightness)), "10") << "refused: kept";
    EXPECT_EQ(value(K(FMonochromeContrast)), "10");
    EXPECT_EQ(value(K(BMonochromeContrast)), "10") << "names are case-sensitive";
    EXPECT_EQ(value(K(FOverlayContrast)), "4") << "the last one wins";
    EXPECT_EQ(options, (Options{{"Custom", "TRUE"}, {"Deep", "d"}, {"Extra", "2"}, {"Kept", "k"}}));
    EXPECT_EQ(log.linesWith("Import"), (std::vector<std::string>{
                                          "7|Import: importing value FColorBrightness",
                                          "7|Import: importing value FColorContrast",
                                          "7|Import: importing value BColorContrast",
                                          "7|Import: importing value BColorBrightness",
                                          "7|Import: importing value FOverlayContrast",
                                          "7|Import: importing value FOverlayContrast",
                                      }));
    EXPECT_TRUE(log.saw("4|Setting FColorContrast was exported as an option but is imported as a setting") ||
                contains(log.text(), "4|Setting FColorContrast was exported as an option but is imported as a setting"));
    const std::string text = log.text();
    EXPECT_TRUE(contains(text, "4|Setting Custom will not be imported as a standard setting\n"));
    EXPECT_TRUE(contains(text, "4|Setting Deep will not be imported as a standard setting\n"));
    EXPECT_FALSE(contains(text, "Setting Extra will not")) << "marked as option";
    EXPECT_FALSE(contains(text, "Setting FColorBrightness was exported as an option"));

    // Without an options map the unknown names are only logged.
    EXPECT_TRUE(m.Import("<settings><setting name=\"Other\" value=\"1\"/></settings>", nullptr));
}

TEST_F(Xml, ImportRefusesWhatIsNoSettingsDocument)
{
    tavtest::TempDir dir;
    const std::string secret = dir.file("secret");
    ASSERT_TRUE(tavtest::writeText(secret, "SECRET-CONTENT"));
    const std::string laughs = "<!DOCTYPE settings [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                               "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
                               "<settings><setting name=\"IBBlackCustom\" value=\"&i;\"/></settings>";
    // One byte over the cap: refused before the parser sees it.
    std::string tooLarge = "<settings><setting name=\"IBBlackCustom\" value=\"";
    tooLarge.resize(SettingsManager::kMaxImportBytes + 1 - 14, 'x');
    tooLarge += "\"/></settings>";
    ASSERT_EQ(tooLarge.size(), SettingsManager::kMaxImportBytes + 1);

    struct Case {
        const char* name;
        std::string xml;
        std::string line; // the start of the error line
    } cases[] = {
        {"malformed", "<settings><setting name=\"FColorBrightness\" value=\"11\"/><", "3|Import: parse error: "},
        {"not xml", "FColorBrightness=11", "3|Import: parse error: "},
        {"empty", "", "3|Import: parse error: "},
        {"another root", "<config><setting name=\"FColorBrightness\" value=\"11\"/></config>",
         "3|Import: xml bad format error"},
        {"settings not at the top", "<config><settings><setting name=\"FColorBrightness\" value=\"11\"/></settings></config>",
         "3|Import: xml bad format error"},
        {"an external entity",
         "<!DOCTYPE settings [<!ENTITY x SYSTEM \"file://" + secret + "\">]>"
         "<settings><setting name=\"IBBlackCustom\" value=\"&x;\"/><setting name=\"FColorBrightness\" value=\"11\"/>"
         "</settings>",
         "3|Import: parse error: "},
        {"nested entities", laughs, "3|Import: parse error: "},
        {"a document type alone", "<!DOCTYPE settings><settings><setting name=\"FColorBrightness\" value=\"11\"/></settings>",
         "3|Import: parse error: "},
        {"an undeclared entity", "<settings><setting name=\"FColorBrightness\" value=\"&x;\"/></settings>",
         "3|Import: parse error: "},
        {"over the cap", std::move(tooLarge), "3|Import: parse error: the document is larger than 67108864 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavtest::LogCapture log;
        Options options;
        EXPECT_FALSE(m.Import(c.xml, &options));
        EXPECT_TRUE(options.empty());
        EXPECT_EQ(value(K(FColorBrightness)), "10");
        const std::vector<std::string> errors = log.linesWith("3|");
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
        EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << errors[0];
    }
    EXPECT_FALSE(contains(m.Export({}), "SECRET")) << "no file was read into a value";
}

// Every limit at its value is taken and one past it refused, with nothing
// set: here small limits, so that the documents stay small.
TEST_F(Xml, ImportStaysWithinItsLimits)
{
    // "FColorBrightness" is 16 bytes.
    const SettingsManager::ImportLimits limits{160, 3, 16, 4, 4};
    const std::string fits = "<settings><setting name=\"FColorBrightness\" value=\"12\"/>"
                             "<setting name=\"Site\" value=\"1234567890123456\"/></settings>";
    std::string atCap = fits;
    atCap.insert(atCap.size() - 11, std::string(160 - fits.size(), ' '));
    struct Case {
        const char* name;
        std::string xml;
        std::string line; // the error line; "" when taken
    } cases[] = {
        {"a value and attributes at the cap", fits, ""},
        {"elements at the cap", "<settings><setting name=\"FColorBrightness\" value=\"12\"/><a/><b></b></settings>", ""},
        {"a text at the cap", atCap, ""},
        {"nesting at the cap", nested(3), ""},
        {"a text past the cap", atCap + " ", "3|Import: parse error: the document is larger than 160 bytes"},
        {"nesting past the cap", nested(4), "3|Import: parse error: elements nest deeper than 3 (line 1, column 16)"},
        {"a value past the cap",
         "<settings><setting name=\"FColorBrightness\" value=\"12\"/><x v=\"12345678901234567\"/></settings>",
         "3|Import: parse error: a value is longer than 16 bytes (line 1, column 55)"},
        {"elements past the cap", "<settings><setting name=\"FColorBrightness\" value=\"12\"/><a/><b></b><c/></settings>",
         "3|Import: parse error: more than 4 elements"},
        {"attributes past the cap, a namespace declaration among them",
         "<settings xmlns:a=\"urn:a\" a:b='1'><setting name=\"FColorBrightness\" value=\"12\" c=\">\"/></settings>",
         "3|Import: parse error: more than 4 attributes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m.GetSetting(K(FColorBrightness))->SetValue("10"));
        tavtest::LogCapture log;
        Options options;
        EXPECT_EQ(m.Import(c.xml, &options, limits), c.line.empty());
        EXPECT_EQ(value(K(FColorBrightness)), c.line.empty() ? "12" : "10");
        EXPECT_EQ(log.linesWith("3|"), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// The library's own limits on generated documents: the nesting that ended
// the process (200 000 elements, on a thread with a small stack, as the
// parser must not recurse with the depth), and one value at its cap.
TEST_F(Xml, ImportOfDeepOrLongDocuments)
{
    EXPECT_EQ(SettingsManager::kMaxImportDepth, 16u);
    bool deep = true;
    bool atDepth = false;
    onStackOf(256 * 1024, [&] {
        deep = m.Import(nested(200000), nullptr);
        atDepth = m.Import(nested(SettingsManager::kMaxImportDepth), nullptr);
    });
    EXPECT_FALSE(deep);
    EXPECT_TRUE(atDepth);
    EXPECT_EQ(value(K(FColorBrightness)), "12");

    const auto oneValue = [](std::size_t size) {
        return "<settings><setting name=\"IFTextRegion\" value=\"" + std::string(size, 'x') + "\"/></settings>";
    };
    ASSERT_TRUE(m.Import(oneValue(SettingsManager::kMaxValueBytes), nullptr));
    EXPECT_EQ(value(K(IFTextRegion)).size(), SettingsManager::kMaxValueBytes);
    tavtest::LogCapture log;
    EXPECT_FALSE(m.Import(oneValue(SettingsManager::kMaxValueBytes + 1), nullptr));
    EXPECT_EQ(log.linesWith("3|"),
              std::vector<std::string>{"3|Import: parse error: a value is longer than 3145728 bytes (line 1, column 10)"});
}

// An export that the import would refuse is no export: false, an error line,
// the text untouched (the text form throws).
TEST_F(Xml, ExportRefusesWhatWouldNotImportBack)
{
    std::string xml = "kept";
    {
        tavtest::LogCapture log;
        EXPECT_FALSE(m.Export({{"Site", "a\x01"}}, xml));
        EXPECT_FALSE(m.Export({{"Si\xfft", "a"}}, xml));
        EXPECT_EQ(log.linesWith("3|"), (std::vector<std::string>{"3|Export: the option Site cannot be exported",
                                                                 "3|Export: the option (unprintable) cannot be exported"}));
    }
    // A value put into the record directly, past the manager's checks.
    ASSERT_TRUE(m.GetSetting(K(IBBlackCustom))->SetValue("a\xff" "b"));
    {
        tavtest::LogCapture log;
        EXPECT_FALSE(m.Export({}, xml));
        EXPECT_THROW(m.Export({}), std::runtime_error);
        EXPECT_EQ(log.linesWith("3|").front(), "3|Export: the value of IBBlackCustom cannot be exported");
    }
    ASSERT_TRUE(m.GetSetting(K(IBBlackCustom))->SetValue(""));
    // Values put into the records directly that the setters would refuse: a
    // quote takes six bytes in a document, so four values of them pass the
    // import's cap. Refused before a document is made.
    const std::string quotes(SettingsManager::kMaxValueBytes, '"');
    for (const auto key : {K(IOverlayCustomContentIso), K(IOverlayCustomContentMag), K(IOverlayCustomContentAfnor),
                           K(IBBlackCustom)})
        ASSERT_TRUE(m.GetSetting(key)->SetValue(quotes));
    {
        tavtest::LogCapture log;
        EXPECT_FALSE(m.Export({}, xml));
        EXPECT_EQ(log.linesWith("3|"), std::vector<std::string>{
                                           "3|Export: the document would be larger than 67108864 bytes, more than an "
                                           "import takes"});
    }
    EXPECT_EQ(xml, "kept");
    // So many options that the document would hold more elements than an
    // import takes.
    for (const auto key : {K(IOverlayCustomContentMag), K(IOverlayCustomContentAfnor), K(IBBlackCustom)})
        ASSERT_TRUE(m.GetSetting(key)->SetValue("QUJD"));
    Options many;
    for (std::size_t i = 0; i < SettingsManager::kMaxImportElements; ++i)
        many["o" + std::to_string(i)] = "";
    {
        tavtest::LogCapture log;
        EXPECT_FALSE(m.Export(many, xml));
        EXPECT_EQ(log.linesWith("3|"), std::vector<std::string>{"3|Export: the document would hold more than 16384 "
                                                                "elements, more than an import takes"});
    }
    EXPECT_EQ(xml, "kept");
    const std::string large(SettingsManager::kMaxValueBytes - 1000000, 'A');
    ASSERT_TRUE(m.GetSetting(K(IOverlayCustomContentIso))->SetValue(large));
    ASSERT_TRUE(m.Export({}, xml));
    SettingsManager back;
    back.Initialize(kCornerite);
    ASSERT_TRUE(back.Import(xml, nullptr));
    EXPECT_EQ(back.GetSetting(K(IOverlayCustomContentIso))->GetValue(), large);
}

// The contents a handle holds at their real sizes (colour profiles of 1.6
// MB and 1 MB, Base64 in the settings): the export is far past 4 MiB, and it
// imports back, as an export of the previous version in the same form does.
TEST(XmlExport, ContentsOfRealSizeExportAndImportBack)
{
    SettingsManager m;
    m.Initialize(TAVREL_MODEL_TAVREL_OBRISA);
    const std::map<tavsettings_key_e, std::string> contents{
        {K(IFColorProfileContent), tavtest::base64Text(1600000)},
        {K(IBColorProfileContent), tavtest::base64Text(1600000)},
        {K(IGColorProfileContent), tavtest::base64Text(1000000)},
    };
    for (const auto& [key, content] : contents)
        ASSERT_TRUE(m.ContainsKey(key) && m.GetSetting(key)->SetValue(content));
    std::string xml;
    ASSERT_TRUE(m.Export({{"Site", "Lyon"}}, xml));
    EXPECT_GT(xml.size(), std::size_t{5} << 20);
    EXPECT_EQ(xml.size(), m.ExportBytes() + std::strlen("\t<setting is_option=\"true\" name=\"Site\" value=\"Lyon\"/>\n"));
    SettingsManager back;
    back.Initialize(TAVREL_MODEL_TAVREL_OBRISA);
    Options options;
    ASSERT_TRUE(back.Import(xml, &options));
    for (const auto& [key, content] : contents)
        EXPECT_TRUE(back.GetSetting(key)->GetValue() == content) << SettingsUtils::keyToString(key);
    EXPECT_EQ(options, (Options{{"Site", "Lyon"}}));
}

// Whatever the setters and imports take exports: a value that would take
// the settings' document past its cap is refused where it enters (with the
// size the export will have, counted to the byte), and leaves the old one.
TEST_F(Xml, EveryStateTheSettersTakeExports)
{
    ASSERT_TRUE(m.WriteSetting(K(IBTextRegion), "a&b<c>d\"e'f\tg\nh\ri \xc3\xa9"));
    EXPECT_EQ(m.ExportBytes(), m.Export({}).size());

    // A quote takes six bytes in a document: three values of them fit, a
    // fourth would not.
    const std::string quotes(SettingsManager::kMaxValueBytes, '"');
    for (const auto key : {K(IBBlackCustom), K(IFBlackCustom), K(IBTextRegion)})
        ASSERT_TRUE(m.WriteSetting(key, quotes));
    {
        tavtest::LogCapture log;
        EXPECT_FALSE(m.WriteSetting(K(IFTextRegion), quotes));
        EXPECT_EQ(log.linesWith("3|"), std::vector<std::string>{"3|The value of IFTextRegion is refused: the settings "
                                                                "would take more than 67043328 bytes in an export"});
    }
    EXPECT_EQ(value(K(IFTextRegion)), "");
    EXPECT_LE(m.ExportBytes(), SettingsManager::kMaxSettingsExportBytes);
    // An import that would do the same sets nothing.
    {
        tavtest::LogCapture log;
        EXPECT_FALSE(m.Import("<settings><setting name=\"FColorBrightness\" value=\"12\"/>"
                              "<setting name=\"IFTextRegion\" value='" + quotes + "'/></settings>",
                              nullptr));
        EXPECT_EQ(log.linesWith("3|"), std::vector<std::string>{"3|Import: the settings would take more than "
                                                                "67043328 bytes in an export"});
    }
    EXPECT_EQ(value(K(FColorBrightness)), "10");
    EXPECT_EQ(value(K(IFTextRegion)), "");
    // Room made, it is taken.
    ASSERT_TRUE(m.WriteSetting(K(IBBlackCustom), ""));
    EXPECT_TRUE(m.WriteSetting(K(IFTextRegion), quotes));
}

// Documents as Python's xml.etree writes them in the encodings callers ask
// for (ElementTree.write(f, encoding=..., xml_declaration=True)): read in
// their encoding, whether the parser or Poco's text encodings know it.
TEST_F(Xml, ImportReadsTheEncodingsDocumentsDeclare)
{
    const std::string cafe = "caf\xc3\xa9 \xe2\x82\xac \xc2\xabx\xc2\xbb"; // café € «x»
    const std::pair<const char*, std::string> written[] = {
        {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?>\n<settings version=\"9\"><setting "
                         "name=\"IBBlackCustom\" value=\"caf\xe9 \x80 \xabx\xbb\" /><setting name=\"Site\" "
                         "value=\"M\xfcnchen\" is_option=\"true\" /></settings>"},
        {"cp1252", "<?xml version='1.0' encoding='cp1252'?>\n<settings version=\"9\"><setting name=\"IBBlackCustom\" "
                   "value=\"caf\xe9 \x80 \xabx\xbb\" /><setting name=\"Site\" value=\"M\xfcnchen\" "
                   "is_option=\"true\" /></settings>"},
        {"ISO-8859-15", "<?xml version='1.0' encoding='ISO-8859-15'?>\n<settings version=\"9\"><setting "
                        "name=\"IBBlackCustom\" value=\"caf\xe9 \xa4 \xabx\xbb\" /><setting name=\"Site\" "
                        "value=\"M\xfcnchen\" is_option=\"true\" /></settings>"},
        {"utf8", "<?xml version='1.0' encoding='utf8'?>\n<settings version=\"9\"><setting name=\"IBBlackCustom\" "
                 "value=\"caf\xc3\xa9 \xe2\x82\xac \xc2\xabx\xc2\xbb\" /><setting name=\"Site\" "
                 "value=\"M\xc3\xbcnchen\" is_option=\"true\" /></settings>"},
        {"iso-8859-1, the parser's own", "<?xml version='1.0' encoding='iso-8859-1'?>\n<settings version=\"9\">"
                                         "<setting name=\"IBBlackCustom\" value=\"caf\xe9 EUR \xabx\xbb\" />"
                                         "<setting name=\"Site\" value=\"M\xfcnchen\" is_option=\"true\" />"
                                         "</settings>"},
    };
    for (const auto& [encoding, xml] : written) {
        SCOPED_TRACE(encoding);
        ASSERT_TRUE(m.WriteSetting(K(IBBlackCustom), "old"));
        Options options;
        EXPECT_TRUE(m.Import(xml, &options));
        EXPECT_EQ(value(K(IBBlackCustom)), encoding[0] == 'i' ? "caf\xc3\xa9 EUR \xc2\xabx\xc2\xbb" : cafe);
        EXPECT_EQ(options, (Options{{"Site", "M\xc3\xbcnchen"}}));
    }

    struct Case {
        const char* name;
        std::string xml;
        std::string line;
    } refused[] = {
        {"an encoding no one knows", "<?xml version='1.0' encoding='x-unknown'?><settings/>",
         "3|Import: parse error: unknown encoding x-unknown"},
        {"one that writes markup otherwise", "<?xml version='1.0' encoding='UTF-32'?><settings/>",
         "3|Import: parse error: unknown encoding UTF-32"},
        {"bytes of no character", "<?xml version='1.0' encoding='utf8'?><settings a=\"\xff\"/>",
         "3|Import: parse error: the text is not utf8"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        tavtest::LogCapture log;
        EXPECT_FALSE(m.Import(c.xml, nullptr));
        EXPECT_EQ(log.linesWith("3|"), std::vector<std::string>{c.line});
    }
}

/// The text in UTF-16 (ASCII only), little-endian after a byte order mark
/// unless asked otherwise.
std::string utf16(const std::string& ascii, bool bigEndian = false, bool mark = true)
{
    std::string wide = mark ? (bigEndian ? "\xfe\xff" : "\xff\xfe") : "";
    for (const char c : ascii)
        wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return wide;
}

/// An encoding of ASCII text.
struct Encoding {
    std::string name;
    std::function<std::string(const std::string&)> encode;
};

/// Each way the parser reads a document: UTF-8 with and without a byte
/// order mark, an 8-bit encoding of the parser's own and one read through
/// Poco, UTF-16 of either byte order with and without a mark.
std::vector<Encoding> encodingsTheParserReads()
{
    std::vector<Encoding> encodings = {
        {"UTF-8", [](const std::string& t) { return t; }},
        {"UTF-8 after a byte order mark", [](const std::string& t) { return "\xef\xbb\xbf" + t; }},
        {"windows-1252, read through Poco",
         [](const std::string& t) { return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + t; }},
        {"ISO-8859-1, read by the parser",
         [](const std::string& t) { return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + t; }},
    };
    for (const bool bigEndian : {false, true})
        for (const bool mark : {false, true})
            encodings.push_back({std::string(bigEndian ? "UTF-16BE" : "UTF-16LE") + (mark ? " after a mark" : ""),
                                 [=](const std::string& t) { return utf16(t, bigEndian, mark); }});
    return encodings;
}

// A document type declaration is refused where it stands, in the prolog;
// "<!DOCTYPE" anywhere else (a comment, a CDATA section, a processing
// instruction, a value) is text and the document is taken.
TEST_F(Xml, OnlyADocumentTypeDeclarationIsRefused)
{
    const std::string setting = "<setting name=\"FColorBrightness\" value=\"12\"/>";
    const std::string external = "<!DOCTYPE settings [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>";
    struct Case {
        const char* name;
        std::string xml;
        bool taken;
    } cases[] = {
        {"in a comment of the prolog", "<?xml version=\"1.0\"?>\n<!-- " + external + " -->\n<settings>" + setting +
                                           "</settings>",
         true},
        {"in a comment of the root", "<settings><!-- <!DOCTYPE x> -->" + setting + "</settings>", true},
        {"in a CDATA section", "<settings><![CDATA[<!DOCTYPE x>]]>" + setting + "</settings>", true},
        {"in a processing instruction", "<?note <!DOCTYPE x>?><settings>" + setting + "</settings>", true},
        {"in a value", "<settings>" + setting + "<setting name=\"IBBlackCustom\" value=\"&lt;!DOCTYPE x&gt;\"/>"
                                                 "</settings>",
         true},
        {"in a UTF-16 comment", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!-- " + external + " --><settings>" +
                                      setting + "</settings>"),
         true},
        {"a declaration", "<!DOCTYPE settings><settings>" + setting + "</settings>", false},
        {"a declaration after a comment", "<!-- <!DOCTYPE x> -->" + external + "<settings>" + setting + "</settings>",
         false},
        {"a declaration after a processing instruction",
         "<?xml version=\"1.0\"?><?note?>\n" + external + "<settings>" + setting + "</settings>", false},
        {"a UTF-16 declaration", utf16(external + "<settings>" + setting + "</settings>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m.GetSetting(K(FColorBrightness))->SetValue("10"));
        tavtest::LogCapture log;
        EXPECT_EQ(m.Import(c.xml, nullptr), c.taken);
        EXPECT_EQ(value(K(FColorBrightness)), c.taken ? "12" : "10");
        EXPECT_EQ(log.linesWith("3|"),
                  c.taken ? std::vector<std::string>{}
                          : std::vector<std::string>{"3|Import: parse error: a document type declaration is not accepted"});
    }
    EXPECT_EQ(value(K(IBBlackCustom)), "<!DOCTYPE x>");
}

// A document type declaration is refused in every encoding the parser
// reads, wherever the text starts, before any entity it declares expands;
// the same document without it is taken. UTF-16 needs no byte order mark:
// a zero among the first two bytes says it.
TEST_F(Xml, ADocumentTypeDeclarationIsRefusedInEveryEncoding)
{
    const std::string doctype = "<!DOCTYPE settings [<!ENTITY x \"ENTITY-EXPANDED\">]>";
    const auto document = [](const std::string& start, const std::string& value) {
        return start + "<settings version=\"9\"><setting name=\"IBBlackCustom\" value=\"" + value +
               "\"/></settings>";
    };
    for (const Encoding& encoding : encodingsTheParserReads()) {
        for (const char* start : {"", " ", "\t", "\n"}) {
            SCOPED_TRACE(encoding.name + ", starting with " + ::testing::PrintToString(std::string(start)));
            ASSERT_TRUE(m.WriteSetting(K(IBBlackCustom), "old"));
            tavtest::LogCapture log;
            EXPECT_FALSE(m.Import(encoding.encode(document(start + doctype, "&x;")), nullptr));
            EXPECT_EQ(value(K(IBBlackCustom)), "old");
            EXPECT_EQ(log.linesWith("3|"),
                      std::vector<std::string>{"3|Import: parse error: a document type declaration is not accepted"});
            EXPECT_TRUE(m.Import(encoding.encode(document(start, "plain")), nullptr));
            EXPECT_EQ(value(K(IBBlackCustom)), "plain");
        }
    }
}

// Elements and attributes are counted as the parser reads the text: in
// UTF-16 without a mark too, where a byte-wise look takes a comment for a
// tag and a quote in it for a value hiding what follows.
TEST_F(Xml, ElementsAndAttributesCountInTheUnitsTheParserReads)
{
    const SettingsManager::ImportLimits limits{4096, 4, 64, 4, 8};
    const std::string setting = "<setting name=\"FColorBrightness\" value=\"12\"/>";
    const std::string hidden = "<!-- \" -->";
    struct Case {
        const char* name;
        std::string xml;
        std::string line; // "" when taken
    } cases[] = {
        {"elements at the cap", "<settings>" + setting + "<a/><b/></settings>", ""},
        {"elements past the cap", "<settings>" + setting + hidden + "<a/><b/><c/>" + hidden + "</settings>",
         "3|Import: parse error: more than 4 elements"},
        {"attributes past the cap", "<settings>" + setting + hidden + "<a b='' c='' d='' e='' f='' g='' h=''/>" + hidden +
                                        "</settings>",
         "3|Import: parse error: more than 8 attributes"},
    };
    for (const Case& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", UTF-16BE" : ", UTF-16LE"));
            ASSERT_TRUE(m.GetSetting(K(FColorBrightness))->SetValue("10"));
            tavtest::LogCapture log;
            EXPECT_EQ(m.Import(utf16(" " + c.xml, bigEndian, false), nullptr, limits), c.line.empty());
            EXPECT_EQ(value(K(FColorBrightness)), c.line.empty() ? "12" : "10");
            EXPECT_EQ(log.linesWith("3|"),
                      c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        }
    }
}

// The UTF-8 byte order mark wins over a declaration naming another
// encoding: the text is read as UTF-8, with a warning, never converted as
// the declared encoding (nor refused when it is UTF-8); bytes that are not
// UTF-8 are refused.
TEST_F(Xml, TheUtf8ByteOrderMarkOutranksTheDeclaration)
{
    const std::string cafe = "caf\xc3\xa9 \xe2\x82\xac"; // café €
    const auto document = [](const std::string& encoding, const std::string& value) {
        return "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"" + encoding +
               "\"?><settings><setting name=\"IBBlackCustom\" value=\"" + value + "\"/></settings>";
    };
    for (const char* encoding : {"windows-1252", "cp1252", "ISO-8859-1", "ISO-8859-15", "windows-1250", "US-ASCII",
                                 "UTF-16", "utf-8", "utf8"}) {
        SCOPED_TRACE(encoding);
        ASSERT_TRUE(m.WriteSetting(K(IBBlackCustom), "old"));
        tavtest::LogCapture log(TAVREL_LOG_WARNING);
        EXPECT_TRUE(m.Import(document(encoding, cafe), nullptr));
        EXPECT_EQ(value(K(IBBlackCustom)), cafe);
        const bool utf8 = std::string(encoding) == "utf-8" || std::string(encoding) == "utf8";
        EXPECT_EQ(log.linesWith("|Import: "),
                  utf8 ? std::vector<std::string>{}
                       : std::vector<std::string>{"4|Import: the document opens with the UTF-8 byte order mark but "
                                                  "declares " +
                                                  std::string(encoding) + ": it is read as UTF-8"});
        EXPECT_FALSE(m.Import(document(encoding, "caf\xe9"), nullptr)) << "a windows-1252 byte is no UTF-8";
        EXPECT_EQ(value(K(IBBlackCustom)), cafe);
    }
}

// Names are the qualified names whatever a namespace URI holds (spaces, a
// tab, a colon, letters of any script): an element in a default namespace is
// still "setting", one with a prefix is not ours.
TEST_F(Xml, NamesAreQualifiedWhateverANamespaceUriHolds)
{
    // The document a fuzzer found, in windows-1252 and in UTF-8: its first
    // setting has no value.
    const std::string found = "<settings version=\"9\"><setting name=\"IBTextRegion\" xmlns=\"caf\xe9 \x80 \xabx\xbb\" />"
                              "<setting name=\"Site\" value=\"M\xfcnchen\" is_option=\"true\" /></settings>";
    const std::string foundInUtf8 = "<settings version=\"9\"><setting name=\"IBTextRegion\" xmlns=\"caf\xc3\xa9 "
                                    "\xe2\x82\xac \xc2\xabx\xc2\xbb\" /><setting name=\"Site\" value=\"M\xc3\xbcnchen\" "
                                    "is_option=\"true\" /></settings>";
    struct Case {
        const char* name;
        std::string xml;
        const char* value; // of IBTextRegion afterwards
    } cases[] = {
        {"the found document", "<?xml version='1.0' encoding='windows-1252'?>\n" + found, "old"},
        {"the found document in UTF-8", foundInUtf8, "old"},
        {"a default namespace on the root", "<settings xmlns=\"urn:a b c\"><setting name=\"IBTextRegion\" "
                                            "value=\"taken\"/><setting name=\"Site\" value=\"M\xc3\xbcnchen\"/>"
                                            "</settings>",
         "taken"},
        {"a tab and a colon", "<settings xmlns=\"a&#9;b:c\"><setting name=\"IBTextRegion\" value=\"taken\"/>"
                              "<setting name=\"Site\" value=\"M\xc3\xbcnchen\" xmlns=\"&#9; &#xA;\"/></settings>",
         "taken"},
        {"prefixed names beside", "<settings xmlns:p=\"a b setting\" xmlns:q=\"x&#9;y\"><setting "
                                  "name=\"IBTextRegion\" value=\"taken\" p:value=\"other\"/><p:setting "
                                  "name=\"IBTextRegion\" value=\"prefixed\"/><q:setting name=\"Site\" value=\"q\"/>"
                                  "<setting name=\"Site\" value=\"M\xc3\xbcnchen\"/></settings>",
         "taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m.WriteSetting(K(IBTextRegion), "old"));
        EXPECT_EQ(tavtest::importFault(m, c.xml), "");
        EXPECT_EQ(tavtest::importFault(m, c.xml, tavtest::kSmallImportLimits), "");
        Options options;
        EXPECT_TRUE(m.Import(c.xml, &options));
        EXPECT_EQ(value(K(IBTextRegion)), c.value);
        EXPECT_EQ(options, (Options{{"Site", "M\xc3\xbcnchen"}}));
    }
}

// Documents within the import's rules that a DOM parser refuses for limits
// of its own (a table that takes no character past U+FFFF for an encoding
// it does not know itself, a pool of 509 names): they import, and the
// checker of what an import leaves agrees.
TEST_F(Xml, DocumentsPastTheLimitsOfADomParserImport)
{
    // 65536 attributes, exactly the limit, 65533 of them on the root.
    std::string attributes = "<settings version=\"9\"";
    for (int i = 1; i <= 65533; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    attributes += "><setting name=\"IBTextRegion\" value=\"taken\"/></settings>";
    std::string declarations = "<settings version=\"9\"";
    for (int i = 1; i <= 65535; ++i)
        declarations += " xmlns:p" + std::to_string(i) + "=\"urn:p\"";
    declarations += "/>";
    struct Document {
        std::string name;
        std::string xml;
        std::string value; // of IBTextRegion afterwards
    };
    std::vector<Document> documents = {
        {"utf8 with a character past U+FFFF",
         "<?xml version=\"1.0\" encoding=\"utf8\"?><settings><setting name=\"IBTextRegion\" "
         "value=\"\xf0\x9f\x96\xa8 taken\"/></settings>",
         "\xf0\x9f\x96\xa8 taken"},
        {"65535 namespace declarations", declarations, "old"},
    };
    for (const Encoding& encoding : encodingsTheParserReads())
        documents.push_back({"65536 attributes in " + encoding.name, encoding.encode(attributes), "taken"});
    for (const Document& d : documents) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(m.WriteSetting(K(IBTextRegion), "old"));
        EXPECT_EQ(tavtest::importFault(m, d.xml), "");
        EXPECT_EQ(tavtest::importFault(m, d.xml, tavtest::kSmallImportLimits), "");
        EXPECT_TRUE(m.Import(d.xml, nullptr));
        EXPECT_EQ(value(K(IBTextRegion)), d.value);
    }
}

} // namespace SettingsXml_test
