// The print session of the second printer family. Its PRN is a sequence of
// checkpoint lines and binary command blocks: each block is written to the
// printer and its 6-byte answer read; the checkpoints "CARD_BEGIN" and
// "CARD_END" wait, polling the printer's status block, until the printer is
// ready for a card and until the card is printed.
//
// Every wait is bounded by the job's time-out: a printer that never becomes
// ready, or never stops printing, ends the job with TAVREL_RC_ETIMEOUT.
#pragma once

#include "src/print/PrintSession.h"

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

    explicit KelPrintSession(KelConnection& connection);
    ~KelPrintSession() override;

    /// One of the printer's built-in test cards (0, 1, any other): 0 when the
    /// printer acknowledges it, else -1.
    int printTestCard(int type) override;
    /// Reserves the printer, sends the job's PRN from its first item under
    /// the application's error management, and releases the printer: 0 or a
    /// negative return code (-11 when the printer cannot be reserved). The
    /// time-out (0: 30000 ms) bounds the waits for the printer.
    int printExec(int timeoutMs) override;
    /// The raster processor of the second family.
    tavprn::processor::IJobProcessor* getJobProcessor() const override;

    KelConnection& kelConnection() const;

    /// Walks the PRN from its read position to its end: 0, or the first
    /// failure (a wait's result, or the failed write or read of a block).
    int _processPrn(const PrnFile& prn, const Timeout& budget);
    /// Polls status byte 0 every 100 ms until IRDY: 0, -60 when the status
    /// cannot be read, -22 on MERR, -7 once the budget has run out.
    int waitForPrinterReady(const Timeout& budget);
    /// Polls the status block every 250 ms until MPRT clears: 0, -60 when
    /// the status cannot be read, -22 on MERR, -23 / -24 when a card waits to
    /// be inserted / taken out, -7 once the budget has run out.
    int waitForPrintingDone(const Timeout& budget);

private:
    int sendBlock(const char* data, std::size_t length);
};

} // namespace tavrel
