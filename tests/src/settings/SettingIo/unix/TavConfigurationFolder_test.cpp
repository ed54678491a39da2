// The per-printer configuration folder, made in a private root: layout,
// refused names, missing brand roots, brand.info, and planted or foreign links.
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"

#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavConfigurationFolder_test {

using tavrel::Brand;
using tavrel::TavConfigurationFolder;
using tavtest::exists;
using tavtest::pathMode;
using tavtest::readAll;
using tavtest::writeText;

namespace {

// The brand whose root, as the expected paths show, is /opt/tavrel.
const Brand kOst(Brand::OST);
// The group expected on every folder and file the library makes in the private root.
constexpr long kGid = 4242;

// Sends the library's log to path at trace level, with a pattern that yields one level letter and
// the text, as in "D Brand (OST) written to …", so tests can compare whole lines.
void logInto(const std::string& path)
{
    tavrel_log_set_path(path.c_str());
    tavrel_log_set_level(TAVREL_LOG_TRACE);
    _tavrel_log_set_pattern("%q %t");
}

using tavtest::contains;

// std::filesystem::is_empty throws if path is missing, so a folder that was never made fails the
// test instead of passing as empty.
bool isEmptyFolder(const std::string& path)
{
    return std::filesystem::is_empty(path);
}

} // namespace

// getPrinterFolder makes the real folder under /etc/printers and a link to it under the brand
// root, and returns the link's path, not the folder's.
TEST(TavConfigurationFolder, MakesFolderBrandFileAndLinkOnce)
{
    tavtest::TempDir logDir;
    const std::string log = logDir.file("lib.log");
    tavtest::inPrivateRoot([&] {
        logInto(log);
        ::umask(0077); // modes are set explicitly, whatever the mask
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("P", kOst), "/opt/tavrel/printers/P");

        // Mode 0770 under a umask of 0077 shows the mode is set after creation, not left to the
        // mask.
        EXPECT_EQ(pathMode("/opt/tavrel/printers").gid, kGid);
        EXPECT_EQ(pathMode("/opt/tavrel/printers").mode, 0770);
        EXPECT_EQ(pathMode("/etc/printers/P").gid, kGid);
        EXPECT_EQ(pathMode("/etc/printers/P").mode, 0770);
        EXPECT_EQ(readAll("/etc/printers/P/brand.info"), "OST");
        EXPECT_EQ(pathMode("/etc/printers/P/brand.info").gid, kGid);
        EXPECT_EQ(pathMode("/etc/printers/P/brand.info").mode, 0660);
        EXPECT_EQ(tavtest::linkTarget("/opt/tavrel/printers/P"), "/etc/printers/P");

        // A second call makes nothing and answers the same path.
        struct stat before {};
        // The same inode and modification time show that the second call neither replaced
        // brand.info nor wrote to it again.
        ASSERT_EQ(0, ::stat("/etc/printers/P/brand.info", &before));
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("P", kOst), "/opt/tavrel/printers/P");
        struct stat after {};
        ASSERT_EQ(0, ::stat("/etc/printers/P/brand.info", &after));
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

        // Brands sharing a root share the folder; brand.info keeps the first code.
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("P", Brand(Brand::OST_DEV)), "/opt/tavrel/printers/P");
        // OST_DEV resolves to the same root and reuses the folder; the non-empty brand.info is not
        // rewritten with its code.
        EXPECT_EQ(readAll("/etc/printers/P/brand.info"), "OST");
    });
    const std::string text = readAll(log);
    // Exactly one line over three calls: only the first call wrote brand.info.
    EXPECT_EQ(text, "D Brand (OST) written to /etc/printers/P/brand.info\n");
}

TEST(TavConfigurationFolder, RefusesWhatIsNoQueueName)
{
    tavtest::TempDir logDir;
    const std::string log = logDir.file("lib.log");
    tavtest::inPrivateRoot([&] {
        logInto(log);
        // Each URI is refused with one info line; the two-line check below therefore also proves
        // the invalid names log nothing.
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("socket://127.0.0.1:9100?type=tavrel", kOst), "");
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("usb:///dev/usb/lp0", kOst), "");
        // Empty, dot entries, names holding a separator, an absolute path, and a three-character
        // name with an embedded NUL, which std::string keeps at full length.
        const std::string names[] = {"", ".", "..", "a/b", "../../tmp/x", "/abs", std::string("a\0b", 3)};
        for (const std::string& name : names)
            EXPECT_EQ(TavConfigurationFolder::getPrinterFolder(name, kOst), "") << name;
        // No refused name left a folder or a link behind.
        EXPECT_TRUE(isEmptyFolder("/etc/printers"));
        EXPECT_TRUE(isEmptyFolder("/opt/tavrel/printers"));
    });
    const auto lines = tavtest::readLines(log);
    ASSERT_EQ(lines.size(), 2u) << readAll(log);
    EXPECT_EQ(lines[0], "I URI connections do not support driver configurations.");
    EXPECT_EQ(lines[1], lines[0]);
}

