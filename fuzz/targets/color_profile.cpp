// Colour profiles from outside (a job's file or bundle): the bytes as the
// output profile of the colour profile processor, over a small face with
// padded rows, for both rendering intents. Whatever the bytes, the answer is
// a refusal that leaves the raster exactly as it was, or a conversion that
// leaves the row padding alone; nothing is read past the profile.
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"
#include "rasterprocessor/log/InternalLog.h"

#include <vector>

using tavprn::processor::raw::gprocessor::ColorProfileProcessor;

TAVREL_FUZZ_TARGET(data, size)
{
    tavprn::log::InternalLog::disable();
    if (size == 0 || size > (1u << 20))
        return;
    constexpr unsigned kWidth = 5;
    constexpr unsigned kHeight = 3;
    const auto stride = static_cast<std::size_t>(ColorProfileProcessor::stride(kWidth));
    std::vector<unsigned char> original(stride * kHeight);
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<unsigned char>(i * 37 + 11);
    std::vector<unsigned char> profile(data, data + size);
    for (auto intent : {ColorProfileProcessor::Perceptual, ColorProfileProcessor::Saturation}) {
        std::vector<unsigned char> raster = original;
        ColorProfileProcessor processor;
        processor.setOutputProfile(profile.data(), static_cast<unsigned>(profile.size()));
        processor.setRendering(intent);
        unsigned char* bytes = raster.data();
        if (!processor.process(&bytes, static_cast<unsigned>(raster.size()), kWidth, kHeight)) {
            FUZZ_CHECK(raster == original);
            continue;
        }
        for (unsigned row = 0; row < kHeight; ++row)
            for (std::size_t i = kWidth * 3; i < stride; ++i)
                FUZZ_CHECK_EQ(raster[row * stride + i], original[row * stride + i]);
    }
}
