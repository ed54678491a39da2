// A print session's images on "model://" connections: the duplex and panel
// rules per face, the three image sources, the blank image, the names of
// faces and panels, the image holder, and the cached prepared job.
#include "src/com/Connection.h"
#include "src/com/Device.h"
#include "src/print/PrintSession.h"
#include "src/print/PrnFile.h"
#include "src/utils/FileUtils.h"
#include "support/LogCapture.h"
#include "support/PrintSessionDouble.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tavrel::Face;
using tavrel::Image;
using tavrel::Panel;

namespace {

/// A session on a "model://" connection of its own.
struct ModelSession {
    // Builds the URI from the model's name and ties the session to that connection.
    explicit ModelSession(tavrel_model_e model)
        : connection(tavrel::Connection::build("model://" + std::string(tavrel::Device::toString(model, true)),
                                               TAVREL_OPEN_MODE_DEFAULT)),
          session(*connection)
    {
    }

    /// The image held under the face and panel; null when none (or refused).
    tavrel::SharedImage held(Face face, Panel panel)
    {
        // find rather than operator[], so a lookup adds no empty entry for the face or the panel.
        auto& images = session.images();
        const auto f = images.find(face);
        if (f == images.end())
            return nullptr;
        const auto p = f->second.find(panel);
        return p == f->second.end() ? nullptr : p->second;
    }
    // True when the slot exists, even if it holds null; operator[] is reached only once
    // count(face) is nonzero, so no face entry is added.
    bool holds(Face face, Panel panel)
    {
        auto& images = session.images();
        return images.count(face) != 0 && images[face].count(panel) != 0;
    }

    // Declared before session, so it is built first and the dereference in the constructor has a
    // connection to give.
    std::unique_ptr<tavrel::Connection> connection;
    tavtest::PrintSessionDouble session;
};

// Not a valid BMP; these tests only need non-empty bytes that setImage stores as they are.
const std::string kBmp = "BM a few bytes, never parsed here";

} // namespace

TEST(PrintSession, ABackImageNeedsHorizontalDuplex)
{
    // Captures log lines from INFO up, so the Duplex failures below can be counted.
    tavtest::LogCapture log(TAVREL_LOG_INFO);
    ModelSession duplex(TAVREL_MODEL_TAVREL_NORVANE_2);
    // Starts single-sided so the effect of a back image on Duplex shows.
    ASSERT_TRUE(duplex.session.settings().set(TAVSETTINGS_KEY_Duplex, std::string("NONE")));
    EXPECT_TRUE(duplex.session.setImage(Face::Front, kBmp.data(), kBmp.size(), Panel::MainImage));
    EXPECT_EQ(duplex.session.printSettings().value(TAVSETTINGS_KEY_Duplex), "NONE") << "a front image leaves it";
    EXPECT_TRUE(duplex.session.setImage(Face::Back, kBmp.data(), kBmp.size(), Panel::MainImage));
    EXPECT_EQ(duplex.session.printSettings().value(TAVSETTINGS_KEY_Duplex), "HORIZONTAL");

    // Forced exactly to "HORIZONTAL", the print setting is left alone.
    duplex.session.settings().set(TAVSETTINGS_KEY_Duplex, std::string("NONE"));
    // In lower case the forced value differs from "HORIZONTAL", so the print setting is still set.
    duplex.session.settings().setForcedSetting("Duplex", "horizontal");
    EXPECT_TRUE(duplex.session.setBlankImage(Face::Back));
    EXPECT_EQ(duplex.session.printSettings().value(TAVSETTINGS_KEY_Duplex), "HORIZONTAL");
    duplex.session.settings().set(TAVSETTINGS_KEY_Duplex, std::string("NONE"));
    // Forced exactly to the value: the print setting stays NONE, and neither forced case logs a
    // KE_Duplex line.
    duplex.session.settings().setForcedSetting("Duplex", "HORIZONTAL");
    EXPECT_TRUE(duplex.session.setBlankImage(Face::Back));
    EXPECT_EQ(duplex.session.printSettings().value(TAVSETTINGS_KEY_Duplex), "NONE");
    EXPECT_EQ(duplex.held(Face::Back, Panel::MainImage), tavrel::getBlankImage());
    EXPECT_EQ(log.linesWith("KE_Duplex"), std::vector<std::string>{});

    // A model printing one side only: nothing is stored.
    ModelSession single(TAVREL_MODEL_TAVREL_PELMAR);
    // The single-sided model refuses the Duplex setting, so the back image is refused and not
    // stored, and the blank image after it likewise.
    EXPECT_FALSE(single.session.setImage(Face::Back, kBmp.data(), kBmp.size(), Panel::MainImage));
    EXPECT_FALSE(single.session.setBlankImage(Face::Back));
    EXPECT_FALSE(single.holds(Face::Back, Panel::MainImage));
    const std::string error =
        "3|Failed to set setting TAVSETTINGS_KE_Duplex to 'HORIZONTAL' while setting an image on the back side";
    // One level-3 error per refused back attempt, the image and the blank, hence the same line
    // twice.
    EXPECT_EQ(log.linesWith("KE_Duplex"), (std::vector<std::string>{error, error}));
}

