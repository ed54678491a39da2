// The panel device: what it is made of per data type and family, its output
// builders, rasters set from memory and loaded from files through the
// parsers and the input chain, the debug copy it saves, and its clone.
// Memory running out at every step: tests/rasterprocessor/Memory_test.cpp.
#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/input/BmpParsers.h"
#include "rasterprocessor/output/BmpOutputBuilder.h"
#include "rasterprocessor/output/DbOutputBuilders.h"
#include "rasterprocessor/output/KelDbOutputBuilders.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"
#include "src/utils/FileUtils.h"
#include "support/BitmapFiles.h"
#include "support/PanelDataFiles.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

using namespace tavprn::processor::raw;
using datamanager::Data;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using graphic::pixel::ColorPixel;
using option::GDataOptions;
using option::TavGdiOptions;
using output::IGDataOutputBuilder;
using tavtest::media;
using workflow::IGDataSupervisor;
using workflow::MonoDeviceSupervisor;

namespace {

using Family = PrinterFamily::PrinterFamilyName;

// Builds a device from a data type and a family alone. Memory and data managers are always passed
// as nullptr, and media and options default to nullptr, so the device creates and owns whatever is
// missing (ConstructionTable checks the ownership flags). The ints are cast so that table rows can
// hold plain numbers, including 10, which gets no pixel, factory, data manager or builder in any
// table here.
std::unique_ptr<MonoDeviceSupervisor> device(int type, int family, MediaDefinition* md = nullptr,
                                             option::IGDataOptions* options = nullptr)
{
    return std::make_unique<MonoDeviceSupervisor>(static_cast<Data::DataType>(type), md, static_cast<Family>(family),
                                                  nullptr, nullptr, options);
}

// Matches the exact dynamic type, so a subclass of T does not count. A null pointer gives false
// before typeid would dereference it.
template <typename T, typename U>
bool is(U* object)
{
    return object != nullptr && typeid(*object) == typeid(T);
}

// Copies the manager's whole buffer into a string for byte-for-byte comparison. A null or empty
// manager gives an empty string, and getBuffer(0) is then never called.
std::string bytesOf(datamanager::IGDataMemoryManager* m)
{
    return m == nullptr || m->getSize() == 0 ? std::string()
                                             : std::string(reinterpret_cast<const char*>(m->getBuffer(0)), m->getSize());
}

/// Every block of the builder, as the face supervisors take them.
std::string blocksOf(IGDataOutputBuilder& b)
{
    std::string out;
    // The do-while reads the current block before calling next(), so a builder with a single block
    // still adds it. A null block is skipped, and next() returning false ends the walk.
    do {
        const char* block = b.getBuffer();
        const unsigned size = b.getSize();
        if (block != nullptr)
            out.append(block, size);
    } while (b.next());
    return out;
}

// The write is checked with a non-fatal EXPECT, so a failed write still returns the path, and the
// later load reports the failure.
std::string write(const tavtest::TempDir& dir, const std::string& name, const std::string& bytes)
{
    EXPECT_TRUE(tavrel::FileUtils::writeFile(dir.file(name), bytes));
    return dir.file(name);
}

} // namespace

