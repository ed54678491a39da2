// Bundles: decoding of the 8-byte header as one table, each encoder form byte
// for byte, copies and ownership, and allocation failures.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/Bundle.h"
#include "support/HostileInput.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using tavprn::alloc::Allocator;
using tavprn::bundle::Bundle;
using Encoder = tavprn::bundle::BufferBundleEncoder;

namespace {

// Encodes v as four bytes, low byte first. For example, u32(9) is 9 followed by three zero bytes.
// A bundle header is two such words: the total length including the header, then the type.
std::string u32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// The encoder's bundle as bytes; the encoder keeps ownership.
std::string bytesOf(const Encoder& encoder)
{
    // Copies getLength() bytes from the encoder's buffer into a string, so the comparison never
    // touches the encoder's memory afterwards. An encoder without a buffer gives an empty string,
    // not a null read.
    return encoder.getBuffer() == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(encoder.getBuffer()), encoder.getLength());
}

} // namespace

// Each row writes a header by hand and reads it back through a borrowed bundle. The rows show
// three rules. Size is total minus 8. A total under 9, or one past the length given, is undefined,
// and an undefined bundle reports type 18. Bytes past the total are ignored: in the third row, 60
// of 100 bytes give size 52.
TEST(Bundle, DecodingTable)
{
    struct Case {
        std::string bytes;
        // This length can differ from the bytes' real size. In the row with total 20 and length
        // 19, there are 20 real bytes, but the bundle is still undefined.
        unsigned length; // given to the constructor
        bool undefined;
        unsigned size;
        unsigned type;
    } cases[] = {
        {u32(9) + u32(5) + "P", 9, false, 1, 5},                        // one-byte passthrough
        {u32(8) + u32(5), 8, true, 0, 18},                              // 8 bytes: nothing
        {u32(60) + u32(2) + std::string(92, 'o'), 100, false, 52, 2},   // bytes past the total ignored
        {u32(120) + u32(2) + std::string(92, 'o'), 100, true, 0, 18},   // total past the buffer
        {u32(8) + u32(2) + std::string(10, 'o'), 18, true, 0, 18},      // total under 9
        {u32(0) + u32(2) + std::string(10, 'o'), 18, true, 0, 18},
        {u32(20) + u32(2) + std::string(12, 'o'), 19, true, 0, 18},     // the length given is what counts
        {u32(12) + u32(18) + "abcd", 12, true, 4, 18},                  // decodes, but type 18 is undefined
        {u32(12) + u32(0xFFFFFFFF) + "abcd", 12, false, 4, 0xFFFFFFFF}, // any other type is the reader's business
    };
    for (const Case& c : cases) {
        // The bytes are copied into writable storage, because the bundle takes a non-const pointer
        // into them.
        std::string storage = c.bytes;
        auto* buffer = reinterpret_cast<unsigned char*>(storage.data());
        Bundle bundle(buffer, c.length, Bundle::Borrowed);
        EXPECT_EQ(bundle.isUndefined(), c.undefined) << tavtest::shown(c.bytes);
        EXPECT_EQ(bundle.getSize(), c.size) << tavtest::shown(c.bytes);
        EXPECT_EQ(bundle.getType(), c.type) << tavtest::shown(c.bytes);
        // The type-18 row decodes to size 4, so an undefined bundle with a payload still exposes
        // the payload and reports Borrowed. Only a size of 0 gives a null buffer and Invalid
        // power.
        if (c.size == 0) {
            EXPECT_EQ(bundle.getBuffer(), nullptr);
            EXPECT_EQ(bundle.getPower(), Bundle::Invalid);
        } else {
            // The payload is not copied. It points into the caller's storage, just past the 8-byte
            // header.
            EXPECT_EQ(bundle.getBuffer(), buffer + 8);
            EXPECT_EQ(bundle.getPower(), Bundle::Borrowed);
        }
    }
    // A null buffer is undefined whatever length and power it is given. It reports type 18, as a
    // failed decode does.
    Bundle none(nullptr, 100, Bundle::Owned);
    EXPECT_TRUE(none.isUndefined());
    EXPECT_EQ(none.getType(), 18u);
}

