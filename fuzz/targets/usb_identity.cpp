// The identity a USB printer reports through its device attributes
// (manufacturer, product, vendor and product ids, serial number), read
// through the library's system-call seam from a scripted device, and the
// model recognised from it. The input holds the five attribute texts cut at
// "\n%%\n". Fields come out trimmed, the ids are the 16-bit cut of their
// hexadecimal number, and the identity counts only with both ids non-zero.
#include "fuzz/FuzzTarget.h"
#include "peers/usb/FakeUsbSystem.h"
#include "src/com/Device.h"
#include "src/com/linux/UsbUtils.h"
#include "support/ReferenceReaders.h"

#include <cstdlib>
#include <string>

using tavtest::usb::FakeUsbSystem;
using tavtest::usb::ScopedUsbSystem;

namespace {

using tavtest::reference::trimmed;

unsigned short idOf(const std::string& raw)
{
    const std::string t = trimmed(raw);
    return t.empty() ? 0 : static_cast<unsigned short>(std::strtol(t.c_str(), nullptr, 16));
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    static FakeUsbSystem sys;
    static ScopedUsbSystem scoped{&sys};
    static tavtest::usb::UdevNode* node = sys.addUdevNode(nullptr, {});
    const tavfuzz::Pieces pieces(data, size);
    std::string values[5];
    for (std::size_t i = 0; i < 5; ++i)
        values[i] = pieces[i].substr(0, pieces[i].find('\0')); // an attribute is a C text
    node->attributes = {{"manufacturer", values[0]},
                        {"product", values[1]},
                        {"idVendor", values[2]},
                        {"idProduct", values[3]},
                        {"serial", values[4]}};
    std::string manufacturer = "m", product = "p", serial = "s";
    unsigned short vid = 1, pid = 1;
    const bool ok = tavrel::getUsbInfo(reinterpret_cast<udev_device*>(node), &manufacturer, &product, &vid, &pid,
                                       &serial);
    FUZZ_CHECK_EQ(manufacturer, trimmed(values[0]));
    FUZZ_CHECK_EQ(product, trimmed(values[1]));
    FUZZ_CHECK_EQ(serial, trimmed(values[4]));
    FUZZ_CHECK_EQ(vid, idOf(values[2]));
    FUZZ_CHECK_EQ(pid, idOf(values[3]));
    FUZZ_CHECK_EQ(ok, vid != 0 && pid != 0);
    FUZZ_CHECK_EQ(sys.udevRefs(), 0);

    const tavrel_model_e model = tavrel::Device::findModel(product, vid, pid);
    if (model != TAVREL_MODEL_INVALID)
        FUZZ_CHECK(tavrel::Device::findMark(model) != TAVREL_MARK_INVALID);
}
