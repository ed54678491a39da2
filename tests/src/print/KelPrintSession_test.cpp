// The second family's print session against the simulated printer: small
// PRNs of known checkpoints and blocks (written by a fake job processor), the
// frames on the wire, every failure of a job, the test cards, and one job
// through the real raster processor.
#include "peers/kel/KelMemoryIo.h"
#include "peers/kel/KelPrinterSimulator.h"
#include "src/com/Connection.h"
#include "src/com/KelConnection.h"
#include "src/print/KelPrintSession.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/PrnFile.h"
#include "src/utils/Timeout.h"
#include "support/BitmapFiles.h"
#include "support/Elapsed.h"
#include "support/FakeJobProcessor.h"
#include "support/LogCapture.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace std::string_literals;
using kelsim::Fault;
using kelsim::KelPrinterSimulator;
using tavrel::Face;
using tavrel::KelConnection;
using tavrel::Panel;

namespace {

// ---- PRN fixtures ----

std::string line(const std::string& text)
{
    return "D," + text + "\n";
}

std::string block(const std::string& bytes)
{
    return "B," + std::to_string(bytes.size()) + "," + bytes + "\n";
}

/// A command frame 'P' with its payload.
std::string command(const std::string& payload)
{
    return kelsim::replyHeader('P', static_cast<uint32_t>(payload.size())) + payload;
}

const std::string kCardReset = command("\x1b@1.");
const std::string kStartPrint = command("\x1b>");
const std::string kPanel = command("\x1b" "Dpanel-bytes");

/// One card: ready wait, reset, a panel (with the container's "Db?," prefix,
/// not sent), start of printing, printing wait.
const std::string kOneCard = line("HEADER_BEGIN") + line("CARD_BEGIN") + block(kCardReset) +
                             block("Db1," + kPanel) + block(kStartPrint) + line("CARD_END") + line("DOC_END");

/// A job processor writing the given second-family PRN when the document
/// starts (the fake's own main-family bytes switched off).
class KelJobProcessor : public tavtest::FakeJobProcessor {
public:
    KelJobProcessor(std::shared_ptr<tavtest::FakeJobRecord> record, std::string prn)
        : FakeJobProcessor(record), _prn(std::move(prn))
    {
        record->writeNothing = true;
    }
    int initialize(tavprn::writer::IWriter<unsigned char*>* writer) override
    {
        _writer = writer;
        return FakeJobProcessor::initialize(writer);
    }
    int setOptions(tavprn::bundle::Bundle* b) override
    {
        const int rc = FakeJobProcessor::setOptions(b);
        unsigned written = 0;
        if (rc == 0)
            _writer->Write(reinterpret_cast<unsigned char*>(_prn.data()), static_cast<unsigned>(_prn.size()),
                           &written);
        return rc;
    }

private:
    std::string _prn;
    tavprn::writer::IWriter<unsigned char*>* _writer = nullptr;
};

class TestKelSession : public tavrel::KelPrintSession {
public:
    using KelPrintSession::KelPrintSession;
    tavprn::processor::IJobProcessor* getJobProcessor() const override
    {
        return makeProcessor ? makeProcessor() : KelPrintSession::getJobProcessor();
    }
    std::function<tavprn::processor::IJobProcessor*()> makeProcessor;
};

KelConnection* openKel(const std::string& uri)
{
    auto* kel = dynamic_cast<KelConnection*>(tavrel::Connection::build(uri, TAVREL_OPEN_MODE_DEFAULT));
    if (kel)
        kel->open();
    return kel;
}

/// A session on the simulated printer whose job is the given PRN.
struct Printer {
    KelPrinterSimulator sim;
    std::unique_ptr<KelConnection> connection{openKel(sim.uri("?type=kelvora"))};
    TestKelSession session{*connection};
    std::shared_ptr<tavtest::FakeJobRecord> record = std::make_shared<tavtest::FakeJobRecord>();

    explicit Printer(const std::string& prn = kOneCard)
    {
        session.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
        session.setBlankImage(Face::Front);
        job(prn);
        sim.clearRequests(); // the status read of the opening
    }
    void job(const std::string& prn)
    {
        session.makeProcessor = [record = record, prn] { return new KelJobProcessor(record, prn); };
        session.invalidate();
    }