// An owned buffer that cannot be decoded is freed with the bundle that took
// it (LeakSanitizer checks the rest at exit); a borrowed one stays the caller's.
TEST(Bundle, UndecodableOwnedBufferIsFreed)
{
    const std::size_t before = Allocator::liveBytes();
    // The three headers fail to decode in different ways: a total past the buffer, a total of 0,
    // and a header with no payload.
    for (const std::string& bytes : {u32(120) + u32(5) + std::string(92, 'x'), std::string(8, '\0'), u32(8) + u32(5)}) {
        // The buffer is taken through the Allocator, so liveBytes shows whether the bundle freed
        // it.
        unsigned char* buffer = Allocator::alloc(static_cast<unsigned>(bytes.size()));
        ASSERT_NE(buffer, nullptr);
        std::memcpy(buffer, bytes.data(), bytes.size());
        {
            // The inner scope destroys the bundle before the check on 311. An owned buffer must be
            // freed even though decoding failed.
            Bundle bundle(buffer, static_cast<unsigned>(bytes.size()), Bundle::Owned);
            EXPECT_TRUE(bundle.isUndefined());
            EXPECT_EQ(bundle.getPower(), Bundle::Invalid);
        }
        EXPECT_EQ(Allocator::liveBytes(), before) << tavtest::shown(bytes);
    }
    std::string borrowed = u32(120) + u32(5) + std::string(92, 'x');
    // The same undecodable header, borrowed this time: the bundle must neither free the bytes nor
    // rewrite them.
    Bundle bundle(reinterpret_cast<unsigned char*>(borrowed.data()), static_cast<unsigned>(borrowed.size()), Bundle::Borrowed);
    EXPECT_TRUE(bundle.isUndefined());
    EXPECT_EQ(borrowed.substr(0, 4), u32(120)) << "left as it was";
}

TEST(Bundle, HostileBuffersStayInsideTheirBytes)
{
    // The three seeds are well-formed bundles: a passthrough, an options block and a bitmap with
    // its three dimension words. Each of the 20000 inputs comes from inputs.next().
    tavtest::HostileInputs inputs({u32(9) + u32(5) + "P", u32(20) + u32(2) + std::string("Duplex\0NONE\0", 12),
                                   u32(32) + u32(7) + u32(2) + u32(2) + u32(24) + std::string(12, '\x7f')});
    for (int i = 0; i < 20000; ++i) {
        const std::string input = inputs.next();
        // A heap copy of exactly the input's bytes, so that the sanitizer sees any read past them.
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[input.size() + 1]);
        std::memcpy(bytes.get(), input.data(), input.size());
        Bundle bundle(bytes.get(), static_cast<unsigned>(input.size()), Bundle::Borrowed);
        if (bundle.isUndefined())
            continue;
        // Any bundle that decodes must have its payload and header inside the given bytes. The
        // 8ull keeps the sum from wrapping in 32 bits.
        ASSERT_LE(bundle.getSize() + 8ull, input.size()) << tavtest::shown(input);
        // A deep copy must copy exactly getSize() bytes. A read past the input shows up under the
        // sanitizer on the heap copy above.
        std::unique_ptr<Bundle> copy(bundle.clone());
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(0, std::memcmp(copy->getBuffer(), bundle.getBuffer(), bundle.getSize()));
    }
}

