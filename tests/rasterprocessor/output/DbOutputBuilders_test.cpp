// The main family's panel blocks and the debug bitmap builder: headers per
// media, sizes, blank panels, 7-bit data, the state machine, and failures
// that show before any frame is written.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/datamanager/DataManagerFactory.h"
#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/gprocessor/FormatConverters.h"
#include "rasterprocessor/gprocessor/ProcessorFactories.h"
#include "rasterprocessor/output/BmpOutputBuilder.h"
#include "rasterprocessor/output/DbOutputBuilders.h"
#include "support/RecordingWriter.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// The main-family face supervisor's loop: nothing for a total of 0, else
// every block of non-zero size, until `next` answers false.
void writeAll(IGDataOutputBuilder& b, tavtest::RecordingWriter& sink)
{
    // A total of 0 means not even the first block is read.
    if (b.getOutputSize() == 0)
        return;
    // The first block is read before next is called; next moves to the following block and answers
    // false after the last.
    do {
        const char* block = b.getBuffer();
        const unsigned size = b.getSize();
        unsigned written = 0;
        // Null or empty blocks are skipped rather than sent.
        if (block != nullptr && size != 0)
            sink.Write(reinterpret_cast<unsigned char*>(const_cast<char*>(block)), size, &written);
    } while (b.next());
}

// Copies count bytes of the raster from offset from.
std::string plane(GDMemoryManager& m, unsigned from, unsigned count)
{
    return std::string(reinterpret_cast<const char*>(m.getBuffer(from)), count);
}

void fillRandom(GDMemoryManager& m, unsigned seed)
{
    std::mt19937 rng(seed);
    for (unsigned i = 0; i < m.getSize(); ++i)
        m.setByte(i, static_cast<unsigned char>(rng() | 1)); // never 0: no blank plane
}

} // namespace

TEST(DbOutputBuilders, ColourBlocksOfTheStandardCard)
{
    // At 300x300 dpi, n is one plane's length, 1016 * 648 = 658368 bytes; the three planes y, m
    // and c lie one after another.
    MediaDefinition md = media(300, 300, 1016, 648);
    const unsigned n = md.length;
    GDMemoryManager device;
    // The second argument is the byte every position starts with: the header test expects 0x01
    // data after allocating with 1.
    ASSERT_TRUE(device.allocate(static_cast<int>(3 * n), 0));
    fillRandom(device, 1);
    const std::string before = plane(device, 0, 3 * n);

    // With smoothing in the chain: the device's raster stays as it was.
    GDataOptions options;
    options.setOption(TavGdiOptions::OutputSmoothing, TavGdiOptions::StdSmooth);
    // An output chain with smoothing switched on, built for the colour planes.
    std::unique_ptr<gprocessor::IGDataProcessor> chain(gprocessor::CR80YMCProcessorFactory(false).build(&options, gprocessor::GDProcessorIFactory::Output));
    CR80YMCOutputBuilder builder(&options, &device, &md);
    EXPECT_EQ(builder.clone(), &builder);
    EXPECT_EQ(builder.getState(), IGDataOutputBuilder::New);
    ASSERT_TRUE(builder.init(chain.get()));
    EXPECT_FALSE(builder.isFailed());
    // init processes a copy of the raster, not the device's own bytes.
    EXPECT_EQ(plane(device, 0, 3 * n), before);
    EXPECT_EQ(builder.getLevels(), 256);
    // 10 header bytes + 658368 data bytes + 1 CR = 658379 per block, three blocks in all.
    EXPECT_EQ(builder.getSize(), 658379u);
    EXPECT_EQ(builder.getOutputSize(), 3u * 658379);

    // The processed planes, for comparison.
    std::unique_ptr<GDMemoryManager> processed(device.clone());
    ASSERT_TRUE(chain->process(nullptr, processed.get(), &md));

    tavtest::RecordingWriter sink;
    writeAll(builder, sink);
    EXPECT_EQ(builder.getState(), IGDataOutputBuilder::Done);
    ASSERT_EQ(sink.pieces().size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        const std::string& block = sink.pieces()[i];
        ASSERT_EQ(block.size(), 658379u);
        // ESC "Db;" plus the plane letter and ";256;" makes the 10-byte header.
        EXPECT_EQ(block.substr(0, 10), std::string("\x1B" "Db;") + "ymc"[i] + ";256;");
        EXPECT_EQ(block.substr(10, n), plane(*processed, i * n, n)) << i;
        EXPECT_EQ(block.back(), '\r');
    }
    // Past the last block: nothing, and the builder counts as failed.
    EXPECT_EQ(builder.getSize(), 0u);
    EXPECT_EQ(builder.getBuffer(), nullptr);
    EXPECT_TRUE(builder.isFailed());
    EXPECT_FALSE(builder.next());
}

