// One firmware update image of a main-family printer, its laminator or its
// LCD panel: its kind (from the image header), the download command that
// carries it to the printer, and the check that proves, once the printer has
// restarted, that the new image runs.
//
// Download command: ESC "Df;" <image size in decimal> ";" <image bytes> ";"
// <exclusive-or of all image bytes> CR.
#pragma once

#include "src/utils/Timeout.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tavrel {

class TavFirmware {
public:
    /// Image kinds.
    enum Kind : int {
        NONE = 0,
        PRINTER = 1,
        LAMINATOR = 2,
        LCD = 3,
        LCD_PACKAGE = 4,
        LCD_PICTURE = 5,
        LCD_ACCESSORY = 6,
    };

    /// Images under this size are refused.
    static constexpr std::size_t kMinSize = 20;

    /// Reads the whole file; a file that cannot be read leaves an empty image.
    explicit TavFirmware(const std::string& path);
    /// An image from memory; no data leaves an empty image.
    TavFirmware(const unsigned char* data, std::size_t size);
    virtual ~TavFirmware();

    int type() const { return _type; }
    bool hasNewHeader() const { return _hasNewHeader; }
    /// The download command; empty for an image that was refused.
    const std::vector<unsigned char>& dfCommand() const { return _dfCommand; }
    /// The command whose reply proves the new image; empty when there is none.
    const std::string& checkCommand() const { return _checkCommand; }
    bool isLcd() const { return _type >= LCD && _type <= LCD_ACCESSORY; }

    /// Whether `reply` is the expected reply to the check (the second one of
    /// a package when `second`).
    bool isCheckReplyOk(const std::string& reply, bool second) const;
    /// The deadline of the update: `timeoutMs` when it is not 0, else the
    /// kind's own time-out (longer when a laminator is fitted).
    Timeout resolveTimeout(bool laminatorFitted, int timeoutMs) const;

    /// The exclusive-or of `size` bytes.
    static unsigned char xorOf(const unsigned char* data, std::size_t size);

private:
    void _init(const unsigned char* data, std::size_t size);
    /// The kind and check of an image, false when it is too short for them.
    bool _readHeader(const unsigned char* data, std::size_t size);
    void _buildDfCommand(const unsigned char* data, std::size_t size);

    int _type = NONE;
    bool _hasNewHeader = true;
    std::vector<unsigned char> _dfCommand;
    std::string _checkCommand;
    std::string _checkReply;
    std::string _checkReply2;
};

} // namespace tavrel
