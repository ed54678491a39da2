// Text that came from outside the library (a printer's reply, an answer of the
// local supervision service, a record from the network), made fit for one log
// line: such text may hold anything, a CR LF that starts a forged line among it.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

class LogText {
public:
    LogText() = delete;

    /// `bytes` with every control byte (below 0x20, and 0x7F) and every byte
    /// above 0x7F written as \xNN (two upper-case hex digits); the other
    /// bytes as they are.
    static std::string printable(std::string_view bytes);
    /// The same for NUL-terminated text; empty for null.
    static std::string printable(const char* text);
};

} // namespace tavrel
