// The bitmap parsers of both families: BMP files of every depth and
// signature and their refusals, raw rasters checked against their sizes,
// orientation and resizing against the media, the strict page setup, packed
// and padded copies (1-bit rows in the processor's one layout), the file
// forms and memory running out.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/graphic/Resizer.h"
#include "rasterprocessor/input/BmpParsers.h"
#include "src/utils/FileUtils.h"
#include "support/BitmapFiles.h"
#include "support/RasterFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::input;
using datamanager::Data;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using graphic::resizer::Resizer;
using option::GDataOptions;
using option::TavGdiOptions;
using tavprn::alloc::Allocator;
using tavtest::media;

namespace {

bool parseBytes(AbstractCR80BmpParser& p, const std::string& file, MediaDefinition* md)
{
    // Hands over the whole file held in memory, with its size, for the parser to read its header
    // itself.
    return p.parseFile(reinterpret_cast<const unsigned char*>(file.data()), file.size(), md);
}

bool parseRaw(AbstractCR80BmpParser& p, const std::string& rows, uint32_t w, uint32_t h, Data::DataType type,
              option::IGDataOptions* options, MediaDefinition* md)
{
    // Hands over bare rows with their dimensions and kind given from outside; options may be null,
    // as for a file.
    return p.parse(reinterpret_cast<const unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()), w, h, type,
                   options, md);
}

std::string bytesOf(GDMemoryManager& m)
{
    // Reads the manager's contents from offset 0; a manager that holds nothing gives an empty
    // string.
    return m.getSize() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(m.getBuffer(0)), m.getSize());
}

/// The rows without their padding: whole bytes for 24 and 8 bits, the 1-bit
/// stream of MonoLayout.h (rows of w bits one after the other) for 1 bit.
std::string packed(const std::string& rows, uint32_t w, uint32_t h, unsigned bits, uint32_t bufferBytes)
{
    // For 24 and 8 bits, keeps the first w * bits / 8 bytes of each padded row. The rest of
    // bufferBytes is filled with 0xff, so the parser's buffer is expected to hold 0xff past the
    // rows. Worked: 13 x 7 at 24 bits keeps 39 of each 40 bytes, 273 in all. bufferBytes must not
    // be less than that.
    const uint32_t stride = tavtest::bmpStride(w, bits);
    if (bits != 1) {
        std::string out;
        for (uint32_t r = 0; r < h; ++r)
            out += rows.substr(uint64_t(r) * stride, w * (bits / 8));
        return out + std::string(bufferBytes - out.size(), '\xff');
    }
    // For 1 bit, pixel (c, r) is bit r * w + c of one stream, most significant bit first. Bits
    // past the last pixel keep the 0xff fill.
    std::string out(bufferBytes, '\xff');
    auto* bits8 = reinterpret_cast<unsigned char*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(rows.data());
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) {
            const uint64_t k = uint64_t(r) * w + c;
            const bool set = Resizer::getMonochromePixel(static_cast<int>(c), static_cast<int>(r), static_cast<int>(stride), in);
            bits8[k / 8] = static_cast<unsigned char>(set ? bits8[k / 8] | (0x80 >> (k % 8)) : bits8[k / 8] & ~(0x80 >> (k % 8)));
        }
    return out;
}

} // namespace

