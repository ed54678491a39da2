// A firmware update image of a printer, its laminator or its LCD panel:
// whatever the bytes, the image is either refused (no kind, no command) or
// carried whole in a well-framed download command, with a check that its own
// header bytes satisfy.
#include "fuzz/FuzzTarget.h"
#include "src/com/TavFirmware.h"

#include <cstdio>
#include <string>
#include <vector>

using tavrel::TavFirmware;

namespace {

unsigned byteAt(const std::string& s, std::size_t at)
{
    return static_cast<unsigned char>(s[at]);
}

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    const std::string image(reinterpret_cast<const char*>(data), size);
    // An exact-size heap copy: a header read past the end is caught.
    const std::vector<unsigned char> bytes(image.begin(), image.end());
    const TavFirmware firmware(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    const int type = firmware.type();
    FUZZ_CHECK(type >= TavFirmware::NONE && type <= TavFirmware::LCD_ACCESSORY);
    FUZZ_CHECK_EQ(firmware.isLcd(), type >= TavFirmware::LCD);
    const std::string cmd(firmware.dfCommand().begin(), firmware.dfCommand().end());
    if (type == TavFirmware::NONE) {
        FUZZ_CHECK(cmd.empty() && firmware.checkCommand().empty());
        return;
    }
    FUZZ_CHECK(image.size() >= TavFirmware::kMinSize);
    // ESC "Df;" size ";" image ";" xor CR: the image travels unchanged.
    const char check = static_cast<char>(TavFirmware::xorOf(bytes.data(), bytes.size()));
    FUZZ_CHECK(cmd == "\x1b" "Df;" + std::to_string(image.size()) + ";" + image + ";" + check + "\r");

    const std::string& checkCommand = firmware.checkCommand();
    FUZZ_CHECK(checkCommand == "" || checkCommand == "Rfv" || checkCommand == "Rck" || checkCommand == "Rbmp");
    FUZZ_CHECK_EQ(checkCommand.empty(), type == TavFirmware::LCD_ACCESSORY);
    if (checkCommand == "Rfv") {
        FUZZ_CHECK(firmware.hasNewHeader());
        const auto le = [&](std::size_t at) { return byteAt(image, at) | byteAt(image, at + 1) << 8; };
        const std::string version = std::to_string(le(15)) + "." + std::to_string(le(17)) + "." + std::to_string(le(19));
        FUZZ_CHECK(firmware.isCheckReplyOk(version, false));
    } else if (checkCommand == "Rck" && type != TavFirmware::LCD_PACKAGE) {
        FUZZ_CHECK(firmware.isCheckReplyOk(hex4(byteAt(image, 14) << 8 | byteAt(image, 15)), false));
    } else if (type == TavFirmware::LCD_PACKAGE) {
        const std::size_t second = (image.size() - 4) / 2 + 18;
        FUZZ_CHECK(second + 1 < image.size());
        FUZZ_CHECK(firmware.isCheckReplyOk(hex4(byteAt(image, 18) << 8 | byteAt(image, 19)), false));
        FUZZ_CHECK(firmware.isCheckReplyOk(hex4(byteAt(image, second) << 8 | byteAt(image, second + 1)), true));
    } else if (type == TavFirmware::LCD_PICTURE) {
        // The version text: up to nine bytes at 36, ending at a NUL.
        const std::string field = image.substr(36, 9);
        FUZZ_CHECK(firmware.isCheckReplyOk(field.substr(0, field.find('\0')), false));
    }
    FUZZ_CHECK(!firmware.isCheckReplyOk("not a check reply \x01", false));
}
