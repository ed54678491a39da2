// Exported print functions: a card's PRN on a "model://" printer, the
// settings and forced settings of the job, its log lines, the no-session
// results, the initialisations with and without a printer, the print on the
// simulated printer, and the second family's second names.
#include "tavrel.h"

#include "peers/kel/KelPrinterSimulator.h"
#include "peers/tav/PrintScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "rasterprocessor/alloc/Allocator.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/ribbons/Ribbons.h"
#include "src/settings/AllSettings.h"
#include "src/utils/FileUtils.h"
#include "support/BitmapFiles.h"
#include "support/LogCapture.h"
#include "support/PlantedPaths.h"
#include "support/TestPrintSessions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using tavtest::LogCapture;
using tavtest::TestPrintSessions;

namespace {

std::string modelUri(tavrel_model_e model = TAVREL_MODEL_TAVREL_NORVANE_2)
{
    return "model://" + std::string(tavrel::Device::toString(model, true));
}

/// A 24-bit card, made at its first use rather than in every process of the program.
const std::string& cardBmp()
{
    static const std::string bmp = tavtest::bmpFile(1016, 648, 24, tavtest::bmpRows(1016, 648, 24, 5));
    return bmp;
}

/// A handle on a "model://" printer with the test print sessions.
struct ModelPrinter {
    explicit ModelPrinter(tavrel_model_e model = TAVREL_MODEL_TAVREL_NORVANE_2) : ctx(tavrel_open(modelUri(model).c_str()))
    {
    }
    ~ModelPrinter() { tavrel_close(ctx); }
    TestPrintSessions sessions;
    tavrel_t* ctx;
};

bool hasSession(tavrel_t* ctx)
{
    return tavrel::Context::fromHandle(ctx)->printSession() != nullptr;
}

std::vector<char> fileBytes(const std::string& path)
{
    std::vector<char> bytes;
    tavrel::FileUtils::readFile(path, bytes);
    return bytes;
}

} // namespace

TEST(PrintExports, InTheSharedLibrary)
{
    for (const char* name :
         {"tavrel_print_init", "tavrel_print_init_with_ribbon", "tavrel_print_init_with_rw_card",
          "tavrel_print_init_from_driver_settings", "tavrel_print_clear_settings", "tavrel_print_clear",
          "tavrel_print_get_setting_count", "tavrel_print_get_setting_key", "tavrel_print_is_setting_valid",
          "tavrel_print_set_setting", "tavrel_print_set_int_setting", "tavrel_print_set_bool_setting",
          "tavrel_print_get_setting", "tavrel_print_get_int_setting", "tavrel_print_get_bool_setting",
          "tavrel_print_remove_setting", "tavrel_print_apply_settings_rules", "tavrel_print_get_keys_updated_by_rules",
          "tavrel_print_apply_color_config", "tavrel_print_get_forced_setting_count",
          "tavrel_print_get_forced_setting_key", "tavrel_print_get_forced_setting", "tavrel_print_set_forced_setting",
          "tavrel_print_remove_forced_setting", "tavrel_print_export_config", "tavrel_print_set_prnlog",
          "tavrel_print_get_prnlog", "tavrel_print_set_imagep", "tavrel_print_set_imageb", "tavrel_print_set_blackp",
          "tavrel_print_set_blackb", "tavrel_print_set_overlayp", "tavrel_print_set_overlayb",
          "tavrel_print_set_second_overlayp", "tavrel_print_set_second_overlayb", "tavrel_print_set_silverp",
          "tavrel_print_set_silverb", "tavrel_print_set_rw_areasp", "tavrel_print_set_rw_areasb",
          "tavrel_print_set_uvp", "tavrel_print_set_uvb", "tavrel_print_set_blank_image", "tavrel_print_exect",
          "tavrel_print_exec", "tavrel_print_test_card", "tavrel_print_get_prn_size", "tavrel_print_to_file",
          "tavrel_print_to_buffer", "tavrel_print_set_auto_eject", "tavrel_print_get_auto_eject",
          "tavrel_print_get_option_count", "tavrel_print_get_option_key", "tavrel_print_set_option",
          "tavrel_print_get_option", "tavrel_print_remove_option", "tavrel_print_export_options",
          "kelvora_print_test_card", "kelvora_print_init", "kelvora_print_set_option", "kelvora_print_get_option",
          "kelvora_print_set_prnlog", "kelvora_print_get_prnlog", "kelvora_print_set_imagep",
          "kelvora_print_set_imageb", "kelvora_print_set_blackp", "kelvora_print_set_blackb",
          "kelvora_print_set_silverp", "kelvora_print_set_silverb", "kelvora_print_exec", "kelvora_print_to_file",
          "_tavrel_are_offline_sessions_enabled"})
        EXPECT_NE(tavtest::sharedSymbol(name), nullptr) << name;
    EXPECT_FALSE(*static_cast<const bool*>(tavtest::sharedSymbol("_tavrel_are_offline_sessions_enabled")));
}

// A two-sided card on a "model://" printer: the PRN measured is the PRN
// copied into a buffer of exactly that size and written to a file, and it is
// generated once; one byte less is refused, the buffer's next byte untouched.
TEST(PrintExports, ModelCardIntoBufferAndFile)
{
    ModelPrinter p;
    ASSERT_NE(p.ctx, nullptr);
    tavtest::TempDir dir;
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    tavrel::FileUtils::writeFile(dir.file("back.bmp"), cardBmp());
    ASSERT_EQ(tavrel_print_set_imagep(p.ctx, TAVREL_FACE_BACK, dir.file("back.bmp").c_str()), 0);
    const char* duplex = nullptr;
    ASSERT_TRUE(tavrel_print_get_setting(p.ctx, TAVSETTINGS_KEY_Duplex, &duplex));
    EXPECT_STREQ(duplex, "HORIZONTAL") << "a back image makes the job two-sided";

    const int size = tavrel_print_get_prn_size(p.ctx);
    ASSERT_GT(size, 0);
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 'x');
    EXPECT_EQ(tavrel_print_to_buffer(p.ctx, buffer.data(), static_cast<std::size_t>(size)), 0);
    EXPECT_EQ(buffer.back(), 'x');
    EXPECT_EQ(TestPrintSessions::processorsMade().load(), 1) << "measured and copied from one generation";
    EXPECT_EQ(tavrel_print_to_file(p.ctx, dir.file("card.prn").c_str()), 0);
    buffer.pop_back();
    EXPECT_EQ(fileBytes(dir.file("card.prn")), buffer);

    std::vector<char> small(static_cast<std::size_t>(size) - 1, 'y');
    EXPECT_EQ(tavrel_print_to_buffer(p.ctx, small.data(), small.size()), -1);
    EXPECT_EQ(small, std::vector<char>(small.size(), 'y'));
    EXPECT_EQ(tavrel_print_to_buffer(p.ctx, nullptr, static_cast<std::size_t>(size)), -1);
    EXPECT_EQ(tavrel_print_to_file(p.ctx, dir.file("no/such/folder.prn").c_str()), -1);
    EXPECT_EQ(TestPrintSessions::processorsMade().load(), 1);

    // A new image drops the generated PRN.
    ASSERT_EQ(tavrel_print_set_blank_image(p.ctx, TAVREL_FACE_BACK), 0);
    EXPECT_GT(tavrel_print_get_prn_size(p.ctx), 0);
    EXPECT_EQ(TestPrintSessions::processorsMade().load(), 2);
}

