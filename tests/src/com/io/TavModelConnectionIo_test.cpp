// The offline model transport ("model://<model name>"), alone and behind the
// exported functions: the names that find a model, and a name that finds
// none, which opens all the same and fails only when a job is built.
#include "src/com/Connection.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/com/io/TavModelConnectionIo.h"
#include "src/utils/FileUtils.h"
#include "support/BitmapFiles.h"
#include "support/TestSupport.h"
#include "tavrel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using tavrel::TavModelConnectionIo;

// The model transport takes its model and mark from the name alone. ioClose leaves it open. Every
// reserve below answers 4 whatever session, time-out or flag it gets, and every send, write and
// read answers -1.
TEST(TavModelConnectionIo, StandsForAModelWithoutAnyPrinter)
{
    TavModelConnectionIo io("model://Tavrel Norvane");
    EXPECT_EQ(io.model(), TAVREL_MODEL_TAVREL_NORVANE);
    EXPECT_EQ(io.mark(), TAVREL_MARK_TAVREL);
    EXPECT_EQ(io.name(), "model://Tavrel Norvane");
    EXPECT_EQ(io.linkType(), 4);
    EXPECT_TRUE(io.ioOpen());
    EXPECT_TRUE(io.ioIsOpen());
    io.ioClose();
    // Closing changes nothing: ioIsOpen stays true after ioClose.
    EXPECT_TRUE(io.ioIsOpen());
    EXPECT_EQ(io.ioSupportedFeatures(), 256);
    EXPECT_EQ(io.ioGetSynchroMode(), 0);
    // The sessions cover zero, one, a middle value and the largest unsigned short, and each gets
    // the same answer.
    for (const unsigned short session : {0, 1, 4, 65535})
        EXPECT_EQ(io.ioReservePrinter(session, 0, false), 4);
    EXPECT_EQ(io.ioReservePrinter(7, 60000, true), 4);

    // No byte goes anywhere.
    char reply[64] = {};
    // With no printer behind the transport, each exchange fails at once with -1 and leaves the
    // reply buffer untouched.
    EXPECT_EQ(io.ioSendCommand("Rok", reply, sizeof reply, 1000), -1);
    EXPECT_EQ(io.ioWrite("x", 1, 1000), -1);
    EXPECT_EQ(io.ioRead(reply, sizeof reply, 1000), -1);
}

TEST(TavModelConnectionIo, TheModelNameKeepsItsQuery)
{
    // The whole text after "model://" is the name: with a query it names no model.
    TavModelConnectionIo io("model://Tavrel Norvane?type=tavrel");
    EXPECT_EQ(io.model(), TAVREL_MODEL_INVALID); // asks the printer, which fails
    EXPECT_EQ(io.mark(), TAVREL_MARK_INVALID);
    // An empty name after the scheme also finds no model.
    EXPECT_EQ(TavModelConnectionIo("model://").model(), TAVREL_MODEL_INVALID);
}

TEST(TavModelConnectionIo, BuiltForModelUrisOnly)
{
    auto io = tavrel::TavConnectionIo::build("model://Tavrel Oket");
    ASSERT_NE(io, nullptr);
    ASSERT_NE(dynamic_cast<TavModelConnectionIo*>(io.get()), nullptr);
    EXPECT_EQ(io->model(), TAVREL_MODEL_TAVREL_OKET);
    EXPECT_EQ(dynamic_cast<TavModelConnectionIo*>(tavrel::TavConnectionIo::build("MODEL://Tavrel Oket").get()),
              nullptr);
}

TEST(TavModelConnectionIo, TheNamesThatFindAModel)
{
    const struct {
        const char* name;
        tavrel_model_e model;
    } cases[] = {
        {"model://Tavrel Norvane 2", TAVREL_MODEL_TAVREL_NORVANE_2},
        {"model://tAVREL nORVANE 2", TAVREL_MODEL_TAVREL_NORVANE_2},
        {"model://Tavrel Card Printer Tavrel Norvane 2", TAVREL_MODEL_TAVREL_NORVANE_2}, // manufacturer first
        {"model://Norvane 2", TAVREL_MODEL_TAVREL_NORVANE_2},                            // without the mark
        {"model://HelmRidge Tramble", TAVREL_MODEL_HELMRIDGE_TRAMBLE},
        {"model://Tavrel Norvan 2", TAVREL_MODEL_INVALID},
        {"model://Tavrel Norvane 2 ", TAVREL_MODEL_INVALID},
        {"model://Tavrel Norvane 2?type=tavrel", TAVREL_MODEL_INVALID},
    };
    // tavrel_open succeeds for every name, including those that find no model. The match ignores
    // letter case and accepts the manufacturer in front or no mark, but a misspelling, a trailing
    // blank or a query gives TAVREL_MODEL_INVALID.
    for (const auto& c : cases) {
        tavrel_t* ctx = tavrel_open(c.name);
        ASSERT_NE(ctx, nullptr) << c.name << ": every model name opens";
        EXPECT_EQ(tavrel_get_model(ctx), c.model) << c.name;
        tavrel_close(ctx);
    }
}

TEST(TavModelConnectionIo, AnUnknownModelFailsOnlyWhenTheJobIsBuilt)
{
    tavtest::TempDir dir;
    // The image is a 1016 by 648 bitmap at 24 bits per pixel; the same bytes go to the front from
    // memory and to the back from a file.
    const std::string card = tavtest::bmpFile(1016, 648, 24, tavtest::bmpRows(1016, 648, 24, 3));
    const std::string back = dir.file("back.bmp");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(back, card));
    tavrel_t* ctx = tavrel_open("model://Tavrel Norvan 2");
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(tavrel_print_init(ctx), 0);
    EXPECT_EQ(tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, card.data(), card.size()), 0);
    // The front image is taken, but the back is refused, so the failure shows only when the job's
    // size or file is built.
    EXPECT_EQ(tavrel_print_set_imagep(ctx, TAVREL_FACE_BACK, back.c_str()), -1) << "no two-sided job on model 0";
    EXPECT_EQ(tavrel_print_get_prn_size(ctx), TAVREL_RC_PRINT_EUNKNOWNRIBBON);
    EXPECT_EQ(tavrel_print_to_file(ctx, dir.file("card.prn").c_str()), TAVREL_RC_PRINT_EUNKNOWNRIBBON);
    tavrel_close(ctx);
}

TEST(TavModelConnectionIo, ThroughTheExportedFunctions)
{
    tavrel_t* ctx = tavrel_open("model://Tavrel Norvane");
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(tavrel_get_model(ctx), TAVREL_MODEL_TAVREL_NORVANE);
    EXPECT_EQ(tavrel_get_mark(ctx), TAVREL_MARK_TAVREL);
    char reply[64] = {};
    // Commands fail as they should: no session is pretended, nothing is sent.
    EXPECT_EQ(tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 1000), -1);
    EXPECT_EQ(tavrel_writet(ctx, "data", 4, 1000), -1);
    // Reserving answers 4 here too, yet the command after it still fails, so a reserve grants no
    // session.
    EXPECT_EQ(tavrel_reserve(ctx, 0, 1000), 4);
    EXPECT_EQ(tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 1000), -1);
    tavrel_close(ctx);
}

} // namespace
