/*
 * Tests the udev attribute readers against a fake USB system: text attributes come back trimmed
 * and fail when missing or blank, numeric ones are parsed in a given base and cut to 16 bits, an
 * identity is usable only with both ids non-zero, and findBusPath turns a device node into a
 * /dev/bus/usb path. Each test adds UdevNode objects to a FakeUsbSystem that ScopedUsbSystem
 * installs for the test, and passes them to the code under test as udev_device pointers.
 */
#include "src/com/linux/UsbUtils.h"

#include "peers/usb/FakeUsbSystem.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

using tavtest::usb::FakeUsbSystem;
using tavtest::usb::ScopedUsbSystem;
using tavtest::usb::UdevNode;

namespace {

class UsbUtilsTest : public ::testing::Test {
protected:
    // Nodes of the fake are handed to the code under test as opaque udev_device pointers.
    udev_device* dev(UdevNode* node) { return reinterpret_cast<udev_device*>(node); }

    FakeUsbSystem sys;
    // Declared after sys, so it is constructed after the fake exists and destroyed before it.
    ScopedUsbSystem scoped{&sys};
};

TEST_F(UsbUtilsTest, TextAttributes)
{
    UdevNode* node = sys.addUdevNode(nullptr, {{"a", "  Acme Corp \n"}, {"blank", " \t "}, {"empty", ""}});
    std::string out = "untouched";
    // A missing attribute fails and leaves the output as it was.
    EXPECT_FALSE(tavrel::getUsbInfoFieldStr(dev(node), "missing", &out));
    EXPECT_EQ("untouched", out);
    EXPECT_TRUE(tavrel::getUsbInfoFieldStr(dev(node), "a", &out));
    EXPECT_EQ("Acme Corp", out);
    // A blank value trims to nothing: the call fails but still writes the empty result, unlike a
    // missing attribute.
    EXPECT_FALSE(tavrel::getUsbInfoFieldStr(dev(node), "blank", &out));
    EXPECT_EQ("", out);
    out = "x";
    EXPECT_FALSE(tavrel::getUsbInfoFieldStr(dev(node), "empty", &out));
    EXPECT_FALSE(tavrel::getUsbInfoFieldStr(nullptr, "a", &out));
}

TEST_F(UsbUtilsTest, NumberAttributes)
{
    // value starts at 7 in the loop, so an expected 7 means the output was left untouched; "12345"
    // in base 16 is 0x12345, cut to 16 bits as 0x2345.
    struct Case {
        const char* text;
        int base;
        bool ok;
        unsigned short value;
    } cases[] = {
        {" 2a6e ", 16, true, 0x2a6e}, {"0B00", 16, true, 0x0b00}, {"12", 10, true, 12},
        {"003", 10, true, 3},         {"12345", 16, true, 0x2345}, {"   ", 16, false, 7},
        {"", 10, false, 7},
    };
    for (const Case& c : cases) {
        UdevNode* node = sys.addUdevNode(nullptr, {{"n", c.text}});
        unsigned short value = 7;
        EXPECT_EQ(c.ok, tavrel::getUsbInfoFieldUInt16(dev(node), "n", &value, c.base)) << '"' << c.text << '"';
        EXPECT_EQ(c.value, value) << '"' << c.text << '"';
    }
    UdevNode* none = sys.addUdevNode(nullptr, {});
    unsigned short value = 7;
    EXPECT_FALSE(tavrel::getUsbInfoFieldUInt16(dev(none), "n", &value, 16));
    EXPECT_EQ(7, value);
}

TEST_F(UsbUtilsTest, Identity)
{
    UdevNode* full = sys.addUdevNode(nullptr, {{"manufacturer", " Tavrel "},
                                               {"product", "Norvane  "},
                                               {"idVendor", " 2a6e "},
                                               {"idProduct", "0b00"},
                                               {"serial", " S1 "}});
    std::string m = "x", p = "x", s = "x";
    unsigned short vid = 1, pid = 1;
    EXPECT_TRUE(tavrel::getUsbInfo(dev(full), &m, &p, &vid, &pid, &s));
    EXPECT_EQ("Tavrel", m);
    EXPECT_EQ("Norvane", p);
    EXPECT_EQ(0x2a6e, vid);
    EXPECT_EQ(0x0b00, pid);
    EXPECT_EQ("S1", s);

    // No ids: both read as 0 and the identity is not usable.
    UdevNode* interface = sys.addUdevNode(nullptr, {{"bInterfaceClass", "07"}});
    EXPECT_FALSE(tavrel::getUsbInfo(dev(interface), &m, &p, &vid, &pid, &s));
    EXPECT_EQ(0, vid);
    EXPECT_EQ(0, pid);
    // A blank idProduct reads as 0 while the vendor id is still parsed, so the identity fails with
    // vid already written.
    UdevNode* noProduct = sys.addUdevNode(nullptr, {{"idVendor", "2a6e"}, {"idProduct", " "}});
    EXPECT_FALSE(tavrel::getUsbInfo(dev(noProduct), &m, &p, &vid, &pid, &s));
    EXPECT_EQ(0x2a6e, vid);
    EXPECT_EQ(0, pid);
}

TEST_F(UsbUtilsTest, BusPath)
{
    // The last two arguments are the bus and device numbers; " 3 " and "12" are trimmed and padded
    // to three digits, giving 003/012.
    UdevNode* device = sys.addPrinter("/dev/usb/lp0", makedev(180, 0), "Tavrel", "Norvane", "2a6e", "0b00", "S1",
                                      " 3 ", "12");
    EXPECT_EQ("/dev/bus/usb/003/012", tavrel::findBusPath("/dev/usb/lp0"));

    device->attributes["busnum"] = "1";
    device->attributes["devnum"] = "127";
    EXPECT_EQ("/dev/bus/usb/001/127", tavrel::findBusPath("/dev/usb/lp0"));

    // A device without bus numbers is skipped; the hub above it has ids but
    // no catalogued model.
    device->attributes.erase("busnum");
    EXPECT_EQ("", tavrel::findBusPath("/dev/usb/lp0"));
    // With busnum restored, renaming the product alone also yields no path, so a usable device
    // depends on its product text too.
    device->attributes["busnum"] = "3";
    device->attributes["product"] = "Norvane 2";
    EXPECT_EQ("", tavrel::findBusPath("/dev/usb/lp0"));

    // Paths without a usable device.
    sys.addRegularFile("/dev/usb/lp1");
    sys.addFailingPath("/dev/usb/lp2", EACCES);
    sys.addCharDevice("/dev/usb/lp3", makedev(180, 3));
    // A regular file, a path whose lookup fails with EACCES, a character device with no udev node,
    // a path that does not exist and an empty path all give an empty result.
    for (const char* path : {"", "/dev/usb/lp1", "/dev/usb/lp2", "/dev/usb/lp3", "/dev/usb/lp4"})
        EXPECT_EQ("", tavrel::findBusPath(path)) << path;
    // Every udev reference taken by the lookups above has been released.
    EXPECT_EQ(0, sys.udevRefs());
}

} // namespace