TEST(DbOutputBuilders, HeadersFollowTheMedia)
{
    const struct {
        uint32_t dpiX, dpiY, crW, crH;
        // Example: 300x260 dpi gives 648 * 260 / 300 = 561.6, so 562 rows of 1016 bits, 570992 / 8
        // = 71374 bytes; 600x300 doubles the row to 2032; a size other than 1016x648 adds the Dbxs
        // header with both dpi values and the size.
        int kind; // 0 YMC, 1..3 mono kind, 5 UV
        std::string header;
        unsigned dataLength;
    } cases[] = {
        {300, 300, 1016, 648, 0, "\x1B" "Db;y;256;", 658368},
        {600, 300, 1016, 648, 0, "\x1B" "Dbx;y;256;600;300;", 2032 * 648},
        {600, 600, 1024, 650, 1, "\x1B" "Dbxs;k;2;600;600;1024;650;", 2048 * 1300 / 8},
        {300, 300, 1016, 648, 1, "\x1B" "Db;k;2;", 82296},
        {300, 300, 1016, 648, 2, "\x1B" "Db;o;2;", 82296},
        {300, 300, 1016, 648, 3, "\x1B" "Db;l;2;", 82296},
        {300, 260, 1016, 648, 1, "\x1B" "Dbx;k;2;300;260;", 71374}, // every bit of the 562-pixel rows
        {300, 300, 1016, 648, 5, "\x1B" "Db;f;256;", 658368},
        {300, 300, 1024, 650, 5, "\x1B" "Dbxs;f;256;300;300;1024;650;", 1024 * 650},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.substr(1));
        // Header, data, then one CR.
        const unsigned blockSize = static_cast<unsigned>(c.header.size()) + c.dataLength + 1;
        MediaDefinition md = media(c.dpiX, c.dpiY, c.crW, c.crH);
        GDMemoryManager device;
        std::unique_ptr<IGDataOutputBuilder> b;
        if (c.kind == 0) {
            // Colour and UV memories start with 0x01 bytes; mono rasters come from the data
            // manager, and newRaster(true) is expected to make them 0xFF.
            ASSERT_TRUE(device.allocate(static_cast<int>(3 * md.length), 1));
            b = std::make_unique<CR80YMCOutputBuilder>(nullptr, &device, &md);
        } else if (c.kind == 5) {
            ASSERT_TRUE(device.allocate(static_cast<int>(md.length), 1));
            b = std::make_unique<CR80UvDbOutputBuilder>(nullptr, &device, &md);
        } else {
            std::unique_ptr<datamanager::IGDataManager> m(datamanager::DataManagerFactory::build(
                static_cast<Data::DataType>(c.kind), &device, &md, PrinterFamily::Tav));
            ASSERT_TRUE(m->newRaster(&md, true));
            b = std::make_unique<CR80MonoDbOutputBuilder>(static_cast<Data::DataType>(c.kind), nullptr, &device, &md);
        }
        ASSERT_TRUE(b->init(nullptr));
        // Reads the header length through the common base class of all three builders.
        EXPECT_EQ(static_cast<GenericDbOutputBuilder*>(b.get())->getHeaderLength(), c.header.size());
        tavtest::RecordingWriter sink;
        writeAll(*b, sink);
        ASSERT_FALSE(sink.pieces().empty());
        const std::string& block = sink.pieces()[0];
        EXPECT_EQ(block.size(), blockSize);
        EXPECT_EQ(block.substr(0, c.header.size()), c.header);
        // The first eight data bytes show the raster was copied as it was: 0x01 from the fill, or
        // 0xFF from the mono raster.
        EXPECT_EQ(block.substr(c.header.size(), 8), std::string(8, c.kind == 0 || c.kind == 5 ? '\x01' : '\xFF'));
        EXPECT_EQ(block.back(), '\r');
        // Three blocks for colour and one otherwise, unless the builder reports nothing to send.
        EXPECT_EQ(sink.bytes().size(), b->getOutputSize() == 0 ? 0u : (c.kind == 0 ? 3 : 1) * blockSize);
    }
}

