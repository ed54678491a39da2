// The print session of the second printer family. Its PRN is a sequence of
// checkpoint lines and binary command blocks: each block is written to the
// printer and its 6-byte answer read; the checkpoints "CARD_BEGIN" and
// "CARD_END" wait, polling the printer's status block, until the printer is
// ready for a card and until the card is printed.
//
// The job's time-out is its budget: every exchange of the job (the
// reservation, the blocks and their answers, the status polls) takes what is
// left of it, at most its own 30 s; a step whose turn comes once it is spent
// is not tried, and a printer that never becomes ready, never stops printing
// or stops answering ends the job with TAVREL_RC_ETIMEOUT. Each block's
// answer must be a frame header of the block's own code (anything else ends
// the job as a broken link would, -60, though the printer answered); the
// bytes it announces are read and dropped. A reservation that the printer
// refuses (another client holds it) ends the job at once with -11. The
// restores after the job (the printer's error management, the reservation,
// also one whose answer was cut) are sent whatever the outcome, each within
// 30 s, or within kRestoreMs once the printer has stopped answering (see
// PrintRestores.h).
#pragma once

#include "src/print/PrintRestores.h"
#include "src/print/PrintSession.h"

#include <cstdint>

namespace tavrel {

class KelConnection;
class Timeout;

class KelPrintSession : public PrintSession {
public:
    /// Status polls of the two waits.
    static constexpr int kReadyPollMs = 100;
    static constexpr int kPrintingPollMs = 250;
    /// Each block write and each answer read waits at most this long.
    static constexpr int kBlockExchangeMs = 30000;
    /// The answer every command block gets.
    static constexpr std::size_t kAnswerSize = 6;
    /// The most bytes read and dropped after a block's answer, of those it
    /// announces.
    static constexpr std::size_t kMaxAnswerPayload = 64 * 1024;
    /// The longest wait of each restore after a job whose printer stopped
    /// answering: the error management, then the release of the reservation.
    static constexpr int kRestoreMs = restores::kQuietRestoreMs;

    explicit KelPrintSession(KelConnection& connection);
    ~KelPrintSession() override;

    /// One of the printer's built-in test cards (0, 1, any other): 0 when the
    /// printer acknowledges it, else -1.
    int printTestCard(int type) override;
    /// Reserves the printer, sends the job's PRN from its first item under
    /// the application's error management, and releases the printer: 0 or a
    /// negative return code (-11 when the printer cannot be reserved, -7 when
    /// the budget ran out first). The time-out (0: 30000 ms) is the job's
    /// budget.
    int printExec(int timeoutMs) override;
    /// The raster processor of the second family.
    tavprn::processor::IJobProcessor* getJobProcessor() const override;

    KelConnection& kelConnection() const;

    /// Walks the PRN from its read position to its end: 0, or the first
    /// failure (a wait's result, or the failed write or read of a block).
    int _processPrn(const PrnFile& prn, const Timeout& budget);
    /// Polls status byte 0 every 100 ms until IRDY: 0, -60 when the status
    /// cannot be read (or is not sent whole), -22 on MERR, -7 once the
    /// budget has run out.
    int waitForPrinterReady(const Timeout& budget);
    /// Polls the status block every 250 ms until MPRT clears: 0, -60 when
    /// the status cannot be read (or is not sent whole), -22 on MERR, -23 / -24 when a card waits to
    /// be inserted / taken out, -7 once the budget has run out.
    int waitForPrintingDone(const Timeout& budget);

    /// Whether the 6 bytes of `answer` answer `block`: a frame header (0x1C)
    /// with the block's code, announcing any length.
    static bool isBlockAnswer(const char* answer, const char* block, std::size_t length);

private:
    int sendBlock(const char* data, std::size_t length, const Timeout& budget);
    /// Reads and drops the bytes an answer announces, at most
    /// kMaxAnswerPayload, until the printer ends its answer: 0, or the failed
    /// read's code (-7 once the budget has run out).
    int dropAnswerPayload(uint32_t announced, const Timeout& budget);
};

} // namespace tavrel
