// The in-memory PRN container and the caller's-buffer container, as the
// raster processor's sink.
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "src/print/PrnFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int write(tavrel::PrnFile& prn, std::string bytes, unsigned int* written)
{
    return prn.Write(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()), written);
}

std::string content(const tavrel::PrnFile& prn)
{
    return std::string(reinterpret_cast<const char*>(prn.constData()), prn.size());
}

} // namespace

TEST(PrnFile, AppendsEveryByte)
{
    tavrel::PrnFile prn;
    EXPECT_TRUE(prn.isEmpty());
    EXPECT_EQ(prn.size(), 0u);
    unsigned int written = 99;
    EXPECT_EQ(write(prn, std::string("\x1bPcla;1\r\0", 9), &written), 0);
    EXPECT_EQ(written, 9u);
    EXPECT_EQ(prn.Write(nullptr, 0, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(write(prn, "<END>", &written), 0);
    EXPECT_FALSE(prn.isEmpty());
    EXPECT_EQ(content(prn), std::string("\x1bPcla;1\r\0<END>", 14));

    // Refusals change nothing.
    EXPECT_EQ(write(prn, "x", nullptr), 1);
    EXPECT_EQ(prn.Write(nullptr, 3, &written), 1);
    EXPECT_EQ(prn.size(), 14u);

    // Through the processor's card writer: one Write per flush.
    tavprn::processor::raw::output::BufferedOutputWriter writer(32);
    writer.setWriter(&prn);
    std::string card = "card";
    writer.write(nullptr, card.data(), 4);
    EXPECT_EQ(writer.flush(nullptr), 0);
    EXPECT_EQ(content(prn).substr(14), "card");
}

TEST(PrnFile, CallerBufferTakesOneWholeWriteThatFits)
{
    char buffer[8];
    std::memset(buffer, '-', sizeof buffer);
    unsigned int written = 0;
    tavrel::PrnBuffer tooSmall(buffer, 4);
    EXPECT_FALSE(tooSmall.isEmpty());
    EXPECT_EQ(write(tooSmall, "12345", &written), 1);
    EXPECT_EQ(std::string(buffer, 8), "--------");

    tavrel::PrnBuffer exact(buffer, 5);
    EXPECT_EQ(write(exact, "12345", &written), 0);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(std::string(buffer, 8), "12345---");
    EXPECT_EQ(write(exact, "ab", &written), 0); // each call starts at the buffer's start
    EXPECT_EQ(std::string(buffer, 8), "ab345---");
    EXPECT_EQ(write(exact, "ab", nullptr), 1);

    tavrel::PrnBuffer none(nullptr, 8);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(write(none, "ab", &written), 1);
    tavrel::PrnBuffer zero(buffer, 0);
    EXPECT_EQ(write(zero, "", &written), 1);
}
