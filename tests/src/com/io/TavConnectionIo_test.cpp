// The main-family transport against the simulated printer on loopback TCP:
// framing, replies, the status cache, printer sessions and failures. A small
// in-memory transport covers the packet loop and the status-block split.
#include "src/com/io/TavConnectionIo.h"
#include "src/com/io/TavIpConnectionIo.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "support/Elapsed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>

using namespace std::string_literals;
using tavrel::HardwareStatus;
using tavrel::TavConnectionIo;
using tavrel::TavHwStatus;
using tavsim::Step;

namespace {

using Clock = std::chrono::steady_clock;

// Tests use it to let the cached status age: after 250 ms ioIsStatusUpToDate turns false and a
// command or write starts with a new status read.
void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

using tavtest::msSince;

// Builds a simulator step that sets only the reply text. Every other Step field keeps its default,
// so the printer otherwise answers as usual.
Step textStep(const std::string& text)
{
    Step s;
    s.text = text;
    return s;
}

// Each test gets a fresh simulator and a transport already opened on its URI. Members initialise
// in declaration order, so sim exists before io's initialiser calls open() on it.
class TavTransport : public ::testing::Test {
protected:
    // The query string is appended to the simulator's URI, such as "?modelId=48". ioOpen runs only
    // when build succeeded, so a URI that cannot be built comes back as null.
    std::unique_ptr<TavConnectionIo> open(const std::string& query = "")
    {
        auto io = TavConnectionIo::build(sim.uri(query));
        if (io)
            io->ioOpen();
        return io;
    }

    tavsim::TavPrinterEngine& printer() { return sim.engine(); }

    // The reply buffer is pre-filled with 'x' and the code goes to lastRc. Returning c_str() cuts
    // the text at the first NUL in the buffer: with max 5 and "ABCDEFGH" the result is "ABCD",
    // because max counts the terminator.
    std::string command(const char* cmd, int ms = 5000, std::size_t max = 256)
    {
        std::string reply(max, 'x');
        lastRc = io->ioSendCommand(cmd, reply.data(), max, ms);
        return reply.c_str();
    }

    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<TavConnectionIo> io = open();
    // Code of the latest command(): the reply length (2 for "OK") or a TAVREL_RC_* code.
    int lastRc = 0;
};

// A transport over memory: writes are collected, reads answer scripted bytes.
class MemoryIo : public TavConnectionIo {
public:
    // Session management is off, so the write and status-split tests see only the data and NUL
    // packets. There is no status read or session command.
    MemoryIo() : TavConnectionIo("memory://printer") { ioSetSessionManagementOn(false); }

    std::string name() override { return "memory"; }
    bool ioOpen() override { return true; }
    bool ioIsOpen() const override { return true; }
    void ioClose() override {}
    // These are the same feature and synchro values that the TCP transport reports in the build
    // test.
    int ioSupportedFeatures() override { return 256; }
    int ioGetSynchroMode() const override { return 0; }
    // Every call records its requested size first, refused ones included. With zeroForever nothing
    // is ever accepted. Otherwise the next scripted value decides: zero or a negative code is
    // returned as is, and a positive value caps the accepted bytes. Script 3 on a 10-byte packet
    // appends "012" and returns 3. With an empty script the whole packet is taken.
    int ioInternalWrite(const char* data, std::size_t size, int) override
    {
        packets.push_back(size);
        if (zeroForever)
            return 0;
        if (!writeScript.empty()) {
            const int r = writeScript.front();
            writeScript.pop_front();
            if (r <= 0)
                return r;
            size = std::min<std::size_t>(size, static_cast<std::size_t>(r));
        }
        sent.append(data, size);
        return static_cast<int>(size);
    }
    // Copies up to size bytes of the scripted reply, or answers TAVREL_RC_PRINTER_ENOCOM when
    // there is none. It hands both to ioSetStatus so the cache updates as on a real read. The
    // reply is not consumed, so every read sees the same bytes.
    int ioInternalRead(char* buf, std::size_t size, int) override
    {
        const std::size_t n = std::min(size, reply.size());
        reply.copy(buf, n);
        const int rc = n == 0 ? TAVREL_RC_PRINTER_ENOCOM : static_cast<int>(n);
        ioSetStatus(buf, rc);
        return rc;
    }

    // One entry per ioInternalWrite call, consumed from the front; once it is empty, packets are
    // taken whole.
    std::deque<int> writeScript;
    bool zeroForever = false;
    // Size asked for by each ioInternalWrite call, in order, including the one-byte NUL packet.
    std::vector<std::size_t> packets;
    // Only the bytes accepted, concatenated, so a resent byte would show up twice here.
    std::string sent;
    // Scripted bytes served by ioInternalRead; an empty string makes every read fail with ENOCOM.
    std::string reply;
};

} // namespace

// ---- Framing and replies --------------------------------------------------

