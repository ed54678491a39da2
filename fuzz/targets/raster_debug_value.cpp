// The raster processor's debug value in the driver's configuration text:
// lines (LF) with every blank removed, empty ones skipped, read while each is
// KEY=digits; the last positive value that fits an int wins. Checked against a
// plain reading of that rule, line by line.
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cctype>
#include <climits>
#include <string>

namespace {

int plainValue(const std::string& text)
{
    int value = 0;
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') {
            if (!std::isspace(static_cast<unsigned char>(text[i])))
                line += text[i];
            continue;
        }
        if (line.empty())
            continue;
        if (line.rfind("OSTDRVK=", 0) != 0 || line.size() == 8)
            return value;
        const std::string digits = line.substr(8);
        for (char c : digits)
            if (c < '0' || c > '9')
                return value;
        const std::size_t first = digits.find_first_not_of('0');
        const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
        if (significant.size() < 10 || (significant.size() == 10 && significant <= "2147483647")) {
            const int number = std::stoi(significant);
            if (number > 0)
                value = number;
        }
        line.clear();
    }
    return value;
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int value = tavprn::log::InternalLog::parseDebugValue(text, "OSTDRVK");
    FUZZ_CHECK(value >= 0);
    FUZZ_CHECK_EQ(value, plainValue(text));
}
