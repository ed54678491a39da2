// The default lines of a PPD text, as the CUPS settings store rewrites them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

/// Whether `line` is the default line of the option `keyword`: "*Default",
/// the keyword, then ':', a blank or '/'. A longer keyword that begins with
/// this one ("*DefaultFGammaFactor" for "FGamma") is another option's line.
bool isPpdDefaultLine(std::string_view line, std::string_view keyword);

/// A PPD text cut into lines (at "\n", which no line keeps; a last line
/// without one counts too), with every default line of `keyword` replaced by
/// "*Default<keyword>: <choice>"; `replaced` counts those lines.
struct PpdRewrite {
    std::vector<std::string> lines;
    int replaced = 0;
};
PpdRewrite rewritePpdDefault(std::string_view ppd, std::string_view keyword, std::string_view choice);

} // namespace tavrel
