// A resource read from a bundle of the print session (not owned; it must
// outlive the reader). Without decoding (colour profiles) the answer is the
// bundle's payload itself.
//
// Decoding an image: the payload is a bitmap (u32 width, height and bits per
// pixel, then bottom-up rows padded to 32 bits). The rows are read at the
// depth of the data type asked for (graphic/Resizer.h: 6 and 8 24 bits, 7 8
// bits, others 1 bit), whatever the depth field says, and must be all there
// (height x stride bytes) or nothing is answered. An image of the media's
// Width x Height is answered in place (the rows inside the bundle, payload
// - 12 bytes); any other size is resized by nearest neighbour to Width x
// Height into a block the reader keeps.
#pragma once

#include "rasterprocessor/input/IResourceReader.h"

namespace tavprn::processor::raw::input {

class BundleResourceReader final : public IResourceReader {
public:
    /// `bundle` is a `tavprn::bundle::Bundle*` (may be null).
    BundleResourceReader(void* bundle, bool decode);
    BundleResourceReader(const BundleResourceReader&) = delete;
    BundleResourceReader& operator=(const BundleResourceReader&) = delete;
    ~BundleResourceReader() override;

    const uint8_t* read(graphic::MediaDefinition* media, datamanager::Data::DataType type, unsigned* size) override;

    bool decodes() const { return _decode; }
    const void* bundle() const { return _bundle; }

private:
    void* _bundle;
    bool _decode;
    /// A block of the processor's allocator kept for the last answer (owned).
    uint8_t* _result = nullptr;
};

} // namespace tavprn::processor::raw::input
