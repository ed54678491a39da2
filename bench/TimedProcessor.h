// Shared by the print benchmarks: a job processor that times the real raster
// processor from inside (every call and its deletion).
#pragma once

#include "rasterprocessor/processor/IJobProcessor.h"

#include <chrono>
#include <memory>
#include <string>

namespace tavbench {

using tavprn::bundle::Bundle;

/// Time spent inside the raster processor, summed over every call.
inline double processorSeconds = 0;

struct Timed {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Timed() { processorSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

/// Forwards to the real processor and times it.
class TimedProcessor : public tavprn::processor::IJobProcessor {
public:
    explicit TimedProcessor(tavprn::processor::IJobProcessor* real) : _real(real) {}
    ~TimedProcessor() override
    {
        Timed t;
        _real.reset();
    }
    int initialize(tavprn::writer::IWriter<unsigned char*>* w) override { Timed t; return _real->initialize(w); }
    int processNewFace() override { Timed t; return _real->processNewFace(); }
    int setOptions(Bundle* b) override { Timed t; return _real->setOptions(b); }
    int setDefaultOptions(std::string* s) override { Timed t; return _real->setDefaultOptions(s); }
    int setBitmap(Bundle* b) override { Timed t; return _real->setBitmap(b); }
    int setOverlay(Bundle* b) override { Timed t; return _real->setOverlay(b); }
    int setBlack(Bundle* b) override { Timed t; return _real->setBlack(b); }
    int setSilver(Bundle* b) override { Timed t; return _real->setSilver(b); }
    int setUv(Bundle* b) override { Timed t; return _real->setUv(b); }
    int addMagneticData(Bundle* b) override { Timed t; return _real->addMagneticData(b); }
    int addPassthroughData(Bundle* b) override { Timed t; return _real->addPassthroughData(b); }
    int addTextRectangle(Bundle* b) override { Timed t; return _real->addTextRectangle(b); }
    int setPublicDevMode(Bundle* b) override { Timed t; return _real->setPublicDevMode(b); }
    int setColorProfile(Bundle* b) override { Timed t; return _real->setColorProfile(b); }

private:
    std::unique_ptr<tavprn::processor::IJobProcessor> _real;
};

} // namespace tavbench
