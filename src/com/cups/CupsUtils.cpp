#include "src/com/cups/CupsUtils.h"

#include "src/com/cups/CupsLib.h"

#include <charconv>

namespace tavrel {

// Without CUPS (or with a CUPS library lacking a function used here) no queue
// is known: no queue owns a URI and none is printing.

std::string CupsUtils::findName(const std::string& uri)
{
    const CupsLib* lib = CupsLib::get();
    const CupsDestsHolder holder;
    const cups_dest_t* dests = holder.getDests();
    for (int i = 0; i < holder.getSize(); ++i) {
        std::string deviceUri;
        // A destination without a device URI owns no URI, not even "".
        if (lib->getOption(&dests[i], "device-uri", &deviceUri) && deviceUri == uri && dests[i].name)
            return dests[i].name;
    }
    return std::string();
}

bool CupsUtils::getState(const std::string& name, int* state)
{
    if (!state)
        return false;
    const CupsDestHolder holder(name);
    const cups_dest_t* dest = holder.getDest();
    if (!dest)
        return false;
    const CupsLib* lib = CupsLib::get();
    std::string text;
    const bool hasState = lib->getOption(dest, "printer-state", &text);
    return stateOf(hasState ? &text : nullptr, lib->option(dest, "printer-state-reasons"), state);
}

bool CupsUtils::stateOf(const std::string* printerState, const std::string& reasons, int* state)
{
    // A state that is not a decimal number counts as absent.
    int value = 0;
    bool present = false;
    if (printerState) {
        const std::string& text = *printerState;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        present = !text.empty() && ec == std::errc() && ptr == end;
    }
    if (present) {
        *state = value;
        if (value == 3)
            return true;
    } else {
        *state = 0;
    }
    if (reasons.find("offline-report") != std::string::npos)
        *state = -1;
    return present;
}

bool CupsUtils::hasRunningJob(const std::string& queue)
{
    int state = 0;
    return getState(queue, &state) && state == 4;
}

} // namespace tavrel
