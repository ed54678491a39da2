// Update images: the kind and check read from the header, images too short
// for what their kind reads, the download command (size, image bytes kept as
// they are, exclusive-or byte), the reply check and the default deadlines.
#include "src/com/TavFirmware.h"

#include "peers/tav/FirmwareScript.h"
#include "support/Elapsed.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using tavrel::TavFirmware;
namespace images = tavsim::images;

namespace {

// Builds a firmware object straight from a string's bytes and size, so that the image builders'
// output can be fed in as an in-memory image.
TavFirmware of(const std::string& image)
{
    return TavFirmware(reinterpret_cast<const unsigned char*>(image.data()), image.size());
}

// Copies the download command into a string, so that its ESC, NUL and CR bytes can be compared
// with substr and ==.
std::string command(const TavFirmware& firmware)
{
    return std::string(firmware.dfCommand().begin(), firmware.dfCommand().end());
}

} // namespace

// Each case pairs an image with its kind, header form, check command and one good reply. The same
// reply with a "0" appended must fail, so a reply has to match exactly; a matching prefix is not
// enough.
TEST(TavFirmware, KindAndCheckFromTheHeader)
{
    struct Case {
        const char* what;
        std::string image;
        int type;
        bool newHeader;
        const char* check;
        // Null only for the accessory, whose check command is empty and which has no reply to
        // test.
        const char* reply;
        bool lcd;
    };
    const Case cases[] = {
        {"new header", images::printer(2, 1, 10), TavFirmware::PRINTER, true, "Rfv", "2.1.10", false},
        {"new header, wide", images::printer(10, 12, 100), TavFirmware::PRINTER, true, "Rfv", "10.12.100", false},
        {"old printer", images::oldHeader("P07;", 0x0A1F), TavFirmware::PRINTER, false, "Rck", "0A1F", false},
        {"laminator", images::oldHeader("L01;", 0xBEEF), TavFirmware::LAMINATOR, false, "Rck", "BEEF", false},
        {"lcd", images::oldHeader("lcd;", 0x0001), TavFirmware::LCD, false, "Rck", "0001", true},
        {"LCD", images::oldHeader("LCD;", 0xFFFF), TavFirmware::LCD, false, "Rck", "FFFF", true},
        {"package", images::lcdPackage(0x1234, 0xABCD), TavFirmware::LCD_PACKAGE, false, "Rck", "1234", true},
        {"picture", images::lcdPicture("V1.02.003"), TavFirmware::LCD_PICTURE, false, "Rbmp", "V1.02.003", true},
        {"short picture version", images::lcdPicture("P2"), TavFirmware::LCD_PICTURE, false, "Rbmp", "P2", true},
        {"accessory", images::lcdAccessory(), TavFirmware::LCD_ACCESSORY, false, "", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TavFirmware firmware = of(c.image);
        EXPECT_EQ(firmware.type(), c.type);
        EXPECT_EQ(firmware.hasNewHeader(), c.newHeader);
        EXPECT_EQ(firmware.checkCommand(), c.check);
        EXPECT_EQ(firmware.isLcd(), c.lcd);
        EXPECT_FALSE(firmware.dfCommand().empty());
        if (c.reply) {
            EXPECT_TRUE(firmware.isCheckReplyOk(c.reply, false));
            EXPECT_FALSE(firmware.isCheckReplyOk(std::string(c.reply) + "0", false));
        }
    }

    // ";VEZ" at byte 7 marks the old header too; so does "acc;" alone.
    std::string at7 = images::printer(1, 2, 3);
    // Overwriting the first 11 bytes of a new-header printer image puts ";VEZ" at bytes 7 to 10.
    // That alone turns it into an old header checked with "Rck".
    at7.replace(0, 11, "XXXXXXX;VEZ");
    EXPECT_FALSE(of(at7).hasNewHeader());
    EXPECT_EQ(of(at7).checkCommand(), "Rck");
}

// With the second flag set, the package accepts its second value and no longer accepts its first.
// Without the flag, the second value is refused.
TEST(TavFirmware, PackageAcceptsItsSecondReply)
{
    const std::string image = images::lcdPackage(0x1234, 0x00AB, 101);
    const TavFirmware firmware = of(image);
    EXPECT_TRUE(firmware.isCheckReplyOk("1234", false));
    EXPECT_TRUE(firmware.isCheckReplyOk("00AB", true));
    EXPECT_FALSE(firmware.isCheckReplyOk("00AB", false));
}

TEST(TavFirmware, ImagesTooShortAreRefused)
{
    // Twenty bytes are enough for an old laminator header, whose check value sits at bytes 14 and
    // 15; the same image cut to 19 bytes is refused.
    const std::string twenty = images::oldHeader("L01;", 0x0102, 20);
    ASSERT_EQ(twenty.size(), 20u);
    EXPECT_EQ(of(twenty).type(), TavFirmware::LAMINATOR);
    EXPECT_EQ(of(twenty).checkCommand(), "Rck");
    EXPECT_TRUE(of(twenty).isCheckReplyOk("0102", false));

    struct Case {
        const char* what;
        std::string image;
    };
    std::string newHeader20 = images::printer(1, 2, 3).substr(0, 20); // version reads byte 20
    // The picture's version field is nine bytes at 36, so it ends at byte 44; a 44-byte cut loses
    // the field's last byte.
    std::string picture44 = images::lcdPicture("123456789").substr(0, 44);
    // For 34 bytes the second value sits at (34 - 4) / 2 + 18 = 33 and needs bytes 33 and 34, one
    // byte past the end.
    std::string package = images::lcdPackage(1, 2, 64).substr(0, 34); // second value past the end
    const Case cases[] = {
        {"19 bytes", twenty.substr(0, 19)},
        {"new header, 20 bytes", newHeader20},
        {"picture, 44 bytes", picture44},
        {"package, second value missing", package},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TavFirmware firmware = of(c.image);
        EXPECT_TRUE(firmware.dfCommand().empty());
        // Zero is NONE: a refused image has no kind, no download command and no check.
        EXPECT_EQ(firmware.type(), 0);
        EXPECT_TRUE(firmware.checkCommand().empty());
    }
    // A null pointer with a nonzero size, and a real pointer with size zero, are both refused.
    EXPECT_TRUE(TavFirmware(nullptr, 100).dfCommand().empty());
    EXPECT_TRUE(TavFirmware(reinterpret_cast<const unsigned char*>("x"), 0).dfCommand().empty());
}

TEST(TavFirmware, DownloadCommand)
{
    const std::string image = images::printer(1, 0, 0, 1000);
    // These asserts make sure the image holds CR and NUL bytes, so that the next comparisons prove
    // the command carries them unescaped.
    ASSERT_NE(image.find('\r'), std::string::npos);
    ASSERT_NE(image.find('\0'), std::string::npos);
    const std::string cmd = command(of(image));
    const std::string head = "\x1b" "Df;1000;";
    // The three extra bytes are ";", the exclusive-or byte and CR.
    ASSERT_EQ(cmd.size(), head.size() + image.size() + 3);
    EXPECT_EQ(cmd.substr(0, head.size()), head);
    EXPECT_EQ(cmd.substr(head.size(), image.size()), image);
    EXPECT_EQ(cmd.substr(head.size() + image.size()),
              std::string(";") + static_cast<char>(images::xorOf(image)) + "\r");

    // An image whose bytes cancel out ends with ";", a zero byte and CR; sizes
    // that are no multiple of eight fold their tail in too.
    std::string even = images::oldHeader("P01;", 0x1111, 20);
    // Doubling the image puts every byte in twice, so the exclusive-or of all its bytes is zero.
    even += even;
    const std::string evenCmd = command(of(even));
    EXPECT_EQ(evenCmd.substr(evenCmd.size() - 3), std::string(";\0\r", 3));
    for (std::size_t size : {21u, 23u, 29u, 4099u}) {
        const std::string odd = images::oldHeader("P01;", 0x2222, size);
        const std::string oddCmd = command(of(odd));
        EXPECT_EQ(static_cast<unsigned char>(oddCmd[oddCmd.size() - 2]), images::xorOf(odd)) << size;
        // The substr skips the leading ESC. For 4099 it reads 4 + 4 = 8 bytes, "Df;4099;".
        EXPECT_EQ(oddCmd.substr(1, 4 + std::to_string(size).size()), "Df;" + std::to_string(size) + ";");
    }
}

namespace {

/// A deadline read back some time after it was set: at most `ms` left, and
/// less only by what a loaded machine took meanwhile.
void expectDeadline(const tavrel::Timeout& deadline, int ms)
{
    const int left = deadline.remainingMs();
    EXPECT_LE(left, ms);
    // The lower bound allows up to kLoadSlackMs for time spent between setting the deadline and
    // reading it.
    EXPECT_GT(left, ms - tavtest::kLoadSlackMs);
}

} // namespace

// With a laminator, the LCD, package and picture deadlines grow. Printer, laminator and accessory
// images stay at 240000 ms either way, and a nonzero timeout replaces the default.
TEST(TavFirmware, DefaultDeadlines)
{
    struct Case {
        std::string image;
        int withLaminator;
        int without;
    };
    const Case cases[] = {
        {images::printer(1, 0, 0), 240000, 240000},
        {images::oldHeader("L01;", 1), 240000, 240000},
        {images::oldHeader("lcd;", 1), 480000, 240000},
        {images::lcdPackage(1, 2), 600000, 240000},
        {images::lcdPicture("x"), 1500000, 480000},
        {images::lcdAccessory(), 240000, 240000},
    };
    for (const Case& c : cases) {
        const TavFirmware firmware = of(c.image);
        SCOPED_TRACE(firmware.type());
        expectDeadline(firmware.resolveTimeout(true, 0), c.withLaminator);
        expectDeadline(firmware.resolveTimeout(false, 0), c.without);
        expectDeadline(firmware.resolveTimeout(true, 123456), 123456);
    }
    // A negative timeout gives a deadline with nothing left.
    EXPECT_LE(of(images::printer(1, 0, 0)).resolveTimeout(false, -5).remainingMs(), 0);
}

TEST(TavFirmware, ReadsAFile)
{
    tavtest::TempDir dir;
    const std::string image = images::oldHeader("L01;", 0x4242, 300);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(dir.file("fw.bin"), std::ios::binary) << image;
    const TavFirmware firmware(dir.file("fw.bin"));
    EXPECT_EQ(firmware.type(), TavFirmware::LAMINATOR);
    EXPECT_EQ(command(firmware), command(of(image)));
    EXPECT_TRUE(TavFirmware(dir.file("missing.bin")).dfCommand().empty());
}
