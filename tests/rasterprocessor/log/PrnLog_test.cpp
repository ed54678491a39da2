// Debug copies of the printer data and the face bitmaps: where they go, and
// that they never go through a link or into someone else's file.
#include "rasterprocessor/log/PrnLog.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using tavprn::log::PrnLog;

namespace {

bool push(const std::string& bytes)
{
    std::string copy = bytes;
    return PrnLog::pushPrn(reinterpret_cast<unsigned char*>(copy.data()), copy.size());
}

} // namespace

TEST(PrnLog, NamedFolderTakesBothCopies)
{
    tavtest::TempDir dir;
    PrnLog::setParamters(true, true, (dir.path() + "/").c_str()); // one trailing slash is dropped
    EXPECT_TRUE(PrnLog::isPrnFileRequired());
    EXPECT_TRUE(PrnLog::isBmpFileRequired());
    EXPECT_EQ(PrnLog::prnFilePath(), dir.file("tavunidrv.prn"));
    EXPECT_EQ(PrnLog::getBmpPath(3, false), dir.file("tavx0page3.bmp"));
    EXPECT_EQ(PrnLog::getBmpPath(-1, true), dir.file("tavx0_resized_page-1.bmp"));

    ::umask(0);
    ASSERT_TRUE(push(std::string("\x1bPcla;1\r\0\xff", 10)));
    ASSERT_TRUE(push("more"));
    EXPECT_EQ(tavtest::readAll(dir.file("tavunidrv.prn")), std::string("\x1bPcla;1\r\0\xffmore", 14));
    EXPECT_EQ(tavtest::pathMode(dir.file("tavunidrv.prn")).mode, 0600);
    EXPECT_FALSE(PrnLog::pushPrn(nullptr, 3));

    // The next job deletes the old copy when it starts.
    PrnLog::removePrnFile();
    EXPECT_FALSE(tavtest::exists(dir.file("tavunidrv.prn")));

    // PRN copy off: nothing written although the path stays.
    PrnLog::setParamters(false, true, dir.path().c_str());
    EXPECT_FALSE(PrnLog::isPrnFileRequired());
    EXPECT_FALSE(push("x"));
    EXPECT_FALSE(tavtest::exists(dir.file("tavunidrv.prn")));
    EXPECT_EQ(PrnLog::prnFilePath(), dir.file("tavunidrv.prn"));
}

TEST(PrnLog, EmptyOrRootFolderSwitchesBothOff)
{
    for (const char* folder : {"", "/"}) {
        PrnLog::setParamters(true, true, folder);
        EXPECT_FALSE(PrnLog::isPrnFileRequired()) << folder;
        EXPECT_FALSE(PrnLog::isBmpFileRequired()) << folder;
        EXPECT_FALSE(push("x"));
    }
}

// A copy path once set stays: a later job with another folder moves it, one
// without folder and without the spool marker keeps it.
TEST(PrnLog, SpoolFolderNeedsItsMarker)
{
    tavtest::PrivateRootOptions options;
    options.extraTmpfs = {"/var/spool/cups/tmp"};
    tavtest::inPrivateRoot(
        [] {
            const std::string spoolCopy = "/var/spool/cups/tmp/tavunidrv.prn";
            PrnLog::setParamters(true, true, nullptr);
            EXPECT_EQ(PrnLog::getBmpPath(1, false), "/var/spool/cups/tmp/tavx0page1.bmp");
            EXPECT_EQ(PrnLog::prnFilePath(), "");
            EXPECT_FALSE(push("x"));

            tavtest::TempDir dir;
            PrnLog::setParamters(true, false, dir.path().c_str());
            EXPECT_EQ(PrnLog::prnFilePath(), dir.file("tavunidrv.prn"));
            PrnLog::setParamters(true, false, nullptr);
            EXPECT_EQ(PrnLog::prnFilePath(), dir.file("tavunidrv.prn"));

            ASSERT_TRUE(tavtest::writeText(spoolCopy, ""));
            PrnLog::setParamters(true, false, nullptr);
            EXPECT_EQ(PrnLog::prnFilePath(), spoolCopy);
            EXPECT_TRUE(push("job"));
            EXPECT_EQ(tavtest::readAll(spoolCopy), "job");
        },
        options);
}

TEST(PrnLog, CopiesNeverFollowALinkNorTakeAnotherUsersFile)
{
    tavtest::TempDir dir;
    ASSERT_TRUE(tavtest::writeText(dir.file("victim"), "safe"));
    ASSERT_EQ(0, ::mkdir(dir.file("real").c_str(), 0700));
    ASSERT_EQ(0, ::symlink(dir.file("real").c_str(), dir.file("linked").c_str()));

    // The folder is a link.
    PrnLog::setParamters(true, true, dir.file("linked").c_str());
    EXPECT_FALSE(push("x"));
    EXPECT_FALSE(tavtest::exists(dir.file("real/tavunidrv.prn")));

    // The copy is a link, or another user's file: neither written nor removed.
    PrnLog::setParamters(true, true, dir.path().c_str());
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("tavunidrv.prn").c_str()));
    EXPECT_FALSE(push("x"));
    PrnLog::removePrnFile();
    EXPECT_EQ(tavtest::readAll(dir.file("victim")), "safe");
    EXPECT_EQ(tavtest::linkTarget(dir.file("tavunidrv.prn")), dir.file("victim"));

    ASSERT_EQ(0, ::unlink(dir.file("tavunidrv.prn").c_str()));
    ASSERT_TRUE(tavtest::writeText(dir.file("tavunidrv.prn"), "theirs"));
    ASSERT_EQ(0, ::chown(dir.file("tavunidrv.prn").c_str(), ::geteuid() + 1000, ::getegid()));
    EXPECT_FALSE(push("x"));
    PrnLog::removePrnFile();
    EXPECT_EQ(tavtest::readAll(dir.file("tavunidrv.prn")), "theirs");
}
