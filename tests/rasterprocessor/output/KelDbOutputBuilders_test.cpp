// The second family's panel blocks: the four colour buffers, the one-buffer
// black, silver and overlay panels, blank panels, the one medium they accept,
// and failures that show in `init`, before anything is written.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/gprocessor/FormatConverters.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/output/KelDbOutputBuilders.h"
#include "support/PanelDataFiles.h"
#include "support/PrnStream.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::output;
using datamanager::Data;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using option::GDataOptions;
using option::TavGdiOptions;
using tavprn::alloc::Allocator;
using tavtest::media;

namespace {

// One byte per pixel over 2048 x 1300 pixels: 2,662,400 bytes, the size of each colour plane the
// builders read from the device raster.
constexpr unsigned kPlane = 2048 * 1300;
// The size each colour panel block must have: 47 bytes more than a plane. It is checked in the
// builder's total and in the parsed stream.
constexpr unsigned kPanelBlock = 2662447;

// The second-family face supervisor's loop: nothing for a total of 0, else
// the size, then the buffer, written when both are there, until `next` is false.
std::string writeAll(IGDataOutputBuilder& b, std::size_t* buffers = nullptr)
{
    std::string out;
    std::size_t count = 0;
    // A total of 0 means the builder has nothing to send, so not even its current buffer is read.
    // A blank face without SendBlankPanel ends here with an empty string.
    if (b.getOutputSize() != 0) {
        // A do-while, because the first block is already current right after init. Reading before
        // the first `next` is what picks up the pre-transfer block.
        do {
            const unsigned size = b.getSize();
            const char* block = b.getBuffer();
            // A null buffer or a size of 0 writes nothing and is not counted, so `buffers` reports
            // only the blocks that reached the output.
            if (block != nullptr && size != 0) {
                out.append(block, size);
                ++count;
            }
        } while (b.next());
    }
    if (buffers != nullptr)
        *buffers = count;
    return out;
}

std::string bytesOf(GDMemoryManager& m, unsigned from, unsigned count)
{
    // Copies `count` bytes from offset `from`; the range must lie inside what the manager
    // allocated.
    return std::string(reinterpret_cast<const char*>(m.getBuffer(from)), count);
}

void fill(GDMemoryManager& m, const std::string& bytes)
{
    // An ASSERT in a void helper returns from the helper only. The calling test goes on with an
    // unfilled manager, so a failure here also shows as later mismatches.
    ASSERT_TRUE(m.allocate(static_cast<int>(bytes.size()), 0));
    std::copy(bytes.begin(), bytes.end(), m.getBuffer(0));
}

std::string preTransfer(const char* command, std::size_t size)
{
    // Frames a command as "B,<size>,<bytes>\n"; a 3-byte command "abc" gives "B,3,abc\n". Callers
    // pass sizeof minus 1 to leave out the array's terminating zero.
    return "B," + std::to_string(size) + "," + std::string(command, size) + "\n";
}

} // namespace

TEST(KelDbOutputBuilders, ColourFaceIsPreTransferThenThreePlanes)
{
    MediaDefinition md = media(600, 600, 1024, 650);
    GDMemoryManager device;
    fill(device, tavtest::seededBytes(3 * kPlane, 7));
    KelCR80YMCOutputBuilder b(nullptr, &device, &md);
    // Both header lengths are known from construction alone, before init.
    EXPECT_EQ(b.getPanelHeaderLength(), 14u);
    EXPECT_EQ(b.getPreTransferHeaderLength(), 5u);
    ASSERT_TRUE(b.init(nullptr));
    // Before any `next`, the current block is the 36-byte pre-transfer block.
    EXPECT_EQ(b.getSize(), 36u); // the pre-transfer block comes first
    // 36 + 3 x 2,662,447 = 7,987,377 bytes: the pre-transfer block and three plane blocks.
    EXPECT_EQ(b.getOutputSize(), 36u + 3 * kPanelBlock);

    std::size_t buffers = 0;
    const std::string out = writeAll(b, &buffers);
    // Four buffers: the pre-transfer block plus the y, m and c blocks.
    EXPECT_EQ(buffers, 4u);
    EXPECT_EQ(b.getState(), IGDataOutputBuilder::Done);
    // Planes 0, 1, 2 under the letters y, m, c, in that order.
    EXPECT_EQ(out, tavtest::kelPreTransfer() + tavtest::kelBlock('y', bytesOf(device, 0, kPlane)) +
                       tavtest::kelBlock('m', bytesOf(device, kPlane, kPlane)) +
                       tavtest::kelBlock('c', bytesOf(device, 2 * kPlane, kPlane)));
    const tavtest::PrnStream items = tavtest::readKelPrn(out);
    ASSERT_TRUE(items.ok()) << items.error;
    ASSERT_EQ(items.items.size(), 4u);
    // Item 1 is the first plane block, after the pre-transfer item 0.
    EXPECT_EQ(items.items[1].size, kPanelBlock);
    EXPECT_EQ(items.items[1].bytes.substr(0, 4), "Dby,");

    // Done: nothing more.
    EXPECT_EQ(b.getSize(), 0u);
    EXPECT_EQ(b.getBuffer(), nullptr);
    // Once Done, the builder gives no size and no buffer, and `next` stays false.
    EXPECT_FALSE(b.next());
}