// A card whose raster would pass the raster processor's cap (a custom card of
// 9460 x 9460 dots or more at 300 dpi) is refused before any pixel is made;
// the largest one taken, 9459 x 9459 dots, makes a PRN of about 560 MB, far
// below the 2 GiB whose size would answer as a negative code.
TEST(PrintExports, CardPastTheRasterCapIsRefusedBeforeItIsMade)
{
    ModelPrinter p;
    ASSERT_NE(p.ctx, nullptr);
    for (const char* side : {"9460", "32767"}) {
        ASSERT_EQ(tavrel_print_init(p.ctx), 0);
        tavrel_print_set_forced_setting(p.ctx, "PaperSize", "CRCUSTOM");
        tavrel_print_set_forced_setting(p.ctx, "IFormCustomWidth", side);
        tavrel_print_set_forced_setting(p.ctx, "IFormCustomHeight", side);
        ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
        ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_BACK, cardBmp().data(), cardBmp().size()), 0);
        tavprn::alloc::Allocator::resetPeak();
        const std::size_t live = tavprn::alloc::Allocator::liveBytes();
        EXPECT_EQ(tavrel_print_get_prn_size(p.ctx), TAVREL_RC_PRINT_EDATA) << side;
        EXPECT_LT(tavprn::alloc::Allocator::peakBytes() - live, std::size_t{16} << 20) << side << ": no raster made";
    }
}

// Header bytes or compressed bytes are never printed as pixels: a BMP header
// field out of its rules fails the job when it is built (-20), on any face
// and panel, with an error line naming the field.
TEST(PrintExports, BmpHeaderFieldsRefuseTheJob)
{
    ModelPrinter p;
    LogCapture log;
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    const auto patched = [](std::string file, std::size_t at, unsigned width, uint32_t value) {
        for (unsigned i = 0; i < width; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i));
        return file;
    };
    struct Case {
        std::size_t at;
        unsigned width;
        uint32_t value;
        const char* field;
    } cases[] = {
        {30, 4, 4, "biCompression"}, {30, 4, 5, "biCompression"}, {30, 4, 6, "biCompression"},
        {30, 4, 0xFFFFFFFFu, "biCompression"}, {10, 4, 0, "bfOffBits"}, {10, 4, 10, "bfOffBits"},
        {10, 4, 14, "bfOffBits"}, {10, 4, 53, "bfOffBits"}, {26, 2, 0, "biPlanes"}, {26, 2, 7, "biPlanes"},
        {14, 4, 0, "biSize"}, {14, 4, 12, "biSize"}, {14, 4, 0xFFFFFFFFu, "biSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        const std::string card = patched(cardBmp(), c.at, c.width, c.value);
        ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, card.data(), card.size()), 0);
        log.lines();
        EXPECT_EQ(tavrel_print_get_prn_size(p.ctx), TAVREL_RC_PRINT_EDATA);
        EXPECT_EQ(log.linesWith(std::string("bad BMP header field ") + c.field).size(), 1u);
    }

    // A special panel's file is held to the same rules.
    ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    const std::string black = tavtest::bmpFile(1016, 648, 1, tavtest::bmpRows(1016, 648, 1, 6));
    const std::string rle = patched(black, 30, 4, 2);
    ASSERT_EQ(tavrel_print_set_blackb(p.ctx, TAVREL_FACE_FRONT, rle.data(), rle.size()), 0);
    EXPECT_EQ(tavrel_print_get_prn_size(p.ctx), TAVREL_RC_PRINT_EDATA);
    ASSERT_EQ(tavrel_print_set_blackb(p.ctx, TAVREL_FACE_FRONT, black.data(), black.size()), 0);
    EXPECT_GT(tavrel_print_get_prn_size(p.ctx), 0);
}

// An image for no face would go nowhere: every image setter refuses it with
// the bad-argument code and stores nothing.
TEST(PrintExports, ImageForNoFaceIsRefused)
{
    ModelPrinter p;
    tavtest::TempDir dir;
    const std::string path = dir.file("card.bmp");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(path, cardBmp()));
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    using ByPath = int (*)(tavrel_t*, tavrel_face_e, const char*);
    using ByBuffer = int (*)(tavrel_t*, tavrel_face_e, const char*, size_t);
    const ByPath byPath[] = {tavrel_print_set_imagep,          tavrel_print_set_blackp,    tavrel_print_set_overlayp,
                             tavrel_print_set_second_overlayp, tavrel_print_set_silverp,   tavrel_print_set_rw_areasp,
                             tavrel_print_set_uvp,             kelvora_print_set_imagep};
    const ByBuffer byBuffer[] = {tavrel_print_set_imageb,          tavrel_print_set_blackb,  tavrel_print_set_overlayb,
                                 tavrel_print_set_second_overlayb, tavrel_print_set_silverb, tavrel_print_set_rw_areasb,
                                 tavrel_print_set_uvb,             kelvora_print_set_imageb};
    for (const int face : {7, -1, 2}) {
        SCOPED_TRACE(face);
        const auto f = static_cast<tavrel_face_e>(face);
        for (ByPath set : byPath)
            EXPECT_EQ(set(p.ctx, f, path.c_str()), TAVREL_RC_EPARAMS);
        for (ByBuffer set : byBuffer)
            EXPECT_EQ(set(p.ctx, f, cardBmp().data(), cardBmp().size()), TAVREL_RC_EPARAMS);
        EXPECT_EQ(tavrel_print_set_blank_image(p.ctx, f), TAVREL_RC_EPARAMS);
    }
    const tavrel::JobImages& images = tavrel::Context::fromHandle(p.ctx)->printSession()->jobImages();
    EXPECT_TRUE(images.empty());
    EXPECT_EQ(tavrel_print_set_imagep(p.ctx, TAVREL_FACE_BACK, path.c_str()), 0);
}

