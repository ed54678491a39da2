// USB identity of a udev device and the bus path behind a printer node.
#pragma once

#include <string>

struct udev_device;

namespace tavrel {

/// The sysfs attribute `name` without its outer white space; false (and `out`
/// untouched) when the attribute is missing, false when it is blank.
bool getUsbInfoFieldStr(udev_device* dev, const char* name, std::string* out);

/// The attribute as a number in `base`, cut to 16 bits; false (and `out`
/// untouched) when it is missing or blank.
bool getUsbInfoFieldUInt16(udev_device* dev, const char* name, unsigned short* out, int base);

/// Manufacturer, product, vendor and product ids (hexadecimal) and serial of
/// a USB device; true when both ids are non-zero.
bool getUsbInfo(udev_device* dev, std::string* manufacturer, std::string* product, unsigned short* vendorId,
                unsigned short* productId, std::string* serial);

/// "/dev/bus/usb/BBB/DDD" of the catalogued printer behind a device node; ""
/// when the node or its USB device is unknown or no catalogued model matches.
std::string findBusPath(const std::string& lpPath);

} // namespace tavrel