TEST(KelDbOutputBuilders, OneBufferPanels)
{
    MediaDefinition md = media(600, 600, 1024, 650);
    using namespace tavprn::processor::raw::kelvora;
    const struct {
        Data::DataType kind;
        char letter;
        std::string pre;
        unsigned size;
    } cases[] = {
        {Data::Black, 'k', preTransfer(preTransferMonochrome, sizeof preTransferMonochrome - 1), 2662483},
        {Data::Silver, 's', preTransfer(preTransferSilver, sizeof preTransferSilver - 1), 2662485},
        {Data::Overlay, 'o', preTransfer(preTransferUv, sizeof preTransferUv - 1), 2662485},
        {Data::SecondOverlay, 'o', preTransfer(preTransferUv, sizeof preTransferUv - 1), 2662485},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        // Black and silver take a one-bit raster and need the widening processor in init. Overlay
        // and UV rasters already hold a byte a pixel.
        const bool oneBit = c.kind == Data::Black || c.kind == Data::Silver;
        GDMemoryManager device;
        // One bit per pixel for black and silver, widened by the chain; a byte otherwise.
        fill(device, tavtest::seededBytes(oneBit ? kPlane / 8 : kPlane, 11));
        std::string data = bytesOf(device, 0, device.getSize());
        // Builds the bytes the widened plane should hold, to compare with the block.
        if (oneBit) {
            std::string wide(kPlane, '\0');
            for (unsigned i = 0; i < kPlane; ++i)
                wide[i] = (static_cast<unsigned char>(data[i / 8]) >> (7 - i % 8)) & 1 ? '\xFF' : '\0';
            data = wide;
        }
        std::unique_ptr<GenericKelSingleOutputBuilder> b;
        // Only the mono builder takes the kind. Overlay and SecondOverlay both go through the same
        // UV builder, hence the same letter and pre-transfer command.
        if (c.kind == Data::Black || c.kind == Data::Silver)
            b = std::make_unique<KelCR80MonoDbOutputBuilder>(c.kind, nullptr, &device, &md);
        else
            b = std::make_unique<KelCR80UvDbOutputBuilder>(nullptr, &device, &md);
        gprocessor::Convert1to8bitsProcessor widen;
        // The widening chain is given only for one-bit data; null otherwise.
        ASSERT_TRUE(b->init(oneBit ? &widen : nullptr));
        EXPECT_EQ(b->getSize(), c.size);
        // One block holds everything, so the current size equals the total.
        EXPECT_EQ(b->getOutputSize(), c.size);
        std::size_t buffers = 0;
        const std::string out = writeAll(*b, &buffers);
        EXPECT_EQ(buffers, 1u);
        EXPECT_EQ(out.size(), c.size);
        EXPECT_TRUE(out == c.pre + tavtest::kelBlock(c.letter, data));
        // The widened plane is not written back: the device keeps its one-bit size of 332,800
        // bytes for black and silver.
        EXPECT_EQ(device.getSize(), oneBit ? kPlane / 8 : kPlane); // the device's raster is untouched
    }
}

TEST(KelDbOutputBuilders, BlankPanelsSendNothingUnlessAskedFor)
{
    MediaDefinition md = media(600, 600, 1024, 650);
    GDMemoryManager colour;
    ASSERT_TRUE(colour.allocate(static_cast<int>(3 * kPlane), 0));
    GDMemoryManager black;
    ASSERT_TRUE(black.allocate(static_cast<int>(kPlane), 0));
    // Both settings of SendBlankPanel, run over the same ink-free rasters.
    for (int sendBlank : {0, 1}) {
        SCOPED_TRACE(sendBlank);
        GDataOptions options;
        options.setOption(TavGdiOptions::SendBlankPanel, sendBlank);
        KelCR80YMCOutputBuilder ymc(&options, &colour, &md);
        ASSERT_TRUE(ymc.init(nullptr));
        // With nothing inked, the total is 0 unless blank panels are asked for. When they are, it
        // is the full size an inked face has.
        EXPECT_EQ(ymc.getOutputSize(), sendBlank ? 36u + 3 * kPanelBlock : 0u);
        // A total of 0 makes writeAll return empty, so the pre-transfer block is dropped along
        // with the planes.
        EXPECT_EQ(writeAll(ymc).size(), ymc.getOutputSize()); // not even the pre-transfer block
        KelCR80MonoDbOutputBuilder k(Data::Black, &options, &black, &md);
        ASSERT_TRUE(k.init(nullptr));
        EXPECT_EQ(k.getOutputSize(), sendBlank ? 2662483u : 0u);
        // The mono builder's single block is its whole total, or 0 for a blank panel that is not
        // sent.
        EXPECT_EQ(k.getSize(), k.getOutputSize());
    }
    // One ink byte in one plane: all four buffers.
    colour.setByte(2 * kPlane + 5, 1);
    KelCR80YMCOutputBuilder ymc(nullptr, &colour, &md);
    ASSERT_TRUE(ymc.init(nullptr));
    std::size_t buffers = 0;
    // One inked plane makes the face send all three planes, not only the inked one.
    EXPECT_EQ(writeAll(ymc, &buffers).size(), 36u + 3 * kPanelBlock);
    EXPECT_EQ(buffers, 4u);
}

