/*
 * Text helpers that never throw: split cuts at every separator, toInt reads a decimal int and
 * checks the range as it goes, and the two conversions map each byte to one wide character and
 * back, so a byte text comes out of toWString then toString unchanged.
 */
#include "logging/StringUtils.h"

#include <climits>

namespace tavcore {

std::vector<std::string> StringUtils::split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        // A separator at the end gives a final empty piece, so "a," splits into "a" and "",
        // because the last piece starts at the text's end.
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.emplace_back(text, start);
            return pieces;
        }
        pieces.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

bool StringUtils::toInt(const std::string& text, int& out)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a non-negative magnitude; anything past INT_MAX + 1 is out of range.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // The check runs after every digit, so magnitude cannot overflow long long; "-2147483648"
        // reaches the negative limit exactly and is accepted, while "2147483648" passes INT_MAX
        // and is refused.
        if (magnitude > limit)
            return false;
    }
    if (digits == 0)
        return false;
    out = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

std::wstring StringUtils::toWString(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<signed char>(text[i]));
    return wide;
}

std::wstring StringUtils::toWString(const char* text)
{
    return text == nullptr ? std::wstring() : toWString(std::string(text));
}

std::string StringUtils::toString(const std::wstring& text)
{
    std::string narrow(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        narrow[i] = static_cast<char>(static_cast<unsigned long>(text[i]) & 0xFF);
    return narrow;
}

} // namespace tavcore
