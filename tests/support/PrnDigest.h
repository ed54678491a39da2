// What PRN digests are taken of: design bitmaps made from seeds with integers
// only (a colour background, white margins, black and near-black text-like
// runs of every length, whole black rows and columns), the PRN with its clock
// masked, its FNV-1a digest, and its items one per line with the digest of
// every binary block (what to compare with a run of the former code when a
// digest moves).
//
//     std::string rows = tavtest::cardRows(1016, 648, 24, 7);
//     EXPECT_EQ(tavtest::digestOf(tavtest::withoutClock(prn)), 0x0d059c5eebd6488aull)
//         << tavtest::itemsOf(PrinterFamily::Tav, tavtest::withoutClock(prn));
#pragma once

#include "rasterprocessor/processor/PrinterFamily.h"
#include "support/BitmapFiles.h"
#include "support/FaceFixtures.h"

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tavtest {

/// A design bitmap of width x height pixels at 24 or 1 bits, bottom-up rows
/// padded to 32 bits, made from `seed`.
inline std::string cardRows(uint32_t width, uint32_t height, unsigned bits, uint32_t seed)
{
    const uint32_t stride = bmpStride(width, bits);
    std::string rows(std::size_t(stride) * height, '\0');
    std::mt19937 engine(seed);
    const auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
    // Text blocks: rectangles where pixels are black in runs.
    struct Block {
        uint32_t x0, y0, x1, y1, kind;
    };
    std::vector<Block> blocks;
    for (int i = 0; i < 12; ++i) {
        const uint32_t x0 = rng() % width, y0 = rng() % height;
        blocks.push_back({x0, y0, x0 + 8 + rng() % (width / 4 + 1), y0 + 4 + rng() % (height / 6 + 1), rng() % 3});
    }
    const uint32_t blackRow = height / 3 + seed % 7, blackColumn = width / 2 + seed % 11;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t run = 0;
        bool black = false;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t noise = rng();
            // Ink amounts, 0 none, 255 full: a background of gradients.
            uint32_t ink[3] = {(x * 200 / width + (noise & 7)) & 0xFF, (y * 230 / height + ((noise >> 3) & 15)) & 0xFF,
                               ((x + 2 * y) * 150 / (width + 2 * height) + 40 * (seed & 1)) & 0xFF};
            if (x < width / 24 || y < height / 20 || (x > width * 3 / 4 && y > height * 4 / 5))
                ink[0] = ink[1] = ink[2] = 0; // white margins and a white corner
            if (run == 0) {
                black = !black;
                run = 1 + ((noise >> 8) % (black ? 9 : 23));
            }
            --run;
            for (const Block& b : blocks) {
                if (x < b.x0 || x >= b.x1 || y < b.y0 || y >= b.y1)
                    continue;
                if (b.kind == 0 && black) // pure black runs
                    ink[0] = ink[1] = ink[2] = 255;
                else if (b.kind == 1 && black) // near black and dark
                    ink[0] = ink[1] = ink[2] = 196 + ((noise >> 12) % 60);
                else if (b.kind == 2 && ((x / 3 + y / 2) & 1)) // flat colour checks
                    ink[0] = 255, ink[1] = 255, ink[2] = (noise >> 16) & 0xFF;
            }
            if (y == blackRow || x == blackColumn || x + 1 == width)
                ink[0] = ink[1] = ink[2] = 255;
            if (bits == 24) {
                char* p = rows.data() + std::size_t(y) * stride + 3 * x;
                // Blue, green, red: 255 - Y, 255 - M, 255 - C.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<char>(255 - ink[c]);
            } else if ((ink[0] + ink[1] + ink[2]) / 3 < 128) {
                rows[std::size_t(y) * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8)); // 1 is white
            }
        }
    }
    return rows;
}

/// FNV-1a, 64 bits.
inline uint64_t digestOf(const std::string& bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

/// The PRN with the calendar time of every ESC "Ppws;" digits CR as T.
inline std::string withoutClock(std::string prn)
{
    static const std::string kClock = "\x1BPpws;";
    for (std::size_t at = prn.find(kClock); at != std::string::npos; at = prn.find(kClock, at + 1)) {
        const std::size_t from = at + kClock.size();
        std::size_t to = from;
        while (to < prn.size() && prn[to] >= '0' && prn[to] <= '9')
            ++to;
        if (to > from && to < prn.size() && prn[to] == '\r')
            prn.replace(from, to - from, "T");
    }
    return prn;
}

/// The items of the PRN, one line each, with the digest of every binary block.
inline std::string itemsOf(tavprn::processor::raw::PrinterFamily::PrinterFamilyName family, const std::string& prn)
{
    const PrnStream stream =
        family == tavprn::processor::raw::PrinterFamily::Tav ? readTavPrn(prn) : readKelPrn(prn);
    const std::vector<std::string> shown = summary(stream);
    std::ostringstream out;
    for (std::size_t i = 0; i < stream.items.size(); ++i) {
        out << "  " << shown[i];
        const auto kind = stream.items[i].kind;
        if (kind == PrnItem::Kind::Binary || kind == PrnItem::Kind::Block)
            out << " " << stream.items[i].bytes.size() << " bytes, digest 0x" << std::hex
                << digestOf(stream.items[i].bytes) << std::dec;
        out << "\n";
    }
    if (!stream.ok())
        out << "  " << stream.error << "\n";
    return out.str();
}

} // namespace tavtest
