// The offline model transport ("model://<model name>"), alone and behind the
// exported functions.
#include "src/com/Connection.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/com/io/TavModelConnectionIo.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_io.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tavrel::TavModelConnectionIo;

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
    EXPECT_TRUE(io.ioIsOpen());
    EXPECT_EQ(io.ioSupportedFeatures(), 256);
    EXPECT_EQ(io.ioGetSynchroMode(), 0);
    for (const unsigned short session : {0, 1, 4, 65535})
        EXPECT_EQ(io.ioReservePrinter(session, 0, false), 4);
    EXPECT_EQ(io.ioReservePrinter(7, 60000, true), 4);

    // No byte goes anywhere.
    char reply[64] = {};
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
    EXPECT_EQ(tavrel_reserve(ctx, 0, 1000), 4);
    EXPECT_EQ(tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 1000), -1);
    tavrel_close(ctx);
}

} // namespace