TEST_F(TavTransport, CommandIsEscTextCrThenNulOneConnectionEach)
{
    // Without session management no status read comes before a command, so each command is exactly
    // one exchange with the simulator.
    io->ioSetSessionManagementOn(false);
    EXPECT_EQ(command("Rok"), "OK");
    EXPECT_EQ(lastRc, 2);
    // A command already framed with ESC and CR is sent unchanged, not framed twice. Both exchanges
    // carry the same bytes, followed by the NUL.
    EXPECT_EQ(command("\x1bRok\r"), "OK");
    const auto exchanges = printer().exchanges();
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[0].in, "\x1bRok\r\0"s);
    EXPECT_EQ(exchanges[1].in, "\x1bRok\r\0"s);

    // The 'z' filler shows the reply is NUL-terminated right after "OK"; this overload takes an
    // extra argument, 0 here, before the buffer.
    char reply[8] = "zzzzzzz";
    EXPECT_EQ(io->ioSendCommand("Rok", 0, reply, sizeof reply, tavtest::kAnsweredMs), 2);
    EXPECT_STREQ(reply, "OK");
    // count() stays at 2 after the third command, while exchanges() had already listed two
    // entries.
    EXPECT_EQ(printer().count(), 2u);
    // An unknown command's error text comes back as an ordinary reply.
    EXPECT_EQ(command("Xyz"), "ERROR CDE");
}

TEST_F(TavTransport, WithSessionManagementAStaleStatusIsReadBeforeTheWrite)
{
    // With session management on (the fixture default), the first exchange is a status read with
    // empty input, then the framed command.
    EXPECT_EQ(command("Rok"), "OK");
    auto exchanges = printer().exchanges();
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[0].request.kind, tavsim::RequestKind::Status);
    EXPECT_EQ(exchanges[0].in, "");
    EXPECT_EQ(exchanges[1].in, "\x1bRok\r\0"s);
    // Waiting 250 ms makes the cached status stale, so the next command again starts with a status
    // read: exchanges 2 and 3.
    sleepMs(250);
    EXPECT_EQ(command("Rok"), "OK");
    exchanges = printer().exchanges();
    ASSERT_EQ(exchanges.size(), 4u);
    EXPECT_EQ(exchanges[2].request.kind, tavsim::RequestKind::Status);
}

TEST_F(TavTransport, RepliesAreTrimmedAndCutToTheBuffer)
{
    io->ioSetSessionManagementOn(false);
    // Whitespace is trimmed at both ends, and a reply of only blanks keeps one space. The cut to
    // max - 1 characters happens before trimming: "AB  CDEF" with max 5 becomes "AB  ", then "AB".
    // The code is the trimmed length, except that max 1 gives an empty reply with code 1.
    struct Case {
        std::string text;
        std::size_t max;
        std::string reply;
        int rc;
    } cases[] = {
        {"  OK \r\n", 64, "OK", 2}, {"   ", 64, " ", 1},         {"\tX\t", 64, "X", 1},
        {"ABCDEFGH", 5, "ABCD", 4}, {"AB  CDEF", 5, "AB", 2},     {"OK", 1, "", 1},
        {"A", 64, "A", 1},          {"key: value\n", 64, "key: value", 10},
    };
    for (const Case& c : cases) {
        printer().setStep("Rok", textStep(c.text));
        EXPECT_EQ(command("Rok", 5000, c.max), c.reply) << c.text;
        EXPECT_EQ(lastRc, c.rc) << c.text;
    }
}

TEST_F(TavTransport, ReplyLongerThanTheBufferFillsItAndLosesTheStatus)
{
    io->ioSetSessionManagementOn(false);
    // The 3000-byte reply comes back cut to 2048 bytes although the buffer holds 4096. The NUL and
    // status block are lost, so the cache reports NOSTATUS and status reading is switched off.
    printer().setStep("Rok", textStep(std::string(3000, 'A')));
    EXPECT_EQ(command("Rok", 5000, 4096), std::string(2048, 'A'));
    EXPECT_EQ(lastRc, 2048);
    TavHwStatus copy;
    EXPECT_EQ(io->ioCopyCachedStatus(&copy), TAVREL_RC_PRINTER_NOSTATUS);
    EXPECT_FALSE(io->ioIsReadStatusEnabled());
}

TEST_F(TavTransport, EmptyReplyIsAskedAgainUntilTheDeadline)
{
    io->ioSetSessionManagementOn(false);
    // A printer with nothing to say yet is asked again (status polls) until
    // it answers: counted, so that a slow machine changes nothing.
    const Step empty = textStep("");
    printer().setSteps(tavsim::TavPrinterEngine::kAll, {empty, empty, textStep("OK")});
    EXPECT_EQ(command("Rok", static_cast<int>(tavtest::kLoadSlackMs)), "OK");
    EXPECT_EQ(printer().count(), 3u); // the command, then two polls

    // One that never answers: asked until the deadline, then a time-out.
    printer().setStep(tavsim::TavPrinterEngine::kAll, empty);
    const auto start = Clock::now();
    // With a printer that stays empty, the result is empty and lastRc is TAVREL_RC_ETIMEOUT. The
    // elapsed time is checked on both sides: at least 290 ms, and below the slack withinTimeout
    // allows.
    EXPECT_EQ(command("Rok", 300), "");
    EXPECT_EQ(lastRc, TAVREL_RC_ETIMEOUT);
    EXPECT_GE(msSince(start), 290);
    EXPECT_LT(msSince(start), tavtest::withinTimeout(300));
}

// ---- Status cache ---------------------------------------------------------

