// The second family's protocol over its USB transport against a device node
// answering hostile bytes. Every read of the scripted node returns the start
// of the reply to the last frame written, cut to the read's size: the reads
// of a block must stay inside it and follow what the node gave.
#include "src/com/io/KelUsbConnectionIo.h"

#include "peers/kel/KelPrinterSimulator.h"
#include "peers/usb/FakeUsbSystem.h"
#include "src/com/KelConnection.h"
#include "support/HostileInput.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

using tavrel::KelConnection;
using tavrel::KelConnectionIo;
using tavtest::usb::FakeUsbSystem;
using tavtest::usb::ScopedUsbSystem;

using kelsim::announcedLength;
using kelsim::replyHeader;

namespace {

// Each byte is `first` plus its index, so pattern(3, 0x20) is 0x20 0x21 0x22; a block filled this
// way shows whether bytes land at the right offsets.
std::string pattern(std::size_t size, unsigned char first)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(first + i);
    return s;
}

// One block read: the reply code expected back, the command header sent, and the block's length,
// which is both the buffer size given to getRequest and the largest announced length it may
// accept.
struct Read {
    char code;
    const char* header;
    std::size_t length;
};

const Read kReads[] = {
    {'T', KelConnection::kGetStatusInfoCmd, 60},    {'S', KelConnection::kGetSenseCmd, 22},
    {'Y', KelConnection::kGetSystemInfoCmd, 52},    {'h', KelConnection::kGetServiceSettingsCmd, 10},
    {'n', KelConnection::kGetUserSetCmd, 24},       {'p', KelConnection::kGetRibbonFilmCardSettingsCmd, 11},
};

class KelUsbHostileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys.addCharDevice("/dev/usb/lp0", makedev(180, 0));
        // The reply to the code of the last frame written.
        sys.engine = [this](const std::string&) {
            // The code is the second byte of the last frame written; with no write yet, or a frame
            // shorter than two bytes, it is 0, which no entry matches.
            const char code = sys.writes.empty() || sys.writes.back().size() < 2 ? 0 : sys.writes.back()[1];
            auto it = scripted.find(code);
            // An unscripted code gets an empty reply, so the node answers nothing.
            return it == scripted.end() ? std::string() : it->second;
        };
        connection.reset(
            KelConnection::build(std::unique_ptr<KelConnectionIo>(KelConnectionIo::build("usb:///dev/usb/lp0"))));
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->open());
    }

    // A rejected reply may leave the connection closed, so each input starts from an open
    // connection.
    void reopen() { ASSERT_TRUE(connection->isOpen() || connection->open()); }

    FakeUsbSystem sys;
    ScopedUsbSystem scoped{&sys};
    std::map<char, std::string> scripted;
    std::unique_ptr<KelConnection> connection;
};

} // namespace