    /// The frames received, one word each: the code, then the reservation
    /// byte of '=' and the length asked of 'T'.
    std::string frames() const
    {
        std::string s;
        for (const kelsim::Request& r : sim.requests()) {
            if (!s.empty())
                s += ' ';
            s += r.code;
            if (r.code == '=' && !r.payload.empty())
                s += std::to_string(static_cast<int>(r.payload[0]));
            if (r.code == 'T')
                s += std::to_string(r.length);
        }
        return s;
    }
    /// Payloads of the frames of `code`, whole frames as sent.
    std::vector<std::string> sent(char code) const
    {
        std::vector<std::string> out;
        for (const kelsim::Request& r : sim.requests())
            if (r.code == code)
                out.push_back(kelsim::replyHeader(code, r.length) + r.payload);
        return out;
    }
};

// Reservation, the error-management switch (read, then read-patch-write
// under the job's reservation) and its restore, release.
const std::string kReserve = "=1 h h g";
const std::string kRelease = "h g =2";

} // namespace

TEST(KelPrintSession, SendsTheJobFrameByFrame)
{
    Printer p;
    p.sim.setStatusScript({/*irdyAfterReads*/ 2, /*printingMs*/ 0, /*errorAtRead*/ -1, /*byte41*/ -1});
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    EXPECT_EQ(p.session.printExec(10000), 0);
    // Three polls of status byte 0 until IRDY, one poll of the whole block.
    EXPECT_EQ(p.frames(), kReserve + " T1 T1 T1 P P P T60 " + kRelease);
    EXPECT_EQ(p.sent('P'), (std::vector<std::string>{kCardReset, kPanel, kStartPrint}));
    EXPECT_EQ(p.sim.byte('h', 8), 1) << "the printer's error management restored";
    const std::vector<std::string> lines = log.lines();
    auto count = [&](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_EQ(count("7|_processPrn: checkpoint "), 4);
    EXPECT_EQ(count("7|_processPrn: received:"), 3);
    EXPECT_EQ(count("7|_processPrn: waiting for printing to be done"), 1);
    const auto sent = std::find(lines.begin(), lines.end(), "7|_processPrn: sent 10 bytes:");
    ASSERT_GE(std::distance(sent, lines.end()), 6);
    EXPECT_EQ(sent[1], "7|command=");
    EXPECT_EQ(sent[2], "0000  1C 50 00 00 00 04 1B 40  31 2E                    .P.....@1.");
    EXPECT_EQ(sent[4], "7|rb=");
    EXPECT_EQ(sent[5].rfind("0000  1C 50 00 00 00 00  ", 0), 0u) << sent[5];

    // A second print of the same job sends it whole again.
    p.sim.clearRequests();
    EXPECT_EQ(p.session.printExec(10000), 0);
    EXPECT_EQ(p.sent('P').size(), 3u);
    EXPECT_EQ(p.record->made, 1) << "the PRN is made once";
}

TEST(KelPrintSession, BlocksWithoutCheckpointsNeedNoStatus)
{
    Printer p(block(kCardReset) + block(kStartPrint));
    EXPECT_EQ(p.session.printExec(10000), 0);
    EXPECT_EQ(p.frames(), kReserve + " P P " + kRelease);
}

TEST(KelPrintSession, CheckpointsAreMatchedOnTheirStart)
{
    // A line that is the start of a checkpoint's name runs its wait; the
    // start of both names runs both.
    struct Case {
        std::string text;
        std::string polls;
    };
    const std::vector<Case> cases = {
        {"CARD_BEGIN", "T1"}, {"CARD_END", "T60"},   {"CARD_B", "T1"},       {"CARD", "T1 T60"},
        {"", "T1 T60"},       {"HEADER_BEGIN", ""},  {"CARD_BEGINS", ""},    {"CARD_ENDS", ""},
    };
    Printer p;
    for (const Case& c : cases) {
        p.job(line(c.text));
        p.sim.clearRequests();
        EXPECT_EQ(p.session.printExec(10000), 0) << c.text;
        const std::string expected = kReserve + (c.polls.empty() ? "" : " " + c.polls) + " " + kRelease;
        EXPECT_EQ(p.frames(), expected) << '"' << c.text << '"';
    }
}

TEST(KelPrintSession, FailuresEndTheJobAndReleaseThePrinter)
{
    struct Case {
        const char* name;
        std::string prn;
        std::function<void(KelPrinterSimulator&)> printer;
        int result;
        std::string frames; ///< between the reservation and the release
    };
    using Script = KelPrinterSimulator::StatusScript;
    const std::string card = line("CARD_BEGIN") + block(kStartPrint) + line("CARD_END");
    const std::vector<Case> cases = {
        {"status unreadable before the card", card,
         [](KelPrinterSimulator& s) { s.addFault({Fault::CloseWithoutReply, 'T', 0, 1}); }, TAVREL_RC_PRINTER_ENOCOM,
         "T1"},
        {"status unreadable after the card", block(kStartPrint) + line("CARD_END"),
         [](KelPrinterSimulator& s) { s.addFault({Fault::WrongCode, 'T', 'S', -1}); }, TAVREL_RC_PRINTER_ENOCOM,
         "P T60"},
        {"error before the card", card, [](KelPrinterSimulator& s) { s.setStatusScript(Script{0, 0, 0, -1}); },
         TAVREL_RC_PRINT_EMECHANICAL, "T1"},
        {"error while printing", card, [](KelPrinterSimulator& s) { s.setStatusScript(Script{0, 0, 1, -1}); },
         TAVREL_RC_PRINT_EMECHANICAL, "T1 P T60"},
        {"card to insert", card, [](KelPrinterSimulator& s) { s.setStatusScript(Script{0, 0, -1, 1}); },
         TAVREL_RC_PRINT_WAITCARDINSERT, "T1 P T60"},
        {"card to take out", card, [](KelPrinterSimulator& s) { s.setStatusScript(Script{0, 0, -1, 2}); },
         TAVREL_RC_PRINT_WAITCARDEJECT, "T1 P T60"},
        {"block not answered", card + line("CARD_BEGIN"),
         [](KelPrinterSimulator& s) { s.addFault({Fault::CloseWithoutReply, 'P', 0, 1}); }, TAVREL_RC_PRINTER_ENOCOM,
         "T1 P"},
        // A block's answer that is not a bare header of the block's code
        // ends the job as a broken link: the card must not pass for printed.
        {"block answered with another code", card,
         [](KelPrinterSimulator& s) { s.addFault({Fault::WrongCode, 'P', 'Q', 1}); }, TAVREL_RC_PRINTER_ENOCOM,
         "T1 P"},
        {"block answered with 3 bytes", card,
         [](KelPrinterSimulator& s) { s.addFault({Fault::ShortAnswer, 'P', 3, 1}); }, TAVREL_RC_PRINTER_ENOCOM,
         "T1 P"},
        {"block answer with another lead byte", card,
         [](KelPrinterSimulator& s) {
             s.setReplyHook([](const kelsim::Request& r, const std::string& reply) {
                 return r.code == 'P' ? "\x1d" + reply.substr(1) : reply;
             });
         },
         TAVREL_RC_PRINTER_ENOCOM, "T1 P"},
        // A status block shorter than the bytes a wait reads is no status.
        {"empty status block after the card", block(kStartPrint) + line("CARD_END"),
         [](KelPrinterSimulator& s) { s.addFault({Fault::CutBlock, 'T', 0, -1}); }, TAVREL_RC_PRINTER_ENOCOM,
         "P T60"},
        {"short status block after the card", block(kStartPrint) + line("CARD_END"),
         [](KelPrinterSimulator& s) { s.addFault({Fault::CutBlock, 'T', 32, -1}); }, TAVREL_RC_PRINTER_ENOCOM,
         "P T60"},
        {"empty status block before the card", card,
         [](KelPrinterSimulator& s) { s.addFault({Fault::CutBlock, 'T', 0, -1}); }, TAVREL_RC_PRINTER_ENOCOM, "T1"},
    };
    for (const Case& c : cases) {
        Printer p(c.prn);
        c.printer(p.sim);
        EXPECT_EQ(p.session.printExec(10000), c.result) << c.name;
        EXPECT_EQ(p.frames(), kReserve + " " + c.frames + " " + kRelease) << c.name;
    }
}

TEST(KelPrintSession, RefusedOrEmptyJobs)
{
    // No job is made without a reservation. A refused one needs nothing
    // more; one whose answer did not come within the budget (the printer
    // may hold it) is released, and the job has run out of time.
    struct Case {
        const char* name;
        Fault fault;
        int budgetMs;
        int result;
        std::string frames;
    };
    const Case cases[] = {
        {"refused", {Fault::ReservationByte, '=', 1, 1}, 10000, TAVREL_RC_SESSION_EBUSY, "=1"},
        {"answered after the budget", {Fault::Late, '=', 1000, 1}, 300, TAVREL_RC_ETIMEOUT, "=1 =2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printer p;
        p.sim.addFault(c.fault);
        EXPECT_EQ(p.session.printExec(c.budgetMs), c.result);
        EXPECT_EQ(p.frames(), c.frames);
        EXPECT_EQ(p.record->made, 0) << "no job is made";
    }
    {
        // A budget of 1 ms runs out before the reservation, while its answer
        // comes or just after: a time-out, never a busy printer nor a
        // reservation left behind.
        Printer p;
        EXPECT_EQ(p.session.printExec(1), TAVREL_RC_ETIMEOUT);
        const std::string frames = p.frames();
        EXPECT_TRUE(frames.empty() || (frames.rfind("=1 ", 0) == 0 && frames.substr(frames.size() - 3) == " =2"))
            << frames;
    }
    {
        // A job the processor fails gives the job's error, with the printer released.
        Printer p;
        p.record->failInitialize = true;
        EXPECT_EQ(p.session.printExec(10000), TAVREL_RC_EUNDEFINED);
        EXPECT_EQ(p.frames(), "=1 =2");
    }
}

TEST(KelPrintSession, WaitsEndWithTheJobsTimeOut)
{
    using Script = KelPrinterSimulator::StatusScript;
    const std::string card = line("CARD_BEGIN") + block(kStartPrint) + line("CARD_END");
    {
        Printer p(card);
        p.sim.setStatusScript(Script{-1, 0, -1, -1}); // never ready
        EXPECT_EQ(p.session.printExec(300), TAVREL_RC_ETIMEOUT);
        EXPECT_EQ(p.sent('P').size(), 0u);
    }
    {
        Printer p(card);
        p.sim.setStatusScript(Script{0, -1, -1, -1}); // never done
        EXPECT_EQ(p.session.printExec(300), TAVREL_RC_ETIMEOUT);
        EXPECT_EQ(p.sent('P').size(), 1u);
        EXPECT_EQ(p.frames().substr(p.frames().size() - kRelease.size()), kRelease) << "released";
    }
    {
        // Printing that ends within the time-out.
        Printer p(card);
        p.sim.setStatusScript(Script{0, 300, -1, -1});
        EXPECT_EQ(p.session.printExec(30000), 0);
        EXPECT_EQ(p.sim.byte('T', 0) & KelPrinterSimulator::kMprt, 0);
    }
}

TEST(KelPrintSession, APrinterGoneQuietEndsTheJobWithItsBudget)
{
    // Every exchange of the job takes what is left of its budget: only a
    // fixed 30 s wait per exchange would break the guard.
    constexpr int kBudgetMs = 3000;
    const std::string card = line("CARD_BEGIN") + block(kCardReset) + block(kStartPrint) + line("CARD_END");
    struct Case {
        const char* name;
        std::function<void(KelPrinterSimulator&)> printer;
        std::string restores; ///< the frames after the block: the restores go out, cut short or not
    };
    const std::vector<Case> cases = {
        {"every answer dripping from the first block on", [](KelPrinterSimulator& s) { s.dripFrom('P', 1000); },
         "h =2"},
        {"blocks never answered", [](KelPrinterSimulator& s) { s.addFault({Fault::Silence, 'P', 60000, -1}); },
         kRelease},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printer p(card);
        c.printer(p.sim);
        const std::optional<int> rc =
            tavtest::returnsWithin(tavtest::withinTimeout(kBudgetMs + 2 * tavrel::KelPrintSession::kRestoreMs),
                                   [&p] { return p.session.printExec(kBudgetMs); });
        ASSERT_TRUE(rc.has_value()) << "the call came back only after fixed waits";
        EXPECT_EQ(*rc, TAVREL_RC_ETIMEOUT);
        EXPECT_EQ(p.sent('P').size(), 1u) << "the walk stops at the first block";
        EXPECT_EQ(p.frames(), kReserve + " T1 P " + c.restores);
    }
}

TEST(KelPrintSession, RestoresFollowACutRead)
{
    // The job ends on a status read the budget cut, or whose connection the
    // printer reset: the printer still gets its error management back and
    // its reservation released, each exchange on a connection of its own.
    struct Case {
        const char* name;
        Fault fault;
        int budgetMs;
        int result;
    };
    const Case cases[] = {
        {"status answered 1.5 s late", {Fault::Late, 'T', 1500, 1}, 1000, TAVREL_RC_ETIMEOUT},
        {"status connection reset", {Fault::Reset, 'T', 0, 1}, tavtest::kAnsweredMs, TAVREL_RC_PRINTER_ENOCOM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printer p(line("CARD_BEGIN") + block(kStartPrint) + line("CARD_END"));
        p.sim.addFault(c.fault);
        const std::optional<int> rc = tavtest::returnsWithin(
            tavtest::withinTimeout(std::min(c.budgetMs, 1000) + 2 * tavrel::KelPrintSession::kRestoreMs),
            [&] { return p.session.printExec(c.budgetMs); });
        ASSERT_TRUE(rc.has_value());
        EXPECT_EQ(*rc, c.result);
        EXPECT_EQ(p.frames(), kReserve + " T1 " + kRelease);
        EXPECT_EQ(p.sim.byte('h', 8), 1) << "the printer's error management restored";
    }
}

TEST(KelPrintSession, RestoresWaitForAPrinterStillAnswering)
{
    // A job the printer answered: its restores take the waits of any
    // exchange, so a slow answer to the restore's block read (just past the
    // short wait kept for a printer gone quiet) still restores the printer.
    Printer p(line("CARD_BEGIN") + block(kStartPrint) + line("CARD_END"));
    Fault late{Fault::Late, 'h', tavrel::KelPrintSession::kRestoreMs + 200, 1};
    late.skip = 2; // the job's own reads of the block
    p.sim.addFault(late);
    const std::optional<int> rc =
        tavtest::returnsWithin(tavtest::kBelowFixedWaitMs, [&p] { return p.session.printExec(tavtest::kAnsweredMs); });
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 0);
    EXPECT_EQ(p.frames(), kReserve + " T1 P T60 " + kRelease);
    EXPECT_EQ(p.sim.byte('h', 8), 1) << "the printer's error management restored";
}

TEST(KelPrintSession, BlockAnswersAnnouncingAPayloadAreTaken)
{
    // A block's answer repeats the block's code; the length it announces
    // says nothing of the block, and the bytes it announces are read and
    // dropped.
    const std::string card = line("CARD_BEGIN") + block(kStartPrint) + line("CARD_END");
    const Fault cases[] = {
        {Fault::PayloadAnswer, 'P', 5, 1},
        {Fault::PayloadAnswer, 'P', 300000, 1},    // more than is read of it
        {Fault::LongAnswer, 'P', 0x7FFFFFFF, 1},  // announced, never sent
    };
    for (const Fault& fault : cases) {
        SCOPED_TRACE(fault.value);
        Printer p(card);
        p.sim.addFault(fault);
        EXPECT_EQ(p.session.printExec(10000), 0);
        EXPECT_EQ(p.frames(), kReserve + " T1 P T60 " + kRelease);
    }

    // On a stream, what follows the answer is read up to its announced
    // length (at most kMaxAnswerPayload bytes), and no further.
    struct Stream {
        uint32_t announced;
        std::size_t sent;
        std::size_t left;
    };
    const std::size_t cap = tavrel::KelPrintSession::kMaxAnswerPayload;
    for (const Stream& s : {Stream{4, 10, 6}, Stream{0x7FFFFFFF, cap + 100, 100}}) {
        SCOPED_TRACE(s.announced);
        auto memory = std::make_unique<kelsim::KelMemoryIo>();
        kelsim::KelMemoryIo* io = memory.get();
        io->script('P', kelsim::replyHeader('P', s.announced) + std::string(s.sent, '\x5A'));
        KelConnection connection(std::move(memory));
        TestKelSession session(connection);
        tavrel::KelPrnFile prn;
        std::string job = block(kStartPrint);
        unsigned int written = 0;
        ASSERT_EQ(prn.Write(reinterpret_cast<unsigned char*>(job.data()), static_cast<unsigned>(job.size()), &written),
                  0);
        EXPECT_EQ(session._processPrn(prn, tavrel::Timeout(1000)), 0);
        EXPECT_EQ(io->unread(), s.left);
    }
}

namespace {

/// An in-memory printer whose command frames go out short or not at all.
class FailingWrites : public kelsim::KelMemoryIo {
public:
    explicit FailingWrites(int answer) : _answer(answer)
    {
        script('h', kelsim::replyHeader('h', 10) + std::string(10, '\0'));
    }
    int ioWrite(const char* data, std::size_t size, int ms) override
    {
        const int n = KelMemoryIo::ioWrite(data, size, ms);
        return size >= 2 && data[1] == 'P' ? _answer : n;
    }

private:
    int _answer;
};

} // namespace

TEST(KelPrintSession, ABlockNotWrittenEndsTheJob)
{
    struct Case {
        int written;
        int result;
    };
    for (const Case& c : {Case{-1, -1}, Case{TAVREL_RC_PRINTER_ENOCOM, TAVREL_RC_PRINTER_ENOCOM}, Case{5, -60}}) {
        auto io = std::make_unique<FailingWrites>(c.written);
        FailingWrites* memory = io.get();
        KelConnection connection(std::move(io));
        TestKelSession session(connection);
        session.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
        session.setBlankImage(Face::Front);
        auto record = std::make_shared<tavtest::FakeJobRecord>();
        session.makeProcessor = [record] {
            return new KelJobProcessor(record, block(kCardReset) + block(kStartPrint));
        };
        EXPECT_EQ(session.printExec(1000), c.result) << c.written;
        int commands = 0;
        for (const std::string& w : memory->writes())
            commands += w[1] == 'P';
        EXPECT_EQ(commands, 1) << "the walk stops at the first block";
    }
}

TEST(KelPrintSession, TestCards)
{
    struct Case {
        int type;
        std::string frame;
    };
    const std::vector<Case> cases = {
        {0, "\x1c\x78\0\0\0\x04" "A,U."s}, {1, "\x1c\x78\0\0\0\x02X."s},
        {5, "\x1c\x78\0\0\0\x02Y."s},      {-1, "\x1c\x78\0\0\0\x02Y."s}};
    Printer p;
    for (const Case& c : cases) {
        p.sim.clearRequests();
        EXPECT_EQ(p.session.printTestCard(c.type), 0) << c.type;
        EXPECT_EQ(p.sent('x'), std::vector<std::string>{c.frame}) << c.type;
        EXPECT_EQ(p.frames(), "x") << "no reservation, no status";
    }

    // Answers that do not acknowledge the card.
    p.sim.addFault({Fault::WrongCode, 'x', 'P', 1});
    EXPECT_EQ(p.session.printTestCard(0), -1) << "wrong code";
    p.sim.addFault({Fault::CloseWithoutReply, 'x', 0, 1});
    EXPECT_EQ(p.session.printTestCard(0), -1) << "no answer";
    p.sim.setReplyHook([](const kelsim::Request&, const std::string& reply) { return reply.substr(0, 5); });
    EXPECT_EQ(p.session.printTestCard(0), -1) << "5 bytes";
    p.sim.setReplyHook([](const kelsim::Request&, const std::string& reply) { return "\x1c" + reply; });
    EXPECT_EQ(p.session.printTestCard(0), -1) << "first byte shifted";
}

TEST(KelPrintSession, DuplexJobThroughTheRasterProcessor)
{
    const std::string card = tavtest::bmpFile(1016, 648, 24, tavtest::bmpRows(1016, 648, 24, 11));
    Printer p;
    p.session.makeProcessor = nullptr;
    p.session.settings().setForcedSetting("Duplex", "HORIZONTAL");
    ASSERT_TRUE(p.session.setImage(Face::Front, card.data(), card.size(), Panel::MainImage));
    ASSERT_TRUE(p.session.setImage(Face::Back, card.data(), card.size(), Panel::MainImage));
    p.sim.setRecordedPayload(8);
    p.sim.setStatusScript({0, 50, -1, -1});
    ASSERT_EQ(p.session.printExec(tavtest::kRealJobBudgetMs), 0);

    const std::shared_ptr<tavrel::PrintExecutionData> job = p.session.executionData();
    const std::string frames = p.frames();
    EXPECT_EQ(frames.rfind(kReserve + " T1 P", 0), 0u) << frames;
    EXPECT_EQ(frames.substr(frames.size() - kRelease.size()), kRelease);
    // Every block of the PRN went out, in order, as one frame each.
    tavrel::KelPrnFile copy;
    ASSERT_EQ(p.session.printTo(copy), 0);
    char* text = nullptr;
    char* data = nullptr;
    unsigned long length = 0;
    std::vector<std::string> blocks;
    while (copy.parse(&text, &data, &length))
        if (data)
            blocks.push_back(std::string(data, 6) + std::string(data + 6, std::min<unsigned long>(length - 6, 8)));
    EXPECT_EQ(p.sent('P'), blocks);
    std::size_t biggest = 0;
    for (const kelsim::Request& r : p.sim.requests())
        biggest = std::max<std::size_t>(biggest, r.length);
    EXPECT_EQ(biggest, 2662426u) << "a panel's transfer frame";
}

// ---- Two clients, and restores after wrong answers and lost links ----
// Suites of their own: their waits run beside the other suites.

namespace {

const std::string kCard = line("CARD_BEGIN") + block(kStartPrint) + line("CARD_END");

/// `frames` without its `n`th (from 0) frame that is `frame`.
std::string withoutFrame(const std::string& frames, const std::string& frame, int n)
{
    std::string out;
    std::size_t at = 0;
    for (int seen = 0; at <= frames.size();) {
        const std::size_t end = std::min(frames.find(' ', at), frames.size());
        const std::string word = frames.substr(at, end - at);
        if (word != frame || seen++ != n)
            out += (out.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out;
}

} // namespace

TEST(KelPrintSessionTwoClients, OneJobNeverRunsInsideTheOther)
{
    // Two handles print at once on a printer held by one reservation at a
    // time. A refused reservation ends the second job at once, having sent
    // nothing more (-11); one that comes once the first has released the
    // printer prints (0).
    Printer p(kCard);
    p.sim.setHoldsOneReservation(true);
    p.sim.setStatusScript({0, 1000, -1, -1}); // printing takes 1 s
    std::unique_ptr<KelConnection> other{openKel(p.sim.uri("?type=kelvora"))};
    ASSERT_TRUE(other);
    TestKelSession second(*other);
    second.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
    ASSERT_TRUE(second.setBlankImage(Face::Front));
    auto record = std::make_shared<tavtest::FakeJobRecord>();
    second.makeProcessor = [record] { return new KelJobProcessor(record, kCard); };
    p.sim.clearRequests();

    std::future<int> first = std::async(std::launch::async, [&p] { return p.session.printExec(tavtest::kAnsweredMs); });
    // The second starts once the first is printing.
    EXPECT_TRUE(tavtest::waitUntil([&p] { return !p.sent('P').empty(); }));
    const int laterRc = second.printExec(tavtest::kAnsweredMs);
    EXPECT_EQ(first.get(), 0);

    const std::string job = "=1 h h g T1 P( T60)+ h g =2";
    const std::string frames = p.frames();
    if (laterRc == TAVREL_RC_SESSION_EBUSY) {
        EXPECT_TRUE(std::regex_match(withoutFrame(frames, "=1", 1), std::regex(job))) << frames;
    } else {
        // Only a machine so loaded that the first job ended before the
        // second started lets the second print.
        EXPECT_EQ(laterRc, 0);
        EXPECT_TRUE(std::regex_match(frames, std::regex(job + " " + job))) << frames;
    }
    EXPECT_FALSE(p.sim.reserved());
}

TEST(KelPrintSessionRestores, AWrongAnswerIsNoSilence)
{
    // A block answered wrongly ends the job as a broken link would (-60),
    // but the printer answered: the restores get the waits of any exchange,
    // so an answer to the restore just past the short wait kept for a
    // printer gone quiet still gives the printer its own error management
    // back. The cases run at once, each on a printer of its own.
    struct Case {
        const char* name;
        std::function<void(KelPrinterSimulator&)> printer;
    };
    const std::vector<Case> cases = {
        {"another code", [](KelPrinterSimulator& s) { s.addFault({Fault::WrongCode, 'P', 'Q', 1}); }},
        {"3 bytes", [](KelPrinterSimulator& s) { s.addFault({Fault::ShortAnswer, 'P', 3, 1}); }},
        {"another lead byte",
         [](KelPrinterSimulator& s) {
             s.setReplyHook([](const kelsim::Request& r, const std::string& reply) {
                 return r.code == 'P' ? "\x1d" + reply.substr(1) : reply;
             });
         }},
    };
    struct Outcome {
        int rc = 0;
        std::string frames;
        int errorManagement = 0;
        bool reserved = true;
    };
    std::vector<std::future<Outcome>> runs;
    for (const Case& c : cases) {
        runs.push_back(std::async(std::launch::async, [&c] {
            Printer p(kCard);
            c.printer(p.sim);
            Fault late{Fault::Late, 'h', tavrel::KelPrintSession::kRestoreMs + 200, 1};
            late.skip = 2; // the job's own reads of the block
            p.sim.addFault(late);
            Outcome o;
            o.rc = p.session.printExec(tavtest::kAnsweredMs);
            o.frames = p.frames();
            o.errorManagement = p.sim.byte('h', 8);
            o.reserved = p.sim.reserved();
            return o;
        }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Outcome o = runs[i].get();
        EXPECT_EQ(o.rc, TAVREL_RC_PRINTER_ENOCOM);
        EXPECT_EQ(o.frames, kReserve + " T1 P " + kRelease);
        EXPECT_EQ(o.errorManagement, 1) << "the printer's error management restored";
        EXPECT_FALSE(o.reserved);
    }
}

TEST(KelPrintSessionRestores, ARestoreWhoseLinkIsResetIsTriedOnceMore)
{
    // A restore whose connection the printer resets is sent once more, on a
    // connection of its own, within the same wait; a printer left in the
    // application's error management or reserved is named in a warning line.
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        std::string restores; ///< the frames after the job
        bool restored;
    };
    const auto reset = [](char code, int skip, int times) {
        Fault f{Fault::Reset, code, 0, times};
        f.skip = skip;
        return f;
    };
    const std::vector<Case> cases = {
        {"read of the error management", {reset('h', 2, 1)}, "h h g =2", true},
        {"write of the error management", {reset('g', 1, 1)}, "h g h g =2", true},
        {"release", {reset('=', 1, 1)}, "h g =2 =2", true},
        {"every restore, every time", {reset('h', 2, -1), reset('=', 1, -1)}, "h h =2 =2", false},
    };
    tavtest::LogCapture log(TAVREL_LOG_WARNING);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printer p(kCard);
        for (const Fault& f : c.faults)
            p.sim.addFault(f);
        EXPECT_EQ(p.session.printExec(tavtest::kAnsweredMs), 0);
        EXPECT_EQ(p.frames(), kReserve + " T1 P T60 " + c.restores);
        EXPECT_EQ(p.sim.byte('h', 8), c.restored ? 1 : 0) << "the printer's own error management";
        EXPECT_EQ(p.sim.reserved(), !c.restored);
        const std::vector<std::string> lines = log.lines();
        const auto count = [&lines](const std::string& part) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&part](const std::string& l) { return l.find(part) != std::string::npos; });
        };
        EXPECT_EQ(count("was not given back"), c.restored ? 0 : 1);
        EXPECT_EQ(count("was not released"), c.restored ? 0 : 1);
    }
}
