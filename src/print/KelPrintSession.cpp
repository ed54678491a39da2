#include "src/print/KelPrintSession.h"

#include "logging/LogSite.h"
#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "src/com/ErrorManagementLocker.h"
#include "src/com/KelConnection.h"
#include "src/com/io/KelConnectionIo.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/PrintRestores.h"
#include "src/print/PrnFile.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

TAVREL_LOG_SOURCE("../../src/print/KelPrintSession")

namespace tavrel {

namespace {

constexpr int kReserveWaitMs = 5000;
constexpr int kErrorManagementMs = 30000;
/// The release of the reservation, as outside a job.
constexpr int kReleaseMs = 30000;
constexpr std::size_t kDumpedCommandBytes = 32;
constexpr unsigned char kTestCardCode = 0x78;
constexpr unsigned char kFrameStart = 0x1C;

/// The test cards' frames: type 0, type 1, any other type.
constexpr char kTestCard0[] = {'\x1c', 'x', 0, 0, 0, 4, 'A', ',', 'U', '.'};
constexpr char kTestCard1[] = {'\x1c', 'x', 0, 0, 0, 2, 'X', '.'};
constexpr char kTestCardOther[] = {'\x1c', 'x', 0, 0, 0, 2, 'Y', '.'};

/// Whether a checkpoint line names `checkpoint`: its bytes, as many as the
/// line has but at most the name and its NUL, are those of the name. A line
/// that is a start of the name matches too.
template <std::size_t N>
bool namesCheckpoint(std::string_view line, const char (&checkpoint)[N])
{
    return std::memcmp(line.data(), checkpoint, std::min(line.size(), N)) == 0;
}

/// Sleeps `ms`, cut short to what is left of the budget.
void pause(int ms, const Timeout& budget)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(budget.remainingMs(), 0, ms)));
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/// The code of an exchange that failed with `rc`: -7 when the budget ran out
/// (the exchange was cut short by it, or not tried), else `rc`.
int failedWithin(const Timeout& budget, int rc)
{
    return budget.remainingMs() <= 0 ? TAVREL_RC_ETIMEOUT : rc;
}

/// Reads the first `length` bytes of the status block within the budget: 0,
/// or (after a pause of `pollMs`) -60 when it cannot be read (a block
/// shorter than `length` is none), -7 when the budget ran out, and -22 when
/// the printer reports an error.
int pollStatus(KelConnection& kel, KelStatusInfo2* info, std::size_t length, int pollMs, const char* wait,
               const Timeout& budget)
{
    const KelConnection::ExchangeDeadline within(kel, budget);
    int rc = TAVREL_RC_OK;
    std::size_t announced = 0;
    if (!kel.getPrinterStatusInfo2(info, length, &announced)) {
        TAV_LOG_ERROR << wait << ": the status cannot be read";
        rc = failedWithin(budget, TAVREL_RC_PRINTER_ENOCOM);
    } else if (announced < length) {
        // Bytes the printer did not send would read as "no error, not printing".
        TAV_LOG_ERROR << wait << ": the printer answered " << announced << " of the " << length << " status bytes";
        rc = TAVREL_RC_PRINTER_ENOCOM;
    } else if (info->status & KELVORA_STATUS_MERR) {
        TAV_LOG_ERROR << wait << ": the printer reports an error";
        rc = TAVREL_RC_PRINT_EMECHANICAL;
    }
    if (rc != 0)
        pause(pollMs);
    return rc;
}

} // namespace

KelPrintSession::KelPrintSession(KelConnection& connection) : PrintSession(connection) {}

KelPrintSession::~KelPrintSession() = default;

KelConnection& KelPrintSession::kelConnection() const
{
    return static_cast<KelConnection&>(_connection);
}

tavprn::processor::IJobProcessor* KelPrintSession::getJobProcessor() const
{
    using tavprn::processor::JobProcessorFactory;
    return JobProcessorFactory::build(JobProcessorFactory::Raw, tavprn::processor::raw::PrinterFamily::Kel);
}

