// The configuration-file and single-file stores in a private root (brand root
// "/opt/tavrel", folder "/etc/printers/P"): which file holds a setting, what an
// absent key reads as, what is refused, files past the readers' caps, and
// what planted links, FIFOs, a full or read-only file system do to a single
// file.
#include "src/settings/SettingIo/unix/FileSettingStores.h"

#include "logging/Base64Utils.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "support/LogCapture.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace FileSettingStores_test {

using namespace tavrel;
using tavtest::readAll;
using tavtest::writeText;

namespace {

#define K(name) TAVSETTINGS_KEY_##name

const Brand kOst(Brand::OST);
const std::string kFolder = "/etc/printers/P";

Setting settingOf(tavsettings_key_e key, const std::string& value = "")
{
    Setting s = AllSettings::GetGlobalSetting(key);
    if (!value.empty()) {
        EXPECT_TRUE(s.SetValue(value)) << s.GetKeyName();
    }
    return s;
}

bool hasLine(tavtest::LogCapture& log, const std::string& line)
{
    for (const std::string& l : log.lines())
        if (l == line)
            return true;
    return false;
}

} // namespace

TEST(ConfFileStore, EachSettingInItsFile)
{
    tavtest::inPrivateRoot([] {
        ConfFileSettingWriter writer("P", kOst);
        ConfFileSettingReader reader("P", kOst);
        EXPECT_EQ(readAll(kFolder + "/brand.info"), kOst.brandName());

        // Same connectors, different files: a print option, and a setting that is none.
        Setting option = settingOf(K(BUvBrightness), "12");
        Setting plain = settingOf(K(QIScanImageResolution), "DPI600");
        plain.SetConnectors(option.GetConnectors());
        EXPECT_TRUE(writer.Set(&option));
        EXPECT_TRUE(writer.Set(&plain));
        EXPECT_EQ(readAll(kFolder + "/PrintSettings.tavopt"), "BUvBrightness\n12\n");
        EXPECT_EQ(readAll(kFolder + "/Settings.tavopt"), "QIScanImageResolution\nDPI600\n");
        const tavtest::PathMode mode = tavtest::pathMode(kFolder + "/Settings.tavopt");
        EXPECT_EQ(mode.gid, 4242);
        EXPECT_EQ(mode.mode, 0660);

        Setting back = settingOf(K(BUvBrightness), "3");
        EXPECT_TRUE(reader.Get(&back));
        EXPECT_EQ(back.GetValue(), "12");

        // A setting at its default is written as such, unless it is saved only
        // when it differs; track data stays in the clear, as the format has it.
        Setting resolution = settingOf(K(QIScanImageResolution), "DPI300");
        EXPECT_TRUE(writer.Set(&resolution));
        Setting track = settingOf(K(Track1Data), "%B4970^DOE/J^2512?");
        EXPECT_TRUE(writer.Set(&track));
        EXPECT_EQ(readAll(kFolder + "/Settings.tavopt"), "QIScanImageResolution\nDPI300\nTrack1Data\n%B4970^DOE/J^2512?\n");
        track.ResetToDefault();
        EXPECT_TRUE(writer.Set(&track));
        EXPECT_EQ(readAll(kFolder + "/Settings.tavopt"), "QIScanImageResolution\nDPI300\n");

        // An absent key reads as the default.
        Setting absent = settingOf(K(BUvContrast), "15");
        EXPECT_TRUE(reader.Get(&absent));
        EXPECT_EQ(absent.GetValue(), absent.GetDefaultStringValue());

        // Not a setting of this store.
        Setting duplex = settingOf(K(Duplex));
        EXPECT_FALSE(reader.Get(&duplex));
        EXPECT_FALSE(writer.Set(&duplex));
        EXPECT_FALSE(reader.Get(nullptr));
        EXPECT_FALSE(writer.Set(nullptr));
    });
}

