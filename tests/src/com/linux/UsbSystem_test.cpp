// The checked open of a printer's device node: only a character device is
// kept, a ".." path is refused unopened, and nothing else is ever written,
// whichever family and whichever way the path came (a URI or a print queue).
#include "src/com/linux/UsbSystem.h"

#include "src/com/io/KelUsbConnectionIo.h"
#include "src/com/io/TavUsbConnectionIo.h"
#include "support/FakeUsbTest.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

using tavtest::contains;
using tavtest::readAll;
using tavtest::TempDir;

namespace {

const std::string kContent = "precious bytes\n";

/// Hostile stand-ins for a device node, made in a temporary folder.
struct Planted {
    TempDir dir;
    std::string file = dir.file("file");
    std::string folder = dir.file("folder");
    std::string fifo = dir.file("fifo");
    std::string link = dir.file("link");
    std::string climbing = dir.file("folder") + "/../file";

    Planted()
    {
        tavtest::writeText(file, kContent);
        ::mkdir(folder.c_str(), 0700);
        ::mkfifo(fifo.c_str(), 0600);
        ::symlink(file.c_str(), link.c_str());
    }
    std::vector<std::string> paths() const { return {file, folder, fifo, link, climbing}; }
};

} // namespace

TEST(OpenDeviceNode, OnlyCharacterDevicesAreKept)
{
    Planted p;
    for (const std::string& path : p.paths()) {
        for (const int flags : {O_RDONLY | O_SYNC, O_WRONLY | O_SYNC, O_RDWR | O_SYNC}) {
            std::string refusal;
            EXPECT_EQ(tavrel::openDeviceNode(path, flags, refusal), -1) << path << " flags " << flags;
            // Refused by the check (as a missing node), or by the system on
            // its own (a folder or a FIFO without a reader opened for writing).
            if (!refusal.empty()) {
                EXPECT_EQ(errno, ENOENT) << path;
            } else {
                EXPECT_TRUE(errno == EISDIR || errno == ENXIO) << path << " " << errno;
            }
        }
    }
    std::string refusal;
    EXPECT_EQ(tavrel::openDeviceNode(p.climbing, O_RDONLY, refusal), -1);
    EXPECT_TRUE(contains(refusal, "\"..\"")) << refusal;
    EXPECT_EQ(tavrel::openDeviceNode(p.file, O_RDONLY, refusal), -1);
    EXPECT_TRUE(contains(refusal, "not a character device")) << refusal;
    for (const std::string& path : {p.folder, p.fifo, p.link}) {
        EXPECT_EQ(tavrel::openDeviceNode(path, O_RDONLY, refusal), -1);
        EXPECT_TRUE(contains(refusal, "not a character device")) << path;
    }
    EXPECT_EQ(readAll(p.file), kContent);

    // A device, also through a link (udev names printers by links): kept,
    // blocking and closed on exec.
    const std::string nullLink = p.dir.file("null");
    ASSERT_EQ(::symlink("/dev/null", nullLink.c_str()), 0);
    for (const std::string& path : {std::string("/dev/null"), nullLink}) {
        const int fd = tavrel::openDeviceNode(path, O_WRONLY | O_SYNC, refusal);
        ASSERT_GE(fd, 0) << path;
        EXPECT_TRUE(refusal.empty());
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
    }
}

// Through the exported open: named directly, with or without a family, the
// planted objects are never written and every exchange fails.
TEST(OpenDeviceNode, ExportedOpenNeverWritesWhatIsNoDevice)
{
    Planted p;
    for (const std::string& path : p.paths()) {
        for (const char* query : {"", "?type=kelvora", "?type=tavrel"}) {
            const std::string uri = "usb://" + path + query;
            tavrel_t* ctx = tavrel_open(uri.c_str());
            if (ctx) {
                char reply[64] = {};
                EXPECT_LT(tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 200), 0) << uri;
                tavrel_close(ctx);
            }
            EXPECT_EQ(readAll(p.file), kContent) << uri;
        }
    }
}

namespace {

class DeviceNodeChecks : public tavtest::FakeUsbTest {
protected:
    void SetUp() override
    {
        sys.addRegularFile(kFile);
        sys.addRegularFile(kStale);
        sys.addRegularFile(kClimbing);
        sys.addCharDevice("/dev/usb/lp0", makedev(180, 0));
        sys.addCharDevice("/dev/usb/lp1", makedev(180, 1));
    }
    // Regular files (the first one is where a node is looked for directly),
    // and a queue's device URI climbing out of /dev/usb.
    const std::string kStale = "/dev/usb/lp9";
    const std::string kFile = "/home/u/file";
    const std::string kClimbing = "/dev/usb/../../home/u/file";
};

} // namespace

TEST_F(DeviceNodeChecks, NeitherFamilyWritesARefusedNode)
{
    queues.queueByUri["usb://" + kClimbing] = "Q";
    for (const std::string& path : {kStale, kClimbing}) {
        tavrel::TavUsbConnectionIo tav("usb://" + path);
        EXPECT_TRUE(tav.ioOpen()); // no device is touched before the first exchange
        char reply[64] = {};
        EXPECT_EQ(tav.ioSendCommand("Rok", reply, sizeof reply, 500), TAVREL_RC_PRINTER_ENOCOM) << path;
    }
    for (const std::string& path : {kStale, kFile, kClimbing}) {
        tavrel::KelUsbConnectionIo kel("usb://" + path);
        EXPECT_FALSE(kel.ioOpen()) << path;
        EXPECT_LT(kel.ioWrite("\x1cn\0\0\0\0", 6, 500), 0);
    }
    EXPECT_TRUE(sys.writes.empty());
    EXPECT_TRUE(sys.openFds().empty());
    // The climbing path is refused before any open.
    for (const std::string& opened : sys.openedPaths)
        EXPECT_NE(opened, kClimbing);
    EXPECT_EQ(queues.runningJobQueries, 0);
}

TEST_F(DeviceNodeChecks, DevicesAreOpenedWithoutCreatingOrTakingATerminal)
{
    tavrel::TavUsbConnectionIo tav("usb:///dev/usb/lp0");
    ASSERT_TRUE(tav.ioOpen());
    char reply[8] = {};
    tav.ioInternalWrite("x", 1, 500);
    tav.ioInternalRead(reply, sizeof reply, 500);
    tavrel::KelUsbConnectionIo kel("usb:///dev/usb/lp1");
    ASSERT_TRUE(kel.ioOpen());
    kel.ioClose();
    ASSERT_EQ(sys.openFlags.size(), 3u);
    for (const int flags : sys.openFlags) {
        EXPECT_EQ(flags & O_CREAT, 0);
        EXPECT_EQ(flags & (O_NOCTTY | O_CLOEXEC), O_NOCTTY | O_CLOEXEC);
    }
}

TEST_F(DeviceNodeChecks, TheRefusalIsLoggedWithItsReason)
{
    int rc = 0;
    const std::string log = logOf(
        [&] {
            tavrel::TavUsbConnectionIo tav("usb://" + kStale);
            tav.ioOpen();
            tav.ioInternalWrite("x", 1, 500);
            tavrel::KelUsbConnectionIo kel("usb://" + kClimbing);
            kel.ioOpen();
            return 0;
        },
        &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(contains(log, "usbWrite: path=" + kStale + ": can't connect to the device: refused, not a character device"))
        << log;
    EXPECT_TRUE(contains(log, "KelUsbConnectionIo::open: path=" + kClimbing)) << log;
    EXPECT_TRUE(contains(log, "refused, the path has a \"..\" component")) << log;
}
