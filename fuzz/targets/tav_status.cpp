// The main family's status in its three forms: the binary block that follows
// every reply, the hexadecimal "Rpst" text with a session id, and the text
// form "words:session" (also as the exported conversion reads and prints it).
// The first byte picks the form; the rest is the input.
#include "fuzz/FuzzTarget.h"
#include "src/com/HardwareStatus.h"
#include "tavrel/tavrel_status.h"

#include <cstring>
#include <string>
#include <vector>

using tavrel::HardwareStatus;
using tavrel::TavHwStatus;

namespace {

uint32_t be32(const unsigned char* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

/// The text form prints back into a text that reads the same status.
void checkRoundTrip(const TavHwStatus& status)
{
    FUZZ_CHECK(status.extensionCount() <= 4);
    const std::string printed = status.toString(true);
    FUZZ_CHECK(printed.size() <= 64 + 1 + 5);
    TavHwStatus again;
    FUZZ_CHECK(again.setString(printed.c_str()));
    FUZZ_CHECK(again == status);
}

void binaryBlock(const std::string& input)
{
    // An exact-size heap copy: a read past the end is caught.
    const std::vector<char> data(input.begin(), input.end());
    TavHwStatus s;
    const bool ok = s.setData(data.empty() ? nullptr : data.data(), data.size());
    const auto* p = reinterpret_cast<const unsigned char*>(input.data());
    FUZZ_CHECK_EQ(ok, input.size() >= 20 && p[0] == 16 && p[17] == 2);
    if (!ok)
        return;
    FUZZ_CHECK_EQ(s.word(HardwareStatus::CFG), be32(p + 1));
    FUZZ_CHECK_EQ(s.word(HardwareStatus::ERR), be32(p + 13));
    FUZZ_CHECK_EQ(s.session(), static_cast<uint16_t>(p[18] << 8 | p[19]));
    // Extensions are taken in order while each is whole and says 4 bytes.
    bool more = true;
    for (int k = 0; k < 4; ++k) {
        const std::size_t at = 20 + 5 * static_cast<std::size_t>(k);
        more = more && input.size() >= at + 5 && p[at] == 4;
        FUZZ_CHECK_EQ(s.word(static_cast<HardwareStatus::Word>(HardwareStatus::EX1 + k)), more ? be32(p + at + 1) : 0u);
    }
    FUZZ_CHECK_EQ(s.word(HardwareStatus::ESV), 0u);
    checkRoundTrip(s);
}

void hexText(const std::string& input, bool vostral)
{
    // Words and session as the service hands them: split at the first ':'.
    const std::string text(input.c_str());
    const std::size_t colon = text.find(':');
    const std::string words = text.substr(0, colon);
    const std::string sid = colon == std::string::npos ? "0" : text.substr(colon + 1);
    TavHwStatus s;
    const bool ok = s.setDataHex(words.c_str(), sid.c_str(), vostral);
    FUZZ_CHECK_EQ(ok, words.size() >= 32);
    if (!ok)
        return;
    if (vostral) {
        // Only flags of the translation table can be on.
        FUZZ_CHECK_EQ(s.word(HardwareStatus::EX2), 0u);
        FUZZ_CHECK_EQ(s.word(HardwareStatus::EX4), 0u);
        // The translation keeps the extension count the reply had, so the
        // text form (a log line) may leave out translated extension flags:
        // it is only read back for the standard layout.
        return;
    }
    checkRoundTrip(s);
}

void textForm(const std::string& input)
{
    const std::string text(input.c_str());
    TavHwStatus s;
    const bool ok = s.setString(text.c_str());
    const std::size_t colon = text.find(':');
    FUZZ_CHECK_EQ(ok, colon != std::string::npos && colon >= 32);
    if (ok)
        checkRoundTrip(s);

    // The exported conversion: a refused text leaves the record alone, an
    // accepted one prints within any buffer and reads back the same.
    tavrel_status_s record;
    std::memset(&record, 0xA5, sizeof record);
    const int read = tavrel_status_from_string(text.c_str(), &record);
    FUZZ_CHECK_EQ(read, ok ? 1 : 0);
    if (read != 1)
        return;
    const int64_t needed = tavrel_status_to_string(&record, nullptr, 0);
    FUZZ_CHECK(needed > 64 && needed < 128);
    for (std::size_t size : {std::size_t{1}, std::size_t{9}, static_cast<std::size_t>(needed)}) {
        std::vector<char> area(size + 8, '\x5A');
        FUZZ_CHECK_EQ(tavrel_status_to_string(&record, area.data(), size), needed - 1);
        FUZZ_CHECK_EQ(std::strlen(area.data()), std::min<std::size_t>(size - 1, static_cast<std::size_t>(needed - 1)));
        for (std::size_t g = size; g < area.size(); ++g)
            FUZZ_CHECK_EQ(area[g], '\x5A');
    }
    std::vector<char> printed(static_cast<std::size_t>(needed));
    tavrel_status_to_string(&record, printed.data(), printed.size());
    tavrel_status_s again{};
    FUZZ_CHECK_EQ(tavrel_status_from_string(printed.data(), &again), 1);
    FUZZ_CHECK(std::memcmp(&again.cfg, &record.cfg, 8 * sizeof record.cfg) == 0 && again.sid == record.sid);
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    if (size == 0)
        return;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: binaryBlock(input); break;
    case 1: hexText(input, false); break;
    case 2: hexText(input, true); break;
    default: textForm(input); break;
    }
}
