// A resource read from a bundle of the print session (not owned; it must
// outlive the reader). Without decoding (colour profiles) the answer is the
// bundle's payload itself.
//
// Decoding images (the bitmap header, then the rows as they are or resized
// to the media) needs the bitmap resizer, which this reader does not reach
// yet: with decoding set it answers the decoding failure.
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
