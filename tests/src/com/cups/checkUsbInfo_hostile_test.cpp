// Hostile CUPS texts: device URIs against USB identities, the blank folding
// of identity texts and the driver version in a make-and-model text.
#include "src/com/cups/CupsDeviceEnumerator.h"
#include "src/com/cups/CupsUtils.h"
#include "support/HostileInput.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const std::vector<std::string> kUris = {
    "usb://Acme/X10?serial=ABC123",
    "usb:///Acme/X10?location=1-2",
    "usb://Tavrel/Norvane?serial=S1",
    "usb://Acme%20Corp/X%2010",
    "usb://Norvane",
    "socket://192.168.1.20:9100",
    "tavrel://queue-1",
};

TEST(CheckUsbInfoHostile, UrisOfAnyText)
{
    tavtest::forEachHostileInput(kUris, 20000, [&](const std::string& uri) {
        const bool acme = tavrel::checkUsbInfo(uri, "Acme", "X10", 0x1234, 0x0001, "ABC123", "1-2");
        const bool norvane = tavrel::checkUsbInfo(uri, "TAVREL Inc.", "Norvane", 0x2a6e, 0x0b00, "S1", "");
        // Only a "usb:" URI ever names a USB device.
        if (acme || norvane) {
            ASSERT_EQ(0u, lower(uri).rfind("usb://", 0)) << uri;
        }
        if (acme) {
            const std::string l = lower(uri);
            ASSERT_TRUE(l.find("acme/x10") != std::string::npos) << uri;
        }
        // The answer does not depend on the letter case of the URI.
        std::string upper = uri;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        ASSERT_EQ(acme, tavrel::checkUsbInfo(upper, "Acme", "X10", 0x1234, 0x0001, "ABC123", "1-2")) << uri;
    });
}

TEST(CheckUsbInfoHostile, IdentitiesOfAnyText)
{
    const std::vector<std::string> names = {"Acme Corp", "  Acme   X10  Pro ", "Norvane", "TAVREL Inc.",
                                            "ABC123", "1-2.4", "\t\tX\r\n"};
    tavtest::HostileInputs inputs(names);
    // Three inputs per round.
    for (int i = 0; i < 4000; ++i) {
        const std::string maker = inputs.next();
        const std::string product = inputs.next();
        const std::string serial = inputs.next();

        const std::string collapsed = tavrel::collapseSpaces(product);
        ASSERT_EQ(collapsed, tavrel::collapseSpaces(collapsed));
        ASSERT_LE(collapsed.size(), product.size());
        if (!collapsed.empty()) {
            ASSERT_FALSE(isSpace(collapsed.front()));
            ASSERT_FALSE(isSpace(collapsed.back()));
        }
        ASSERT_EQ(std::string::npos, collapsed.find("  "));

        // The URI CUPS would write for this identity always matches it.
        std::string escaped;
        for (char c : tavrel::collapseSpaces(maker) + "/" + collapsed)
            escaped += c == ' ' ? std::string("%20") : std::string(1, c);
        const std::string uri = "usb://" + escaped + "?serial=" + serial;
        ASSERT_TRUE(tavrel::checkUsbInfo(uri, maker, product, 0x1234, 0x0001, serial, "")) << uri;
        ASSERT_TRUE(tavrel::matchCupsUsbUri(lower(uri), serial, "", tavrel::collapseSpaces(maker) + "/" + collapsed));
    }
}

// The one-pass search gives exactly what the pattern ([0-9]+\.[0-9.]+) gives.
TEST(CupsDeviceEnumeratorHostile, DriverVersionOfAnyMakeAndModel)
{
    const std::vector<std::string> texts = {"Tavrel Norvane CUPS driver 5.2.1", "Acme 10.4 CUPS 1.2",
                                            "Acme CUPS rev",
                                            "v1.2.3-beta",
                                            "Tavrel Norvane 12.00.4567.8, requires",
                                            "a1.b2..3 4.",
                                            "..1..2.x9."};
    static const std::regex pattern("([0-9]+\\.[0-9.]+)", std::regex::ECMAScript);
    // The pattern search is slow under the sanitizers: fewer inputs.
    tavtest::forEachHostileInput(texts, 3000, [&](const std::string& text) {
        std::smatch match;
        const std::string expected = std::regex_search(text, match, pattern) ? match[1].str() : std::string();
        ASSERT_EQ(tavrel::driverVersionOf(text), expected) << text;
    });
}

} // namespace
