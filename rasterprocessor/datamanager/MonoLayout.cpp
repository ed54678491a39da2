/*
 * Moves one row of pixels between the packed MSB-first bit stream and a buffer that starts on a
 * byte boundary. Reads treat bytes past the stream as 0. Writes are cut off at the stream's last
 * bit and masked, so the bits of neighbouring rows stay unchanged. Both directions use a single
 * memcpy when the positions fall on byte boundaries.
 */
#include "rasterprocessor/datamanager/MonoLayout.h"

#include <cstring>

namespace tavprn::processor::raw::datamanager::mono {

namespace {

unsigned char byteOr0(const unsigned char* stream, uint32_t streamBytes, uint64_t index)
{
    return index < streamBytes ? stream[index] : 0;
}

} // namespace

void copyRowBits(const unsigned char* stream, uint32_t streamBytes, uint64_t start, uint32_t bits,
                 unsigned char* target)
{
    const uint32_t count = (bits + 7) / 8;
    if (count == 0)
        return;
    const uint64_t first = start / 8;
    const unsigned shift = static_cast<unsigned>(start % 8);
    // The memcpy path needs an aligned start and the whole range inside the stream; otherwise
    // `byteOr0` supplies zeros past the end.
    if (shift == 0 && first + count <= streamBytes) {
        std::memcpy(target, stream + first, count);
    } else {
        for (uint32_t k = 0; k < count; ++k) {
            const unsigned high = byteOr0(stream, streamBytes, first + k);
            const unsigned low = shift != 0 ? byteOr0(stream, streamBytes, first + k + 1) : 0;
            // With shift 3, a target byte is the low 5 bits of `high` followed by the top 3 bits
            // of `low`.
            target[k] = static_cast<unsigned char>((high << shift) | (low >> (8 - shift)));
        }
    }
    // With bits 10, the mask is 0xC0, which keeps the top 2 bits of the last byte.
    if (bits % 8 != 0)
        target[count - 1] &= static_cast<unsigned char>(0xFF00u >> (bits % 8));
}

void putRowBits(unsigned char* stream, uint32_t streamBytes, uint64_t start, uint32_t bits,
                const unsigned char* source)
{
    // The end is clamped in 64 bits, so streamBytes * 8 cannot overflow.
    const uint64_t end = start + bits < uint64_t(streamBytes) * 8 ? start + bits : uint64_t(streamBytes) * 8;
    if (start >= end)
        return;
    if (start % 8 == 0 && end % 8 == 0) {
        std::memcpy(stream + start / 8, source, static_cast<std::size_t>((end - start) / 8));
        return;
    }
    // Whole target bytes in the middle, masked bytes at either end.
    for (uint64_t at = start; at < end;) {
        const uint64_t byte = at / 8;
        const unsigned from = static_cast<unsigned>(at % 8);
        const unsigned to = end - byte * 8 < 8 ? static_cast<unsigned>(end - byte * 8) : 8; // bits [from, to) of this byte
        // The source bits that land at [from, to).
        const uint64_t s = at - start;
        const unsigned sShift = static_cast<unsigned>(s % 8);
        const uint64_t sByte = s / 8;
        unsigned window = (unsigned(source[sByte]) << 8);
        // The next source byte is read only when the needed bits spill into it, so the read never
        // passes ceil(bits / 8). With s 0 and 8 bits, only one byte is read.
        if ((s + (to - from) + 7) / 8 > sByte + 1)
            window |= source[sByte + 1];
        window = (window << sShift) & 0xFFFF; // source bit s is now bit 15
        // Shifting by 8 + from moves window bit 15 (source bit s) to bit 7 - from, which is stream
        // position `from`.
        const unsigned value = (window >> (8 + from)) & 0xFF;
        // With from 2 and to 5, the mask is 0x3F & 0x7F8 = 0x38, which covers bits 2 to 4 counted
        // from the top.
        const unsigned mask = (0xFFu >> from) & (0xFF00u >> to);
        stream[byte] = static_cast<unsigned char>((stream[byte] & ~mask) | (value & mask));
        at = byte * 8 + to;
    }
}

} // namespace tavprn::processor::raw::datamanager::mono
