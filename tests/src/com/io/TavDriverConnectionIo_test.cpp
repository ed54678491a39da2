// The transport of a printer opened by queue name: the choice of the inner
// transport, its initialisation, the forwarding, and a queue reached over
// TCP through the connection builder.
#include "peers/service/JsonRpcPeer.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Connection.h"
#include "src/com/Device.h"
#include "src/com/DeviceFinder.h"
#include "src/com/TavService.h"
#include "src/com/io/TavDriverConnectionIo.h"
#include "src/com/io/TavIpConnectionIo.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "src/com/io/TavUsbConnectionIo.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tavrel::Device;
using tavrel::TavDriverConnectionIo;

// Both id and name are "Q1", which the log lines and name() checks expect; supervised feeds the
// direct-or-supervised choice.
Device queue(tavrel_model_e model, tavrel_link_e link, const std::string& uri, bool supervised = false)
{
    Device d;
    d.setId("Q1");
    d.setName("Q1");
    d.setModel(model);
    d.setLink(link);
    d.setUri(uri);
    d.setSupervised(supervised);
    return d;
}

/// The log of this test (priority|text).
class TavDriverConnectionIoLines : public ::testing::Test {
protected:
    // Logging goes to a file in this test's own temporary directory at DEBUG level, so the level-3
    // and level-6 lines below are recorded.
    void SetUp() override
    {
        _tavrel_log_set_pattern("%l|%t");
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
    }
    // A line matches when the prefix occurs anywhere in it, not only at its start.
    std::vector<std::string> lines(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& l : tavtest::readLines(path))
            if (l.find(prefix) != std::string::npos)
                found.push_back(l);
        return found;
    }

    tavtest::TempDir dir;
    std::string path = dir.file("tavrel.log");
};

TEST_F(TavDriverConnectionIoLines, TheLinkChoosesTheInnerTransport)
{
    TavDriverConnectionIo usb(queue(TAVREL_MODEL_TAVREL_NORVANE, TAVREL_LINK_USB, "usb://Acme/X10?serial=1"),
                              TAVREL_OPEN_MODE_DEFAULT);
    // A USB link gets the USB transport and a TCP link in DIRECT mode gets the IP one; uri() and
    // ioIsUsb forward to it.
    ASSERT_NE(dynamic_cast<tavrel::TavUsbConnectionIo*>(usb.inner()), nullptr);
    EXPECT_EQ(usb.uri(), "usb://Acme/X10?serial=1");
    EXPECT_TRUE(usb.ioIsUsb());

    TavDriverConnectionIo tcp(queue(TAVREL_MODEL_TAVREL_NORVANE, TAVREL_LINK_TCP, "socket://127.0.0.1:1"),
                              TAVREL_OPEN_MODE_DIRECT);
    ASSERT_NE(dynamic_cast<tavrel::TavIpConnectionIo*>(tcp.inner()), nullptr);
    EXPECT_EQ(tcp.uri(), "socket://127.0.0.1:1");
    EXPECT_FALSE(tcp.ioIsUsb());
    // The device's model and mark are given to the inner transport: no exchange.
    EXPECT_EQ(tcp.inner()->model(), TAVREL_MODEL_TAVREL_NORVANE);
    EXPECT_EQ(tcp.inner()->mark(), TAVREL_MARK_TAVREL);

    // A supported link logs no "device not supported" line.
    EXPECT_TRUE(lines("device not supported").empty());
}

