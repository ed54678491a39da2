// The raster processor's log lines of one test, caught on standard error.
//
// The capture switches the log on at the given level (so the driver's
// configuration file is never read), sends descriptor 2 into a file of its own
// temporary folder and puts it back when destroyed. Lines are read back
// without their CR LF. Each test case runs in its own process, so the
// switches it sets stay with it. Tests of the log file and the configuration
// file run inside `tavtest::inPrivateRoot` instead (PrivateRoot.h).
#pragma once

#include "rasterprocessor/log/InternalLog.h"
#include "support/TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tavtest {

class PrnLogCapture {
public:
    explicit PrnLogCapture(tavprn::log::LogType level = tavprn::log::Trace)
    {
        tavprn::log::InternalLog::enable();
        tavprn::log::InternalLog::setLogLevel(level);
        _saved = ::dup(2);
        const int fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~PrnLogCapture()
    {
        if (_saved >= 0) {
            ::dup2(_saved, 2);
            ::close(_saved);
        }
    }
    PrnLogCapture(const PrnLogCapture&) = delete;
    PrnLogCapture& operator=(const PrnLogCapture&) = delete;

    /// The lines written since the last call, without "\r".
    std::vector<std::string> lines()
    {
        const std::vector<std::string> all = readLines(_path);
        std::vector<std::string> fresh;
        for (std::size_t i = _seen; i < all.size(); ++i) {
            std::string line = all[i];
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            fresh.push_back(line);
        }
        _seen = all.size();
        return fresh;
    }

    /// The lines written since the last call that hold `part`.
    std::vector<std::string> linesWith(const std::string& part)
    {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            if (l.find(part) != std::string::npos)
                out.push_back(l);
        return out;
    }

    /// Everything written so far, as bytes.
    std::string text() const { return readAll(_path); }

private:
    TempDir _dir;
    std::string _path = _dir.file("stderr");
    int _saved = -1;
    std::size_t _seen = 0;
};

} // namespace tavtest