TEST_F(TavTransport, StatusCacheKeepsTheLastBlockAndItsAge)
{
    TavHwStatus copy;
    // Before any read the cache answers ENOCOM, a null destination is a parameter error, and the
    // update time is still 0.
    EXPECT_EQ(io->ioCopyCachedStatus(&copy), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(io->ioCopyCachedStatus(nullptr), TAVREL_RC_EPARAMS);
    EXPECT_FALSE(io->ioIsStatusUpToDate());
    EXPECT_EQ(io->ioStatusUpdatedAt(), 0);

    // Distinct values in three words, a session id and four extension entries let the copy be
    // checked field by field.
    printer().setWord(tavsim::CFG, 0x01020304);
    printer().setWord(tavsim::ERR, 0x80000000);
    printer().setWord(tavsim::EX4, 0xCAFEF00D);
    printer().setSession(0x2A);
    printer().setExtensionCount(4);
    EXPECT_GT(io->ioReadStatus(tavtest::kAnsweredMs), 0);
    EXPECT_TRUE(io->ioIsStatusUpToDate());
    // On success ioCopyCachedStatus returns the block's age in milliseconds, not 0, hence the 0 to
    // 1000 range right after the read.
    const int age = io->ioCopyCachedStatus(&copy);
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 1000);
    EXPECT_EQ(copy.word(HardwareStatus::CFG), 0x01020304u);
    EXPECT_EQ(copy.word(HardwareStatus::ERR), 0x80000000u);
    EXPECT_EQ(copy.word(HardwareStatus::EX4), 0xCAFEF00Du);
    EXPECT_EQ(copy.session(), 0x2A);
    EXPECT_EQ(io->ioGetCachedStatus()->word(HardwareStatus::CFG), 0x01020304u);

    // 250 ms later the block is stale and reports an age of at least 200 ms.
    sleepMs(250);
    EXPECT_FALSE(io->ioIsStatusUpToDate());
    EXPECT_GE(io->ioCopyCachedStatus(&copy), 200);
}

TEST_F(TavTransport, MalformedOrMissingBlocksAreRecordedAndTheReadStillCounts)
{
    // Two CFG values tell whether the second read's block replaced the first one in the cache.
    const uint32_t oldCfg = 0xAAAAAAAA;
    const uint32_t newCfg = 0xBBBBBBBB;
    auto blockStep = [](tavsim::BlockEdit edit) {
        Step s;
        s.block = std::move(edit);
        return s;
    };
    Step noBlock;
    noBlock.noBlock = true;
    Step noNul = textStep("ABC");
    noNul.noNul = true;
    // There are three outcomes. A damaged header or body records -1 as the cache code, yet a bad
    // session length still lets the words through. Damage after the fixed words (extension length,
    // cut extension, trailing bytes) is taken as a good block. No block, no NUL or a one-byte
    // block answers NOSTATUS and switches status reading off.
    struct Case {
        const char* name;
        Step step;
        bool readCounts;  // the read answers its byte count (else -64)
        int cacheRc;      // 0: the block was taken
        bool wordsChange;
    } cases[] = {
        {"byte 0 not 16", blockStep(tavsim::blocks::firstByte(15)), true, -1, false},
        {"session length 3", blockStep(tavsim::blocks::sessionLength(3)), true, -1, true},
        {"19-byte block", blockStep(tavsim::blocks::truncated(19)), true, -1, false},
        {"2-byte block", blockStep(tavsim::blocks::truncated(2)), true, -1, false},
        {"1-byte block", blockStep(tavsim::blocks::truncated(1)), false, TAVREL_RC_PRINTER_NOSTATUS, false},
        {"extension length 3", blockStep(tavsim::blocks::extensionLength(1, 3)), true, 0, true},
        {"cut extension", blockStep(tavsim::blocks::cutExtension(2, 2)), true, 0, true},
        {"trailing bytes", blockStep(tavsim::blocks::trailing("xyz")), true, 0, true},
        {"no block", noBlock, false, TAVREL_RC_PRINTER_NOSTATUS, false},
        {"no NUL", noNul, false, TAVREL_RC_PRINTER_NOSTATUS, false},
    };
    for (const Case& c : cases) {
        // A fresh transport per case keeps an earlier case's disabled status reading from carrying
        // over, and clearKnobs drops the previous step.
        auto t = open();
        printer().clearKnobs();
        printer().setWord(tavsim::CFG, oldCfg);
        // The first read caches a good block holding oldCfg.
        ASSERT_GT(t->ioReadStatus(1000), 0) << c.name;
        printer().setWord(tavsim::CFG, newCfg);
        // Only status reads use the case's step, so the damage applies to the second read alone.
        printer().setStep(tavsim::TavPrinterEngine::kStatusRead, c.step);
        const int rc = t->ioReadStatus(1000);
        if (c.readCounts)
            EXPECT_GT(rc, 0) << c.name;
        else
            EXPECT_EQ(rc, TAVREL_RC_PRINTER_NOSTATUS) << c.name;
        TavHwStatus copy;
        const int cacheRc = t->ioCopyCachedStatus(&copy);
        if (c.cacheRc == 0)
            EXPECT_GE(cacheRc, 0) << c.name;
        else
            EXPECT_EQ(cacheRc, c.cacheRc) << c.name;
        // Even with an error code the copy holds the cached words, still oldCfg wherever the
        // damaged block was not taken.
        EXPECT_EQ(copy.word(HardwareStatus::CFG), c.wordsChange ? newCfg : oldCfg) << c.name;
        EXPECT_EQ(t->ioIsReadStatusEnabled(), c.readCounts) << c.name;
    }
}