// The PRN file and the configuration export are written where the caller
// says and nowhere else: a FIFO, a link to a victim and a dangling link at the
// path are refused at once. A file already there is replaced whole, keeping
// its mode, or kept as it was when the job gives no PRN.
TEST(PrintExports, WrittenFilesRefusePlantedPaths)
{
    ModelPrinter p;
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    const int size = tavrel_print_get_prn_size(p.ctx); // made once, before the files
    ASSERT_GT(size, 0);
    {
        tavtest::TempDir dir;
        tavtest::expectPlantedPathsRefused(dir, [&](const std::string& path) {
            return tavrel_print_to_file(p.ctx, path.c_str()) == 0;
        });
    }
    {
        tavtest::TempDir dir;
        tavtest::expectPlantedPathsRefused(dir, [&](const std::string& path) {
            return tavrel_print_export_config(p.ctx, path.c_str(), '=');
        });
    }

    tavtest::TempDir dir;
    const std::string path = dir.file("card.prn");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(path, std::string("old")));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(tavrel_print_to_file(p.ctx, path.c_str()), 0);
    EXPECT_EQ(fileBytes(path).size(), static_cast<std::size_t>(size));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ASSERT_TRUE(tavrel::FileUtils::writeFile(path, std::string("old")));
    const std::string rle = std::string(cardBmp()).replace(30, 1, 1, '\x01'); // a compressed image: no PRN
    ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, rle.data(), rle.size()), 0);
    EXPECT_EQ(tavrel_print_to_file(p.ctx, path.c_str()), TAVREL_RC_PRINT_EDATA);
    EXPECT_EQ(tavtest::readAll(path), "old");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"card.prn"}) << "no new file left behind";
}

// Magnetic track data stays out of the log at every level: the value of a
// track setting, by key or by name (in any case), forced or not, through every
// setter and second name, and the job then built from them.
TEST(PrintExports, TrackDataNeverLogged)
{
    ModelPrinter p;
    LogCapture log(TAVREL_LOG_TRACE);
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    log.lines();
    for (const tavsettings_key_e key : {TAVSETTINGS_KEY_Track1Data, TAVSETTINGS_KEY_Track2Data, TAVSETTINGS_KEY_Track3Data}) {
        tavrel_print_set_setting(p.ctx, key, "SECRET");
        tavrel_print_set_int_setting(p.ctx, key, 4242);
    }
    tavrel_print_set_forced_setting(p.ctx, "Track1Data", "SECRET");
    tavrel_print_set_forced_setting(p.ctx, "track3data", "SECRET");
    tavrel_print_set_option(p.ctx, "Track2Data", "SECRET");
    kelvora_print_set_option(p.ctx, "TRACK1DATA", "SECRET");
    const char* value = nullptr;
    ASSERT_TRUE(tavrel_print_get_forced_setting(p.ctx, "Track2Data", &value));
    EXPECT_STREQ(value, "SECRET");
    EXPECT_GT(tavrel_print_get_prn_size(p.ctx), 0); // the tracks travel in the job
    const std::vector<std::string> lines = log.lines();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        EXPECT_EQ(line.find("4242"), std::string::npos) << line;
    }
    const auto has = [&](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(has("7|tavrel_print_set_setting(ctx=PTR, key=131, value=<hidden>)"));
    EXPECT_TRUE(has("7|tavrel_print_set_forced_setting(ctx=PTR, key=track3data, value=<hidden>)"));
    // Other settings are shown as they are.
    tavrel_print_set_forced_setting(p.ctx, "IGDebugPrnFile", "OFF");
    EXPECT_EQ(log.linesWith("key=IGDebugPrnFile, value=OFF)").size(), 1u);
}

// The job's settings and forced settings through the exported functions.
TEST(PrintExports, SettingsOfTheJob)
{
    ModelPrinter p;
    const tavsettings_key_e key = TAVSETTINGS_KEY_IGDisableAutoEject;

    // The first use makes the session and its settings.
    const int count = tavrel_print_get_setting_count(p.ctx);
    EXPECT_GT(count, 0);
    EXPECT_NE(tavrel_print_get_setting_key(p.ctx, 0), TAVSETTINGS_KEY_Unknown);
    EXPECT_EQ(tavrel_print_get_setting_key(p.ctx, count), TAVSETTINGS_KEY_Unknown);
    EXPECT_EQ(tavrel_print_get_setting_key(p.ctx, -1), TAVSETTINGS_KEY_Unknown);

    // Auto eject is the setting inverted; no setting reads as on.
    EXPECT_TRUE(tavrel_print_set_auto_eject(p.ctx, false));
    EXPECT_FALSE(tavrel_print_get_auto_eject(p.ctx));
    EXPECT_TRUE(tavrel_print_set_auto_eject(p.ctx, true));
    EXPECT_TRUE(tavrel_print_get_auto_eject(p.ctx));
    bool disabled = true;
    EXPECT_TRUE(tavrel_print_get_bool_setting(p.ctx, key, &disabled));
    EXPECT_FALSE(disabled);

    // A null value removes; a key gone reads as false and leaves *value alone.
    EXPECT_TRUE(tavrel_print_set_setting(p.ctx, key, nullptr));
    EXPECT_FALSE(tavrel_print_set_setting(p.ctx, key, nullptr));
    const char* text = "untouched";
    int number = 77;
    EXPECT_FALSE(tavrel_print_get_setting(p.ctx, key, &text));
    EXPECT_FALSE(tavrel_print_get_int_setting(p.ctx, key, &number));
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(number, 77);
    EXPECT_TRUE(tavrel_print_get_auto_eject(p.ctx));
    EXPECT_TRUE(tavrel_print_is_setting_valid(p.ctx, key));
    EXPECT_FALSE(tavrel_print_set_setting(p.ctx, key, "NOT A VALUE"));
    EXPECT_FALSE(tavrel_print_set_setting(p.ctx, static_cast<tavsettings_key_e>(-1), "ON"));
    EXPECT_TRUE(tavrel_print_set_int_setting(p.ctx, TAVSETTINGS_KEY_BColorBrightness, 12));
    EXPECT_TRUE(tavrel_print_get_int_setting(p.ctx, TAVSETTINGS_KEY_BColorBrightness, &number));
    EXPECT_EQ(number, 12);

    // The keys of the last rules run: both calls agree.
    tavrel_print_apply_settings_rules(p.ctx, TAVREL_RL_DUPLEX_PRESETS | TAVREL_RL_PANELS);
    const int updated = tavrel_print_get_keys_updated_by_rules(p.ctx, nullptr);
    std::vector<int> keys(static_cast<std::size_t>(updated) + 1, -7);
    EXPECT_EQ(tavrel_print_get_keys_updated_by_rules(p.ctx, keys.data()), updated);
    EXPECT_EQ(keys.back(), -7);

    // Forced settings: ordered by name; the key at the count is null.
    tavrel_print_set_forced_setting(p.ctx, "b", "2");
    tavrel_print_set_forced_setting(p.ctx, "a", "1");
    tavrel_print_set_forced_setting(p.ctx, nullptr, "x");
    EXPECT_EQ(tavrel_print_get_forced_setting_count(p.ctx), 2);
    EXPECT_STREQ(tavrel_print_get_forced_setting_key(p.ctx, 0), "a");
    EXPECT_EQ(tavrel_print_get_forced_setting_key(p.ctx, 2), nullptr);
    EXPECT_EQ(tavrel_print_get_forced_setting_key(p.ctx, -1), nullptr);
    EXPECT_TRUE(tavrel_print_get_forced_setting(p.ctx, "b", &text));
    EXPECT_STREQ(text, "2");
    tavrel_print_set_forced_setting(p.ctx, "b", nullptr);
    EXPECT_FALSE(tavrel_print_get_forced_setting(p.ctx, "b", &text));
    EXPECT_FALSE(tavrel_print_remove_forced_setting(p.ctx, "b"));
    EXPECT_TRUE(tavrel_print_remove_forced_setting(p.ctx, "a"));

    // The debug output: on with a folder, else off twice (the folder kept).
    tavrel_print_set_prnlog(p.ctx, true, "/var/tmp/prn");
    EXPECT_TRUE(tavrel_print_get_prnlog(p.ctx));
    tavrel_print_set_prnlog(p.ctx, true, nullptr);
    EXPECT_FALSE(tavrel_print_get_prnlog(p.ctx));
    for (const auto& [name, value] : {std::pair{"IGDebugPrnFile", "OFF"}, std::pair{"IGDebugImgFile", "OFF"},
                                      std::pair{"IGDebugFilePath", "/var/tmp/prn"}}) {
        ASSERT_TRUE(tavrel_print_get_forced_setting(p.ctx, name, &text)) << name;
        EXPECT_STREQ(text, value) << name;
    }
    tavrel_print_set_forced_setting(p.ctx, "IGDebugPrnFile", "on");
    EXPECT_FALSE(tavrel_print_get_prnlog(p.ctx)) << "exactly \"ON\"";

    // Cleared settings stay empty: no defaults come back, the model's table
    // still answers.
    tavrel_print_clear_settings(p.ctx);
    EXPECT_EQ(tavrel_print_get_setting_count(p.ctx), 0);
    EXPECT_EQ(tavrel_print_get_forced_setting_count(p.ctx), 0);
    EXPECT_TRUE(tavrel_print_is_setting_valid(p.ctx, key));
    EXPECT_EQ(tavrel_print_get_setting_count(p.ctx), 0);
}