TEST(MonoDeviceSupervisor, ConstructionTable)
{
    // Outcomes are enums rather than raw pointers, so a table row can state what each family
    // should get.
    enum Pix { None, Colour, Mono };
    // NoFactory means no factory at all, while Null is the null processor factory type.
    enum Factory { NoFactory, Null, Gray, BmpMono, Monochrome, Ymc, YmcGamma };
    struct Row {
        int type;
        Pix pixel[2];
        Factory factory[2];
    };
    // Each row gives, for families 0 and 1 in that order, the pixel kind and the processor
    // factory. Type 0 differs only in the YMC factory's gamma, and type 2 and type 3 differ in
    // their pixel kind.
    const Row rows[] = {
        {0, {Colour, Colour}, {Ymc, YmcGamma}},   {1, {Mono, Mono}, {Null, Monochrome}},
        {2, {Mono, Colour}, {Null, Null}},        {3, {Mono, Colour}, {Null, Null}},
        {4, {Mono, Mono}, {Monochrome, Monochrome}}, {5, {Colour, Colour}, {Null, Null}},
        {6, {Colour, Colour}, {Null, Null}},      {7, {Colour, Colour}, {Null, Null}},
        {8, {Colour, Colour}, {Gray, Null}},      {9, {Mono, Mono}, {BmpMono, BmpMono}},
        {10, {None, None}, {NoFactory, NoFactory}},
    };
    for (const Row& r : rows)
        for (int family = 0; family <= 1; ++family) {
            SCOPED_TRACE("type " + std::to_string(r.type) + " family " + std::to_string(family));
            auto d = device(r.type, family);
            graphic::pixel::IPixel* pixel = d->getPixelObject();
            EXPECT_EQ(pixel == nullptr ? None : (pixel->isColorDevice() ? Colour : Mono), r.pixel[family]);
            gprocessor::GDProcessorIFactory* f = d->getProcessorFactory();
            Factory kind = NoFactory;
            // Exact types are tested first. YMC is matched with dynamic_cast so its gamma flag can
            // be read, which splits one factory type into two expected outcomes.
            if (is<gprocessor::NullProcessorFactory>(f))
                kind = Null;
            else if (is<gprocessor::GrayBmpProcessorFactory>(f))
                kind = Gray;
            else if (is<gprocessor::CR80BmpMonoProcessorFactory>(f))
                kind = BmpMono;
            else if (is<gprocessor::CR80MonochromeProcessorFactory>(f))
                kind = Monochrome;
            else if (auto* ymc = dynamic_cast<gprocessor::CR80YMCProcessorFactory*>(f))
                kind = ymc->hasGamma() ? YmcGamma : Ymc;
            EXPECT_EQ(kind, r.factory[family]);
            // Everything not given is made and owned; the medium is the family's card at 300 dpi.
            EXPECT_TRUE(d->ownsMedia() && d->ownsMemoryManager() && d->ownsOptions());
            // Type 10 gets no data manager, so it neither has nor owns one.
            EXPECT_EQ(d->ownsDataManager(), r.type <= 9);
            EXPECT_EQ(d->getDataManager() != nullptr, r.type <= 9);
            // Family 1's default card is 1024 x 650 and family 0's is 1016 x 648.
            EXPECT_EQ(d->getMedia()->Width, family == 1 ? 1024u : 1016u);
            EXPECT_EQ(d->getMedia()->Height, family == 1 ? 650u : 648u);
            EXPECT_EQ(d->getDataType(), r.type);
            EXPECT_EQ(d->getFamily(), family);
        }

    // A medium from the options (resolutions and card size); given parts are not owned.
    GDataOptions options;
    // With these options and no medium given, the expected size is the card size times 600 / 300:
    // 1024 gives 2048 and 650 gives 1300.
    options.setOption(TavGdiOptions::ResolutionX, 600);
    options.setOption(TavGdiOptions::ResolutionY, 600);
    options.setOption(TavGdiOptions::CardWidth, 1024);
    options.setOption(TavGdiOptions::CardHeight, 650);
    auto fromOptions = device(1, 1, nullptr, &options);
    EXPECT_EQ(fromOptions->getMedia()->Width, 2048u);
    EXPECT_EQ(fromOptions->getMedia()->Height, 1300u);
    EXPECT_EQ(fromOptions->getIGDataOptions(), &options);
    EXPECT_FALSE(fromOptions->ownsOptions());
    // The setting reaches the caller's object, so the device keeps a pointer to the given options
    // rather than a copy.
    fromOptions->setOption(TavGdiOptions::SendBlankPanel, 1);
    EXPECT_EQ(options.getOption(TavGdiOptions::SendBlankPanel), 1);

    MediaDefinition md = media(300, 300, 13, 7);
    GDMemoryManager memory;
    datamanager::CR80GrayDataManager data(&memory, &md);
    {
        // Every part is passed in, so none of the four ownership flags may be set.
        MonoDeviceSupervisor given(Data::ColorOneInk, &md, PrinterFamily::Kel, &memory, &data, &options);
        EXPECT_FALSE(given.ownsMedia() || given.ownsMemoryManager() || given.ownsDataManager() || given.ownsOptions());
        EXPECT_EQ(given.getDataManager(), &data);
        // newRaster sizes the caller's memory manager from md. The check after this scope depends
        // on that.
        EXPECT_TRUE(given.newRaster(&md, true));
    }
    // The device is destroyed at the end of the block. Because it did not own the memory manager,
    // the raster of md.length bytes survives it.
    EXPECT_EQ(memory.getSize(), md.length); // still there after the device
}

