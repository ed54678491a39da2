// The run-time CUPS binding against the fake CUPS libraries: which file is
// loaded, where the look-ups stop, and the queue-state queries over it. Each
// case runs in a child process of its own: the binding is made once per process.
#include "peers/cups/FakeCups.h"
#include "src/com/DeviceFinder.h"
#include "src/com/cups/CupsLib.h"
#include "src/com/cups/CupsUtils.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace CupsLib_test {

namespace {

using tavrel::CupsLib;
using tavrel::CupsUtils;
using namespace tavtest::cups;

/// Runs `body` in a child with the binding pointed at `variant` and a
/// fixture of `queues`; the child's log lines (priority|text) go to `*log`.
void withFakeCups(const std::string& variant, const std::vector<FakeQueue>& queues,
                  const std::function<void(const std::string& logPath)>& body)
{
    tavtest::TempDir dir;
    const std::string fixture = dir.file("dests");
    const std::string log = dir.file("tavrel.log");
    ASSERT_TRUE(writeFixture(fixture, queues));
    const int rc = tavtest::runInChild([&] {
        _tavrel_log_set_pattern("%l|%t");
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        useFakeCups(variant, fixture);
        body(log);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(rc, 0);
}

bool hasLine(const std::string& log, const std::string& line)
{
    for (const std::string& l : tavtest::readLines(log))
        if (l == line)
            return true;
    return false;
}

bool hasLineStarting(const std::string& log, const std::string& start)
{
    for (const std::string& l : tavtest::readLines(log))
        if (l.rfind(start, 0) == 0)
            return true;
    return false;
}

int boundCount(const CupsLib& lib)
{
    int n = 0;
    for (int i = 0; i < CupsLib::kFunctionCount; ++i)
        n += lib.isBound(i) ? 1 : 0;
    return n;
}

const FakeQueue kNorvane = makerQueue("Q1", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.5:9100");

TEST(CupsLib, LoadsTheVersionedNameFirst)
{
    withFakeCups("full", {kNorvane}, [](const std::string& log) {
        const CupsLib* lib = CupsLib::get();
        EXPECT_TRUE(lib->isAvailable());
        EXPECT_EQ(boundCount(*lib), CupsLib::kFunctionCount);
        EXPECT_EQ(CupsLib::get(), lib);
        EXPECT_TRUE(hasLine(log, "7|Loaded cups lib 'libcups.so.2'"));
        EXPECT_FALSE(hasLineStarting(log, "7|Failed to load cups lib"));
        EXPECT_FALSE(hasLineStarting(log, "7|Load cups function error"));
    });
}

TEST(CupsLib, FallsBackToTheUnversionedName)
{
    withFakeCups("soonly", {kNorvane}, [](const std::string& log) {
        const CupsLib* lib = CupsLib::get();
        EXPECT_TRUE(lib->isAvailable());
        EXPECT_EQ(boundCount(*lib), CupsLib::kFunctionCount);
        const std::vector<std::string> lines = tavtest::readLines(log);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("7|Failed to load cups lib 'libcups.so.2': ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "7|Loaded cups lib 'libcups.so'");
        // The queue search works over it.
        EXPECT_EQ(tavrel::DeviceFinder::enumerators().size(), 1u);
    });
}

TEST(CupsLib, WithoutLibraryNothingIsFoundAndNothingCrashes)
{
    withFakeCups("none", {kNorvane}, [](const std::string& log) {
        const CupsLib* lib = CupsLib::get();
        EXPECT_FALSE(lib->isAvailable());
        EXPECT_EQ(boundCount(*lib), 0);
        EXPECT_TRUE(hasLineStarting(log, "7|Failed to load cups lib 'libcups.so.2': "));
        EXPECT_TRUE(hasLineStarting(log, "7|Failed to load cups lib 'libcups.so': "));

        EXPECT_TRUE(tavrel::DeviceFinder::enumerators().empty());
        EXPECT_TRUE(tavrel::DeviceFinder::findAll().empty());
        EXPECT_TRUE(tavrel::DeviceFinder::findOne("Q1").isEmpty());
        EXPECT_EQ(CupsUtils::findName("socket://10.0.0.5:9100"), "");
        int state = 42;
        EXPECT_FALSE(CupsUtils::getState("Q1", &state));
        EXPECT_EQ(state, 42);
        EXPECT_FALSE(CupsUtils::hasRunningJob("Q1"));
        EXPECT_EQ(tavrel::CupsDestsHolder().getSize(), 0);
        EXPECT_EQ(tavrel::CupsDestHolder("Q1").getDest(), nullptr);
    });
}

TEST(CupsLib, LookUpsStopAtTheFirstMissingFunction)
{
    // cupsGetOption is the 12th name: it and every later pointer stay null,
    // the library stays loaded, and nothing that needs them is offered.
    withFakeCups("lack-cupsGetOption", {kNorvane}, [](const std::string& log) {
        const CupsLib* lib = CupsLib::get();
        EXPECT_TRUE(lib->isAvailable());
        for (int i = 0; i < CupsLib::kFunctionCount; ++i)
            EXPECT_EQ(lib->isBound(i), i < 11) << CupsLib::functionName(i);
        EXPECT_STREQ(CupsLib::functionName(11), "cupsGetOption");
        EXPECT_TRUE(hasLine(log, "7|Load cups function error: Not found: cupsGetOption"));

        EXPECT_TRUE(tavrel::DeviceFinder::enumerators().empty());
        EXPECT_EQ(CupsUtils::findName("socket://10.0.0.5:9100"), "");
        int state = 42;
        // The destination exists, but none of its options can be read.
        EXPECT_FALSE(CupsUtils::getState("Q1", &state));
        EXPECT_EQ(state, 0);
        EXPECT_FALSE(CupsUtils::hasRunningJob("Q1"));
        EXPECT_EQ(fakeLiveDests(), 0);
    });
}

TEST(CupsLib, AMissingLastFunctionLeavesTheSearchWorking)
{
    withFakeCups("lack-ppdClose", {kNorvane}, [](const std::string& log) {
        const CupsLib* lib = CupsLib::get();
        EXPECT_EQ(boundCount(*lib), CupsLib::kFunctionCount - 1);
        EXPECT_FALSE(lib->isBound(26));
        EXPECT_TRUE(hasLine(log, "7|Load cups function error: Not found: ppdClose"));
        EXPECT_EQ(tavrel::DeviceFinder::enumerators().size(), 1u);
        EXPECT_EQ(CupsUtils::findName("socket://10.0.0.5:9100"), "Q1");
    });
}

TEST(CupsUtils, StateOfAQueue)
{
    const std::vector<FakeQueue> queues = {
        makerQueue("idle-offline", "X", "u1", "3", "offline-report"),
        makerQueue("busy-offline", "X", "u2", "4", "offline-report"),
        makerQueue("stopped", "X", "u3", "5", "none"),
        makerQueue("busy", "X", "u4", "4", "media-low,other"),
        FakeQueue{"no-state", {{"printer-state-reasons", "paused,offline-report"}}, false},
        makerQueue("not-a-number", "X", "u5", "4x", "none"),
        FakeQueue{"bare", {}, false},
    };
    withFakeCups("full", queues, [](const std::string&) {
        struct Case {
            const char* queue;
            bool result;
            int state;
            bool running;
        };
        const Case cases[] = {
            {"idle-offline", true, 3, false}, // the reasons are not read for an idle printer
            {"busy-offline", true, -1, false},
            {"stopped", true, 5, false},
            {"busy", true, 4, true},
            {"no-state", false, -1, false},
            {"not-a-number", false, 0, false},
            {"bare", false, 0, false},
        };
        for (const Case& c : cases) {
            int state = 42;
            EXPECT_EQ(CupsUtils::getState(c.queue, &state), c.result) << c.queue;
            EXPECT_EQ(state, c.state) << c.queue;
            EXPECT_EQ(CupsUtils::hasRunningJob(c.queue), c.running) << c.queue;
        }
        int state = 42;
        EXPECT_FALSE(CupsUtils::getState("unknown", &state));
        EXPECT_EQ(state, 42);
        EXPECT_FALSE(CupsUtils::getState("busy", nullptr));
        EXPECT_FALSE(CupsUtils::hasRunningJob("unknown"));
        EXPECT_EQ(fakeLiveDests(), 0);
    });
}

TEST(CupsUtils, FindNameComparesTheWholeUriExactly)
{
    const std::vector<FakeQueue> queues = {
        FakeQueue{"no-uri", {{"printer-make-and-model", "X"}}, false},
        makerQueue("upper", "X", "usb://ACME/X10"),
        makerQueue("first", "X", "usb://Acme/X10"),
        makerQueue("second", "X", "usb://Acme/X10"),
    };
    withFakeCups("full", queues, [](const std::string&) {
        EXPECT_EQ(CupsUtils::findName("usb://Acme/X10"), "first");
        EXPECT_EQ(CupsUtils::findName("usb://ACME/X10"), "upper");
        EXPECT_EQ(CupsUtils::findName("usb://acme/x10"), "");
        EXPECT_EQ(CupsUtils::findName("usb://Acme/X10?serial=1"), "");
        // A queue without a device URI owns no URI, not even the empty one.
        EXPECT_EQ(CupsUtils::findName(""), "");
        EXPECT_EQ(fakeLiveDests(), 0);
    });
}

TEST(CupsLib, LibtavrelDoesNotNeedCups)
{
    // libtavrel loads without pulling libcups in.
    const int rc = tavtest::runInChild([] {
        void* lib = ::dlopen(tavtest::sharedLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return 2;
        return ::dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD) == nullptr ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace

} // namespace CupsLib_test
