// The restores after a print job on a printer reached directly: whatever the
// job's outcome, the printer gets its own error management back and its
// printer session (the second family's reservation) released. A printer that
// is still answering gets each restore within its full wait, as any exchange
// outside a job; one that has stopped answering (the job ended on a time-out
// or a lost link) gets each within kQuietRestoreMs, so that the call ends
// soon after its time-out however the printer behaves.
#pragma once

#include "tavrel/tavrel_rc.h"

namespace tavrel::restores {

/// The longest wait of each restore after a job whose printer stopped answering.
inline constexpr int kQuietRestoreMs = 2500;

/// Whether a job that ended with `result` leaves a printer that has stopped
/// answering: its last exchange ran out of time or lost the link.
inline bool printerStoppedAnswering(int result)
{
    return result == TAVREL_RC_ETIMEOUT || result == TAVREL_RC_PRINTER_ENOCOM;
}

} // namespace tavrel::restores
