// A queue's PPD as the CUPS settings store rewrites it: every default line of
// one option replaced, every other line kept, nothing lost or added. The
// input holds the option's keyword, "\n%%\n", then the PPD text.
#include "fuzz/FuzzTarget.h"
#include "src/settings/SettingIo/unix/PpdDefaults.h"
#include "support/ReferenceReaders.h"

#include <string>

TAVREL_FUZZ_TARGET(data, size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find("\n%%\n");
    const std::string keyword = cut == std::string::npos ? "FGamma" : input.substr(0, cut);
    const std::string ppd = cut == std::string::npos ? input : input.substr(cut + 4);

    const tavrel::PpdRewrite rewrite = tavrel::rewritePpdDefault(ppd, keyword, "ON");
    std::string joined;
    for (const std::string& line : rewrite.lines)
        joined += line + "\n";
    int replaced = 0;
    FUZZ_CHECK_EQ(joined, tavtest::reference::ppdRewrite(ppd, keyword, "ON", replaced));
    FUZZ_CHECK_EQ(rewrite.replaced, replaced);
}
