// The CUPS queue listing and the records made from the queues, against the
// fake CUPS library, inside a private root (per-queue folders below /opt and
// /etc/printers are the test's own).
#include "peers/cups/FakeCups.h"
#include "src/com/DeviceFinder.h"
#include "src/com/cups/CupsDeviceEnumerator.h"
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"
#include "support/Elapsed.h"
#include "support/FakeCupsRoot.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

using tavrel::CupsDeviceDesc;
using tavrel::CupsDeviceEnumerator;
using tavrel::Device;
using tavrel::DeviceFinder;
using namespace tavtest::cups;
using tavtest::inFakeCupsRoot;

// True only when some line of the log equals `line` exactly, priority prefix included; a line that
// merely contains it does not count.
bool hasLine(const std::string& log, const std::string& line)
{
    for (const std::string& l : tavtest::readLines(log))
        if (l == line)
            return true;
    return false;
}

/// The configuration folder of a queue of brand 3 (made when missing).
std::string folderOf(const std::string& queue)
{
    // getPrinterFolder hands back the path even on a first call, so the tests can write files into
    // a queue's folder before or after a record is made.
    return tavrel::TavConfigurationFolder::getPrinterFolder(queue, tavrel::Brand(tavrel::Brand::OST));
}

TEST(CupsDeviceEnumerator, ListsTheQueuesOfTheMakersDriver)
{
    // Only Q1, Q5 and Q6 are expected back: the driver name is the text before the first " CUPS",
    // so "AcmeCUPS" (no space), "Acme cups" (lower case) and Q4 (no make-and-model) are left out,
    // and " CUPS CUPS" yields an empty driver name.
    const std::vector<FakeQueue> queues = {
        makerQueue("Q1", "Acme X10 CUPS driver 5.2.1", "u"),
        makerQueue("Q2", "AcmeCUPS", "u"),
        makerQueue("Q3", "Acme cups", "u"),
        FakeQueue{"Q4", {{"device-uri", "u"}}, false},
        makerQueue("Q5", "Tavrel Norvane CUPS", "u"),
        makerQueue("Q6", " CUPS CUPS", "u"),
    };
    inFakeCupsRoot(queues, [](const std::string& log) {
        // A CUPS queue carries no USB identity, so every descriptor is checked for zero vid and
        // pid and an empty product.
        const auto found = CupsDeviceEnumerator().enumerate();
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& desc : found) {
            got.emplace_back(desc->name, desc->driverName);
            EXPECT_EQ(desc->vid, 0);
            EXPECT_EQ(desc->pid, 0);
            EXPECT_EQ(desc->product, "");
        }
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"Q1", "Acme X10"}, {"Q5", "Tavrel Norvane"}, {"Q6", ""}};
        EXPECT_EQ(got, expected);
        // Rejected queues are logged too, each as name, " --- " and its make-and-model; Q4 has
        // none, so nothing follows the separator.
        EXPECT_TRUE(hasLine(log, "8|enumerate: Q1 --- Acme X10 CUPS driver 5.2.1"));
        EXPECT_TRUE(hasLine(log, "8|enumerate: Q2 --- AcmeCUPS"));
        EXPECT_TRUE(hasLine(log, "8|enumerate: Q4 --- "));
        // Zero live destinations means every destination list obtained from the fake was released
        // before enumerate returned.
        EXPECT_EQ(fakeLiveDests(), 0);
    });
}

TEST(CupsDeviceEnumerator, DriverVersion)
{
    const std::string filler(1015, 'a'); // with what follows, past the first 1023 bytes
    // The cases pin the version form: a run of digits, a dot, then at least one more digit or dot;
    // the first such run wins. "7." fails for lack of anything after the dot, "7.." passes, and in
    // "a1.b2..3" the run "1." is skipped for "2..3".
    const struct {
        std::string text;
        std::string version;
    } cases[] = {
        {"Acme X10 CUPS driver 5.2.1", "5.2.1"},
        {"Acme CUPS rev", ""},
        {"Acme 10.4 CUPS 1.2", "10.4"},
        {"Acme CUPS 7.", ""},
        {"Acme CUPS 7..", "7.."},
        {"v1.2.3-beta", "1.2.3"},
        {"a1.b2..3", "2..3"},
        // The whole text is searched, however long, along runs of any length.
        {filler + "aaaaaa1.2", "1.2"},
        {filler + "aaaa1.2.3", "1.2.3"},
        {std::string(1 << 20, 'x') + " CUPS 9.4.0", "9.4.0"},
        {std::string(100000, '1') + ".", ""},
        {"v" + std::string(100000, '1') + ".5 x", std::string(100000, '1') + ".5"},
        {"v7." + std::string(100000, '.') + "x", "7." + std::string(100000, '.')},
    };
    // Only the first 40 characters go into a failure message, since some inputs run to a megabyte.
    for (const auto& c : cases)
        EXPECT_EQ(tavrel::driverVersionOf(c.text), c.version) << c.text.substr(0, 40);
}

