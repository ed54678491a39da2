// The print session of a main-family printer reached directly (USB, TCP, a
// driver queue). A job runs under printer session 2 and the application's
// error management, both taken for the whole job and given back in reverse
// order on every way out. Before the PRN is made the printer is brought in
// line with the job (session lifetime, printing mode, input tray, a Vostral's
// ribbon); the PRN then goes out in two parts around the card claim when the
// transport reads the status, else whole, followed by "Rfv" polls until the
// printer has answered the command queued behind it.
//
// Every step is given what remains of the job's budget, at most its own wait
// (30 s for the error-management switch, the status reads and "Ppmode"); a
// step whose turn comes after the budget is spent answers -7 without sending
// anything. The reservation of the printer session keeps its own fixed waits
// (see TavConnectionIo::ioInternalReservePrinter), also past the budget: a
// job whose budget they spent has left a printer that answered. Another
// client's job holding the printer keeps this one out (-11 once the 5 s wait
// for it ends). The claim waits stop at a printer that shows an error or
// waits for its user. The restores after the job are sent whatever its
// outcome, each within its own wait (see ErrorManagementLocker and
// SessionLocker), or within kRestoreMs once the printer has stopped answering
// (see PrintRestores.h): a job that the printer stalls once reserved ends
// within its budget, the reservation and twice that.
#pragma once

#include "src/print/PrintRestores.h"
#include "src/print/PrintSession.h"

#include <string>

namespace tavrel {

class Connection;
class TavConnection;
class TavHwStatus;
class PrnFile;

class TavPrintSession : public PrintSession {
public:
    /// The longest wait of each restore after a job whose printer stopped
    /// answering: the printer's own error management, then the release of
    /// the printer session.
    static constexpr int kRestoreMs = restores::kQuietRestoreMs;

    explicit TavPrintSession(TavConnection& connection);
    ~TavPrintSession() override;

    /// The printer's own test card: "St" for type 0, "Stt" for any other; 0
    /// when the printer answers exactly "OK", else -1.
    int printTestCard(int type) override;
    /// Prints the job within `timeoutMs` (0: 30000): 0 or a negative code.
    int printExec(int timeoutMs) override;
    /// The main family's raster processor.
    tavprn::processor::IJobProcessor* getJobProcessor() const override;

    TavConnection& tavConnection() const;

    /// Reads the status until the claim flag (INF bit 31) is `wanted`, every
    /// 250 ms from a first read at once that goes to the printer: 0, the
    /// failed read's code, -21 or -22 at the first status that shows a needed
    /// user action or an error, or -7.
    static int waitClaimFlag(Connection& connection, bool wanted, int timeoutMs);

protected:
    // Each answers 0 or a negative code.
    int _syncPrinter(int timeoutMs, const TavHwStatus& status);
    int _updatePsid(std::string* batch, const TavHwStatus& status);
    int _updatePpmode(bool current, int timeoutMs);
    int _updateInputTray(std::string* batch);
    int _updateVx2Ribbon(std::string* batch);
    int _processPrn(const PrnFile& prn, int timeoutMs);

private:
    /// The job's value of a key: its forced setting, else its print setting
    /// (empty when neither). Drops the prepared job, as every settings use does.
    std::string _jobValue(tavsettings_key_e key);
};

} // namespace tavrel