TEST(DbOutputBuilders, BlankPanelsAreSkippedUnlessAskedFor)
{
    MediaDefinition md = media(300, 300, 1016, 648);
    const unsigned n = md.length;
    GDMemoryManager device;
    ASSERT_TRUE(device.allocate(static_cast<int>(3 * n), 0));
    // Yellow's byte 5 and cyan's last byte are set; magenta stays all zero.
    device.setByte(5, 1);         // some yellow
    device.setByte(3 * n - 1, 1); // some cyan; magenta all 0
    for (int sendBlank : {0, 1}) {
        GDataOptions options;
        if (sendBlank)
            options.setOption(TavGdiOptions::SendBlankPanel, 1);
        CR80YMCOutputBuilder b(&options, &device, &md);
        ASSERT_TRUE(b.init(nullptr));
        tavtest::RecordingWriter sink;
        writeAll(b, sink);
        std::string letters;
        for (const std::string& piece : sink.pieces())
            letters += piece[4];
        EXPECT_EQ(letters, sendBlank ? "ymc" : "yc");
        // Without SendBlankPanel, magenta's block is dropped from the total: 2 * 658379.
        EXPECT_EQ(b.getOutputSize(), (sendBlank ? 3u : 2u) * 658379);
    }

    // A blank black panel writes nothing at all, unless asked for.
    std::unique_ptr<datamanager::IGDataManager> black(
        datamanager::DataManagerFactory::build(Data::Black, &device, &md, PrinterFamily::Tav));
    // false here leaves the black raster blank.
    ASSERT_TRUE(black->newRaster(&md, false));
    for (int sendBlank : {0, 1}) {
        GDataOptions options;
        options.setOption(TavGdiOptions::SendBlankPanel, sendBlank);
        CR80MonoDbOutputBuilder b(Data::Black, &options, &device, &md);
        CR80UvDbOutputBuilder uv(&options, &device, &md); // 82,296 bytes: smaller than a UV panel
        ASSERT_TRUE(b.init(nullptr));
        // 8-byte header "ESC Db;k;2;" + 82296 + CR = 82305 when sent, otherwise 0.
        EXPECT_EQ(b.getOutputSize(), sendBlank ? 82305u : 0u);
        EXPECT_EQ(b.getSize(), b.getOutputSize());
        // UV fails because its raster is shorter than one full panel.
        EXPECT_FALSE(uv.init(nullptr));
        EXPECT_TRUE(uv.isFailed());
    }
}

TEST(DbOutputBuilders, SevenBitColourData)
{
    MediaDefinition md = media(300, 300, 1016, 648);
    const unsigned n = md.length;
    GDMemoryManager device;
    ASSERT_TRUE(device.allocate(static_cast<int>(3 * n), 0));
    fillRandom(device, 2);
    GDataOptions options;
    // 7-bit data: 256 levels become 128, and the data shrinks to 658368 * 7 / 8 = 576072 bytes,
    // giving a block of 10 + 576072 + 1 = 576083.
    options.setOption(TavGdiOptions::OutputDataDepth, TavGdiOptions::SevenBitData);
    std::unique_ptr<gprocessor::IGDataProcessor> chain(
        gprocessor::CR80YMCProcessorFactory(false).build(&options, gprocessor::GDProcessorIFactory::Output));
    CR80YMCOutputBuilder b(&options, &device, &md);
    EXPECT_EQ(b.getLevels(), 128);
    EXPECT_EQ(b.getDataLength(), 576072u);
    ASSERT_TRUE(b.init(chain.get()));
    tavtest::RecordingWriter sink;
    writeAll(b, sink);
    ASSERT_EQ(sink.pieces().size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        const std::string& block = sink.pieces()[i];
        ASSERT_EQ(block.size(), 576083u);
        EXPECT_EQ(block.substr(0, 10), std::string("\x1B" "Db;") + "ymc"[i] + ";128;");
        std::string packed = plane(device, i * n, n);
        // The expected data is the raw plane packed in place by the converter's reduceBuffer,
        // compared over the packed length.
        gprocessor::Convert8to7bitProcessor::reduceBuffer(reinterpret_cast<unsigned char*>(packed.data()), n);
        EXPECT_EQ(block.substr(10, 576072), packed.substr(0, 576072)) << i;
    }
}

