// The PRN containers: the in-memory ones as the raster processor's sink and
// read back item by item, the caller's buffer and the file.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "src/print/PrnFile.h"
#include "src/utils/FileUtils.h"
#include "support/PrnItemsCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace PrnFile_test {

using namespace std::string_literals;
using tavtest::ParsedItem;

namespace {

// The bytes are taken by value, so data() gives the non-const pointer Write needs without a cast.
int write(tavrel::PrnFile& prn, std::string bytes, unsigned int* written)
{
    return prn.Write(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()), written);
}

// The forwarding reference also accepts a temporary, which lives to the end of the full
// expression, so a call chained onto the result works.
template <typename Prn>
Prn& filled(Prn&& prn, const std::string& bytes)
{
    unsigned int written = 0;
    EXPECT_EQ(write(prn, bytes, &written), 0);
    return prn;
}

std::string content(const tavrel::PrnFile& prn)
{
    return std::string(reinterpret_cast<const char*>(prn.constData()), prn.size());
}

/// Every item, checked as the hostile tests check them.
template <typename Prn>
std::vector<ParsedItem> items(const std::string& bytes)
{
    Prn prn;
    unsigned int written = 0;
    EXPECT_EQ(write(prn, bytes, &written), 0);
    const tavtest::ParsedPrn parsed = tavtest::parseAll(prn);
    EXPECT_EQ(parsed.error, "") << tavtest::shown(bytes);
    return parsed.items;
}

// The first field is true for a text item and false for a data item.
ParsedItem text(const std::string& bytes)
{
    return {true, bytes};
}

ParsedItem data(const std::string& bytes)
{
    return {false, bytes};
}

} // namespace