TEST(PrintSession, APanelNeedsItsManagementSettingOnItsFace)
{
    struct Case {
        tavrel_model_e model;
        Face face;
        Panel panel;
        bool accepted;
    };
    const Face other = static_cast<Face>(2); // checked as a back, without the duplex step
    // Per model, the panels a face accepts: for example the Norvane 2 takes the overlay but not
    // silver or UV, the Kelvora the reverse; panel 7 is past the last named panel and is refused.
    const Case cases[] = {
        {TAVREL_MODEL_TAVREL_NORVANE_2, Face::Front, Panel::MainImage, true},
        {TAVREL_MODEL_TAVREL_NORVANE_2, Face::Back, Panel::Black, true},
        {TAVREL_MODEL_TAVREL_NORVANE_2, Face::Front, Panel::Overlay, true},
        {TAVREL_MODEL_TAVREL_NORVANE_2, Face::Back, Panel::SecondOverlay, true},
        {TAVREL_MODEL_TAVREL_NORVANE_2, Face::Front, Panel::Silver, false},
        {TAVREL_MODEL_TAVREL_NORVANE_2, Face::Back, Panel::RewriteAreas, true},
        {TAVREL_MODEL_TAVREL_NORVANE_2, Face::Front, Panel::Uv, false},
        {TAVREL_MODEL_TAVREL_NORVANE_2, Face::Front, static_cast<Panel>(7), false},
        {TAVREL_MODEL_TAVREL_KELVORA, Face::Back, Panel::Silver, true},
        {TAVREL_MODEL_TAVREL_KELVORA, Face::Front, Panel::Uv, true},
        {TAVREL_MODEL_TAVREL_KELVORA, Face::Front, Panel::Overlay, false},
        {TAVREL_MODEL_TAVREL_PELMAR, Face::Front, Panel::Black, true},
        {TAVREL_MODEL_TAVREL_PELMAR, other, Panel::Black, false},
        {TAVREL_MODEL_TAVREL_PELMAR, other, Panel::MainImage, true},
    };
    for (const Case& c : cases) {
        ModelSession s(c.model);
        // Label for failure messages: model number, face number, panel name.
        const std::string what = std::to_string(c.model) + " " + std::to_string(static_cast<int>(c.face)) + " " +
                                 tavrel::getPanelName(c.panel);
        EXPECT_EQ(s.session.setImage(c.face, kBmp.data(), kBmp.size(), c.panel), c.accepted) << what;
        // A refused image still leaves its slot, holding null, which held() then reports as
        // nullptr.
        ASSERT_TRUE(s.holds(c.face, c.panel)) << what << ": a refused image clears its slot";
        EXPECT_EQ(s.held(c.face, c.panel) != nullptr, c.accepted) << what;
    }

    // A refused panel clears the image held before; the management value is not touched.
    ModelSession s(TAVREL_MODEL_TAVREL_NORVANE_2);
    // Planted directly in the silver slot, past setImage, to show that a refusal clears what was
    // held.
    s.session.images()[Face::Front][Panel::Silver] = tavrel::getBlankImage();
    // Read before the overlay image is set, so the check after it shows that accepting a panel
    // leaves its management value as it was.
    const std::string overlay = s.session.settings().value(TAVSETTINGS_KEY_FOverlayManagement);
    EXPECT_FALSE(s.session.setImage(Face::Front, kBmp.data(), kBmp.size(), Panel::Silver));
    EXPECT_EQ(s.held(Face::Front, Panel::Silver), nullptr);
    EXPECT_TRUE(s.session.setImage(Face::Front, kBmp.data(), kBmp.size(), Panel::Overlay));
    EXPECT_EQ(s.session.printSettings().value(TAVSETTINGS_KEY_FOverlayManagement), overlay);
}

