// The simulated printer's lamination modules: the device itself (index 0,
// commands as they are) and up to two modules behind the printer (commands
// prefixed "Clam;1;" or "Clam;2;", reported by status flags 43, EX1 bit 19,
// and 46, EX2 bit 23). Each module answers the reads of its description and
// film ("Rfv", "Rsn", "Rcpu", "Rzp", "Rsa", "Rco;ls", "Rco;ic", "Rslam;1",
// "Ralt;1", "Rs;T1", "Rs;T2", "Rtr;T", "Repss;<key>", "Rrt;<field>"), the
// validity probe "Rslam", and the settings "Pepss;<key>;<1-20>",
// "Pslam;<mode>" and "Palt;<D|I>". A command for a module that is not there
// gets "ERROR CDE". A delay or another reply on one command is set with the
// engine's knobs, keyed by the whole command ("Clam;1;Rzp").
#pragma once

#include "peers/tav/TavPrinterEngine.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavsim {

class LaminatorScript {
public:
    /// No module at first.
    explicit LaminatorScript(TavPrinterEngine& engine);
    ~LaminatorScript();
    LaminatorScript(const LaminatorScript&) = delete;
    LaminatorScript& operator=(const LaminatorScript&) = delete;

    /// Fits (or removes) module `index` (0 the device itself, 1 or 2 behind
    /// the printer, with its status flag), with the default values.
    void setModule(int index, bool fitted);
    /// The reply of module `index` to a read command ("Rfv", "Rrt;date"...).
    void setValue(int index, const std::string& read, const std::string& reply);
    std::string value(int index, const std::string& read) const;

private:
    using Values = std::map<std::string, std::string>;

    std::optional<std::string> handle(const std::string& cmd);
    std::string answer(Values& module, const std::string& cmd);

    TavPrinterEngine& _engine;
    mutable std::mutex _mutex;
    std::array<std::optional<Values>, 3> _modules;
};

} // namespace tavsim
