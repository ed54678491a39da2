// Teaches a simulated main-family printer to restart on "Srs": it answers
// exactly "OK", goes on answering for a short spell, refuses connections for
// a while (its listener is closed, its session forgotten), then answers again. A printer without
// the script answers "Srs" with "OK" and never goes down.
#pragma once

#include "peers/tav/TavPrinterSimulator.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavsim {

/// How long a restart takes.
struct ResetTiming {
    int answeringMs = 300; ///< still answering after the reset command
    int downMs = 1500;     ///< refusing connections
};

class ResetScript {
public:
    using Timing = ResetTiming;

    /// Installs itself as the engine's handler (replacing any other).
    explicit ResetScript(TavPrinterSimulator& simulator, Timing timing = Timing{});
    /// Removes the handler, ends a restart in progress and leaves the printer up.
    ~ResetScript();
    ResetScript(const ResetScript&) = delete;
    ResetScript& operator=(const ResetScript&) = delete;

    /// Reset commands received.
    int resets() const;
    /// Exchanges the engine had captured when the printer went down and when
    /// it came back (the last restart); -1 until then.
    long exchangesAtDown() const;
    long exchangesAtUp() const;

private:
    void run();
    bool pause(int ms);

    TavPrinterSimulator& _simulator;
    const Timing _timing;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    int _resets = 0;
    int _pending = 0;
    bool _stopping = false;
    long _atDown = -1;
    long _atUp = -1;
    std::thread _thread;
};

} // namespace tavsim
