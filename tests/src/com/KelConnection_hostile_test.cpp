// The second family's block reads, read-patch-write and command replies fed
// with hostile replies by the simulated printer: nothing is read past the
// caller's block, results follow the bytes that arrived, and every call ends.
#include "src/com/KelConnection.h"

#include "peers/kel/KelPrinterSimulator.h"
#include "src/com/KelHwStatus.h"
#include "src/com/PrinterInfo.h"
#include "src/com/io/KelConnectionIo.h"
#include "support/HostileInput.h"
#include "support/ReferenceReaders.h"
#include "tavrel/tavrel_rc.h"
#include "support/Elapsed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using kelsim::KelPrinterSimulator;
using kelsim::Request;
using tavrel::KelConnection;
using tavrel::KelConnectionIo;

using kelsim::announcedLength;
using kelsim::replyHeader;

namespace {

using Clock = std::chrono::steady_clock;

/// The loopback printer always closes at once: a call (or a round of calls)
/// that falls into the fixed 30 s reply wait, or hangs, shows past this.
constexpr int64_t kCallLimitMs = tavtest::kBelowFixedWaitMs;

// The six block codes these tests read; readHeader maps each one to its get command, and
// printer.block gives the simulator's current block for it.
constexpr char kCodes[] = {'T', 'S', 'Y', 'h', 'n', 'p'};

// Reference reader: for a reply, a code and the asked length it yields the block the connection
// should accept, or nothing, so the tests compare against it rather than restating the acceptance
// rules.
const auto acceptedBlock = tavtest::reference::kelBlock;

using tavtest::msSince;

// The simulated printer answers each request code with a scripted reply when one is set, else with
// its own; the connection is built over the printer's URI and opened before each test.
class KelConnectionHostileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs on the printer's thread, so the map is read under the same mutex that script and
        // unscript take on the test thread.
        printer.setReplyHook([this](const Request& request, const std::string& reply) {
            const std::lock_guard<std::mutex> lock(mutex);
            // A code with no scripted entry keeps the printer's own reply, so only the code under
            // test is replaced.
            auto it = scripted.find(request.code);
            return it == scripted.end() ? reply : it->second;
        });
        // The connection takes ownership of the transport; a null connection or a failed open
        // stops the test in SetUp.
        connection.reset(KelConnection::build(std::unique_ptr<KelConnectionIo>(KelConnectionIo::build(printer.uri()))));
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->open());
    }

    // Later requests of this code get `reply`; a second call for the same code replaces the first.
    void script(char code, const std::string& reply)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        scripted[code] = reply;
    }

    // Empties the map, so every code is answered by the printer's own replies again.
    void unscript()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        scripted.clear();
    }

    // A header announcing the block's length followed by the block, e.g. 60 bytes announced and
    // sent for 'T'.
    std::string goodReply(char code) const
    {
        const std::string block = printer.block(code);
        return replyHeader(code, static_cast<uint32_t>(block.size())) + block;
    }

    /// Good replies of every read code, and short and empty forms of `code`.
    std::vector<std::string> samplesFor(char code) const
    {
        // The good replies of all six codes also serve as wrong-code replies for `code`, and the
        // mutations start from them.
        std::vector<std::string> samples;
        for (char c : kCodes)
            samples.push_back(goodReply(c));
        const std::string block = printer.block(code);
        // Header only, announcing zero bytes.
        samples.push_back(replyHeader(code, 0));
        samples.push_back(replyHeader(code, 1) + block.substr(0, 1));
        // Announces one byte less than it carries, so a reader that trusts the bytes sent rather
        // than the header shows.
        samples.push_back(replyHeader(code, static_cast<uint32_t>(block.size() - 1)) + block);
        // Lengths that read as negative or huge, with the block after them.
        samples.push_back(replyHeader(code, 0x80000000u) + block);
        samples.push_back(replyHeader(code, 0xFFFFFFFFu) + block);
        return samples;
    }

    // A hostile reply may leave the connection closed; it is opened again only when closed, and a
    // failed open stops the test.
    void reopen() { ASSERT_TRUE(connection->isOpen() || connection->open()); }

    // Declared before the printer: its thread calls the hook until the
    // printer and the connection are gone.
    std::mutex mutex;
    // Scripted replies by request code, guarded by `mutex`.
    std::map<char, std::string> scripted;
    KelPrinterSimulator printer;
    // Declared last, so it is destroyed first, before the printer whose thread it talks to.
    std::unique_ptr<KelConnection> connection;
};

