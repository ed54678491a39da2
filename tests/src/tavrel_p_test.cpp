// The exported-function frame and the private helpers, on a context whose
// connection is a test double. Every test case runs in its own process, so the
// log switches set here stay with it.
#include "src/tavrel_p.h"

#include "rasterprocessor/log/InternalLog.h"
#include "src/com/Context.h"
#include "src/print/PrintSession.h"
#include "src/print/ScanSession.h"
#include "support/PrintSessionDouble.h"
#include "support/ScanSessionDouble.h"
#include "src/settings/SettingsManager.h"
#include "support/ConnectionDouble.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_prn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <stdexcept>

TAVREL_LOG_SOURCE("../../tests/src/tavrel_p_test")

using tavrel::Connect;
using tavrel::Connection;
using tavrel::Context;
using tavrel::ExitForm;
using tavtest::ConnectionDouble;
using tavtest::DoubleScript;

namespace {

/// A context on the double, and the log of the test in a file of its own:
/// lines() gives the texts written since the last call, "PTR" in place of
/// every address.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("TAVREL_LOG_LEVEL");
        ::unsetenv("TAVREL_LOG_PATTERN");
        _tavrel_log_set_pattern("%l|%t");
        tavrel_log_set_path(_log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        lines();
        context._open(new ConnectionDouble(script));
    }

    std::vector<std::string> lines()
    {
        static const std::regex address("0x[0-9A-F]{16}");
        std::vector<std::string> all = tavtest::readLines(_log);
        std::vector<std::string> fresh;
        for (std::size_t i = _seen; i < all.size(); ++i)
            fresh.push_back(std::regex_replace(all[i], address, "PTR"));
        _seen = all.size();
        return fresh;
    }

    tavrel_t* handle() { return context.handle(); }

    DoubleScript script;
    Context context;

private:
    tavtest::TempDir _dir;
    std::string _log = _dir.file("tavrel.log");
    std::size_t _seen = 0;
};

constexpr int kFramedLine = __LINE__ + 4; // the line of the frame below

int framed(tavrel_t* ctx, ExitForm form, Connect connect, int result, int* out)
{
    return TAVREL_FRAME(ctx)
        .arg("n", 5)
        .arg("text", "abc")
        .arg("none", static_cast<const char*>(nullptr))
        .arg("buf", tavrel::ptr("abc"))
        .arg("pw", tavrel::hidden)
        .arg("flag", true)
        .arg("em", TAVREL_EM_APPLICATION)
        .out("out", out)
        .exit(form)
        .connect(connect)
        .run([&](Connection&) {
            if (out)
                *out = 7;
            return result;
        });
}

const char* const kEntry = "7|framed(ctx=PTR, n=5, text=abc, none=(NULL), buf=PTR, pw=<hidden>, flag=true, em=2)";

} // namespace

TEST_F(FrameTest, ExitForms)
{
    struct Case {
        ExitForm form;
        int result;
        bool withOut;
        const char* exit; // null: no exit line
    } cases[] = {
        {ExitForm::None, 4, true, nullptr},
        {ExitForm::Result, -5, true, "7|framed(...) => -5"},
        {ExitForm::ResultName, -5, true, "7|framed(...) => -5 (TAVREL_RC_EUNSUPPORTED)"},
        {ExitForm::ResultNameOrOk, 0, true, "7|framed(...) => 0=OK"},
        {ExitForm::ResultNameOrOk, -61, true, "7|framed(...) => -61=TAVREL_RC_PRINTER_EREPLY"},
        {ExitForm::Arrow, 3, true, "7|framed(...) -> 3"},
        {ExitForm::ArrowRc, -7, true, "7|framed(...) -> rc=-7"},
        {ExitForm::Outputs, 0, true, "7|framed(...) *out=7 => 0"},
        {ExitForm::NameOutputs, 0, true, "7|framed() => TAVREL_RC_OK, *out=7"},
        {ExitForm::NameOutputs, -6, false, "7|framed() => TAVREL_RC_EPARAMS, *out=0"},
    };
    for (const Case& c : cases) {
        int out = 0;
        EXPECT_EQ(framed(handle(), c.form, Connect::Ensure, c.result, c.withOut ? &out : nullptr), c.result);
        std::vector<std::string> expected{kEntry};
        if (c.exit)
            expected.push_back(c.exit);
        EXPECT_EQ(lines(), expected) << static_cast<int>(c.form);
    }

    // Form 8: one line after the call, with the arguments.
    EXPECT_EQ(framed(handle(), ExitForm::Single, Connect::Ensure, 12, nullptr), 12);
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "7|framed(ctx=PTR, n=5, text=abc, none=(NULL), buf=PTR, pw=<hidden>, flag=true, em=2) => 12"});
}

