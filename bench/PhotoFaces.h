// Photo-like card faces for the whole-card benchmarks: smooth colour
// gradients with soft shapes and grain, and a few lines of black text.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace tavbench {

/// A face of width x height pixels from `seed`: blue-green-red bytes in
/// bitmap row layout (rows padded to 32 bits, bottom-up).
inline std::string photo(unsigned width, unsigned height, uint32_t seed)
{
    const unsigned stride = (width * 3 + 3) / 4 * 4;
    std::string rows(std::size_t(stride) * height, '\0');
    std::mt19937 engine(seed);
    std::normal_distribution<double> grain(0.0, 4.0);
    const double cx = width * (0.3 + 0.4 * (seed % 3) / 2.0), cy = height * 0.5;
    const unsigned line = height / 27; // text lines of about 24 pixels at 300 dpi
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const double r = std::hypot(x - cx, y - cy) / width;
            const double channels[3] = {
                110 + 90 * std::sin(x * 0.004 * 1016 / width + seed) * std::cos(y * 0.006 * 648 / height),
                128 + 100 * std::exp(-6 * r * r) - 40 * r,
                90 + 140.0 * y / height + 20 * std::sin((x + y) * 0.01 * 1016 / width),
            };
            // Text in the lower fifth, left half: glyph cells of strokes.
            const unsigned row = y / line, cell = x / (line / 2 + 1);
            const bool text = y < height / 5 && x > width / 20 && x < width / 2 && row % 2 == 0 &&
                              ((cell * 2654435761u >> (y % line + x % 5)) & 3) == 0;
            for (int c = 0; c < 3; ++c) {
                const double v = text ? 2 : channels[c] + grain(engine);
                rows[std::size_t(y) * stride + 3 * x + c] = static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    return rows;
}

} // namespace tavbench