TEST(BmpParsers, EveryDepthAndSignatureLoadsPacked)
{
    // 13 x 7 pixels: no row is a multiple of 4 bytes or 8 bits.
    MediaDefinition md = media(300, 300, 13, 7);
    struct Depth {
        uint16_t bits;
        Data::DataType type;
        uint32_t buffer;
    };
    const Depth depths[] = {{24, Data::Color24, md.colorLength}, {8, Data::Color8, md.length},
                            {1, Data::Mono1, datamanager::mono::rasterBytes(13, 7)}};
    for (PrinterFamily::PrinterFamilyName family : {PrinterFamily::Tav, PrinterFamily::Kel})
        for (const char* signature : {"BM", "BA", "CI", "CP", "IC", "PT"})
            for (const Depth& d : depths) {
                SCOPED_TRACE(std::string(signature) + " " + std::to_string(d.bits) + " family " + std::to_string(family));
                // The seed mixes depth and family so that each pass has its own rows.
                const std::string rows = tavtest::bmpRows(13, 7, d.bits, d.bits + family);
                tavtest::BmpHeader h;
                std::memcpy(h.signature, signature, 2);
                h.width = 13;
                h.height = 7;
                h.bits = d.bits;
                GDMemoryManager m;
                auto p = tavtest::bitmapParser(family, &m);
                ASSERT_TRUE(parseBytes(*p, tavtest::bmpFile(h, rows), &md));
                EXPECT_FALSE(p->isOnError());
                EXPECT_TRUE(p->isDataAvailable());
                EXPECT_EQ(p->getDataType(), d.type);
                // 13 x 7 is wider than it is tall, so it is read as landscape.
                EXPECT_EQ(p->getCardOrientation(), tavprn::type::Landscape);
                EXPECT_EQ(p->getWidth(), 13u);
                EXPECT_EQ(p->getHeight(), 7u);
                EXPECT_EQ(bytesOf(m), packed(rows, 13, 7, d.bits, d.buffer));
            }
}

TEST(BmpParsers, CardSizedFilesAndTheirOrientation)
{
    MediaDefinition md = media(300, 300, 1016, 648);
    GDMemoryManager m;
    CR80BmpParser p(&m, IGDataParser::Packed);
    // Before any parse, the parser already reports the card size.
    EXPECT_EQ(p.getWidth(), 1016u);
    EXPECT_EQ(p.getHeight(), 648u);
    ASSERT_TRUE(parseBytes(p, tavtest::bmpFile(1016, 648, 24, tavtest::bmpRows(1016, 648, 24, 1)), &md));
    EXPECT_EQ(p.getCardOrientation(), tavprn::type::Landscape);
    // A card-sized 24-bit file fills exactly md.colorLength and needs no resize.
    EXPECT_EQ(m.getSize(), md.colorLength);
    EXPECT_EQ(p.getDataType(), Data::Color24);

    // Portrait, kept unrotated: 1016 rows of 648 pixels.
    const std::string rows = tavtest::bmpRows(648, 1016, 24, 2);
    // The same manager m is reused; each parser replaces what it holds, and bytesOf reads the
    // latest contents.
    CR80BmpParser portrait(&m, IGDataParser::Packed);
    ASSERT_TRUE(parseBytes(portrait, tavtest::bmpFile(648, 1016, 24, rows), &md));
    EXPECT_EQ(portrait.getCardOrientation(), tavprn::type::Portrait);
    EXPECT_EQ(bytesOf(m), packed(rows, 648, 1016, 24, md.colorLength));

    // A 1-bit card: rows of 128 bytes, 127 of them copied.
    const std::string mono = tavtest::bmpRows(1016, 648, 1, 3);
    CR80BmpParser black(&m, IGDataParser::Packed);
    ASSERT_TRUE(parseBytes(black, tavtest::bmpFile(1016, 648, 1, mono), &md));
    // 1016 bits are exactly 127 bytes, so the packed stream equals each row with its one padding
    // byte dropped, and the comparison can go row by row.
    ASSERT_EQ(m.getSize(), 648u * 127);
    for (uint32_t r = 0; r < 648; ++r)
        ASSERT_EQ(std::memcmp(m.getBuffer(r * 127), mono.data() + r * 128, 127), 0) << r;
}

