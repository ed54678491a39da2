/*
 * Restarts the printer on "Srs": the handler answers "OK", counts the reset and wakes a worker
 * thread, which plays each pending reset in turn. It waits answeringMs, takes the simulator down
 * and clears the session, waits downMs and brings it back up, recording the engine's exchange
 * count at each edge. The mutex guards the counters and the stop flag, and _wake wakes the worker
 * on a new reset or a stop.
 */
#include "peers/tav/ResetScript.h"

#include <chrono>
#include <optional>
#include <string>

namespace tavsim {

ResetScript::ResetScript(TavPrinterSimulator& simulator, Timing timing) : _simulator(simulator), _timing(timing)
{
    _thread = std::thread([this] { run(); });
    _simulator.engine().setHandler([this](TavPrinterEngine&, const std::string& cmd) -> std::optional<std::string> {
        if (cmd != "Srs")
            return std::nullopt;
        {
            const std::lock_guard lock(_mutex);
            ++_resets;
            // Resets are counted, not flagged: two "Srs" before the first restart ends give two
            // restarts back to back.
            ++_pending;
        }
        _wake.notify_all();
        return std::string("OK");
    });
}

ResetScript::~ResetScript()
{
    // Removing the handler first keeps any new reset from being queued while the worker stops.
    _simulator.engine().setHandler(nullptr);
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
    // Called after the join, so a printer stopped while down is left listening.
    _simulator.up();
}

int ResetScript::resets() const
{
    const std::lock_guard lock(_mutex);
    return _resets;
}

long ResetScript::exchangesAtDown() const
{
    const std::lock_guard lock(_mutex);
    return _atDown;
}

long ResetScript::exchangesAtUp() const
{
    const std::lock_guard lock(_mutex);
    return _atUp;
}

bool ResetScript::pause(int ms)
{
    std::unique_lock lock(_mutex);
    // False only when woken by a stop; a reset that arrives during the pause does not cut it
    // short.
    return !_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stopping; });
}

void ResetScript::run()
{
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            // A stop wins over pending resets, which are then never played.
            _wake.wait(lock, [this] { return _stopping || _pending > 0; });
            if (_stopping)
                return;
            --_pending;
        }
        if (!pause(_timing.answeringMs))
            return;
        _simulator.down();
        // A restarted printer has forgotten its session: a release that
        // came too late (a slow client) leaves none behind.
        _simulator.engine().setSession(0);
        // The engine's lock is never taken under ours (its handler takes ours).
        const long atDown = static_cast<long>(_simulator.engine().count());
        {
            const std::lock_guard lock(_mutex);
            _atDown = atDown;
        }
        if (!pause(_timing.downMs))
            return;
        // Counted before listening, so that every later exchange follows.
        const long atUp = static_cast<long>(_simulator.engine().count());
        {
            const std::lock_guard lock(_mutex);
            _atUp = atUp;
        }
        _simulator.up();
    }
}

} // namespace tavsim