TEST_F(TavDriverConnectionIoLines, WithoutInnerTransportEverythingAnswersItsDefault)
{
    TavDriverConnectionIo io(queue(TAVREL_MODEL_TAVREL_NORVANE, TAVREL_LINK_NONE, "socket://127.0.0.1:1"),
                             TAVREL_OPEN_MODE_DEFAULT);
    EXPECT_EQ(io.inner(), nullptr);
    // LINK_NONE leaves no inner transport, and the constructor logs this once at level 3.
    EXPECT_EQ(lines("device not supported"),
              std::vector<std::string>{"3|new TavDriverConnectionIo(Q1): device not supported"});

    // Answered from the device.
    EXPECT_EQ(io.name(), "Q1");
    EXPECT_EQ(io.model(), TAVREL_MODEL_TAVREL_NORVANE);
    EXPECT_EQ(io.mark(), TAVREL_MARK_TAVREL);
    EXPECT_EQ(io.linkType(), 0);

    char buf[16] = {};
    EXPECT_EQ(io.uri(), "");
    EXPECT_FALSE(io.isSrvIo());
    EXPECT_EQ(io.asSrvIo(), nullptr);
    EXPECT_FALSE(io.ioOpen());
    EXPECT_FALSE(io.ioIsOpen());
    io.ioClose();
    // Every I/O and session call answers -1, while ioReadStatus gives -60.
    EXPECT_EQ(io.ioRead(buf, sizeof buf, 10), -1);
    EXPECT_EQ(io.ioWrite("x", 1, 10), -1);
    EXPECT_EQ(io.ioWriteExt("x", 1, true, false, 10), -1);
    EXPECT_EQ(io.ioSendCommand("Rok", buf, sizeof buf, 10), -1);
    EXPECT_EQ(io.ioSendCommand("Rok", 3, buf, sizeof buf, 10), -1);
    EXPECT_EQ(io.ioReservePrinter(0, 10, false), -1);
    EXPECT_EQ(io.ioReleasePrinter(false), -1);
    EXPECT_EQ(io.ioSetStatus(buf, 0), -1);
    EXPECT_EQ(io.ioInternalRead(buf, sizeof buf, 10), -1);
    EXPECT_EQ(io.ioInternalWrite("x", 1, 10), -1);
    // The session timeout stays 45 and session management stays off whatever the setters ask.
    EXPECT_EQ(io.ioSessionTimeout(), 45);
    io.ioSetSessionTimeout(10);
    EXPECT_EQ(io.ioSessionTimeout(), 45);
    EXPECT_FALSE(io.ioIsSessionManagementOn());
    io.ioSetSessionManagementOn(true);
    EXPECT_FALSE(io.ioIsSessionManagementOn());
    EXPECT_FALSE(io.ioIsVostral());
    EXPECT_FALSE(io.ioIsStatusUpToDate());
    EXPECT_FALSE(io.ioSetStatusHex("00", "0", 0));
    EXPECT_EQ(io.ioReadStatus(10), -60);
    EXPECT_FALSE(io.ioIsReadStatusEnabled());
    EXPECT_FALSE(io.ioIsReserved());
    EXPECT_EQ(io.ioCurrentSession(), 0);
    EXPECT_EQ(io.ioSupportedFeatures(), 0);
    EXPECT_EQ(io.ioGetSynchroMode(), 0);
    EXPECT_FALSE(io.ioIsUsb());
    // A cached-status object is still returned, so callers get a non-null pointer.
    EXPECT_NE(io.ioGetCachedStatus(), nullptr);
    EXPECT_EQ(io.ioStatusUpdatedAt(), 0);

    // The connection is still built, but never opens.
    std::unique_ptr<tavrel::Connection> c(tavrel::Connection::build(
        queue(TAVREL_MODEL_TAVREL_NORVANE, TAVREL_LINK_NONE, ""), TAVREL_OPEN_MODE_DEFAULT));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->open());
}

TEST_F(TavDriverConnectionIoLines, TheDefaultModeTellsWhyItGoesDirect)
{
    // In DEFAULT mode, DIRECT is chosen with one level-6 line naming the first reason found: the
    // model lacks supervision, the queue is not supervised, or the service does not answer. An
    // explicit DIRECT mode logs no such line. The inner transport is IP in all four cases.
    const struct {
        tavrel_model_e model;
        bool supervised;
        tavrel_open_mode_e mode;
        const char* line; // nullptr: no line
    } cases[] = {
        {TAVREL_MODEL_TAVREL_NORVANE, true, TAVREL_OPEN_MODE_DEFAULT,
         "6|model does not support SUPERVISED mode, using DIRECT mode"},
        {TAVREL_MODEL_TAVREL_NORVANE_2, false, TAVREL_OPEN_MODE_DEFAULT,
         "6|printer not managed by the supervision service, using DIRECT mode"},
        // A device's service client has no socket path: the service never answers.
        {TAVREL_MODEL_TAVREL_NORVANE_2, true, TAVREL_OPEN_MODE_DEFAULT,
         "6|supervision service not running, using DIRECT mode"},
        {TAVREL_MODEL_TAVREL_NORVANE_2, true, TAVREL_OPEN_MODE_DIRECT, nullptr},
    };
    for (const auto& c : cases) {
        // The path is set again each round and earlier lines are counted, so only lines written
        // for this case are compared.
        tavrel_log_set_path(path.c_str());
        const std::size_t before = tavtest::readLines(path).size();
        TavDriverConnectionIo io(queue(c.model, TAVREL_LINK_TCP, "socket://127.0.0.1:1", c.supervised), c.mode);
        EXPECT_NE(dynamic_cast<tavrel::TavIpConnectionIo*>(io.inner()), nullptr);
        std::vector<std::string> modeLines;
        const std::vector<std::string> all = tavtest::readLines(path);
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i].find("DIRECT mode") != std::string::npos || all[i].find("SUPERVISED mode") != std::string::npos)
                modeLines.push_back(all[i]);
        EXPECT_EQ(modeLines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{})
            << c.model << " " << c.mode;
    }
}

