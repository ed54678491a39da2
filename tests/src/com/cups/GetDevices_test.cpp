// The exported device functions over the fake CUPS library, in a private root.
#include "peers/cups/FakeCups.h"
#include "peers/service/JsonRpcPeer.h"
#include "src/com/DeviceFinder.h"
#include "src/com/TavService.h"
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"
#include "support/FakeCupsRoot.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace GetDevices_test {

namespace {

using namespace tavtest::cups;

// Runs `body` over the fake with `queues`, logging at debug level.
void inFakeCupsRoot(const std::vector<FakeQueue>& queues, const std::function<void(const std::string& log)>& body)
{
    // Passes the debug level on to the shared helper, so that the call lines of tavrel_get_devices
    // reach the log that body receives; the list test reads them from there.
    tavtest::inFakeCupsRoot(queues, body, TAVREL_LOG_DEBUG);
}

// Collects the name of each of the first count entries. The caller must pass the count that
// tavrel_get_devices answered, because nothing here knows how long the array is.
std::vector<std::string> namesOf(const tavrel_device_s* devices, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(devices[i].name);
    return names;
}

// Four queues, three of them Tavrel models. The unfiltered call answers 3 because the Generic
// PostScript queue is left out. oket, built with the two extra arguments, is the entry expected to
// be offline.
const std::vector<FakeQueue> kQueues = {
    makerQueue("oket", "Tavrel Oket CUPS driver 2.1.0", "socket://10.0.0.1:9100", "3", "offline-report"),
    makerQueue("norvane", "Tavrel Norvane CUPS 1.0", "usb://Tavrel/Norvane?serial=7"),
    makerQueue("norvane2", "Tavrel Norvane 2 CUPS", "socket://10.0.0.2"),
    makerQueue("other", "Generic PostScript", "socket://10.0.0.3"),
};

TEST(GetDevices, ListsEveryQueueOrThoseOfTheGivenModels)
{
    inFakeCupsRoot(kQueues, [](const std::string& log) {
        // A non-null junk value, so the assertions show that the call overwrites the pointer; the
        // same seeding before the empty filtered call shows that no match writes nullptr.
        tavrel_device_s* devices = reinterpret_cast<tavrel_device_s*>(0x1);
        const int count = tavrel_get_devices(&devices, 0);
        // The answer is the entry count, not a status: 3 of the 4 queues match.
        ASSERT_EQ(count, 3);
        ASSERT_NE(devices, nullptr);
        // Entries come in the order of the queues in kQueues.
        EXPECT_EQ(namesOf(devices, count), (std::vector<std::string>{"oket", "norvane", "norvane2"}));

        const tavrel_device_s& oket = devices[0];
        EXPECT_STREQ(oket.id, "oket");
        EXPECT_STREQ(oket.displayName, "oket");
        EXPECT_STREQ(oket.uri, "socket://10.0.0.1:9100");
        EXPECT_EQ(oket.mark, TAVREL_MARK_TAVREL);
        EXPECT_EQ(oket.model, TAVREL_MODEL_TAVREL_OKET);
        EXPECT_FALSE(oket.supervised); // the service (none here) decides
        EXPECT_FALSE(oket.online);
        EXPECT_EQ(oket.link, TAVREL_LINK_TCP);
        // The version is cut from the make-and-model text: in "Tavrel Oket CUPS driver 2.1.0" it
        // is the first run of digits followed by a dot. "Tavrel Norvane 2 CUPS" has a digit but no
        // dot after it, so norvane2 gets an empty string.
        EXPECT_STREQ(oket.driverVersion, "2.1.0");
        EXPECT_TRUE(devices[1].online);
        EXPECT_EQ(devices[1].link, TAVREL_LINK_USB);
        EXPECT_STREQ(devices[2].driverVersion, "");
        tavrel_free_devices(devices);

        devices = nullptr;
        // The models form a list ended by 0 and may come in any order. The answer keeps queue
        // order, so oket still comes first, and norvane2, a different model, is left out.
        ASSERT_EQ(tavrel_get_devices(&devices, TAVREL_MODEL_TAVREL_NORVANE, TAVREL_MODEL_TAVREL_OKET, 0), 2);
        EXPECT_EQ(namesOf(devices, 2), (std::vector<std::string>{"oket", "norvane"}));
        tavrel_free_devices(devices);

        devices = reinterpret_cast<tavrel_device_s*>(0x1);
        // No queue is a Pelmar, so the answer is 0 and the pointer is set to nullptr.
        EXPECT_EQ(tavrel_get_devices(&devices, TAVREL_MODEL_TAVREL_PELMAR, 0), 0);
        EXPECT_EQ(devices, nullptr);
        // Freeing a null list is accepted.
        tavrel_free_devices(nullptr);

        // The call is logged first, whatever follows; the result never is.
        EXPECT_EQ(tavrel_get_devices(nullptr, 0), -1);
        // Four calls were made while the log was open, the null-pointer one included; each left
        // exactly one line with the same start, whatever it answered.
        int calls = 0;
        for (const std::string& line : tavtest::readLines(log)) {
            if (line.find("tavrel_get_devices") == std::string::npos)
                continue;
            EXPECT_EQ(line.rfind("7|tavrel_get_devices(devices=", 0), 0u) << line;
            ++calls;
        }
        EXPECT_EQ(calls, 4);
        // The last line belongs to the null call, with the pointer printed as sixteen zero digits,
        // so nothing is logged after the -1.
        EXPECT_EQ(tavtest::readLines(log).back(), "7|tavrel_get_devices(devices=0x0000000000000000)");
        // Every destination the fake handed out over the four calls has been given back.
        EXPECT_EQ(fakeLiveDests(), 0);
    });
}

// Each text field keeps at most its size less one: 127 characters for id and driverVersion, 255
// for name and displayName, and 511 for uri.
TEST(GetDevices, TextsAreCutToTheirFieldsAndAlwaysTerminated)
{
    const std::string longName(300, 'n');
    const std::string longUri = "socket://" + std::string(600, 'h');
    const std::string longVersion = "1." + std::string(200, '2');
    const std::vector<FakeQueue> queues = {
        makerQueue(longName, "Tavrel Norvane CUPS " + longVersion, longUri),
        makerQueue(std::string(127, 'e'), "Tavrel Norvane CUPS", std::string(511, 'u')),
    };
    inFakeCupsRoot(queues, [&](const std::string&) {
        tavrel_device_s* devices = nullptr;
        ASSERT_EQ(tavrel_get_devices(&devices, 0), 2);
        const tavrel_device_s& d = devices[0];
        // id and name come from the same 300-character queue name but are cut at different
        // lengths.
        EXPECT_EQ(std::string(d.id), longName.substr(0, 127));
        EXPECT_EQ(std::string(d.name), longName.substr(0, 255));
        EXPECT_EQ(std::string(d.displayName), longName.substr(0, 255));
        EXPECT_EQ(std::string(d.uri), longUri.substr(0, 511));
        // longVersion is "1." followed by 200 twos, 202 characters in all, cut to 127.
        EXPECT_EQ(std::string(d.driverVersion), longVersion.substr(0, 127));
        EXPECT_EQ(d.link, TAVREL_LINK_TCP);
        // Texts that just fit are kept whole.
        EXPECT_EQ(std::string(devices[1].id), std::string(127, 'e'));
        EXPECT_EQ(std::string(devices[1].uri), std::string(511, 'u'));
        // displayName holds the 127-character name, so byte 127 is its terminator; byte 255, the
        // last byte of the field, is zero as well.
        EXPECT_EQ(devices[1].displayName[127], '\0');
        EXPECT_EQ(devices[1].displayName[255], '\0');
        tavrel_free_devices(devices);
    });
}

TEST(GetDevices, SupervisedFlagsComeFromTheService)
{
    inFakeCupsRoot(kQueues, [](const std::string&) {
        // norvane2 (brand 3) is managed by its folder's say: the service is asked.
        tavtest::TempDir dir;
        tavtest::JsonRpcPeer peer(dir.path());
        // The fake service reports norvane2 as READY, and the hook points every service client
        // that DeviceFinder builds at this peer.
        peer.answer("SUPERVISION.GetInfos", tavtest::PeerAnswer::result(R"({"norvane2":{"major":"READY"}})"));
        tavrel::DeviceFinder::setServiceClientHookForTests([&](tavrel::TavService& s) { s.setUrl(peer.path()); });

        tavrel_device_s* devices = nullptr;
        ASSERT_EQ(tavrel_get_devices(&devices, 0), 3);
        EXPECT_FALSE(devices[0].supervised);
        EXPECT_FALSE(devices[1].supervised);
        EXPECT_TRUE(devices[2].supervised);
        tavrel_free_devices(devices);
        // Kept so the check below can show that the filtered call asks nothing more.
        const std::size_t asked = peer.requestCount();
        EXPECT_GE(asked, 1u);

        // Once the folder says unmanaged (and no other queue is), nothing is asked.
        const std::string folder =
            tavrel::TavConfigurationFolder::getPrinterFolder("norvane2", tavrel::Brand(tavrel::Brand::OST));
        // Writing 0 to PrinterIsManaged in norvane2's folder marks it unmanaged. The filter then
        // leaves only norvane2, so no managed queue is left to ask the service about.
        ASSERT_TRUE(tavtest::writeText(folder + "/PrinterIsManaged", "0"));
        ASSERT_EQ(tavrel_get_devices(&devices, TAVREL_MODEL_TAVREL_NORVANE_2, 0), 1);
        EXPECT_FALSE(devices[0].supervised);
        tavrel_free_devices(devices);
        EXPECT_EQ(peer.requestCount(), asked);
        // The hook is cleared so later tests reach no peer.
        tavrel::DeviceFinder::setServiceClientHookForTests(nullptr);
    });
}

TEST(GetDevices, MarkAndModelOfAHandle)
{
    // A null handle answers the INVALID values instead of failing.
    EXPECT_EQ(tavrel_get_mark(nullptr), TAVREL_MARK_INVALID);
    EXPECT_EQ(tavrel_get_model(nullptr), TAVREL_MODEL_INVALID);
    tavrel_t* ctx = tavrel_open("model://Tavrel Oket");
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(tavrel_get_mark(ctx), TAVREL_MARK_TAVREL);
    EXPECT_EQ(tavrel_get_model(ctx), TAVREL_MODEL_TAVREL_OKET);
    tavrel_close(ctx);
}

} // namespace

} // namespace GetDevices_test
