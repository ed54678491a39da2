// Prepared print jobs on "model://" connections: the job's settings, the
// resource rules and their results, special panels, colour profiles per model
// group, the bundles handed to a recording job processor and every failure of
// the generation, and the session's PRN copy, size and settings export. Then
// jobs for a supervised printer reached through the simulated local service,
// in a private root: custom panel images read from the printer's
// configuration folder through the settings manager, and the colour profiles
// of services with and without face-specific profiles.
#include "logging/Base64Utils.h"
#include "peers/service/JsonRpcPeer.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/TavConnection.h"
#include "src/com/TavService.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "src/print/BmpParser.h"
#include "src/print/EmbeddedProfiles.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/PrnFile.h"
#include "src/settings/AllSettings.h"
#include "src/utils/FileUtils.h"
#include "support/BitmapFiles.h"
#include "support/FakeCupsRoot.h"
#include "support/FakeJobProcessor.h"
#include "support/LogCapture.h"
#include "support/PrintSessionDouble.h"
#include "support/ServiceContext.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

using tavrel::ColorProfileTarget;
using tavrel::Face;
using tavrel::Panel;
using tavrel::PrintExecutionData;

namespace {

constexpr auto kNorvane2 = TAVREL_MODEL_TAVREL_NORVANE_2; // duplex, printer profile group 2

// Builds the connection address a Job opens for a model: the scheme followed by the name
// Device::toString gives for that model.
std::string modelUri(tavrel_model_e model)
{
    return "model://" + std::string(tavrel::Device::toString(model, true));
}

/// A session on a "model://" connection of its own, its job processor
/// recorded by a fake unless `real`.
struct Job {
    // `connection` is declared before `session`, so it is built first and the session can take a
    // reference to it. `seen` is declared first of all, so it already exists when the body hands
    // it to the fake processor factory.
    explicit Job(tavrel_model_e model = kNorvane2, bool real = false)
        : connection(tavrel::Connection::build(modelUri(model), TAVREL_OPEN_MODE_DEFAULT)), session(*connection)
    {
        // Unless `real` is set, the session's processor factory is swapped for fakes that write
        // every call and bundle into `seen`. The tests read those records after generation through
        // `seen->calls`, `seen->bundles` and `seen->made`.
        if (!real)
            session.makeProcessor = tavtest::fakeProcessors(seen);
    }

    tavrel::PrintSettings& settings() { return session.settings(); }
    // Forwards the string's bytes and length to the session. The tests ignore the returned flag
    // and check the prepared job instead.
    bool image(Face face, Panel panel, const std::string& bytes)
    {
        return session.setImage(face, bytes.data(), bytes.size(), panel);
    }
    // Each call asks the session for its prepared job. After a call to `settings()`, the next call
    // prepares a new job, as the session PRN test shows by `made` going from 1 to 2.
    std::shared_ptr<PrintExecutionData> job() { return session.executionData(); }

    // Shared between the fixture and the fake processors, so the records stay readable for as long
    // as the test holds the fixture.
    std::shared_ptr<tavtest::FakeJobRecord> seen = std::make_shared<tavtest::FakeJobRecord>();
    std::unique_ptr<tavrel::Connection> connection;
    tavtest::PrintSessionDouble session;
};

/// A session for the supervised printer `queue-1` (no CUPS queue: its
/// configuration folder is named after it) whose local service answers
/// `version` for its version. To be made inside a private root: preparing a
/// job opens the printer's configuration folder.
struct ServiceJob {
    // The peer is told to answer "KORB.GetParam" with `version`. The service-version test checks
    // that preparing one job sends exactly one such request.
    explicit ServiceJob(const std::string& version = "9.4.0")
    {
        peer.answer("KORB.GetParam", tavtest::PeerAnswer::text(version));
        // The transport is built from the peer's socket path, the queue name and the model. The
        // peer, and through it `dir`, are already constructed because they are declared before
        // `context`.
        auto io = tavtest::serviceTransport(peer.path(), "queue-1", kNorvane2);
        // The printer's model as the transport of its queue knows it, without asking.
        io->ioSetMarkModel(tavrel::Device::findMark(kNorvane2), kNorvane2);
        // The connection must be open before the session is made, because the session is built on
        // `context.connection()`. This is why `session` is a pointer created here rather than a
        // plain member.
        EXPECT_TRUE(context._open(new tavrel::TavConnection(std::move(io))));
        session = std::make_unique<tavtest::PrintSessionDouble>(*context.connection());
        session->makeProcessor = tavtest::fakeProcessors(seen);
    }

    tavrel::PrintSettings& settings() { return session->settings(); }
    bool image(Face face, Panel panel, const std::string& bytes)
    {
        return session->setImage(face, bytes.data(), bytes.size(), panel);
    }
    std::shared_ptr<PrintExecutionData> job() { return session->executionData(); }

    // Holds the peer's socket and files. It is declared first so that `peer{dir.path()}` finds the
    // directory already in place.
    tavtest::TempDir dir;
    tavtest::JsonRpcPeer peer{dir.path()};
    tavrel::Context context;
    std::shared_ptr<tavtest::FakeJobRecord> seen = std::make_shared<tavtest::FakeJobRecord>();
    std::unique_ptr<tavtest::PrintSessionDouble> session;
};

// Three 8 by 4 BMPs: a 24-bit colour image and two 1-bit images. Each gets a different last
// argument to bmpRows, so the tests can tell by their bytes which image ended up in which panel.
const std::string kColour = tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 1));
const std::string kBlack = tavtest::bmpFile(8, 4, 1, tavtest::bmpRows(8, 4, 1, 2));
const std::string kOverlay = tavtest::bmpFile(8, 4, 1, tavtest::bmpRows(8, 4, 1, 3));

// Turns an image into a comparable string. A null image becomes "<null>", so an absent panel can
// be checked with EXPECT_EQ against a literal.
std::string bytesOf(const tavrel::SharedImage& image)
{
    return image ? std::string(image->begin(), image->end()) : std::string("<null>");
}

/// The bitmap payload of a bundle made from a BMP file of `bits` with a
/// 54-byte header (plus its palette).
std::string bitmapPayload(const std::string& bmp)
{
    // Parses the BMP with the same parser the library uses, so the expected pixel bytes match
    // whatever row layout it produces.
    tavrel::BmpParser p;
    EXPECT_TRUE(p.parse(reinterpret_cast<const unsigned char*>(bmp.data()), bmp.size()));
    // The payload starts with 12 bytes: width, height and bits per pixel, each a 32-bit
    // little-endian value. For kColour that is 08 00 00 00, 04 00 00 00, 18 00 00 00.
    std::string out(12, '\0');
    const uint32_t fields[3] = {uint32_t(p.width), uint32_t(p.height), p.bpp};
    // Shifting by 8*b writes the low byte first (b = 0), which gives the little-endian order.
    // Width 8 fills bytes 0 to 3 as 08 00 00 00.
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            out[i * 4 + b] = static_cast<char>(fields[i] >> (8 * b));
    // The parser's pixel data follows the 12-byte header unchanged.
    return out + std::string(reinterpret_cast<const char*>(p.data), p.size);
}

} // namespace

