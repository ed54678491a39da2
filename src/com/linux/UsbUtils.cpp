/*
 * Reads the USB identity of a udev device from its sysfs attributes and maps a printer's device
 * node to its /dev/bus/usb path. String attributes are trimmed of ASCII white space; numbers are
 * parsed with strtol and cut to 16 bits. findBusPath stats the node, gets the udev device for its
 * device number and walks up the parents until one has bus and device numbers, non-zero ids and a
 * model Device::findModel recognizes. Every attribute and udev call goes through UsbSystem.
 */
#include "src/com/linux/UsbUtils.h"

#include "logging/LogSite.h"
#include "src/com/Device.h"
#include "src/com/linux/UsbSystem.h"
#include "src/utils/LogText.h"

#include <cstdio>
#include <cstdlib>

TAVREL_LOG_SOURCE("../../src/com/linux/UsbUtils")

namespace tavrel {

namespace {

// A fixed ASCII set, so trimming does not depend on the locale as isspace does.
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

bool getUsbInfoFieldStr(udev_device* dev, const char* name, std::string* out)
{
    if (!dev || !name || !out)
        return false;
    const char* value = UsbSystem::get().udevSysattr(dev, name);
    if (!value)
        return false;
    std::string text(value);
    size_t begin = 0;
    size_t end = text.size();
    // " Printer\n" becomes "Printer". A blank value still overwrites out with "" before false is
    // returned.
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    *out = text.substr(begin, end - begin);
    return !out->empty();
}

bool getUsbInfoFieldUInt16(udev_device* dev, const char* name, unsigned short* out, int base)
{
    if (!out)
        return false;
    std::string text;
    if (!getUsbInfoFieldStr(dev, name, &text))
        return false;
    *out = static_cast<unsigned short>(std::strtol(text.c_str(), nullptr, base));
    return true;
}

bool getUsbInfo(udev_device* dev, std::string* manufacturer, std::string* product, unsigned short* vendorId,
                unsigned short* productId, std::string* serial)
{
    if (!manufacturer || !product || !vendorId || !productId || !serial)
        return false;
    *vendorId = 0;
    *productId = 0;
    TAV_LOG_DEBUG << "tavrel::getUsbInfo()";
    // The results of the field reads are ignored; only the two ids decide the answer.
    getUsbInfoFieldStr(dev, "manufacturer", manufacturer);
    TAV_LOG_DEBUG << "manufacturer=" << LogText::printable(*manufacturer);
    getUsbInfoFieldStr(dev, "product", product);
    TAV_LOG_DEBUG << "product=" << LogText::printable(*product);
    getUsbInfoFieldUInt16(dev, "idVendor", vendorId, 16);
    TAV_LOG_DEBUG << "idVendor=" << *vendorId;
    getUsbInfoFieldUInt16(dev, "idProduct", productId, 16);
    TAV_LOG_DEBUG << "idProduct=" << *productId;
    getUsbInfoFieldStr(dev, "serial", serial);
    TAV_LOG_DEBUG << "serial=" << LogText::printable(*serial);
    return *vendorId != 0 && *productId != 0;
}

std::string findBusPath(const std::string& lpPath)
{
    TAV_LOG_DEBUG << "tavrel::findBusPath() => lpPath=" << lpPath;
    if (lpPath.empty())
        return std::string();

    UsbSystem& sys = UsbSystem::get();
    struct ::stat st{};
    // stat follows links; st_rdev is the device number of the character device.
    if (sys.stat(lpPath.c_str(), &st) != 0)
        return std::string();
    udev_device* first = sys.udevFromDevnum('c', st.st_rdev);
    if (!first)
        return std::string();

    std::string busPath;
    // The walk ends at the first device that yields a bus path, or when a device has no parent.
    for (udev_device* dev = first; dev && busPath.empty(); dev = sys.udevParent(dev)) {
        unsigned short devnum = 0;
        unsigned short busnum = 0;
        // A device without both numbers is skipped; continue still moves on to its parent.
        if (!getUsbInfoFieldUInt16(dev, "devnum", &devnum, 10) || !getUsbInfoFieldUInt16(dev, "busnum", &busnum, 10))
            continue;
        TAV_LOG_DEBUG << "devnum=" << devnum;
        TAV_LOG_DEBUG << "busnum=" << busnum;

        std::string manufacturer;
        std::string product;
        std::string serial;
        unsigned short vid = 0;
        unsigned short pid = 0;
        if (!getUsbInfo(dev, &manufacturer, &product, &vid, &pid, &serial))
            continue;
        const tavrel_model_e model = Device::findModel(product, vid, pid);
        TAV_LOG_DEBUG << "findModel => model=" << static_cast<int>(model);
        // Model 0 means no catalogued model matched, so the walk continues with the parent.
        if (model != 0) {
            char buf[32];
            // Zero-padded to three digits: bus 1, device 7 gives "/dev/bus/usb/001/007". Even two
            // five-digit numbers fit in 32 bytes.
            std::snprintf(buf, sizeof buf, "/dev/bus/usb/%03d/%03d", static_cast<int>(busnum),
                          static_cast<int>(devnum));
            busPath = buf;
            TAV_LOG_DEBUG << "busPath=" << busPath;
        }
    }
    // Only the first device is released; the parents reached by the walk belong to it.
    sys.udevUnref(first);
    return busPath;
}

} // namespace tavrel
