// Hostile bytes from a main-family printer at the transport: whole replies
// (text, NUL, filler, status block) cut, changed and stretched, read through
// the command exchange (framing, trimming, the caller's buffer) and through the
// status block reader, over memory so that thousands of replies run quickly.
#include "src/com/io/TavConnectionIo.h"

#include "peers/tav/EngineIo.h"
#include "peers/tav/TavPrinterEngine.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "support/HostileInput.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tavrel;
using tavsim::EngineIo;
using tavsim::TavPrinterEngine;

namespace {

constexpr int kInputs = 20000;

/// Real reply bytes of the simulated printer for a few texts.
std::vector<std::string> replySamples()
{
    TavPrinterEngine printer;
    printer.setWord(tavsim::CFG, 0x8C000000);
    printer.setWord(tavsim::WAR, 0x80000200);
    printer.setSession(2);
    std::vector<std::string> samples;
    for (const char* text : {"OK", "ERROR CDE", "  35  ", "label: YMCKO\nzone: EU\ntype: 0\n",
                             "8C000000000000008000020020000001", "\r\n1000 1500\r\n"})
        samples.push_back(printer.replyBytes(text));
    return samples;
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// What the caller should get: the text up to its NUL (within the read
/// buffer and the caller's capacity), trimmed, keeping one character.
std::string expectedReply(const std::string& bytes, std::size_t capacity)
{
    std::string text = bytes.substr(0, std::min(bytes.find('\0'), TavConnectionIo::kReplySize));
    text.resize(std::min(text.size(), capacity - 1));
    std::size_t begin = 0;
    while (begin + 1 < text.size() && isSpace(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin + 1 && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

TEST(TavConnectionIoHostile, RepliesAreTrimmedIntoTheCallersBufferAndTerminated)
{
    TavPrinterEngine printer;
    EngineIo io(printer);
    const std::size_t capacities[] = {1, 2, 3, 8, 32, 64, 256, 1024, 2048, 4096};
    int silentReplies = 0;
    int answered = 0;
    int i = 0;
    tavtest::forEachHostileInput(replySamples(), kInputs, [&](const std::string& input) {
        const std::size_t capacity = capacities[static_cast<std::size_t>(i++) % std::size(capacities)];
        tavsim::Step step;
        step.text = input;
        step.noNul = true; // the printer sends exactly these bytes
        printer.setStep("Rx", step);

        const bool noText = input.empty() || input[0] == '\0';
        // A reply without text is read again until the time-out: try a few only.
        if (noText && ++silentReplies > 5)
            return;
        std::vector<char> area(capacity + 32, '\x5A');
        char* reply = area.data() + 16;
        const int rc = io.ioSendCommand("Rx", reply, capacity, noText ? 30 : 2000);
        for (std::size_t g = 0; g < 16; ++g) {
            ASSERT_EQ(area[g], '\x5A') << "written before the reply buffer";
            ASSERT_EQ(area[16 + capacity + g], '\x5A') << "written past a reply buffer of " << capacity;
        }
        if (input.empty()) {
            ASSERT_EQ(rc, TAVREL_RC_PRINTER_ENOCOM);
            return;
        }
        if (noText) {
            ASSERT_EQ(rc, TAVREL_RC_ETIMEOUT);
            return;
        }
        ++answered;
        ASSERT_GT(rc, 0);
        ASSERT_NE(std::memchr(reply, '\0', capacity), nullptr) << "reply not terminated";
        const std::string expected = expectedReply(input, capacity);
        ASSERT_EQ(std::string(reply), expected);
        // The result is the reply's length (1 for the one-byte buffer, which holds only the NUL).
        ASSERT_EQ(rc, capacity == 1 ? 1 : static_cast<int>(expected.size()));
    });
    EXPECT_GT(answered, kInputs / 2);
}

TEST(TavConnectionIoHostile, StatusBlockIsTakenOnlyFromWhatFollowsTheText)
{
    TavPrinterEngine printer;
    EngineIo io(printer);
    int taken = 0;
    tavtest::forEachHostileInput(replySamples(), kInputs, [&](const std::string& input) {
        // An exact-size heap copy: a read past the end is caught by the sanitizer.
        std::vector<char> data(input.begin(), input.end());
        const int rc = io.ioSetStatus(data.empty() ? nullptr : data.data(), static_cast<long>(data.size()));
        ASSERT_TRUE(rc == 0 || rc == TAVREL_RC_EUNDEFINED) << rc;

        const std::size_t t = ::strnlen(input.data(), input.size());
        const bool hasBlock = input.size() > t + 4;
        if (!hasBlock) {
            ASSERT_EQ(rc, data.empty() ? TAVREL_RC_EUNDEFINED : 0);
            return;
        }
        TavHwStatus expected;
        const bool wellFormed = expected.setData(input.data() + t + 3, input.size() - t - 3);
        ASSERT_EQ(rc == 0, wellFormed);
        if (!wellFormed)
            return;
        ++taken;
        TavHwStatus cached;
        ASSERT_GE(io.ioCopyCachedStatus(&cached), 0);
        for (int w = HardwareStatus::CFG; w <= HardwareStatus::EX4; ++w)
            ASSERT_EQ(cached.word(static_cast<HardwareStatus::Word>(w)),
                      expected.word(static_cast<HardwareStatus::Word>(w)));
        ASSERT_EQ(cached.session(), expected.session());
    });
    EXPECT_GT(taken, 1000);
    EXPECT_EQ(io.ioSetStatus(nullptr, 10), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(io.ioSetStatus("x", TAVREL_RC_ETIMEOUT), TAVREL_RC_ETIMEOUT);
}

TEST(TavConnectionIoHostile, OverTcpACutReplyNeverShowsAnEarlierReplysBytes)
{
    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<TavConnectionIo> io = TavConnectionIo::build(sim.uri("?type=tavrel"));
    ASSERT_TRUE(io && io->ioOpen());
    io->ioSetSessionManagementOn(false);
    // Every hostile reply follows a long one that fills the read buffer.
    sim.engine().setReply("Rlong", std::string(TavConnectionIo::kReplySize, 'Z'));
    int answered = 0;
    tavtest::forEachHostileInput(replySamples(), 200, [&](const std::string& input) {
        if (input.empty() || input[0] == '\0')
            return;
        tavsim::Step step;
        step.text = input;
        step.noNul = true;
        sim.engine().setStep("Rx", step);
        char reply[TavConnectionIo::kReplySize + 1];
        ASSERT_GT(io->ioSendCommand("Rlong", reply, sizeof reply, 5000), 0);
        const int rc = io->ioSendCommand("Rx", reply, sizeof reply, 5000);
        ASSERT_GT(rc, 0);
        ASSERT_EQ(std::string(reply), expectedReply(input, sizeof reply));
        ++answered;
    });
    EXPECT_GT(answered, 150);
}