// ---- Settings of the job ----

TEST(PrintExecutionData, SettingsTakeForcedValuesAndHideCardData)
{
    // Captures every log line, so the test can check below that the card data never shows up in
    // the log.
    tavtest::LogCapture log;
    Job j;
    j.image(Face::Front, Panel::MainImage, kColour);
    // The plain value is set first and then overridden by a forced one. The job must report the
    // forced value.
    j.settings().set(TAVSETTINGS_KEY_GRibbonType, std::string("RC_YMCKO"));
    j.settings().setForcedSetting("GRibbonType", "RC_YMCKOK");
    j.settings().setForcedSetting("IGDebugPrnFile", "ON");
    j.settings().setForcedSetting("Track2Data", "1234567890");
    // In a silent session IGDebugImgFile comes out "OFF", while the forced IGDebugPrnFile stays
    // "ON".
    j.session.setIsSilent(true);
    const auto job = j.job();
    ASSERT_EQ(job->lastError(PrintExecutionData::PreparationResult), 0);

    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_GRibbonType), "RC_YMCKOK");
    EXPECT_TRUE(job->_isSettingForced("GRibbonType"));
    EXPECT_EQ(job->getSetting("IGDebugPrnFile"), "ON") << "forced debug switches stay";
    EXPECT_EQ(job->getSetting("IGDebugImgFile"), "OFF") << "a silent session";
    EXPECT_EQ(job->getSetting("Track2Data"), "1234567890");
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_Duplex), "NONE");
    EXPECT_EQ(job->getSetting("IGSendSpoolerSession"), "OFF") << "main family default";
    // getSetting answers "" for an absent key. For this model DriverType is never created, since
    // the model has neither of the attributes the driver type test checks.
    EXPECT_EQ(job->getSetting("DriverType"), "");
    EXPECT_FALSE(job->_settingExists("DuplexType_default"));

    // Every setting of the job in name order; the last pair terminated too.
    const std::string text = job->settingsToString('=', '\n');
    EXPECT_EQ(text.find("DuplexType_default"), std::string::npos);
    EXPECT_NE(text.find("\nGRibbonType=RC_YMCKOK\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    const std::string vorn = job->settingsToVorn();
    // The Vorn form is the same text with '=' and ';' minus the final ';'. Appending one ';' makes
    // the two strings equal.
    EXPECT_EQ(vorn + ";", job->settingsToString('=', ';'));
    // The pairs come out in name order, so "GRibbonType" sorts before "IGDebugPrnFile".
    EXPECT_LT(text.find("GRibbonType="), text.find("IGDebugPrnFile="));

    // Card data never reaches the log, only its length.
    EXPECT_EQ(log.text().find("1234567890"), std::string::npos);
    // The log line names the key, replaces the value with its byte count (10 here) and shows the
    // forced flag.
    EXPECT_FALSE(log.linesWith("_setSetting(Track2Data, <hidden>(10 bytes), true)").empty());
}

TEST(PrintExecutionData, SetSettingKeepsForcedEntries)
{
    Job j;
    j.image(Face::Front, Panel::MainImage, kColour);
    const auto job = j.job();
    struct Step {
        const char* value;
        bool forced;
        const char* expected;
    } steps[] = {{"a", false, "a"}, {"b", false, "b"}, {"c", true, "c"}, {"d", false, "c"}, {"e", true, "e"}};
    for (const Step& s : steps) {
        job->_setSetting("Free", s.value, s.forced);
        EXPECT_EQ(job->getSetting("Free"), s.expected) << s.value;
    }
    // _takeSetting returns the value and removes the entry, so the next take on the absent key
    // answers "".
    EXPECT_EQ(job->_takeSetting("Free"), "e");
    EXPECT_FALSE(job->_settingExists("Free"));
    EXPECT_EQ(job->_takeSetting("Free"), "");
}

// ---- Preparation results ----

TEST(PrintExecutionData, PreparationResults)
{
    // Each case is run on a fresh Job. Only the forced GRibbonType counts, because the plain one
    // is removed at the start of every case.
    struct Case {
        const char* name;
        bool image;
        const char* ribbon; // null: no GRibbonType
        const char* printingMode;
        int expected;
    } cases[] = {
        {"no image", false, "RC_YMCKO", nullptr, TAVREL_RC_PRINT_ENOIMAGE},
        {"no ribbon", true, nullptr, nullptr, TAVREL_RC_PRINT_EUNKNOWNRIBBON},
        {"unknown ribbon", true, "RC_NOPE", nullptr, TAVREL_RC_PRINT_EUNKNOWNRIBBON},
        {"rewritable card needs no ribbon", true, nullptr, "RW_2IN1", 0},
        {"known ribbon", true, "RC_YMCKO", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job j;
        if (c.image)
            j.image(Face::Front, Panel::MainImage, kColour);
        // Clears the plain ribbon value so that the "no ribbon" case really has none.
        j.settings().remove(TAVSETTINGS_KEY_GRibbonType);
        if (c.ribbon != nullptr)
            j.settings().setForcedSetting("GRibbonType", c.ribbon);
        if (c.printingMode != nullptr)
            j.settings().setForcedSetting("GPrintingMode", c.printingMode);
        const auto job = j.job();
        EXPECT_EQ(job->lastError(PrintExecutionData::PreparationResult), c.expected);
        // The processor is made once even when preparation fails, but it is never called in that
        // case.
        EXPECT_EQ(j.seen->made, 1);
        if (c.expected != 0) {
            EXPECT_FALSE(job->hasPrn());
            EXPECT_TRUE(job->prn()->isEmpty());
            EXPECT_EQ(job->lastError(PrintExecutionData::JobResult), c.expected);
            EXPECT_TRUE(j.seen->calls.empty()) << "the processor is never run";
            // DriverType is set by a later step of preparation. Its absence shows that preparation
            // stops at the first failing check.
            EXPECT_FALSE(job->_settingExists("DriverType")) << "later steps do not run";
        } else {
            EXPECT_EQ(job->lastError(PrintExecutionData::JobResult), 0);
            EXPECT_TRUE(job->hasPrn());
        }
    }
}

// ---- Duplex and monochrome faces ----

TEST(PrintExecutionData, BackImageMakesTheJobDuplex)
{
    Job j;
    // With only a back image, preparation makes the job HORIZONTAL duplex and fills the front with
    // the shared blank image. The test checks the blank image by pointer identity.
    j.image(Face::Back, Panel::MainImage, kColour);
    const auto job = j.job();
    ASSERT_EQ(job->lastError(PrintExecutionData::PreparationResult), 0);
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_Duplex), "HORIZONTAL");
    EXPECT_EQ(job->image(Face::Front, Panel::MainImage), tavrel::getBlankImage());
    EXPECT_EQ(bytesOf(job->image(Face::Back, Panel::MainImage)), kColour);
    EXPECT_EQ(job->lastError(PrintExecutionData::JobResult), 0);
    // Two faces are generated, and the last bundle is the back face's bitmap.
    EXPECT_EQ(std::count(j.seen->calls.begin(), j.seen->calls.end(), "processNewFace"), 2);
    EXPECT_EQ(j.seen->bundles.back().payload, bitmapPayload(kColour)) << "the back face last";

    // Forced simplex: the back is never completed nor rendered.
    Job simplex;
    simplex.image(Face::Back, Panel::MainImage, kColour);
    // A forced "NONE" wins over the back image. No back colour profile is chosen and only one face
    // is processed.
    simplex.settings().setForcedSetting("Duplex", "NONE");
    const auto s = simplex.job();
    EXPECT_EQ(s->getSetting(TAVSETTINGS_KEY_Duplex), "NONE");
    EXPECT_EQ(s->colorProfile(ColorProfileTarget::Back).data, nullptr);
    EXPECT_EQ(s->lastError(PrintExecutionData::JobResult), 0);
    EXPECT_EQ(std::count(simplex.seen->calls.begin(), simplex.seen->calls.end(), "processNewFace"), 1);

    // Forced empty: duplex for the preparation, one face generated.
    Job empty;
    empty.image(Face::Front, Panel::MainImage, kColour);
    // A forced empty Duplex still gets a blank back during preparation, yet only one face is
    // generated.
    empty.settings().setForcedSetting("Duplex", "");
    const auto e = empty.job();
    EXPECT_EQ(e->image(Face::Back, Panel::MainImage), tavrel::getBlankImage());
    EXPECT_EQ(e->lastError(PrintExecutionData::JobResult), 0);
    EXPECT_EQ(std::count(empty.seen->calls.begin(), empty.seen->calls.end(), "processNewFace"), 1);
}