TEST(BmpParsers, RefusedFiles)
{
    // Each refused form must leave FormatError, report no data, and store nothing in the manager.
    MediaDefinition md = media(300, 300, 13, 7);
    const std::string rows24 = tavtest::bmpRows(13, 7, 24, 5);
    const auto header = [](auto change) {
        tavtest::BmpHeader h;
        h.width = 13;
        h.height = 7;
        change(h);
        return h;
    };
    struct Row {
        const char* what;
        std::string file;
    };
    const std::string good = tavtest::bmpFile(13, 7, 24, rows24);
    std::string farOffset = good;
    // bfOffBits points far past the end of the file.
    tavprn::bundle::putU32(reinterpret_cast<unsigned char*>(farOffset.data()) + 10, 0xFFFFFFF0u);
    const Row rows[] = {
        {"4 bits", tavtest::bmpFile(header([](auto& h) { h.bits = 4; }), tavtest::bmpRows(13, 7, 4, 1))},
        {"16 bits", tavtest::bmpFile(header([](auto& h) { h.bits = 16; }), tavtest::bmpRows(13, 7, 16, 1))},
        {"32 bits", tavtest::bmpFile(header([](auto& h) { h.bits = 32; }), tavtest::bmpRows(13, 7, 32, 1))},
        {"RLE", tavtest::bmpFile(header([](auto& h) { h.compression = 1; }), rows24)},
        {"two planes", tavtest::bmpFile(header([](auto& h) { h.planes = 2; }), rows24)},
        {"signature", tavtest::bmpFile(header([](auto& h) { std::memcpy(h.signature, "MB", 2); }), rows24)},
        {"top-down", tavtest::bmpFile(header([](auto& h) { h.height = -7; }), rows24)},
        {"no width", tavtest::bmpFile(header([](auto& h) { h.width = 0; }), rows24)},
        {"negative width", tavtest::bmpFile(header([](auto& h) { h.width = -13; }), rows24)},
        {"beyond the cap", tavtest::bmpFile(header([](auto& h) { h.width = h.height = 20000; }), rows24)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 54)},
        {"short header", good.substr(0, 53)},
        {"offset past the end", farOffset},
    };
    for (const Row& row : rows) {
        GDMemoryManager m;
        CR80BmpParser p(&m, IGDataParser::Packed);
        EXPECT_FALSE(parseBytes(p, row.file, &md)) << row.what;
        EXPECT_EQ(p.getError(), AbstractCR80BmpParser::FormatError) << row.what;
        EXPECT_FALSE(p.isDataAvailable()) << row.what;
        EXPECT_EQ(m.getSize(), 0u) << row.what;
        // The error stays: a good file is no longer read.
        EXPECT_FALSE(parseBytes(p, good, &md)) << row.what;
    }
}

TEST(BmpParsers, RawRastersMustHoldTheirRows)
{
    MediaDefinition md = media(300, 300, 13, 7);
    // 13 pixels at 8 bits pad to 16-byte rows, 112 bytes for 7 rows. Width 17 needs 20-byte rows,
    // 140 bytes, so those rows are wider than the raster holds.
    const std::string rows = tavtest::bmpRows(13, 7, 8, 9);
    struct Row {
        std::string raster;
        uint32_t w, h;
    };
    const Row refused[] = {
        {rows.substr(0, rows.size() - 1), 13, 7}, // a short last row
        {rows, 17, 7},                            // wider rows than given
        {rows, 0, 7},
        {rows, 13, 0},
        {rows, 70000, 70000},
    };
    for (const Row& r : refused) {
        GDMemoryManager m;
        CR80BmpParser p(&m, IGDataParser::Packed);
        EXPECT_FALSE(parseRaw(p, r.raster, r.w, r.h, Data::Color8, nullptr, &md)) << r.w << "x" << r.h;
        EXPECT_EQ(p.getError(), AbstractCR80BmpParser::FormatError);
        EXPECT_EQ(m.getSize(), 0u);
    }
    GDMemoryManager m;
    CR80BmpParser none(&m, IGDataParser::Packed);
    // A null raster is refused even when its stated size is 0.
    EXPECT_FALSE(none.parse(static_cast<const unsigned char*>(nullptr), 0, 13, 7, Data::Color8, nullptr, &md));
    CR80BmpParser noMedia(&m, IGDataParser::Packed);
    // Both a null media and a default-built media definition are refused.
    EXPECT_FALSE(parseRaw(noMedia, rows, 13, 7, Data::Color8, nullptr, nullptr));
    MediaDefinition invalid;
    EXPECT_FALSE(parseRaw(noMedia, rows, 13, 7, Data::Color8, nullptr, &invalid));
}