TEST(MonoDeviceSupervisor, OutputBuilderTable)
{
    // A 16 x 8 medium at 300 dpi is not the 600-dpi 1024 x 650 card, so every second-family
    // builder below is expected to fail.
    MediaDefinition md = media(300, 300, 16, 8);
    enum Kind { None, TavYmc, KelYmc, TavMono, KelMono, KelUv, TavUv, Bmp };
    struct Row {
        int type;
        int family;
        Kind kind;
        int detail; // the panel letter, the Kel kind, or the bitmap's bits per pixel
    };
    // Rows also cover family 2, which gets no builder for most types. Types 4, 5 and 7 give the
    // same builder for every family, and type 3 has no family-2 row.
    const Row rows[] = {
        {0, 0, TavYmc, 0},   {0, 1, KelYmc, 0},   {0, 2, None, 0},     {1, 0, TavMono, 'k'}, {1, 1, KelMono, 1},
        {1, 2, None, 0},     {2, 0, TavMono, 'o'}, {2, 1, KelUv, 0},   {2, 2, None, 0},      {3, 0, TavMono, 'l'},
        {3, 1, KelUv, 0},    {4, 0, KelMono, 4},  {4, 1, KelMono, 4},  {4, 2, KelMono, 4},   {5, 0, TavUv, 0},
        {5, 1, TavUv, 0},    {5, 2, TavUv, 0},    {6, 0, Bmp, 24},     {6, 1, Bmp, 24},      {6, 2, None, 0},
        {7, 0, Bmp, 8},      {7, 1, Bmp, 8},      {7, 2, Bmp, 8},      {8, 0, Bmp, 24},      {8, 1, Bmp, 8},
        {8, 2, None, 0},     {9, 0, Bmp, 1},      {9, 1, Bmp, 1},      {9, 2, None, 0},      {10, 0, None, 0},
        {10, 1, None, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type) + " family " + std::to_string(r.family));
        auto d = device(r.type, r.family, &md);
        // A raster is made first, so each builder has data to encode and a bitmap builder has a
        // header to hand out.
        d->newRaster(&md, true);
        // The caller owns the returned builder, and unique_ptr frees it, including when it is
        // null.
        std::unique_ptr<IGDataOutputBuilder> b(d->getIGDataOutputBuilder());
        IGDataOutputBuilder* p = b.get();
        Kind kind = None;
        int detail = 0;
        // Exact types are compared except for the two mono builders, which are cast so their
        // letter or kind can be read as the detail.
        if (is<output::CR80YMCOutputBuilder>(p)) {
            kind = TavYmc;
        } else if (is<output::KelCR80YMCOutputBuilder>(p)) {
            kind = KelYmc;
        } else if (auto* mono = dynamic_cast<output::CR80MonoDbOutputBuilder*>(p)) {
            kind = TavMono;
            detail = mono->getLetter();
        } else if (auto* kel = dynamic_cast<output::KelCR80MonoDbOutputBuilder*>(p)) {
            kind = KelMono;
            detail = kel->getKind();
        } else if (is<output::KelCR80UvDbOutputBuilder>(p)) {
            kind = KelUv;
        } else if (is<output::CR80UvDbOutputBuilder>(p)) {
            kind = TavUv;
        } else if (is<output::CR80BmpOutputBuilder>(p)) {
            kind = Bmp;
            const char* header = p->getBuffer();
            // Byte 28 of a bitmap is the info header's bits-per-pixel field, so the first block
            // must start with the file header. A null block gives -1, which matches no row.
            detail = header != nullptr ? static_cast<unsigned char>(header[28]) : -1;
        }
        EXPECT_EQ(kind, r.kind);
        EXPECT_EQ(detail, r.detail);
        // The second family's builders take their arguments (a copy of the raster)
        // and, on any medium but a 600-dpi card of 1024 x 650, fail before any block.
        if (kind == KelYmc || kind == KelMono || kind == KelUv) {
            EXPECT_TRUE(p->isFailed());
            // A static_cast to the common base reaches the memory manager, media and options the
            // builder was given.
            auto* kel = static_cast<output::AbstractKelGDataOutputBuilder*>(p);
            EXPECT_NE(kel->getMemoryManager(), nullptr);
            // A different memory manager from the device's shows that the builder works on its own
            // copy of the raster.
            EXPECT_NE(kel->getMemoryManager(), d->getMemoryManager());
            // The medium and options, in contrast, are shared by pointer.
            EXPECT_EQ(kel->getMedia(), &md);
            EXPECT_EQ(kel->getOptions(), d->getIGDataOptions());
        } else if (kind != None) {
            EXPECT_FALSE(p->isFailed());
        }
    }
}

