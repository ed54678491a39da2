// The fourteen resource slots and what their readers answer: profiles
// (undecoded) from bundles and files, read within bounds; images decoded
// from bitmap bundles and BMP files, answered only when all their rows are
// there at the depth asked for; and the parser factory's table.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/graphic/Resizer.h"
#include "rasterprocessor/input/BmpParsers.h"
#include "rasterprocessor/input/BundleResourceReader.h"
#include "rasterprocessor/input/DataParserFactory.h"
#include "rasterprocessor/input/DbParsers.h"
#include "rasterprocessor/input/FileResourceReader.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "src/utils/FileUtils.h"
#include "support/BitmapFiles.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

using tavprn::bundle::Bundle;
using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::datamanager::GDMemoryManager;
using tavprn::processor::raw::datamanager::IGDataMemoryManager;
using tavprn::processor::raw::graphic::MediaDefinition;
using tavprn::processor::raw::graphic::resizer::Resizer;
using tavprn::processor::raw::input::AbstractCR80BmpParser;
using tavprn::processor::raw::input::AbstractCR80DBParser;
using tavprn::processor::raw::input::CR80DBParser;
using tavprn::processor::raw::input::DataParserFactory;
using tavprn::processor::raw::input::IGDataParser;
using tavprn::processor::raw::input::KelCR80BmpParser;
using tavprn::processor::raw::input::KelCR80DBParser;
using tavprn::processor::raw::datamanager::Data;
using tavprn::processor::raw::input::BundleResourceReader;
using tavprn::processor::raw::input::FileResourceReader;
using tavprn::processor::raw::input::IResourceReader;
using tavprn::processor::raw::input::ResourceReaders;
using Encoder = tavprn::bundle::BufferBundleEncoder;

namespace {

// size starts at 99, so a null answer is also checked to have reset the size to 0. Otherwise
// exactly size bytes are returned.
std::string answer(IResourceReader* reader, MediaDefinition* media = nullptr, Data::DataType type = Data::Color24)
{
    unsigned size = 99;
    const uint8_t* bytes = reader->read(media, type, &size);
    if (bytes == nullptr) {
        EXPECT_EQ(size, 0u);
        return "<null>";
    }
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

} // namespace

TEST(ResourceReaders, SlotsAndReplacement)
{
    tavtest::PrnLogCapture capture(tavprn::log::Trace);
    ResourceReaders readers(PrinterFamily::Kel);
    EXPECT_EQ(readers.getFamily(), PrinterFamily::Kel);
    // All kSlots slots start empty. Slot 14 lies past the fourteen slots and reads as null, and
    // set refuses slot −1.
    for (int slot = 0; slot < ResourceReaders::kSlots; ++slot)
        EXPECT_EQ(readers.get(static_cast<ResourceReaders::ResourceType>(slot)), nullptr);
    EXPECT_EQ(readers.get(static_cast<ResourceReaders::ResourceType>(14)), nullptr);
    EXPECT_FALSE(readers.set(const_cast<char*>("/p"), static_cast<ResourceReaders::ResourceType>(-1), IResourceReader::File));

    char path[] = "/first";
    ASSERT_TRUE(readers.set(path, ResourceReaders::UvBack, IResourceReader::File));
    auto* file = dynamic_cast<FileResourceReader*>(readers.get(ResourceReaders::UvBack));
    ASSERT_NE(file, nullptr);
    // An image slot's file reader decodes and keeps the family given to ResourceReaders.
    EXPECT_TRUE(file->decodes());
    EXPECT_EQ(file->family(), PrinterFamily::Kel);

    // Setting a slot again destroys its reader first.
    int bundle = 0;
    ASSERT_TRUE(readers.set(&bundle, ResourceReaders::UvBack, IResourceReader::Bundle));
    auto* fromBundle = dynamic_cast<BundleResourceReader*>(readers.get(ResourceReaders::UvBack));
    ASSERT_NE(fromBundle, nullptr);
    EXPECT_EQ(fromBundle->bundle(), &bundle);
    const std::string log = capture.text();
    // The log order is: the FREE line of set, then the file reader's destructor, then the bundle
    // reader's constructor. So the old reader is gone before the new one is built.
    const std::size_t freed = log.find("[ResourceReaders::set] [MEM] [ResourceReader FREE - \tPTR: ");
    const std::size_t destroyed = log.find("[FileResourceReader::~FileResourceReader] [Object LifeLine]");
    const std::size_t built = log.find("[BundleResourceReader::BundleResourceReader] [Object LifeLine]");
    ASSERT_NE(freed, std::string::npos);
    EXPECT_LT(freed, destroyed);
    EXPECT_LT(destroyed, built);

    // Colour profiles are not decoded; an unknown reader type empties the slot.
    ASSERT_TRUE(readers.set(&bundle, ResourceReaders::ColorProfileBack, IResourceReader::Bundle));
    EXPECT_FALSE(dynamic_cast<BundleResourceReader*>(readers.get(ResourceReaders::ColorProfileBack))->decodes());
    // Reader type 2 is unknown, so set returns false and also leaves UvBack empty rather than
    // keeping the bundle reader.
    EXPECT_FALSE(readers.set(&bundle, ResourceReaders::UvBack, static_cast<IResourceReader::ResourceReaderType>(2)));
    EXPECT_EQ(readers.get(ResourceReaders::UvBack), nullptr);
    readers.clearReaders();
    EXPECT_EQ(readers.get(ResourceReaders::ColorProfileBack), nullptr);
}

TEST(ResourceReaders, ProfilesFromBundles)
{
    // A bundle holding a single ColorProfile entry, owned by the Bundle built from the encoder's
    // buffer.
    Encoder encoder(false);
    std::string profile = "acsp profile bytes";
    ASSERT_TRUE(encoder.digest(Encoder::ColorProfile, reinterpret_cast<unsigned char*>(profile.data()),
                               static_cast<unsigned>(profile.size())));
    tavprn::bundle::Bundle bundle(encoder.getBuffer(), encoder.getLength(), tavprn::bundle::Bundle::Owned);

    ResourceReaders readers(PrinterFamily::Tav);
    readers.set(&bundle, ResourceReaders::ColorProfileFront, IResourceReader::Bundle);
    EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileFront)), profile);
    // Setting a null bundle keeps the slot, but its read answers nothing.
    readers.set(nullptr, ResourceReaders::ColorProfileFront, IResourceReader::Bundle);
    EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileFront)), "<null>");
    // As an image the profile's bytes are no bitmap of any size.
    readers.set(&bundle, ResourceReaders::BlackFront, IResourceReader::Bundle);
    EXPECT_EQ(answer(readers.get(ResourceReaders::BlackFront)), "<null>");
}

