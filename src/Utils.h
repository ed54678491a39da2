// General utilities of the library.
#pragma once

#include "src/PrinterStates.h"

#include <string>

namespace tavrel {

class Utils {
public:
    Utils() = delete;

    /// Name of a return code; "TAVREL_RC_EUDEFINED(<value>)" for any other value.
    static std::string rcCodeToString(int code);

    /// The system's message text for the current errno.
    static std::string stderror();

    /// Access-control lists need no work on this platform: always true.
    static bool setFileAcls(const std::string& path);

    /// Creates an empty file (mode 0660, group `gid`) when nothing exists at
    /// `path`; an existing path is left unchanged. True when the file exists at
    /// the end. Never follows a symbolic link at `path`.
    static bool createEmptyFile(const std::string& path, unsigned int gid);
    /// The same for a folder (mode 0770); only the last component is created.
    static bool createFolder(const std::string& path, unsigned int gid);
    /// Makes `link` a symbolic link to `target` and gives the target folder mode
    /// 0770; an existing `link` must already point to `target`, it is never replaced.
    static bool createLink(const std::string& target, const std::string& link);

    /// Hexadecimal text to bytes: the byte count, or -6 (TAVREL_RC_EPARAMS).
    static int convertHexStrToTavbuf(const std::string& hexStr, char* buf, int bufSize);
    /// Appends two upper-case hexadecimal digits per byte to `hexStr`: 0, or -6.
    static int convertTavbufToHexStr(const char* data, unsigned long length, std::string& hexStr);

    // Printer-state names (defined with the state table in src/PrinterStates.cpp).
    /// The name of a state; null for a number without a name.
    static const char* majorToString(MajorState state);
    static const char* minorToString(MinorState state);
    /// The state of a name; 0 ("OFF", "PRINTER_UNKNOWN") for an unknown name.
    /// Letters match in any case, and blanks and underscores match each other.
    static MajorState majorFromString(const char* name);
    static MinorState minorFromString(const char* name);
    /// The major state of a minor state; OFF for a number outside the table.
    static MajorState majorFromMinor(MinorState state);
};

} // namespace tavrel