// Any code not listed, 'p' among them, maps to the ribbon, film and card settings command.
const char* readHeader(char code)
{
    switch (code) {
    case 'T': return KelConnection::kGetStatusInfoCmd;
    case 'S': return KelConnection::kGetSenseCmd;
    case 'Y': return KelConnection::kGetSystemInfoCmd;
    case 'h': return KelConnection::kGetServiceSettingsCmd;
    case 'n': return KelConnection::kGetUserSetCmd;
    default: return KelConnection::kGetRibbonFilmCardSettingsCmd;
    }
}

} // namespace

TEST_F(KelConnectionHostileTest, BlockReadsStayInsideTheBlockAndFollowTheReply)
{
    // The buffer is filled with this byte; any change found at or past `length` shows a write
    // outside the caller's block.
    constexpr char kGuard = '\xA5';
    // Extra guard bytes past the block, checked after every call.
    constexpr std::size_t kSlack = 64;
    // Each code gets its own seed, so each code's mutations differ.
    uint32_t seed = 1;
    for (char code : kCodes) {
        const std::size_t length = printer.block(code).size();
        int accepted = 0;
        tavtest::forEachHostileInput(
            samplesFor(code), 60,
            [&](const std::string& reply) {
                script(code, reply);
                std::vector<char> buf(length + kSlack, kGuard);
                // Sentinel: replies shorter than the 6-byte header must leave `announced`
                // untouched.
                std::size_t announced = 0xDEAD;
                const auto start = Clock::now();
                const bool ok = connection->getRequest(readHeader(code), length, buf.data(), &announced);
                // A hang or a fall into the fixed reply wait shows here as a call over the limit.
                EXPECT_LT(msSince(start), kCallLimitMs);

                const auto expected = acceptedBlock(reply, code, length);
                EXPECT_EQ(ok, expected.has_value()) << code << " reply size " << reply.size();
                // From 6 bytes on, the header's length is reported whether or not the block is
                // accepted.
                EXPECT_EQ(announced, reply.size() >= 6 ? announcedLength(reply) : 0xDEAD) << code;
                if (ok && expected) {
                    ++accepted;
                    // Only the announced bytes are compared; bytes between them and `length` are
                    // not checked here.
                    const std::size_t n = announcedLength(reply);
                    EXPECT_EQ(std::string(buf.data(), n), expected->substr(0, n)) << code;
                }
                // ASSERT stops at the first overwritten guard byte, so a single overrun is
                // reported once.
                for (std::size_t i = length; i < buf.size(); ++i)
                    ASSERT_EQ(buf[i], kGuard) << code << " wrote past the block at " << i;
                // Reopened before the next mutation, so a closed connection cannot turn later good
                // replies into failures.
                reopen();
            },
            seed++);
        // Some mutations keep the reply valid: the deep path ran.
        EXPECT_GT(accepted, 0) << code;
    }

    // The connection still reads good replies as before.
    unscript();
    // After every hostile round and with the script cleared, a typed read still parses the
    // printer's system block.
    KelSystemInfo system{};
    ASSERT_TRUE(connection->getPrinterSystemInfo(&system));
    EXPECT_EQ(std::string(system.serialNumber, 8), "KV123456");
}