TEST(Bundle, EncoderFormsByteForByte)
{
    // The literal has 11 characters plus its terminating NUL, which makes the 12 bytes given
    // below.
    unsigned char options[] = "Duplex\0NONE"; // 12 bytes with both NULs
    unsigned char pixels[] = {1, 2, 3, 4};
    unsigned char track[] = "12345";
    std::stringstream stream;
    stream << "stream text";
    // The expected bytes hold the whole text, so the encoder must read from the stream's start,
    // not from the get position.
    stream.seekg(3); // read from its start whatever the position

    struct Case {
        const char* what;
        std::function<bool(Encoder&)> digest;
        // The totals are the content plus 8. Options: 12 gives 20, type 2. The stream: 11 gives
        // 19, type 12. The bitmap: width, height and bits words, then 4 pixel bytes, giving 24,
        // type 17. The track: the track character then 5 bytes, giving 14, type 4. The rectangle:
        // five words, with -1 stored as 0xFFFFFFFF, giving 28, type 6.
        std::string bytes;
    } cases[] = {
        {"options", [&](Encoder& e) { return e.digest(Encoder::Options, options, 12); },
         u32(20) + u32(2) + std::string("Duplex\0NONE\0", 12)},
        {"stream", [&](Encoder& e) { return e.digest(Encoder::ColorProfile, &stream); },
         u32(19) + u32(12) + "stream text"},
        {"bitmap", [&](Encoder& e) { return e.digest(Encoder::UvBitmap, pixels, 4, 1, 1, 24); },
         u32(24) + u32(17) + u32(1) + u32(1) + u32(24) + "\x01\x02\x03\x04"},
        {"track", [&](Encoder& e) { return e.digest(Encoder::MagneticData, '2', track, 5); },
         u32(14) + u32(4) + "212345"},
        {"rectangle", [&](Encoder& e) { return e.digest(Encoder::TextRectangle, -1, 2, 300, 40, 7); },
         u32(28) + u32(6) + u32(0xFFFFFFFF) + u32(2) + u32(300) + u32(40) + u32(7)},
    };
    for (const Case& c : cases) {
        Encoder encoder(true);
        ASSERT_TRUE(c.digest(encoder)) << c.what;
        EXPECT_EQ(bytesOf(encoder), c.bytes) << c.what;
    }

    // The session's road: an encoder that hands its buffer to an owning bundle.
    Encoder encoder(false);
    ASSERT_TRUE(encoder.digest(Encoder::Options, options, 12));
    // An encoder built with false leaves its buffer to the owning bundle, which frees it. getSize
    // is 20 minus the 8-byte header.
    auto bundle = std::make_unique<Bundle>(encoder.getBuffer(), encoder.getLength(), Bundle::Owned);
    EXPECT_EQ(bundle->getType(), 2u);
    EXPECT_EQ(bundle->getSize(), 12u);
    EXPECT_EQ(std::memcmp(bundle->getBuffer(), options, 12), 0);
}

TEST(Bundle, EmptyContentGivesNoBufferAndAnUndefinedBundle)
{
    unsigned char byte = 'x';
    std::stringstream empty;
    // Every form with no content returns true yet allocates nothing. Even a null pointer with
    // length 0 is accepted here, unlike the length-3 null on 408.
    const std::function<bool(Encoder&)> digests[] = {
        [&](Encoder& e) { return e.digest(Encoder::Options, &byte, 0); },
        [&](Encoder& e) { return e.digest(Encoder::Options, nullptr, 0); },
        [&](Encoder& e) { return e.digest(Encoder::ColorProfile, &empty); },
        [&](Encoder& e) { return e.digest(Encoder::ColorBitmap, &byte, 0, 10, 10, 24); },
        [&](Encoder& e) { return e.digest(Encoder::MagneticData, '1', &byte, 0); },
    };
    for (const auto& digest : digests) {
        Encoder encoder(false);
        EXPECT_TRUE(digest(encoder));
        EXPECT_EQ(encoder.getBuffer(), nullptr);
        EXPECT_EQ(encoder.getLength(), 0u);
        // The null buffer and zero length go straight into an owning bundle, which must come out
        // undefined rather than fail.
        Bundle bundle(encoder.getBuffer(), encoder.getLength(), Bundle::Owned);
        EXPECT_TRUE(bundle.isUndefined());
    }
}

