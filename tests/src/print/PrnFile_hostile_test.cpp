// Hostile PRN bytes through both item readers and the claim-release search:
// items stay inside the buffer, the position only moves forward and stays put
// after a false, where the tests' strict reader reads an item the container
// reads the same one, and the search agrees with its plain statement.
#include "src/print/PrnFile.h"
#include "support/HostileInput.h"
#include "support/PrnItemsCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

using namespace std::string_literals;

namespace {

// The seeds from which the hostile inputs are derived; they use NULs, zero-size blocks and stray
// closing tags.
const std::vector<std::string> kTavSamples = {
    "\x1bPcla;1\r<HEADER><BINARY Size=3>\x1b\r<</BINARY><END>",
    "\x1bPsync;7;1\r<MAG Size=21>\x1bPsync;7;0\r\x1b" "Dm;1;ABC\r</MAG>\x1bPcla;0\r<END>",
    "<BINARY Size=0></BINARY><BINARY Size=12>\0\0\0\x1b\r<>\0</BINARY\0</BINARY>"s,
};
const std::vector<std::string> kKelSamples = {
    "D,HEADER_BEGIN\nB,10,\x1c\x50\0\0\0\x04\x1b@1.\nD,CARD_BEGIN\nB,2,\n\n\nD,\n"s,
    "B,9,Db1,\x01\x02\x03\x04\x05\nB,4,Db1,\nD,CARD_END\n",
};

// Writes the input whole, reads every item and requires no read error, then compares the items
// with the tests' strict reader. The claim-release position must match the reference for
// TavPrnFile and must be -1 for KelPrnFile.
template <typename Prn>
void check(const std::string& input, tavtest::PrnStream (*read)(std::string_view, const tavtest::PrnReadOptions&))
{
    Prn prn;
    unsigned int written = 0;
    // Write takes a non-const pointer, hence the const_cast on the input's bytes.
    ASSERT_EQ(prn.Write(reinterpret_cast<unsigned char*>(const_cast<char*>(input.data())),
                        static_cast<unsigned>(input.size()), &written),
              0);
    const tavtest::ParsedPrn parsed = tavtest::parseAll(prn);
    ASSERT_EQ(parsed.error, "") << tavtest::shown(input);
    EXPECT_EQ(tavtest::compareWithReader(parsed, read(input, {})), "") << tavtest::shown(input);
    // Only the main family searches for the command; for the other family the expected answer is
    // fixed at -1.
    const int claimRelease = std::is_same_v<Prn, tavrel::TavPrnFile> ? tavtest::reference::indexOfPcla0(input) : -1;
    EXPECT_EQ(prn.indexOfPcla0(), claimRelease) << tavtest::shown(input);
}

} // namespace

TEST(PrnFileHostile, MainFamilyItems)
{
    // The seeds are checked unchanged before their hostile variants.
    for (const std::string& sample : kTavSamples)
        check<tavrel::TavPrnFile>(sample, &tavtest::readTavPrn);
    tavtest::forEachHostileInput(kTavSamples, 4000, [](const std::string& input) {
        check<tavrel::TavPrnFile>(input, &tavtest::readTavPrn);
    });
}

TEST(PrnFileHostile, SecondFamilyItems)
{
    for (const std::string& sample : kKelSamples)
        check<tavrel::KelPrnFile>(sample, &tavtest::readKelPrn);
    tavtest::forEachHostileInput(kKelSamples, 4000, [](const std::string& input) {
        check<tavrel::KelPrnFile>(input, &tavtest::readKelPrn);
    });
}

TEST(PrnFileHostile, ClaimReleaseSearch)
{
    const std::string cmd = "\x1bPcla;0\r";
    // The seeds put the command at the start, twice between tags, and three times in a row.
    tavtest::forEachHostileInput({cmd + "x", "<A>" + cmd + "<B>" + cmd + "<END>", cmd + cmd + cmd}, 4000,
                                 [](const std::string& input) {
                                     tavrel::TavPrnFile prn;
                                     unsigned int written = 0;
                                     // Write's result is not checked, since only the search is
                                     // compared here.
                                     prn.Write(reinterpret_cast<unsigned char*>(const_cast<char*>(input.data())),
                                               static_cast<unsigned>(input.size()), &written);
                                     EXPECT_EQ(prn.indexOfPcla0(), tavtest::reference::indexOfPcla0(input))
                                         << tavtest::shown(input);
                                 });
}
