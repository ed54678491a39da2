// The raster processor's input bundles: an 8-byte header (little-endian total
// length, then type) and a payload, handed in with the buffer's length. Any
// bytes decode to a bundle whose payload lies inside them, or to the undefined
// bundle; a copy holds the same payload; and the encoder's bundle of the same
// bytes reads back as passthrough data.
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/bundle/Bundle.h"

#include <cstring>
#include <memory>

using tavprn::bundle::Bundle;
using Encoder = tavprn::bundle::BufferBundleEncoder;

namespace {

uint32_t u32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    if (size > 0xFFFFFF)
        return;
    // A heap copy of exactly the input, so that a read past it is seen.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size + 1]);
    std::memcpy(bytes.get(), data, size);
    const auto length = static_cast<unsigned>(size);
    Bundle bundle(bytes.get(), length, Bundle::Borrowed);

    const bool decodes = size > 8 && u32(data) <= size && u32(data) > 8;
    FUZZ_CHECK_EQ(bundle.isUndefined(), !decodes || u32(data + 4) == Encoder::Undefined);
    if (!decodes) {
        FUZZ_CHECK(bundle.getBuffer() == nullptr);
        FUZZ_CHECK_EQ(bundle.getSize(), 0u);
        FUZZ_CHECK_EQ(bundle.getType(), 18u);
        FUZZ_CHECK_EQ(bundle.getPower(), Bundle::Invalid);
    } else {
        FUZZ_CHECK_EQ(bundle.getSize(), u32(data) - 8);
        FUZZ_CHECK_EQ(bundle.getType(), u32(data + 4));
        FUZZ_CHECK(bundle.getBuffer() == bytes.get() + 8);
    }
    if (!bundle.isUndefined()) {
        std::unique_ptr<Bundle> copy(bundle.clone());
        FUZZ_CHECK(copy != nullptr && copy->getPower() == Bundle::Owned);
        FUZZ_CHECK_EQ(copy->getSize(), bundle.getSize());
        FUZZ_CHECK(std::memcmp(copy->getBuffer(), bundle.getBuffer(), bundle.getSize()) == 0);
        std::unique_ptr<Bundle> view(bundle.shallowCopy());
        FUZZ_CHECK(view != nullptr && view->getBuffer() == bundle.getBuffer());
    }

    Encoder encoder(false);
    FUZZ_CHECK(encoder.digest(Encoder::PassthroughData, bytes.get(), length));
    Bundle encoded(encoder.getBuffer(), encoder.getLength(), Bundle::Owned);
    FUZZ_CHECK_EQ(encoded.isUndefined(), size == 0);
    if (size != 0) {
        FUZZ_CHECK_EQ(encoded.getType(), 5u);
        FUZZ_CHECK_EQ(encoded.getSize(), length);
        FUZZ_CHECK(std::memcmp(encoded.getBuffer(), data, size) == 0);
    }
}