int KelPrintSession::printExec(int timeoutMs)
{
    const Timeout budget(timeoutMs);
    KelConnection& kel = kelConnection();
    if (budget.remainingMs() <= 0) {
        TAV_LOG_ERROR << "printExec: no time left to reserve the printer";
        return TAVREL_RC_ETIMEOUT;
    }
    int result = TAVREL_RC_OK;
    bool inDoubt = false;
    std::optional<ErrorManagementLocker> errorManagement;
    {
        // Every exchange of the job, the reservation first, takes what is
        // left of the budget.
        const KelConnection::ExchangeDeadline within(kel, budget);
        if (kel.reservePrinter(0, kReserveWaitMs, false) != 0) {
            const bool spent = budget.remainingMs() <= 0;
            TAV_LOG_ERROR << "printExec: the printer cannot be reserved" << (spent ? ": no time left" : "");
            result = spent ? TAVREL_RC_ETIMEOUT : TAVREL_RC_SESSION_EBUSY;
            // A frame that went out unanswered may have reserved the printer:
            // it is released, as after any job. A refusal needs nothing.
            if (!kel.kelIo()->ioReservationInDoubt())
                return result;
            inDoubt = true;
        } else if (budget.remainingMs() <= 0) {
            TAV_LOG_ERROR << "printExec: no time left for the job";
            result = TAVREL_RC_ETIMEOUT;
        } else {
            const std::shared_ptr<PrintExecutionData> job = executionData();
            PrnFile* prn = job->wholePrn(result);
            if (prn != nullptr) {
                // Every print sends the whole job, a reprint of a cached job too.
                if (auto* readable = dynamic_cast<ReadablePrnFile*>(prn))
                    readable->rewind();
                errorManagement.emplace(kel, kErrorManagementMs);
                result = _processPrn(*prn, budget);
            }
        }
    }

    // The restores are sent whatever the outcome, each within the wait of
    // any exchange, or a short one when the printer has stopped answering
    // (a wrong answer is an answer). After an exchange that failed or was cut
    // short, each starts on a link of its own: the failure may have closed
    // the connection, or left a request unanswered on it. A link that cannot
    // be opened is not tried again; one reset or refused during a restore is
    // opened afresh once more within the restore's wait.
    const bool quiet = restores::printerStoppedAnswering(result, kel.kelIo()->ioLastExchangeEnd());
    const bool fresh = inDoubt || restores::endedOnAFailedExchange(result);
    bool reachable = true;
    const auto open = [&kel, &reachable] {
        reachable = reachable && (kel.isOpen() || kel.open());
        return reachable;
    };
    const auto reopen = [&kel, &reachable, &open, fresh] {
        if (fresh && reachable)
            kel.close();
        open();
    };
    if (errorManagement) {
        const Timeout wait(quiet ? kRestoreMs : kErrorManagementMs);
        const KelConnection::ExchangeDeadline within(kel, wait);
        reopen();
        const int restored =
            restores::tryOnceMore(kel, wait, "printExec: error management",
                                  [&errorManagement](int ms) { return errorManagement->restore(ms); }, open);
        if (restored < 0) {
            TAV_LOG_WARN << "printExec: the printer's own error management was not given back: the printer stays "
                            "in the application's error management";
        }
        errorManagement.reset();
    }
    const Timeout wait(quiet ? kRestoreMs : kReleaseMs);
    const KelConnection::ExchangeDeadline within(kel, wait);
    reopen();
    const int released = restores::tryOnceMore(kel, wait, "printExec: reservation",
                                                [&kel](int) { return kel.releasePrinter(false); }, open);
    if (released != 0)
        TAV_LOG_WARN << "printExec: the printer's reservation was not released: the printer may stay reserved";
    return result;
}

int KelPrintSession::_processPrn(const PrnFile& prn, const Timeout& budget)
{
    static constexpr char kCardBegin[] = "CARD_BEGIN";
    static constexpr char kCardEnd[] = "CARD_END";

    // Every exchange of the walk takes what is left of the budget.
    const KelConnection::ExchangeDeadline within(kelConnection(), budget);
    char* text = nullptr;
    char* data = nullptr;
    unsigned long length = 0;
    while (prn.parse(&text, &data, &length)) {
        if (data) {
            const int rc = sendBlock(data, length, budget);
            if (rc != 0)
                return rc;
            continue;
        }
        const std::string_view line(text, length);
        TAV_LOG_DEBUG << "_processPrn: checkpoint " << std::string(line);
        int rc = TAVREL_RC_OK;
        if (namesCheckpoint(line, kCardBegin)) {
            rc = waitForPrinterReady(budget);
            if (namesCheckpoint(line, kCardEnd))
                rc = waitForPrintingDone(budget);
        } else if (namesCheckpoint(line, kCardEnd)) {
            rc = waitForPrintingDone(budget);
        }
        if (rc != 0)
            return rc;
    }
    return TAVREL_RC_OK;
}

int KelPrintSession::sendBlock(const char* data, std::size_t length, const Timeout& budget)
{
    KelConnection& kel = kelConnection();
    const int sent = kel.exchangeWrite(data, length);
    if (sent < 0 || static_cast<std::size_t>(sent) != length) {
        TAV_LOG_ERROR << "_processPrn: block of " << length << " bytes not sent (" << sent << ")";
        return failedWithin(budget, sent < 0 ? sent : TAVREL_RC_PRINTER_ENOCOM);
    }
    // The answer may come in pieces (a USB read gives what has arrived).
    char answer[kAnswerSize] = {};
    std::size_t received = 0;
    int last = 0;
    while (received < sizeof answer) {
        last = kel.exchangeRead(answer + received, sizeof answer - received);
        if (last <= 0)
            break;
        received += static_cast<std::size_t>(last);
    }
    if (tavcore::logPasses(7)) {
        TAV_LOG_DEBUG << "_processPrn: sent " << length << " bytes:";
        tavcore::LogMessage("LibTavrel", 7, kLogSource, __LINE__)
            .dump("command=", data, std::min(length, kDumpedCommandBytes));
        TAV_LOG_DEBUG << "_processPrn: received:";
        tavcore::LogMessage("LibTavrel", 7, kLogSource, __LINE__).dump("rb=", answer, sizeof answer);
    }
    if (received == 0) {
        // Nothing came back: the link is lost, or the printer dropped the block.
        TAV_LOG_ERROR << "_processPrn: no answer to a block of " << length << " bytes (" << last << ")";
        return failedWithin(budget, last < 0 ? last : TAVREL_RC_PRINTER_ENOCOM);
    }
    if (received < kAnswerSize || !isBlockAnswer(answer, data, length)) {
        // Not the printer taking the block: the card must not pass for printed.
        TAV_LOG_ERROR << "_processPrn: the answer to a block of " << length << " bytes is not its frame ("
                      << received << " bytes)";
        return failedWithin(budget, TAVREL_RC_PRINTER_ENOCOM);
    }
    return dropAnswerPayload(KelConnection::announcedLength(answer), budget);
}