TEST(PrnFile, AppendsEveryByte)
{
    tavrel::TavPrnFile prn;
    EXPECT_TRUE(prn.isEmpty());
    // written starts at 99 to show that a successful write sets it.
    unsigned int written = 99;
    // The ""s literal keeps the trailing NUL, so 9 bytes are written.
    EXPECT_EQ(write(prn, "\x1bPcla;1\r\0"s, &written), 0);
    EXPECT_EQ(written, 9u);
    // A null pointer with length 0 is accepted and writes nothing.
    EXPECT_EQ(prn.Write(nullptr, 0, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(write(prn, "<END>", &written), 0);
    EXPECT_FALSE(prn.isEmpty());
    EXPECT_EQ(content(prn), "\x1bPcla;1\r\0<END>"s);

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
    // The flushed card follows the 14 bytes written before.
    EXPECT_EQ(content(prn).substr(14), "card");
}

// A card and the document's tail after it take one block, copied into once;
// a document of many cards grows by half again each time.
TEST(PrnFile, ACardAndItsTailTakeOneBlock)
{
    using tavprn::alloc::Allocator;
    // A 4 MiB card.
    const std::string card(std::size_t{4} << 20, 'c');
    tavrel::TavPrnFile prn;
    unsigned int written = 0;
    // failFrom(-1) lets every allocation succeed; attemptsSinceHook then counts the allocations
    // from this point on.
    Allocator::failFrom(-1);
    ASSERT_EQ(write(prn, card, &written), 0);
    ASSERT_EQ(write(prn, std::string(8192, 't'), &written), 0);
    // The card and the 8192-byte tail took a single allocation.
    EXPECT_EQ(Allocator::attemptsSinceHook(), 1);
    for (int copy = 0; copy < 8; ++copy)
        ASSERT_EQ(write(prn, card, &written), 0);
    // Eight more cards need only a few growths in total, which is how a growth by half again each
    // time behaves.
    EXPECT_LE(Allocator::attemptsSinceHook(), 6);
    // Nine cards plus the tail.
    EXPECT_EQ(prn.size(), 9 * card.size() + 8192);
    // The tail sits right after the first card, and the second card follows it.
    EXPECT_EQ(content(prn).substr(card.size(), 8193), std::string(8192, 't') + "c");
}

TEST(PrnFile, AFailedGrowthAnswersOneAndKeepsTheContent)
{
    tavrel::KelPrnFile prn;
    unsigned int written = 7;
    ASSERT_EQ(write(prn, "D,A\n", &written), 0);
    // Past the room the first write made.
    std::string big(std::size_t{1} << 20, 'x');
    // failFrom(0) makes allocations fail from now on; it is reset right after, so later writes
    // allocate normally.
    tavprn::alloc::Allocator::failFrom(0);
    const int result =
        prn.Write(reinterpret_cast<unsigned char*>(big.data()), static_cast<unsigned>(big.size()), &written);
    tavprn::alloc::Allocator::failFrom(-1);
    EXPECT_EQ(result, 1);
    // The failed write leaves written at the 4 bytes the first write set.
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(content(prn), "D,A\n");
}

TEST(PrnFile, EmptyContainers)
{
    tavrel::TavPrnFile tav;
    tavrel::KelPrnFile kel;
    // Both families are driven through the ReadablePrnFile base.
    for (tavrel::ReadablePrnFile* prn : {static_cast<tavrel::ReadablePrnFile*>(&tav), static_cast<tavrel::ReadablePrnFile*>(&kel)}) {
        EXPECT_TRUE(prn->isEmpty());
        EXPECT_EQ(prn->size(), 0u);
        char* t = nullptr;
        char* d = nullptr;
        unsigned long n = 0;
        EXPECT_FALSE(prn->parse(&t, &d, &n));
        EXPECT_EQ(prn->indexOfPcla0(), -1);
    }
}

TEST(PrnFile, ReadsTheItemsOfAMainFamilyStream)
{
    const std::string stream = "\x1bPcla;1\r<HEADER><BINARY Size=3>\x1b\r<</BINARY><END>";
    tavrel::TavPrnFile prn;
    filled(prn, stream);
    char* t = nullptr;
    char* d = nullptr;
    unsigned long n = 0;
    // The first item is the command, read as data: no text pointer, the data pointing at the
    // buffer's start, 8 bytes long, and the read position moved past it.
    ASSERT_TRUE(prn.parse(&t, &d, &n));
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(d, reinterpret_cast<const char*>(prn.constData())) << "items point into the buffer";
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(prn.readPosition(), 8u);

    // The closing tag is skipped, so the block yields only its 3 bytes.
    EXPECT_EQ(items<tavrel::TavPrnFile>(stream),
              (std::vector<ParsedItem>{data("\x1bPcla;1\r"), text("<HEADER>"), data("\x1b\r<"), text("<END>")}));

    // Reading starts again at the first item after a rewind; null outputs are refused.
    prn.rewind();
    // Each null output is refused without moving the position, which stays 0 after the rewind.
    EXPECT_FALSE(prn.parse(nullptr, &d, &n));
    EXPECT_FALSE(prn.parse(&t, nullptr, &n));
    EXPECT_FALSE(prn.parse(&t, &d, nullptr));
    EXPECT_EQ(prn.readPosition(), 0u);
    ASSERT_TRUE(prn.parse(&t, &d, &n));
    EXPECT_EQ(n, 8u);
}

TEST(PrnFile, MainFamilyItemsAndWhereReadingEnds)
{
    struct Case {
        const char* name;
        std::string stream;
        // Items delivered before reading stops; a byte that begins no item ends the reading.
        std::vector<ParsedItem> items; // delivered before the false
    };
    const Case cases[] = {
        {"other first byte", "x<A>", {}},
        {"NUL first", "\0<A>"s, {}},
        {"foreign byte after an item", "<A>\r<B>", {text("<A>")}},
        {"command without CR", "<A>\x1bPcla;1", {text("<A>")}},
        {"command holding ESC", "\x1bPa\x1bPb\r", {data("\x1bPa\x1bPb\r")}},
        {"tag without >", "<A><B", {text("<A>")}},
        {"closing tags are skipped", "</BINARY></BINARY><A></BINARY>", {text("<A>")}},
        {"empty block", "<BINARY Size=0></BINARY><E>", {data(""), text("<E>")}},
        {"block at the very end", "<BINARY Size=2>ab", {data("ab")}},
        {"block holding tags and CR", "<BINARY Size=5><\r>\x1b<</BINARY>", {data("<\r>\x1b<")}},
        {"leading zeros", "<BINARY Size=002>ab</BINARY>", {data("ab")}},
        {"size beyond the bytes left", "<A><BINARY Size=3>ab", {text("<A>")}},
        {"size beyond by far", "<BINARY Size=18446744073709551615>ab", {}},
        {"size overflowing", "<BINARY Size=99999999999999999999999>ab", {}},
        {"empty size", "<BINARY Size=>ab", {}},
        {"negative size", "<BINARY Size=-1>ab", {}},
        {"signed size", "<BINARY Size=+1>ab", {}},
        {"blank before the size", "<BINARY Size= 1>ab", {}},
        {"text after the size", "<BINARY Size=1 >ab", {}},
        {"other tags stay text", "<BINARY><BINARY size=1><MAG Size=2>",
         {text("<BINARY>"), text("<BINARY size=1>"), text("<MAG Size=2>")}},
    };
    // Each case uses a fresh container.
    for (const Case& c : cases)
        EXPECT_EQ(items<tavrel::TavPrnFile>(c.stream), c.items) << c.name;
}

TEST(PrnFile, SecondFamilyItemsAndWhereReadingEnds)
{
    struct Case {
        const char* name;
        std::string stream;
        std::vector<ParsedItem> items;
    };
    const Case cases[] = {
        {"checkpoint line", "D,CARD_BEGIN\n", {text("CARD_BEGIN")}},
        {"separator not checked", "D;A\nB|2|ab\n", {text("A"), data("ab")}},
        {"empty line and block", "D,\nB,0,\n", {text(""), data("")}},
        {"panel prefix dropped", "B,7,Db7,xyz\n", {data("xyz")}},
        {"four bytes kept whole", "B,4,Db7,\n", {data("Db7,")}},
        {"prefix needs its comma", "B,7,Db7;xyz\n", {data("Db7;xyz")}},
        {"trailing byte not checked", "B,2,ab?D,E\n", {data("ab"), text("E")}},
        {"block holding LF", "B,3,\n\n\n\n", {data("\n\n\n")}},
        {"line without LF", "D,A\nD,B", {text("A")}},
        {"letter alone", "D", {}},
        {"block letter alone", "B", {}},
        {"no digits", "B,,\n", {}},
        {"no separator after the size", "B,12", {}},
        {"missing trailing byte", "B,2,ab", {}},
        {"size beyond the bytes left", "D,A\nB,9,ab\n", {text("A")}},
        {"size overflowing", "B,99999999999999999999999,ab\n", {}},
        {"size at the 64-bit limit", "B,18446744073709551615,ab\n", {}},
        {"other first byte", "d,A\n", {}},
        {"foreign byte after an item", "D,A\n\nD,B\n", {text("A")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(items<tavrel::KelPrnFile>(c.stream), c.items) << c.name;
}

// The search starts at size minus 9 and walks backwards. "x"+cmd is 9 bytes long, so only index 0
// is tried and it holds 'x', giving -1. cmd+"x" finds the command at 0. In the twice case the
// second command starts at 8 + 3 = 11.
TEST(PrnFile, ClaimReleaseIsSearchedBackwardsFromSizeMinusNine)
{
    const std::string cmd = "\x1bPcla;0\r";
    struct Case {
        const char* name;
        std::string stream;
        int index;
    };
    const Case cases[] = {
        {"shorter than nine bytes", cmd, -1},
        {"the command as the last eight bytes", "x" + cmd, -1},
        {"one byte after it", cmd + "x", 0},
        {"twice: the second", cmd + "<A>" + cmd + "<END>", 11},
        {"a claim of another kind", "\x1bPcla;1\r<END>", -1},
        {"only ESC bytes", std::string(64, '\x1b'), -1},
        {"cut short", "\x1bPcla;0" + std::string("<END>xx"), -1},
    };
    for (const Case& c : cases) {
        // A temporary container is filled and queried in one expression.
        EXPECT_EQ(filled(tavrel::TavPrnFile(), c.stream).indexOfPcla0(), c.index) << c.name;
        EXPECT_EQ(tavtest::reference::indexOfPcla0(c.stream), c.index) << c.name;
        // The second family never searches, so it answers -1 for every stream.
        EXPECT_EQ(filled(tavrel::KelPrnFile(), c.stream).indexOfPcla0(), -1) << c.name;
    }
}

// A stream of 2 GiB or more: the command is found where its position is an
// int, and none is answered past that. The stream is address space only: the
// search reads the pages near its end.
TEST(PrnFile, ClaimReleaseInAStreamPastTwoGibibytes)
{
    // 2 GiB plus one page, mapped without reserving memory: untouched pages cost nothing.
    const std::size_t size = (std::size_t{1} << 31) + 4096;
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(at, MAP_FAILED);
    auto* bytes = static_cast<char*>(at);
    const std::string command = "\x1bPcla;0\r";
    // INT_MAX - 100 still fits in an int, so the command there is found.
    const std::size_t below = INT_MAX - 100;
    command.copy(bytes + below, command.size());
    EXPECT_EQ(tavrel::prn::indexOfPcla0(std::string_view(bytes, size)), static_cast<int>(below));
    // The first command stays in place, yet the answer is -1: searching from the end meets this
    // command first, and its position is past INT_MAX.
    command.copy(bytes + size - 100, command.size());
    EXPECT_EQ(tavrel::prn::indexOfPcla0(std::string_view(bytes, size)), -1) << "past INT_MAX";
    ::munmap(at, size);
}

TEST(PrnFile, CallerBufferTakesOneWholeWriteThatFits)
{
    char buffer[8];
    std::memset(buffer, '-', sizeof buffer);
    unsigned int written = 0;
    // A capacity of 4 refuses a 5-byte write and touches no byte of the buffer.
    tavrel::PrnBuffer tooSmall(buffer, 4);
    EXPECT_FALSE(tooSmall.isEmpty());
    EXPECT_EQ(write(tooSmall, "12345", &written), 1);
    EXPECT_EQ(std::string(buffer, 8), "--------");

    tavrel::PrnBuffer exact(buffer, 5);
    EXPECT_EQ(write(exact, "12345", &written), 0);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(std::string(buffer, 8), "12345---");
    // Each write starts again at the buffer's start and overwrites only as many bytes as it
    // brings.
    EXPECT_EQ(write(exact, "ab", &written), 0); // each call starts at the buffer's start
    EXPECT_EQ(std::string(buffer, 8), "ab345---");
    // A null written pointer is refused here too.
    EXPECT_EQ(write(exact, "ab", nullptr), 1);
    char* t = nullptr;
    char* d = nullptr;
    unsigned long n = 0;
    // The caller's buffer cannot be read as items and never finds the command.
    EXPECT_FALSE(exact.parse(&t, &d, &n));
    EXPECT_EQ(exact.indexOfPcla0(), -1);

    // A null buffer counts as empty and refuses writes; a zero capacity refuses even an empty
    // write.
    tavrel::PrnBuffer none(nullptr, 8);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(write(none, "ab", &written), 1);
    tavrel::PrnBuffer zero(buffer, 0);
    EXPECT_EQ(write(zero, "", &written), 1);
}

TEST(PrnFile, WholeCopyIntoAnotherContainer)
{
    const std::string prnBytes = "\x1bPcla;1\r<A>\x1bPcla;0\r<END>";
    tavrel::TavPrnFile job;
    filled(job, prnBytes);

    std::string buffer(prnBytes.size(), '-');
    tavrel::PrnBuffer smaller(buffer.data(), prnBytes.size() - 1);
    // A buffer one byte short refuses the whole copy and is left untouched.
    EXPECT_EQ(smaller.Write(job), 1);
    EXPECT_EQ(buffer, std::string(prnBytes.size(), '-'));
    tavrel::PrnBuffer exact(buffer.data(), prnBytes.size());
    EXPECT_EQ(exact.Write(job), 0);
    EXPECT_EQ(buffer, prnBytes);

    tavrel::KelPrnFile copy;
    // The second family accepts a copy of a main-family container; copying an empty container
    // succeeds and adds nothing.
    EXPECT_EQ(copy.Write(job), 0);
    EXPECT_EQ(copy.Write(tavrel::TavPrnFile()), 0);
    EXPECT_EQ(content(copy), prnBytes);
}

TEST(PrnFile, DiskFileReplacesTheFileWholeAndReportsFailures)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("job.prn");
    ASSERT_TRUE(tavrel::FileUtils::writeFile(path, "an older, longer job"));
    tavrel::TavPrnFile job;
    filled(job, "<A>\x1bPcla;0\r<END>");
    {
        tavrel::PrnDiskFile file(path);
        // The file counts as empty until this object has written to it, whatever the file held
        // before.
        EXPECT_TRUE(file.isEmpty());
        EXPECT_EQ(tavtest::readAll(path), "an older, longer job") << "kept until a PRN replaces it";
        EXPECT_EQ(file.Write(job), 0);
        EXPECT_FALSE(file.isEmpty());
        EXPECT_EQ(tavtest::readAll(path), content(job)) << "written through at once";
        unsigned int written = 0;
        // A null written pointer is refused before the file is touched.
        EXPECT_EQ(write(file, "<X>", nullptr), 1);
        EXPECT_EQ(write(file, "<X>", &written), 0);
        EXPECT_EQ(tavtest::readAll(path), "<X>") << "each write is the whole file";
        char* t = nullptr;
        char* d = nullptr;
        unsigned long n = 0;
        // A disk file cannot be read as items.
        EXPECT_FALSE(file.parse(&t, &d, &n));
    }
    // Destroying the object leaves the last write on disk.
    EXPECT_EQ(tavtest::readAll(path), "<X>");

    tavrel::PrnDiskFile missing(dir.file("no/such/folder/job.prn"));
    EXPECT_TRUE(missing.isEmpty());
    // A path inside a folder that does not exist cannot be written and answers 1.
    EXPECT_EQ(missing.Write(job), 1);

    // A device is no file to replace.
    tavrel::PrnDiskFile full("/dev/full");
    EXPECT_EQ(full.Write(job), 1);
    unsigned int written = 0;
    EXPECT_EQ(write(full, "x", &written), 1);
}

} // namespace PrnFile_test