TEST(DbOutputBuilders, FailuresShowBeforeAnyFrame)
{
    MediaDefinition md = media(300, 300, 1016, 648);
    GDMemoryManager device;
    // Seven in every byte, so no plane is blank.
    ASSERT_TRUE(device.allocate(static_cast<int>(3 * md.length), 7));
    // A failed builder gives no buffer, refuses next, and stays failed.
    auto expectFailed = [](IGDataOutputBuilder& b, const char* why) {
        EXPECT_TRUE(b.isFailed()) << why;
        EXPECT_EQ(b.getBuffer(), nullptr) << why;
        EXPECT_FALSE(b.next()) << why;
        EXPECT_TRUE(b.isFailed()) << why;
    };
    {
        // No raster copy: the clone's bytes cannot be had.
        Allocator::failFrom(0);
        CR80YMCOutputBuilder b(nullptr, &device, &md);
        Allocator::failFrom(-1);
        EXPECT_FALSE(b.init(nullptr));
        expectFailed(b, "no copy");
    }
    {
        // No output block (the copy is allocation 0).
        Allocator::failFrom(1);
        // The failure is lifted before init, so both the copy and the output block are allocated
        // during construction.
        CR80YMCOutputBuilder b(nullptr, &device, &md);
        Allocator::failFrom(-1);
        EXPECT_FALSE(b.init(nullptr));
        EXPECT_NE(b.getOutputSize(), 0u); // sizes are still reported: ask the state
        expectFailed(b, "no block");
    }
    {
        // A chain whose processing fails makes init fail too.
        tavtest::ChainTail chain(false);
        CR80YMCOutputBuilder b(nullptr, &device, &md);
        EXPECT_FALSE(b.init(&chain));
        expectFailed(b, "chain");
    }
    {
        CR80YMCOutputBuilder b(nullptr, &device, &md);
        EXPECT_TRUE(b.init(nullptr));
        EXPECT_FALSE(b.init(nullptr)); // not new any more
        expectFailed(b, "second init");
    }
    {
        // Each builder lacks one thing: an unallocated raster, a kind with no plane letter
        // (Silver), no media, or no memory.
        GDMemoryManager empty;
        CR80MonoDbOutputBuilder mono(Data::Black, nullptr, &empty, &md);
        EXPECT_FALSE(mono.init(nullptr));
        expectFailed(mono, "empty raster");
        CR80MonoDbOutputBuilder noKind(Data::Silver, nullptr, &device, &md);
        EXPECT_FALSE(noKind.init(nullptr));
        expectFailed(noKind, "kind without letter");
        CR80UvDbOutputBuilder noMedia(nullptr, &device, nullptr);
        EXPECT_FALSE(noMedia.init(nullptr));
        expectFailed(noMedia, "no media");
        CR80YMCOutputBuilder noMemory(nullptr, nullptr, &md);
        EXPECT_FALSE(noMemory.init(nullptr));
        expectFailed(noMemory, "no memory");
    }
    // One block: done after it, a second ask fails.
    CR80UvDbOutputBuilder uv(nullptr, &device, &md);
    ASSERT_TRUE(uv.init(nullptr));
    EXPECT_NE(uv.getBuffer(), nullptr);
    // A single block: Done right after init.
    EXPECT_EQ(uv.getState(), IGDataOutputBuilder::Done);
    EXPECT_FALSE(uv.next());
    EXPECT_EQ(uv.getBuffer(), nullptr);
    EXPECT_TRUE(uv.isFailed());
}