TEST(PrintSession, ImageSources)
{
    tavtest::TempDir dir;
    ModelSession s(TAVREL_MODEL_TAVREL_NORVANE_2);
    const std::string path = dir.file("card.bmp");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(path, kBmp));

    // The path overload reads the file and stores its bytes unchanged.
    EXPECT_TRUE(s.session.setImage(Face::Front, path.c_str(), Panel::MainImage));
    EXPECT_EQ(*s.held(Face::Front, Panel::MainImage), tavrel::ImageBytes(kBmp.begin(), kBmp.end()));
    // A missing file, a null path, a null pointer with a size and an empty Image are each refused.
    EXPECT_FALSE(s.session.setImage(Face::Front, dir.file("missing.bmp").c_str(), Panel::MainImage));
    EXPECT_FALSE(s.session.setImage(Face::Front, static_cast<const char*>(nullptr), Panel::MainImage));
    EXPECT_FALSE(s.session.setImage(Face::Front, nullptr, 4, Panel::MainImage));
    EXPECT_FALSE(s.session.setImage(Face::Front, Image(), Panel::MainImage));
    EXPECT_EQ(*s.held(Face::Front, Panel::MainImage), tavrel::ImageBytes(kBmp.begin(), kBmp.end()))
        << "refused sources change nothing";

    // A zero size with a non-null pointer is accepted and stores an empty image, unlike the null
    // pointer with size 4 above.
    EXPECT_TRUE(s.session.setImage(Face::Front, kBmp.data(), 0, Panel::MainImage));
    EXPECT_TRUE(s.held(Face::Front, Panel::MainImage)->empty());
    // An Image built from a path holds the file's bytes; here it goes under the black panel.
    EXPECT_TRUE(s.session.setImage(Face::Front, Image(path.c_str()), Panel::Black));
    EXPECT_EQ(s.held(Face::Front, Panel::Black)->size(), kBmp.size());
}

