/*
 * Tests the CUPS helpers that tie a printer's USB identity to URIs and to device nodes.
 * collapseSpaces is checked on its own. checkUsbInfo is then checked against the several URI forms
 * of one identity, and its trace lines are checked in the log. The findUsbPath tests run over a
 * FakeUsbSystem that the fixture's ScopedUsbSystem installs for each test. They check which node
 * under /dev is chosen, and that every udev reference taken is released.
 */
#include "src/com/cups/CupsUtils.h"

#include "peers/usb/FakeUsbSystem.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <algorithm>

using tavtest::usb::FakeUsbSystem;
using tavtest::usb::ScopedUsbSystem;

namespace {

using tavtest::contains;

// White space of any kind is trimmed at both ends. Inside the text, only runs of blanks become one
// blank; tabs, and mixes of a tab with blanks, stay as they are.
TEST(CollapseSpaces, OuterWhiteSpaceAndRunsOfBlanks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"   ", ""},
        {"  Acme  Corp ", "Acme Corp"},
        {"\t\n Acme     X10 \r\f\v", "Acme X10"},
        {"Acme\t\tX10", "Acme\t\tX10"}, // only blanks are collapsed inside
        {"A \t B", "A \t B"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(out, tavrel::collapseSpaces(in)) << '"' << in << '"';
}

// The identity is Acme/X10 with serial ABC123 and no location. It matches with or without the
// serial, with a third slash, in any letter case and with an empty location. It does not match
// with an extra parameter, another serial, a location, a shorter product or another scheme.
TEST(CheckUsbInfo, UriFormsOfOneIdentity)
{
    const std::pair<const char*, bool> cases[] = {
        {"usb://Acme/X10?serial=ABC123", true},
        {"usb://Acme/X10", true},
        {"usb:///Acme/X10?serial=ABC123", true},
        {"USB://ACME/X10?SERIAL=abc123", true},
        {"usb://Acme/X10?location=", true}, // the empty location
        {"usb://Acme/X10?serial=ABC123&interface=1", false},
        {"usb://Acme/X10?serial=ABC124", false},
        {"usb://Acme/X10?location=1-2", false},
        {"usb://Acme/X1", false},
        {"socket://Acme/X10", false},
    };
    for (const auto& [uri, match] : cases)
        EXPECT_EQ(match, tavrel::checkUsbInfo(uri, "Acme", "X10", 0x1234, 0x0001, "ABC123", "")) << uri;
}

// Each kind of URI that checkUsbInfo builds for an identity, with a case that must fail. For
// example, "Acme  Corp " and " X 10" collapse to Acme Corp and X 10 and are written with %20, so
// literal blanks do not match. The pair 0x2a6e/0x0b00 matches by catalogue names whatever the
// manufacturer text says, while 0x0b02 does not.
TEST(CheckUsbInfo, Candidates)
{
    struct Case {
        const char* uri;
        const char* manufacturer;
        const char* product;
        unsigned short vid, pid;
        bool match;
    } cases[] = {
        // 1: collapsed manufacturer and product, blanks as %20.
        {"usb://Acme%20Corp/X%2010", "Acme  Corp ", " X 10", 0x1234, 1, true},
        {"usb://Acme Corp/X 10", "Acme Corp", "X 10", 0x1234, 1, false},
        // 2: a product that begins with the maker's name.
        {"usb://Acme/X10", "Acme Corp", "Acme X10", 0x1234, 1, true},
        {"usb://Acme/X10%20Pro", "Acme Corp", "Acme X10 Pro", 0x1234, 1, true},
        // 3 and 4: the catalogue's names of a known identity.
        {"usb://Norvane?serial=S1", "Somebody", "Norvane", 0x2a6e, 0x0b00, true},
        {"usb://Tavrel/Norvane?serial=S1", "TAVREL Inc.", "Norvane", 0x2a6e, 0x0b00, true},
        {"usb://Tavrel/Norvane?serial=S1", "TAVREL Inc.", "Norvane", 0x2a6e, 0x0b02, false},
    };
    // All cases share serial S1 and no location; the Acme URIs carry no serial, so the names alone
    // decide.
    for (const Case& c : cases) {
        EXPECT_EQ(c.match, tavrel::checkUsbInfo(c.uri, c.manufacturer, c.product, c.vid, c.pid, "S1", ""))
            << c.uri << " / " << c.manufacturer << " / " << c.product;
    }
}

// Runs in a child at trace level. The log shows the vid in decimal (0x2a6e as 10862) and the three
// candidate URIs under right-aligned labels, followed by the verdict.
TEST(CheckUsbInfo, TraceLines)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("usb.log");
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        // The exit code carries the result: 0 for a match.
        return tavrel::checkUsbInfo("usb://Acme/X10?serial=ABC123", "Acme", "X10", 0x2a6e, 2, "ABC123", "") ? 0 : 1;
    }));
    const std::string log = tavtest::readAll(path);
    for (const char* line : {"USB Info: vid=10862 pid=2 manufacturer='Acme' product='X10' serial=ABC123 location=",
                             "     cupsUri = usb://Acme/X10?serial=ABC123",
                             "  withSerial = usb://Acme/X10?serial=ABC123",
                             "withLocation = usb://Acme/X10?location=", "==> MATCH"})
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
}