TEST(MonoDeviceSupervisor, SetRasterThroughChainAndBuilder)
{
    MediaDefinition md = media(300, 300, 13, 7);
    // A grey main-family device turns its 24-bit raster grey and encodes it as a 24-bit bitmap.
    const std::string rows24 = tavtest::bmpRows(13, 7, 24, 1);
    auto grey = device(Data::ColorOneInk, 0, &md);
    ASSERT_TRUE(grey->setRaster(reinterpret_cast<const unsigned char*>(rows24.data()), static_cast<unsigned>(rows24.size()), 13, 7));
    for (int x = 0; x < 13; ++x)
        for (int y = 0; y < 7; ++y) {
            // Bitmap rows are stored bottom-up, so pixel row y is file row 6 - y, at 40 bytes per
            // row and 3 bytes per pixel.
            const auto* p = reinterpret_cast<const unsigned char*>(rows24.data()) + (6 - y) * 40 + 3 * x;
            // Each channel's ink is 255 minus its byte, and the mean truncates. For example, bytes
            // 255, 0, 0 give (765 - 255) / 3 = 170.
            const auto ink = static_cast<unsigned char>((765 - p[0] - p[1] - p[2]) / 3); // the mean of the inks
            graphic::pixel::IPixel* pixel = grey->getPixel(x, y);
            // Y and C both carry the same grey ink.
            ASSERT_EQ(pixel->getY(), ink) << x << "," << y;
            ASSERT_EQ(pixel->getC(), ink) << x << "," << y;
        }
    // Without a chain the second family keeps its 8-bit rows.
    const std::string rows8 = tavtest::bmpRows(13, 7, 8, 2);
    auto kelGrey = device(Data::ColorOneInk, 1, &md);
    ASSERT_TRUE(kelGrey->setRaster(reinterpret_cast<const unsigned char*>(rows8.data()), static_cast<unsigned>(rows8.size()), 13, 7));
    // The buffer is sized to the medium, and its first byte is the input's first byte, unaltered.
    EXPECT_EQ(kelGrey->getMemoryManager()->getSize(), md.length);
    EXPECT_EQ(kelGrey->getMemoryManager()->getByte(0), static_cast<unsigned char>(rows8[0]));

    // A portrait bitmap gives the data manager its orientation.
    const std::string turned = tavtest::bmpRows(7, 13, 24, 3);
    auto colour = device(Data::Color24, 0, &md);
    // A 7 x 13 bitmap on the 13 x 7 medium is accepted as portrait, and width and height are
    // reported as the bitmap's.
    ASSERT_TRUE(colour->setRaster(reinterpret_cast<const unsigned char*>(turned.data()), static_cast<unsigned>(turned.size()), 7, 13));
    EXPECT_EQ(colour->getOrientation(), tavprn::type::Portrait);
    EXPECT_EQ(colour->getWidth(), 7);
    EXPECT_EQ(colour->getHeight(), 13);

    // Two calls of getPixel(x, y) hand out the same object, holding the second pixel.
    graphic::pixel::IPixel* first = colour->getPixel(0, 0);
    const unsigned char y00 = first->getY();
    graphic::pixel::IPixel* second = colour->getPixel(5, 3);
    EXPECT_EQ(first, second);
    ColorPixel direct;
    // The three-argument form fills the caller's pixel instead, and its value matches the shared
    // object's.
    colour->getPixel(5, 3, &direct);
    EXPECT_EQ(second->getY(), direct.getY());
    colour->getPixel(0, 0, &direct);
    // Reading (0, 0) again matches the saved y00, so the shared object was refilled rather than
    // changed at its source.
    EXPECT_EQ(direct.getY(), y00);

    // Refused rasters: too short, other size under a strict page setup, output kinds.
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    auto strict = device(Data::Color24, 0, &md);
    // One byte short of the padded rows is refused.
    EXPECT_FALSE(strict->setRaster(reinterpret_cast<const unsigned char*>(rows24.data()), static_cast<unsigned>(rows24.size() - 1), 13, 7));
    // A width of 12 against the medium's 13 is refused.
    EXPECT_FALSE(strict->setRaster(reinterpret_cast<const unsigned char*>(rows24.data()), static_cast<unsigned>(rows24.size()), 12, 7));
    // Only the prefix is matched, because the rest of the message includes a pointer value.
    EXPECT_NE(capture.text().find("[MonoDeviceSupervisor::setRaster] [WARNING - (ptr:"), std::string::npos);
    auto black = device(Data::Black, 0, &md);
    // The Black panel type takes no raster through setRaster, even a valid one.
    EXPECT_FALSE(black->setRaster(reinterpret_cast<const unsigned char*>(rows24.data()), static_cast<unsigned>(rows24.size()), 13, 7));
    auto unknown = device(10, 0, &md);
    EXPECT_FALSE(unknown->setRaster(reinterpret_cast<const unsigned char*>(rows24.data()), static_cast<unsigned>(rows24.size()), 13, 7));
    // Type 10 has no pixel object and a zero width. preProcessing still reports success, while
    // newRaster fails.
    EXPECT_EQ(unknown->getPixel(0, 0), nullptr);
    EXPECT_EQ(unknown->getWidth(), 0);
    EXPECT_TRUE(unknown->preProcessing());
    EXPECT_FALSE(unknown->newRaster(&md, false));
}

