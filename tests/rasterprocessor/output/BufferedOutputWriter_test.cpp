// The card writer against a recording sink: capacity, removal, flushes and
// the sink's failures, and the debug copy of what is flushed.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/PrnLog.h"
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "support/PrnLogCapture.h"
#include "support/RecordingWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using tavprn::alloc::Allocator;
using tavprn::processor::raw::output::BufferedOutputWriter;

namespace {

// Writes through a copy because write takes a non-const pointer; the first argument is passed
// null.
unsigned write(BufferedOutputWriter& w, const std::string& bytes)
{
    std::string copy = bytes;
    return w.write(nullptr, copy.data(), static_cast<unsigned>(copy.size()));
}

// Reads the first size bytes of the writer's block.
std::string content(const BufferedOutputWriter& w, unsigned size)
{
    return std::string(reinterpret_cast<const char*>(w.data()), size);
}

// A sink whose Write throws; flush is expected to catch it and answer 61.
struct ThrowingSink : tavprn::writer::IWriter<unsigned char*> {
    int Write(unsigned char*, unsigned int, unsigned int*) override { throw std::length_error("full"); }
};

} // namespace

TEST(BufferedOutputWriter, ExactlyFullPassesOneMoreByteIsRefused)
{
    tavtest::PrnLogCapture capture(tavprn::log::Error);
    tavtest::RecordingWriter sink;
    BufferedOutputWriter w(10);
    EXPECT_EQ(w.getBufferSize(), 10u);
    // With no sink set, write accepts nothing.
    EXPECT_EQ(write(w, "x"), 0u) << "no sink yet";
    EXPECT_TRUE(w.setWriter(&sink));
    EXPECT_EQ(w.getWriter(), &sink);
    // Exactly the capacity of 10 is accepted.
    EXPECT_EQ(write(w, "0123456789"), 10u);
    // One byte past capacity is refused whole, and the fill stays at 10.
    EXPECT_EQ(write(w, "a"), 0u);
    EXPECT_EQ(w.getFilledBufferSize(), 10u);
    // Null data is refused too.
    EXPECT_EQ(w.write(nullptr, nullptr, 1), 0u);
    const auto lines = capture.lines();
    // The three error lines come from the write without a sink, the overflow and the null data;
    // the second must carry the sizes 10 + 1 against 10.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("ERROR:   [TAVPRN] [RAWPROCESSOR] [BufferedOutputWriter::write] [ERROR - writer:"),
              std::string::npos);
    EXPECT_NE(lines[1].find(" | current size:10 | size to add:1 | max size: 10]"), std::string::npos);

    // A second capacity is refused; the first stays.
    EXPECT_FALSE(w.setBufferSize(20));
    EXPECT_EQ(w.getBufferSize(), 10u);
    EXPECT_EQ(content(w, 10), "0123456789");
}

TEST(BufferedOutputWriter, UnwriteNeedsAByteAfterItsRange)
{
    tavtest::RecordingWriter sink;
    BufferedOutputWriter w(64);
    w.setWriter(&sink);
    ASSERT_EQ(write(w, "abcdefghijklmnopqrst"), 20u);
    struct Case {
        unsigned index, size, answer;
    } refused[] = {{10, 10, 0}, {0, 20, 0}, {5, 0, 0}, {19, 1, 0}, {0xFFFFFFFF, 2, 0}, {2, 0xFFFFFFFF, 0}};
    for (const Case& c : refused)
        EXPECT_EQ(w.unwrite(nullptr, c.index, c.size), c.answer) << c.index << "+" << c.size;
    // Removes "fghijklmno" at 5..14 and moves "pqrst" down; the answer is the count removed.
    EXPECT_EQ(w.unwrite(nullptr, 5, 10), 10u);
    EXPECT_EQ(w.getFilledBufferSize(), 10u);
    EXPECT_EQ(content(w, 10), "abcdepqrst");
    // 0+9 ends at 9, before the last byte at 9 is... kept: only "t" remains.
    EXPECT_EQ(w.unwrite(nullptr, 0, 9), 9u);
    EXPECT_EQ(content(w, 1), "t");

    BufferedOutputWriter noSink(8);
    noSink.setWriter(&sink);
    ASSERT_EQ(write(noSink, "abcd"), 4u);
    // With the sink taken away, unwrite refuses.
    noSink.setWriter(nullptr);
    EXPECT_EQ(noSink.unwrite(nullptr, 0, 1), 0u);
}