TEST(TavConfigurationFolder, MissingBrandRootLogsBothErrors)
{
    tavtest::TempDir logDir;
    const std::string log = logDir.file("lib.log");
    tavtest::inPrivateRoot([&] {
        logInto(log);
        // A default Brand has no root, so both messages carry an empty path and an empty group
        // name.
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("P", Brand()), "");
        // HQX's root /opt/pomly is absent here, so the root message names it, and the folder
        // message is left with an empty path.
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("P", Brand(Brand::HQX)), "");
        // Asking for the root path directly logs the root message again, giving lines[4].
        EXPECT_EQ(TavConfigurationFolder::_buildBrandRootPath(Brand(Brand::HQX)), "");
        // An unknown brand value gets its own message; ASSERT_GE allows further lines after it.
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("P", Brand(static_cast<Brand::Name>(99))), "");
        EXPECT_TRUE(isEmptyFolder("/etc/printers"));
        EXPECT_FALSE(exists("/opt/pomly"));
    });
    const auto lines = tavtest::readLines(log);
    ASSERT_GE(lines.size(), 6u) << readAll(log);
    EXPECT_EQ(lines[0], "E The root folder  does not exist. It should be created and owned by the group ''");
    EXPECT_EQ(lines[1], "E The configuration folder  does not exist. It should be created and owned by the group ''");
    EXPECT_EQ(lines[2],
              "E The root folder /opt/pomly does not exist. It should be created and owned by the group '_pomly'");
    EXPECT_EQ(lines[3],
              "E The configuration folder  does not exist. It should be created and owned by the group '_pomly'");
    EXPECT_EQ(lines[4], lines[2]);
    EXPECT_TRUE(contains(lines[5], "E No root folder for the brand:")) << lines[5];
}

TEST(TavConfigurationFolder, BrandInfoFilledOnlyWhenEmpty)
{
    tavtest::inPrivateRoot([] {
        // Folders made by the test before the library sees them: a brand.info with text is kept,
        // an empty one is filled.
        ASSERT_EQ(0, ::mkdir("/etc/printers/Kept", 0770));
        ASSERT_TRUE(writeText("/etc/printers/Kept/brand.info", "HQX"));
        ASSERT_EQ(0, ::mkdir("/etc/printers/Empty", 0770));
        ASSERT_TRUE(writeText("/etc/printers/Empty/brand.info", ""));
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Kept", kOst), "/opt/tavrel/printers/Kept");
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Empty", kOst), "/opt/tavrel/printers/Empty");
        EXPECT_EQ(readAll("/etc/printers/Kept/brand.info"), "HQX");
        EXPECT_EQ(readAll("/etc/printers/Empty/brand.info"), "OST");
        // An existing folder keeps its own mode and group; the link sets 0770.
        EXPECT_EQ(pathMode("/etc/printers/Kept").gid, 0);
        EXPECT_EQ(pathMode("/etc/printers/Kept").mode, 0770);

        // True for an existing folder, even with a trailing slash and a brand.info already filled;
        // false for an empty path or a folder that does not exist.
        EXPECT_TRUE(TavConfigurationFolder::_buildBrandInfoFile("/etc/printers/Kept/", kOst));
        EXPECT_FALSE(TavConfigurationFolder::_buildBrandInfoFile("", kOst));
        EXPECT_FALSE(TavConfigurationFolder::_buildBrandInfoFile("/etc/printers/none", kOst));
    });
}