TEST(TavStatusSplit, TextNulFillerThenBlock)
{
    // A default engine supplies a well-formed block to append after the reply text and filler.
    const std::string block = tavsim::TavPrinterEngine().statusBlock();
    // Data is reply text, NUL, two filler bytes, then the block. Filler alone, or a lone 0x10 byte
    // after it, is no block: 0 with NOSTATUS. A 0x10 followed by a byte is a block start that is
    // too short: -1, recorded in the cache. No NUL at all is also 0 with NOSTATUS.
    struct Case {
        const char* name;
        std::string data;
        int rc;
        int cacheRc;
    } cases[] = {
        {"t + 3 bytes", "OK\0ab"s, 0, TAVREL_RC_PRINTER_NOSTATUS},
        {"t + 4 bytes", "OK\0ab\x10"s, 0, TAVREL_RC_PRINTER_NOSTATUS},
        {"t + 5 bytes", "OK\0ab\x10\x00"s, -1, -1},
        {"no NUL", "OKOKOK"s, 0, TAVREL_RC_PRINTER_NOSTATUS},
        {"whole block", "OK\0ab"s + block, 0, 0},
    };
    for (const Case& c : cases) {
        MemoryIo io;
        EXPECT_EQ(io.ioSetStatus(c.data.data(), static_cast<long>(c.data.size())), c.rc) << c.name;
        TavHwStatus copy;
        const int cacheRc = io.ioCopyCachedStatus(&copy);
        if (c.cacheRc == 0)
            EXPECT_GE(cacheRc, 0) << c.name;
        else
            EXPECT_EQ(cacheRc, c.cacheRc) << c.name;
    }
    MemoryIo io;
    // A null buffer is refused with -1. A negative length is returned unchanged and becomes the
    // cache code, so ioCopyCachedStatus then reports -7.
    EXPECT_EQ(io.ioSetStatus(nullptr, 5), -1);
    EXPECT_EQ(io.ioSetStatus("x", -7), -7);
    TavHwStatus copy;
    EXPECT_EQ(io.ioCopyCachedStatus(&copy), -7);
}

// ---- Writes ---------------------------------------------------------------

TEST(TavWrite, PacketsOfAtMost256KiBAndATrailingNul)
{
    MemoryIo io;
    const std::string data(600000, 'p');
    EXPECT_EQ(io.ioWrite(data.data(), data.size(), 5000), 600000);
    // The 600000 bytes go as two 262144-byte packets and the remaining 75712, then the NUL as its
    // own one-byte packet. The return value counts the data only.
    EXPECT_EQ(io.packets, (std::vector<std::size_t>{262144, 262144, 75712, 1}));
    EXPECT_EQ(io.sent, data + '\0');
    // For a 10-byte request the packet size is 10.
    EXPECT_EQ(io.ioWritePacketSize(10), 10);
}

TEST(TavWrite, EmptyOrPartialPacketsNeverResendAcceptedBytes)
{
    MemoryIo io;
    // The trace runs: 0 (nothing taken, retried), 3 takes "012", 0, 0, 2 takes "34", then the
    // empty script lets "56789" and the NUL through whole. Each retry starts after the accepted
    // bytes, so sent holds each byte exactly once.
    io.writeScript = {0, 3, 0, 0, 2};
    const std::string data = "0123456789";
    EXPECT_EQ(io.ioWrite(data.data(), data.size(), 5000), 10);
    EXPECT_EQ(io.sent, data + '\0');

    MemoryIo stuck;
    // Every packet accepts nothing, so the write keeps retrying until the 100 ms deadline and
    // returns ETIMEOUT.
    stuck.zeroForever = true;
    const auto start = Clock::now();
    EXPECT_EQ(stuck.ioWrite(data.data(), data.size(), 100), TAVREL_RC_ETIMEOUT);
    EXPECT_LT(msSince(start), tavtest::withinTimeout(100)) << "empty writes end at the deadline";
}

TEST(TavWrite, FailuresOfPacketsAndOfTheNul)
{
    const std::string data = "abc";
    MemoryIo failing;
    // A failing first packet returns its code as is.
    failing.writeScript = {TAVREL_RC_PRINTER_ENOCOM};
    EXPECT_EQ(failing.ioWrite(data.data(), data.size(), 1000), TAVREL_RC_PRINTER_ENOCOM);

    MemoryIo nul;
    // The data is accepted but the NUL packet times out, and that time-out is the whole write's
    // result.
    nul.writeScript = {3, TAVREL_RC_ETIMEOUT};
    EXPECT_EQ(nul.ioWrite(data.data(), data.size(), 1000), TAVREL_RC_ETIMEOUT);
    MemoryIo allowed;
    // With both flags true, a NUL packet that accepts nothing still leaves the result at the data
    // length, 3.
    allowed.writeScript = {3, 0};
    EXPECT_EQ(allowed.ioWriteExt(data.data(), data.size(), true, true, 1000), 3);
    MemoryIo plain;
    // With both flags false no NUL follows, so sent holds exactly "abc".
    EXPECT_EQ(plain.ioWriteExt(data.data(), data.size(), false, false, 1000), 3);
    EXPECT_EQ(plain.sent, "abc");
    // A negative time-out ends at once with ETIMEOUT; a null buffer is a parameter error.
    EXPECT_EQ(plain.ioWrite(data.data(), data.size(), -1), TAVREL_RC_ETIMEOUT);
    EXPECT_EQ(plain.ioWrite(nullptr, 3, 1000), TAVREL_RC_EPARAMS);
}