TEST(BmpParsers, OtherSizesAreResizedToTheCloserOrientation)
{
    MediaDefinition md = media(300, 300, 1016, 648);
    struct Row {
        uint32_t w, h;
        tavprn::type::CardOrientation orientation;
    };
    // 1000 x 640 is closer to 1016 x 648 and 640 x 1000 to 648 x 1016. The square 832 is equally
    // far from both and ends up landscape.
    const Row rows[] = {{1000, 640, tavprn::type::Landscape}, {640, 1000, tavprn::type::Portrait},
                        {832, 832, tavprn::type::Landscape}}; // equally far: landscape
    for (const Row& r : rows) {
        const std::string source = tavtest::bmpRows(r.w, r.h, 24, r.w);
        GDMemoryManager m;
        CR80BmpParser p(&m, IGDataParser::Packed);
        ASSERT_TRUE(parseBytes(p, tavtest::bmpFile(static_cast<int32_t>(r.w), static_cast<int32_t>(r.h), 24, source), &md));
        EXPECT_EQ(p.getCardOrientation(), r.orientation);
        const uint32_t tw = r.orientation == tavprn::type::Landscape ? 1016 : 648;
        const uint32_t th = r.orientation == tavprn::type::Landscape ? 648 : 1016;
        uint8_t* out = nullptr;
        unsigned size = 0;
        // The expected raster is the nearest-neighbour resize to the chosen card size, packed into
        // colorLength as the parser would store it.
        ASSERT_TRUE(Resizer::resize(Resizer::NearestNeighbour, reinterpret_cast<const uint8_t*>(source.data()),
                                    static_cast<int>(r.w), static_cast<int>(r.h), Data::Color24, &out,
                                    static_cast<int>(tw), static_cast<int>(th), &size, source.size()));
        const std::string expected(reinterpret_cast<const char*>(out), size);
        Allocator::dealloc(out);
        EXPECT_EQ(bytesOf(m), packed(expected, tw, th, 24, md.colorLength));
    }
}

TEST(BmpParsers, StrictPageSetupRefusesOtherSizesFromBundlesOnly)
{
    MediaDefinition md = media(300, 300, 1016, 648);
    const std::string rows = tavtest::bmpRows(1000, 640, 24, 4);
    GDataOptions options;
    // -1 leaves the options empty. The parse is expected to succeed only when the value set equals
    // TavGdiOptions::NotStrict. The options object persists, so each later pass overwrites the
    // earlier value.
    for (int strict : {-1, 0, 27, 28}) {
        if (strict >= 0)
            options.setOption(TavGdiOptions::StrictPageSetup, strict);
        GDMemoryManager m;
        CR80BmpParser p(&m, IGDataParser::Packed);
        EXPECT_EQ(parseRaw(p, rows, 1000, 640, Data::Color24, &options, &md), strict == TavGdiOptions::NotStrict) << strict;
    }
    // Without options (a file) the raster is resized.
    GDMemoryManager m;
    CR80BmpParser p(&m, IGDataParser::Packed);
    EXPECT_TRUE(parseBytes(p, tavtest::bmpFile(1000, 640, 24, rows), &md));
    EXPECT_EQ(m.getSize(), md.colorLength);
}