TEST_F(KelConnectionHostileTest, TypedReadsAnswerWithinTheirSetsAndMatchTheBlocks)
{
    // One input stream per code, with seeds 100 upwards, so the six replies of a round vary
    // independently.
    std::map<char, tavtest::HostileInputs> inputs;
    uint32_t seed = 100;
    for (char code : kCodes)
        inputs.emplace(code, tavtest::HostileInputs(samplesFor(code), seed++));

    for (int i = 0; i < 40; ++i) {
        std::map<char, std::string> replies;
        for (char code : kCodes) {
            // One reply in four stays good, so the reads after it run too.
            replies[code] = i % 4 == 0 ? goodReply(code) : inputs.at(code).next();
            script(code, replies[code]);
        }
        // The block the reference reader accepts for this round's reply of `code`, read at the
        // printer's block length.
        const auto block = [&](char code) {
            return acceptedBlock(replies[code], code, printer.block(code).size());
        };
        const auto start = Clock::now();

        // Status: both blocks or ENOCOM.
        tavrel::KelHwStatus status;
        // The status read needs both the 'T' and the 'S' blocks; either one refused gives ENOCOM.
        const int rc = connection->getStatus(&status, tavrel::Connection::STATUS_FRESH);
        const auto t = block('T');
        const auto s = block('S');
        EXPECT_EQ(rc, t && s ? TAVREL_RC_OK : TAVREL_RC_PRINTER_ENOCOM) << i;
        if (rc == TAVREL_RC_OK && t && s) {
            // On success the record holds the accepted blocks byte for byte: 60 bytes of status
            // information and 22 of sense.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&status.statusInfo()), 60), *t) << i;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&status.sense()), 22), *s) << i;
        }
        reopen();

        // Printer information: 0 only with the system block and the status.
        tavrel::PrinterInfo info;
        // The result is 0 only when the system block and both status blocks were accepted.
        const int infoRc = connection->getInfo(&info, TAVREL_CACHE_REFRESH);
        const auto y = block('Y');
        EXPECT_EQ(infoRc, y && t && s ? 0 : -1) << i;
        // Even when the result is -1, an accepted system block still fills the version and serial
        // fields.
        if (y) {
            // Version: bytes 34 to 37 and 38 to 41 joined by a dot; serial: bytes 42 to 49.
            EXPECT_EQ(info.firmwareVersion, y->substr(34, 4) + "." + y->substr(38, 4)) << i;
            EXPECT_EQ(info.serialNumber, y->substr(42, 8)) << i;
        }
        reopen();

        // Service settings.
        const auto h = block('h');
        // Sentinel: on failure the output must keep this value.
        tavrel_intray_e in = static_cast<tavrel_intray_e>(-7);
        const int inRc = connection->getInputTray(&in, 0);
        // Byte 5 of the service settings: 0 maps to the feeder, 1 to manual; any other value, or a
        // refused block, gives -1.
        if (h && ((*h)[5] == 0 || (*h)[5] == 1)) {
            EXPECT_EQ(inRc, 0) << i;
            EXPECT_EQ(in, (*h)[5] == 0 ? TAVREL_INTRAY_FEEDER : TAVREL_INTRAY_MANUALANDCMD) << i;
        } else {
            EXPECT_EQ(inRc, -1) << i;
            EXPECT_EQ(in, static_cast<tavrel_intray_e>(-7)) << i;
        }
        reopen();
        for (bool onError : {false, true}) {
            static const tavrel_outtray_e kTrays[] = {TAVREL_OUTTRAY_STANDARD, TAVREL_OUTTRAY_STANDARDSTANDBY,
                                                      TAVREL_OUTTRAY_ERROR, TAVREL_OUTTRAY_ERRORSTANDBY};
            tavrel_outtray_e out = static_cast<tavrel_outtray_e>(-7);
            const int outRc = connection->getOutputTray(&out, onError, 0);
            // Byte 6 for the standard tray, byte 7 on error; values 1 to 4 index kTrays, while a
            // refused block gives 0 and so falls into the -1 branch.
            const int v = h ? static_cast<unsigned char>((*h)[onError ? 7 : 6]) : 0;
            if (v >= 1 && v <= 4) {
                EXPECT_EQ(outRc, 0) << i;
                EXPECT_EQ(out, kTrays[v - 1]) << i;
            } else {
                EXPECT_EQ(outRc, -1) << i;
                EXPECT_EQ(out, static_cast<tavrel_outtray_e>(-7)) << i;
            }
            reopen();
        }
        tavrel_error_management_e em = static_cast<tavrel_error_management_e>(-7);
        // Any nonzero byte 8 maps to printer-side error management, and zero to the application.
        EXPECT_EQ(connection->getErrorManagement(&em, 0), h ? 0 : -1) << i;
        if (h) {
            EXPECT_EQ(em, (*h)[8] != 0 ? TAVREL_EM_PRINTER : TAVREL_EM_APPLICATION) << i;
        }
        reopen();

        // User set and ribbon, film and card settings: signed bytes or -1.
        const auto n = block('n');
        // Byte 10 of the user set read as a signed byte, or -1 when the block is refused.
        EXPECT_EQ(connection->getPowerSaveTime(), n ? static_cast<signed char>((*n)[10]) : -1) << i;
        reopen();
        const auto p = block('p');
        // Debowing: byte 5 for the front face, byte 6 for the back, each as a signed byte.
        EXPECT_EQ(connection->getDebowing(TAVREL_FACE_FRONT), p ? static_cast<signed char>((*p)[5]) : -1) << i;
        reopen();
        EXPECT_EQ(connection->getDebowing(TAVREL_FACE_BACK), p ? static_cast<signed char>((*p)[6]) : -1) << i;
        reopen();
        kelvora_card_side_e side = static_cast<kelvora_card_side_e>(-7);
        // The eject side comes from byte 10 as a signed byte; when the block is refused it is left
        // at -7.
        EXPECT_EQ(connection->getEjectCardSide(&side), p.has_value()) << i;
        EXPECT_EQ(static_cast<int>(side), p ? static_cast<signed char>((*p)[10]) : -7) << i;
        reopen();

        // The whole round of reads, each with its reopen, stays under one call's limit.
        EXPECT_LT(msSince(start), kCallLimitMs) << i;
    }
}

