// Simulated peers served by a process of their own, forked before the test
// starts any thread: the test's process then runs no other thread, and may
// fork children that use the library (see "Forking" in TestSupport.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavtest {

class PeerProcess {
public:
    /// Hands the test what it needs of the peers (their URIs, socket paths),
    /// one line each; it never returns: the peers then serve until the
    /// PeerProcess ends.
    using Publish = std::function<void(const std::vector<std::string>& values)>;

    /// Forks the peers' process (only from a process without other threads,
    /// as forkChild) and waits until it published. `start` runs there: it
    /// builds the peers, scripts them and calls `publish`. A `start` that
    /// throws or returns publishes nothing, and the process ends.
    explicit PeerProcess(const std::function<void(const Publish& publish)>& start);
    /// Ends the peers' process; a failure of the test when it had ended
    /// otherwise than through publish (a crash, a sanitizer's report).
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    /// Whether the peers published (and so are serving).
    bool ready() const { return _ready; }
    /// What the peers published; empty when they did not.
    const std::vector<std::string>& values() const { return _values; }
    /// Value `i` of what the peers published; "" past the end.
    const std::string& operator[](std::size_t i) const;

private:
    pid_t _pid = -1;
    int _control = -1; // its end closed: the peers' process ends
    bool _ready = false;
    std::vector<std::string> _values;
};

} // namespace tavtest
