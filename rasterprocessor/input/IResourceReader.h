// A reader of one custom resource of a job (an overlay, black, rewrite,
// second-overlay, silver or UV image, or a colour profile), from a bundle the
// print session gave or from a file named in the options. A face supervisor
// asks it for the resource's bytes, decoded and brought to the media size
// when the resource is an image.
#pragma once

#include "rasterprocessor/datamanager/Data.h"

#include <cstdint>

namespace tavprn::processor::raw::graphic {
class MediaDefinition;
}

namespace tavprn::processor::raw::input {

class IResourceReader {
public:
    enum ResourceReaderType : int {
        File = 0,   ///< the data is a NUL-terminated file path
        Bundle = 1, ///< the data is a `tavprn::bundle::Bundle*`
    };

    /// The resource's bytes and their count in `*size` (0 on failure), or
    /// null. The bytes belong to the reader and stay valid until its next
    /// `read` or its destruction.
    virtual const uint8_t* read(graphic::MediaDefinition* media, datamanager::Data::DataType type, unsigned* size) = 0;
    virtual ~IResourceReader() = default;
};

} // namespace tavprn::processor::raw::input
