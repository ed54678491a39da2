/*
 * Finds and rewrites the "*Default<keyword>" lines of a PPD text. The matcher requires a separator
 * after the keyword so that a longer keyword sharing its prefix is not taken. The rewriter cuts
 * the text at each line feed and swaps every matching line for a fresh default line.
 */
#include "src/settings/SettingIo/unix/PpdDefaults.h"

namespace tavrel {

namespace {

constexpr std::string_view kDefault = "*Default";

} // namespace

bool isPpdDefaultLine(std::string_view line, std::string_view keyword)
{
    // The index just after "*Default" and the keyword. For keyword "FGamma" it is 8 + 6 = 14: in
    // "*DefaultFGamma: On" byte 14 is ':' (a match), in "*DefaultFGammaFactor: 1" it is 'F' (no
    // match).
    const std::size_t end = kDefault.size() + keyword.size();
    if (line.size() <= end || !line.starts_with(kDefault) || line.substr(kDefault.size(), keyword.size()) != keyword)
        return false;
    const char next = line[end];
    return next == ':' || next == ' ' || next == '\t' || next == '/';
}

PpdRewrite rewritePpdDefault(std::string_view ppd, std::string_view keyword, std::string_view choice)
{
    PpdRewrite out;
    std::string replacement(kDefault);
    replacement.append(keyword).append(": ").append(choice);
    for (std::size_t start = 0; start < ppd.size();) {
        std::size_t end = ppd.find('\n', start);
        if (end == std::string_view::npos)
            end = ppd.size();
        const std::string_view line = ppd.substr(start, end - start);
        if (isPpdDefaultLine(line, keyword)) {
            out.lines.push_back(replacement);
            ++out.replaced;
        } else {
            out.lines.emplace_back(line);
        }
        // After a final line feed, start equals the text's size and the loop ends, so a trailing
        // "\n" adds no empty last line.
        start = end + 1;
    }
    return out;
}

} // namespace tavrel
