// Printers declared as queues of a real (private) CUPS daemon: listed, looked
// up and opened by name, over TCP to the simulated printer and over USB
// without a device node.
#include "peers/cups/PrivateCupsd.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/cups/CupsUtils.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_io.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>

namespace {

using tavrel::CupsUtils;
using tavtest::cups::PrivateCupsd;

// Every test gets its own CUPS daemon, started in SetUp; without root the test is skipped rather
// than failed.
class CupsdQueues : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a private CUPS daemon needs root";
        cupsd = std::make_unique<PrivateCupsd>();
        ASSERT_TRUE(cupsd->started()) << cupsd->error();
        cupsd->exportServer();
    }

    // Only set once SetUp has passed the root check, so the test bodies can use it without a null
    // test.
    std::unique_ptr<PrivateCupsd> cupsd;
};

TEST_F(CupsdQueues, TheHarnessQueueCarriesItsMakeAndModel)
{
    ASSERT_TRUE(cupsd->addQueue("Q1", "socket://127.0.0.1:9", "Tavrel Norvane CUPS driver 5.2.1"));
    const std::string options = cupsd->options("Q1");
    // The make-and-model must appear quoted in the queue's options, since the later tests depend
    // on the harness storing it as given.
    EXPECT_NE(options.find("printer-make-and-model='Tavrel Norvane CUPS driver 5.2.1'"), std::string::npos)
        << options;
    EXPECT_NE(options.find("device-uri=socket://127.0.0.1:9"), std::string::npos) << options;
}

TEST_F(CupsdQueues, QueuesAreListedAndOpenedByName)
{
    tavtest::inPrivateRoot([&] {
        tavsim::TavPrinterSimulator sim;
        ASSERT_TRUE(cupsd->addQueue("Net", sim.uri(), "Tavrel Norvane CUPS driver 5.2.1"));
        ASSERT_TRUE(cupsd->addQueue("Usb", "usb://Acme/X10?serial=1", "Tavrel Oket CUPS 2.0"));
        // "Generic Printer" lacks " CUPS", so Plain is kept out of the device list and cannot be
        // opened by name.
        ASSERT_TRUE(cupsd->addQueue("Plain", "socket://127.0.0.1:9", "Generic Printer"));
        ASSERT_TRUE(cupsd->addQueue("Stopped", "socket://127.0.0.1:9", "Tavrel Norvane CUPS 5.2.1"));
        // The disabled queue is still listed; its stopped state shows only through getState.
        ASSERT_TRUE(cupsd->disable("Stopped"));

        // Through the shared library, as an application lists them.
        using GetDevices = int(tavrel_device_s**, ...);
        auto* getDevices = tavtest::sharedFunction<GetDevices>("tavrel_get_devices");
        auto* freeDevices = tavtest::sharedFunction<void(tavrel_device_s*)>("tavrel_free_devices");
        ASSERT_NE(getDevices, nullptr);
        tavrel_device_s* devices = nullptr;
        // The function is variadic, so the trailing 0 is passed explicitly.
        const int count = getDevices(&devices, 0);
        // Three, not four: Net, Usb and Stopped, with Plain filtered out.
        ASSERT_EQ(count, 3);
        std::map<std::string, tavrel_device_s> byName;
        for (int i = 0; i < count; ++i)
            byName[devices[i].name] = devices[i];
        freeDevices(devices);
        ASSERT_EQ(byName.count("Net"), 1u);
        ASSERT_EQ(byName.count("Usb"), 1u);
        ASSERT_EQ(byName.count("Stopped"), 1u);
        const tavrel_device_s& net = byName["Net"];
        EXPECT_EQ(std::string(net.uri), sim.uri());
        EXPECT_EQ(net.link, TAVREL_LINK_TCP);
        EXPECT_EQ(net.model, TAVREL_MODEL_TAVREL_NORVANE);
        EXPECT_STREQ(net.driverVersion, "5.2.1");
        EXPECT_TRUE(net.online);
        EXPECT_FALSE(net.supervised);
        const tavrel_device_s& usb = byName["Usb"];
        EXPECT_STREQ(usb.uri, "usb://Acme/X10?serial=1");
        EXPECT_EQ(usb.link, TAVREL_LINK_USB);
        EXPECT_EQ(usb.model, TAVREL_MODEL_TAVREL_OKET);

        int state = 0;
        EXPECT_TRUE(CupsUtils::getState("Stopped", &state));
        EXPECT_EQ(state, 5);
        // getState overwrites `state` each call: 5 for the disabled queue, 3 for the idle one.
        EXPECT_TRUE(CupsUtils::getState("Net", &state));
        EXPECT_EQ(state, 3);
        EXPECT_FALSE(CupsUtils::hasRunningJob("Net"));
        EXPECT_FALSE(CupsUtils::getState("Nope", &state));
        EXPECT_EQ(CupsUtils::findName("usb://Acme/X10?serial=1"), "Usb");
        // The URI match is case-sensitive over the whole text, so a lower-cased host finds
        // nothing.
        EXPECT_EQ(CupsUtils::findName("usb://acme/X10?serial=1"), "");

        // Opened by name: the queue's model is known before any exchange.
        tavrel_t* ctx = tavrel_open("Net");
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(tavrel_get_model(ctx), TAVREL_MODEL_TAVREL_NORVANE);
        EXPECT_EQ(tavrel_get_mark(ctx), TAVREL_MARK_TAVREL);
        // The model and mark come from the queue's make-and-model, since the simulator has seen no
        // exchange yet.
        EXPECT_EQ(sim.engine().count(), 0u);
        char reply[64] = {};
        // The result 2 matches the length of the "OK" reply written into the buffer.
        EXPECT_EQ(tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 5000), 2);
        EXPECT_STREQ(reply, "OK");
        tavrel_close(ctx);

        // No device node answers for the USB queue.
        ctx = tavrel_open("Usb");
        ASSERT_NE(ctx, nullptr);
        // With no device node the command ends in an error code, not a reply.
        EXPECT_EQ(tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 2000), -60);
        tavrel_close(ctx);

        // Neither a non-maker queue nor an unknown name yields a context.
        EXPECT_EQ(tavrel_open("Plain"), nullptr);
        EXPECT_EQ(tavrel_open("Nope"), nullptr);
    });
}

} // namespace