TEST(PrintExecutionData, DuplexTypeFollowsTheRibbon)
{
    struct Case {
        const char* ribbon;
        const char* given;  // GDuplexType set by the application (null: none)
        bool forced;
        const char* expected;
    } cases[] = {
        {"RC_YMCKO", "DUPLEX_CM", false, "DUPLEX_CM"},
        {"RM_KBLACK", "DUPLEX_CC", false, "DUPLEX_MM"},
        {"RM_KBLACK", "DUPLEX_CC", true, "DUPLEX_CC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ribbon) + " " + c.given);
        Job j;
        j.image(Face::Front, Panel::MainImage, kColour);
        j.image(Face::Back, Panel::MainImage, kColour);
        j.settings().setForcedSetting("GRibbonType", c.ribbon);
        if (c.forced)
            j.settings().setForcedSetting("GDuplexType", c.given);
        else
            j.settings().set(TAVSETTINGS_KEY_GDuplexType, std::string(c.given));
        EXPECT_EQ(j.job()->getSetting(TAVSETTINGS_KEY_GDuplexType), c.expected);
    }
}

TEST(PrintExecutionData, MonochromeFacesPrintTheirBlackImage)
{
    // Log lines come back as the level, then '|', then the message. Warnings appear as "4|" and
    // errors as "3|" in this file.
    tavtest::LogCapture log(TAVREL_LOG_WARNING);
    Job simplex;
    simplex.image(Face::Front, Panel::Black, kBlack);
    // On a monochrome ribbon the front's black image moves into MainImage and the Black panel is
    // cleared, without any warning.
    simplex.settings().setForcedSetting("GRibbonType", "RM_KBLACK");
    auto job = simplex.job();
    EXPECT_EQ(bytesOf(job->image(Face::Front, Panel::MainImage)), kBlack);
    EXPECT_EQ(job->image(Face::Front, Panel::Black), nullptr);
    EXPECT_TRUE(log.linesWith("monochrome").empty());

    Job duplex;
    duplex.image(Face::Front, Panel::MainImage, kColour);
    duplex.image(Face::Front, Panel::Black, kBlack);
    duplex.image(Face::Back, Panel::MainImage, kColour);
    duplex.image(Face::Back, Panel::Black, kBlack);
    // With DUPLEX_CM only the back is monochrome. The front keeps both images, while the back's
    // black image overwrites its colour image and a warning is logged.
    duplex.settings().setForcedSetting("GDuplexType", "DUPLEX_CM");
    job = duplex.job();
    EXPECT_EQ(bytesOf(job->image(Face::Front, Panel::MainImage)), kColour) << "the front is colour";
    EXPECT_EQ(bytesOf(job->image(Face::Front, Panel::Black)), kBlack);
    EXPECT_EQ(bytesOf(job->image(Face::Back, Panel::MainImage)), kBlack);
    EXPECT_EQ(log.linesWith("monochrome"), std::vector<std::string>{
                               "4|A color image and black image were defined for the back face, although it is set "
                               "for monochrome printing. The color image will be overwritten."});
}

// ---- Special panels ----

TEST(PrintExecutionData, SpecialPanelsFollowTheirImages)
{
    tavtest::LogCapture log(TAVREL_LOG_WARNING);
    Job j;
    j.image(Face::Front, Panel::MainImage, kColour);
    // An overlay image switches a plain NOVARNISH to BMPVARNISH and copies the same value into
    // IFOverlayCustom. The back, which has no images, gets NOVARNISH and NOBLACKPOINT.
    j.image(Face::Front, Panel::Overlay, kOverlay);
    j.settings().set(TAVSETTINGS_KEY_FOverlayManagement, std::string("NOVARNISH"));
    auto job = j.job();
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_FOverlayManagement), "BMPVARNISH");
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_IFOverlayCustom), "BMPVARNISH");
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_FRwManagement), "WRITEONLY");
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_BOverlayManagement), "NOVARNISH") << "a face without images";
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_BBlackManagement), "NOBLACKPOINT");

    // A stored image named on a connection whose manager has no driver store.
    Job stored;
    stored.image(Face::Front, Panel::MainImage, kColour);
    stored.settings().set(TAVSETTINGS_KEY_FOverlayManagement, std::string("BMPVARNISH"));
    // While IFOverlayCustom is forced, the named image is not loaded and the mode stays
    // BMPVARNISH.
    stored.settings().setForcedSetting("IFOverlayCustom", "custom_iso");
    job = stored.job();
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_FOverlayManagement), "BMPVARNISH") << "a forced custom key: no load";
    stored.settings().removeForcedSetting("IFOverlayCustom");
    stored.settings().set(TAVSETTINGS_KEY_IFOverlayCustom, std::string("custom_iso"));
    log.lines();
    // The call to settings() above drops the previous job, so this call prepares a new one.
    job = stored.job();
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_FOverlayManagement), "NOVARNISH");
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_IFOverlayCustom), "NOVARNISH");
    EXPECT_EQ(log.linesWith("It looks like a buffer was expected").size(), 1u);

    // Rewritable 2-in-1: no overlay nor UV without an image; rewrite areas kept.
    Job rw;
    rw.image(Face::Front, Panel::MainImage, kColour);
    // In RW_2IN1 mode the overlay and UV panels are turned off when they have no image, and the
    // rewrite setting is not forced to WRITEONLY.
    rw.settings().setForcedSetting("GPrintingMode", "RW_2IN1");
    rw.settings().set(TAVSETTINGS_KEY_FOverlayManagement, std::string("FULLVARNISH"));
    rw.settings().set(TAVSETTINGS_KEY_FRwManagement, std::string("FULLREWRITE"));
    job = rw.job();
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_FOverlayManagement), "NOVARNISH");
    EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_FUvManagement), "NOUV");
    EXPECT_NE(job->getSetting(TAVSETTINGS_KEY_FRwManagement), "WRITEONLY");
}

