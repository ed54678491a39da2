// Panel-data files from outside (a resource file of printer data blocks)
// through the panel-data parsers of both families, with a memory manager in
// every place: whatever the bytes, the answer, the error and the rasters
// stay within what callers rely on (tests/support/ParserInvariants.h).
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/ParserInvariants.h"

#include <string>

using tavprn::processor::raw::PrinterFamily;

TAVREL_FUZZ_TARGET(data, size)
{
    tavprn::log::InternalLog::disable();
    if (size > (8u << 20))
        return;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK_EQ(tavtest::panelDataFault(bytes, PrinterFamily::Tav), std::string());
    FUZZ_CHECK_EQ(tavtest::panelDataFault(bytes, PrinterFamily::Kel), std::string());
}
