// A print job's image bytes through its bitmap parser: an accepted image lies
// inside the buffer and covers the rows its header declares
// (tests/support/JobImageInvariants.h).
#include "fuzz/FuzzTarget.h"
#include "support/JobImageInvariants.h"

#include <string>

TAVREL_FUZZ_TARGET(data, size)
{
    FUZZ_CHECK_EQ(tavtest::jobImageFault(std::string(reinterpret_cast<const char*>(data), size)), std::string());
}