TEST(CupsDeviceDesc, RecordOfAQueue)
{
    inFakeCupsRoot({makerQueue("Q1", "Tavrel Norvane CUPS driver 5.2.1", "socket://10.0.0.5:9100")},
                   [](const std::string&) {
                       CupsDeviceDesc desc("Q1", "Tavrel Norvane");
                       // makeDevice looks the queue up again in CUPS, so the record's fields come
                       // from the queue's current options rather than from the descriptor.
                       const Device d = desc.makeDevice(TAVREL_MODEL_TAVREL_NORVANE);
                       EXPECT_EQ(d.id(), "Q1");
                       EXPECT_EQ(d.name(), "Q1");
                       EXPECT_EQ(d.displayName(), "Q1");
                       // The record keeps the full make-and-model, while the descriptor holds only
                       // the part before " CUPS".
                       EXPECT_EQ(d.driverName(), "Tavrel Norvane CUPS driver 5.2.1");
                       EXPECT_EQ(d.driverVersion(), "5.2.1");
                       EXPECT_EQ(d.model(), TAVREL_MODEL_TAVREL_NORVANE);
                       EXPECT_EQ(d.mark(), TAVREL_MARK_TAVREL);
                       // A model without brand has no folder: managed, no address.
                       EXPECT_TRUE(d.isSupervised());
                       EXPECT_EQ(d.getSrvAddress(), "");
                       EXPECT_TRUE(d.isOnline());
                       EXPECT_EQ(d.link(), TAVREL_LINK_TCP);
                       EXPECT_EQ(d.uri(), "socket://10.0.0.5:9100");

                       // The queue is looked up again: gone means the empty record.
                       CupsDeviceDesc gone("Q9", "Tavrel Norvane");
                       EXPECT_TRUE(gone.makeDevice(TAVREL_MODEL_TAVREL_NORVANE).isEmpty());
                       // Both the found and the missing look-up must release their destinations.
                       EXPECT_EQ(fakeLiveDests(), 0);
                   });
}

TEST(CupsDeviceDesc, OnlineLinkAndUri)
{
    const std::vector<FakeQueue> queues = {
        makerQueue("offline", "Tavrel Norvane CUPS", "socket://10.0.0.5:9100", "3", "offline-report"),
        makerQueue("offline-and-more", "Tavrel Norvane CUPS", "socket://10.0.0.5", "3", "offline-report,media-empty"),
        makerQueue("usb", "Tavrel Norvane CUPS", "usb://Acme/X10?serial=1"),
        makerQueue("upper", "Tavrel Norvane CUPS", "SOCKET://10.0.0.5"),
        FakeQueue{"bare", {{"printer-make-and-model", "Tavrel Norvane CUPS"}}, false},
    };
    inFakeCupsRoot(queues, [](const std::string&) {
        struct Expect {
            bool online;
            tavrel_link_e link;
            std::string uri;
        };
        const std::map<std::string, Expect> expected = {
            {"offline", {false, TAVREL_LINK_TCP, "socket://10.0.0.5:9100"}},
            {"offline-and-more", {true, TAVREL_LINK_TCP, "socket://10.0.0.5"}},
            {"usb", {true, TAVREL_LINK_USB, "usb://Acme/X10?serial=1"}},
            {"upper", {true, TAVREL_LINK_USB, "SOCKET://10.0.0.5"}},
            // Options the queue lacks read as empty texts.
            {"bare", {true, TAVREL_LINK_USB, ""}},
        };
        // The list goes through the enumerator, and all five queues carry " CUPS", so the count
        // must match the map exactly.
        const std::list<Device> devices = DeviceFinder::findAll();
        ASSERT_EQ(devices.size(), expected.size());
        for (const Device& d : devices) {
            // at() throws for a name not in the map, which fails the test instead of reading a
            // default.
            const Expect& e = expected.at(d.name());
            EXPECT_EQ(d.isOnline(), e.online) << d.name();
            EXPECT_EQ(d.link(), e.link) << d.name();
            EXPECT_EQ(d.uri(), e.uri) << d.name();
        }
    });
}

