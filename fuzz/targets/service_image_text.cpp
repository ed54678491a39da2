// A print job's image bytes as the service print session sends them: nothing
// for bytes that are no bitmap, a raw 1- or 8-bit bitmap as a BMP file of its
// own geometry and rows, anything else byte for byte
// (tests/support/JobImageInvariants.h).
#include "fuzz/FuzzTarget.h"
#include "support/JobImageInvariants.h"

#include <string>

TAVREL_FUZZ_TARGET(data, size)
{
    FUZZ_CHECK_EQ(tavtest::serviceImageTextFault(std::string(reinterpret_cast<const char*>(data), size)),
                  std::string());
}