TEST(ConfFileStore, RefusedValuesAndFiles)
{
    tavtest::inPrivateRoot([] {
        // Written before the store reads the file for the first time.
        ASSERT_EQ(0, ::mkdir(kFolder.c_str(), 0770));
        ASSERT_TRUE(writeText(kFolder + "/Settings.tavopt", "QIScanImageResolution\nDPI9000\n"));
        ConfFileSettingReader reader("P", kOst);
        ConfFileSettingWriter writer("P", kOst);
        tavtest::LogCapture log;

        // A stored text the setting refuses.
        Setting resolution = settingOf(K(QIScanImageResolution), "DPI600");
        EXPECT_FALSE(reader.Get(&resolution));
        EXPECT_EQ(resolution.GetValue(), "DPI600");

        // A line feed would shift the file's lines: refused, the file as it was.
        Setting track = settingOf(K(Track1Data), "%B1^A?\nQIScanImageResolution\nDPI600");
        EXPECT_FALSE(writer.Set(&track));
        EXPECT_EQ(readAll(kFolder + "/Settings.tavopt"), "QIScanImageResolution\nDPI9000\n");
        EXPECT_EQ(log.linesWith("ignored: its key or value holds the separator").size(), 1u);

        // A file system that takes nothing.
        ASSERT_TRUE(tavtest::makeReadOnly("/etc/printers"));
        EXPECT_FALSE(writer.Set(&resolution));
        EXPECT_TRUE(hasLine(log, "3|Failed to open file /opt/tavrel/printers/P/Settings.tavopt for writing"));
    });
}

// A save no reader could take back is refused, the file as it was; a file
// that has already grown past the readers' cap is reported once to them, and
// a shorter value of the setting that made it grow mends it.
TEST(ConfFileStore, NoFileAReaderWouldRefuse)
{
    tavtest::inPrivateRoot([] {
        ConfFileSettingReader reader("P", kOst);
        ConfFileSettingWriter writer("P", kOst);
        const std::string path = kFolder + "/Settings.tavopt";
        Setting resolution = settingOf(K(QIScanImageResolution), "DPI600");
        ASSERT_TRUE(writer.Set(&resolution));
        const std::string before = readAll(path);
        tavtest::LogCapture log;

        Setting raw = settingOf(K(RawData), std::string(1100 * 1024, 'r'));
        ASSERT_FALSE(raw.IsPrnOption());
        EXPECT_FALSE(writer.Set(&raw));
        EXPECT_EQ(log.linesWith("3|"), std::vector<std::string>{"3|The file /opt/tavrel/printers/P/Settings.tavopt "
                                                                "would be larger than 1048576 bytes: not saved"});
        EXPECT_EQ(readAll(path), before);

        // As an older library or a hand left it (the refused save made the
        // next read go to the file).
        ASSERT_TRUE(writeText(path, before + "RawData\n" + std::string(1100 * 1024, 'r') + "\n"));
        Setting back = settingOf(K(QIScanImageResolution), "DPI300");
        EXPECT_FALSE(reader.Get(&back));
        EXPECT_FALSE(reader.Get(&back));
        EXPECT_EQ(log.linesWith("The file"),
                  std::vector<std::string>{"4|The file /opt/tavrel/printers/P/Settings.tavopt is larger than 1048576 "
                                           "bytes: not read until a shorter value of its largest setting is written, or "
                                           "the file is removed"});
        EXPECT_FALSE(writer.Set(&resolution)) << "still too large";
        raw.SetValue("short");
        EXPECT_TRUE(writer.Set(&raw));
        EXPECT_EQ(readAll(path), before + "RawData\nshort\n");
        EXPECT_TRUE(reader.Get(&back));
        EXPECT_EQ(back.GetValue(), "DPI600");
    });
}

