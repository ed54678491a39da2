// Hostile key-value texts and per-printer key-value files: whatever the flat
// text or the file holds, the table keeps no empty key, no empty value and
// nothing holding the separator, writes back a text that reads into the same
// table, and reads numbers only when they fit.
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "src/settings/SettingIo/unix/TavrelKeyValueBuffer.h"
#include "support/HostileInput.h"
#include "support/ReferenceReaders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using tavrel::FileKeyValueBuffer;
using tavrel::TavrelKeyValueBuffer;

namespace {

// These are seed texts for the hostile variants. Each piece is followed by the separator, so the
// seeds cover a normal entry set, `int` bounds and junk, a duplicate key, an empty value, odd
// bytes and a key left dangling without its value.
std::vector<std::string> samples(char sep)
{
    // For example, {"a", "1"} with '\n' gives "a\n1\n". The last seed then adds "dangling" with no
    // separator after it.
    auto join = [sep](const std::vector<std::string>& pieces) {
        std::string out;
        for (const std::string& p : pieces)
            out += p + sep;
        return out;
    };
    return {
        join({"PrinterIsManaged", "1", "srvAddress", "127.0.0.1:9100", "colorProfile", "default.icc"}),
        join({"count", "42", "negative", "-2147483648", "big", "2147483648", "blank", "  +17xyz"}),
        join({"a", "1", "a", "2", "b", "", "c", "3"}),
        join({"key with spaces", "value with = and ;", "\xc3\xa9t\xc3\xa9", "\xff\xfe"}),
        join({"k"}) + "dangling",
    };
}

bool referenceInt(const std::string& text, int& out)
{
    // A missing key reads as the empty text, so an empty text must fail here before the reference
    // reader sees it.
    return !text.empty() && tavtest::reference::tableInt(text, out);
}

void expectSound(const TavrelKeyValueBuffer& table, const std::string& input)
{
    // Three invariants are checked: the size is bounded by the input length, the written text
    // reads back into the same table, and that text alternates non-empty pieces.
    const char sep = table.separator();
    const std::string text = table.buffer();
    // Every entry takes at least 4 bytes of input: key, separator, value, separator.
    ASSERT_LE(table.size() * 4, input.size() + 0);
    // The copy is built writable (`false`), because a read-only table refuses `setBuffer`.
    TavrelKeyValueBuffer again(false);
    again.setSeparator(sep);
    again.setBuffer(text);
    ASSERT_EQ(table.size(), again.size());
    // Reading the written text back must give the same text, so writing is stable after one round.
    ASSERT_EQ(text, again.buffer());
    // The flat text alternates non-empty keys and values without the separator.
    std::size_t pieces = 0, at = 0;
    // Each piece must end at a separator, and none may be empty. So the text ends with a
    // separator, and any leftover bytes fail the `npos` check.
    while (at < text.size()) {
        const std::size_t next = text.find(sep, at);
        ASSERT_NE(std::string::npos, next);
        ASSERT_GT(next, at) << "an empty key or value";
        at = next + 1;
        ++pieces;
    }
    // One piece for the key and one for the value, so an entry count of n means 2n pieces.
    ASSERT_EQ(table.size() * 2, pieces);
}

TEST(TavrelKeyValueBufferHostile, FlatTextsWithEitherSeparator)
{
    // `SCOPED_TRACE` gets the separator as a number, so '\0' shows up readably in failure output.
    for (const char sep : {'\0', '\n'}) {
        SCOPED_TRACE(static_cast<int>(sep));
        tavtest::forEachHostileInput(samples(sep), 12000, [&](const std::string& input) {
            TavrelKeyValueBuffer table(false);
            table.setSeparator(sep);
            table.setBuffer(input);
            expectSound(table, input);

            for (const char* key : {"count", "negative", "big", "blank", "a", "srvAddress"}) {
                // The seeds 12345 and 777 (further down) show that a failed `valueToInt` leaves
                // the output untouched, while a successful one writes the reference's number.
                int value = 12345;
                int expected = 0;
                const bool ok = table.valueToInt(key, value);
                ASSERT_EQ(referenceInt(table.value(key), expected), ok) << key << "=" << table.value(key);
                ASSERT_EQ(ok ? expected : 12345, value);
            }

            // Setting a value that holds the separator changes nothing.
            const std::string before = table.buffer();
            // A separator inside either the value or the key must leave the table unchanged.
            table.setValue("srvAddress", std::string("x") + sep + "y");
            table.setValue(std::string("k") + sep, "v");
            ASSERT_EQ(before, table.buffer());
        });
    }
}

TEST(TavrelKeyValueBufferHostile, NumbersOfAnyText)
{
    const std::vector<std::string> numbers = {"0", "-1", "+17", "  42", "2147483647", "-2147483648", "2147483648",
                                              "-2147483649", "99999999999999999999", "\t-0012abc", "- 1", "+"};
    tavtest::forEachHostileInput(numbers, 20000, [&](const std::string& input) {
        TavrelKeyValueBuffer table(false);
        table.setSeparator('\n');
        // The value is compared with `stored`, not with `input`: an empty input, or one holding
        // '\n', does not survive as the value of "n".
        table.setBuffer("n\n" + input + "\n");
        int value = 777;
        int expected = 0;
        const std::string stored = table.value("n");
        const bool ok = table.valueToInt("n", value);
        ASSERT_EQ(referenceInt(stored, expected), ok) << stored;
        ASSERT_EQ(ok ? expected : 777, value);
    });
}

TEST(FileKeyValueBufferHostile, FilesOfAnyContent)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("settings");
    int saved = 0;
    tavtest::forEachHostileInput(samples('\n'), 300, [&](const std::string& input) {
        {
            // Binary mode and truncation put exactly the input's bytes in the file, with nothing
            // left from a longer earlier input. The inner scope closes the stream before the file
            // is read.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << input;
        }
        FileKeyValueBuffer file(path);
        expectSound(file, input);
        const std::string table = file.buffer();
        // `save` must write exactly the table's flat text, and `load` must read that file back
        // into the same text.
        ASSERT_TRUE(file.save());
        ++saved;
        ASSERT_EQ(table, tavtest::readAll(path));
        ASSERT_TRUE(file.load(true));
        ASSERT_EQ(table, file.buffer());
    });
    // `saved` goes up only after a successful save, so 300 means the callback ran 300 times and no
    // save failed.
    EXPECT_EQ(300, saved);
}

} // namespace