TEST(ResourceReaders, ProfilesFromFilesWithinBounds)
{
    tavtest::TempDir dir;
    const std::string profile = dir.file("profile.icc");
    {
        std::FILE* f = std::fopen(profile.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("ICC bytes", f);
        std::fclose(f);
    }
    const std::string link = dir.file("link.icc");
    ASSERT_EQ(::symlink(profile.c_str(), link.c_str()), 0);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = dir.file("empty");
    std::fclose(std::fopen(empty.c_str(), "wb"));
    // A 600-character path whose first 511 characters name the profile.
    const std::string longPath = std::string(511 - profile.size(), '/') + profile;
    ASSERT_EQ(longPath.size(), 511u);
    const std::string tooLong = longPath + std::string(89, 'x');

    struct Row {
        std::string path;
        std::string answer;
    };
    // Only a regular, non-empty file reached directly or through a symlink, by a path of up to 511
    // characters, answers. A FIFO, an empty file, a directory, a missing file and an empty path
    // all answer null.
    const std::vector<Row> rows = {
        {profile, "ICC bytes"},     {link, "ICC bytes"},        {longPath, "ICC bytes"}, {tooLong, "<null>"},
        {fifo, "<null>"},           {empty, "<null>"},          {dir.path(), "<null>"},  {dir.file("missing"), "<null>"},
        {"", "<null>"},
    };
    ResourceReaders readers(PrinterFamily::Tav);
    for (const Row& row : rows) {
        ASSERT_TRUE(readers.set(const_cast<char*>(row.path.c_str()), ResourceReaders::ColorProfileBack, IResourceReader::File));
        EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileBack)), row.answer) << row.path;
    }
    // A second read replaces the first answer; a profile is no image.
    ASSERT_TRUE(readers.set(const_cast<char*>(profile.c_str()), ResourceReaders::ColorProfileBack, IResourceReader::File));
    EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileBack)), "ICC bytes");
    // Reading twice gives the same bytes.
    EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileBack)), "ICC bytes");
    // The same profile file read by a decoding reader is no image and answers null, as does a
    // reader with no path.
    FileResourceReader image(const_cast<char*>(profile.c_str()), PrinterFamily::Tav, true);
    EXPECT_EQ(answer(&image), "<null>");
    FileResourceReader none(nullptr, PrinterFamily::Tav, false);
    EXPECT_EQ(answer(&none), "<null>");
}