TEST(PrintSession, BlankImageIsOneWhiteBmpForTheProcess)
{
    // "BM", size 102, pixels at 54; 40-byte header: 4 x 4, 1 plane, 24 bits,
    // no compression, image size 48; then 48 bytes of white.
    std::string expected("BM\x66\0\0\0\0\0\0\0\x36\0\0\0"
                         "\x28\0\0\0\x04\0\0\0\x04\0\0\0\x01\0\x18\0\0\0\0\0\x30\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                         54);
    expected.append(48, '\xff');
    // A reference to one shared image; a second call gives the very same object.
    const tavrel::SharedImage& blank = tavrel::getBlankImage();
    ASSERT_EQ(blank->size(), 102u);
    EXPECT_EQ(std::string(blank->begin(), blank->end()), expected);
    EXPECT_EQ(tavrel::getBlankImage().get(), blank.get());

    ModelSession a(TAVREL_MODEL_TAVREL_NORVANE_2);
    ModelSession b(TAVREL_MODEL_TAVREL_NORVANE);
    // On a duplex model the blank back image also sets Duplex to HORIZONTAL, as a real back image
    // does.
    EXPECT_TRUE(a.session.setBlankImage(Face::Back));
    EXPECT_TRUE(b.session.setBlankImage(Face::Front));
    EXPECT_EQ(a.held(Face::Back, Panel::MainImage).get(), blank.get()) << "shared, never copied";
    EXPECT_EQ(b.held(Face::Front, Panel::MainImage).get(), blank.get());
    EXPECT_EQ(a.session.printSettings().value(TAVSETTINGS_KEY_Duplex), "HORIZONTAL");
}

TEST(PrintSession, FaceAndPanelNames)
{
    EXPECT_STREQ(tavrel::getFaceName(Face::Front), "Front");
    EXPECT_STREQ(tavrel::getFaceName(Face::Back), "Back");
    // Faces other than Front and Back name as an empty string; so do panels past Uv or below zero.
    EXPECT_STREQ(tavrel::getFaceName(static_cast<Face>(2)), "");
    EXPECT_STREQ(tavrel::getFaceName(static_cast<Face>(-1)), "");
    const char* panels[] = {"MainImage", "Black", "Overlay", "SecondOverlay", "Silver", "RewriteAreas", "Uv"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(tavrel::getPanelName(static_cast<Panel>(i)), panels[i]);
    EXPECT_STREQ(tavrel::getPanelName(static_cast<Panel>(7)), "");
    EXPECT_STREQ(tavrel::getPanelName(static_cast<Panel>(-1)), "");
}

TEST(PrintSession, ImageHolder)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("image.bmp");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(path, "file bytes"));

    // Built from a pointer and a count of 4 bytes.
    Image image("held", 4);
    EXPECT_FALSE(image.isEmpty());
    std::size_t size = 0;
    // With no buffer, render reports the size through the pointer; with both pointers null it
    // still succeeds.
    EXPECT_TRUE(image.render(nullptr, &size)) << "the size is asked first";
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(image.render(nullptr, nullptr));
    std::string buffer(4, '-');
    // With a buffer and no size pointer, the bytes are written; the buffer must already be large
    // enough.
    EXPECT_TRUE(image.render(buffer.data(), nullptr));
    EXPECT_EQ(buffer, "held");

    Image copy(image);
    Image assigned;
    assigned = image;
    // Null data fails and empties the image, after which rendering into a buffer fails too.
    EXPECT_FALSE(image.drawImage(nullptr, 4, 0)) << "drops the bytes";
    EXPECT_TRUE(image.isEmpty());
    EXPECT_FALSE(image.render(buffer.data(), &size));
    std::vector<char> out;
    EXPECT_TRUE(copy.render(&out));
    // The copy and the assigned image still render "held" after the source was emptied.
    EXPECT_EQ(std::string(out.begin(), out.end()), "held") << "copies own their bytes";
    EXPECT_TRUE(assigned.render(&out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "held");

    // From and to files: an unreadable file keeps the bytes held.
    EXPECT_FALSE(copy.drawImage(dir.file("missing").c_str(), 0));
    // A null path fails the same way, and the copy keeps its bytes.
    EXPECT_FALSE(copy.drawImage(static_cast<const char*>(nullptr), 0));
    EXPECT_FALSE(copy.isEmpty());
    // A readable file replaces the bytes held; rendering to a path then writes exactly those
    // bytes.
    EXPECT_TRUE(copy.drawImage(path.c_str(), 0));
    EXPECT_TRUE(copy.render(dir.file("out.bmp").c_str()));
    EXPECT_EQ(tavtest::readAll(dir.file("out.bmp")), "file bytes");
    EXPECT_FALSE(copy.render(static_cast<const char*>(nullptr)));
    // Rendering fails into a folder that does not exist, and for an empty image, which creates no
    // file.
    EXPECT_FALSE(copy.render(dir.file("no/folder/out.bmp").c_str()));
    EXPECT_FALSE(Image().render(dir.file("empty.bmp").c_str()));
    EXPECT_FALSE(tavtest::exists(dir.file("empty.bmp")));
    // An Image from a missing file, or from zero bytes, is empty.
    EXPECT_TRUE(Image(dir.file("missing").c_str()).isEmpty());
    EXPECT_TRUE(Image("x", 0).isEmpty());
}

TEST(PrintSession, EveryUseOfSettingsOrImagesDropsThePreparedJob)
{
    ModelSession s(TAVREL_MODEL_TAVREL_NORVANE_2);
    EXPECT_EQ(s.session.type(), 1);
    EXPECT_FALSE(s.session.isSilent());
    s.session.setIsSilent(true);
    EXPECT_TRUE(s.session.isSilent());

    // printSettings reads the settings without initialising them, and, as checked below, keeps the
    // prepared job.
    EXPECT_FALSE(s.session.printSettings().isInitialised()) << "reading as they are initialises nothing";
    // executionData caches the prepared job and returns the same shared pointer until some use
    // drops it.
    std::shared_ptr<tavrel::PrintExecutionData> prepared = s.session.executionData();
    EXPECT_EQ(s.session.executionData(), prepared) << "reused while nothing touched the session";
    s.session.printSettings();
    EXPECT_EQ(s.session.executionData(), prepared);
    prepared.reset();

    // Each use must drop the cached job: the mutable settings and images accessors, setting an
    // image, and invalidate.
    const std::vector<std::pair<const char*, void (*)(ModelSession&)>> uses = {
        {"settings", [](ModelSession& m) { m.session.settings(); }},
        {"images", [](ModelSession& m) { m.session.images(); }},
        {"an image", [](ModelSession& m) { m.session.setBlankImage(Face::Front); }},
        {"invalidate", [](ModelSession& m) { m.session.invalidate(); }},
    };
    for (const auto& [name, use] : uses) {
        // The test's copy keeps the old job alive; after the use the session prepares a new one,
        // and the old job's only owner is this copy.
        const std::shared_ptr<tavrel::PrintExecutionData> held = s.session.executionData();
        use(s);
        EXPECT_NE(s.session.executionData(), held) << name << ": the session's reference was dropped";
        EXPECT_EQ(held.use_count(), 1) << name << ": the caller's copy stays whole";
    }
    // The settings accessor used in the loop initialised them, which printSettings did not.
    EXPECT_TRUE(s.session.printSettings().isInitialised()) << "the settings accessor initialised them";

    // The prepared job serves the PRN operations: what is measured is copied.
    tavrel::TavPrnFile prn;
    // printTo writes the prepared job's PRN, whose size matches what getPrnSize measures.
    EXPECT_EQ(s.session.printTo(prn), 0);
    EXPECT_EQ(static_cast<int>(prn.size()), s.session.getPrnSize());
}
