// The library's log of one test in a file of its own, read back line by line
// as "<priority>|<text>" with every address written as "PTR". Each test case
// runs in its own process, so the log switches it sets stay with it.
#pragma once

#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace tavtest {

class LogCapture {
public:
    explicit LogCapture(tavrel_log_e level = TAVREL_LOG_TRACE)
    {
        ::unsetenv("TAVREL_LOG_LEVEL");
        ::unsetenv("TAVREL_LOG_PATTERN");
        _tavrel_log_set_pattern("%l|%t");
        tavrel_log_set_path(_path.c_str());
        setLevel(level);
    }

    /// Changes the level; the lines of the change itself are dropped.
    void setLevel(tavrel_log_e level)
    {
        tavrel_log_set_level(level);
        lines();
    }

    /// The lines written since the last call.
    std::vector<std::string> lines()
    {
        static const std::regex address("0x[0-9A-F]{16}");
        const std::vector<std::string> all = readLines(_path);
        std::vector<std::string> fresh;
        for (std::size_t i = _seen; i < all.size(); ++i)
            fresh.push_back(std::regex_replace(all[i], address, "PTR"));
        _seen = all.size();
        return fresh;
    }

    /// The lines written since the last call that hold `part`.
    std::vector<std::string> linesWith(const std::string& part)
    {
        std::vector<std::string> out;
        for (std::string& l : lines())
            if (l.find(part) != std::string::npos)
                out.push_back(std::move(l));
        return out;
    }

    /// Everything written to the log so far.
    std::string text() const { return readAll(_path); }

    /// Whether one of the lines written since the last call is `line`.
    bool saw(const std::string& line)
    {
        for (const std::string& l : lines())
            if (l == line)
                return true;
        return false;
    }

private:
    TempDir _dir;
    std::string _path = _dir.file("tavrel.log");
    std::size_t _seen = 0;
};

} // namespace tavtest
