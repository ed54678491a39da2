// A main-family transport over memory, answered by the simulated printer's
// engine without a socket: what the library writes for one exchange is handed
// to the engine at the next read, and the engine's reply bytes (text, NUL,
// filler, status block) come back as the read. Fast enough for thousands of
// exchanges per test; the engine's knobs craft the replies. The engine's
// capture is emptied at every exchange: a print job is seen through a
// PrintScript on the engine, which keeps each job; reply delays are skipped.
//
// Header only: it builds on the library's transport base, which the peers
// library itself does not link.
#pragma once

#include "peers/tav/TavPrinterEngine.h"
#include "src/com/io/TavConnectionIo.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

namespace tavsim {

class EngineIo : public tavrel::TavConnectionIo {
public:
    /// `query` as a transport URI gives it (e.g. "?modelId=35").
    explicit EngineIo(TavPrinterEngine& engine, const std::string& query = "")
        : TavConnectionIo("memory://printer" + query), _engine(engine)
    {
        ioSetSessionManagementOn(false);
    }

    /// No queue name: the printer has no configuration folder, nothing is cached.
    std::string name() override { return ""; }
    bool ioOpen() override { return true; }
    bool ioIsOpen() const override { return true; }
    void ioClose() override {}
    int ioSupportedFeatures() override { return 256; }
    int ioGetSynchroMode() const override { return 0; }

    int ioInternalWrite(const char* data, std::size_t size, int) override
    {
        _pending.append(data, size);
        return static_cast<int>(size);
    }

    int ioInternalRead(char* buf, std::size_t size, int) override
    {
        const Outcome outcome = _engine.handle(_pending);
        _pending.clear();
        // The engine keeps every exchange: forget them, loops run long.
        _engine.clear();
        if (outcome.action != Outcome::Reply || outcome.bytes.empty()) {
            ioSetStatus(buf, TAVREL_RC_PRINTER_ENOCOM);
            return TAVREL_RC_PRINTER_ENOCOM;
        }
        const std::size_t n = std::min(size, outcome.bytes.size());
        outcome.bytes.copy(buf, n);
        ioSetStatus(buf, static_cast<long>(n));
        return static_cast<int>(n);
    }

private:
    TavPrinterEngine& _engine;
    std::string _pending;
};

/// Makes the engine answer `command` with `text`.
inline void answer(TavPrinterEngine& engine, const std::string& command, const std::string& text)
{
    Step step;
    step.text = text;
    engine.setStep(command, step);
}

/// A reply with no text at all is no reply: the transport waits for one until
/// the command's time-out. Hostile loops leave such replies out.
inline bool hasText(const std::string& reply)
{
    return !reply.empty() && reply[0] != '\0';
}

/// A reply text as the transport hands it on: up to the NUL, within a reply
/// buffer of `capacity` bytes, trimmed of white space (one character kept).
inline std::string asReceived(const std::string& text, std::size_t capacity)
{
    std::string s = text.substr(0, std::min(text.find('\0'), capacity - 1));
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0;
    while (begin + 1 < s.size() && blank(s[begin]))
        ++begin;
    std::size_t end = s.size();
    while (end > begin + 1 && blank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

} // namespace tavsim