TEST(BmpParsers, FamiliesStoreOneInkAndUnknownKindsTheirOwnWay)
{
    MediaDefinition md = media(300, 300, 13, 7);
    // Main family: one ink is read as 24-bit rows and stored as 6; other kinds as 1-bit, stored as 9.
    const std::string rows24 = tavtest::bmpRows(13, 7, 24, 1);
    GDMemoryManager m;
    CR80BmpParser tav(&m, IGDataParser::Packed);
    // Tav reads ColorOneInk as 24-bit rows and then reports Color24; Black is reported as Mono1.
    ASSERT_TRUE(parseRaw(tav, rows24, 13, 7, Data::ColorOneInk, nullptr, &md));
    EXPECT_EQ(tav.getDataType(), Data::Color24);
    EXPECT_EQ(bytesOf(m), packed(rows24, 13, 7, 24, md.colorLength));
    const std::string rows1 = tavtest::bmpRows(13, 7, 1, 2);
    CR80BmpParser tavBlack(&m, IGDataParser::Packed);
    ASSERT_TRUE(parseRaw(tavBlack, rows1, 13, 7, Data::Black, nullptr, &md));
    EXPECT_EQ(tavBlack.getDataType(), Data::Mono1);

    // Second family: one ink is 8-bit grey, kept as 8 and never resized; other kinds keep their type.
    const std::string rows8 = tavtest::bmpRows(13, 7, 8, 3);
    KelCR80BmpParser kel(&m, IGDataParser::Packed);
    // Kel keeps ColorOneInk as its type and stores 8-bit rows packed into md.length.
    ASSERT_TRUE(parseRaw(kel, rows8, 13, 7, Data::ColorOneInk, nullptr, &md));
    EXPECT_EQ(kel.getDataType(), Data::ColorOneInk);
    EXPECT_EQ(bytesOf(m), packed(rows8, 13, 7, 8, md.length));
    KelCR80BmpParser kelOther(&m, IGDataParser::Packed);
    // A 12 x 7 one-ink raster does not match the 13 x 7 media, and Kel refuses it instead of
    // resizing.
    EXPECT_FALSE(parseRaw(kelOther, tavtest::bmpRows(12, 7, 8, 3), 12, 7, Data::ColorOneInk, nullptr, &md));
    KelCR80BmpParser kelBlack(&m, IGDataParser::Packed);
    ASSERT_TRUE(parseRaw(kelBlack, rows1, 13, 7, Data::Black, nullptr, &md));
    EXPECT_EQ(kelBlack.getDataType(), Data::Black);
    // Kel keeps Black as its type and stores the one-bit stream, sized by rasterBytes.
    EXPECT_EQ(bytesOf(m), packed(rows1, 13, 7, 1, datamanager::mono::rasterBytes(13, 7)));
}

TEST(BmpParsers, PaddedCopiesKeepTheRowsAsTheyAre)
{
    MediaDefinition md = media(300, 300, 13, 7);
    for (PrinterFamily::PrinterFamilyName family : {PrinterFamily::Tav, PrinterFamily::Kel})
        for (uint16_t bits : {24, 8, 1}) {
            const std::string rows = tavtest::bmpRows(13, 7, bits, bits);
            GDMemoryManager m;
            // In Padded mode the manager holds the file's rows exactly, padding included, whatever
            // the depth or orientation.
            auto p = tavtest::bitmapParser(family, &m, IGDataParser::Padded);
            ASSERT_TRUE(parseBytes(*p, tavtest::bmpFile(13, 7, bits, rows), &md)) << bits;
            EXPECT_EQ(bytesOf(m), rows) << bits;
            // Portrait: 13 rows of 7 pixels, padded too.
            const std::string turned = tavtest::bmpRows(7, 13, bits, bits + 1);
            auto q = tavtest::bitmapParser(family, &m, IGDataParser::Padded);
            ASSERT_TRUE(parseBytes(*q, tavtest::bmpFile(7, 13, bits, turned), &md)) << bits;
            EXPECT_EQ(bytesOf(m), turned) << bits;
        }
}