TEST_F(KelConnectionHostileTest, ReadPatchWriteOnlyWritesWhatTheReadAccepted)
{
    // A one-byte reservation reply carrying 0x02, the only form reserveOk accepts; `released`
    // carries 0x01 and counts as refused.
    const std::string reserved = replyHeader('=', 1) + '\x02';
    const std::string released = replyHeader('=', 1) + '\x01';
    const std::string userSet = goodReply('n');
    // A write acknowledgement with no data.
    const std::string written = replyHeader('m', 0);
    std::mutex lock;
    std::string reserveReply, getReply, setReply, releaseReply;
    // Replaces the fixture's hook for this test: the '=' request whose payload is 0x01 takes the
    // reservation, and any other '=' request releases it.
    printer.setReplyHook([&](const Request& request, const std::string& reply) {
        const std::lock_guard<std::mutex> guard(lock);
        switch (request.code) {
        case '=': return request.payload == "\x01" ? reserveReply : releaseReply;
        case 'n': return getReply;
        case 'm': return setReply;
        default: return reply;
        }
    });

    // Reservation seeds: accepted, refused, empty, and two bytes long.
    tavtest::HostileInputs reservations({reserved, released, replyHeader('=', 0), replyHeader('=', 2) + "\x02\x02"}, 7);
    // Read seeds: a good user set, a block of another code, a 10-byte user set and an empty one.
    tavtest::HostileInputs blocks({userSet, goodReply('p'), replyHeader('n', 10) + userSet.substr(6, 10), replyHeader('n', 0)},
                                  8);
    // Acknowledgement seeds: empty, 24 bytes, and one of another code.
    tavtest::HostileInputs acks({written, replyHeader('m', 24), replyHeader('o', 0)}, 9);
    // 23 is the last byte of the 24-byte block; after the 10-byte read, 9 still fits while 10 does
    // not.
    const int kIndexes[] = {0, 9, 10, 23};
    int writes = 0;
    for (int i = 0; i < 120; ++i) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            // Each round changes one stage (or, one in four, every stage).
            const int stage = i % 4;
            reserveReply = stage == 0 || stage == 3 ? reservations.next() : reserved;
            getReply = stage == 1 || stage == 3 ? blocks.next() : userSet;
            setReply = stage == 2 || stage == 3 ? acks.next() : written;
            // Every fifth round also mutates the release reply; no expectation below depends on
            // it.
            releaseReply = i % 5 == 0 ? reservations.next() : released;
        }
        const int index = kIndexes[i % 4];
        printer.clearRequests();
        reopen();
        const auto start = Clock::now();
        const bool ok = connection->setRequest(KelConnection::kGetUserSetCmd, KelConnection::kSetUserSetCmd, index,
                                               '\x5A');
        EXPECT_LT(msSince(start), kCallLimitMs) << i;

        // Accepted only with at least 7 bytes, a header announcing exactly one byte, and 0x02 as
        // that byte.
        const bool reserveOk = reserveReply.size() >= 7 && reserveReply.compare(0, 6, replyHeader('=', 1)) == 0 &&
                               reserveReply[6] == '\x02';
        const auto accepted = acceptedBlock(getReply, 'n', 24);
        const uint32_t size = accepted ? announcedLength(getReply) : 0;
        // The index must also fall inside the announced length, e.g. index 10 against a 10-byte
        // read gives no write.
        const bool readOk = reserveOk && accepted && static_cast<uint32_t>(index) < size;
        // Only the size and the first two header bytes are checked, so a 24-byte 'm' reply still
        // counts as an acknowledgement.
        const bool ackOk = setReply.size() >= 6 && setReply[0] == '\x1c' && setReply[1] == 'm';

        std::string codes;
        const auto requests = printer.requests();
        for (const auto& r : requests)
            codes += r.code;
        // A refused reservation ends after "=", a refused read goes straight to the release, and
        // only an accepted read sends the write.
        EXPECT_EQ(codes, !reserveOk ? "=" : readOk ? "=nm=" : "=n=") << i;
        EXPECT_EQ(ok, readOk && ackOk) << i;
        if (readOk && requests.size() == 4) {
            ++writes;
            // The block written back: the bytes read, one patched, the same length.
            std::string expected = getReply.substr(6, size);
            expected[static_cast<std::size_t>(index)] = '\x5A';
            EXPECT_EQ(requests[2].length, size) << i;
            EXPECT_EQ(requests[2].payload, expected) << i;
        }
        // The reservation is always given back once taken.
        if (reserveOk && !requests.empty()) {
            // Release requests carry 0x02.
            EXPECT_EQ(requests.back().payload, "\x02") << i;
        }
    }
    // The fixed replies of stages 0 and 2 make accepted reads certain, so writes must have
    // happened.
    EXPECT_GT(writes, 0);
    // The hook reads this test's locals: the fixture's own takes over again.
    printer.setReplyHook(nullptr);
}

