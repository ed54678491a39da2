// The restores after a print job on a printer reached directly: whatever the
// job's outcome, the printer gets its own error management back and its
// printer session (the second family's reservation) released. A printer that
// is still answering gets each restore within its full wait, as any exchange
// outside a job, also when it answered the job wrongly or the job ran out of
// time while it answered; one that has stopped answering (the job failed and
// its last exchange got no answer: a read that timed out, a link reset or
// refused) gets each within kQuietRestoreMs, so that the call ends soon after
// its time-out however the printer behaves. A restore whose link was reset or
// refused is tried once more on a fresh link within the same wait (a main-
// family release only when the link was lost before its command went out);
// a printer left reserved or in the application's error management is named
// in a warning line. A job whose read was cut short by its budget cannot
// tell a slow printer from a silent one: it counts as one that stopped
// answering.
#pragma once

#include "src/com/io/ConnectionIo.h"
#include "tavrel/tavrel_rc.h"

#include <functional>

namespace tavrel {

class Connection;
class Timeout;

namespace restores {

/// The longest wait of each restore after a job whose printer stopped answering.
inline constexpr int kQuietRestoreMs = 2500;

/// Whether a job that ended with `result` ended on a failed exchange (a
/// time-out or a lost link): the restores then start on a fresh link.
inline bool endedOnAFailedExchange(int result)
{
    return result == TAVREL_RC_ETIMEOUT || result == TAVREL_RC_PRINTER_ENOCOM;
}

/// Whether a job that ended with `result`, its last exchange having ended as
/// `last`, leaves a printer that has stopped answering.
inline bool printerStoppedAnswering(int result, ConnectionIo::ExchangeEnd last)
{
    return result < 0 && last != ConnectionIo::ExchangeEnd::Answered;
}

/// Runs `restore` with what is left of `wait` (at least 1 ms), and once more
/// when it failed on a link reset or refused while `wait` has time left and
/// `again` answers true (it says whether the restore may be sent again and
/// gives a link to try on): 0, or the last try's failure. `what` names the
/// restore in the debug line of the second try.
int tryOnceMore(const Connection& connection, const Timeout& wait, const char* what,
                const std::function<int(int ms)>& restore, const std::function<bool()>& again);

} // namespace restores
} // namespace tavrel