TEST(ResourceReaders, ImagesFromBitmapBundles)
{
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    MediaDefinition md = tavtest::media(300, 300, 1016, 648);
    // A black mask of the card's size is answered in place.
    const std::string mask = tavtest::bmpRows(1016, 648, 1, 1);
    std::unique_ptr<Bundle> same(tavtest::bitmapBundle(Encoder::BlackBitmap, 1016, 648, 1, mask));
    BundleResourceReader inPlace(same.get(), true);
    unsigned size = 0;
    // A bitmap already of the media's size and depth is answered in place: the bundle's bytes just
    // after its 12-byte header of width, height and depth, with the rest of the payload as size.
    EXPECT_EQ(inPlace.read(&md, Data::Mono1, &size), same->getBuffer() + 12);
    EXPECT_EQ(size, same->getSize() - 12);

    // A smaller mask is resized into a block the reader keeps, replaced by the next read.
    const std::string half = tavtest::bmpRows(508, 324, 1, 2);
    std::unique_ptr<Bundle> small(tavtest::bitmapBundle(Encoder::BlackBitmap, 508, 324, 1, half));
    BundleResourceReader resizing(small.get(), true);
    const std::string first = answer(&resizing, &md, Data::Mono1);
    // 1016 pixels at one bit need 127 bytes, padded to 128 per row, times 648 rows.
    ASSERT_EQ(first.size(), 648u * 128);
    uint8_t* expected = nullptr;
    unsigned expectedSize = 0;
    ASSERT_TRUE(Resizer::resize(Resizer::NearestNeighbour, reinterpret_cast<const uint8_t*>(half.data()), 508, 324,
                                Data::Mono1, &expected, 1016, 648, &expectedSize, half.size()));
    EXPECT_EQ(first, std::string(reinterpret_cast<const char*>(expected), expectedSize));
    // The expected raster was allocated by Resizer and is freed here, so that allocation is not
    // left live.
    tavprn::alloc::Allocator::dealloc(expected);
    // The second read resizes again into the reader's block and gives the same bytes.
    EXPECT_EQ(answer(&resizing, &md, Data::Mono1), first);

    // An 8-bit read (the UV masks) takes only 8-bit rows: 1-bit rows are never
    // read as if they were bytes, whatever their size.
    BundleResourceReader asEightBits(same.get(), true);
    EXPECT_EQ(answer(&asEightBits, &md, Data::Color8), "<null>");
    BundleResourceReader smallAsEightBits(small.get(), true);
    EXPECT_EQ(answer(&smallAsEightBits, &md, Data::Color8), "<null>");
    EXPECT_NE(capture.text().find("[BundleResourceReader::read] [WARNING - a 1 bpp bitmap is no 8 bpp resource]"),
              std::string::npos);
    const std::string bytes = tavtest::bmpRows(1016, 648, 8, 3);
    std::unique_ptr<Bundle> uv(tavtest::bitmapBundle(Encoder::UvBitmap, 1016, 648, 8, bytes));
    BundleResourceReader eightBits(uv.get(), true);
    // 8-bit rows of the media's size are answered whole and unchanged.
    EXPECT_EQ(answer(&eightBits, &md, Data::Color8), bytes);
    // 8-bit rows cut short cannot be resized.
    std::unique_ptr<Bundle> cut(tavtest::bitmapBundle(Encoder::UvBitmap, 508, 324, 8, bytes.substr(0, 508 * 324 - 1)));
    BundleResourceReader shortRows(cut.get(), true);
    EXPECT_EQ(answer(&shortRows, &md, Data::Color8), "<null>");
    EXPECT_NE(capture.text().find("[BundleResourceReader::read] [WARNING - graphic::Resizer::resize failed]"), std::string::npos);
    // With no media there is no size to compare or resize to, so the read answers null.
    EXPECT_EQ(answer(&inPlace, nullptr, Data::Mono1), "<null>");

    // A payload of 12 bytes or less is no bitmap.
    Encoder encoder(false);
    // Width, height and depth of 1 with no rows: a 12-byte payload is refused by the decoder, and
    // both warnings are logged.
    unsigned char twelve[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_TRUE(encoder.digest(Encoder::BlackBitmap, twelve, sizeof twelve));
    Bundle headerOnly(encoder.getBuffer(), encoder.getLength(), Bundle::Owned);
    BundleResourceReader invalid(&headerOnly, true);
    EXPECT_EQ(answer(&invalid, &md, Data::Mono1), "<null>");
    const std::string log = capture.text();
    EXPECT_NE(log.find("[BitmapBundleCodec::decode] [WARNING invalid bitmap bundle]"), std::string::npos);
    EXPECT_NE(log.find("[BundleResourceReader::read] [WARNING bitmap decoding failed ("), std::string::npos);
}

TEST(ResourceReaders, ImagesFromBmpFiles)
{
    MediaDefinition md = tavtest::media(300, 300, 1016, 648);
    tavtest::TempDir dir;
    // Writes the bytes into the temporary folder and returns the file's path for the rows.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(tavrel::FileUtils::writeFile(dir.file(name), bytes));
        return dir.file(name);
    };
    const std::string rows1 = tavtest::bmpRows(1016, 648, 1, 3);
    const std::string mask = write("mask.bmp", tavtest::bmpFile(1016, 648, 1, rows1));
    const std::string rows8 = tavtest::bmpRows(648, 1016, 8, 4);
    const std::string portrait = write("uv.bmp", tavtest::bmpFile(648, 1016, 8, rows8));
    const std::string odd = write("odd.bmp", tavtest::bmpFile(500, 300, 8, tavtest::bmpRows(500, 300, 8, 5)));
    const std::string rows24 = tavtest::bmpRows(1016, 648, 24, 6);
    const std::string colour = write("colour.bmp", tavtest::bmpFile(1016, 648, 24, rows24));
    const std::string link = dir.file("link.bmp");
    ASSERT_EQ(::symlink(mask.c_str(), link.c_str()), 0);
    const std::string fifo = dir.file("fifo.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string longPath = std::string(511 - mask.size(), '/') + mask;
    const std::string tooLong = longPath + std::string(89, 'x');

    struct Row {
        std::string path;
        Data::DataType type;
        PrinterFamily::PrinterFamilyName family;
        std::string answer;
    };
    // A file answers its rows only at the depth it actually has, or at a lower one, as with
    // colour.bmp for Mono1. A request for more bits than the rows carry answers null, and so do
    // Color24 and Black.
    const Row rows[] = {
        {mask, Data::Mono1, PrinterFamily::Tav, rows1},
        {mask, Data::Mono1, PrinterFamily::Kel, rows1},
        {link, Data::Mono1, PrinterFamily::Tav, rows1},
        {longPath, Data::Mono1, PrinterFamily::Tav, rows1},
        {portrait, Data::Color8, PrinterFamily::Tav, rows8}, // rows kept padded and unrotated
        {tooLong, Data::Mono1, PrinterFamily::Tav, "<null>"},
        {fifo, Data::Mono1, PrinterFamily::Tav, "<null>"},
        {colour, Data::Mono1, PrinterFamily::Tav, rows24}, // the file's own depth, more than the rows asked for
        {mask, Data::Color8, PrinterFamily::Tav, "<null>"},    // 1-bit rows are too few as 8-bit
        {colour, Data::Color24, PrinterFamily::Tav, "<null>"}, // never served
        {mask, Data::Black, PrinterFamily::Tav, "<null>"},
        {dir.file("missing.bmp"), Data::Mono1, PrinterFamily::Tav, "<null>"},
    };
    for (const Row& r : rows) {
        FileResourceReader reader(const_cast<char*>(r.path.c_str()), r.family, true);
        EXPECT_EQ(answer(&reader, &md, r.type), r.answer) << r.path << " type " << r.type;
    }
    // Another size is resized to the media, rows padded to 32 bits.
    FileResourceReader resized(const_cast<char*>(odd.c_str()), PrinterFamily::Tav, true);
    // The 500 x 300 file is resized to the 1016 x 648 media at one byte per pixel. 1016 is already
    // a multiple of 4 bytes, so the 32-bit padding adds nothing.
    EXPECT_EQ(answer(&resized, &md, Data::Color8).size(), 648u * 1016);
    EXPECT_EQ(answer(&resized, nullptr, Data::Color8), "<null>");
}

TEST(DataParserFactory, ParserAndManagerPlaceByTypeAndFamily)
{
    GDMemoryManager m;
    using Slot = IGDataMemoryManager* (*)(IGDataParser*);
    // Each Slot takes one manager place from the built parser, casting to the class that declares
    // that getter.
    const Slot colour = [](IGDataParser* p) { return dynamic_cast<AbstractCR80DBParser*>(p)->getColorManager(); };
    const Slot black = [](IGDataParser* p) { return dynamic_cast<AbstractCR80DBParser*>(p)->getBlackManager(); };
    const Slot overlay = [](IGDataParser* p) { return dynamic_cast<AbstractCR80DBParser*>(p)->getOverlayManager(); };
    const Slot second = [](IGDataParser* p) { return dynamic_cast<CR80DBParser*>(p)->getSecondOverlayManager(); };
    const Slot uv = [](IGDataParser* p) { return dynamic_cast<CR80DBParser*>(p)->getUvManager(); };
    const Slot silver = [](IGDataParser* p) { return dynamic_cast<KelCR80DBParser*>(p)->getSilverManager(); };
    struct Row {
        int type;
        int family;
        const char* parser; // "tav", "kel", "tavBmp", "kelBmp" or "none"
        Slot slot;
    };
    // Types 0 to 2 follow the family, 0 for the main parser and 1 for the second. Types 3 and 5
    // always get the main parser and type 4 the second one, including for family 2. Family 2 with
    // types 0, 1, 2 or 6, and types 10 and −1, build nothing.
    const Row rows[] = {
        {0, 0, "tav", colour},     {0, 1, "kel", colour},   {1, 0, "tav", black},      {1, 1, "kel", black},
        {2, 0, "tav", overlay},    {2, 1, "kel", overlay},  {3, 0, "tav", second},     {3, 1, "tav", second},
        {4, 0, "kel", silver},     {4, 1, "kel", silver},   {5, 0, "tav", uv},         {5, 1, "tav", uv},
        {3, 2, "tav", second},     {4, 2, "kel", silver},   {5, 2, "tav", uv},         {0, 2, "none", nullptr},
        {1, 2, "none", nullptr},   {2, 2, "none", nullptr}, {6, 2, "none", nullptr},   {10, 0, "none", nullptr},
        {-1, 1, "none", nullptr},
    };
    for (const Row& r : rows) {
        std::unique_ptr<IGDataParser> p(DataParserFactory::build(static_cast<Data::DataType>(r.type), &m,
                                                                 IGDataParser::Packed,
                                                                 static_cast<PrinterFamily::PrinterFamilyName>(r.family)));
        // Classifies the built parser by its dynamic type. Anything that is neither panel parser
        // counts as "bmp".
        const std::string kind = !p ? "none" : dynamic_cast<CR80DBParser*>(p.get()) ? "tav" : dynamic_cast<KelCR80DBParser*>(p.get()) ? "kel" : "bmp";
        ASSERT_EQ(kind, r.parser) << r.type << "/" << r.family;
        if (!p)
            continue;
        EXPECT_EQ(r.slot(p.get()), &m) << r.type << "/" << r.family;
        // Every other place stays empty.
        auto* db = dynamic_cast<AbstractCR80DBParser*>(p.get());
        // Counts the filled places over every place the parser's class has; exactly one, the
        // factory's, may be set.
        int filled = (db->getColorManager() != nullptr) + (db->getBlackManager() != nullptr) + (db->getOverlayManager() != nullptr);
        if (auto* tav = dynamic_cast<CR80DBParser*>(db))
            filled += (tav->getSecondOverlayManager() != nullptr) + (tav->getUvManager() != nullptr);
        else
            filled += dynamic_cast<KelCR80DBParser*>(db)->getSilverManager() != nullptr;
        EXPECT_EQ(filled, 1) << r.type << "/" << r.family;
    }
    // Types 6 to 9 always build a bitmap parser, the second family's subclass for family 1. The
    // parser keeps the manager and alignment passed to the factory.
    for (int type = 6; type <= 9; ++type)
        for (int family = 0; family <= 1; ++family)
            for (auto alignment : {IGDataParser::Padded, IGDataParser::Packed}) {
                std::unique_ptr<IGDataParser> p(DataParserFactory::build(static_cast<Data::DataType>(type), &m, alignment,
                                                                         static_cast<PrinterFamily::PrinterFamilyName>(family)));
                auto* bmp = dynamic_cast<AbstractCR80BmpParser*>(p.get());
                ASSERT_NE(bmp, nullptr);
                EXPECT_EQ(dynamic_cast<KelCR80BmpParser*>(bmp) != nullptr, family == 1);
                EXPECT_EQ(bmp->getMemoryManager(), &m);
                EXPECT_EQ(bmp->getAlignment(), alignment);
            }
}