TEST(BmpParsers, FileFormsReadRegularFilesWithinBounds)
{
    MediaDefinition md = media(300, 300, 13, 7);
    tavtest::TempDir dir;
    const std::string rows = tavtest::bmpRows(13, 7, 24, 6);
    const std::string bmp = dir.file("face.bmp");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(bmp, tavtest::bmpFile(13, 7, 24, rows)));
    const std::string link = dir.file("link.bmp");
    // A symbolic link to the bitmap loads like the file itself; a fifo does not.
    ASSERT_EQ(::symlink(bmp.c_str(), link.c_str()), 0);
    const std::string fifo = dir.file("fifo.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.file("huge.bmp");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate makes a file one byte over kMaxInputFile without writing its contents; that
        // file must be refused.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(IGDataParser::kMaxInputFile) + 1), 0);
        ::close(fd);
    }
    struct Row {
        std::string path;
        bool loads;
    };
    // The regular file and the link load; the fifo, the oversized file, the directory itself and a
    // missing path fail with FileError.
    for (const Row& r : {Row{bmp, true}, Row{link, true}, Row{fifo, false}, Row{huge, false}, Row{dir.path(), false},
                         Row{dir.file("missing"), false}}) {
        GDMemoryManager m;
        CR80BmpParser p(&m, IGDataParser::Packed);
        EXPECT_EQ(p.parse(r.path.c_str(), nullptr, &md), r.loads) << r.path;
        EXPECT_EQ(p.getError(), r.loads ? 0 : AbstractCR80BmpParser::FileError) << r.path;
        if (r.loads) {
            EXPECT_EQ(bytesOf(m), packed(rows, 13, 7, 24, md.colorLength));
        }
    }
    GDMemoryManager m;
    CR80BmpParser nullPath(&m, IGDataParser::Packed);
    // A null path is refused.
    EXPECT_FALSE(nullPath.parse(static_cast<const char*>(nullptr), nullptr, &md));

    // An open file is read from where it stands and left open.
    std::FILE* f = std::fopen(bmp.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    KelCR80BmpParser fromFile(&m, IGDataParser::Packed);
    EXPECT_TRUE(fromFile.parse(f, nullptr, &md));
    EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fclose(f), 0);
    KelCR80BmpParser noFile(&m, IGDataParser::Packed);
    // A null stream gives FileError.
    EXPECT_FALSE(noFile.parse(static_cast<std::FILE*>(nullptr), nullptr, &md));
    EXPECT_EQ(noFile.getError(), AbstractCR80BmpParser::FileError);
}

TEST(BmpParsers, MemoryRunningOutLeavesNoRaster)
{
    MediaDefinition md = media(300, 300, 13, 7);
    // 10 x 5 differs from the 13 x 7 media, so loading it needs a resize as well as the copy.
    const std::string small = tavtest::bmpRows(10, 5, 24, 8);
    // The copy's buffer, then each block of a resize.
    for (long n : {0, 1, 2}) {
        GDMemoryManager m;
        CR80BmpParser p(&m, IGDataParser::Packed);
        Allocator::failFrom(n);
        EXPECT_FALSE(parseRaw(p, small, 10, 5, Data::Color24, nullptr, &md)) << n;
        Allocator::failFrom(-1);
        // Running out at allocation 0 or 1 reports FormatError, and at allocation 2 MemoryError.
        // No case leaves data behind. Failures are switched off again before these checks.
        EXPECT_EQ(p.getError(), n == 2 ? AbstractCR80BmpParser::MemoryError : AbstractCR80BmpParser::FormatError) << n;
        EXPECT_FALSE(p.isDataAvailable());
        EXPECT_EQ(m.getSize(), 0u);
    }
    // Without a memory manager the parse fails with MemoryError.
    CR80BmpParser noManager(nullptr, IGDataParser::Packed);
    EXPECT_FALSE(parseRaw(noManager, tavtest::bmpRows(13, 7, 24, 8), 13, 7, Data::Color24, nullptr, &md));
    EXPECT_EQ(noManager.getError(), AbstractCR80BmpParser::MemoryError);
}