// The export writes the prepared job's settings as "name;value" lines; with
// no entry it writes nothing and answers false.
TEST(PrintExports, ExportConfig)
{
    ModelPrinter p;
    tavtest::TempDir dir;
    const std::string path = dir.file("job.cfg");
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    ASSERT_TRUE(tavrel_print_set_setting(p.ctx, TAVSETTINGS_KEY_IGDisableAutoEject, "ON"));
    ASSERT_TRUE(tavrel_print_export_config(p.ctx, path.c_str(), ';'));
    const std::vector<char> bytes = fileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("IGDisableAutoEject;ON\n"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_FALSE(tavrel_print_export_config(p.ctx, nullptr, ';'));

    tavrel_print_clear_settings(p.ctx);
    const std::string empty = dir.file("empty.cfg");
    EXPECT_FALSE(tavrel_print_export_options(p.ctx, empty.c_str(), ';'));
    EXPECT_FALSE(tavtest::exists(empty));
}

// One setting, one line in the exported configuration: no setting can hold a
// line break, so a value, or a forced name or value, with a CR or LF is
// refused at its setter and nothing else changes.
TEST(PrintExports, ValuesWithLineBreaksAreKeptAndExportedOneLineEach)
{
    ModelPrinter p;
    tavtest::TempDir dir;
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    // A command file read as it is, one command a line, with LF and with CR LF.
    for (const char* lines : {"[FH]Pxyz;1|\n[FH]Pabc;2\n", "[FH]Pxyz;1|\r\n[FH]Pabc;2\r\n"}) {
        SCOPED_TRACE(lines);
        ASSERT_TRUE(tavrel::FileUtils::writeFile(dir.file("commands.txt"), std::string(lines)));
        const std::vector<char> file = fileBytes(dir.file("commands.txt"));
        tavrel_print_set_forced_setting(p.ctx, "passthrough", std::string(file.begin(), file.end()).c_str());
        const char* value = nullptr;
        ASSERT_TRUE(tavrel_print_get_forced_setting(p.ctx, "passthrough", &value));
        EXPECT_STREQ(value, lines);
        const int size = tavrel_print_get_prn_size(p.ctx);
        ASSERT_GT(size, 0);
        std::string prn(static_cast<std::size_t>(size), '\0');
        ASSERT_EQ(tavrel_print_to_buffer(p.ctx, prn.data(), prn.size()), 0);
        EXPECT_NE(prn.find("\x1BPxyz;1\r"), std::string::npos);
        EXPECT_NE(prn.find("\x1BPabc;2\r"), std::string::npos);
    }

    // Every setter keeps them; the export writes one line per setting and
    // reads back to the same texts.
    const std::pair<std::string, std::string> forced[] = {
        {"passthrough", "[FH]Pxyz;1|\r\n[FH]Pabc;2\r\n"}, {"Forced", "x\ny"}, {"Name\nX", "v"},
        {"Name\r", "back\\slash\\n"}, {"a=b", "c=d"}};
    for (const auto& [name, value] : forced)
        tavrel_print_set_forced_setting(p.ctx, name.c_str(), value.c_str());
    ASSERT_TRUE(tavrel_print_set_setting(p.ctx, TAVSETTINGS_KEY_IGBlackSub, "a;b=c\nd"));
    const char* blackSub = nullptr;
    ASSERT_TRUE(tavrel_print_get_setting(p.ctx, TAVSETTINGS_KEY_IGBlackSub, &blackSub));
    EXPECT_STREQ(blackSub, "a;b=c\nd");

    const std::string path = dir.file("job.cfg");
    ASSERT_TRUE(tavrel_print_export_config(p.ctx, path.c_str(), '='));
    const std::vector<char> bytes = fileBytes(path);
    std::map<std::string, std::string> read;
    std::size_t lines = 0;
    for (const std::string& line : tavtest::readLines(path)) {
        ++lines;
        ASSERT_EQ(line.find('\r'), std::string::npos) << line;
        const std::size_t sep = line.find('=');
        ASSERT_NE(sep, std::string::npos) << line;
        auto unescape = [](const std::string& text) {
            std::string out;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] != '\\' || i + 1 == text.size()) {
                    out += text[i];
                } else if (text[++i] == 'x' && i + 2 < text.size()) {
                    out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += text[i] == 'r' ? '\r' : text[i] == 'n' ? '\n' : text[i];
                }
            }
            return out;
        };
        read[unescape(line.substr(0, sep))] = unescape(line.substr(sep + 1));
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
    for (const auto& [name, value] : forced)
        EXPECT_EQ(read[name], value) << name;
    EXPECT_EQ(read["IGBlackSub"], "a;b=c\nd");
}