TEST(TavWrite, TrackDataNeverReachesTheLog)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("log");
    // The child returns 0 only when the write reported the full command length. The log file is
    // read afterwards in this test.
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        MemoryIo io;
        // The log keeps the command up to "Dm;2;" and replaces the rest by <hidden> with its
        // length: "SECRET123456\r" is 13 bytes.
        const std::string cmd = "\x1b"s + "Dm;2;SECRET123456\r";
        return io.ioWrite(cmd.data(), cmd.size(), 1000) == static_cast<int>(cmd.size()) ? 0 : 1;
    }));
    const std::string text = tavtest::readAll(log);
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(text.find("53 45 43"), std::string::npos) << text; // "SEC" in hex
    EXPECT_NE(text.find("ioWrite: data="), std::string::npos) << text;
    EXPECT_NE(text.find("Dm;2;"), std::string::npos) << text;
    EXPECT_NE(text.find("<hidden>(13 bytes)"), std::string::npos) << text;
}

// ---- Printer sessions -----------------------------------------------------

TEST_F(TavTransport, ReserveAndReleaseAFreePrinter)
{
    // The timeout set here travels in the Psid command, as its third field.
    io->ioSetSessionTimeout(10);
    // With 0 as the requested id the transport picks one, which the test requires to be at least
    // 11. The printer then shows it as its session.
    const int id = io->ioReservePrinter(0, 0, false);
    ASSERT_GE(id, 11);
    EXPECT_TRUE(io->ioIsReserved());
    EXPECT_EQ(io->ioCurrentSession(), id);
    EXPECT_EQ(printer().session(), id);
    EXPECT_EQ(printer().sessionTimeout(), 10);
    EXPECT_EQ(printer().statusReads(), 2); // before the session command and to confirm it
    // commands(true) includes session commands: the reservation is a single Psid carrying the id
    // and the timeout.
    EXPECT_EQ(printer().commands(true), (std::vector<std::string>{"Psid;" + std::to_string(id) + ";10"}));

    EXPECT_EQ(command("Rok"), "OK");
    EXPECT_EQ(io->ioReleasePrinter(false), 0);
    EXPECT_FALSE(io->ioIsReserved());
    EXPECT_EQ(printer().session(), 0);
    // The release sends Psid with session 0 and the same timeout.
    EXPECT_EQ(printer().commands(true).back(), "Psid;0;10");

    printer().clear();
    EXPECT_EQ(io->ioReleasePrinter(false), 0); // nothing to release
    EXPECT_EQ(printer().count(), 0u);
}

TEST_F(TavTransport, ReservationFailsOnBusyStolenOrStuckPrinters)
{
    // setBusy makes the printer show another session (999 here); with a wait of 0 the reservation
    // gives up after the status read, before any command.
    printer().setBusy(999);
    EXPECT_EQ(io->ioReservePrinter(0, 0, false), TAVREL_RC_SESSION_EBUSY);
    EXPECT_EQ(printer().commands(true).size(), 0u); // nothing sent to a busy printer

    printer().clear();
    const auto start = Clock::now();
    // With a 700 ms wait the status is polled repeatedly, at least three reads, until the
    // deadline.
    EXPECT_EQ(io->ioReservePrinter(0, 700, false), TAVREL_RC_SESSION_EBUSY);
    EXPECT_GE(msSince(start), 700);
    EXPECT_GE(printer().statusReads(), 3);
    EXPECT_FALSE(io->ioIsReserved());

    // Held by another client in the very id asked for (every print job
    // reserves session 2): no later attempt takes it for its own.
    printer().clear();
    printer().setBusy(77);
    EXPECT_EQ(io->ioReservePrinter(77, 700, false), TAVREL_RC_SESSION_EBUSY);
    EXPECT_EQ(printer().commands(true).size(), 0u);
    EXPECT_GE(printer().statusReads(), 3);
    EXPECT_FALSE(io->ioIsReserved());

    for (int steal : {1, 2}) { // during the change, or at the confirmation
        printer().setSession(0);
        // Another client (4242) takes the printer either during the session change or at the
        // confirming read. Either way the result is EBUSY, the printer keeps 4242 and nothing is
        // reserved.
        printer().setSteal(steal, 4242);
        EXPECT_EQ(io->ioReservePrinter(77, 0, false), TAVREL_RC_SESSION_EBUSY) << steal;
        EXPECT_EQ(printer().session(), 4242);
        EXPECT_FALSE(io->ioIsReserved());
    }

    printer().setSession(0);
    // The printer never takes the new session, so the reservation fails with SESSION_FAILED after
    // its own wait even though 0 was asked.
    printer().setStuck(true);
    const auto stuckStart = Clock::now();
    EXPECT_EQ(io->ioReservePrinter(77, 0, false), TAVREL_RC_SESSION_FAILED);
    // The 5 s wait, to within the millisecond its deadline counts in.
    EXPECT_GE(msSince(stuckStart), 4999);
    EXPECT_FALSE(io->ioIsReserved());
}

