// The raster processor's own log: line format, levels, the switch read from
// the driver's configuration file, and the log file in the spool folder.
// Tests that touch "/etc/printers" or the spool folder run in a private root.
#include "rasterprocessor/log/InternalLog.h"
#include "support/HostileInput.h"
#include "support/PrivateRoot.h"
#include "support/PrnLogCapture.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_prn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using tavprn::log::InternalLog;
namespace plog = tavprn::log;

namespace {

const std::string kSpool = "/var/spool/cups/tmp";
const std::string kConf = "/etc/printers/driver.conf";
const std::string kLogFile = kSpool + "/tavprn.log";

tavtest::PrivateRootOptions spoolRoot()
{
    tavtest::PrivateRootOptions options;
    options.extraTmpfs = {kSpool};
    return options;
}

// Runs `body` in a private root with standard error caught in `stderrPath`.
void inSpoolRoot(const std::function<void(const std::string& stderrPath)>& body)
{
    tavtest::inPrivateRoot(
        [&] {
            tavtest::TempDir dir;
            const std::string path = dir.file("stderr");
            tavtest::redirectStderr(path);
            body(path);
        },
        spoolRoot());
}

} // namespace

TEST(InternalLog, ConfigurationValueIsReadFromTheLeadingLinesOnly)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"OSTDRVK = 150\n", 150},
        {"OSTDRVK=200", 200},
        {" O S T D R V K\t=\t1 5 0 \r\n", 150},
        {"\n\n   \nOSTDRVK=7\n", 7},
        {"# a comment\nOSTDRVK=200\n", 0},
        {"OTHER=1\nOSTDRVK=200\n", 0},
        {"OSTDRVK=100\nOSTDRVK=300\n", 300},
        {"OSTDRVK=100\nOSTDRVK=0\n", 100},
        {"OSTDRVK=100\nOSTDRVK=99999999999\n", 100},
        {"OSTDRVK=100\nOSTDRVK=99999999999\nOSTDRVK=5", 5},
        {"OSTDRVK=2147483647", INT_MAX},
        {"OSTDRVK=2147483648", 0},
        {"OSTDRVK=100\nOSTDRVK\nOSTDRVK=5", 100},
        {"OSTDRVK=\nOSTDRVK=5", 0},
        {"OSTDRVK=12a", 0},
        {"OSTDRVK=-5", 0},
        {"OSTDRVK=1=2", 0},
        {"ostdrvk=150", 0},
        {"OSTDRVKX=150", 0},
        {"=150", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InternalLog::parseDebugValue(c.text, "OSTDRVK"), c.value) << tavtest::shown(c.text);
    EXPECT_EQ(InternalLog::parseDebugValue("OSTDRVK=150", nullptr), 0);
}

TEST(InternalLog, HostileConfigurationTextsGiveAValueOfTheKey)
{
    tavtest::HostileInputs inputs({"OSTDRVK = 150\n", "OSTDRVK=100\nOSTDRVK=300\n", "\n OSTDRVK=2147483647\r\n"});
    for (int i = 0; i < 20000; ++i) {
        const std::string text = inputs.next();
        const int value = InternalLog::parseDebugValue(text, "OSTDRVK");
        ASSERT_GE(value, 0) << tavtest::shown(text);
        if (value > 0) {
            ASSERT_NE(text.find('='), std::string::npos) << tavtest::shown(text);
        }
    }
}

