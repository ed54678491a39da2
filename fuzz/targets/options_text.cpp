// A job's options text (the payload of an options bundle) through the whole
// converter table, for both printer families: whatever the bytes, the
// conversion succeeds and leaves bounded keys and framed, ordered commands
// (tests/support/OptionInvariants.h), and a second run over the same text
// leaves the same document, card and face options.
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/ConverterRun.h"
#include "support/OptionInvariants.h"

#include <string>
#include <vector>

using tavprn::processor::raw::PrinterFamily;
using tavtest::ConverterRun;

namespace {

std::vector<int> allKeys(const ConverterRun& run)
{
    std::vector<int> values;
    for (auto set : {ConverterRun::Document, ConverterRun::Card, ConverterRun::Front, ConverterRun::Back})
        for (int key = 1; key <= 94; ++key)
            values.push_back(run.value(set, key));
    return values;
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    tavprn::log::InternalLog::disable();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (auto family : {PrinterFamily::Tav, PrinterFamily::Kel}) {
        ConverterRun run(family);
        FUZZ_CHECK_EQ(run.convertText(text), 0);
        FUZZ_CHECK_EQ(tavtest::convertedOptionsFault(run), std::string());
        const std::vector<int> first = allKeys(run);
        FUZZ_CHECK_EQ(run.convertText(text), 0);
        FUZZ_CHECK(allKeys(run) == first);
    }
}
