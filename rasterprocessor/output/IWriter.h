// The raster processor's output sink: the print session's PRN container
// implements it and hands it to the job processor, which writes the job's
// printer data into it and never owns or deletes it.
#pragma once

namespace tavprn::writer {

template <typename T>
class IWriter {
public:
    virtual ~IWriter() = default;
    /// Takes `size` bytes: 0 with `*written` set to the bytes taken (a success
    /// only when that is `size`), any other answer a failure (63: try again).
    /// Implementations answer, never throw.
    virtual int Write(T data, unsigned int size, unsigned int* written) = 0;
};

} // namespace tavprn::writer