TEST(InternalLog, LinesCarryTheLevelPrefixTagAndCrLf)
{
    tavtest::PrnLogCapture capture;
    struct Case {
        plog::LogType level;
        const char* prefix;
    } cases[] = {{plog::Trace, "TRACE:   "},
                 {plog::Debug, "DEBUG:   "},
                 {plog::Info, "INFO:    "},
                 {plog::Warning, "WARNING: "},
                 {plog::Error, "ERROR:   "}};
    for (const Case& c : cases)
        InternalLog::print(c.level, L"[RAWPROCESSOR] [T::t] [%ls %s %hs %d %lx]", L"wide", "narrow", "half", -3, 0xabcUL);
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(std::string(c.prefix) + "[TAVPRN] [RAWPROCESSOR] [T::t] [wide narrow half -3 abc]");
    EXPECT_EQ(capture.lines(), expected);

    // Written as it stands: a '%' in an argument is not a format a second time.
    // Non-ASCII wide text arrives as UTF-8; a null format writes nothing.
    InternalLog::print(plog::Info, L"%ls", L"100% \u00e9t\u00e9 \u20ac");
    InternalLog::print(plog::Info, nullptr);
    const std::string last = "INFO:    [TAVPRN] 100% \xc3\xa9t\xc3\xa9 \xe2\x82\xac\r\n";
    const std::string text = capture.text();
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(InternalLog, LongAndBrokenLinesAreCutAndStillEndTheLine)
{
    tavtest::PrnLogCapture capture;
    const std::wstring longText(5000, L'x');
    InternalLog::print(plog::Debug, L"[%ls]", longText.c_str());
    // A narrow text that does not convert stops the formatting where it stands.
    InternalLog::print(plog::Debug, L"before %s after", "caf\xc3\xa9");
    // A format longer than a line.
    const std::wstring longFormat(3000, L'y');
    InternalLog::print(plog::Debug, longFormat.c_str());
    InternalLog::print(plog::Debug, L"next");
    const std::string text = capture.text();
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0].size(), InternalLog::kLineChars - 3); // 2023 characters, the last two CR LF
    EXPECT_EQ(lines[0].substr(0, 20), "DEBUG:   [TAVPRN] [x");
    EXPECT_EQ(lines[1].rfind("DEBUG:   [TAVPRN] before ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].find("after"), std::string::npos);
    EXPECT_EQ(lines[2].size(), InternalLog::kLineChars - 3);
    EXPECT_EQ(lines[3], "DEBUG:   [TAVPRN] next");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 4);
}

TEST(InternalLog, LevelFiltersLinesAndTheExportedSwitchesSetIt)
{
    tavtest::PrnLogCapture capture(plog::Debug);
    InternalLog::print(plog::Trace, L"[Allocator::alloc] [MEM] dropped");
    InternalLog::print(plog::Debug, L"kept");
    tavprn_log_set_level(0);
    InternalLog::print(plog::Trace, L"trace now");
    tavprn_log_set_level(4);
    InternalLog::print(plog::Warning, L"dropped");
    InternalLog::print(plog::Error, L"error");
    tavprn_log_set_level(5);
    InternalLog::print(plog::Error, L"dropped");
    tavprn_log_set_level(INT_MIN);
    EXPECT_TRUE(InternalLog::isLogged(plog::Trace));
    tavprn_log_set_enabled(false);
    InternalLog::print(plog::Error, L"dropped");
    EXPECT_FALSE(InternalLog::isLogged(plog::Error));
    tavprn_log_set_console(true);
    EXPECT_TRUE(InternalLog::isConsole());
    tavprn_log_set_console(false);
    EXPECT_FALSE(InternalLog::isConsole());
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"DEBUG:   [TAVPRN] kept", "TRACE:   [TAVPRN] trace now",
                                                          "ERROR:   [TAVPRN] error"}));
}

TEST(InternalLog, LifeLines)
{
    tavtest::PrnLogCapture capture;
    plog::lifeLine(L"Bundle", reinterpret_cast<const void*>(0x1f), true);
    plog::lifeLine(L"Bundle", reinterpret_cast<const void*>(0x1f), false);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"TRACE:   [TAVPRN] [RAWPROCESSOR] [Bundle::Bundle] [Object LifeLine] [+Bundle (1f)]",
                                        "TRACE:   [TAVPRN] [RAWPROCESSOR] [Bundle::~Bundle] [Object LifeLine] [-Bundle (1f)]"}));
}

// The switch comes from the configuration's first lines at the first line
// that passes the level; without configuration the log stays off.
TEST(InternalLog, FirstLineReadsTheSwitchFromTheConfiguration)
{
    struct Case {
        const char* configuration; // null: no file
        int value;
        bool written;
    } cases[] = {
        {nullptr, 0, false},
        {"OSTDRVK = 150\n", 150, true},
        {"# debug\nOSTDRVK=200\n", 0, false},
    };
    for (const Case& c : cases) {
        inSpoolRoot([&](const std::string& stderrPath) {
            if (c.configuration != nullptr) {
                ASSERT_TRUE(tavtest::writeText(kConf, c.configuration));
            }
            InternalLog::print(plog::Trace, L"filtered: no reading yet");
            InternalLog::print(plog::Debug, L"hello %d", 7);
            EXPECT_EQ(InternalLog::isEnabled(), c.written);
            EXPECT_EQ(tavtest::readAll(stderrPath), c.written ? "DEBUG:   [TAVPRN] hello 7\r\n" : "");
            EXPECT_EQ(InternalLog::getDebugValue("OSTDRVK"), c.value);
            EXPECT_EQ(InternalLog::getConfiguredValue("OSTDRVK"), c.value);
        });
    }
}

