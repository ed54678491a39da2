/*
 * Parses decimal text for the printer records: a lenient read of a leading number that wraps to 32
 * bits, and a strict all-digits check that refuses values past 32 bits.
 */
#include "src/com/PrinterInfo.h"

namespace tavrel::info {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

uint32_t leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned arithmetic wraps: only the low 32 bits are kept.
    uint32_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // Negation also wraps: "-12" yields 4294967284.
    return negative ? 0u - value : value;
}

bool digitsOnly(std::string_view text, uint32_t* value)
{
    uint64_t total = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
        total = total * 10 + static_cast<uint64_t>(c - '0');
        // Checking after every digit keeps the 64-bit total below 10 * UINT32_MAX + 10, so it
        // cannot overflow.
        if (total > UINT32_MAX)
            return false;
    }
    // On any refusal `*value` is left as it was.
    if (value != nullptr)
        *value = static_cast<uint32_t>(total);
    return true;
}

} // namespace tavrel::info
