/*
 * Runs a restore with what is left of the wait, at least 1 ms, and repeats it once only when the
 * first try failed on a lost link.
 */
#include "src/print/PrintRestores.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/utils/Timeout.h"

#include <algorithm>

TAVREL_LOG_SOURCE("../../src/print/PrintRestores")

namespace tavrel::restores {

int tryOnceMore(const Connection& connection, const Timeout& wait, const char* what,
                const std::function<int(int ms)>& restore, const std::function<bool()>& again)
{
    const int rc = restore(std::max(1, wait.remainingMs()));
    // A second try needs all four: a failure, a last exchange that ended as LinkLost, time left,
    // and again() agreeing; any one missing hands back the first result.
    if (rc >= 0 || connection.io()->ioLastExchangeEnd() != ConnectionIo::ExchangeEnd::LinkLost ||
        wait.remainingMs() <= 0 || !again())
        return rc;
    TAV_LOG_DEBUG << what << ": the link was lost, once more on a fresh one";
    return restore(std::max(1, wait.remainingMs()));
}

} // namespace tavrel::restores
