/*
 * Writes an executable shell script into the folder that saves its arguments and environment,
 * appends one line per run and then sleeps or exits with the given status. The arguments are
 * written to a temporary file and moved into place last, so ran() only sees them once the env and
 * runs files are written. The other accessors read those files back.
 */
#include "peers/service/EscalationStandIn.h"

#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace tavtest {

EscalationStandIn::EscalationStandIn(const std::string& folder, int exitStatus, int sleepSeconds)
    : _folder(folder), _program(folder + "/escalate")
{
    std::ofstream out(_program, std::ios::trunc);
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << _folder << "/args.tmp'\n"
        << "/usr/bin/env > '" << _folder << "/env'\n"
        << "echo \"$*\" >> '" << _folder << "/runs'\n"
        << "mv '" << _folder << "/args.tmp' '" << _folder << "/args'\n";
    if (sleepSeconds > 0)
        out << "exec /bin/sleep " << sleepSeconds << "\n";
    out << "exit " << exitStatus << "\n";
    out.close();
    if (!out || ::chmod(_program.c_str(), 0700) != 0)
        throw std::runtime_error("EscalationStandIn: cannot write " + _program);
}

bool EscalationStandIn::ran() const
{
    return exists(_folder + "/args");
}

std::vector<std::string> EscalationStandIn::arguments() const
{
    return readLines(_folder + "/args");
}

std::vector<std::string> EscalationStandIn::environment() const
{
    return readLines(_folder + "/env");
}

std::vector<std::string> EscalationStandIn::runs() const
{
    return readLines(_folder + "/runs");
}

void EscalationStandIn::reset() const
{
    ::unlink((_folder + "/runs").c_str());
    ::unlink((_folder + "/args").c_str());
    ::unlink((_folder + "/env").c_str());
}

} // namespace tavtest
