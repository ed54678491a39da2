// A panel device that hands every call to another one. A raster operation
// sees a device of another implementation than the library's own, so it
// takes its plain per-pixel walk, over the very bytes of the device behind:
// the reference its row and column paths are compared with, byte for byte.
//
//     tavtest::ForwardingDevice plain(&ymc);
//     operation->apply(&plain, ...); // the per-pixel walk over ymc's planes
#pragma once

#include "rasterprocessor/workflow/IGDataSupervisor.h"

namespace tavtest {

class ForwardingDevice final : public tavprn::processor::raw::workflow::IGDataSupervisor {
public:
    explicit ForwardingDevice(IGDataSupervisor* inner) : _inner(inner) {}

    tavprn::processor::raw::option::IGDataOptions* getIGDataOptions() override { return _inner->getIGDataOptions(); }
    tavprn::processor::raw::output::IGDataOutputBuilder* getIGDataOutputBuilder() override
    {
        return _inner->getIGDataOutputBuilder();
    }
    void setOrientation(tavprn::type::CardOrientation orientation, MediaDefinition* media) override
    {
        _inner->setOrientation(orientation, media);
    }
    tavprn::type::CardOrientation getOrientation() override { return _inner->getOrientation(); }
    void setPixel(int x, int y, IPixel* pixel) override { _inner->setPixel(x, y, pixel); }
    IPixel* getPixel(int x, int y) override { return _inner->getPixel(x, y); }
    void getPixel(int x, int y, IPixel* pixel) override { _inner->getPixel(x, y, pixel); }
    int getWidth() override { return _inner->getWidth(); }
    int getHeight() override { return _inner->getHeight(); }
    MediaDefinition* getMedia() override { return _inner->getMedia(); }
    bool load(void* source, bool fromFile) override { return _inner->load(source, fromFile); }
    bool save(const char* path) override { return _inner->save(path); }
    IGDataSupervisor* clone() override { return _inner->clone(); }
    bool setRaster(const unsigned char* data, unsigned size, unsigned width, unsigned height) override
    {
        return _inner->setRaster(data, size, width, height);
    }
    void setOption(tavprn::processor::raw::option::TavGdiOptions::Keys key, int value) override
    {
        _inner->setOption(key, value);
    }
    bool newRaster(MediaDefinition* media, bool fill) override { return _inner->newRaster(media, fill); }
    bool preProcessing() override { return _inner->preProcessing(); }

private:
    IGDataSupervisor* _inner;
};

} // namespace tavtest
