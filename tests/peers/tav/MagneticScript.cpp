/*
 * Plays the magnetic encoder through the engine's handler, holding the card's three tracks, a copy
 * taken at "Smr" that the "Rmb" reads return, and writes queued by "Dm" that "Smw" puts on the
 * card. The constructor reports the encoder through a CFG bit before installing the handler, and
 * the destructor clears the handler. The test's accessors and handle share one mutex, and commands
 * that handle does not know are left to the engine.
 */
#include "peers/tav/MagneticScript.h"

#include <cstdlib>
#include <cstring>

namespace tavsim {

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

/// The track index (0 to 2) of a command's "<n>" at `at`; -1 for another number.
int trackAt(const std::string& cmd, std::size_t at)
{
    // "Pmt;2;5" at 4 gives 1 and "Rmb;3" gives 2, since the text may end after the digit; "Rmb;12"
    // gives -1.
    if (at >= cmd.size() || cmd[at] < '1' || cmd[at] > '3')
        return -1;
    if (at + 1 < cmd.size() && cmd[at + 1] != ';')
        return -1;
    return cmd[at] - '1';
}

} // namespace

MagneticScript::MagneticScript(TavPrinterEngine& engine, bool encoderFitted) : _engine(engine)
{
    _engine.setBit(CFG, 17, encoderFitted);
    _engine.setHandler([this](TavPrinterEngine&, const std::string& cmd) { return handle(cmd); });
}

MagneticScript::~MagneticScript()
{
    _engine.setHandler(nullptr);
}

void MagneticScript::setCard(int track, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    // Track 0 wraps to a huge index, so at() throws for it as for 4 and up.
    _card.at(static_cast<std::size_t>(track - 1)) = text;
}

std::string MagneticScript::card(int track) const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return _card.at(static_cast<std::size_t>(track - 1));
}

char MagneticScript::coercivity() const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return _coercivity;
}

void MagneticScript::setCoercivity(char c)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    _coercivity = c;
}

int MagneticScript::format(int track) const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return _formats.at(static_cast<std::size_t>(track - 1));
}

std::optional<std::string> MagneticScript::handle(const std::string& cmd)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    if (cmd == "Rmc;1")
        return std::string(1, _coercivity);
    if (startsWith(cmd, "Pmc;")) {
        // Exactly one letter after "Pmc;" is accepted.
        if (cmd.size() != 5 || (cmd[4] != 'a' && cmd[4] != 'h' && cmd[4] != 'l'))
            return std::string("ERROR PARAMETRES");
        _coercivity = cmd[4];
        return std::string("OK");
    }
    if (startsWith(cmd, "Pmt;")) {
        const int n = trackAt(cmd, 4);
        // The size check refuses "Pmt;1;" with no format, and a format that is not a number is
        // stored as 0.
        if (n < 0 || cmd.size() < 7)
            return std::string("ERROR PARAMETRES");
        _formats[static_cast<std::size_t>(n)] = std::atoi(cmd.c_str() + 6);
        return std::string("OK");
    }
    if (cmd == "Ss") {
        // Clears only the queued writes; the copy read at "Smr" stays.
        _pending = {};
        return std::string("OK");
    }
    if (cmd == "Smr") {
        // A copy, so a setCard after "Smr" changes nothing that "Rmb" returns until the next
        // "Smr".
        _read = _card;
        return std::string("OK");
    }
    if (startsWith(cmd, "Rmb;")) {
        const int n = trackAt(cmd, 4);
        if (n < 0)
            return std::string("ERROR PARAMETRES");
        const std::string& text = _read[static_cast<std::size_t>(n)];
        return text.empty() ? std::string("ERROR BLANK TRACK") : text;
    }
    if (startsWith(cmd, "Dm;")) {
        const int n = trackAt(cmd, 3);
        // "Dm;2" is refused, but "Dm;2;" queues an empty text, which blanks track 2 at "Smw".
        if (n < 0 || cmd.size() < 5)
            return std::string("ERROR PARAMETRES");
        _pending[static_cast<std::size_t>(n)] = cmd.substr(5);
        return std::string("OK");
    }
    if (cmd == "Smw") {
        // Only tracks queued since the last "Ss" or "Smw" are written; a second "Dm" on the same
        // track replaces the first.
        for (std::size_t n = 0; n < _pending.size(); ++n)
            if (_pending[n])
                _card[n] = *_pending[n];
        _pending = {};
        return std::string("OK");
    }
    return std::nullopt;
}

} // namespace tavsim
