#include "src/print/PrnFile.h"

#include <cstring>

namespace tavrel {

PrnFile::~PrnFile() = default;

int PrnFile::Write(unsigned char* data, unsigned int size, unsigned int* written)
{
    if (written == nullptr || (data == nullptr && size != 0))
        return 1;
    try {
        _buffer.append(reinterpret_cast<const char*>(data), size);
    } catch (...) { // length or allocation error: the raster processor gets an answer
        return 1;
    }
    *written = size;
    return 0;
}

int PrnBuffer::Write(unsigned char* data, unsigned int size, unsigned int* written)
{
    if (_callerBuffer == nullptr || written == nullptr || _capacity == 0 || _capacity < size ||
        (data == nullptr && size != 0))
        return 1;
    if (size != 0)
        std::memcpy(_callerBuffer, data, size);
    *written = size;
    return 0;
}

} // namespace tavrel