TEST_F(FrameTest, ConnectsOnDemandOnce)
{
    int out = 0;
    EXPECT_EQ(framed(handle(), ExitForm::Result, Connect::Ensure, 0, &out), 0);
    EXPECT_EQ(framed(handle(), ExitForm::Result, Connect::Ensure, 0, &out), 0);
    EXPECT_EQ(script.opens, 1);
    EXPECT_EQ(out, 7);
}

TEST_F(FrameTest, UnreachablePrinterKeepsThePresetAndSkipsTheCall)
{
    script.openSucceeds = false;
    int out = 0;
    EXPECT_EQ(framed(handle(), ExitForm::ResultName, Connect::Ensure, 0, &out), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(out, 0) << "the call was made";
    EXPECT_EQ(lines(), (std::vector<std::string>{kEntry, "7|framed(...) => -60 (TAVREL_RC_PRINTER_ENOCOM)"}));

    // The "maybe" variant tries to open and calls the connection anyway.
    EXPECT_EQ(framed(handle(), ExitForm::Result, Connect::Maybe, 3, &out), 3);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(script.opens, 2);

    // No connection at all: nothing to call.
    Context empty;
    EXPECT_EQ(framed(empty.handle(), ExitForm::None, Connect::Maybe, 3, &out), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(framed(empty.handle(), ExitForm::None, Connect::None, 3, &out), TAVREL_RC_PRINTER_ENOCOM);
}

TEST_F(FrameTest, ExceptionsBecomeTheFailureResult)
{
    const auto throwing = [](tavrel_t* ctx, int failure) {
        return TAVREL_FRAME(ctx).exit(ExitForm::Result).failure(failure).run([]() -> int {
            throw std::runtime_error("boom");
        });
    };
    EXPECT_EQ(throwing(handle(), TAVREL_RC_EINTERNAL), TAVREL_RC_EINTERNAL);
    const std::vector<std::string> logged = lines();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[1], "3|operator(): unexpected exception: boom");
    EXPECT_EQ(logged[2], "7|operator()(...) => -2");

    // Through an exported function: the connection throws.
    script.throwText = "transport gone";
    EXPECT_EQ(tavrel_reserve(handle(), 1, 0), TAVREL_RC_EINTERNAL);
    EXPECT_EQ(lines().back(), "7|tavrel_reserve(...) => -2");
}

TEST_F(FrameTest, ZeroLengthResults)
{
    char buf[16];
    script.readResult = 0;
    EXPECT_EQ(tavrel_readt(handle(), buf, sizeof buf, 100), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "7|tavrel_readt(ctx=PTR, data=PTR, maxSize=16, timeout=100)",
                           "4|tavrel_readt(...) -> 0; Forcing value to be TAVREL_RC_EUNDEFINED",
                           "7|tavrel_readt(...) -> -1",
                       }));

    script.commandResult = 0;
    const std::vector<std::string> before = lines();
    EXPECT_EQ(tavrel_commandt(handle(), "Rok", 3, buf, sizeof buf, 100), TAVREL_RC_EUNDEFINED);
    const std::vector<std::string> logged = lines();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[logged.size() - 2],
              "3|Invalid return code for tavrel_commandt. Returning TAVREL_RC_EUNDEFINED instead");
    EXPECT_EQ(logged.back(), "7|tavrel_commandt(...) => -1");

    script.readResult = 5;
    EXPECT_EQ(tavrel_readt(handle(), buf, sizeof buf, 100), 5);
}