TEST(PrintExecutionData, CustomImageFilesMustBeRegularAndBounded)
{
    tavtest::TempDir dir;
    const std::string file = dir.file("overlay.bmp");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(file, kOverlay));
    const std::string fifo = dir.file("fifo");
    // Besides the regular file, the cases cover a FIFO, a symlink to that very file, the directory
    // itself and a missing path. Only the regular file may load.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    tavtest::LogCapture log(TAVREL_LOG_WARNING);
    struct Case {
        std::string path;
        bool loaded;
    } cases[] = {{file, true}, {fifo, false}, {link, false}, {dir.path(), false}, {dir.file("none"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Job j;
        j.image(Face::Front, Panel::MainImage, kColour);
        j.settings().set(TAVSETTINGS_KEY_FOverlayManagement, std::string("BMPVARNISH"));
        // Forcing and then removing the forced entry leaves IFOverlayCustom unforced, so the path
        // set next is looked up. A forced key suppresses the load, as the previous test shows.
        j.settings().setForcedSetting("IFOverlayCustom", "");
        j.settings().removeForcedSetting("IFOverlayCustom");
        j.settings().set(TAVSETTINGS_KEY_IFOverlayCustom, c.path);
        const auto job = j.job();
        EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_FOverlayManagement), c.loaded ? "BMPVARNISH" : "NOVARNISH");
        EXPECT_EQ(bytesOf(job->image(Face::Front, Panel::Overlay)), c.loaded ? kOverlay : "<null>");
        // Every refused path disables the layer with exactly one warning. The loaded file produces
        // none.
        EXPECT_EQ(log.linesWith("The layer will be disabled").size(), c.loaded ? 0u : 1u);
    }
}

TEST(PrintExecutionData, CustomImagesFromThePrintersConfigurationFolder)
{
    // "custom_iso" names the stored ISO overlay, kept as its raw bytes in the
    // file of that name in the printer's folder.
    const std::string folder = "/etc/printers/queue-1";
    const std::string stored = folder + "/custom_iso";
    // An empty file stands for the setting's default, the built-in ISO image.
    const std::string builtIn = tavcore::Base64Utils::decode(
        tavrel::AllSettings::ByModel(kNorvane2).at(TAVSETTINGS_KEY_IOverlayCustomContentIso).GetValueOrDefault());
    ASSERT_FALSE(builtIn.empty());
    struct Case {
        const char* name;
        std::function<void()> store;
        std::string loaded; ///< the overlay image, "" for none
    } cases[] = {
        {"stored", [&] { EXPECT_TRUE(tavtest::writeText(stored, kOverlay)); }, kOverlay},
        {"empty", [&] { EXPECT_TRUE(tavtest::writeText(stored, "")); }, builtIn},
        {"missing", [] {}, ""},
        {"link to an image", [&] {
             EXPECT_TRUE(tavtest::writeText(folder + "/elsewhere", kOverlay));
             EXPECT_TRUE(tavtest::plantSymlink(folder + "/elsewhere", stored));
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root. The mkdir must succeed, so the folder does not exist yet at
        // the start of any case.
        tavtest::inFakeCupsRoot({}, [&](const std::string&) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0770), 0);
            c.store();
            tavtest::LogCapture log(TAVREL_LOG_WARNING);
            // Built inside the root, because preparing the job opens the printer's configuration
            // folder there.
            ServiceJob j;
            j.image(Face::Front, Panel::MainImage, kColour);
            j.settings().set(TAVSETTINGS_KEY_FOverlayManagement, std::string("BMPVARNISH"));
            j.settings().set(TAVSETTINGS_KEY_IFOverlayCustom, std::string("custom_iso"));
            const auto job = j.job();
            ASSERT_EQ(job->lastError(PrintExecutionData::PreparationResult), 0);
            const bool loaded = !c.loaded.empty();
            EXPECT_TRUE(bytesOf(job->image(Face::Front, Panel::Overlay)) == (loaded ? c.loaded : "<null>"));
            const char* mode = loaded ? "BMPVARNISH" : "NOVARNISH";
            EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_FOverlayManagement), mode);
            EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_IFOverlayCustom), mode);
            EXPECT_EQ(log.linesWith("It looks like a buffer was expected in the settings but could not be found. "
                                    "The layer will be disabled")
                          .size(),
                      loaded ? 0u : 1u);
            // Only the case that stored kOverlay goes on to check the processor. The other cases
            // end here.
            if (c.loaded != kOverlay)
                return;
            // The image reaches the processor as the front overlay bitmap.
            ASSERT_EQ(job->lastError(PrintExecutionData::JobResult), 0);
            const auto* overlay = j.seen->first("setOverlay");
            ASSERT_NE(overlay, nullptr);
            EXPECT_EQ(overlay->payload, bitmapPayload(kOverlay));
        });
    }
}

// ---- Driver type and colour profiles ----

