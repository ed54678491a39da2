// A panel device for raster-operation tests: a W x H grid of (Y, M, C) inks
// in card coordinates, no layout of its own, so that a test reads what an
// operation wrote at (x, y) without a data manager in between. It follows the
// device rules the operations rely on (one reused pixel object for
// getPixel(x, y), coordinates outside the grid refused: a refused read leaves
// the pixel as it was, a refused write changes nothing), counts the writes it
// accepts and the ones it refuses, and may go without a medium.
//
//     tavtest::GridDevice source(4, 3);
//     source.put(1, 2, {255, 255, 255});
//     ... EXPECT_EQ(target.ink(1, 2), (tavtest::Ink{255, 255, 255}));
#pragma once

#include "rasterprocessor/workflow/IGDataSupervisor.h"

#include <array>
#include <vector>

namespace tavtest {

using Ink = std::array<unsigned char, 3>;

class GridDevice final : public tavprn::processor::raw::workflow::IGDataSupervisor {
public:
    GridDevice(uint32_t width, uint32_t height, bool withMedia = true)
        : _width(width), _height(height), _inks(std::size_t{width} * height, Ink{0, 0, 0}), _withMedia(withMedia)
    {
        _media.setResolution(300, 300, width, height);
    }

    Ink ink(int x, int y) const { return _inks[index(x, y)]; }
    void put(int x, int y, Ink ink) { _inks[index(x, y)] = ink; }
    void fill(Ink ink) { _inks.assign(_inks.size(), ink); }
    const std::vector<Ink>& inks() const { return _inks; }
    int writes() const { return _writes; }
    int refusedWrites() const { return _refused; }
    void setOptions(tavprn::processor::raw::option::IGDataOptions* options) { _options = options; }

    tavprn::processor::raw::option::IGDataOptions* getIGDataOptions() override { return _options; }
    tavprn::processor::raw::output::IGDataOutputBuilder* getIGDataOutputBuilder() override { return nullptr; }
    void setOrientation(tavprn::type::CardOrientation, MediaDefinition*) override {}
    tavprn::type::CardOrientation getOrientation() override { return tavprn::type::Landscape; }
    void setPixel(int x, int y, IPixel* pixel) override
    {
        if (pixel == nullptr || !inside(x, y)) {
            ++_refused;
            return;
        }
        _inks[index(x, y)] = Ink{pixel->getY(), pixel->getM(), pixel->getC()};
        ++_writes;
    }
    IPixel* getPixel(int x, int y) override
    {
        getPixel(x, y, &_pixel);
        return &_pixel;
    }
    void getPixel(int x, int y, IPixel* pixel) override
    {
        if (pixel != nullptr && inside(x, y)) {
            const Ink& i = _inks[index(x, y)];
            pixel->set(i[0], i[1], i[2]);
        }
    }
    int getWidth() override { return static_cast<int>(_width); }
    int getHeight() override { return static_cast<int>(_height); }
    MediaDefinition* getMedia() override { return _withMedia ? &_media : nullptr; }
    bool load(void*, bool) override { return false; }
    bool save(const char*) override { return false; }
    IGDataSupervisor* clone() override { return nullptr; }
    bool setRaster(const unsigned char*, unsigned, unsigned, unsigned) override { return false; }
    void setOption(tavprn::processor::raw::option::TavGdiOptions::Keys, int) override {}
    bool newRaster(MediaDefinition*, bool) override { return false; }
    bool preProcessing() override { return true; }

private:
    bool inside(int x, int y) const
    {
        return x >= 0 && y >= 0 && static_cast<uint32_t>(x) < _width && static_cast<uint32_t>(y) < _height;
    }
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * _width + static_cast<std::size_t>(x); }

    uint32_t _width;
    uint32_t _height;
    std::vector<Ink> _inks;
    bool _withMedia;
    MediaDefinition _media;
    tavprn::processor::raw::graphic::pixel::ColorPixel _pixel;
    tavprn::processor::raw::option::IGDataOptions* _options = nullptr;
    int _writes = 0;
    int _refused = 0;
};

} // namespace tavtest
