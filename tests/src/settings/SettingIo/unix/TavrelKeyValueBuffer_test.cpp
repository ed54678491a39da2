// The in-memory key-value table and its flat text form.
#include "src/settings/SettingIo/unix/TavrelKeyValueBuffer.h"

#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <map>

using tavrel::TavrelKeyValueBuffer;

namespace {

using Entries = std::map<std::string, std::string>;

// The entries of a table, read back through its flat text.
Entries entriesOf(const TavrelKeyValueBuffer& kv)
{
    Entries out;
    const std::string text = kv.buffer();
    const char sep = kv.separator();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t k = text.find(sep, pos);
        const std::size_t v = text.find(sep, k + 1);
        out[text.substr(pos, k - pos)] = text.substr(k + 1, v - k - 1);
        pos = v + 1;
    }
    return out;
}

} // namespace

TEST(TavrelKeyValueBuffer, ParsesFlatText)
{
    struct Case {
        std::string text;
        Entries expected;
    } cases[] = {
        {"a\nb\nc\n", {{"a", "b"}}},             // the dangling key c is dropped
        {"k\nv", {}},                            // a value without its line feed
        {"k\n\n", {}},                           // an empty value
        {"\nv\n", {}},                           // an empty key
        {"", {}},
        {"a\n1\na\n2\n", {{"a", "2"}}},          // a later pair wins
        {"a\n1\nb\n2\na\n\n", {{"b", "2"}}},     // a later empty value removes
        {"b\n2\na\n1\n", {{"a", "1"}, {"b", "2"}}},
        {"k\r\n v \n", {{"k\r", " v "}}},        // nothing trimmed
    };
    for (const Case& c : cases) {
        TavrelKeyValueBuffer kv;
        kv.setSeparator('\n');
        kv.setValue("old", "gone");
        kv.setBuffer(c.text);
        EXPECT_EQ(entriesOf(kv), c.expected) << c.text;
    }

    // The default separator is NUL; the text constructor uses it.
    const TavrelKeyValueBuffer nul(std::string("a\0b\0c", 5));
    EXPECT_EQ(nul.separator(), '\0');
    EXPECT_EQ(nul.value("a"), "b");
    EXPECT_FALSE(nul.contains("c"));
    EXPECT_EQ(TavrelKeyValueBuffer("k").size(), 0u); // a literal takes the text constructor, not the flag
}

TEST(TavrelKeyValueBuffer, WritesSortedFlatText)
{
    TavrelKeyValueBuffer kv;
    kv.setSeparator('\n');
    kv.setValue("b", "2");
    kv.setValue("a", "1");
    kv.setValue("B", "x"); // byte order: upper case first
    EXPECT_EQ(kv.buffer(), "B\nx\na\n1\nb\n2\n");

    TavrelKeyValueBuffer again;
    again.setSeparator('\n');
    again.setBuffer(kv.buffer());
    EXPECT_EQ(again.buffer(), kv.buffer());

    TavrelKeyValueBuffer nul;
    nul.setValue("k", "v");
    EXPECT_EQ(nul.buffer(), std::string("k\0v\0", 4));
    EXPECT_EQ(TavrelKeyValueBuffer().buffer(), "");
}

TEST(TavrelKeyValueBuffer, SetValueRemoveAndLookups)
{
    TavrelKeyValueBuffer kv;
    kv.setValue("a", "1");
    kv.setValue("a", "2");
    kv.setValue("", "x"); // empty key: nothing
    EXPECT_EQ(kv.value("a"), "2");
    EXPECT_EQ(kv.size(), 1u);
    EXPECT_EQ(kv.value("missing"), "");
    EXPECT_EQ(kv.value("missing", "fallback"), "fallback");
    EXPECT_EQ(kv.value("a", "fallback"), "2");
    kv.setValue("a", ""); // empty value removes
    EXPECT_FALSE(kv.contains("a"));
    kv.setValue("b", "1");
    EXPECT_TRUE(kv.remove("b"));
    EXPECT_FALSE(kv.remove("b"));
    EXPECT_FALSE(kv.load());
    EXPECT_FALSE(kv.save());
}

TEST(TavrelKeyValueBuffer, ReadOnlyRefusesChangesButNotRemove)
{
    TavrelKeyValueBuffer kv(true);
    kv.setValue("a", "1");
    kv.setBuffer(std::string("a\0" "1\0", 4));
    EXPECT_EQ(kv.size(), 0u);

    // A table filled while writable, then seen read-only through a copy.
    TavrelKeyValueBuffer source;
    source.setValue("a", "1");
    source.setValue("b", "2");
    TavrelKeyValueBuffer copy(true);
    copy = source;
    EXPECT_TRUE(copy.remove("a"));
    EXPECT_EQ(copy.size(), 1u);
}

// A key or value holding the separator would shift every following line of
// the flat text: it is refused with a warning, and nothing else changes.
TEST(TavrelKeyValueBuffer, RefusesTheSeparatorInsideKeysAndValues)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("lib.log");
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        TavrelKeyValueBuffer kv;
        kv.setSeparator('\n');
        kv.setValue("a", "1");
        kv.setValue("name", "x\nGRibbonType\nRC_YMCKO");
        kv.setValue("a", "2\n");
        kv.setValue("k\ney", "v");
        return kv.buffer() == "a\n1\n" ? 0 : 1;
    }));
    const auto lines = tavtest::readLines(log);
    ASSERT_EQ(lines.size(), 3u) << tavtest::readAll(log);
    EXPECT_NE(lines[0].find("W>"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Entry name ignored: its key or value holds the separator"), std::string::npos);
    EXPECT_NE(lines[2].find("Entry k?ey ignored"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("(TavrelKeyValueBuffer:"), std::string::npos) << lines[2];
}

TEST(TavrelKeyValueBuffer, ValueToIntParsesLikeStoi)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"12abc", true, 12},      {"abc", false, 0},          {"99999999999", false, 0}, {" \t-42", true, -42},
        {"+7", true, 7},          {"2147483647", true, 2147483647}, {"2147483648", false, 0},
        {"-2147483648", true, -2147483647 - 1}, {"-2147483649", false, 0}, {"-", false, 0},
        {" ", false, 0},          {"0x10", true, 0},          {"007", true, 7},          {"- 1", false, 0},
        {"99999999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        TavrelKeyValueBuffer kv;
        kv.setValue("k", c.text);
        int out = 555;
        EXPECT_EQ(kv.valueToInt("k", out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 555) << c.text;
    }
    TavrelKeyValueBuffer empty;
    int out = 1;
    EXPECT_FALSE(empty.valueToInt("absent", out));
    EXPECT_EQ(out, 1);
}
