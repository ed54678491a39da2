// Splitting texts and byte-for-character conversion between byte and wide strings.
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

    /// Each byte becomes the wide character of its signed value (no character-set conversion).
    static std::wstring toWString(const std::string& text);
    /// The same for a NUL-terminated text; a null pointer gives an empty text.
    static std::wstring toWString(const char* text);
    /// Each wide character becomes the byte of its low 8 bits (no character-set conversion).
    static std::string toString(const std::wstring& text);
};

} // namespace tavcore
