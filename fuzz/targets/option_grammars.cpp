// The small grammars inside option values: passthrough commands (first
// piece) and second-family no-transfer areas (second piece), the pieces cut
// at "\n%%\n". Every parsed command is a trimmed slice of its text in one of
// the eight places; a no-transfer block is absent or well formed with a
// length byte that matches it (tests/support/OptionInvariants.h).
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/OptionInvariants.h"

#include <string>

TAVREL_FUZZ_TARGET(data, size)
{
    tavprn::log::InternalLog::disable();
    const tavfuzz::Pieces pieces(data, size);
    FUZZ_CHECK_EQ(tavtest::passthroughFault(pieces[0]), std::string());
    FUZZ_CHECK_EQ(tavtest::noTransferBlockFault(pieces[1]), std::string());
}