// Track data the printer cannot be sent (a card reader's trailing CR; a
// second-family track past 247 bytes) fails the job instead of printing the
// card with a blank stripe; the error line names the setting, never its value.
TEST(PrintExports, TrackDataThePrinterCannotTakeFailsTheJob)
{
    TestPrintSessions sessions;
    kelsim::KelPrinterSimulator down;
    down.down();
    struct Case {
        const char* name;
        std::string uri;
        const char* key;
        std::string refused;
        std::string taken;
        const char* why;
    } cases[] = {
        {"main family, trailing CR", modelUri(), "Track2Data", "1234567890\r", "1234567890", "a byte outside 0x20-0x7E"},
        {"main family, LF", modelUri(), "Track1Data", "%B1234^NAME\n", "%B1234^NAME", "a byte outside 0x20-0x7E"},
        {"second family, 248 bytes", down.uri("?type=kelvora"), "Track3Data", std::string(248, '7'),
         std::string(247, '7'), "more than 247 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavrel_t* ctx = tavrel_open(c.uri.c_str());
        _tavrel_are_offline_sessions_enabled = true; // the second family's printer is down
        ASSERT_EQ(tavrel_print_init(ctx), 0);
        _tavrel_are_offline_sessions_enabled = false;
        const std::string card = tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 1));
        ASSERT_EQ(tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, card.data(), card.size()), 0);
        LogCapture log(TAVREL_LOG_ERROR);
        tavrel_print_set_forced_setting(ctx, c.key, c.refused.c_str());
        EXPECT_EQ(tavrel_print_get_prn_size(ctx), TAVREL_RC_PRINT_EDATA);
        EXPECT_EQ(log.linesWith(c.key), (std::vector<std::string>{"3|The " + std::string(c.key) +
                                                                 " value cannot reach the printer (" + c.why +
                                                                 "): the job is refused"}));
        tavrel_print_set_forced_setting(ctx, c.key, c.taken.c_str());
        EXPECT_GT(tavrel_print_get_prn_size(ctx), 0);
        tavrel_close(ctx);
    }
}

// The second family's offline jobs and ribbon, as the headers tell them: its
// model takes only "_A" ribbon texts, which no catalogued ribbon type stands
// for, so tavrel_print_init_with_ribbon answers -25 for every type, and
// tavrel_print_init with GRibbonType prints; "model://" opens a main-family
// handle even for its model (every job -25), a typed URI offline prints.
TEST(PrintExports, SecondFamilyOfflineJobsAndRibbons)
{
    TestPrintSessions sessions;
    const tavrel::Setting& ribbons =
        tavrel::AllSettings::ByModel(TAVREL_MODEL_TAVREL_KELVORA).at(TAVSETTINGS_KEY_GRibbonType);
    ASSERT_EQ(ribbons.GetAllowedValues().size(), 6u);
    for (const std::string& code : ribbons.GetAllowedValues()) {
        EXPECT_EQ(code.substr(code.size() - 2), "_A");
        EXPECT_FALSE(tavrel::Ribbons::exists(code)) << code;
    }

    kelsim::KelPrinterSimulator down;
    down.down();
    tavrel_t* kel = tavrel_open(down.uri("?type=kelvora").c_str());
    const std::string card = tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 1));
    _tavrel_are_offline_sessions_enabled = true;
    for (const auto& [type, ribbon] : tavrel::Ribbons::allRibbons()) {
        if (type >= 0) {
            EXPECT_EQ(tavrel_print_init_with_ribbon(kel, type), TAVREL_RC_PRINT_EUNKNOWNRIBBON) << ribbon.gpdCode;
        }
    }
    ASSERT_EQ(tavrel_print_init(kel), 0);
    _tavrel_are_offline_sessions_enabled = false;
    ASSERT_TRUE(tavrel_print_set_setting(kel, TAVSETTINGS_KEY_GRibbonType, "RC_YMCFK_A"));
    ASSERT_EQ(tavrel_print_set_imageb(kel, TAVREL_FACE_FRONT, card.data(), card.size()), 0);
    EXPECT_GT(tavrel_print_get_prn_size(kel), 0);
    tavrel_close(kel);

    ModelPrinter model(TAVREL_MODEL_TAVREL_KELVORA);
    EXPECT_EQ(tavrel_get_model(model.ctx), TAVREL_MODEL_TAVREL_KELVORA);
    EXPECT_EQ(tavrel::Context::fromHandle(model.ctx)->connection()->type(), 1) << "a main-family handle";
    ASSERT_EQ(tavrel_print_init(model.ctx), 0);
    ASSERT_EQ(tavrel_print_set_imageb(model.ctx, TAVREL_FACE_FRONT, card.data(), card.size()), 0);
    EXPECT_EQ(tavrel_print_get_prn_size(model.ctx), TAVREL_RC_PRINT_EUNKNOWNRIBBON);
}

// Initialisations renew the job; their own failures are codes of their own,
// and "<name> failed" is logged only when no session could be made.
TEST(PrintExports, Initialisations)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    ModelPrinter p;
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    tavrel_print_set_forced_setting(p.ctx, "kept", "no");
    ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    // The old job is gone with its session: its forced settings and images.
    // (The new session may well sit at the old one's address.)
    const std::weak_ptr<const tavrel::ImageBytes> oldImage = tavrel::Context::fromHandle(p.ctx)
                                                                 ->printSession()
                                                                 ->jobImages()
                                                                 .at(tavrel::Face::Front)
                                                                 .at(tavrel::Panel::MainImage);
    ASSERT_FALSE(oldImage.expired());
    EXPECT_EQ(tavrel_print_init(p.ctx), 0);
    ASSERT_TRUE(hasSession(p.ctx));
    EXPECT_TRUE(oldImage.expired()) << "the old session is destroyed";
    EXPECT_TRUE(tavrel::Context::fromHandle(p.ctx)->printSession()->jobImages().empty());
    EXPECT_EQ(tavrel_print_get_forced_setting_count(p.ctx), 0);

    EXPECT_EQ(tavrel_print_init_with_ribbon(p.ctx, -1), TAVREL_RC_PRINT_EUNKNOWNRIBBON);
    EXPECT_EQ(tavrel_print_init_with_ribbon(p.ctx, 0), 0);
    EXPECT_EQ(tavrel_print_init_with_rw_card(p.ctx, 99), TAVREL_RC_EUNSUPPORTED);
    EXPECT_TRUE(hasSession(p.ctx)) << "a failed initialisation keeps its new session";
    for (const std::string& line : log.linesWith("_print_init"))
        EXPECT_EQ(line.find(" failed"), std::string::npos) << line;

    // No session: -1 and the error line.
    {
        tavtest::NoPrintSessions none;
        const std::vector<std::pair<const char*, std::function<int()>>> inits = {
            {"tavrel_print_init", [&] { return tavrel_print_init(p.ctx); }},
            {"tavrel_print_init_with_ribbon", [&] { return tavrel_print_init_with_ribbon(p.ctx, 0); }},
            {"tavrel_print_init_with_rw_card", [&] { return tavrel_print_init_with_rw_card(p.ctx, 0); }},
            {"tavrel_print_init_from_driver_settings", [&] { return tavrel_print_init_from_driver_settings(p.ctx); }},
            {"kelvora_print_init", [&] { return kelvora_print_init(p.ctx); }},
        };
        for (const auto& [name, init] : inits) {
            log.lines();
            EXPECT_EQ(init(), -1) << name;
            const std::string twin = std::string(name).replace(0, std::string(name).find('_'), "tavrel");
            EXPECT_EQ(log.linesWith(" failed"), std::vector<std::string>{"3|" + twin + " failed"}) << name;
            EXPECT_FALSE(hasSession(p.ctx)) << name;
        }
    }
    EXPECT_EQ(tavrel_print_init(nullptr), -1);
}

