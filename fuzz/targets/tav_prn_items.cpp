// A main-family PRN read back item by item, as the print sessions read the
// job they send: every item lies inside the buffer, the read position only
// moves forward and stays put after a false, and where the tests' strict
// job-stream reader reads an item the container reads the same one. The
// claim-release search agrees with its plain statement.
#include "fuzz/FuzzTarget.h"
#include "src/print/PrnFile.h"
#include "support/PrnItemsCheck.h"

#include <string>

TAVREL_FUZZ_TARGET(data, size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    tavrel::TavPrnFile prn;
    unsigned int written = 0;
    FUZZ_CHECK_EQ(prn.Write(const_cast<unsigned char*>(data), static_cast<unsigned>(size), &written), 0);
    const tavtest::ParsedPrn parsed = tavtest::parseAll(prn);
    FUZZ_CHECK_EQ(parsed.error, std::string());
    FUZZ_CHECK_EQ(tavtest::compareWithReader(parsed, tavtest::readTavPrn(input)), std::string());
    FUZZ_CHECK_EQ(prn.indexOfPcla0(), tavtest::reference::indexOfPcla0(input));
}