TEST_F(FrameTest, BadArgumentsAndFilteredLevelsWriteNothing)
{
    char buf[4];
    EXPECT_EQ(tavrel_reserve(nullptr, 1, 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_readt(handle(), nullptr, 4, 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_readt(handle(), buf, 0, 0), TAVREL_RC_EPARAMS);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(script.opens, 0) << "the connection was touched";

    tavrel_log_set_level(TAVREL_LOG_INFO);
    lines();
    int out = 0;
    EXPECT_EQ(framed(handle(), ExitForm::Result, Connect::Ensure, 9, &out), 9);
    EXPECT_TRUE(lines().empty());
}

TEST_F(FrameTest, LinesGoThroughTheLibraryLogger)
{
    _tavrel_log_set_pattern("%[logger]|%l|%U:%u");
    lines();
    int out = 0;
    framed(handle(), ExitForm::Result, Connect::Ensure, 0, &out);
    const std::string site = "tavrel_p_test:" + std::to_string(kFramedLine);
    EXPECT_EQ(lines(), (std::vector<std::string>{"LibTavrel|7|" + site, "LibTavrel|7|" + site}));
}

TEST_F(FrameTest, TraceFramesLogAtTracePriority)
{
    EXPECT_EQ(TAVREL_FRAME_TRACE(handle()).exit(ExitForm::Arrow).run([] { return 1; }), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"8|TestBody(ctx=PTR)", "8|TestBody(...) -> 1"}));
    tavrel_log_set_level(TAVREL_LOG_DEBUG);
    lines();
    EXPECT_EQ(TAVREL_FRAME_TRACE(handle()).exit(ExitForm::Arrow).run([] { return 1; }), 1);
    EXPECT_TRUE(lines().empty());
}

TEST_F(FrameTest, ConnectionHelpersOnUnusableHandles)
{
    Context bare; // no connection
    for (void* ctx : {static_cast<void*>(nullptr), static_cast<void*>(bare.handle())}) {
        char buf[8];
        tavrel_status_s status{};
        EXPECT_FALSE(_tavrel_is_connected(ctx));
        EXPECT_EQ(_tavrel_maybe_connected(ctx), ctx != nullptr);
        EXPECT_FALSE(_tavrel_ensure_connected(ctx));
        EXPECT_FALSE(_tavrel_ensure_print_session(ctx));
        EXPECT_FALSE(_tavrel_ensure_scan_session(ctx));
        _tavrel_print_sync_setting(ctx, TAVSETTINGS_KEY_GInputTray);
        EXPECT_EQ(_tavrel_internal_read(ctx, buf, sizeof buf, 10), -1);
        EXPECT_EQ(_tavrel_internal_write(ctx, buf, sizeof buf, 10), -1);
        EXPECT_EQ(_tavrel_statuscpy(ctx, &status), -1);
    }

    // A printer that cannot be opened: "maybe" still answers true.
    script.openSucceeds = false;
    EXPECT_FALSE(_tavrel_is_connected(handle()));
    EXPECT_TRUE(_tavrel_maybe_connected(handle()));
    EXPECT_FALSE(_tavrel_ensure_connected(handle()));
    EXPECT_EQ(script.opens, 2);

    // Open, but of no main family: the raw helpers and the status copy refuse.
    script.openSucceeds = true;
    EXPECT_TRUE(_tavrel_ensure_connected(handle()));
    EXPECT_TRUE(_tavrel_is_connected(handle()));
    char buf[8];
    tavrel_status_s status{};
    lines();
    EXPECT_EQ(_tavrel_internal_read(handle(), buf, sizeof buf, 10), -1);
    EXPECT_EQ(_tavrel_internal_write(handle(), buf, 3, 20), -1);
    EXPECT_EQ(_tavrel_statuscpy(handle(), &status), -1);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "8|_tavrel_internal_read(ctx=PTR, buf=PTR, buf_size=8, timeout=10)",
                           "8|_tavrel_internal_write(ctx=PTR, data=PTR, size=3, timeout=20)",
                           "8|_tavrel_statuscpy(ctx=PTR, status=PTR)",
                       }));
    EXPECT_EQ(script.reads + script.writes, 0);
}