// A typed URI whose printer is down (the second family's transport opens by
// connecting; the main family's network transport connects per exchange):
// the print answers -60 and makes no session; the initialisations fail
// unless offline sessions are enabled.
TEST(PrintExports, PrinterDown)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    TestPrintSessions sessions;
    kelsim::KelPrinterSimulator sim;
    sim.down();
    tavrel_t* ctx = tavrel_open(sim.uri("?type=kelvora").c_str()); // a typed URI: not opened yet
    ASSERT_NE(ctx, nullptr);
    log.lines();

    EXPECT_EQ(tavrel_print_exec(ctx), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_FALSE(hasSession(ctx));
    const std::vector<std::string> lines = log.linesWith("tavrel_print_exec");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "7|tavrel_print_exec(ctx=PTR)");
    EXPECT_EQ(lines.back(), "7|tavrel_print_exect(...) => TAVREL_RC_PRINTER_ENOCOM(-60)");

    EXPECT_EQ(tavrel_print_init(ctx), -1);
    EXPECT_FALSE(hasSession(ctx));
    _tavrel_are_offline_sessions_enabled = true;
    EXPECT_EQ(tavrel_print_init(ctx), 0);
    _tavrel_are_offline_sessions_enabled = false;
    EXPECT_TRUE(hasSession(ctx));
    // The other functions use the session without an open printer; the print
    // still needs one.
    EXPECT_EQ(tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    EXPECT_EQ(tavrel_print_exect(ctx, 1000), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(sim.connections(), 0);
    tavrel_close(ctx);
}

// The print on an open printer: -1 without a session (none is made), else
// the library's own main-family session prints the card; the tray setters
// resync the job's tray settings.
TEST(PrintExports, PrintOnTheSimulatedPrinter)
{
    tavsim::TavPrinterSimulator sim;
    tavsim::PrintScript print(sim.engine());
    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel&modelId=35").c_str());
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(tavrel_print_exec(ctx), -1);
    EXPECT_FALSE(hasSession(ctx));
    ASSERT_EQ(tavrel_print_init(ctx), 0);
    ASSERT_EQ(tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    EXPECT_EQ(tavrel_print_exec(ctx), 0);
    ASSERT_EQ(print.jobs().size(), 1u);
    EXPECT_TRUE(print.jobs()[0].claimed);
    EXPECT_EQ(tavrel_print_test_card(ctx, 1), 0);

    const char* tray = nullptr;
    ASSERT_EQ(tavrel_set_input_tray(ctx, TAVREL_INTRAY_FEEDER), 0);
    ASSERT_TRUE(tavrel_print_get_setting(ctx, TAVSETTINGS_KEY_GInputTray, &tray));
    EXPECT_STREQ(tray, "FEEDER");
    tavrel_close(ctx);
}

// Without a session every function answers its no-session result: on a null
// handle and on a handle whose printer has no print session.
TEST(PrintExports, NoSessionResults)
{
    ModelPrinter p;
    tavtest::NoPrintSessions none;
    const char* text = "untouched";
    int number = 3;
    bool flag = true;
    int keys[2] = {-7, -7};
    char buffer[8] = {};
    const std::vector<std::pair<const char*, std::function<long long(tavrel_t*)>>> calls = {
        {"get_setting_count", [](tavrel_t* c) { return tavrel_print_get_setting_count(c); }},
        {"get_setting_key", [](tavrel_t* c) { return tavrel_print_get_setting_key(c, 0); }},
        {"is_setting_valid", [](tavrel_t* c) { return tavrel_print_is_setting_valid(c, TAVSETTINGS_KEY_Duplex); }},
        {"set_setting", [](tavrel_t* c) { return tavrel_print_set_setting(c, TAVSETTINGS_KEY_Duplex, "NONE"); }},
        {"set_int_setting", [](tavrel_t* c) { return tavrel_print_set_int_setting(c, TAVSETTINGS_KEY_BColorBrightness, 1); }},
        {"set_bool_setting", [](tavrel_t* c) { return tavrel_print_set_bool_setting(c, TAVSETTINGS_KEY_Duplex, true); }},
        {"get_setting", [&](tavrel_t* c) { return tavrel_print_get_setting(c, TAVSETTINGS_KEY_Duplex, &text); }},
        {"get_int_setting", [&](tavrel_t* c) { return tavrel_print_get_int_setting(c, TAVSETTINGS_KEY_Duplex, &number); }},
        {"get_bool_setting", [&](tavrel_t* c) { return tavrel_print_get_bool_setting(c, TAVSETTINGS_KEY_Duplex, &flag); }},
        {"remove_setting", [](tavrel_t* c) { return tavrel_print_remove_setting(c, TAVSETTINGS_KEY_Duplex); }},
        {"apply_settings_rules", [](tavrel_t* c) { return tavrel_print_apply_settings_rules(c, 0xffff); }},
        {"get_keys_updated_by_rules", [&](tavrel_t* c) { return tavrel_print_get_keys_updated_by_rules(c, keys); }},
        {"get_forced_setting_count", [](tavrel_t* c) { return tavrel_print_get_forced_setting_count(c); }},
        {"get_forced_setting", [&](tavrel_t* c) { return tavrel_print_get_forced_setting(c, "a", &text); }},
        {"remove_forced_setting", [](tavrel_t* c) { return tavrel_print_remove_forced_setting(c, "a"); }},
        {"export_config", [](tavrel_t* c) { return tavrel_print_export_config(c, "/nonexistent/x", ';'); }},
        {"get_prnlog", [](tavrel_t* c) { return tavrel_print_get_prnlog(c); }},
        {"kelvora get_prnlog", [](tavrel_t* c) { return kelvora_print_get_prnlog(c); }},
        {"get_option_count", [](tavrel_t* c) { return tavrel_print_get_option_count(c); }},
        {"get_forced_setting_key",
         [](tavrel_t* c) { return tavrel_print_get_forced_setting_key(c, 0) == nullptr ? 0 : 1; }},
    };
    const std::vector<std::pair<const char*, std::function<long long(tavrel_t*)>>> minusOne = {
        {"apply_color_config",
         [](tavrel_t* c) { return tavrel_print_apply_color_config(c, TAVREL_COLOR_CONFIG_STANDARD, TAVREL_FACE_FRONT); }},
        {"set_imageb", [](tavrel_t* c) { return tavrel_print_set_imageb(c, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()); }},
        {"set_uvp", [](tavrel_t* c) { return tavrel_print_set_uvp(c, TAVREL_FACE_BACK, "/nonexistent"); }},
        {"set_blank_image", [](tavrel_t* c) { return tavrel_print_set_blank_image(c, TAVREL_FACE_FRONT); }},
        {"test_card", [](tavrel_t* c) { return tavrel_print_test_card(c, 0); }},
        {"get_prn_size", [](tavrel_t* c) { return tavrel_print_get_prn_size(c); }},
        {"to_file", [](tavrel_t* c) { return tavrel_print_to_file(c, "/nonexistent/x.prn"); }},
        {"to_buffer", [&](tavrel_t* c) { return tavrel_print_to_buffer(c, buffer, sizeof buffer); }},
        {"kelvora set_silverb", [](tavrel_t* c) { return kelvora_print_set_silverb(c, TAVREL_FACE_FRONT, "x", 1); }},
        {"kelvora to_file", [](tavrel_t* c) { return kelvora_print_to_file(c, "/nonexistent/x.prn"); }},
    };
    for (tavrel_t* ctx : {static_cast<tavrel_t*>(nullptr), p.ctx}) {
        const char* on = ctx ? " on a handle" : " on null";
        for (const auto& [name, call] : calls)
            EXPECT_EQ(call(ctx), 0) << name << on;
        for (const auto& [name, call] : minusOne)
            EXPECT_EQ(call(ctx), -1) << name << on;
        EXPECT_TRUE(tavrel_print_get_auto_eject(ctx)) << on;
        EXPECT_FALSE(tavrel_print_set_auto_eject(ctx, true)) << on;
        tavrel_print_clear_settings(ctx);
        tavrel_print_set_forced_setting(ctx, "a", "b");
        tavrel_print_set_prnlog(ctx, true, "/tmp");
        kelvora_print_set_option(ctx, "a", "b");
        tavrel_print_clear(ctx);
    }
    EXPECT_EQ(tavrel_print_exec(nullptr), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(tavrel_print_exect(p.ctx, 1000), -1) << "an open printer without a session";
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(flag);
    EXPECT_EQ(keys[0], -7);
    EXPECT_FALSE(hasSession(p.ctx));
}

// The entry lines and the three result-line forms, the older names' warning,
// and the second names, which log only through their twins.
TEST(PrintExports, EntryAndResultLines)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    ModelPrinter p;
    tavtest::TempDir dir;
    const std::string prn = dir.file("card.prn");
    const char* text = nullptr;
    char buffer[4];
    ASSERT_EQ(tavrel_print_init(p.ctx), 0);
    ASSERT_EQ(tavrel_print_set_imageb(p.ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    const int size = tavrel_print_get_prn_size(p.ctx);
    const std::string sizeName = tavrel_get_error_name(size);
    const int preset = tavrel_print_apply_color_config(p.ctx, TAVREL_COLOR_CONFIG_INTENSE_COLORS, TAVREL_FACE_BACK);
    const std::string presetLine = "7|tavrel_print_apply_color_config(...) => " + std::to_string(preset) + "=" +
                                   (preset == 0 ? "OK" : tavrel_get_error_name(preset));
    log.lines();

    struct Case {
        const char* what;
        std::function<long long()> call;
        long long rc;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"set setting", [&] { return tavrel_print_set_setting(p.ctx, TAVSETTINGS_KEY_IGDisableAutoEject, "ON"); }, 1,
         {"7|tavrel_print_set_setting(ctx=PTR, key=118, value=ON)"}},
        {"set bool setting", [&] { return tavrel_print_set_bool_setting(p.ctx, TAVSETTINGS_KEY_IGDisableAutoEject, false); },
         1, {"7|tavrel_print_set_bool_setting(ctx=PTR, key=118, value=false)"}},
        {"set setting null", [&] { return tavrel_print_set_setting(p.ctx, TAVSETTINGS_KEY_IGDisableAutoEject, nullptr); },
         1,
         {"7|tavrel_print_set_setting(ctx=PTR, key=118, value=(NULL))",
          "7|tavrel_print_remove_setting(ctx=PTR, key=118)"}},
        {"get setting null value", [&] { return tavrel_print_get_setting(p.ctx, TAVSETTINGS_KEY_Duplex, nullptr); }, 0,
         {"7|tavrel_print_get_setting(ctx=PTR, key=" + std::to_string(TAVSETTINGS_KEY_Duplex) + ", value=PTR)"}},
        {"auto eject", [&] { return tavrel_print_set_auto_eject(p.ctx, true); }, 1,
         {"7|tavrel_print_set_auto_eject(ctx=PTR, on=true)", "7|tavrel_print_set_setting(ctx=PTR, key=118, value=OFF)"}},
        {"get auto eject", [&] { return tavrel_print_get_auto_eject(p.ctx); }, 1,
         {"7|tavrel_print_get_auto_eject(ctx=PTR)", "7|tavrel_print_get_bool_setting(ctx=PTR, key=118, value=PTR)"}},
        {"colour preset", [&] {
             return tavrel_print_apply_color_config(p.ctx, TAVREL_COLOR_CONFIG_INTENSE_COLORS, TAVREL_FACE_BACK);
         },
         preset, {"7|tavrel_print_apply_color_config(ctx=PTR, cfg=1, face=1)", presetLine}},
        {"prn size", [&] { return tavrel_print_get_prn_size(p.ctx); }, size,
         {"7|tavrel_print_get_prn_size(ctx=PTR)",
          "7|tavrel_print_get_prn_size(...) => " + sizeName + "(" + std::to_string(size) + ")"}},
        {"to buffer", [&] { return tavrel_print_to_buffer(p.ctx, buffer, sizeof buffer); }, -1,
         {"7|tavrel_print_to_buffer(ctx=PTR, buffer=PTR, bufferSize=4)",
          "7|tavrel_print_to_buffer(...) => TAVREL_RC_EUNDEFINED(-1)"}},
        {"to file", [&] { return tavrel_print_to_file(p.ctx, prn.c_str()); }, 0,
         {"7|tavrel_print_to_file(ctx=PTR, path=" + prn + ")", "7|tavrel_print_to_file(...) => TAVREL_RC_OK(0)"}},
        {"image", [&] { return tavrel_print_set_blackb(p.ctx, TAVREL_FACE_FRONT, nullptr, 1); }, -1,
         {"7|tavrel_print_set_blackb(ctx=PTR, face=0, data=PTR, size=1)",
          "7|tavrel_print_set_blackb returned TAVREL_RC_EUNDEFINED (-1)"}},
        {"blank image", [&] { return tavrel_print_set_blank_image(p.ctx, TAVREL_FACE_FRONT); }, 0,
         {"7|tavrel_print_set_blank_image(ctx=PTR, face=0)", "7|tavrel_print_set_blank_image returned TAVREL_RC_OK (0)"}},
        {"exec", [&] { return tavrel_print_exec(p.ctx); }, 0,
         {"7|tavrel_print_exec(ctx=PTR)", "7|tavrel_print_exect(ctx=PTR, timeout=300000)",
          "7|tavrel_print_exect(...) => TAVREL_RC_OK(0)"}},
        {"export", [&] { return tavrel_print_export_config(p.ctx, nullptr, ';'); }, 0,
         {"7|tavrel_print_export_config(ctx=PTR, filepath=(NULL), sep=;)"}},
        {"prnlog", [&] { tavrel_print_set_prnlog(p.ctx, false, nullptr); return 0; }, 0,
         {"7|tavrel_print_set_prnlog(ctx=PTR, enabled=false, dirPath=(NULL))"}},
        {"forced setting removed", [&] { tavrel_print_set_forced_setting(p.ctx, "k", nullptr); return 0; }, 0,
         {"7|tavrel_print_set_forced_setting(ctx=PTR, key=k, value=(NULL))",
          "7|tavrel_print_remove_forced_setting(ctx=PTR, key=k)"}},
        {"forced key", [&] { return tavrel_print_get_forced_setting_key(p.ctx, 5) == nullptr; }, 1,
         {"7|tavrel_print_get_forced_setting_key(ctx=PTR, index=5)"}},
        {"clear", [&] { tavrel_print_clear(p.ctx); return 0; }, 0, {"7|tavrel_print_clear(ctx=PTR)"}},
        {"init", [&] { return tavrel_print_init(p.ctx); }, 0, {"7|tavrel_print_init(ctx=PTR)"}},
        {"init with ribbon", [&] { return tavrel_print_init_with_ribbon(p.ctx, 0); }, 0,
         {"7|tavrel_print_init_with_ribbon(ctx=PTR, ribbon=0)"}},
        {"older name", [&] { return tavrel_print_get_option(p.ctx, "k", &text); }, 0,
         {"4|Calling deprecated function tavrel_print_get_option, call tavrel_print_get_forced_setting instead",
          "7|tavrel_print_get_forced_setting(ctx=PTR, key=k, value=PTR)"}},
        {"older export", [&] { return tavrel_print_export_options(p.ctx, nullptr, ','); }, 0,
         {"4|Calling deprecated function tavrel_print_export_options, call tavrel_print_export_config instead",
          "7|tavrel_print_export_config(ctx=PTR, filepath=(NULL), sep=,)"}},
        {"second name", [&] { return kelvora_print_set_imagep(p.ctx, TAVREL_FACE_BACK, nullptr); }, -1,
         {"7|tavrel_print_set_imagep(ctx=PTR, face=1, path=(NULL))",
          "7|tavrel_print_set_imagep returned TAVREL_RC_EUNDEFINED (-1)"}},
        {"second name of the option", [&] { kelvora_print_set_option(p.ctx, "k", "v"); return 0; }, 0,
         {"7|tavrel_print_set_forced_setting(ctx=PTR, key=k, value=v)"}},
        {"null handle", [&] { return tavrel_print_get_setting_count(nullptr); }, 0,
         {"7|tavrel_print_get_setting_count(ctx=PTR)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.rc);
        std::vector<std::string> lines;
        for (std::string& l : log.lines())
            if (l.find("tavrel_print") != std::string::npos || l.find("kelvora") != std::string::npos)
                lines.push_back(std::move(l));
        EXPECT_EQ(lines, c.lines);
    }
}

// The second names forward to their twins unchanged; the log switch of the
// second family takes any byte a C caller hands as its bool.
TEST(PrintExports, SecondFamilyNames)
{
    TestPrintSessions sessions;
    kelsim::KelPrinterSimulator sim;
    tavrel_t* ctx = tavrel_open(sim.uri("?type=kelvora").c_str());
    ASSERT_NE(ctx, nullptr);
    tavtest::TempDir dir;
    tavrel::FileUtils::writeFile(dir.file("card.bmp"), cardBmp());
    const std::string bmp = dir.file("card.bmp");
    EXPECT_EQ(kelvora_print_init(ctx), 0);
    EXPECT_EQ(kelvora_print_set_imagep(ctx, TAVREL_FACE_FRONT, bmp.c_str()), 0);
    EXPECT_EQ(kelvora_print_set_imageb(ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()), 0);
    EXPECT_EQ(kelvora_print_set_blackp(ctx, TAVREL_FACE_FRONT, bmp.c_str()),
              tavrel_print_set_blackp(ctx, TAVREL_FACE_FRONT, bmp.c_str()));
    EXPECT_EQ(kelvora_print_set_blackb(ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()),
              tavrel_print_set_blackb(ctx, TAVREL_FACE_FRONT, cardBmp().data(), cardBmp().size()));
    EXPECT_EQ(kelvora_print_set_silverp(ctx, TAVREL_FACE_FRONT, bmp.c_str()),
              tavrel_print_set_silverp(ctx, TAVREL_FACE_FRONT, bmp.c_str()));
    EXPECT_EQ(kelvora_print_to_file(ctx, dir.file("kel.prn").c_str()), 0);
    EXPECT_FALSE(fileBytes(dir.file("kel.prn")).empty());
    EXPECT_EQ(kelvora_print_exec(ctx), tavrel_print_exec(ctx));
    EXPECT_EQ(kelvora_print_test_card(ctx, 0), tavrel_print_test_card(ctx, 0));

    kelvora_print_set_option(ctx, "name", "value");
    const char* value = nullptr;
    EXPECT_TRUE(kelvora_print_get_option(ctx, "name", &value));
    EXPECT_STREQ(value, "value");
    EXPECT_FALSE(kelvora_print_get_option(ctx, "name", nullptr));

    // A C caller's "true" may be any non-zero byte.
    using PrnLog = void(tavrel_t*, unsigned char, const char*);
    PrnLog* setPrnLog = tavtest::sharedFunction<PrnLog>("kelvora_print_set_prnlog");
    ASSERT_NE(setPrnLog, nullptr);
    setPrnLog(ctx, 2, dir.path().c_str());
    EXPECT_TRUE(kelvora_print_get_prnlog(ctx));
    EXPECT_TRUE(kelvora_print_get_option(ctx, "IGDebugImgFile", &value));
    EXPECT_STREQ(value, "ON");
    setPrnLog(ctx, 0, dir.path().c_str());
    EXPECT_FALSE(kelvora_print_get_prnlog(ctx));
    tavrel_close(ctx);
}