TEST(Bundle, RefusalsAndFailedAllocations)
{
    unsigned char byte = 'x';
    Encoder encoder(true);
    // n + 8 past 32 bits is refused like a failed allocation, never wrapped.
    EXPECT_EQ(encoder.declareSize(UINT32_MAX - 7), 0u);
    EXPECT_EQ(encoder.getBuffer(), nullptr);
    // The bitmap content, plus its 12 dimension bytes and the 8-byte header, comes to exactly
    // UINT32_MAX + 1. The total would wrap to 0, so the digest is refused.
    EXPECT_FALSE(encoder.digest(Encoder::ColorBitmap, &byte, UINT32_MAX - 19, 1, 1, 8));
    // Likewise here: UINT32_MAX - 8 bytes, plus the track byte and the header, is one past 32
    // bits.
    EXPECT_FALSE(encoder.digest(Encoder::MagneticData, '1', &byte, UINT32_MAX - 8));
    EXPECT_FALSE(encoder.digest(Encoder::Options, nullptr, 3));
    EXPECT_FALSE(encoder.digest(Encoder::ColorProfile, static_cast<std::stringstream*>(nullptr)));
    // After the refusals, the encoder still works. Declaring no content gives a header-only length
    // of 8.
    EXPECT_EQ(encoder.declareSize(0), 4u);
    EXPECT_EQ(encoder.getLength(), 8u);

    // With failFrom(0), only the next allocation fails. The digest on 416 therefore succeeds with
    // no reset in between.
    Allocator::failFrom(0);
    EXPECT_FALSE(encoder.digest(Encoder::Options, &byte, 1));
    EXPECT_EQ(encoder.getBuffer(), nullptr);
    EXPECT_TRUE(encoder.digest(Encoder::Options, &byte, 1));

    Bundle bundle(encoder.getBuffer(), encoder.getLength(), Bundle::Borrowed);
    Allocator::failFrom(0);
    // clone reports its failed allocation as a null result, not as a half-built bundle.
    EXPECT_EQ(bundle.clone(), nullptr);
    // The hook is turned off so that later tests allocate normally.
    Allocator::failFrom(-1);
}

TEST(Bundle, CopiesAndOwnership)
{
    unsigned char payload[] = "abc";
    Encoder encoder(false);
    // The "abc" payload sits after the 8-byte header, which is why buffer[8] on 449 is 'a'.
    ASSERT_TRUE(encoder.digest(Encoder::PassthroughData, payload, 3));
    unsigned char* buffer = encoder.getBuffer();
    // This is taken after encoding, so the encoder's own buffer is part of the baseline.
    const std::size_t live = Allocator::liveBytes();
    {
        Bundle borrowed(buffer, encoder.getLength(), Bundle::Borrowed);
        // The deep copy owns a new allocation. The shallow copy shares the same buffer as Borrowed
        // and allocates no payload.
        std::unique_ptr<Bundle> deep(borrowed.clone());
        std::unique_ptr<Bundle> shallow(borrowed.shallowCopy());
        ASSERT_NE(deep, nullptr);
        ASSERT_NE(shallow, nullptr);
        EXPECT_EQ(deep->getPower(), Bundle::Owned);
        EXPECT_NE(deep->getBuffer(), borrowed.getBuffer());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(deep->getBuffer()), deep->getSize()), "abc");
        EXPECT_EQ(shallow->getPower(), Bundle::Borrowed);
        EXPECT_EQ(shallow->getBuffer(), borrowed.getBuffer());
        EXPECT_GT(Allocator::liveBytes(), live);
        // Cloning an undefined bundle gives a new undefined bundle, not null.
        std::unique_ptr<Bundle> undefinedCopy(Bundle(nullptr, 0, Bundle::Owned).clone());
        ASSERT_NE(undefinedCopy, nullptr);
        EXPECT_TRUE(undefinedCopy->isUndefined());
    }
    // Only the deep copy was freed; the borrowed buffer is still the caller's.
    EXPECT_EQ(Allocator::liveBytes(), live);
    EXPECT_EQ(buffer[8], 'a');
    Bundle owner(buffer, encoder.getLength(), Bundle::Owned); // frees it at the end of the test
}
