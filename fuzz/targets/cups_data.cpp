// What CUPS tells about a queue: its "printer-state" and reasons, the driver
// version in its make-and-model text, and its device URI matched against a
// USB printer's identity (maker, product, ids, serial, location). The input
// holds the state, the reasons, the make-and-model, the device URI, then the
// maker, product, serial and location, cut at "\n%%\n" (a missing state piece
// stands for an absent "printer-state").
#include "fuzz/FuzzTarget.h"
#include "src/com/cups/CupsDeviceEnumerator.h"
#include "src/com/cups/CupsUtils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <regex>
#include <string>

using namespace tavrel;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void queueState(const std::string* stateText, const std::string& reasons)
{
    // The state counts when it is a whole decimal int: an optional '-' and digits.
    bool present = false;
    long long value = 0;
    if (stateText && !stateText->empty()) {
        const std::string& t = *stateText;
        const std::size_t first = t[0] == '-' ? 1 : 0;
        present = first < t.size();
        for (std::size_t i = first; i < t.size() && present; ++i)
            present = isDigit(t[i]);
        if (present) {
            errno = 0;
            value = std::strtoll(t.c_str(), nullptr, 10);
            present = errno == 0 && value >= INT_MIN && value <= INT_MAX;
        }
    }
    int state = 12345;
    FUZZ_CHECK_EQ(CupsUtils::stateOf(stateText, reasons, &state), present);
    const bool offline = reasons.find("offline-report") != std::string::npos;
    const int expected = present && value == 3 ? 3 : offline ? -1 : present ? static_cast<int>(value) : 0;
    FUZZ_CHECK_EQ(state, expected);
}

void driverVersion(const std::string& text)
{
    const std::string version = driverVersionOf(text);
    // Short texts: exactly what the pattern gives (a regular expression
    // engine recurses per character matched, so long ones are left to the
    // checks below).
    if (text.size() <= 1024) {
        static const std::regex pattern("([0-9]+\\.[0-9.]+)", std::regex::ECMAScript);
        std::smatch match;
        FUZZ_CHECK_EQ(version, std::regex_search(text, match, pattern) ? match[1].str() : std::string());
    }
    if (version.empty()) {
        // No digit followed by a dot and a digit or dot anywhere.
        for (std::size_t i = 0; i + 2 < text.size(); ++i)
            FUZZ_CHECK(!(isDigit(text[i]) && text[i + 1] == '.' && (isDigit(text[i + 2]) || text[i + 2] == '.')));
        return;
    }
    FUZZ_CHECK(text.find(version) != std::string::npos);
    const std::size_t dot = version.find('.');
    FUZZ_CHECK(dot != std::string::npos && dot > 0 && dot + 1 < version.size());
    for (std::size_t i = 0; i < version.size(); ++i)
        FUZZ_CHECK(isDigit(version[i]) || (version[i] == '.' && i >= dot));
}

void deviceUri(const std::string& uri, const std::string& maker, const std::string& product,
               const std::string& serial, const std::string& location)
{
    const bool matched = checkUsbInfo(uri, maker, product, 0x1234, 0x0001, serial, location);
    // Only a "usb:" URI ever names a USB device, whatever the letter case.
    if (matched)
        FUZZ_CHECK_EQ(lower(uri).rfind("usb://", 0), 0u);
    FUZZ_CHECK_EQ(checkUsbInfo(upper(uri), maker, product, 0x1234, 0x0001, serial, location), matched);

    const std::string collapsed = collapseSpaces(product);
    FUZZ_CHECK_EQ(collapseSpaces(collapsed), collapsed);
    FUZZ_CHECK(collapsed.size() <= product.size());
    FUZZ_CHECK(collapsed.empty() || (!isSpace(collapsed.front()) && !isSpace(collapsed.back())));
    FUZZ_CHECK(collapsed.find("  ") == std::string::npos);

    // The URI CUPS writes for this identity always matches it.
    std::string escaped;
    for (const char c : collapseSpaces(maker) + "/" + collapsed)
        escaped += c == ' ' ? std::string("%20") : std::string(1, c);
    const std::string own = "usb://" + escaped + "?serial=" + serial;
    FUZZ_CHECK(checkUsbInfo(own, maker, product, 0x1234, 0x0001, serial, ""));
    FUZZ_CHECK(matchCupsUsbUri(lower(own), serial, "", collapseSpaces(maker) + "/" + collapsed));
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    const tavfuzz::Pieces pieces(data, size);
    queueState(pieces.size() > 1 ? &pieces[0] : nullptr, pieces[1]);
    driverVersion(pieces[2]);
    deviceUri(pieces[3], pieces[4], pieces[5], pieces[6], pieces[7]);
}