TEST(BufferedOutputWriter, FlushSendsTheWholeCardOncePerCall)
{
    tavtest::RecordingWriter sink;
    BufferedOutputWriter w(100);
    // 61 when there is no sink, or nothing written; the sink is never called.
    EXPECT_EQ(w.flush(nullptr), 61) << "no sink";
    w.setWriter(&sink);
    EXPECT_EQ(w.flush(nullptr), 61) << "nothing written";
    EXPECT_EQ(sink.calls(), 0);

    ASSERT_EQ(write(w, "head"), 4u);
    ASSERT_EQ(write(w, std::string("\0data\xff", 6)), 6u);
    EXPECT_EQ(w.flush(nullptr), 0);
    EXPECT_EQ(w.flush(nullptr), 0); // a second copy sends the same bytes
    // Flushing does not empty the buffer: both calls sent the same 10 bytes, the zero byte
    // included.
    EXPECT_EQ(sink.pieces(), (std::vector<std::string>{std::string("head\0data\xff", 10), std::string("head\0data\xff", 10)}));

    // The sink's failures: its own answer, 63 to try again, a short write, an exception.
    sink.answerNext(5, 1);
    // The sink's own non-zero answer, given once, is passed back.
    EXPECT_EQ(w.flush(nullptr), 5);
    sink.answerNext(63, 2);
    // The 63 answer is given twice and passed back both times; the buffer is kept, so the third
    // flush sends it and gets 0.
    EXPECT_EQ(w.flush(nullptr), 63);
    EXPECT_EQ(w.flush(nullptr), 63);
    EXPECT_EQ(w.flush(nullptr), 0);
    sink.reportShortBy(1);
    // A sink that reports one byte fewer than asked makes flush answer 61.
    EXPECT_EQ(w.flush(nullptr), 61);
    ThrowingSink thrower;
    w.setWriter(&thrower);
    // The exception does not leave flush; it answers 61.
    EXPECT_EQ(w.flush(nullptr), 61);

    // Zeroed but kept, then emptied.
    sink.reportShortBy(0);
    sink.clear();
    w.setWriter(&sink);
    // resetBuffer(false) zeroes the bytes but keeps the fill of 10, so ten zero bytes are sent.
    w.resetBuffer(false);
    EXPECT_EQ(w.flush(nullptr), 0);
    EXPECT_EQ(sink.bytes(), std::string(10, '\0'));
    // resetBuffer(true) empties the fill, and the next flush answers 61 as for nothing written.
    w.resetBuffer(true);
    EXPECT_EQ(w.getFilledBufferSize(), 0u);
    EXPECT_EQ(w.flush(nullptr), 61);
}

TEST(BufferedOutputWriter, FlushedBytesReachTheDebugCopy)
{
    tavtest::TempDir dir;
    // The first flag turns on the debug copy, written into the given directory as tavunidrv.prn.
    tavprn::log::PrnLog::setParamters(true, false, dir.path().c_str());
    tavtest::RecordingWriter sink;
    BufferedOutputWriter w(16);
    w.setWriter(&sink);
    write(w, "card");
    sink.answerNext(9, 1);
    EXPECT_EQ(w.flush(nullptr), 9); // copied although the sink refused it
    EXPECT_EQ(w.flush(nullptr), 0);
    // Both flushes are in the copy, the refused one included.
    EXPECT_EQ(tavtest::readAll(dir.file("tavunidrv.prn")), "cardcard");
}

TEST(BufferedOutputWriter, FailedBlockLeavesAWriterThatRefuses)
{
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    // Only the constructor's block allocation fails; failFrom(-1) lifts it at once.
    Allocator::failFrom(0);
    BufferedOutputWriter w(32);
    Allocator::failFrom(-1);
    EXPECT_EQ(capture.linesWith("[BufferedOutputWriter::BufferedOutputWriter] [Constructor failed\tPTR: ").size(), 1u);
    EXPECT_EQ(w.data(), nullptr);
    // The capacity is remembered although no block exists.
    EXPECT_EQ(w.getBufferSize(), 32u);
    tavtest::RecordingWriter sink;
    w.setWriter(&sink);
    EXPECT_EQ(write(w, "x"), 0u);
    EXPECT_EQ(w.flush(nullptr), 61);
    w.resetBuffer(true);
    // The capacity can be had later.
    EXPECT_TRUE(w.setBufferSize(8));
    // The new 8-byte block takes exactly 8.
    EXPECT_EQ(write(w, "12345678"), 8u);
}