TEST_F(KelUsbHostileTest, BlockReadsStayInsideTheBlock)
{
    constexpr char kGuard = '\xC3';
    // Incremented per block, so each block gets its own sequence of mutated inputs.
    uint32_t seed = 11;
    for (const Read& r : kReads) {
        std::vector<std::string> samples;
        for (const Read& other : kReads)
            samples.push_back(replyHeader(other.code, static_cast<uint32_t>(other.length)) + pattern(other.length, 0x20));
        samples.push_back(replyHeader(r.code, 0));
        samples.push_back(replyHeader(r.code, 3) + "abc");
        // Announced lengths far above any block, one with the top bit set and one at the 32-bit
        // maximum, followed by only a block's worth of data.
        samples.push_back(replyHeader(r.code, 0x80000000u) + pattern(r.length, 0x20));
        samples.push_back(replyHeader(r.code, 0xFFFFFFFFu) + pattern(r.length, 0x20));
        int accepted = 0;
        tavtest::forEachHostileInput(
            samples, 1500,
            [&](const std::string& reply) {
                scripted[r.code] = reply;
                sys.writes.clear();
                // The 48 bytes past r.length hold kGuard, so any write beyond the block shows up
                // in the loop below.
                std::vector<char> buf(r.length + 48, kGuard);
                // The sentinel must survive when the reply is shorter than the six-byte header and
                // no length was announced.
                std::size_t announced = 0xBEEF;
                const bool ok = connection->getRequest(r.header, r.length, buf.data(), &announced);
                // The header is the reply's first six bytes; the data read is
                // the reply's start again, cut to the announced length.
                const uint32_t a = reply.size() >= 6 ? announcedLength(reply) : 0;
                // Each read returns the reply's start, so the data needs only `a` bytes of reply,
                // not six plus `a`: a header announcing 24 on a 10-byte reply is rejected, while
                // header('T', 3) + "abc" (nine bytes, a = 3) is accepted.
                const bool expected = reply.size() >= 6 && reply[0] == '\x1c' && reply[1] == r.code &&
                                      a <= r.length && reply.size() >= a;
                EXPECT_EQ(ok, expected) << r.code;
                EXPECT_EQ(announced, reply.size() >= 6 ? a : 0xBEEF) << r.code;
                if (ok && expected) {
                    ++accepted;
                    EXPECT_EQ(std::string(buf.data(), a), reply.substr(0, a)) << r.code;
                }
                for (std::size_t i = r.length; i < buf.size(); ++i)
                    ASSERT_EQ(buf[i], kGuard) << r.code << " wrote past the block at " << i;
                reopen();
            },
            seed++);
        EXPECT_GT(accepted, 0) << r.code;
    }
}

TEST_F(KelUsbHostileTest, ReadPatchWriteWritesOnlyAnAcceptedBlock)
{
    const std::string good = replyHeader('n', 24) + pattern(24, 0x70);
    tavtest::HostileInputs blocks({good, replyHeader('n', 8) + pattern(8, 1), replyHeader('n', 0), replyHeader('p', 11)}, 21);
    tavtest::HostileInputs acks({replyHeader('m', 0), replyHeader('m', 24), replyHeader('n', 0)}, 22);
    const int kIndexes[] = {0, 9, 23, 5};
    int writes = 0;
    for (int i = 0; i < 1500; ++i) {
        // Every third pass uses the good block and every third-plus-one the good acknowledgement,
        // so accepted writes surely occur among the mutated ones.
        const std::string get = i % 3 == 2 ? good : blocks.next();
        const std::string ack = i % 3 == 1 ? replyHeader('m', 0) : acks.next();
        scripted['n'] = get;
        scripted['m'] = ack;
        sys.writes.clear();
        const int index = kIndexes[i % 4];
        reopen();
        const bool ok = connection->setRequest(KelConnection::kGetUserSetCmd, KelConnection::kSetUserSetCmd, index,
                                               '\x11');

        const uint32_t size = get.size() >= 6 ? announcedLength(get) : 0;
        // The patched index must lie inside the announced block: index 23 against a block
        // announcing 8 is refused before any write.
        const bool readOk = get.size() >= 6 && get[0] == '\x1c' && get[1] == 'n' && size <= 24 &&
                            static_cast<uint32_t>(index) < size && get.size() >= size;
        const bool ackOk = ack.size() >= 6 && ack[0] == '\x1c' && ack[1] == 'm';
        EXPECT_EQ(ok, readOk && ackOk) << i;
        // The read frame is always written; the set frame only follows an accepted read, whatever
        // the acknowledgement later says.
        ASSERT_EQ(sys.writes.size(), readOk ? 2u : 1u) << i;
        if (readOk) {
            ++writes;
            std::string block = get.substr(0, size);
            block[static_cast<std::size_t>(index)] = '\x11';
            // The set frame takes code 'm', the four length bytes copied from the read reply's
            // header, then the read block with one byte patched.
            EXPECT_EQ(sys.writes[1], "\x1cm" + get.substr(2, 4) + block) << i;
        }
    }
    EXPECT_GT(writes, 0);
}