// sys is declared before scoped, so it exists when scoped takes its address and it outlives
// scoped, since members are destroyed in reverse order.
class FindUsbPathTest : public ::testing::Test {
protected:
    FakeUsbSystem sys;
    ScopedUsbSystem scoped{&sys};
};

// The node with the lowest index wins, so usblp3 comes before usblp5 for the same identity. A
// serial that no node has gives an empty path.
TEST_F(FindUsbPathTest, FirstMatchingNodeAcrossTheThreeNames)
{
    sys.addPrinter("/dev/usb/lp0", makedev(180, 0), "Acme", "Y20", "1234", "0002", "OTHER", "1", "4");
    sys.addPrinter("/dev/usb/usblp3", makedev(180, 3), "Acme", "X10", "1234", "0001", "ABC123", "1", "5");
    sys.addPrinter("/dev/usblp5", makedev(180, 5), "Acme", "X10", "1234", "0001", "ABC123", "1", "6");
    EXPECT_EQ("/dev/usb/usblp3", tavrel::CupsUtils::findUsbPath("usb://Acme/X10?serial=ABC123"));
    EXPECT_EQ("/dev/usb/lp0", tavrel::CupsUtils::findUsbPath("usb://Acme/Y20"));
    EXPECT_EQ("", tavrel::CupsUtils::findUsbPath("usb://Acme/X10?serial=ABC124"));
    // Every udev reference taken during the lookups was dropped.
    EXPECT_EQ(0, sys.udevRefs());
}

// The first name of an index, /dev/usblpN, is tried first, and the other names only when it does
// not exist. Any other outcome there, a regular file or a failing stat, ends the search with an
// empty path.
TEST_F(FindUsbPathTest, FallsBackOnlyWhenAPathIsMissing)
{
    sys.addPrinter("/dev/usb/lp0", makedev(180, 0), "Acme", "X10", "1234", "0001", "ABC123", "1", "4");
    EXPECT_EQ("/dev/usb/lp0", tavrel::CupsUtils::findUsbPath("usb://Acme/X10"));

    // A regular file at the first name ends the index.
    sys.addRegularFile("/dev/usblp0");
    // Cleared so the count below covers only the next lookup.
    sys.statted.clear();
    EXPECT_EQ("", tavrel::CupsUtils::findUsbPath("usb://Acme/X10"));
    // The lookup stopped before it stat'ed /dev/usb/lp0, which would have matched.
    EXPECT_EQ(0, std::count(sys.statted.begin(), sys.statted.end(), "/dev/usb/lp0"));

    // So does any other failure to read its status.
    sys.addFailingPath("/dev/usblp0", EACCES);
    EXPECT_EQ("", tavrel::CupsUtils::findUsbPath("usb://Acme/X10"));
}

// At a later name, a node is simply skipped when it has no udev device, fails its stat or has pid
// 0. The first usable node that matches, lp3, wins.
TEST_F(FindUsbPathTest, NodesWithoutUsableDevicesArePassedOver)
{
    sys.addCharDevice("/dev/usb/lp0", makedev(180, 0)); // no udev device
    sys.addFailingPath("/dev/usb/lp1", EIO);
    sys.addPrinter("/dev/usb/lp2", makedev(180, 2), "Acme", "X10", "1234", "0000", "ABC123", "1", "4"); // pid 0
    sys.addPrinter("/dev/usb/lp3", makedev(180, 3), "Acme", "X10", "1234", "0001", "ABC123", "1", "5");
    EXPECT_EQ("/dev/usb/lp3", tavrel::CupsUtils::findUsbPath("usb://Acme/X10?serial=ABC123"));
    EXPECT_EQ(0, sys.udevRefs());
}

// Indexes run from 0 to 15, so lp16 is never looked at.
TEST_F(FindUsbPathTest, SixteenIndexesOnly)
{
    sys.addPrinter("/dev/usb/lp15", makedev(180, 15), "Acme", "X10", "1234", "0001", "ABC123", "1", "4");
    sys.addPrinter("/dev/usb/lp16", makedev(180, 16), "Acme", "Y20", "1234", "0001", "ABC123", "1", "5");
    EXPECT_EQ("/dev/usb/lp15", tavrel::CupsUtils::findUsbPath("usb://Acme/X10"));
    EXPECT_EQ("", tavrel::CupsUtils::findUsbPath("usb://Acme/Y20"));
}

TEST_F(FindUsbPathTest, IdentityOfTheUsbDeviceAboveTheNode)
{
    // Only the USB device, three levels above the node, carries the
    // printer's ids, padded with white space.
    sys.addPrinter("/dev/usb/lp0", makedev(180, 0), " Acme ", "  X10", " 1234 ", "0001", " ABC123 ", "1", "4");
    // The match shows that the padded ids are trimmed before they are compared.
    EXPECT_EQ("/dev/usb/lp0", tavrel::CupsUtils::findUsbPath("usb://Acme/X10?serial=ABC123"));
}

} // namespace
