// The print session of a main-family printer reached directly (USB, TCP, a
// driver queue). A job runs under printer session 2 and the application's
// error management, both taken for the whole job and given back in reverse
// order on every way out. Before the PRN is made the printer is brought in
// line with the job (session lifetime, printing mode, input tray, a Vostral's
// ribbon); the PRN then goes out in two parts around the card claim when the
// transport reads the status, else whole, followed by "Rfv" polls until the
// printer has answered the command queued behind it.
//
// Every step is given what remains of the job's budget; a step whose turn
// comes after the budget is spent answers -7 without sending anything. The
// locks' fixed waits (5 s for the session, 30 s for the error management)
// and the status reads' own time-out stay as they are.
#pragma once

#include "src/print/PrintSession.h"

#include <string>

namespace tavrel {

class Connection;
class TavConnection;
class TavHwStatus;
class PrnFile;

class TavPrintSession : public PrintSession {
public:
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
    /// 250 ms from a first read at once: 0, the failed read's code, or -7.
    static int waitClaimFlag(Connection& connection, bool wanted, int timeoutMs);

protected:
    // Each answers 0 or a negative code.
    int _syncPrinter(int timeoutMs, const TavHwStatus& status);
    int _updatePsid(std::string* batch, const TavHwStatus& status);
    int _updatePpmode(bool current);
    int _updateInputTray(std::string* batch);
    int _updateVx2Ribbon(std::string* batch);
    int _processPrn(const PrnFile& prn, int timeoutMs);

private:
    /// The job's value of a key: its forced setting, else its print setting
    /// (empty when neither). Drops the prepared job, as every settings use does.
    std::string _jobValue(tavsettings_key_e key);
};

} // namespace tavrel
