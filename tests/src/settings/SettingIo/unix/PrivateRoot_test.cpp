// The private-root harness itself: what the body sees, and that the host's
// folders stay as they were.
#include "support/PrivateRoot.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>

namespace {

// Records whether /etc/printers exists and every entry of /opt as one string, so that comparing it
// before and after a private-root run shows that what the body made or changed stayed inside the
// root.
std::string hostState()
{
    std::string state = tavtest::exists("/etc/printers") ? "printers;" : "no printers;";
    for (const auto& e : std::filesystem::directory_iterator("/opt"))
        state += e.path().string() + ";";
    return state;
}

} // namespace

TEST(PrivateRoot, FreshFoldersAndHostUntouched)
{
    const std::string before = hostState();
    tavtest::PrivateRootOptions options;
    // Two brand roots are asked for, so inside the root /opt must hold exactly these two and none
    // of the host's entries.
    options.brandRoots = {"/opt/tavrel", "/opt/pomly"};
    // This group is what the body then expects on /opt/tavrel.
    options.testGid = 4300;
    tavtest::inPrivateRoot(
        [] {
            EXPECT_TRUE(std::filesystem::is_empty("/etc/printers"));
            EXPECT_TRUE(tavtest::exists("/etc/passwd")); // the rest of /etc is still there
            EXPECT_EQ(tavtest::pathMode("/opt/tavrel").gid, 4300);
            EXPECT_EQ(tavtest::pathMode("/opt/tavrel").mode, 0770);
            EXPECT_TRUE(tavtest::exists("/opt/pomly"));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/opt"), {}), 2);
            EXPECT_TRUE(tavtest::writeText("/etc/printers/x", "x"));
            EXPECT_TRUE(tavtest::writeText("/opt/tavrel/y", "y"));
            // A host that has /etc/printers: covered directly by the tmpfs.
            EXPECT_EQ(0, tavtest::runInPrivateRoot([] {
                EXPECT_TRUE(std::filesystem::is_empty("/etc/printers"));
                EXPECT_TRUE(std::filesystem::is_empty("/opt/tavrel"));
            }));
            EXPECT_TRUE(tavtest::exists("/etc/printers/x"));
            EXPECT_TRUE(tavtest::makeReadOnly("/etc/printers"));
            EXPECT_FALSE(tavtest::writeText("/etc/printers/z", "z"));
        },
        options);
    EXPECT_EQ(hostState(), before);
}

TEST(PrivateRoot, TinyTmpfsFillsUpAndFailuresReachTheParent)
{
    tavtest::PrivateRootOptions options;
    // A cap of 8192 bytes, small enough for fillFileSystem to leave no room for even a four-byte
    // file.
    options.etcPrintersBytes = 8192;
    tavtest::inPrivateRoot(
        [] {
            struct statvfs vfs {};
            ASSERT_EQ(0, ::statvfs("/etc/printers", &vfs));
            // The file system's total size, blocks times fragment size, must stay within the
            // requested cap.
            EXPECT_LE(vfs.f_blocks * vfs.f_frsize, 8192u);
            EXPECT_TRUE(tavtest::fillFileSystem("/etc/printers"));
            EXPECT_FALSE(tavtest::writeText("/etc/printers/more", "more"));
        },
        options);
    // Run only with an effective user id of 0. A body that records a failure makes
    // runInPrivateRoot return 1, which shows that failures inside the root reach the parent.
    if (::geteuid() == 0) {
        EXPECT_EQ(1, tavtest::runInPrivateRoot([] {
            std::freopen("/dev/null", "w", stdout); // the failure below is expected: keep it out of the report
            ADD_FAILURE();
        }));
    }
}