// The folders are group-writable: links planted there never lead the library
// to write elsewhere, and a link owned by another printer is left alone.
TEST(TavConfigurationFolder, PlantedAndForeignLinks)
{
    tavtest::TempDir logDir;
    const std::string log = logDir.file("lib.log");
    tavtest::inPrivateRoot([&] {
        logInto(log);
        // The configuration folder itself replaced by a link.
        ASSERT_EQ(0, ::mkdir("/opt/elsewhere", 0755));
        ASSERT_TRUE(tavtest::plantSymlink("/opt/elsewhere", "/etc/printers/Planted"));
        // Refused as "not a folder", and no link to it is made under the brand root.
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Planted", kOst), "");
        EXPECT_TRUE(isEmptyFolder("/opt/elsewhere"));
        EXPECT_EQ(pathMode("/opt/elsewhere").mode, 0755);
        EXPECT_FALSE(exists("/opt/tavrel/printers/Planted"));
        // A dangling link is refused the same way, and its target is never created.
        ASSERT_TRUE(tavtest::plantSymlink("/opt/nothing", "/etc/printers/Dangling"));
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Dangling", kOst), "");
        EXPECT_FALSE(exists("/opt/nothing"));

        // brand.info replaced by a link to an empty file: that file stays empty.
        ASSERT_TRUE(writeText("/opt/victim", ""));
        ASSERT_EQ(0, ::mkdir("/etc/printers/Info", 0770));
        // The library refuses to open the linked brand.info for writing and logs it, yet still
        // returns the folder.
        ASSERT_TRUE(tavtest::plantSymlink("/opt/victim", "/etc/printers/Info/brand.info"));
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Info", kOst), "/opt/tavrel/printers/Info");
        EXPECT_EQ(readAll("/opt/victim"), "");

        // A link of the printer's name that points to another folder.
        ASSERT_EQ(TavConfigurationFolder::getPrinterFolder("Other", kOst), "/opt/tavrel/printers/Other");
        // A link of the printer's name pointing elsewhere is refused, because its target is not
        // /etc/printers/Foreign, and it is left as it was.
        ASSERT_TRUE(tavtest::plantSymlink("/etc/printers/Other", "/opt/tavrel/printers/Foreign"));
        EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Foreign", kOst), "");
        EXPECT_EQ(tavtest::linkTarget("/opt/tavrel/printers/Foreign"), "/etc/printers/Other");
    });
    const std::string text = readAll(log);
    EXPECT_TRUE(contains(text, "E The configuration folder /etc/printers/Planted is not a folder\n")) << text;
    EXPECT_TRUE(contains(text, "E The configuration folder /etc/printers/Dangling is not a folder\n")) << text;
    EXPECT_TRUE(contains(text, "E Failed to open /etc/printers/Info/brand.info for writing\n")) << text;
    EXPECT_TRUE(contains(text, "E The link \"/opt/tavrel/printers/Foreign\" exists but the target is not "
                               "\"/etc/printers/Foreign\"\n"))
        << text;
}

TEST(TavConfigurationFolder, ReadOnlyOrFullFileSystem)
{
    tavtest::TempDir logDir;
    const std::string log = logDir.file("lib.log");
    tavtest::PrivateRootOptions options;
    // A 16 KiB file system that fillFileSystem can fill quickly.
    options.etcPrintersBytes = 16 * 1024;
    tavtest::inPrivateRoot(
        [&] {
            logInto(log);
            // Made while there is room, so that Old already exists when the file system turns
            // read-only.
            ASSERT_EQ(TavConfigurationFolder::getPrinterFolder("Old", kOst), "/opt/tavrel/printers/Old");

            // Full: the folder is made but brand.info cannot be filled; the
            // next call, with room again, fills it.
            ASSERT_TRUE(tavtest::fillFileSystem("/etc/printers"));
            // The folder and link fit, but brand.info stays empty because writing its text fails
            // for lack of space.
            EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Full", kOst), "/opt/tavrel/printers/Full");
            EXPECT_EQ(readAll("/etc/printers/Full/brand.info"), "");
            // Removing the file that fillFileSystem left frees room; the empty brand.info is then
            // filled on the next call.
            ASSERT_EQ(0, ::unlink("/etc/printers/.filler"));
            EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Full", kOst), "/opt/tavrel/printers/Full");
            EXPECT_EQ(readAll("/etc/printers/Full/brand.info"), "OST");

            // Read-only: a new printer gets no folder, an existing one keeps its own.
            ASSERT_TRUE(tavtest::makeReadOnly("/etc/printers"));
            // mkdir fails on the read-only file system, so there is no folder for New; Old's
            // folder and link already exist, so it is still answered.
            EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("New", kOst), "");
            EXPECT_EQ(TavConfigurationFolder::getPrinterFolder("Old", kOst), "/opt/tavrel/printers/Old");
            EXPECT_FALSE(exists("/opt/tavrel/printers/New"));
        },
        options);
    const std::string text = readAll(log);
    EXPECT_TRUE(contains(text, "E Failed to write /etc/printers/Full/brand.info: No space left on device\n")) << text;
    EXPECT_TRUE(contains(text, "E Could not create folder /etc/printers/New: Read-only file system\n")) << text;
}

} // namespace TavConfigurationFolder_test
