// Base64 (RFC 4648) encoding and lenient decoding.
#pragma once

#include <string>

namespace tavcore {

class Base64Utils {
public:
    Base64Utils() = delete;

    /// Base64 text of `size` bytes, "=" padded, on one line. `alternate`
    /// selects the reversed standard alphabet.
    static std::string encode(const unsigned char* data, unsigned long size, bool alternate = false);
    /// The same text appended to `text` (no copy of what it holds; a
    /// caller that reserves first makes no further allocation).
    static void append(std::string& text, const unsigned char* data, unsigned long size, bool alternate = false);
    /// The bytes encoded by `text` in the standard alphabet. Decoding stops at
    /// the first "=" or at the first character outside the alphabet; it never fails.
    static std::string decode(const std::string& text);
};

} // namespace tavcore