// The exported switches decide for good when they come first.
TEST(InternalLog, ExportedSwitchBeforeTheFirstLineWins)
{
    inSpoolRoot([](const std::string& stderrPath) {
        tavprn_log_set_enabled(true); // no configuration file at all
        InternalLog::print(plog::Warning, L"on");
        ASSERT_TRUE(tavtest::writeText(kConf, "OSTDRVK=150\n"));
        tavprn_log_set_enabled(false);
        InternalLog::print(plog::Warning, L"off");
        EXPECT_EQ(tavtest::readAll(stderrPath), "WARNING: [TAVPRN] on\r\n");
    });
}

// Any file named tavprn.log in the spool folder sends lines there and gives
// 512 for the log; the configuration's own value (for the debug copies) comes
// only from a regular file of root that no one else may write.
TEST(InternalLog, LogFileAndTrustedConfiguration)
{
    inSpoolRoot([](const std::string& stderrPath) {
        ASSERT_TRUE(tavtest::writeText(kConf, "OSTDRVK=150\n"));
        InternalLog::enable();
        InternalLog::print(plog::Debug, L"to stderr");
        ASSERT_TRUE(tavtest::writeText(kLogFile, ""));
        EXPECT_EQ(InternalLog::getDebugValue("OSTDRVK"), 512);
        EXPECT_TRUE(InternalLog::isFileOutput());
        EXPECT_EQ(InternalLog::getConfiguredValue("OSTDRVK"), 150);
        InternalLog::print(plog::Debug, L"to the file");
        EXPECT_EQ(tavtest::readAll(kLogFile), "DEBUG:   [TAVPRN] to the file\r\n");
        EXPECT_EQ(tavtest::readAll(stderrPath), "DEBUG:   [TAVPRN] to stderr\r\n");

        // A configuration others may write, or a link to one, counts only for the log.
        ASSERT_EQ(0, ::chmod(kConf.c_str(), 0666));
        EXPECT_EQ(InternalLog::getConfiguredValue("OSTDRVK"), 0);
        ASSERT_EQ(0, ::chmod(kConf.c_str(), 0644));
        ASSERT_EQ(0, ::chown(kConf.c_str(), 1234, 0));
        EXPECT_EQ(InternalLog::getConfiguredValue("OSTDRVK"), 0);
        ASSERT_TRUE(tavtest::writeText("/etc/printers/real.conf", "OSTDRVK=150\n"));
        ASSERT_TRUE(tavtest::plantSymlink("/etc/printers/real.conf", kConf));
        EXPECT_EQ(InternalLog::getConfiguredValue("OSTDRVK"), 0);
        EXPECT_EQ(InternalLog::getDebugValue("OSTDRVK"), 512);

        // The log file is appended to only as a regular file of root or of the
        // process's user, never through a link; otherwise lines go to stderr.
        ASSERT_EQ(0, ::chown(kLogFile.c_str(), 1234, 0));
        InternalLog::print(plog::Debug, L"not theirs");
        ASSERT_EQ(0, ::unlink(kLogFile.c_str()));
        ASSERT_TRUE(tavtest::writeText("/etc/printers/victim", "safe"));
        ASSERT_TRUE(tavtest::plantSymlink("/etc/printers/victim", kLogFile));
        EXPECT_EQ(InternalLog::getDebugValue("OSTDRVK"), 512);
        InternalLog::print(plog::Debug, L"not through a link");
        EXPECT_EQ(tavtest::readAll("/etc/printers/victim"), "safe");
        EXPECT_EQ(tavtest::readAll(stderrPath), "DEBUG:   [TAVPRN] to stderr\r\nDEBUG:   [TAVPRN] not theirs\r\n"
                                                "DEBUG:   [TAVPRN] not through a link\r\n");
        // Removed: back to the configuration's value and to stderr.
        ASSERT_EQ(0, ::unlink(kLogFile.c_str()));
        EXPECT_EQ(InternalLog::getDebugValue("OSTDRVK"), 0); // the configuration is still the link
        EXPECT_FALSE(InternalLog::isFileOutput());
    });
}