TEST(MonoDeviceSupervisor, OneBitBitmapRoundTripsThroughItsDebugCopy)
{
    // 1016 pixels: rows of 127 bytes inside, padded to 128 in the bitmap.
    MediaDefinition md = media(300, 300, 1016, 648);
    // 1016 bits make 127 bytes, which the bitmap pads to 128.
    std::string rows = tavtest::bmpRows(1016, 648, 1, 4);
    for (std::size_t r = 0; r < 648; ++r)
        rows[r * 128 + 127] = 0; // the padding, written as zeros
    for (int family = 0; family <= 1; ++family) {
        auto d = device(Data::Mono1, family, &md);
        ASSERT_TRUE(d->setRaster(reinterpret_cast<const unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()), 1016, 648));
        // The memory holds only the packed bits with no padding: 1016 * 648 / 8 = 82296 bytes.
        EXPECT_EQ(d->getMemoryManager()->getSize(), 1016u * 648 / 8);
        tavtest::TempDir dir;
        const std::string path = dir.file("mono.bmp");
        ASSERT_TRUE(d->save(path.c_str()));
        const std::string saved = tavtest::readAll(path);
        // 62 bytes are the 14-byte file header, the 40-byte info header and two 4-byte palette
        // entries, followed by the padded rows.
        ASSERT_EQ(saved.size(), 62 + rows.size());
        EXPECT_EQ(saved.substr(0, 2), "BM");
        EXPECT_EQ(saved.substr(62), rows);
        // And it loads back into a device of its kind.
        auto back = device(Data::Mono1, family, &md);
        // load takes a non-const char*, hence the const_cast.
        ASSERT_TRUE(back->load(const_cast<char*>(path.c_str()), false));
        EXPECT_EQ(bytesOf(back->getMemoryManager()), bytesOf(d->getMemoryManager()));
    }
}