int KelPrintSession::dropAnswerPayload(uint32_t announced, const Timeout& budget)
{
    // Bytes the answer announces say nothing of the block; they are read so
    // that none of them is taken for the next answer.
    std::size_t left = std::min<std::size_t>(announced, kMaxAnswerPayload);
    if (announced > kMaxAnswerPayload) {
        TAV_LOG_WARN << "_processPrn: a block's answer announces " << announced << " bytes, the first "
                     << kMaxAnswerPayload << " are read";
    }
    char sink[4096];
    while (left > 0) {
        const int n = kelConnection().exchangeRead(sink, std::min(left, sizeof sink));
        if (n == 0)
            break; // the printer has ended its answer
        if (n < 0) {
            TAV_LOG_ERROR << "_processPrn: the rest of a block's answer cannot be read (" << n << ")";
            return failedWithin(budget, n);
        }
        left -= std::min(left, static_cast<std::size_t>(n));
    }
    return TAVREL_RC_OK;
}

bool KelPrintSession::isBlockAnswer(const char* answer, const char* block, std::size_t length)
{
    // A frame header that repeats the block's code; the length it announces
    // is not the block's.
    return static_cast<unsigned char>(answer[0]) == kFrameStart && (length < 2 || answer[1] == block[1]);
}

int KelPrintSession::waitForPrinterReady(const Timeout& budget)
{
    for (;;) {
        KelStatusInfo2 info{};
        if (const int rc = pollStatus(kelConnection(), &info, 1, kReadyPollMs, "waitForPrinterReady", budget))
            return rc;
        pause(kReadyPollMs, budget);
        if (info.status & KELVORA_STATUS_IRDY)
            return TAVREL_RC_OK;
        if (budget.remainingMs() <= 0) {
            TAV_LOG_ERROR << "waitForPrinterReady: the printer is not ready after " << budget.elapsedMs() << "ms";
            return TAVREL_RC_ETIMEOUT;
        }
    }
}

int KelPrintSession::waitForPrintingDone(const Timeout& budget)
{
    for (;;) {
        TAV_LOG_DEBUG << "_processPrn: waiting for printing to be done";
        KelStatusInfo2 info{};
        if (const int rc =
                pollStatus(kelConnection(), &info, sizeof info, kPrintingPollMs, "waitForPrintingDone", budget))
            return rc;
        pause(kPrintingPollMs, budget);
        if (info.cardWait == KELVORA_CARD_WAIT_INSERT) {
            TAV_LOG_ERROR << "waitForPrintingDone: the printer waits for a card to be inserted";
            return TAVREL_RC_PRINT_WAITCARDINSERT;
        }
        if (info.cardWait == KELVORA_CARD_WAIT_TAKE) {
            TAV_LOG_ERROR << "waitForPrintingDone: the printer waits for the card to be taken out";
            return TAVREL_RC_PRINT_WAITCARDEJECT;
        }
        if (!(info.status & KELVORA_STATUS_MPRT))
            return TAVREL_RC_OK;
        if (budget.remainingMs() <= 0) {
            TAV_LOG_ERROR << "waitForPrintingDone: the printer is still printing after " << budget.elapsedMs() << "ms";
            return TAVREL_RC_ETIMEOUT;
        }
    }
}

int KelPrintSession::printTestCard(int type)
{
    const char* frame = kTestCardOther;
    std::size_t size = sizeof kTestCardOther;
    if (type == 0) {
        frame = kTestCard0;
        size = sizeof kTestCard0;
    } else if (type == 1) {
        frame = kTestCard1;
        size = sizeof kTestCard1;
    }
    char reply[kAnswerSize] = {};
    const int n = kelConnection().sendCommand(frame, size, reply, sizeof reply, kBlockExchangeMs);
    if (n == static_cast<int>(kAnswerSize) && reply[0] == '\x1c' && static_cast<unsigned char>(reply[1]) == kTestCardCode)
        return TAVREL_RC_OK;
    TAV_LOG_ERROR << "printTestCard: test card " << type << " not acknowledged (" << n << " bytes)";
    return -1;
}

} // namespace tavrel
