// The simulated printer's magnetic-stripe encoder: a card with three tracks,
// the coercivity ("Rmc;1", "Pmc;<a|h|l>"), the track formats ("Pmt;n;f"), and
// the two sequences: "Ss", then "Smr" (the card's tracks become readable)
// and "Rmb;n" for each track, or "Dm;n;text" for each track and "Smw" (the
// tracks sent are encoded on the card). A blank track reads as "ERROR BLANK
// TRACK"; other error texts are given per command with the engine's knobs
// (Step::text), which replace the reply but keep the command's effect.
// The encoder is reported by status flag 14 (CFG bit 17).
#pragma once

#include "peers/tav/TavPrinterEngine.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>

namespace tavsim {

class MagneticScript {
public:
    explicit MagneticScript(TavPrinterEngine& engine, bool encoderFitted = true);
    ~MagneticScript();
    MagneticScript(const MagneticScript&) = delete;
    MagneticScript& operator=(const MagneticScript&) = delete;

    /// The text encoded on track `track` (1 to 3) of the card; empty is blank.
    void setCard(int track, const std::string& text);
    std::string card(int track) const;
    char coercivity() const;
    void setCoercivity(char c);
    /// The format last set for track `track` (1 to 3); -1 before any.
    int format(int track) const;

private:
    std::optional<std::string> handle(const std::string& cmd);

    TavPrinterEngine& _engine;
    mutable std::mutex _mutex;
    char _coercivity = 'h';
    std::array<int, 3> _formats{{-1, -1, -1}};
    std::array<std::string, 3> _card;
    std::array<std::string, 3> _read;
    std::array<std::optional<std::string>, 3> _pending;
};

} // namespace tavsim