TEST(MonoDeviceSupervisor, SavePadsWholeRasterRowsToFourBytes)
{
    MediaDefinition md = media(300, 300, 13, 7);
    const std::string rows = tavtest::bmpRows(13, 7, 24, 5); // rows of 39 bytes, padded to 40
    auto d = device(Data::Color24, 0, &md);
    ASSERT_TRUE(d->setRaster(reinterpret_cast<const unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()), 13, 7));
    tavtest::TempDir dir;
    const std::string path = dir.file("face.bmp");
    ASSERT_TRUE(d->save(path.c_str()));
    const std::string saved = tavtest::readAll(path);
    // 54 bytes are the two headers, with no palette at 24 bits, followed by 7 rows of 40 bytes.
    ASSERT_EQ(saved.size(), 54u + 7 * 40);
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(saved.substr(54 + r * 40, 39), rows.substr(r * 40, 39)) << r;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The copy is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The copy reads back as the same raster.
    auto back = device(Data::Color24, 0, &md);
    ASSERT_TRUE(back->load(const_cast<char*>(path.c_str()), false));
    EXPECT_EQ(bytesOf(back->getMemoryManager()), bytesOf(d->getMemoryManager()));

    // An 8-bit raster's rows (13 bytes) are padded by their own length.
    const std::string rows8 = tavtest::bmpRows(13, 7, 8, 6);
    auto eight = device(Data::Color8, 0, &md);
    ASSERT_TRUE(eight->setRaster(reinterpret_cast<const unsigned char*>(rows8.data()), static_cast<unsigned>(rows8.size()), 13, 7));
    ASSERT_TRUE(eight->save(path.c_str()));
    const std::string saved8 = tavtest::readAll(path);
    // 1078 bytes are the 54 header bytes plus a 256-entry palette of 4 bytes each. Each row is 13
    // bytes padded to 16.
    ASSERT_EQ(saved8.size(), 1078u + 7 * 16);
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(saved8.substr(1078 + r * 16, 13), rows8.substr(r * 16, 13)) << r;

    // A panel block is written as it is.
    auto black = device(Data::Black, 0, &md);
    // newRaster with true fills the panel, so every data byte in the expected block is 0xFF.
    ASSERT_TRUE(black->newRaster(&md, true));
    ASSERT_TRUE(black->save(path.c_str()));
    EXPECT_EQ(tavtest::readAll(path),
              "\x1B" "Dbxs;k;2;300;300;13;7;" + std::string(datamanager::mono::rasterBytes(13, 7), '\xff') + "\r");

    // Refused: a link in its place, a missing folder, no path, no builder, a failing builder.
    const std::string link = dir.file("link.bmp");
    // The link points at a file that does not exist. save must refuse it and must not create the
    // target through it.
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), link.c_str()), 0);
    EXPECT_FALSE(d->save(link.c_str()));
    EXPECT_FALSE(tavtest::exists(dir.file("elsewhere")));
    EXPECT_FALSE(d->save(dir.file("no/such/folder.bmp").c_str()));
    EXPECT_FALSE(d->save(nullptr));
    // Type 10 has no output builder, so there is nothing to save.
    EXPECT_FALSE(device(10, 0, &md)->save(path.c_str()));
    auto kel = device(Data::Black, 1, &md);
    // On a 13 x 7 medium the second family's Black builder fails, as in OutputBuilderTable, so the
    // save fails too.
    kel->newRaster(&md, true);
    EXPECT_FALSE(kel->save(path.c_str()));
}