TEST(PrintExecutionData, DriverTypeFromModelAttributes)
{
    using tavrel::Device;
    // One entry per combination of the two attributes. `found` makes sure each combination is
    // tested on the first suitable model only.
    struct Want {
        bool obrisa, pelmar;
        const char* expected;
        bool found = false;
    } wants[] = {{false, false, ""}, {true, false, "OBRISA"}, {false, true, "PELMAR"}, {true, true, "PELMAR"}};
    // Walks model numbers 0 to 51, skipping KELVORA and every model without settings.
    for (int m = 0; m <= 51; ++m) {
        const auto model = static_cast<tavrel_model_e>(m);
        if (m == TAVREL_MODEL_TAVREL_KELVORA || tavrel::AllSettings::ByModel(model).empty())
            continue;
        for (Want& w : wants) {
            // A model is used only if its two attributes match this entry and no earlier model has
            // already covered it.
            if (w.found || Device::isModelAttributeOn(model, tavrel::device::ATTR_OBRISA) != w.obrisa ||
                Device::isModelAttributeOn(model, tavrel::device::ATTR_PELMAR) != w.pelmar)
                continue;
            SCOPED_TRACE(m);
            Job j(model);
            j.image(Face::Front, Panel::MainImage, kColour);
            j.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
            const auto job = j.job();
            ASSERT_EQ(job->lastError(PrintExecutionData::PreparationResult), 0);
            EXPECT_EQ(job->getSetting("DriverType"), w.expected);
            // When neither attribute is on, DriverType is absent, not just empty. When both are
            // on, PELMAR wins.
            EXPECT_EQ(job->_settingExists("DriverType"), *w.expected != '\0');
            w.found = true;
        }
    }
    for (const Want& w : wants)
        EXPECT_TRUE(w.found || (w.obrisa && w.pelmar)) << w.expected << " has no model";
}

TEST(PrintExecutionData, ColourProfilesPerModelGroup)
{
    struct Case {
        int model;
        const char* name;
        std::span<const unsigned char> expected;
    } cases[] = {
        {26, "STDPROFILE", tavrel::profiles::printerProfile(static_cast<tavrel_model_e>(26))},
        {35, "STDPROFILE", tavrel::profiles::printerProfile(static_cast<tavrel_model_e>(35))},
        {45, "STDPROFILE", tavrel::profiles::printerProfile(static_cast<tavrel_model_e>(45))},
        {35, "ADOBEPROFILE", tavrel::profiles::adobeRgb()},
    };
    // Models 26, 35 and 45 must have distinct printer profiles, otherwise comparing data pointers
    // below would prove nothing. Model 48 has none.
    ASSERT_NE(cases[0].expected.data(), cases[1].expected.data());
    ASSERT_NE(cases[1].expected.data(), cases[2].expected.data());
    EXPECT_TRUE(tavrel::profiles::printerProfile(static_cast<tavrel_model_e>(48)).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + c.name);
        Job j(static_cast<tavrel_model_e>(c.model));
        j.image(Face::Front, Panel::MainImage, kColour);
        j.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
        j.settings().setForcedSetting("GColorProfileMode", "DRIVERPROFILE");
        j.settings().setForcedSetting("GColorProfile", c.name);
        const auto job = j.job();
        ASSERT_EQ(job->lastError(PrintExecutionData::PreparationResult), 0);
        // The transport takes face profiles: the global values reach the faces.
        EXPECT_TRUE(job->takesFaceProfiles());
        EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_IFColorProfile), c.name);
        const auto& card = job->colorProfile(ColorProfileTarget::Card);
        EXPECT_EQ(card.data, c.expected.data());
        EXPECT_EQ(card.size, c.expected.size());
        // The card profile points straight into the embedded bytes, so `data` equals the span's
        // pointer and `owned` is false.
        EXPECT_FALSE(card.owned);
        EXPECT_EQ(job->colorProfile(ColorProfileTarget::Front).data, c.expected.data());

        ASSERT_EQ(job->lastError(PrintExecutionData::JobResult), 0);
        const auto* icc = j.seen->first("setColorProfile");
        ASSERT_NE(icc, nullptr);
        EXPECT_EQ(icc->type, 12u);
        // The processor receives the chosen profile's bytes unchanged as the payload.
        EXPECT_EQ(icc->payload, std::string(reinterpret_cast<const char*>(c.expected.data()), c.expected.size()));
    }
}

TEST(PrintExecutionData, FaceProfilesWithDeprecatedGlobalMode)
{
    Job j(static_cast<tavrel_model_e>(45));
    j.image(Face::Front, Panel::MainImage, kColour);
    j.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
    // With the global mode DEPRECATED no card profile is chosen. The front takes its profile from
    // its own settings, here the model 45 printer profile.
    j.settings().setForcedSetting("GColorProfileMode", "DEPRECATED");
    j.settings().setForcedSetting("IFColorProfileMode", "DRIVERPROFILE");
    j.settings().setForcedSetting("IFColorProfile", "STDPROFILE");
    const auto job = j.job();
    EXPECT_EQ(job->colorProfile(ColorProfileTarget::Card).data, nullptr);
    EXPECT_EQ(job->colorProfile(ColorProfileTarget::Front).data,
              tavrel::profiles::printerProfile(static_cast<tavrel_model_e>(45)).data());

    // A custom mode without a custom profile falls back to none.
    Job custom;
    custom.image(Face::Front, Panel::MainImage, kColour);
    custom.settings().setForcedSetting("GColorProfileMode", "CUSTOM");
    custom.settings().setForcedSetting("IGColorProfileCustom", "");
    // A forced mode keeps its value in the job's settings even though no custom profile is given.
    EXPECT_EQ(custom.job()->getSetting(TAVSETTINGS_KEY_GColorProfileMode), "CUSTOM") << "forced";
}

TEST(ColorConversion, FaceVariants)
{
    using tavrel::convertColorSetting;
    // The face variants of the mode, profile and custom keys swap G or IG for IF or IB. The
    // rendering key, and any key asked for the Card target, come back unchanged.
    EXPECT_EQ(convertColorSetting(TAVSETTINGS_KEY_GColorProfileMode, ColorProfileTarget::Front),
              TAVSETTINGS_KEY_IFColorProfileMode);
    EXPECT_EQ(convertColorSetting(TAVSETTINGS_KEY_GColorProfile, ColorProfileTarget::Back),
              TAVSETTINGS_KEY_IBColorProfile);
    EXPECT_EQ(convertColorSetting(TAVSETTINGS_KEY_IGColorProfileCustom, ColorProfileTarget::Front),
              TAVSETTINGS_KEY_IFColorProfileCustom);
    EXPECT_EQ(convertColorSetting(TAVSETTINGS_KEY_GColorProfileRendering, ColorProfileTarget::Front),
              TAVSETTINGS_KEY_GColorProfileRendering);
    EXPECT_EQ(convertColorSetting(TAVSETTINGS_KEY_GColorProfile, ColorProfileTarget::Card),
              TAVSETTINGS_KEY_GColorProfile);
}

