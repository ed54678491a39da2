// The panel-data parsers of both families: blocks loaded or skipped per
// manager, header forms and their numbers, the card's end, 7-bit colour,
// blocks that do not fit the colour raster, cut or unterminated blocks, the
// second family's lines and 1-bit packing, and files made by the main
// family's own output builders read back.
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/gprocessor/ProcessorFactories.h"
#include "rasterprocessor/input/DbParsers.h"
#include "rasterprocessor/output/DbOutputBuilders.h"
#include "support/PanelDataFiles.h"
#include "support/RasterFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace DbParsers_test {

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::input;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using option::GDataOptions;
using option::TavGdiOptions;
using tavtest::kelBlock;
using tavtest::seededBytes;
using tavtest::tavBlock;
using tavtest::tavCardEnd;

namespace {

// Bytes of a 1016 x 648 raster at one bit per pixel: 1016 x 648 = 658,368 pixels, divided by 8
// gives 82,296.
constexpr unsigned kBlack = 1016 * 648 / 8; // 82,296
constexpr unsigned kPlane = 1016 * 648;     // 658,368
// Pixels of the second family's 2048 x 1300 raster, and so the bytes of one of its unpacked
// panels.
constexpr unsigned kKelPlane = 2048 * 1300; // 2,662,400

// Copies the manager's whole buffer into a string so that EXPECT_EQ can compare it with the bytes
// sent. getBuffer is not called when the manager holds nothing.
std::string bytesOf(GDMemoryManager& m)
{
    return m.getSize() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(m.getBuffer(0)), m.getSize());
}

bool scan(AbstractCR80DBParser& p, const std::string& file, MediaDefinition* md, option::IGDataOptions* options = nullptr)
{
    return p.parseBuffer(reinterpret_cast<const unsigned char*>(file.data()), file.size(), options, md);
}

/// A main-family parser with one manager in the place of `letter`.
std::unique_ptr<CR80DBParser> tavParser(char letter, GDMemoryManager* m)
{
    // Returns the manager for the one place equal to `letter` and null for every other, so exactly
    // one of the five constructor places is filled. A letter outside c, k, o, l and f leaves the
    // parser with none.
    auto at = [&](char place) { return letter == place ? m : nullptr; };
    return std::make_unique<CR80DBParser>(at('c'), at('k'), at('o'), at('l'), at('f'));
}

std::unique_ptr<KelCR80DBParser> kelParser(char letter, GDMemoryManager* m)
{
    // The same for the second family's four places. There 's' takes the place that the main family
    // gives to 'l' and 'f'.
    auto at = [&](char place) { return letter == place ? m : nullptr; };
    return std::make_unique<KelCR80DBParser>(at('c'), at('k'), at('o'), at('s'));
}

} // namespace

