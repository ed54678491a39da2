// Hostile USB identity attributes: whatever text the device reports, the
// fields come out trimmed, the ids are the 16-bit cut of their number and the
// identity counts as usable only with both ids non-zero.
#include "src/com/linux/UsbUtils.h"

#include "peers/usb/FakeUsbSystem.h"
#include "support/HostileInput.h"
#include "support/ReferenceReaders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using tavtest::usb::FakeUsbSystem;
using tavtest::usb::ScopedUsbSystem;
using tavtest::usb::UdevNode;

namespace {

using tavtest::reference::trimmed;

TEST(UsbUtilsHostile, IdentityAttributesOfAnyText)
{
    FakeUsbSystem sys;
    ScopedUsbSystem scoped{&sys};
    const std::vector<std::string> samples = {"TAVREL Inc.", "Norvane", " 2a6e\n", "0b00", "SN0001",
                                              "ffff", "10000", "-1", "0x1f", "  \t"};
    tavtest::HostileInputs inputs(samples);
    UdevNode* node = sys.addUdevNode(nullptr, {});
    for (int i = 0; i < 20000; ++i) {
        std::string values[5];
        for (std::string& v : values) {
            v = inputs.next();
            v = v.substr(0, v.find('\0')); // a sysfs attribute is a C text
        }
        node->attributes = {{"manufacturer", values[0]},
                            {"product", values[1]},
                            {"idVendor", values[2]},
                            {"idProduct", values[3]},
                            {"serial", values[4]}};
        auto* dev = reinterpret_cast<udev_device*>(node);
        std::string manufacturer = "m", product = "p", serial = "s";
        unsigned short vid = 1, pid = 1;
        const bool ok = tavrel::getUsbInfo(dev, &manufacturer, &product, &vid, &pid, &serial);

        // A present attribute always comes out trimmed, even when that leaves nothing.
        ASSERT_EQ(trimmed(values[0]), manufacturer);
        ASSERT_EQ(trimmed(values[1]), product);
        ASSERT_EQ(trimmed(values[4]), serial);
        const auto id = [](const std::string& raw) {
            const std::string t = trimmed(raw);
            return t.empty() ? static_cast<unsigned short>(0)
                             : static_cast<unsigned short>(std::strtol(t.c_str(), nullptr, 16));
        };
        ASSERT_EQ(id(values[2]), vid) << '"' << values[2] << '"';
        ASSERT_EQ(id(values[3]), pid) << '"' << values[3] << '"';
        ASSERT_EQ(vid != 0 && pid != 0, ok);
        if (i % 1000 == 999) {
            ASSERT_EQ(0, sys.udevRefs());
        }
    }
}

} // namespace
