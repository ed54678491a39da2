// A stand-in for the privilege-escalation program: a script in a test folder
// that records its arguments and environment, optionally sleeps, and exits
// with a chosen status.
#pragma once

#include <string>
#include <vector>

namespace tavtest {

class EscalationStandIn {
public:
    /// Writes the script into `folder`.
    EscalationStandIn(const std::string& folder, int exitStatus, int sleepSeconds = 0);

    /// Absolute path of the script.
    const std::string& program() const { return _program; }
    /// Whether it ran since the last `reset`.
    bool ran() const;
    /// The arguments of its last run, one per element.
    std::vector<std::string> arguments() const;
    /// The environment of its last run ("NAME=value" lines).
    std::vector<std::string> environment() const;
    /// One line per run since the last `reset`: the arguments joined by blanks.
    std::vector<std::string> runs() const;
    /// Forgets the last run.
    void reset() const;

private:
    std::string _folder;
    std::string _program;
};

} // namespace tavtest