TEST(CR80DBParser, BlackFileLoadsIntoTheBlackManager)
{
    const std::string data = seededBytes(kBlack, 1);
    // A complete card: an opening escape sequence, one 'k' block with no size or resolution
    // fields, then the card's end.
    const std::string file = "\x1BSs\r" + tavBlock(";k;2;", data) + tavCardEnd;
    GDMemoryManager m;
    MediaDefinition md;
    auto p = tavParser('k', &m);
    EXPECT_TRUE(scan(*p, file, &md));
    EXPECT_TRUE(p->isDataAvailable());
    EXPECT_FALSE(p->isOnError());
    EXPECT_EQ(bytesOf(m), data);
    // A block without dimensions gives the default card: 1016 x 648 at 300 dpi, in landscape.
    EXPECT_EQ(md.Width, 1016u);
    EXPECT_EQ(md.Height, 648u);
    EXPECT_EQ(md.dpiX, 300u);
    EXPECT_EQ(p->getWidth(), 1016u);
    EXPECT_EQ(p->getCardOrientation(), tavprn::type::Landscape);

    // Without the card's end the data is there but the parse fails (error 4, not an error state).
    auto cut = tavParser('k', &m);
    // The data is complete and loaded, but the card's end is missing. The parse fails with
    // EndOfFile while isOnError stays false.
    EXPECT_FALSE(scan(*cut, tavBlock(";k;2;", data), &md));
    EXPECT_EQ(cut->getError(), AbstractCR80DBParser::EndOfFile);
    EXPECT_FALSE(cut->isOnError());
    EXPECT_TRUE(cut->isDataAvailable());
    EXPECT_EQ(bytesOf(m), data);

    // "Sv" ends a card too; a byte 0xFF ends the scan like the end of the file.
    auto sv = tavParser('k', &m);
    EXPECT_TRUE(scan(*sv, tavBlock(";k;2;", data) + "\x1BSv\r", &md));
    auto ff = tavParser('k', &m);
    // The escape with 0xFF comes before the block, so the scan stops before reaching it. Nothing
    // becomes available, even though m still holds the earlier run's bytes.
    EXPECT_FALSE(scan(*ff, "\x1B\xFF" + tavBlock(";k;2;", data) + tavCardEnd, &md));
    EXPECT_EQ(ff->getError(), AbstractCR80DBParser::EndOfFile);
    EXPECT_FALSE(ff->isDataAvailable());
}