TEST(MonoDeviceSupervisor, LoadsPanelDataFiles)
{
    tavtest::TempDir dir;
    // One packed bit per pixel for a 1016 x 648 card gives 82296 bytes.
    const std::string data = tavtest::seededBytes(1016 * 648 / 8, 7);
    const std::string block = tavtest::tavBlock(";k;2;", data);
    // Only the good file ends with the card end. The cut file holds the block alone.
    const std::string good = write(dir, "black.prn", block + tavtest::tavCardEnd);
    const std::string cut = write(dir, "cut.prn", block);
    MediaDefinition md = media(300, 300, 16, 8); // rewritten by the file's header
    auto d = device(Data::Black, 0, &md);
    ASSERT_TRUE(d->load(const_cast<char*>(good.c_str()), false));
    // The header's size was written into the caller's medium.
    EXPECT_EQ(md.Width, 1016u);
    EXPECT_EQ(d->getOrientation(), tavprn::type::Landscape); // the parser's
    std::unique_ptr<IGDataOutputBuilder> b(d->getIGDataOutputBuilder());
    // Re-encoding the loaded panel gives back the file's block byte for byte. The card end is not
    // part of the builder's blocks.
    EXPECT_EQ(blocksOf(*b), block);

    // From an open file, left open.
    std::FILE* f = std::fopen(good.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    auto fromFile = device(Data::Black, 0, &md);
    // The FILE* form reads from the caller's stream. With true, the stream is left open, so fclose
    // must succeed afterwards.
    EXPECT_TRUE(fromFile->load(f, true));
    EXPECT_EQ(std::fclose(f), 0);
    // The panel bytes read from the stream are exactly the seeded data.
    EXPECT_EQ(bytesOf(fromFile->getMemoryManager()), data);

    auto unfinished = device(Data::Black, 0, &md);
    // A block without the card end is not a complete file, so loading fails.
    EXPECT_FALSE(unfinished->load(const_cast<char*>(cut.c_str()), false));
    auto missing = device(Data::Black, 0, &md);
    EXPECT_FALSE(missing->load(const_cast<char*>(dir.file("missing.prn").c_str()), false));
}

TEST(MonoDeviceSupervisor, SevenBitColourRoundTripsThroughTheDevice)
{
    MediaDefinition md = media(300, 300, 1016, 648);
    GDataOptions options;
    // Seven-bit output is requested only for the device that writes.
    options.setOption(TavGdiOptions::OutputDataDepth, TavGdiOptions::SevenBitData);
    auto d = device(Data::Ymc, 0, &md, &options);
    ASSERT_TRUE(d->newRaster(&md, false));
    const std::string planes = tavtest::seededBytes(md.colorLength, 8);
    // The colour planes are filled directly, without a setRaster conversion.
    std::memcpy(d->getMemoryManager()->getBuffer(0), planes.data(), planes.size());
    std::unique_ptr<IGDataOutputBuilder> b(d->getIGDataOutputBuilder());
    tavtest::TempDir dir;
    // The card end is appended, since load refuses a file without it.
    const std::string path = write(dir, "colour.prn", blocksOf(*b) + tavtest::tavCardEnd);

    auto back = device(Data::Ymc, 0, &md); // options of its own
    ASSERT_TRUE(back->load(const_cast<char*>(path.c_str()), false));
    // The input depth is set from the file, not from the reader's options.
    EXPECT_EQ(back->getIGDataOptions()->getOption(TavGdiOptions::InputDataDepth), TavGdiOptions::SevenBitData);
    const std::string read = bytesOf(back->getMemoryManager());
    ASSERT_EQ(read.size(), planes.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(read[i]), static_cast<unsigned char>(planes[i]) & 0xFE) << i;
}

TEST(MonoDeviceSupervisor, CloneOwnsItsCopies)
{
    GDataOptions options;
    options.setOption(TavGdiOptions::SendBlankPanel, 1);
    MediaDefinition md = media(300, 300, 13, 7);
    // The options are given by pointer, so the original does not own them.
    auto original = std::make_unique<MonoDeviceSupervisor>(Data::Mono1, &md, PrinterFamily::Tav, nullptr, nullptr, &options);
    // A 7 x 13 one-bit raster is portrait on the 13 x 7 medium.
    const std::string rows = tavtest::bmpRows(7, 13, 1, 9);
    ASSERT_TRUE(original->setRaster(reinterpret_cast<const unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()), 7, 13));
    // The caller owns the clone, which unique_ptr frees.
    std::unique_ptr<IGDataSupervisor> copy(original->clone());
    ASSERT_NE(copy, nullptr);
    auto* clone = static_cast<MonoDeviceSupervisor*>(copy.get());
    // The clone owns all four parts, including options the original only borrowed.
    EXPECT_TRUE(clone->ownsDataManager() && clone->ownsMemoryManager() && clone->ownsOptions() && clone->ownsMedia());
    EXPECT_NE(clone->getDataManager(), original->getDataManager());
    EXPECT_NE(clone->getMedia(), original->getMedia());
    // The orientation set by setRaster is copied into the clone.
    EXPECT_EQ(clone->getOrientation(), tavprn::type::Portrait);
    const std::string bytes = bytesOf(original->getMemoryManager());
    std::string pixels;
    // The pixels are recorded now, so the clone can be compared after the original is gone.
    for (int x = 0; x < 13; ++x)
        for (int y = 0; y < 7; ++y)
            pixels += original->getPixel(x, y)->isBlack() ? '1' : '0';

    // Changes to the copy stay in it; the copy outlives the original.
    clone->setOption(TavGdiOptions::SendBlankPanel, 0);
    EXPECT_EQ(options.getOption(TavGdiOptions::SendBlankPanel), 1);
    // A changed byte in the clone's memory leaves the original's buffer intact. The byte is then
    // restored so the pixel comparison below still holds.
    clone->getMemoryManager()->setByte(0, static_cast<unsigned char>(~bytes[0]));
    EXPECT_EQ(bytesOf(original->getMemoryManager()), bytes);
    clone->getMemoryManager()->setByte(0, static_cast<unsigned char>(bytes[0]));
    // The original is destroyed and the caller's medium is altered. The clone's own media copy
    // keeps its width of 13, and its pixels stay the same.
    original.reset();
    md.setResolution(600, 600, 1, 1);
    std::string after;
    for (int x = 0; x < 13; ++x)
        for (int y = 0; y < 7; ++y)
            after += clone->getPixel(x, y)->isBlack() ? '1' : '0';
    EXPECT_EQ(after, pixels);
    EXPECT_EQ(clone->getMedia()->Width, 13u);
}
