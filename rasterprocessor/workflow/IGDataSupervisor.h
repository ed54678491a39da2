// A panel device: the raster of one panel of one face (colour planes, black,
// overlay, UV, silver, or a design bitmap on its way in) behind one
// interface. Raster operations read and write its pixels in card coordinates
// (x along the card's long side, y along the short side, the data manager
// mapping them to bytes and orientation); face supervisors create, fill,
// orient and preprocess it; the panel writer asks it for the output builder
// that encodes the panel.
//
// What the raster operations rely on:
//   - getPixel(x, y) hands out one pixel object that the device owns and
//     reuses: each call overwrites it (null for a device without pixel);
//     getPixel(x, y, pixel) reads into the caller's object instead;
//   - setPixel and getPixel refuse coordinates outside the raster (logged by
//     the data manager; a refused write changes nothing);
//   - getMedia() is the device's medium (Width x Height pixels), and
//     getWidth()/getHeight() the data manager's sizes in its orientation;
//   - none of these allocates or throws, and an accepted pixel logs nothing.
// Nothing throws; every failure is false or null.
//
// Virtual operations in slot order, the destructor last.
#pragma once

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Pixel.h"
#include "rasterprocessor/option/GDataOptions.h"
#include "rasterprocessor/output/OutputBuilder.h"
#include "rasterprocessor/utils/Types.h"

#include <cstdio>

namespace tavprn::processor::raw::workflow {

class IGDataSupervisor {
public:
    using IPixel = graphic::pixel::IPixel;
    using MediaDefinition = graphic::MediaDefinition;

    /// The device's option set (null without one).
    virtual option::IGDataOptions* getIGDataOptions() = 0;
    /// A new output builder for the panel (owned by the caller), after its
    /// `init` with the device's output chain; null when the panel has none.
    /// Ask the builder's `getState()` before writing any of it.
    virtual output::IGDataOutputBuilder* getIGDataOutputBuilder() = 0;
    virtual void setOrientation(type::CardOrientation orientation, MediaDefinition* media) = 0;
    virtual type::CardOrientation getOrientation() = 0;
    virtual void setPixel(int x, int y, IPixel* pixel) = 0;
    /// Reads (x, y) into the device's own pixel object and answers it.
    virtual IPixel* getPixel(int x, int y) = 0;
    virtual void getPixel(int x, int y, IPixel* pixel) = 0;
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    virtual MediaDefinition* getMedia() = 0;
    /// Fills the raster from a file: `source` is an open `std::FILE*` (left
    /// open) when `fromFile`, else a NUL-terminated path.
    virtual bool load(void* source, bool fromFile) = 0;
    /// Writes the panel's output, as its output builder gives it, to a file.
    virtual bool save(const char* path) = 0;
    /// A new device of the same kind over copies of the raster, the options
    /// and the medium (owned by the caller; null when memory runs out).
    virtual IGDataSupervisor* clone() = 0;
    /// Fills the raster from a bitmap in memory: bottom-up rows of
    /// width x height pixels padded to 32 bits, `size` bytes.
    virtual bool setRaster(const unsigned char* data, unsigned size, unsigned width, unsigned height) = 0;
    virtual void setOption(option::TavGdiOptions::Keys key, int value) = 0;
    /// A new raster for the medium in the current orientation, every pixel
    /// set when `fill`, else blank.
    virtual bool newRaster(MediaDefinition* media, bool fill) = 0;
    /// Runs the device's input chain on its raster.
    virtual bool preProcessing() = 0;
    virtual ~IGDataSupervisor() = default;
};

} // namespace tavprn::processor::raw::workflow