TEST_F(TavTransport, ReservationRefusedWithoutManagementOrAPrinter)
{
    io->ioSetSessionManagementOn(false);
    // Without session management both calls answer SESSION_DISABLED and nothing reaches the
    // printer.
    EXPECT_EQ(io->ioReservePrinter(0, 0, false), TAVREL_RC_SESSION_DISABLED);
    EXPECT_EQ(io->ioReleasePrinter(false), TAVREL_RC_SESSION_DISABLED);
    EXPECT_EQ(printer().count(), 0u);
    io->ioSetSessionManagementOn(true);
    sim.down();
    // With the simulator down the reservation fails on the link, not with a session code.
    EXPECT_EQ(io->ioReservePrinter(0, 0, false), TAVREL_RC_PRINTER_ENOCOM);
    sim.up();
    // Our own id from an earlier attempt is taken as reserved on a retry.
    printer().setSession(1234);
    EXPECT_EQ(io->ioReservePrinter(1234, 0, true), 1234);
    EXPECT_EQ(io->ioCurrentSession(), 1234);
}

TEST_F(TavTransport, ReleaseOfASessionThatIsNoLongerOurs)
{
    const int id = io->ioReservePrinter(0, 0, false);
    ASSERT_GT(id, 0);
    // The printer now shows another session. The release reports SESSION_ETIMEOUT, drops its
    // reservation and sends no Psid.
    printer().setSession(999);
    printer().clear();
    EXPECT_EQ(io->ioReleasePrinter(false), TAVREL_RC_SESSION_ETIMEOUT);
    EXPECT_FALSE(io->ioIsReserved());
    EXPECT_EQ(printer().commands(true).size(), 0u);

    // Freed by the printer meanwhile: the release only reads the status.
    printer().setSession(0);
    ASSERT_GT(io->ioReservePrinter(0, 0, false), 0);
    printer().setSession(0);
    printer().clear();
    EXPECT_EQ(io->ioReleasePrinter(false), 0);
    EXPECT_FALSE(io->ioIsReserved());
    // The single exchange is the status read that found session 0.
    EXPECT_EQ(printer().count(), 1u);
    EXPECT_EQ(printer().statusReads(), 1);
}

TEST_F(TavTransport, AKeptSessionIsGivenUpOnceThePrinterShowsAnother)
{
    // A release whose status read is reset keeps its session to release.
    ASSERT_EQ(io->ioReservePrinter(2, 0, false), 2);
    Step reset;
    reset.reset = true;
    // The status read is reset, so the release fails with ENOCOM and the transport keeps session 2
    // as its own to release later.
    printer().setStep(tavsim::TavPrinterEngine::kStatusRead, reset);
    EXPECT_EQ(io->ioReleasePrinter(false), TAVREL_RC_PRINTER_ENOCOM);
    printer().clearKnobs();
    // The printer showing it says nothing of who holds it: kept out.
    printer().clear();
    EXPECT_EQ(io->ioReservePrinter(2, 0, false), TAVREL_RC_SESSION_EBUSY);
    EXPECT_EQ(printer().commands(true).size(), 0u);
    // Once the printer has shown another session, session 2 is no longer
    // this transport's to release, whoever shows it later.
    printer().setSession(30123);
    EXPECT_EQ(io->ioReservePrinter(2, 0, false), TAVREL_RC_SESSION_EBUSY);
    printer().setSession(2);
    printer().clear();
    // The kept session was given up when 30123 was seen, so this release answers 0 without any
    // exchange, and the printer stays at 2.
    EXPECT_EQ(io->ioReleasePrinter(false), 0);
    EXPECT_EQ(printer().count(), 0u) << "nothing sent";
    EXPECT_EQ(printer().session(), 2);
}

TEST_F(TavTransport, WriteChecksThatTheSessionIsOurs)
{
    const std::string data = "payload";
    // With the printer busy the write fails with EBUSY before any data; every exchange recorded is
    // a status read.
    printer().setBusy(999);
    EXPECT_EQ(io->ioWrite(data.data(), data.size(), tavtest::kAnsweredMs), TAVREL_RC_SESSION_EBUSY);
    for (const auto& e : printer().exchanges())
        EXPECT_EQ(e.request.kind, tavsim::RequestKind::Status); // nothing written

    printer().setSession(0);
    const int id = io->ioReservePrinter(0, 0, false);
    ASSERT_GT(id, 0);
    printer().setSession(0); // the printer forgot our session
    // The cached status goes stale, so the write reads it again. Finding session 0 means ours was
    // lost: SESSION_ETIMEOUT, and the reservation is dropped.
    sleepMs(250);
    EXPECT_EQ(io->ioWrite(data.data(), data.size(), tavtest::kAnsweredMs), TAVREL_RC_SESSION_ETIMEOUT);
    EXPECT_FALSE(io->ioIsReserved());

    ASSERT_GT(io->ioReservePrinter(0, 0, false), 0);
    // Another client's id instead makes the same write answer EBUSY, again dropping the
    // reservation.
    printer().setSession(31000); // taken over by another client
    sleepMs(250);
    EXPECT_EQ(io->ioWrite(data.data(), data.size(), tavtest::kAnsweredMs), TAVREL_RC_SESSION_EBUSY);
    EXPECT_FALSE(io->ioIsReserved());
}

// ---- Failures of the link -------------------------------------------------

