// Hostile update images: real headers of every kind, cut, changed, spliced and
// stretched. Whatever the bytes, an image is either refused (no kind, no
// command) or carried whole in a well-framed download command, with a check
// that its own header bytes satisfy.
#include "src/com/TavFirmware.h"

#include "peers/tav/FirmwareScript.h"
#include "support/HostileInput.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavFirmware_hostile_test {

using namespace tavrel;
namespace images = tavsim::images;

namespace {

constexpr int kInputs = 20000;

std::vector<std::string> imageSamples()
{
    // Short images, so that the mutations land in the header most of the time.
    return {
        images::printer(2, 1, 10, 64),     images::oldHeader("P07;", 0x0A1F, 48), images::oldHeader("L01;", 0xBEEF, 40),
        images::oldHeader("lcd;", 1, 32),  images::oldHeader("LCD;", 0xFFFF, 24), images::lcdPackage(0x1234, 0xABCD, 64),
        images::lcdPicture("V1.02.003", 60), images::lcdAccessory(30),
    };
}

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

unsigned byteAt(const std::string& s, std::size_t at)
{
    return static_cast<unsigned char>(s[at]);
}

/// Checks one image; answers the kind it was given.
int checkImage(const std::string& image, const TavFirmware& firmware)
{
    const int type = firmware.type();
    EXPECT_GE(type, TavFirmware::NONE);
    EXPECT_LE(type, TavFirmware::LCD_ACCESSORY);
    EXPECT_EQ(firmware.isLcd(), type >= TavFirmware::LCD);
    const std::string cmd(firmware.dfCommand().begin(), firmware.dfCommand().end());
    if (type == TavFirmware::NONE) {
        EXPECT_TRUE(cmd.empty());
        EXPECT_TRUE(firmware.checkCommand().empty());
        return type;
    }
    EXPECT_GE(image.size(), TavFirmware::kMinSize);
    // ESC "Df;" size ";" image ";" xor CR: the image travels unchanged.
    const std::string head = "\x1b" "Df;" + std::to_string(image.size()) + ";";
    const std::string expected = head + image + ";" + static_cast<char>(images::xorOf(image)) + "\r";
    EXPECT_TRUE(cmd == expected) << "download command differs for an image of " << image.size() << " bytes";

    static const std::set<std::string> checks = {"", "Rfv", "Rck", "Rbmp"};
    EXPECT_TRUE(checks.count(firmware.checkCommand()));
    EXPECT_EQ(firmware.checkCommand().empty(), type == TavFirmware::LCD_ACCESSORY);
    if (firmware.checkCommand() == "Rfv") {
        EXPECT_TRUE(firmware.hasNewHeader());
        const auto le = [&](std::size_t at) { return byteAt(image, at) | byteAt(image, at + 1) << 8; };
        const std::string version =
            std::to_string(le(15)) + "." + std::to_string(le(17)) + "." + std::to_string(le(19));
        EXPECT_TRUE(firmware.isCheckReplyOk(version, false)) << version;
    } else if (firmware.checkCommand() == "Rck" && type != TavFirmware::LCD_PACKAGE) {
        EXPECT_TRUE(firmware.isCheckReplyOk(hex4(byteAt(image, 14) << 8 | byteAt(image, 15)), false));
    } else if (type == TavFirmware::LCD_PACKAGE) {
        const std::size_t second = (image.size() - 4) / 2 + 18;
        EXPECT_LT(second + 1, image.size());
        EXPECT_TRUE(firmware.isCheckReplyOk(hex4(byteAt(image, 18) << 8 | byteAt(image, 19)), false));
        EXPECT_TRUE(firmware.isCheckReplyOk(hex4(byteAt(image, second) << 8 | byteAt(image, second + 1)), true));
    } else if (type == TavFirmware::LCD_PICTURE) {
        // The version text: up to nine bytes at 36, ending at a NUL.
        const std::string field = image.substr(36, 9);
        EXPECT_TRUE(firmware.isCheckReplyOk(field.substr(0, field.find('\0')), false));
    }
    EXPECT_FALSE(firmware.isCheckReplyOk("not a check reply \x01", false));
    return type;
}

} // namespace

TEST(TavFirmwareHostile, AnyImageIsRefusedOrCarriedWholeWithItsOwnCheck)
{
    std::set<int> kinds;
    tavtest::forEachHostileInput(imageSamples(), kInputs, [&](const std::string& input) {
        // An exact-size heap copy: a header read past the end is caught.
        std::vector<unsigned char> data(input.begin(), input.end());
        const TavFirmware firmware(data.empty() ? nullptr : data.data(), data.size());
        kinds.insert(checkImage(input, firmware));
        if (::testing::Test::HasFailure())
            FAIL() << "image of " << input.size() << " bytes";
    });
    // Every kind is still reached by some input.
    for (int kind = TavFirmware::NONE; kind <= TavFirmware::LCD_ACCESSORY; ++kind)
        EXPECT_TRUE(kinds.count(kind)) << "kind " << kind;
}

TEST(TavFirmwareHostile, FilesReadTheSameAsMemory)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("image.bin");
    tavtest::forEachHostileInput(imageSamples(), 300, [&](const std::string& input) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(input.data(), static_cast<std::streamsize>(input.size()));
        }
        const TavFirmware fromFile(path);
        const TavFirmware fromMemory(reinterpret_cast<const unsigned char*>(input.data()), input.size());
        ASSERT_EQ(fromFile.type(), fromMemory.type());
        ASSERT_EQ(fromFile.dfCommand(), fromMemory.dfCommand());
        ASSERT_EQ(fromFile.checkCommand(), fromMemory.checkCommand());
        checkImage(input, fromFile);
    });
    EXPECT_EQ(TavFirmware(dir.file("missing.bin")).type(), TavFirmware::NONE);
    EXPECT_TRUE(TavFirmware(dir.path()).dfCommand().empty()); // a folder is no image
}

} // namespace TavFirmware_hostile_test
