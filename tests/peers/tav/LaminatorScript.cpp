/*
 * Answers the lamination commands through the engine's handler, keeping one map of read replies
 * for each of three slots: slot 0 takes the bare commands and slots 1 and 2 take those prefixed
 * "Clam;1;" or "Clam;2;". setModule fills a slot with a copy of the defaults, or empties it, and
 * sets the matching status bit for slots 1 and 2. handle picks the slot and answer turns the
 * command into a reply, writing settings back into the same map so that a later read returns them.
 * The test's calls and the handler share one mutex.
 */
#include "peers/tav/LaminatorScript.h"

#include <cstdlib>
#include <cstring>

namespace tavsim {

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares unequal, so it is never taken for a match.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

const std::map<std::string, std::string>& defaults()
{
    // Built once on first use; setModule copies it into a slot, so editing one module never
    // reaches the defaults or another module.
    static const std::map<std::string, std::string> values = {
        {"Rfv", "L2.01.07"},
        {"Rsn", "LM0012345"},
        {"Rcpu", "C7F3A9"},
        {"Rzp", "EU"},
        {"Rsa", "0"},
        {"Rco;ls", "1200"},
        {"Rco;ic", "640"},
        {"Rslam;1", "RV"},
        {"Ralt;1", "R"},
        {"Rs;T1", "8"},
        {"Rs;T2", "9"},
        {"Rtr;T", "160"},
        {"Repss;ss1", "10"},
        {"Repss;ss2", "11"},
        {"Repss;st1", "12"},
        {"Repss;st2", "13"},
        {"Rrt;label", "Clear Patch 1.0 Mil"},
        {"Rrt;zone", "EU"},
        {"Rrt;type", "500"},
        {"Rrt;ref", "LF-500-250"},
        {"Rrt;qty", "250"},
        {"Rrt;count", "120"},
        {"Rrt;date", "1600000000"},
        {"Rrt;tavsn", "FS0099"},
        {"Rrt;m3", "M3-77"},
        {"Rrt;k7", "B2020-37"},
    };
    return values;
}

} // namespace

LaminatorScript::LaminatorScript(TavPrinterEngine& engine) : _engine(engine)
{
    _engine.setHandler([this](TavPrinterEngine&, const std::string& cmd) { return handle(cmd); });
}

LaminatorScript::~LaminatorScript()
{
    _engine.setHandler(nullptr);
}

void LaminatorScript::setModule(int index, bool fitted)
{
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        // at() throws for an index outside 0 to 2 before any status bit changes.
        auto& module = _modules.at(static_cast<std::size_t>(index));
        if (fitted)
            module = defaults();
        else
            module.reset();
    }
    // setBit is called after the script's lock is released: the engine's handler takes that lock,
    // so taking the engine's lock under it is avoided.
    if (index == 1)
        _engine.setBit(EX1, 19, fitted);
    else if (index == 2)
        _engine.setBit(EX2, 23, fitted);
}

void LaminatorScript::setValue(int index, const std::string& read, const std::string& reply)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    auto& module = _modules.at(static_cast<std::size_t>(index));
    // A value set on an absent module is dropped and does not fit the module.
    if (module)
        (*module)[read] = reply;
}

std::string LaminatorScript::value(int index, const std::string& read) const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    const auto& module = _modules.at(static_cast<std::size_t>(index));
    // Both an absent module and an unknown read give an empty string.
    if (!module)
        return {};
    const auto it = module->find(read);
    return it == module->end() ? std::string() : it->second;
}

std::optional<std::string> LaminatorScript::handle(const std::string& cmd)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    if (startsWith(cmd, "Clam;")) {
        // Needs a digit at 5 and ';' at 6: "Clam;1;Rzp" gives 1, while "Clam;12;Rzp" gives 0 and
        // any non-digit gives something other than 1 or 2, so both are refused below.
        const std::size_t index = cmd.size() > 6 && cmd[6] == ';' ? static_cast<std::size_t>(cmd[5] - '0') : 0;
        if (index != 1 && index != 2)
            return std::string("ERROR CDE");
        auto& module = _modules[index];
        if (!module)
            return std::string("ERROR CDE");
        // Dropping "Clam;n;" hands the module its bare command; "Clam;1;" alone becomes an empty
        // lookup and gets "ERROR CDE".
        return answer(*module, cmd.substr(7));
    }
    // With no device module, every bare command is left to the engine.
    if (!_modules[0])
        return std::nullopt;
    std::string reply = answer(*_modules[0], cmd);
    // The device's own commands that a module does not know stay the printer's.
    if (reply == "ERROR CDE")
        return std::nullopt;
    return reply;
}

std::string LaminatorScript::answer(Values& module, const std::string& cmd)
{
    // The probe reads back the mode that "Pslam" stored under "Rslam;1".
    if (cmd == "Rslam")
        return module["Rslam;1"];
    if (startsWith(cmd, "Pepss;")) {
        // "Pepss;<key>;<value>"
        const std::size_t split = cmd.find(';', 6);
        if (split == std::string::npos)
            return "ERROR PARAMETRES";
        // atoi gives 0 for a non-number, so the range check refuses it; "Pepss;ss1;15" stores "15"
        // under "Repss;ss1", and any key is accepted, even one with no default.
        const int value = std::atoi(cmd.c_str() + split + 1);
        if (value < 1 || value > 20)
            return "ERROR PARAMETRES";
        module["Repss;" + cmd.substr(6, split - 6)] = std::to_string(value);
        return "OK";
    }
    if (startsWith(cmd, "Pslam;")) {
        // The mode is stored unchecked, an empty one included.
        module["Rslam;1"] = cmd.substr(6);
        return "OK";
    }
    if (cmd == "Palt;D" || cmd == "Palt;I") {
        module["Ralt;1"] = cmd == "Palt;D" ? "R" : "V";
        return "OK";
    }
    const auto it = module.find(cmd);
    // Anything else, setting commands not listed above included, is looked up as a read.
    return it == module.end() ? std::string("ERROR CDE") : it->second;
}

} // namespace tavsim