TEST(CupsDeviceDesc, ManagedFlagAndServiceAddressFromTheQueueFolder)
{
    inFakeCupsRoot({makerQueue("Q", "Tavrel Norvane 2 CUPS 3.1", "socket://10.0.0.5")}, [](const std::string& log) {
        CupsDeviceDesc desc("Q", "Tavrel Norvane 2");
        const auto make = [&] { return desc.makeDevice(TAVREL_MODEL_TAVREL_NORVANE_2); };
        // No file yet: managed. Making the record made the folder.
        EXPECT_TRUE(make().isSupervised());
        const std::string folder = folderOf("Q");
        ASSERT_FALSE(folder.empty());
        const std::string managed = folder + "/PrinterIsManaged";

        const struct {
            std::string content;
            bool supervised;
        } cases[] = {{"0", false}, {"00", false}, {" 0\n", false}, {"\t\n0 1", false}, {"1", true},
                     {"yes", true}, {"", true},     {" \n", true},  {"10", true}};
        for (const auto& c : cases) {
            ASSERT_TRUE(tavtest::writeText(managed, c.content));
            EXPECT_EQ(make().isSupervised(), c.supervised) << "[" << c.content << "]";
        }

        ASSERT_TRUE(tavtest::writeText(folder + "/srvAddress", "  Korb2Server7 extra\n"));
        // The address is the first blank-separated word after leading blanks, so the trailing "
        // extra" and newline are dropped.
        EXPECT_EQ(make().getSrvAddress(), "Korb2Server7");
        // Read whole up to the cap of the other per-queue files; past it a
        // file is not read (warning), as if it were missing.
        const std::size_t cap = tavrel::FileKeyValueBuffer::kMaxFileBytes;
        // The address is 300 + 9 + (cap - 320) = cap - 11 bytes long. Padded with newlines to
        // exactly cap bytes it is still read; padded with spaces to cap + 1 bytes the file is
        // skipped.
        const std::string longAddress = std::string(300, 'a') + ".example:" + std::string(cap - 320, '7');
        ASSERT_TRUE(tavtest::writeText(folder + "/srvAddress", longAddress + std::string(cap - longAddress.size(), '\n')));
        EXPECT_EQ(make().getSrvAddress(), longAddress);
        ASSERT_TRUE(tavtest::writeText(folder + "/srvAddress", longAddress + std::string(cap + 1 - longAddress.size(), ' ')));
        EXPECT_EQ(make().getSrvAddress(), "");
        EXPECT_TRUE(hasLine(log, "4|The file " + folder + "/srvAddress is larger than " + std::to_string(cap) +
                                     " bytes: not read"));
        // "0" plus cap spaces is cap + 1 bytes, so the file is not read and the queue falls back
        // to managed, as with no file.
        ASSERT_TRUE(tavtest::writeText(managed, "0" + std::string(cap, ' ')));
        EXPECT_TRUE(make().isSupervised());
        EXPECT_TRUE(hasLine(log, "4|The file " + managed + " is larger than " + std::to_string(cap) + " bytes: not read"));

        // A link is never followed, a FIFO never waited on.
        tavtest::TempDir outside;
        ASSERT_TRUE(tavtest::writeText(outside.file("zero"), "0"));
        // The link points to a file holding "0"; the record stays managed, so the link was treated
        // as a missing file.
        ASSERT_TRUE(tavtest::plantSymlink(outside.file("zero"), managed));
        EXPECT_TRUE(make().isSupervised());
        ASSERT_EQ(::unlink(managed.c_str()), 0);
        ASSERT_EQ(::mkfifo(managed.c_str(), 0660), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(make().isSupervised());
        // Time is measured so that a blocking open of the FIFO shows up as a failure rather than a
        // hang.
        EXPECT_LT(tavtest::msSince(start), tavtest::kBelowFixedWaitMs) << "waited on the FIFO";
    });
}

TEST(CupsDeviceDesc, TheObrisaIsNeverManagedOnItsOwnSay)
{
    inFakeCupsRoot({makerQueue("Q", "Tavrel Obrisa CUPS 1.0", "usb://Tavrel/Obrisa")}, [](const std::string&) {
        CupsDeviceDesc desc("Q", "Tavrel Obrisa");
        const std::string folder = folderOf("Q");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(tavtest::writeText(folder + "/PrinterIsManaged", "1"));
        ASSERT_TRUE(tavtest::writeText(folder + "/srvAddress", "addr"));
        const Device d = desc.makeDevice(TAVREL_MODEL_TAVREL_OBRISA);
        // For this model "1" in PrinterIsManaged is overridden, yet the service address is still
        // read from the same folder.
        EXPECT_FALSE(d.isSupervised());
        EXPECT_EQ(d.getSrvAddress(), "addr");
    });
}

} // namespace
