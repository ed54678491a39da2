// An exported handle on the simulated printer of the second family.
#pragma once

#include "peers/kel/KelPrinterSimulator.h"
#include "tavrel/tavrel_kelvora.h"

#include <string>

namespace tavtest {

struct KelPrinter {
    kelsim::KelPrinterSimulator sim;
    tavrel_t* ctx = nullptr;

    explicit KelPrinter(const std::string& query = "?type=kelvora") { ctx = kelvora_open(sim.uri(query).c_str()); }
    ~KelPrinter() { kelvora_close(ctx); }
    KelPrinter(const KelPrinter&) = delete;
    KelPrinter& operator=(const KelPrinter&) = delete;

    /// The codes of the frames the printer received, in order.
    std::string codes() const
    {
        std::string s;
        for (const auto& r : sim.requests())
            s += r.code;
        return s;
    }
};

} // namespace tavtest
