// Finding the printer-class device node of a CUPS "usb://" device URI.
#include "src/com/cups/CupsUtils.h"

#include "logging/LogSite.h"
#include "src/com/Device.h"
#include "src/com/linux/UsbSystem.h"
#include "src/com/linux/UsbUtils.h"
#include "src/utils/LogText.h"

#include <cerrno>

TAVREL_LOG_SOURCE("../../src/com/cups/checkUsbInfo")

namespace tavrel {

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares lengths first, then compares byte by byte with only A–Z folded to lower case. Any other
// byte, including non-ASCII ones, must match exactly.
bool equalsIgnoreAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// Only plain spaces are escaped. For example, "Kel Vora" becomes "Kel%20Vora". Every other
// character, including '%' and '/', passes through unchanged.
std::string blanksEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

// Status of the index's first existing node path ("/dev/usblpN", then
// "/dev/usb/lpN", then "/dev/usb/usblpN"); false when none can be read.
bool statNode(UsbSystem& sys, int index, std::string* path, struct ::stat* st)
{
    static const char* const kPatterns[] = {"/dev/usblp", "/dev/usb/lp", "/dev/usb/usblp"};
    for (const char* pattern : kPatterns) {
        *path = pattern + std::to_string(index);
        // errno is cleared so that the ENOENT test sees this call's error only. A failure that
        // sets no errno reads as 0 and stops the search.
        errno = 0;
        if (sys.stat(path->c_str(), st) == 0)
            return true;
        if (errno != ENOENT)
            return false;
    }
    return false;
}

} // namespace

// Whitespace of all six kinds is trimmed from both ends. Inside the text, only runs of plain
// spaces shrink to one; tabs and newlines stay. For example, "  Kel   Vora\n" becomes "Kel Vora".
// Empty or all-blank input gives "".
std::string collapseSpaces(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += text[i];
    }
    return out;
}

bool matchCupsUsbUri(const std::string& cupsUri, const std::string& serial, const std::string& location,
                     const std::string& candidate)
{
    static const char* const kPrefixes[] = {"usb://", "usb:///"};
    for (const char* prefix : kPrefixes) {
        const std::string base = prefix + blanksEscaped(candidate);
        const std::string withSerial = base + "?serial=" + serial;
        const std::string withLocation = base + "?location=" + location;
        TAV_LOG_TRACE << "     cupsUri = " << LogText::printable(cupsUri);
        TAV_LOG_TRACE << "  withSerial = " << LogText::printable(withSerial);
        TAV_LOG_TRACE << "withLocation = " << LogText::printable(withLocation);
        if (equalsIgnoreAsciiCase(cupsUri, base) || equalsIgnoreAsciiCase(cupsUri, withSerial) ||
            equalsIgnoreAsciiCase(cupsUri, withLocation)) {
            TAV_LOG_TRACE << "==> MATCH";
            return true;
        }
    }
    return false;
}

// Candidates are tried in a fixed order, and the first match returns true. The order is collapsed
// maker/product, then the product with its first blank turned into a slash, then names derived
// from the model found for the raw product and IDs.
bool checkUsbInfo(const std::string& cupsUri, const std::string& manufacturer, const std::string& product,
                  unsigned short vid, unsigned short pid, const std::string& serial, const std::string& location)
{
    TAV_LOG_TRACE << "USB Info: vid=" << vid << " pid=" << pid << " manufacturer='" << LogText::printable(manufacturer)
                  << "' product='" << LogText::printable(product) << "' serial=" << LogText::printable(serial)
                  << " location=" << location;

    const std::string p = collapseSpaces(product);
    const std::string m = collapseSpaces(manufacturer);

    if (matchCupsUsbUri(cupsUri, serial, location, m + "/" + p))
        return true;

    // A product name that starts with the maker's name: "Maker Model".
    const size_t blank = p.find(' ');
    if (blank != std::string::npos) {
        std::string candidate = p;
        // Only the first blank is replaced. For example, "Tavrel Kel Vora" becomes "Tavrel/Kel
        // Vora".
        candidate[blank] = '/';
        if (matchCupsUsbUri(cupsUri, serial, location, candidate))
            return true;
    }

    const tavrel_model_e model = Device::findModel(product, vid, pid);
    // A model of 0 means no model-based names are tried, so the result is false.
    if (model != 0) {
        const std::string n = Device::toString(model, false);
        const std::string k = Device::toString(Device::findMark(model));
        if (matchCupsUsbUri(cupsUri, serial, location, n))
            return true;
        // The last chance is mark name, then slash, then model name.
        return matchCupsUsbUri(cupsUri, serial, location, k + "/" + n);
    }
    return false;
}

// Device numbers 0 to 15 are probed. Nodes that are missing, unreadable or not character devices
// are skipped, as are nodes with no udev device. From each device the search climbs the udev
// parents until one's USB info matches. The result is the path that was stat-ed, or "" when no
// index matches.
std::string CupsUtils::findUsbPath(const std::string& uri)
{
    UsbSystem& sys = UsbSystem::get();
    for (int index = 0; index < 16; ++index) {
        std::string path;
        struct ::stat st{};
        if (!statNode(sys, index, &path, &st) || !S_ISCHR(st.st_mode))
            continue;
        udev_device* node = sys.udevFromDevnum('c', st.st_rdev);
        if (!node)
            continue;
        bool matched = false;
        for (udev_device* dev = node; dev && !matched; dev = sys.udevParent(dev)) {
            std::string manufacturer;
            std::string product;
            std::string serial;
            unsigned short vid = 0;
            unsigned short pid = 0;
            if (getUsbInfo(dev, &manufacturer, &product, &vid, &pid, &serial))
                matched = checkUsbInfo(uri, manufacturer, product, vid, pid, serial, "");
        }
        // Only the device looked up by number is released, on both the matched and the unmatched
        // path.
        sys.udevUnref(node);
        if (matched)
            return path;
    }
    return std::string();
}

} // namespace tavrel