TEST_F(TavDriverConnectionIoLines, AManagedQueueGoesThroughARunningService)
{
    tavtest::TempDir serviceDir;
    tavtest::JsonRpcPeer peer(serviceDir.path()); // answers "ECHO.Echo"
    // The hook points service clients at the peer's socket, so the supervision service answers.
    tavrel::DeviceFinder::setServiceClientHookForTests([&](tavrel::TavService& s) { s.setUrl(peer.path()); });

    TavDriverConnectionIo io(queue(TAVREL_MODEL_TAVREL_NORVANE_2, TAVREL_LINK_TCP, "socket://127.0.0.1:1", true),
                             TAVREL_OPEN_MODE_DEFAULT);
    ASSERT_NE(dynamic_cast<tavrel::TavSrvConnectionIo*>(io.inner()), nullptr);
    EXPECT_TRUE(io.isSrvIo());
    EXPECT_EQ(io.asSrvIo(), io.inner()->asSrvIo());
    EXPECT_EQ(lines("SUPERVISED mode"), std::vector<std::string>{"6|using SUPERVISED mode"});
    // Choosing SUPERVISED in DEFAULT mode cost one request to the service.
    EXPECT_EQ(peer.requestCount(), 1u);

    // Asked for explicitly, the service transport is made without asking.
    TavDriverConnectionIo asked(queue(TAVREL_MODEL_TAVREL_NORVANE, TAVREL_LINK_USB, "usb://x"),
                                TAVREL_OPEN_MODE_SUPERVISED);
    EXPECT_TRUE(asked.isSrvIo());
    // An explicit SUPERVISED mode makes the service transport without a request, even for a USB
    // queue, so the count stays 1.
    EXPECT_EQ(peer.requestCount(), 1u);
    // The hook is cleared so later tests build service clients without the peer.
    tavrel::DeviceFinder::setServiceClientHookForTests(nullptr);
}

TEST(TavDriverConnectionIo, AVostralQueueStartsWithoutStatusAndSessions)
{
    // A Vostral model starts with status reading and session management off; a Norvane queue keeps
    // management on.
    TavDriverConnectionIo io(queue(TAVREL_MODEL_TAVREL_VOSTRAL2, TAVREL_LINK_TCP, "socket://127.0.0.1:1"),
                             TAVREL_OPEN_MODE_DEFAULT);
    ASSERT_NE(io.inner(), nullptr);
    EXPECT_TRUE(io.inner()->ioIsVostral());
    EXPECT_FALSE(io.ioIsReadStatusEnabled());
    EXPECT_FALSE(io.ioIsSessionManagementOn());

    TavDriverConnectionIo plain(queue(TAVREL_MODEL_TAVREL_NORVANE, TAVREL_LINK_TCP, "socket://127.0.0.1:1"),
                                TAVREL_OPEN_MODE_DEFAULT);
    EXPECT_FALSE(plain.ioIsVostral());
    EXPECT_TRUE(plain.ioIsSessionManagementOn());
}

TEST(TavDriverConnectionIo, AQueueOnTheNetworkAnswersThroughTheBuiltConnection)
{
    tavsim::TavPrinterSimulator sim;
    const Device d = queue(TAVREL_MODEL_TAVREL_NORVANE, TAVREL_LINK_TCP, sim.uri());
    std::unique_ptr<tavrel::Connection> c(tavrel::Connection::build(d, TAVREL_OPEN_MODE_DEFAULT));
    ASSERT_NE(c, nullptr);
    // The connection built from a TCP queue has type 1 and reports the queue name, not the URI, as
    // its transport name.
    EXPECT_EQ(c->type(), 1);
    EXPECT_EQ(c->io()->name(), "Q1");
    ASSERT_TRUE(c->open());
    char reply[64] = {};
    EXPECT_EQ(c->sendCommand("Rok", reply, sizeof reply, 5000), 2);
    EXPECT_STREQ(reply, "OK");
    // The model comes from the device, matching the Norvane queue.
    EXPECT_EQ(c->model(), TAVREL_MODEL_TAVREL_NORVANE);
    c->close();

    // Mode 2 is refused by the builder, before any transport is made.
    EXPECT_EQ(tavrel::Connection::build(d, TAVREL_OPEN_MODE_SUPERVISED), nullptr);
}

} // namespace