TEST_F(TavTransport, SilentPrinterTimesOutClosedOrDownPrinterIsUnreachable)
{
    io->ioSetSessionManagementOn(false);
    Step silent;
    // The silent step never answers, so the given 300 ms time-out is honoured. The cache records
    // ETIMEOUT.
    silent.silent = true;
    printer().setStep("Rok", silent);
    const auto start = Clock::now();
    command("Rok", 300);
    EXPECT_EQ(lastRc, TAVREL_RC_ETIMEOUT);
    EXPECT_LT(msSince(start), tavtest::withinTimeout(300)) << "the time-out given, not 30 s";
    TavHwStatus copy;
    EXPECT_EQ(io->ioCopyCachedStatus(&copy), TAVREL_RC_ETIMEOUT);
    EXPECT_TRUE(io->ioIsOpen()); // a time-out keeps the transport open

    Step close;
    // The printer closes the connection without a reply: ENOCOM, and the transport is closed until
    // ioOpen runs again.
    close.closeWithoutReply = true;
    printer().setStep("Rok", close);
    command("Rok");
    EXPECT_EQ(lastRc, TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_FALSE(io->ioIsOpen());

    io->ioOpen();
    printer().clearKnobs();
    // While the simulator is down the command fails with ENOCOM; after up() the transport needs
    // ioOpen before it answers.
    sim.down();
    command("Rok");
    EXPECT_EQ(lastRc, TAVREL_RC_PRINTER_ENOCOM);
    sim.up();
    io->ioOpen();
    EXPECT_EQ(command("Rok"), "OK");

    Step slow;
    // A 200 ms delay is well inside the 3000 ms time-out, so the reply still arrives.
    slow.delayMs = 200;
    printer().setStep("Rok", slow);
    EXPECT_EQ(command("Rok", 3000), "OK");
}

TEST_F(TavTransport, StatusReadingOffByQueryOrForAVostral)
{
    // disableStatus=1 starts with status reading and session management off, so the command goes
    // without any Psid. A reply carrying a block switches status reading back on.
    auto off = open("?disableStatus=1");
    EXPECT_FALSE(off->ioIsReadStatusEnabled());
    EXPECT_FALSE(off->ioUseSessionManagement());
    std::string reply(64, '\0');
    EXPECT_EQ(off->ioSendCommand("Rok", reply.data(), reply.size(), 2000), 2);
    EXPECT_EQ(printer().commands(true), (std::vector<std::string>{"Rok"})); // no session taken
    EXPECT_TRUE(off->ioIsReadStatusEnabled()); // the reply carried a block

    printer().clear();
    // modelId=48 gives a Vostral transport with status reading and sessions off. Status enabling
    // and state reads answer EUNSUPPORTED without any exchange.
    auto vostral = open("?modelId=48");
    EXPECT_TRUE(vostral->ioIsVostral());
    EXPECT_FALSE(vostral->ioIsReadStatusEnabled());
    EXPECT_FALSE(vostral->ioIsSessionManagementOn());
    EXPECT_EQ(vostral->model(), TAVREL_MODEL_TAVREL_VOSTRAL2);
    EXPECT_EQ(vostral->ioStatusEnable(), TAVREL_RC_EUNSUPPORTED);
    // The sentinel 9 shows that ioReadState overwrites both outputs (0 and 4) even while refusing.
    MajorState major = static_cast<MajorState>(9);
    MinorState minor = static_cast<MinorState>(9);
    EXPECT_EQ(vostral->ioReadState(&major, &minor, 1000), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(static_cast<int>(major), 0);
    EXPECT_EQ(static_cast<int>(minor), 4);
    EXPECT_EQ(printer().count(), 0u);
}

TEST_F(TavTransport, ModelFromTheQueryOrAskedOnceInASession)
{
    // A model given in the query, by id or by URL-encoded name, is used without asking the
    // printer.
    EXPECT_EQ(open("?modelId=45")->model(), TAVREL_MODEL_TAVREL_OBRISA);
    EXPECT_TRUE(open("?modelId=45")->ioIsObrisa());
    EXPECT_EQ(open("?model=Tavrel%20Norvane")->model(), TAVREL_MODEL_TAVREL_NORVANE);
    EXPECT_EQ(printer().count(), 0u);

    // An id the transport does not know makes it ask the printer with Rtp and Roem. Those are
    // wrapped in a session: Psid first and Psid;0 last, four commands in all.
    auto asked = open("?modelId=9999999999");
    EXPECT_EQ(asked->model(), TAVREL_MODEL_TAVREL_NORVANE);
    EXPECT_EQ(asked->mark(), TAVREL_MARK_TAVREL);
    EXPECT_EQ(printer().commands(), (std::vector<std::string>{"Rtp", "Roem"}));
    const auto withSession = printer().commands(true);
    ASSERT_EQ(withSession.size(), 4u);
    EXPECT_EQ(withSession.front().rfind("Psid;", 0), 0u);
    EXPECT_EQ(withSession.back().rfind("Psid;0;", 0), 0u);
    // The model is kept after the first answer, so asking again sends nothing.
    const std::size_t before = printer().count();
    asked->model();
    EXPECT_EQ(printer().count(), before);

    // A model text the transport does not recognise gives TAVREL_MODEL_INVALID.
    printer().setReply("Rtp", "Nothing Known");
    auto unknown = open();
    EXPECT_EQ(unknown->model(), TAVREL_MODEL_INVALID);
}

TEST_F(TavTransport, StatusEnableAndStatusRequest)
{
    // ioStatusEnable sends Pps;1 and leaves session management on; an error reply to it gives -1.
    EXPECT_EQ(io->ioStatusEnable(), 0);
    EXPECT_EQ(printer().commands(true), (std::vector<std::string>{"Pps;1"}));
    EXPECT_TRUE(io->ioIsSessionManagementOn());
    printer().setReply("Pps;1", "ERROR CDE");
    EXPECT_EQ(io->ioStatusEnable(), -1);

    io->ioSetSessionManagementOn(false);
    printer().setWord(tavsim::WAR, 0x00100000);
    printer().setWord(tavsim::EX2, 0x12345678);
    // ioSendStatusRequest returns the byte count read, 64 with this simulator, and refreshes the
    // cached words.
    EXPECT_EQ(io->ioSendStatusRequest(2000), 64);
    TavHwStatus copy;
    EXPECT_GE(io->ioCopyCachedStatus(&copy), 0);
    EXPECT_EQ(copy.word(HardwareStatus::WAR), 0x00100000u);
    EXPECT_EQ(copy.word(HardwareStatus::EX2), 0x12345678u);
    sim.down();
    // A failed status request records ENOCOM in the cache too.
    EXPECT_EQ(io->ioSendStatusRequest(2000), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(io->ioCopyCachedStatus(&copy), TAVREL_RC_PRINTER_ENOCOM);
}

TEST_F(TavTransport, CommandBatchRunsInOneSession)
{
    std::vector<std::string> replies;
    // Each reply is stored in order and an error reply still counts, so the result is 3.
    EXPECT_EQ(io->ioSendCommands({"Rok", "Roem", "Nope"}, replies, 5000), 3);
    EXPECT_EQ(replies, (std::vector<std::string>{"OK", "0", "ERROR CDE"}));
    // Five session-inclusive commands: the three asked for inside one reservation and its release.
    EXPECT_EQ(printer().commands(true).size(), 5u);
    // An empty batch answers 0 and clears replies left from the previous call.
    EXPECT_EQ(io->ioSendCommands({}, replies, 5000), 0);
    EXPECT_TRUE(replies.empty());

    printer().setBusy(999);
    // A busy printer fails the whole batch with EBUSY.
    EXPECT_EQ(io->ioSendCommands({"Rok"}, replies, 5000), TAVREL_RC_SESSION_EBUSY);
}

TEST_F(TavTransport, ReadStateMarksTheLinkFlags)
{
    MajorState major{};
    MinorState minor{};
    io->ioReadState(&major, &minor, tavtest::kAnsweredMs);
    // After an answered read only ANSWERED is set. A down simulator sets UNREACHABLE, and a status
    // read without a block sets NO_STATUS.
    EXPECT_TRUE(io->ioGetCachedStatus()->isOn(TAVREL_ESV_FLAG_ANSWERED));
    EXPECT_FALSE(io->ioGetCachedStatus()->isOn(TAVREL_ESV_FLAG_UNREACHABLE));
    EXPECT_FALSE(io->ioGetCachedStatus()->isOn(TAVREL_ESV_FLAG_NO_STATUS));
    sim.down();
    io->ioReadState(&major, &minor, 1000);
    EXPECT_TRUE(io->ioGetCachedStatus()->isOn(TAVREL_ESV_FLAG_UNREACHABLE));
    sim.up();
    Step noBlock;
    noBlock.noBlock = true;
    printer().setStep(tavsim::TavPrinterEngine::kStatusRead, noBlock);
    io->ioReadState(&major, &minor, 1000);
    EXPECT_TRUE(io->ioGetCachedStatus()->isOn(TAVREL_ESV_FLAG_NO_STATUS));
}

// ---- Building -------------------------------------------------------------

TEST(TavConnectionIoBuild, SocketUrisGiveTheTcpTransport)
{
    struct Case {
        const char* uri;
        bool built;
        uint16_t port;
    } cases[] = {
        {"socket://192.168.1.20", true, 9100},       {"socket://192.168.1.20:9101", true, 9101},
        {"socket://127.0.0.1:1?type=tavrel", true, 1}, {"socket://[::1", false, 0},
        {"socket://host:99999", false, 0},           {"printer", false, 0},
        {"secure://10.0.0.5", false, 0},             {"", false, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TavConnectionIo> io;
        EXPECT_NO_THROW(io = TavConnectionIo::build(c.uri)) << c.uri;
        ASSERT_EQ(io != nullptr, c.built) << c.uri;
        if (!io)
            continue;
        auto* ip = dynamic_cast<tavrel::TavIpConnectionIo*>(io.get());
        ASSERT_NE(ip, nullptr);
        EXPECT_EQ(ip->port(), c.port) << c.uri;
        // name() is the URI as given, and a built transport is not open until ioOpen.
        EXPECT_EQ(io->name(), c.uri);
        EXPECT_EQ(io->linkType(), 1);
        EXPECT_EQ(io->ioSupportedFeatures(), 256);
        EXPECT_EQ(io->ioGetSynchroMode(), 0);
        EXPECT_FALSE(io->ioIsUsb());
        EXPECT_FALSE(io->ioIsOpen());
    }
}