TEST_F(KelConnectionHostileTest, CommandRepliesNeedASixBytePReply)
{
    // Seeds: an empty 'P' reply, a 'P' reply with data, and one of another code.
    const std::vector<std::string> samples = {replyHeader('P', 0), replyHeader('P', 4) + "\x1b" "ZOK",
                                              replyHeader('T', 0)};
    tavtest::forEachHostileInput(samples, 150,
                                 [&](const std::string& reply) {
                                     script('P', reply);
                                     // Acceptance rests only on the reply length and on byte 1,
                                     // the reply code; the data bytes do not matter.
                                     const bool expected = reply.size() >= 6 && reply[1] == 'P';
                                     EXPECT_EQ(connection->ejectWithoutPrint(), expected);
                                     reopen();
                                     EXPECT_EQ(connection->clearPrinterErrors(), expected);
                                     reopen();
                                 });
}

TEST_F(KelConnectionHostileTest, ResetAgainstHostileStatusRepliesEndsInTime)
{
    // One reset attempt: the reply to the reset command, the status reply given while polling, and
    // the expected result.
    struct Case {
        const char* name;
        std::string commandReply;
        std::string statusReply;
        bool ok;
    };
    const Case cases[] = {
        {"wrong command reply", replyHeader('X', 0), goodReply('T'), false},
        {"status announcing 4 GiB", replyHeader('P', 0), replyHeader('T', 0xFFFFFFFF) + std::string(32, '\x01'), false},
        {"status cut short", replyHeader('P', 0), replyHeader('T', 32) + "\x01", false},
    };
    // The printer never comes back after the reset, so no case can succeed.
    printer.setResetBehaviour(-1, true);
    for (const Case& c : cases) {
        script('P', c.commandReply);
        script('T', c.statusReply);
        reopen();
        char timedOut = 7;
        const auto start = Clock::now();
        // One-second reset time-out; the status replies are hostile, so each poll must end
        // quickly.
        EXPECT_EQ(connection->resetPrinterSeconds(false, 1, &timedOut), c.ok) << c.name;
        // The time-out and at most one poll period after it, not a status read's fixed 30 s.
        EXPECT_LT(msSince(start), tavtest::withinTimeout(1000 + 1000)) << c.name;
        // A refused command reply fails before any wait and leaves `timedOut` at 0; the hostile
        // status cases time out and set it to 1.
        EXPECT_EQ(timedOut, c.ok ? 0 : c.name == cases[0].name ? 0 : 1) << c.name;
    }
}