TEST(FileStores, NothingForAPrinterOpenedByUri)
{
    tavtest::inPrivateRoot([] {
        const std::string uri = "socket://127.0.0.1:9100?type=tavrel";
        ConfFileSettingReader confReader(uri, kOst);
        ConfFileSettingWriter confWriter(uri, kOst);
        SoloFileSettingReader soloReader(uri, kOst);
        SoloFileSettingWriter soloWriter(uri, kOst);
        Setting conf = settingOf(K(BUvBrightness), "12");
        Setting solo = settingOf(K(IFOverlayDefaultContent), "AAEC");
        EXPECT_FALSE(confReader.Get(&conf));
        EXPECT_FALSE(confWriter.Set(&conf));
        EXPECT_FALSE(soloReader.Get(&solo));
        EXPECT_FALSE(soloWriter.Set(&solo));
        EXPECT_EQ(conf.GetValue(), "12");
        EXPECT_EQ(solo.GetValue(), "AAEC");
        EXPECT_TRUE(std::filesystem::is_empty("/etc/printers")) << "nothing was made";
    });
}

TEST(SoloFileStore, RawBytesOnDisk)
{
    tavtest::inPrivateRoot([] {
        SoloFileSettingReader reader("P", kOst);
        SoloFileSettingWriter writer("P", kOst);
        tavtest::LogCapture log;

        // Base64 in memory, the bytes on disk.
        Setting overlay = settingOf(K(IFOverlayDefaultContent), "AAEC/w==");
        EXPECT_TRUE(writer.Set(&overlay));
        EXPECT_EQ(readAll(kFolder + "/overlay"), std::string("\0\1\2\xff", 4));
        const tavtest::PathMode mode = tavtest::pathMode(kFolder + "/overlay");
        EXPECT_EQ(mode.gid, 4242);
        EXPECT_EQ(mode.mode, 0660);
        Setting back = settingOf(K(IFOverlayDefaultContent));
        EXPECT_TRUE(reader.Get(&back));
        EXPECT_EQ(back.GetValue(), "AAEC/w==");

        // A setting outside the name table: its own name, its text.
        Setting managed = settingOf(K(PrinterIsManaged), "0");
        EXPECT_TRUE(writer.Set(&managed));
        EXPECT_EQ(readAll(kFolder + "/PrinterIsManaged"), "0");

        // An empty value is an empty file, which reads as the empty value.
        overlay.ResetToDefault();
        EXPECT_TRUE(writer.Set(&overlay));
        EXPECT_EQ(readAll(kFolder + "/overlay"), "");
        EXPECT_TRUE(reader.Get(&back));
        EXPECT_EQ(back.GetValue(), "");

        // A missing file: a warning, the value kept.
        Setting uv = settingOf(K(IFUvContent), "AAEC");
        EXPECT_FALSE(reader.Get(&uv));
        EXPECT_EQ(uv.GetValue(), "AAEC");
        EXPECT_TRUE(hasLine(log, "4|/opt/tavrel/printers/P/uvCustom doesn't exist"));

        // The folder went away after the store was made.
        ASSERT_EQ(0, ::system("rm -rf /etc/printers/P"));
        EXPECT_FALSE(writer.Set(&uv));
        EXPECT_TRUE(hasLine(log, "3|Failed to get GID of parent folder for /opt/tavrel/printers/P/uvCustom: No such "
                                 "file or directory"));
    });
}