namespace {

int builtSessions = 0;

/// Installs session builders of the test for the scope.
struct SessionBuilders {
    SessionBuilders()
    {
        builtSessions = 0;
        tavrel::PrintSession::setBuilder([](Connection& c) -> tavrel::PrintSession* {
            ++builtSessions;
            return new tavtest::PrintSessionDouble(c);
        });
        tavrel::ScanSession::setBuilder([](Connection*) -> tavrel::ScanSession* {
            ++builtSessions;
            return new tavtest::ScanSessionDouble("1.0");
        });
    }
    ~SessionBuilders()
    {
        tavrel::PrintSession::setBuilder(nullptr);
        tavrel::ScanSession::setBuilder(nullptr);
    }
};

} // namespace

TEST_F(FrameTest, SessionsAreMadeOnDemandAndKept)
{
    // Without a family session in the build there is none to be had.
    EXPECT_FALSE(_tavrel_ensure_print_session(handle()));
    EXPECT_FALSE(_tavrel_ensure_scan_session(handle()));

    SessionBuilders builders;
    EXPECT_TRUE(_tavrel_ensure_print_session(handle()));
    tavrel::PrintSession* print = context.printSession();
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(_tavrel_ensure_print_session(handle()));
    EXPECT_EQ(context.printSession(), print);

    EXPECT_TRUE(_tavrel_ensure_scan_session(handle()));
    EXPECT_TRUE(_tavrel_ensure_scan_session(handle()));
    EXPECT_EQ(builtSessions, 2);

    // A print session is had even when the printer cannot be opened; a scan
    // session is not.
    Context offline;
    DoubleScript down;
    down.openSucceeds = false;
    offline._open(new ConnectionDouble(down));
    EXPECT_TRUE(_tavrel_ensure_print_session(offline.handle()));
    EXPECT_FALSE(_tavrel_ensure_scan_session(offline.handle()));
    EXPECT_EQ(down.opens, 2);
}

TEST_F(FrameTest, PrintSettingSyncInvalidatesAndInitialisesOnce)
{
    SessionBuilders builders;
    _tavrel_print_sync_setting(handle(), TAVSETTINGS_KEY_GInputTray); // no session yet: nothing
    EXPECT_EQ(context.printSession(), nullptr);

    ASSERT_TRUE(_tavrel_ensure_print_session(handle()));
    tavrel::PrintSession* session = context.printSession();
    ASSERT_FALSE(session->printSettings().isInitialised());
    // Preparing the job initialises the settings too.
    std::weak_ptr<tavrel::PrintExecutionData> prepared = session->executionData();

    _tavrel_print_sync_setting(handle(), TAVSETTINGS_KEY_GInputTray);
    EXPECT_TRUE(prepared.expired()) << "the prepared job was kept";
    EXPECT_TRUE(session->printSettings().isInitialised());

    // A printer that cannot be opened: the session is left alone.
    prepared = session->executionData();
    script.isOpen = false;
    script.openSucceeds = false;
    _tavrel_print_sync_setting(handle(), TAVSETTINGS_KEY_GOutputTray);
    EXPECT_FALSE(prepared.expired());
}

TEST(PrivateHelpers, RewritableCardKindsByName)
{
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"MBLACK", 0},   {"MBLUE", 1}, {"CUSTOM_FRONT", 2}, {"CUSTOM_DUPLEX", 3}, {"mblack", -1},
                 {"MBLACK ", -1}, {"", -1},     {"CUSTOM", -1},      {nullptr, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(_tavrel_rw_card_by_name(c.name), c.kind) << (c.name ? c.name : "(NULL)");
}