// ---- Generation ----

TEST(PrintExecutionData, BundlesInOrderWithTheirBytes)
{
    tavtest::LogCapture log(TAVREL_LOG_WARNING);
    Job j;
    // A 24-bit black image, which draws a depth warning, and a 1-bit UV image with their own
    // bmpRows pattern.
    const std::string black24 = tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 5));
    const std::string uv1 = tavtest::bmpFile(8, 4, 1, tavtest::bmpRows(8, 4, 1, 6));
    j.image(Face::Front, Panel::MainImage, kColour);
    j.image(Face::Front, Panel::Black, black24);
    j.image(Face::Front, Panel::Overlay, kOverlay);
    j.image(Face::Back, Panel::MainImage, kColour);
    j.image(Face::Back, Panel::Overlay, kOverlay);
    j.settings().setForcedSetting("GDuplexType", "DUPLEX_CC");
    j.settings().setForcedSetting("GColorProfileMode", "NOPROFILE");
    const auto job = j.job();
    // No model offers a UV panel as a print setting: the image goes in directly.
    job->_setImage(Face::Front, Panel::Uv, tavrel::ImageBytes(uv1.begin(), uv1.end()));
    ASSERT_EQ(job->lastError(PrintExecutionData::JobResult), 0);

    // Each entry is a call name with the number bundleCalls reports for it. In order: the front's
    // panels (black, overlay, UV), then the back overlay, then the options, then one bitmap per
    // face.
    const std::vector<std::string> expected = {"setBlack:9",   "setOverlay:8", "setUv:17",   "setOverlay:8",
                                               "setOptions:2", "setBitmap:7",  "setBitmap:7"};
    EXPECT_EQ(j.seen->bundleCalls(), expected);
    EXPECT_EQ(j.seen->calls.front(), "initialize");
    EXPECT_EQ(j.seen->calls.back(), "delete");
    EXPECT_EQ(j.seen->first("setBlack")->payload, bitmapPayload(black24));
    EXPECT_EQ(j.seen->first("setBitmap")->payload, bitmapPayload(kColour));
    // The options payload is the settings text with '\0' both between name and value and after
    // each pair.
    EXPECT_EQ(j.seen->first("setOptions")->payload, job->settingsToString('\0', '\0'));
    // The 1-bit UV image goes as the grey mask of one byte a pixel the panel
    // reads (its palette: black 0, white 255); the black image as it is.
    const std::string uvRows = tavtest::bmpRows(8, 4, 1, 6);
    // The expected UV header is taken from an 8-bit file of the same size: width 8, height 4,
    // depth 8. Only its first 12 bytes are kept.
    std::string grey = bitmapPayload(tavtest::bmpFile(8, 4, 8, std::string(32, '\0'))).substr(0, 12);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            grey.push_back((uvRows[std::size_t(y) * 4] >> (7 - x) & 1) != 0 ? '\xFF' : '\0');
    EXPECT_EQ(j.seen->first("setUv")->payload, grey);
    EXPECT_EQ(log.linesWith("depth"),
              (std::vector<std::string>{"4|The depth provided for the black image is 24 instead of 1"}));

    // Generated once: the same container, nothing run again.
    const std::size_t calls = j.seen->calls.size();
    // Asking again returns the same container and adds no processor calls or new processors.
    EXPECT_EQ(job->prn(), job->prn());
    EXPECT_EQ(j.seen->calls.size(), calls);
    EXPECT_EQ(j.seen->made, 1);
}

// A UV panel reads one byte a pixel: the same picture (left half black, right
// half white) as Pillow writes a mask ("L", "RGB", "1": a 40-byte header and
// a 256-grey or black-and-white palette), as a 4-bit file whose palette lists
// white first, and as raw bitmaps, reaches the raster processor as the same
// grey rows. 16 and 32 bits a pixel are refused (-20), never read as bytes.
TEST(PrintExecutionData, UvImagesReachTheProcessorAsOneGreyByteAPixel)
{
    constexpr int32_t kWidth = 20;
    constexpr int32_t kHeight = 3;
    // Builds rows with the left 10 pixels black and the right 10 white at a given depth, each row
    // padded to bmpStride.
    auto rows = [](uint16_t bits) {
        std::string out;
        for (int32_t y = 0; y < kHeight; ++y) {
            std::string row(tavtest::bmpStride(kWidth, bits), '\0');
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool white = x >= kWidth / 2;
                // The byte holding pixel x is x*bits/8. For x = 13 that is byte 1 at 1 bit, byte 6
                // at 4 bits and byte 39 at 24 bits.
                char& byte = row[std::size_t(x) * bits / 8];
                // At 1 bit a set bit means white, MSB first. At 4 bits the black pixels get entry
                // 1, in the high nibble for even x and the low nibble for odd x. At 8 and 24 bits,
                // white fills the pixel's bytes with 0xFF.
                if (bits == 1 && white)
                    byte = static_cast<char>(byte | 0x80 >> (x % 8));
                else if (bits == 4 && !white) // entry 1 (black); entry 0 is white
                    byte = static_cast<char>(byte | (x % 2 != 0 ? 0x01 : 0x10));
                else if (bits >= 8 && white)
                    row.replace(std::size_t(x) * bits / 8, bits / 8, bits / 8, '\xFF');
            }
            out += row;
        }
        return out;
    };
    // Starts from a 24-bit file holding 4-bit rows, then patches it into a 4-bit BMP. An 8-byte
    // palette (white, then black) goes after the 54-byte header, so the pixel offset at byte 10
    // becomes 62. The bit count at byte 28 becomes 4 and the colours-used count at byte 46 becomes
    // 2.
    std::string fourBits = tavtest::bmpFile(kWidth, kHeight, 24, rows(4));
    fourBits.insert(54, std::string("\xFF\xFF\xFF\0\0\0\0\0", 8));
    auto* at = reinterpret_cast<unsigned char*>(fourBits.data());
    tavprn::bundle::putU32(at + 10, 62);
    at[28] = 4;
    tavprn::bundle::putU32(at + 46, 2);

    // Every form must give the payload of the plain 8-bit file. Pixels are 0 on the left and 255
    // on the right.
    const std::string expected = bitmapPayload(tavtest::bmpFile(kWidth, kHeight, 8, rows(8)));
    const std::pair<const char*, std::string> images[] = {
        {"8 bits (L)", tavtest::bmpFile(kWidth, kHeight, 8, rows(8))},
        {"24 bits (RGB)", tavtest::bmpFile(kWidth, kHeight, 24, rows(24))},
        {"1 bit (1)", tavtest::bmpFile(kWidth, kHeight, 1, rows(1))},
        {"4 bits, white first", fourBits},
        {"raw 8 bits", tavtest::rawBitmap(kWidth, kHeight, 8, rows(8))},
        {"raw 24 bits", tavtest::rawBitmap(kWidth, kHeight, 24, rows(24))},
        {"raw 1 bit", tavtest::rawBitmap(kWidth, kHeight, 1, rows(1))},
    };
    for (const auto& [name, bytes] : images) {
        SCOPED_TRACE(name);
        Job j;
        j.image(Face::Front, Panel::MainImage, kColour);
        j.settings().setForcedSetting("GColorProfileMode", "NOPROFILE");
        const auto job = j.job();
        job->_setImage(Face::Front, Panel::Uv, tavrel::ImageBytes(bytes.begin(), bytes.end()));
        ASSERT_EQ(job->lastError(PrintExecutionData::JobResult), 0);
        ASSERT_NE(j.seen->first("setUv"), nullptr);
        EXPECT_EQ(j.seen->first("setUv")->payload, expected);
    }
    for (uint16_t bits : {16, 32}) {
        SCOPED_TRACE(bits);
        tavtest::LogCapture log(TAVREL_LOG_ERROR);
        Job j;
        j.image(Face::Front, Panel::MainImage, kColour);
        const auto job = j.job();
        const std::string bytes = tavtest::bmpFile(kWidth, kHeight, bits, tavtest::bmpRows(kWidth, kHeight, bits, 1));
        // Set on the Back face of a simplex job. The refusal still fails generation with EDATA and
        // logs one error naming the face, the size and the depth.
        job->_setImage(Face::Back, Panel::Uv, tavrel::ImageBytes(bytes.begin(), bytes.end()));
        EXPECT_EQ(job->lastError(PrintExecutionData::JobResult), TAVREL_RC_PRINT_EDATA);
        EXPECT_EQ(log.linesWith("UV image"), (std::vector<std::string>{"3|The UV image of the Back face is refused: 20 x 3 pixels of " +
                                                         std::to_string(bits) +
                                                         " bits make no UV mask (1, 4, 8 or 24 bits a pixel within "
                                                         "the raster limits)"}));
    }
}

