// The fourteen resource slots and what their readers answer today: profiles
// (undecoded) from bundles and files, read within bounds.
#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/input/BundleResourceReader.h"
#include "rasterprocessor/input/FileResourceReader.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "support/PrnLogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::datamanager::Data;
using tavprn::processor::raw::input::BundleResourceReader;
using tavprn::processor::raw::input::FileResourceReader;
using tavprn::processor::raw::input::IResourceReader;
using tavprn::processor::raw::input::ResourceReaders;
using Encoder = tavprn::bundle::BufferBundleEncoder;

namespace {

std::string answer(IResourceReader* reader)
{
    unsigned size = 99;
    const uint8_t* bytes = reader->read(nullptr, Data::Color24, &size);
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
    for (int slot = 0; slot < ResourceReaders::kSlots; ++slot)
        EXPECT_EQ(readers.get(static_cast<ResourceReaders::ResourceType>(slot)), nullptr);
    EXPECT_EQ(readers.get(static_cast<ResourceReaders::ResourceType>(14)), nullptr);
    EXPECT_FALSE(readers.set(const_cast<char*>("/p"), static_cast<ResourceReaders::ResourceType>(-1), IResourceReader::File));

    char path[] = "/first";
    ASSERT_TRUE(readers.set(path, ResourceReaders::UvBack, IResourceReader::File));
    auto* file = dynamic_cast<FileResourceReader*>(readers.get(ResourceReaders::UvBack));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->decodes());
    EXPECT_EQ(file->family(), PrinterFamily::Kel);

    // Setting a slot again destroys its reader first.
    int bundle = 0;
    ASSERT_TRUE(readers.set(&bundle, ResourceReaders::UvBack, IResourceReader::Bundle));
    auto* fromBundle = dynamic_cast<BundleResourceReader*>(readers.get(ResourceReaders::UvBack));
    ASSERT_NE(fromBundle, nullptr);
    EXPECT_EQ(fromBundle->bundle(), &bundle);
    const std::string log = capture.text();
    const std::size_t freed = log.find("[ResourceReaders::set] [MEM] [ResourceReader FREE - \tPTR: ");
    const std::size_t destroyed = log.find("[FileResourceReader::~FileResourceReader] [Object LifeLine]");
    const std::size_t built = log.find("[BundleResourceReader::BundleResourceReader] [Object LifeLine]");
    ASSERT_NE(freed, std::string::npos);
    EXPECT_LT(freed, destroyed);
    EXPECT_LT(destroyed, built);

    // Colour profiles are not decoded; an unknown reader type empties the slot.
    ASSERT_TRUE(readers.set(&bundle, ResourceReaders::ColorProfileBack, IResourceReader::Bundle));
    EXPECT_FALSE(dynamic_cast<BundleResourceReader*>(readers.get(ResourceReaders::ColorProfileBack))->decodes());
    EXPECT_FALSE(readers.set(&bundle, ResourceReaders::UvBack, static_cast<IResourceReader::ResourceReaderType>(2)));
    EXPECT_EQ(readers.get(ResourceReaders::UvBack), nullptr);
    readers.clearReaders();
    EXPECT_EQ(readers.get(ResourceReaders::ColorProfileBack), nullptr);
}

TEST(ResourceReaders, ProfilesFromBundles)
{
    Encoder encoder(false);
    std::string profile = "acsp profile bytes";
    ASSERT_TRUE(encoder.digest(Encoder::ColorProfile, reinterpret_cast<unsigned char*>(profile.data()),
                               static_cast<unsigned>(profile.size())));
    tavprn::bundle::Bundle bundle(encoder.getBuffer(), encoder.getLength(), tavprn::bundle::Bundle::Owned);

    ResourceReaders readers(PrinterFamily::Tav);
    readers.set(&bundle, ResourceReaders::ColorProfileFront, IResourceReader::Bundle);
    EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileFront)), profile);
    readers.set(nullptr, ResourceReaders::ColorProfileFront, IResourceReader::Bundle);
    EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileFront)), "<null>");
    // Images are decoded by the bitmap readers, which do not answer yet.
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
    // A second read replaces the first answer; images are not decoded yet.
    ASSERT_TRUE(readers.set(const_cast<char*>(profile.c_str()), ResourceReaders::ColorProfileBack, IResourceReader::File));
    EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileBack)), "ICC bytes");
    EXPECT_EQ(answer(readers.get(ResourceReaders::ColorProfileBack)), "ICC bytes");
    FileResourceReader image(const_cast<char*>(profile.c_str()), PrinterFamily::Tav, true);
    EXPECT_EQ(answer(&image), "<null>");
    FileResourceReader none(nullptr, PrinterFamily::Tav, false);
    EXPECT_EQ(answer(&none), "<null>");
}
