// Splitting texts, reading decimal numbers, and byte-for-character conversion between byte and wide strings.
#pragma once

#include <string>
#include <vector>

namespace tavcore {

class StringUtils {
public:
    StringUtils() = delete;

    /// The pieces of `text` between the separators, in order; empty pieces are
    /// kept, so an empty text gives one empty piece.
    static std::vector<std::string> split(const std::string& text, char separator);

    /// Reads a decimal int the way std::stoi does, without exceptions: leading
    /// white space, one optional sign, then digits; what follows the digits is
    /// ignored. No digits, or a number outside 32 bits, gives false with `out`
    /// untouched. errno is left as it was.
    static bool toInt(const std::string& text, int& out);

    /// Each byte becomes the wide character of its signed value (no character-set conversion).
    static std::wstring toWString(const std::string& text);
    /// The same for a NUL-terminated text; a null pointer gives an empty text.
    static std::wstring toWString(const char* text);
    /// Each wide character becomes the byte of its low 8 bits (no character-set conversion).
    static std::string toString(const std::wstring& text);
};

} // namespace tavcore