TEST(KelDbOutputBuilders, FailuresShowInInitBeforeAnyBlock)
{
    // Only the card the transfer command announces: 1024 x 650 dots at 600 x 600 dpi.
    const MediaDefinition refused[] = {media(300, 300, 1024, 650), media(600, 300, 1024, 650),
                                       media(300, 600, 1024, 650), media(1200, 1200, 1024, 650),
                                       media(600, 600, 1016, 648)};
    for (MediaDefinition md : refused) {
        SCOPED_TRACE(std::to_string(md.dpiX) + "x" + std::to_string(md.dpiY) + " " + std::to_string(md.CRWidth));
        GDMemoryManager device;
        // The raster is sized by the media's own length, not by kPlane.
        ASSERT_TRUE(device.allocate(static_cast<int>(3 * md.length), 1));
        KelCR80YMCOutputBuilder ymc(nullptr, &device, &md);
        KelCR80UvDbOutputBuilder uv(nullptr, &device, &md);
        // The header formats are already null on refused media, before init runs.
        EXPECT_EQ(ymc.getPanelHeaderFormat(), nullptr);
        EXPECT_EQ(uv.getPreTransferHeaderFormat(), nullptr);
        for (IGDataOutputBuilder* b : {static_cast<IGDataOutputBuilder*>(&ymc), static_cast<IGDataOutputBuilder*>(&uv)}) {
            // A refused builder reports failure through init and isFailed, and offers neither a
            // buffer nor a next block.
            EXPECT_FALSE(b->init(nullptr));
            EXPECT_TRUE(b->isFailed());
            EXPECT_EQ(b->getBuffer(), nullptr);
            EXPECT_FALSE(b->next());
        }
    }

    MediaDefinition md = media(600, 600, 1024, 650);
    GDMemoryManager device;
    ASSERT_TRUE(device.allocate(static_cast<int>(3 * kPlane), 1));
    {
        // A chain that answers false, a raster shorter than its planes, a kind without letter.
        tavtest::ChainTail no(false);
        KelCR80YMCOutputBuilder ymc(nullptr, &device, &md);
        // A chain that answers false fails init.
        EXPECT_FALSE(ymc.init(&no));
        GDMemoryManager shortOne;
        // One byte short of three planes fails init.
        ASSERT_TRUE(shortOne.allocate(static_cast<int>(3 * kPlane - 1), 1));
        KelCR80YMCOutputBuilder cut(nullptr, &shortOne, &md);
        EXPECT_FALSE(cut.init(nullptr));
        // Data::Uv is neither black nor silver, so the mono builder refuses it and its total stays
        // 0.
        KelCR80MonoDbOutputBuilder other(Data::Uv, nullptr, &device, &md);
        EXPECT_FALSE(other.init(nullptr));
        EXPECT_EQ(writeAll(other), "");
        // Twice: the second init fails.
        KelCR80UvDbOutputBuilder uv(nullptr, &device, &md);
        EXPECT_TRUE(uv.init(nullptr));
        // A builder initializes once; the second call fails.
        EXPECT_FALSE(uv.init(nullptr));
    }
    // Each block of the processor's allocator failing in turn: copy, commands, blocks.
    for (long at = 0;; ++at) {
        SCOPED_TRACE(at);
        // Allocation attempts from number `at` on fail while the builder is constructed. The hook
        // is cleared before init, so any failure comes from construction and must show in init.
        Allocator::failFrom(at);
        KelCR80YMCOutputBuilder ymc(nullptr, &device, &md);
        const long made = Allocator::attemptsSinceHook();
        Allocator::failFrom(-1);
        const bool ok = ymc.init(nullptr);
        // If the builder made no more than `at` attempts, none failed and init succeeds. For
        // example, with 3 attempts, at = 0, 1 and 2 fail, and at = 3 ends the loop.
        if (made <= at) {
            EXPECT_TRUE(ok);
            break;
        }
        EXPECT_FALSE(ok);
        // A failed builder writes nothing at all.
        EXPECT_EQ(writeAll(ymc), "");
    }
}