TEST(PrivateHelpers, RasterProcessorLogSwitch)
{
    tavprn_log_set_enabled(true);
    EXPECT_TRUE(tavprn::log::InternalLog::isEnabled());
    _tavrel_disable_tavprn_logs();
    EXPECT_FALSE(tavprn::log::InternalLog::isEnabled());
}

TEST_F(FrameTest, SettingsHandleForAModel)
{
    constexpr auto model = TAVREL_MODEL_TAVREL_NORVANE;
    void* handle = _TavSettings_Create_From_Model(model);
    ASSERT_NE(handle, nullptr);
    auto* manager = static_cast<tavrel::SettingsManager*>(handle);
    EXPECT_EQ(manager->GetPrinterName(), std::string("model://") + tavrel_get_model_name(model));
    EXPECT_EQ(manager->GetModel(), model);
    EXPECT_EQ(manager->GetCollectionSize(), tavrel::AllSettings::ByModel(model).size());
    std::vector<std::string> made = lines();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.front(), std::string("7|_TavSettings_Create_From_Model(model=") + tavrel_get_model_name(model) + ")");
    EXPECT_NE(std::find(made.begin(), made.end(), "7|Initializing SettingsRules with level 0xFFFF"), made.end());

    EXPECT_FALSE(_TavSettings_ApplyRibbonRules(nullptr));
    EXPECT_EQ(lines(), std::vector<std::string>{"7|_TavSettings_ApplyRibbonRules(...)"});
    // The ribbon rules (duplex presets and panels) follow a new ribbon.
    ASSERT_TRUE(manager->WriteSetting(TAVSETTINGS_KEY_GRibbonType, "RM_KO"));
    EXPECT_TRUE(_TavSettings_ApplyRibbonRules(handle));
    std::vector<std::string> ruled = lines();
    ASSERT_GE(ruled.size(), 2u);
    EXPECT_EQ(ruled[1], "7|_TavSettings_ApplyRibbonRules(...)");
    EXPECT_EQ(ruled[2], "7|Initializing SettingsRules with level 0x3");
    EXPECT_FALSE(manager->GetKeysUpdatedByRules().empty()) << ::testing::PrintToString(ruled);
    delete manager;
}

TEST(PrivateHelpers, VersionAndHelpersAreExported)
{
    using Version = const char*();
    auto* version = tavtest::sharedFunction<Version>("tavrel_version");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "9.4.0.9022");
    EXPECT_EQ(version(), version()) << "the text is static";
    for (const char* name :
         {"_tavrel_is_connected", "_tavrel_maybe_connected", "_tavrel_ensure_connected", "_tavrel_ensure_print_session",
          "_tavrel_ensure_scan_session", "_tavrel_print_sync_setting", "_tavrel_rw_card_by_name",
          "_tavrel_disable_tavprn_logs", "_tavrel_internal_read", "_tavrel_internal_write",
          "_TavSettings_Create_From_Model", "_TavSettings_ApplyRibbonRules", "_tavrel_statuscpy",
          "tavprn_log_set_enabled", "tavprn_log_set_console", "tavprn_log_set_level"})
        EXPECT_NE(tavtest::sharedSymbol(name), nullptr) << name;

    // Through the shared library, null handles are answered safely.
    using Ensure = bool(void*);
    using StatusCopy = int(void*, tavrel_status_s*);
    EXPECT_FALSE(tavtest::sharedFunction<Ensure>("_tavrel_ensure_connected")(nullptr));
    EXPECT_TRUE(!tavtest::sharedFunction<Ensure>("_tavrel_maybe_connected")(nullptr));
    EXPECT_EQ(tavtest::sharedFunction<StatusCopy>("_tavrel_statuscpy")(nullptr, nullptr), -1);
}