TEST(PrintExecutionData, GenerationFailures)
{
    const std::string garbage = "not an image at all";
    struct Case {
        const char* name;
        std::function<void(tavtest::FakeJobRecord&, Job&)> setUp;
        int expected;
        const char* line; // an error line expected, or null
    } cases[] = {
        {"initialize refused", [](auto& r, auto&) { r.failInitialize = true; }, TAVREL_RC_EUNDEFINED,
         "3|Fail to initialize processor"},
        {"options refused", [](auto& r, auto&) { r.failOptions = true; r.writeNothing = true; }, TAVREL_RC_PRINT_EDATA,
         "3|The generated PRN for the session is empty"},
        {"front face fails", [](auto& r, auto&) { r.failFace = 0; }, TAVREL_RC_PRINT_EDATA,
         "3|An error was encountered while processing the front face"},
        {"back face fails", [](auto& r, Job& j) { r.failFace = 1; j.image(Face::Back, Panel::MainImage, kColour); },
         TAVREL_RC_PRINT_EDATA, "3|An error was encountered while processing the back face"},
        {"unparsable back", [&](auto&, Job& j) { j.image(Face::Back, Panel::MainImage, garbage); },
         TAVREL_RC_PRINT_EDATA, "3|Expecting duplex but only the front face is available"},
        {"unparsable front", [&](auto&, Job& j) { j.image(Face::Front, Panel::MainImage, garbage); },
         TAVREL_RC_PRINT_EDATA, "3|Missing front bitmap bundle"},
        {"nothing written", [](auto& r, auto&) { r.writeNothing = true; }, TAVREL_RC_PRINT_EDATA,
         "3|The generated PRN for the session is empty"},
        {"options too long", [](auto&, Job& j) { j.settings().setForcedSetting("Long", std::string(16300, 'x')); },
         TAVREL_RC_PRINT_EDATA, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavtest::LogCapture log(TAVREL_LOG_ERROR);
        Job j;
        j.image(Face::Front, Panel::MainImage, kColour);
        c.setUp(*j.seen, j);
        const auto job = j.job();
        ASSERT_EQ(job->lastError(PrintExecutionData::PreparationResult), 0);
        EXPECT_EQ(job->lastError(PrintExecutionData::JobResult), c.expected);
        const std::vector<std::string> lines = log.lines();
        if (c.line != nullptr) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << ::testing::PrintToString(lines);
        }
        // Whatever fails, the last recorded call is "delete".
        EXPECT_EQ(j.seen->calls.back(), "delete") << "the processor is always released";
        if (std::string(c.name) == "options too long") {
            const auto refused = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                // The refusal line must start right after the "3|" prefix and name 16255. No
                // options bundle is sent at all.
                return l.find("The options text of ") == 2 && l.find("16255") != std::string::npos;
            });
            EXPECT_NE(refused, lines.end()) << ::testing::PrintToString(lines);
            EXPECT_EQ(j.seen->first("setOptions"), nullptr);
        }
    }
}

TEST(PrintExecutionData, UnsafePrnMutSkipsTheProcessor)
{
    Job j;
    j.image(Face::Front, Panel::MainImage, kColour);
    const auto job = j.job();
    // Gives direct access to the cache. It already holds a PRN with result 0, filled without
    // running the processor, and prn() afterwards returns that same object.
    PrintExecutionData::PrnCache& cache = job->unsafePrnMut();
    EXPECT_EQ(cache.result, 0);
    ASSERT_NE(cache.prn, nullptr);
    EXPECT_EQ(job->prn(), cache.prn.get());
    EXPECT_EQ(job->lastError(PrintExecutionData::JobResult), 0);
    EXPECT_TRUE(j.seen->calls.empty());
}

// ---- The session's PRN operations ----

