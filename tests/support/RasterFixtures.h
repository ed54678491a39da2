// Small fixtures for raster processor tests: media of any size and a chain
// end that records whether it ran and answers as told.
//
//     MediaDefinition md = tavtest::media(300, 300, 16, 8); // 16 x 8 pixels
//     auto* tail = new tavtest::ChainTail;                  // owned by the chain
//     Convert8to7bitProcessor pack(tail);
//     ... EXPECT_TRUE(tail->ran);
#pragma once

#include "rasterprocessor/gprocessor/DataProcessor.h"
#include "rasterprocessor/graphic/MediaDefinition.h"

namespace tavtest {

inline tavprn::processor::raw::graphic::MediaDefinition media(uint32_t dpiX, uint32_t dpiY, uint32_t crWidth,
                                                              uint32_t crHeight)
{
    tavprn::processor::raw::graphic::MediaDefinition m;
    m.setResolution(dpiX, dpiY, crWidth, crHeight);
    return m;
}

struct ChainTail final : tavprn::processor::raw::gprocessor::GenericCompositeProcessor {
    explicit ChainTail(bool answer = true) : GenericCompositeProcessor(nullptr), answer(answer) {}
    bool _process(IGDataManager*, IGDataMemoryManager*, MediaDefinition*) override
    {
        ran = true;
        return answer;
    }
    const char* getName() const override { return "ChainTail"; }
    bool ran = false;
    bool answer;
};

} // namespace tavtest