TEST(SoloFileStore, PlantedFilesAndFailingDisksLeaveNothingBroken)
{
    tavtest::PrivateRootOptions options;
    options.etcPrintersBytes = 64 * 1024;
    tavtest::inPrivateRoot(
        [] {
            SoloFileSettingReader reader("P", kOst);
            SoloFileSettingWriter writer("P", kOst);
            tavtest::LogCapture log;
            const std::string path = kFolder + "/overlay";

            // A link planted in place of the file is neither read nor written through.
            ASSERT_TRUE(writeText("/etc/printers/secret", "secret"));
            ASSERT_TRUE(tavtest::plantSymlink("/etc/printers/secret", path));
            Setting overlay = settingOf(K(IFOverlayDefaultContent), "AAEC");
            Setting back = settingOf(K(IFOverlayDefaultContent), "AAEC");
            EXPECT_FALSE(reader.Get(&back));
            EXPECT_TRUE(hasLine(log, "3|Failed to open /opt/tavrel/printers/P/overlay for reading"));
            EXPECT_TRUE(writer.Set(&overlay));
            EXPECT_EQ(readAll("/etc/printers/secret"), "secret");
            EXPECT_TRUE(tavtest::linkTarget(path).empty());
            EXPECT_EQ(readAll(path), std::string("\0\1\2", 3));

            // A FIFO answers at once.
            ASSERT_EQ(0, ::unlink(path.c_str()));
            ASSERT_EQ(0, ::mkfifo(path.c_str(), 0660));
            EXPECT_FALSE(reader.Get(&back));
            EXPECT_EQ(back.GetValue(), "AAEC");

            // A full disk: false, and the file keeps its content.
            EXPECT_TRUE(writer.Set(&overlay));
            ASSERT_TRUE(tavtest::fillFileSystem("/etc/printers"));
            Setting big = settingOf(K(IFOverlayDefaultContent), std::string(65536, 'A'));
            EXPECT_FALSE(writer.Set(&big));
            EXPECT_EQ(readAll(path), std::string("\0\1\2", 3));
            EXPECT_TRUE(hasLine(log, "3|Failed to write file /opt/tavrel/printers/P/overlay: No space left on device"));

            // A read-only file system: no new file can be made.
            ASSERT_TRUE(tavtest::makeReadOnly("/etc/printers"));
            EXPECT_FALSE(writer.Set(&overlay));
            EXPECT_TRUE(hasLine(log, "3|Failed to open /opt/tavrel/printers/P/overlay for writing"));
            EXPECT_TRUE(reader.Get(&back));
            EXPECT_EQ(back.GetValue(), "AAEC");
        },
        options);
}

// The single file: bytes a reader would refuse are not written, a file over
// the cap is not read, and a shorter value replaces it.
TEST(SoloFileStore, NoFileAReaderWouldRefuse)
{
    tavtest::inPrivateRoot([] {
        SoloFileSettingReader reader("P", kOst);
        SoloFileSettingWriter writer("P", kOst);
        const std::string path = kFolder + "/overlay";
        Setting overlay = settingOf(K(IFOverlayDefaultContent), "AAEC");
        ASSERT_TRUE(writer.Set(&overlay));
        tavtest::LogCapture log;

        // One byte more than the cap.
        const std::string bytes(SoloFileSettingReader::kMaxFileBytes + 1, 'b');
        Setting big = settingOf(K(IFOverlayDefaultContent),
                                tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                             bytes.size()));
        EXPECT_FALSE(writer.Set(&big));
        EXPECT_TRUE(hasLine(log, "3|The file /opt/tavrel/printers/P/overlay would be larger than 2097152 bytes: not "
                                 "written"));
        EXPECT_EQ(readAll(path), std::string("\0\1\2", 3));

        ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(SoloFileSettingReader::kMaxFileBytes + 1)));
        Setting back = settingOf(K(IFOverlayDefaultContent), "AAEC");
        EXPECT_FALSE(reader.Get(&back));
        EXPECT_EQ(back.GetValue(), "AAEC");
        EXPECT_TRUE(hasLine(log, "3|The file /opt/tavrel/printers/P/overlay is larger than 2097152 bytes: not read "
                                 "(writing a shorter value replaces it)"));
        ASSERT_TRUE(tavtest::exists(path));
        ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(SoloFileSettingReader::kMaxFileBytes)));
        EXPECT_TRUE(reader.Get(&back)) << "at the cap";
        ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(SoloFileSettingReader::kMaxFileBytes + 1)));
        overlay.SetValue("AAEC/w==");
        EXPECT_TRUE(writer.Set(&overlay));
        EXPECT_TRUE(reader.Get(&back));
        EXPECT_EQ(back.GetValue(), "AAEC/w==");
    });
}

} // namespace FileSettingStores_test