TEST(CR80DBParser, HeaderFormsLettersAndNumbers)
{
    struct Row {
        std::string header;
        char manager;
        unsigned width, height, dpiX, dpiY; // the media after a successful parse
        int error;
    };
    // Header forms in these rows: a plain ";letter;depth;", an "x" form that adds dpiX and dpiY,
    // and an "xs" form that also adds width and height. Depth 256 suits only 'f' when its
    // resolution is given, and 'k' takes 2. A 2569-pixel width is accepted. For "x;k;2;600;300;"
    // the width becomes 1016 x 600 / 300 = 2032. For "x;l;2;300;260;" the height becomes 648 x 260
    // / 300 = 561.6, which the row expects as 562.
    const Row rows[] = {
        {";f;256;", 'f', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
        {"x;f;256;300;300;", 'f', 1016, 648, 300, 300, 0},
        {"x;f;128;300;300;", 'f', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
        {"x;k;2;600;300;", 'k', 2032, 648, 600, 300, 0},
        {"x;l;2;300;260;", 'l', 1016, 562, 300, 260, 0},
        {"xs;o;2;300;300;1024;650;", 'o', 1024, 650, 300, 300, 0},
        {"xs;k;2;300;300;2569;8;", 'k', 2569, 8, 300, 300, 0},
        {"xs;k;2;300;300;1200;16;", 'k', 1200, 16, 300, 300, 0},
        {"xs;k;2;300;300;2570;8;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},   // 257 then a digit
        {"xs;k;2;300;300;10000;8;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},  // 1000 then a digit
        {"xs;k;2;2569;2569;2569;2569;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError}, // beyond the cap
        {"xs;k;2;300;300;0;8;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},       // no pixel
        {";k;3;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
        {";y;255;", 'c', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
        {";s;2;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
        {";k;2", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
        {"y;k;2;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
        {"xz;k;2;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
        {"x;k;2;30a;300;", 'k', 0, 0, 0, 0, AbstractCR80DBParser::FormatError},
    };
    for (const Row& r : rows) {
        MediaDefinition expected;
        // Rebuilds the media the parser should reach, giving setResolution the size at 300 dpi.
        // For the 260 dpi row that is 562 x 300 / 260 = 648. max(…, 1u) keeps the refused rows,
        // whose dpi is 0, from dividing by zero.
        expected.setResolution(r.dpiX, r.dpiY, r.width * 300 / std::max(r.dpiX, 1u), r.height * 300 / std::max(r.dpiY, 1u));
        // An 'f' block must carry the media's full length. The mono blocks carry rasterBytes for
        // their width and height.
        const unsigned size = r.manager == 'f' ? expected.length : datamanager::mono::rasterBytes(r.width, r.height);
        // Refused rows carry only 16 bytes, because their header already fails.
        const std::string data = seededBytes(r.error == 0 ? size : 16, 3);
        GDMemoryManager m;
        MediaDefinition md;
        auto p = tavParser(r.manager, &m);
        // Success is expected exactly when the row lists no error.
        EXPECT_EQ(scan(*p, tavBlock(r.header, data) + tavCardEnd, &md), r.error == 0) << r.header;
        EXPECT_EQ(p->getError(), r.error) << r.header;
        if (r.error == 0) {
            EXPECT_EQ(md.Width, r.width) << r.header;
            EXPECT_EQ(md.Height, r.height) << r.header;
            EXPECT_EQ(md.dpiY, r.dpiY) << r.header;
            EXPECT_EQ(bytesOf(m), data) << r.header;
        }
    }
}

TEST(CR80DBParser, ColourPlanesAndSevenBitData)
{
    // Seven-bit data for the pixels of one plane: 658,368 x 7 bits / 8 = 576,072 bytes.
    const std::string packed = seededBytes(576072, 4); // 7 x 658,368 / 8
    GDMemoryManager m;
    MediaDefinition md;
    GDataOptions options;
    auto p = tavParser('c', &m);
    ASSERT_TRUE(scan(*p, tavBlock("x;y;128;300;300;", packed) + tavCardEnd, &md, &options));
    ASSERT_EQ(m.getSize(), 3 * kPlane);
    EXPECT_EQ(bytesOf(m).substr(0, packed.size()), packed);
    EXPECT_TRUE(m.isConstantBuffer(packed.size(), 3 * kPlane - packed.size(), 0));
    EXPECT_EQ(options.getOption(TavGdiOptions::InputDataDepth), TavGdiOptions::SevenBitData);

    // Three 8-bit planes, allocated once: each lands in its plane.
    const std::string y = seededBytes(kPlane, 5), mg = seededBytes(kPlane, 6), c = seededBytes(kPlane, 7);
    const std::string colour = tavBlock(";c;256;", c) + tavBlock(";y;256;", y) + tavBlock(";m;256;", mg) + tavCardEnd;
    GDataOptions none;
    auto q = tavParser('c', &m);
    ASSERT_TRUE(scan(*q, colour, &md, &none));
    EXPECT_EQ(bytesOf(m), y + mg + c);
    // 8-bit blocks leave the depth option untouched at 0.
    EXPECT_EQ(none.getOption(TavGdiOptions::InputDataDepth), 0);

    // A black device's parser skips the colour blocks and loads nothing.
    GDMemoryManager black;
    auto k = tavParser('k', &black);
    // The file still parses and counts as having data, but the black manager is never allocated.
    EXPECT_TRUE(scan(*k, colour, &md));
    EXPECT_TRUE(k->isDataAvailable());
    EXPECT_EQ(black.getSize(), 0u);
}

TEST(CR80DBParser, BlocksBeyondTheColourRasterOrCutShort)
{
    // The colour raster is sized by the first block (16 x 8 pixels); a later
    // card-sized block does not fit it.
    const std::string small = tavBlock("xs;y;256;300;300;16;8;", seededBytes(128, 8));
    const std::string large = tavBlock(";m;256;", seededBytes(kPlane, 9));
    struct Row {
        const char* what;
        std::string file;
        char manager;
        int error;
    };
    const std::string black = seededBytes(kBlack, 10);
    // "no CR" follows the data with 'X' instead of a carriage return. The cut rows keep only 1000
    // of the block's 82,305+ bytes. A colour parser that would skip the 'k' block still has to
    // read all of it, so it also fails with ReadError. A header that stops after the letter is a
    // FormatError.
    const Row rows[] = {
        {"larger later block", small + large + tavCardEnd, 'c', AbstractCR80DBParser::PlaneError},
        {"no CR", "\x1B" "Db;k;2;" + black + "X" + tavCardEnd, 'k', AbstractCR80DBParser::ReadError},
        {"cut data", tavBlock(";k;2;", black).substr(0, 1000), 'k', AbstractCR80DBParser::ReadError},
        {"cut skipped data", tavBlock(";k;2;", black).substr(0, 1000), 'c', AbstractCR80DBParser::ReadError},
        {"cut header", "\x1B" "Db;k;", 'k', AbstractCR80DBParser::FormatError},
    };
    for (const Row& r : rows) {
        GDMemoryManager m;
        MediaDefinition md;
        auto p = tavParser(r.manager, &m);
        EXPECT_FALSE(scan(*p, r.file, &md)) << r.what;
        EXPECT_EQ(p->getError(), r.error) << r.what;
        EXPECT_TRUE(p->isOnError()) << r.what;
    }
}

TEST(CR80DBParser, EachPanelKindAndTheLastBlockWins)
{
    const std::string first = seededBytes(kBlack, 11), last = seededBytes(kBlack, 12), uv = seededBytes(kPlane, 13);
    // 'o' appears twice with different data, 'l' once with the first data, and 'f' once with a
    // full 8-bit plane.
    const std::string file = tavBlock(";o;2;", first) + tavBlock(";l;2;", first) + tavBlock(";o;2;", last) +
                             tavBlock("x;f;256;300;300;", uv) + tavCardEnd;
    for (char letter : {'o', 'l', 'f'}) {
        GDMemoryManager m;
        MediaDefinition md;
        auto p = tavParser(letter, &m);
        EXPECT_TRUE(scan(*p, file, &md)) << letter;
        // Each manager takes only its own letter. For 'o' the second block overwrites the first,
        // so the last block wins.
        EXPECT_EQ(bytesOf(m), letter == 'o' ? last : (letter == 'l' ? first : uv)) << letter;
    }
    // Nothing to read with: a raw raster, no media, no file.
    GDMemoryManager m;
    MediaDefinition md;
    auto p = tavParser('k', &m);
    // A raw-raster parse is refused by this panel-data parser with FormatError. Scanning with no
    // media fails and leaves the width at 0, and a null FILE is refused.
    EXPECT_FALSE(p->parse(reinterpret_cast<const unsigned char*>("x"), 1, 1, 1, datamanager::Data::Black, nullptr, &md));
    EXPECT_EQ(p->getError(), AbstractCR80DBParser::FormatError);
    EXPECT_FALSE(scan(*p, file, nullptr));
    EXPECT_EQ(p->getWidth(), 0u);
    EXPECT_FALSE(p->parse(static_cast<std::FILE*>(nullptr), nullptr, &md));
}

TEST(CR80DBParser, ReadsBackTheMainFamilyBuilders)
{
    // Media whose widths are no multiple of 8 or 32: 1016 x 562 and 13 x 7.
    for (const MediaDefinition& given : {tavtest::media(300, 260, 1016, 648), tavtest::media(300, 300, 13, 7)}) {
        MediaDefinition md = given;
        GDataOptions options;
        options.setOption(TavGdiOptions::OutputDataDepth, TavGdiOptions::SevenBitData);
        GDMemoryManager colour;
        ASSERT_TRUE(colour.allocate(static_cast<int>(md.colorLength), 0));
        for (unsigned i = 0; i < colour.getSize(); ++i)
            colour.setByte(i, static_cast<unsigned char>(i * 7 + 1));
        GDMemoryManager black;
        // Every black byte is 0x5A, to be compared whole after the read back.
        ASSERT_TRUE(black.allocate(static_cast<int>(datamanager::mono::rasterBytes(md.Width, md.Height)), 0x5A));

        std::string file;
        std::unique_ptr<gprocessor::GDProcessorIFactory> factory(
            gprocessor::buildProcessorFactory(datamanager::Data::Ymc, PrinterFamily::Tav));
        std::unique_ptr<gprocessor::IGDataProcessor> chain(factory->build(&options, gprocessor::GDProcessorIFactory::Output));
        output::CR80YMCOutputBuilder ymc(&options, &colour, &md);
        ASSERT_TRUE(ymc.init(chain.get()));
        // The YMC builder hands out its output in pieces. The first piece is ready after init, and
        // each next() that returns true gives another.
        do
            file += std::string(ymc.getBuffer(), ymc.getSize());
        while (ymc.next());
        output::CR80MonoDbOutputBuilder k(datamanager::Data::Black, &options, &black, &md);
        ASSERT_TRUE(k.init(nullptr));
        // The black block is appended after the colour blocks, followed by the card's end.
        file += std::string(k.getBuffer(), k.getSize()) + tavCardEnd;

        GDMemoryManager readColour, readBlack;
        MediaDefinition readMedia;
        GDataOptions readOptions;
        // The reader has only colour and black managers, the first two places.
        CR80DBParser p(&readColour, &readBlack, nullptr, nullptr, nullptr);
        ASSERT_TRUE(scan(p, file, &readMedia, &readOptions)) << p.getError();
        EXPECT_EQ(readMedia.Width, md.Width);
        EXPECT_EQ(readMedia.Height, md.Height);
        EXPECT_EQ(bytesOf(readBlack), bytesOf(black));
        EXPECT_EQ(readOptions.getOption(TavGdiOptions::InputDataDepth), TavGdiOptions::SevenBitData);
        // The input chain widens the planes back: each value loses its lowest bit.
        std::unique_ptr<gprocessor::IGDataProcessor> widen(factory->build(&readOptions, gprocessor::GDProcessorIFactory::Input));
        ASSERT_NE(widen, nullptr);
        ASSERT_TRUE(widen->process(nullptr, &readColour, &readMedia));
        for (unsigned i = 0; i < md.colorLength; ++i)
            ASSERT_EQ(readColour.getByte(i), colour.getByte(i) & 0xFE) << i;
    }
}

TEST(KelCR80DBParser, BlackBlockIsPackedToOneBit)
{
    std::string data = seededBytes(kKelPlane, 14);
    // Zeroing every third byte makes sure both clear and set pixels reach the 1-bit packing.
    for (std::size_t i = 0; i < data.size(); i += 3)
        data[i] = 0; // a third of the pixels clear
    // The face opens with a "D,FACE_START" line and a pre-transfer line before the block.
    const std::string file = "D,FACE_START\n" + tavtest::kelPreTransfer() + kelBlock('k', data) + tavtest::kelFaceEnd;
    GDMemoryManager m;
    MediaDefinition md;
    auto p = kelParser('k', &m);
    ASSERT_TRUE(scan(*p, file, &md));
    EXPECT_EQ(md.Width, 2048u);
    EXPECT_EQ(md.Height, 1300u);
    EXPECT_EQ(md.dpiX, 600u);
    // 2,662,400 pixels at one bit each give 332,800 bytes.
    ASSERT_EQ(m.getSize(), 332800u);
    for (uint32_t i = 0; i < kKelPlane; ++i)
        ASSERT_EQ((m.getByte(i / 8) >> (7 - i % 8)) & 1, data[i] != 0 ? 1 : 0) << i;
    EXPECT_TRUE(p->isDataAvailable());
}

TEST(KelCR80DBParser, PanelsLinesAndTheFaceEnd)
{
    const std::string y = seededBytes(kKelPlane, 15), mg = seededBytes(kKelPlane, 16), c = seededBytes(kKelPlane, 17);
    // Every byte of the 's' panel is 1, so after packing each output byte is 0xFF.
    const std::string o = seededBytes(kKelPlane, 18), s(kKelPlane, '\x01');
    // The extra "B,32,…" line and the "D,FACE_ENDS" line sit between and after the panels. Each
    // parser still succeeds with them present.
    const std::string face = tavtest::kelPreTransfer() + kelBlock('y', y) + kelBlock('m', mg) + kelBlock('c', c) +
                             "B,32,pre-transfer of the overlay.\n" + kelBlock('o', o) + kelBlock('s', s) +
                             "D,FACE_ENDS\n" + tavtest::kelFaceEnd;
    struct Row {
        char manager;
        std::string expected;
    };
    // The colour manager stores y, m and c in that order. 'o' stays one byte per pixel, while 's'
    // is packed to one bit: 332,800 bytes of 0xFF.
    for (const Row& r : {Row{'c', y + mg + c}, Row{'o', o}, Row{'s', std::string(kKelPlane / 8, '\xff')}}) {
        GDMemoryManager m;
        MediaDefinition md;
        auto p = kelParser(r.manager, &m);
        EXPECT_TRUE(scan(*p, face, &md)) << r.manager;
        EXPECT_EQ(bytesOf(m), r.expected) << r.manager;
    }
    // Counts between the first two commas, blanks ignored; other counts are passed over.
    const std::string ones(kKelPlane, '\x01');
    // substr(14) drops the 14 characters of kelBlock's own "B,2662436,Dbk," line start. The count
    // " 2662 436 " is read as 2662436 once its blanks are ignored.
    const std::string spaced = "B, 2662 436 ,Dbk," + kelBlock('k', ones).substr(14) + tavtest::kelFaceEnd;
    // A count one short of 2662436 makes the block pass unread. The scan still succeeds, with
    // nothing loaded and no data available.
    const std::string other = "B,2662435,Dbk," + kelBlock('k', ones).substr(14) + tavtest::kelFaceEnd;
    GDMemoryManager m;
    MediaDefinition md;
    auto p = kelParser('k', &m);
    EXPECT_TRUE(scan(*p, spaced, &md));
    EXPECT_EQ(m.getSize(), kKelPlane / 8);
    GDMemoryManager none;
    auto q = kelParser('k', &none);
    EXPECT_TRUE(scan(*q, other, &md));
    EXPECT_EQ(none.getSize(), 0u);
    EXPECT_FALSE(q->isDataAvailable());
}

TEST(KelCR80DBParser, RefusedBlocks)
{
    const std::string data = seededBytes(kKelPlane, 19);
    const std::string block = kelBlock('k', data);
    struct Row {
        const char* what;
        std::string file;
        int error;
    };
    // Rows: with no face end the scan runs out (EndOfFile). With 'X' in place of the final LF, or
    // with the block cut at 100,000 or 30 bytes, the block cannot be read (ReadError). The letter
    // 'f', or "Xb" in place of "Db", is refused as a FormatError. A line with no end also runs
    // out.
    const Row rows[] = {
        {"no face end", block, AbstractCR80DBParser::EndOfFile},
        {"no LF", block.substr(0, block.size() - 1) + "X" + tavtest::kelFaceEnd, AbstractCR80DBParser::ReadError},
        {"cut data", block.substr(0, 100000), AbstractCR80DBParser::ReadError},
        {"cut transfer", block.substr(0, 30), AbstractCR80DBParser::ReadError},
        {"letter f", "B,2662436,Dbf," + block.substr(14) + tavtest::kelFaceEnd, AbstractCR80DBParser::FormatError},
        {"no Db", "B,2662436,Xbk," + block.substr(14) + tavtest::kelFaceEnd, AbstractCR80DBParser::FormatError},
        {"unended line", "B,30,abc", AbstractCR80DBParser::EndOfFile},
    };
    for (const Row& r : rows) {
        GDMemoryManager m;
        MediaDefinition md;
        auto p = kelParser('k', &m);
        EXPECT_FALSE(scan(*p, r.file, &md)) << r.what;
        EXPECT_EQ(p->getError(), r.error) << r.what;
    }
}

} // namespace DbParsers_test