TEST(BmpOutputBuilder, HeadersPalettesAndPieces)
{
    // A 16x8 media gives 128 pixels: 24-bit rows are 48 bytes, and 1-bit rows of 2 bytes are
    // padded to 4, giving 8 * 4 = 32.
    MediaDefinition md = media(300, 300, 16, 8);
    const struct {
        Data::DataType kind;
        unsigned header, bpp, raster;
    } cases[] = {
        {Data::Color24, 54, 24, 3 * 128},
        {Data::Color8, 1078, 8, 128},
        {Data::ColorOneInk, 1078, 8, 3 * 128}, // the main family's one-ink input is 24-bit
        {Data::Mono1, 62, 1, 8 * 4},           // rows padded by the chain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        GDMemoryManager device;
        std::unique_ptr<datamanager::IGDataManager> m(
            datamanager::DataManagerFactory::build(c.kind, &device, &md, PrinterFamily::Tav));
        ASSERT_TRUE(m->newRaster(&md, false));
        std::unique_ptr<gprocessor::GDProcessorIFactory> factory(gprocessor::buildProcessorFactory(c.kind, PrinterFamily::Tav));
        std::unique_ptr<gprocessor::IGDataProcessor> chain(factory->build(nullptr, gprocessor::GDProcessorIFactory::Output));
        CR80BmpOutputBuilder b(c.kind, nullptr, &device, m.get(), &md);
        EXPECT_EQ(b.getSize(), 0u);
        ASSERT_TRUE(b.init(chain.get()));
        const auto* h = reinterpret_cast<const unsigned char*>(b.getBuffer());
        ASSERT_NE(h, nullptr);
        // The first piece is the header alone: 14 + 40 = 54 bytes, plus a 256-entry palette of 4
        // bytes each (1078), or two entries (62).
        ASSERT_EQ(b.getSize(), c.header);
        EXPECT_EQ(b.getOutputSize(), c.header);
        // Reads a little-endian 32-bit value from the header.
        auto u32 = [&](unsigned at) { return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | unsigned(h[at + 3]) << 24; };
        EXPECT_EQ(h[0], 'B');
        EXPECT_EQ(h[1], 'M');
        // File size, reserved field, data offset and info-header size, then width 16 and a
        // positive height of 8.
        EXPECT_EQ(u32(2), c.header + c.raster);
        EXPECT_EQ(u32(6), 0u);
        EXPECT_EQ(u32(10), c.header);
        EXPECT_EQ(u32(14), 40u);
        EXPECT_EQ(u32(18), 16u);
        EXPECT_EQ(u32(22), 8u);
        // One plane, the bits per pixel, no compression, the raster size, and both dpi values as
        // stored.
        EXPECT_EQ(h[26] | h[27] << 8, 1);
        EXPECT_EQ(unsigned(h[28] | h[29] << 8), c.bpp);
        EXPECT_EQ(u32(30), 0u);
        EXPECT_EQ(u32(34), c.raster);
        EXPECT_EQ(u32(38), 300u);
        EXPECT_EQ(u32(42), 300u);
        // The used and important colour counts are both 0.
        EXPECT_EQ(u32(46) | u32(50), 0u);
        if (c.header == 1078) {
            // A grey ramp: entry i holds i in each of its three colour bytes.
            for (unsigned i = 0; i < 256; ++i)
                ASSERT_EQ(u32(54 + 4 * i), i | i << 8 | i << 16);
        }
        if (c.header == 62) {
            EXPECT_EQ(u32(54), 0u);
            EXPECT_EQ(u32(58), 0xFFFFFFu); // bit value 1 is white
        }
        ASSERT_TRUE(b.next());
        const char* raster = b.getBuffer();
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(b.getSize(), c.raster);
        // The raster is the last piece: the state is Done and a further next fails.
        EXPECT_EQ(b.getState(), IGDataOutputBuilder::Done);
        EXPECT_FALSE(b.next());
        EXPECT_EQ(b.getBuffer(), nullptr);
        EXPECT_TRUE(b.isFailed());
    }

    // A kind without header: the first piece is null, the second the raster.
    GDMemoryManager device;
    // Ten bytes of value 3, read directly by the UV data manager.
    ASSERT_TRUE(device.allocate(10, 3));
    datamanager::CR80UvDataManager uv(&device, &md);
    // Uv has no header: the first piece is null with size 0, and next gives the 10-byte raster.
    CR80BmpOutputBuilder none(Data::Uv, nullptr, &device, &uv, &md);
    ASSERT_TRUE(none.init(nullptr));
    EXPECT_EQ(none.getBuffer(), nullptr);
    EXPECT_EQ(none.getSize(), 0u);
    ASSERT_TRUE(none.next());
    ASSERT_NE(none.getBuffer(), nullptr);
    EXPECT_EQ(none.getSize(), 10u);

    // Failures.
    CR80BmpOutputBuilder noData(Data::Color24, nullptr, &device, nullptr, &md);
    EXPECT_FALSE(noData.init(nullptr));
    EXPECT_TRUE(noData.isFailed());
    CR80BmpOutputBuilder noMemory(Data::Color24, nullptr, nullptr, &uv, &md);
    EXPECT_FALSE(noMemory.init(nullptr));
    tavtest::ChainTail chain(false);
    CR80BmpOutputBuilder refused(Data::Color24, nullptr, &device, &uv, &md);
    EXPECT_FALSE(refused.init(&chain));
    EXPECT_EQ(refused.getBuffer(), nullptr);
    CR80BmpOutputBuilder noHeader(Data::Color24, nullptr, &device, &uv, &md);
    ASSERT_TRUE(noHeader.init(nullptr));
    // The header is allocated only when first asked for, after init succeeded, so failing that
    // allocation fails the builder.
    Allocator::failFrom(0);
    EXPECT_EQ(noHeader.getBuffer(), nullptr);
    Allocator::failFrom(-1);
    EXPECT_TRUE(noHeader.isFailed());
    EXPECT_FALSE(noHeader.next());
}