TEST(PrintSessionPrn, OneGenerationPerPreparedJob)
{
    Job j;
    j.image(Face::Front, Panel::MainImage, kColour);
    // Getting the size prepares and generates once. Asking again reuses the same job, so `made`
    // stays 1.
    const int size = j.session.getPrnSize();
    ASSERT_GT(size, 0);
    EXPECT_EQ(j.session.getPrnSize(), size);
    EXPECT_EQ(j.seen->made, 1);

    std::vector<char> buffer(static_cast<std::size_t>(size), '\x55');
    tavrel::PrnBuffer exact(buffer.data(), buffer.size());
    // A buffer of exactly the PRN size is filled and returns 0 without a new generation. The first
    // five bytes are checked against a fixed start.
    EXPECT_EQ(j.session.printTo(exact), 0);
    EXPECT_EQ(j.seen->made, 1);
    EXPECT_EQ(std::string(buffer.data(), 5), "\x1bPsyn");

    std::vector<char> small(static_cast<std::size_t>(size - 1), '\x55');
    tavrel::PrnBuffer shorter(small.data(), small.size());
    // One byte short returns -1 and leaves every byte of the buffer at its fill value.
    EXPECT_EQ(j.session.printTo(shorter), -1);
    EXPECT_EQ(small, std::vector<char>(small.size(), '\x55')) << "nothing copied";

    // Touching the settings drops the prepared job.
    j.session.settings();
    EXPECT_EQ(j.session.getPrnSize(), size);
    EXPECT_EQ(j.seen->made, 2);

    // A job that cannot be prepared answers its code.
    Job none;
    // Without an image, the size request and printTo both answer the preparation code ENOIMAGE.
    EXPECT_EQ(none.session.getPrnSize(), TAVREL_RC_PRINT_ENOIMAGE);
    std::vector<char> untouched(8, '\x55');
    tavrel::PrnBuffer target(untouched.data(), untouched.size());
    EXPECT_EQ(none.session.printTo(target), TAVREL_RC_PRINT_ENOIMAGE);
}

TEST(PrintSessionPrn, ExportPrintConfig)
{
    tavtest::TempDir dir;
    Job j;
    j.image(Face::Front, Panel::MainImage, kColour);
    // The file holds exactly the settings text with the given separators. Writing into a missing
    // directory returns false, since the export does not create directories.
    ASSERT_TRUE(j.session.exportPrintConfig(dir.file("config"), '=', '\n'));
    std::vector<char> text;
    ASSERT_TRUE(tavrel::FileUtils::readFile(dir.file("config"), text));
    EXPECT_EQ(std::string(text.begin(), text.end()), j.job()->settingsToString('=', '\n'));
    EXPECT_FALSE(j.session.exportPrintConfig(dir.file("missing/config"), '=', '\n'));
}

// ---- Services with and without face-specific profiles ----

TEST(PrintExecutionData, ColourProfilesByServiceVersion)
{
    const auto printer = tavrel::profiles::printerProfile(kNorvane2);
    const auto adobe = tavrel::profiles::adobeRgb();
    struct Case {
        const char* version;
        const char* back;
        int expected;
        bool faceProfiles;
    } cases[] = {
        {"9.2.9", "ADOBEPROFILE", TAVREL_RC_EUNSUPPORTED, false},
        {"9.2.9", "STDPROFILE", 0, false},
        {"9.3.0", "ADOBEPROFILE", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.back);
        tavtest::inFakeCupsRoot({}, [&](const std::string&) {
            tavtest::LogCapture log(TAVREL_LOG_ERROR);
            ServiceJob j(c.version);
            j.image(Face::Front, Panel::MainImage, kColour);
            j.image(Face::Back, Panel::MainImage, kColour);
            auto& settings = j.settings();
            settings.setForcedSetting("GRibbonType", "RC_YMCKO");
            settings.setForcedSetting("Duplex", "HORIZONTAL");
            // The global mode is a plain DEPRECATED value, while the face settings are all forced.
            // Without face profiles the global values can therefore be replaced by the front's.
            settings.set(TAVSETTINGS_KEY_GColorProfileMode, std::string("DEPRECATED"));
            settings.setForcedSetting("IFColorProfileMode", "DRIVERPROFILE");
            settings.setForcedSetting("IBColorProfileMode", "DRIVERPROFILE");
            settings.setForcedSetting("IFColorProfile", "STDPROFILE");
            settings.setForcedSetting("IBColorProfile", c.back);
            settings.setForcedSetting("IFColorProfileCustom", "");
            settings.setForcedSetting("IBColorProfileCustom", "");
            settings.setForcedSetting("GColorProfileRendering", "");
            const auto job = j.job();
            const auto methods = j.peer.methods();
            // Preparing the job asks the service for its version exactly once.
            EXPECT_EQ(std::count(methods.begin(), methods.end(), "KORB.GetParam"), 1);
            EXPECT_EQ(job->takesFaceProfiles(), c.faceProfiles);
            EXPECT_FALSE(job->appliesStdProfiles());
            EXPECT_EQ(job->lastError(PrintExecutionData::PreparationResult), c.expected);
            if (c.expected != 0) {
                EXPECT_EQ(log.linesWith("do not match"),
                          std::vector<std::string>{"3|IFColorProfile and IBColorProfile do not match, but face "
                                                   "specific profiles are not supported."});
                return;
            }
            const auto& card = job->colorProfile(ColorProfileTarget::Card);
            const auto& front = job->colorProfile(ColorProfileTarget::Front);
            const auto& back = job->colorProfile(ColorProfileTarget::Back);
            if (c.faceProfiles) {
                // Each face keeps its own profile; none for the whole card.
                EXPECT_EQ(card.data, nullptr);
                EXPECT_EQ(front.data, printer.data());
                EXPECT_EQ(back.data, adobe.data());
            } else {
                // The front's values become the global ones and its profile
                // serves the whole card.
                EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_GColorProfileMode), "DRIVERPROFILE");
                EXPECT_EQ(job->getSetting(TAVSETTINGS_KEY_GColorProfile), "STDPROFILE");
                EXPECT_EQ(card.data, printer.data());
                EXPECT_EQ(front.data, printer.data());
                EXPECT_EQ(back.data, printer.data());
            }
            // One profile bundle per face, with the bytes chosen for it.
            ASSERT_EQ(job->lastError(PrintExecutionData::JobResult), 0);
            // Labels a profile payload by comparing it with the two embedded profiles, so the
            // sequence of bundles reads as names.
            const auto named = [&](const std::string& payload) {
                const auto is = [&](std::span<const unsigned char> p) {
                    return payload == std::string(reinterpret_cast<const char*>(p.data()), p.size());
                };
                return is(printer) ? "printer" : is(adobe) ? "Adobe RGB" : "other";
            };
            std::vector<std::string> sent;
            for (const auto& b : j.seen->bundles)
                if (b.call == "setColorProfile")
                    sent.push_back(named(b.payload));
            // Duplex is forced, so one profile bundle is sent per face. The back's is Adobe RGB
            // only when face profiles are taken.
            EXPECT_EQ(sent, (std::vector<std::string>{"printer", c.faceProfiles ? "Adobe RGB" : "printer"}));
        });
    }
}
