#include "logging/StringUtils.h"

namespace tavcore {

std::vector<std::string> StringUtils::split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.emplace_back(text, start);
            return pieces;
        }
        pieces.emplace_back(text, start, end - start);
        start = end + 1;
    }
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
