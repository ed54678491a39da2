// Status records: the flag tables, the three readers (binary frame, hex text,
// text form), the Vostral translation and the predicates.
#include "src/com/HardwareStatus.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using tavrel::HardwareStatus;
using tavrel::TavHwStatus;

namespace {

// Casts any int to a flag id without a range check, so the tests can also pass ids the tables do
// not hold, such as 300 or -1.
tavrel_flag_e F(int id)
{
    return static_cast<tavrel_flag_e>(id);
}

// Most significant byte first, so 0xE0000001 becomes the bytes E0 00 00 01, the order in which
// setData reads a word.
std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A frame as a printer sends it: words, session, `extensions` extension words.
std::string frame(uint32_t cfg, uint32_t inf, uint32_t war, uint32_t err, uint16_t sid, int extensions,
                  uint32_t exBase = 0xE0000001)
{
    // Layout: byte 0 is 16, then four words in bytes 1 to 16, a session length byte 2 at offset 17
    // and the session in bytes 18 and 19. That makes 20 bytes, and each extension adds 5 (a length
    // byte 4 and a word), so four extensions give 40 bytes.
    std::string f(1, '\x10');
    f += be32(cfg) + be32(inf) + be32(war) + be32(err);
    f += '\x02';
    // The session goes high byte first, so 0x1234 becomes 12 34.
    f += static_cast<char>(sid >> 8);
    f += static_cast<char>(sid & 0xFF);
    for (int k = 0; k < extensions; ++k)
        f += '\x04' + be32(exBase + static_cast<uint32_t>(k));
    return f;
}

// Starts from a default status and turns on each id through the flag table; ids the table lacks
// leave it unchanged.
TavHwStatus with(std::initializer_list<int> flags)
{
    TavHwStatus s;
    for (int id : flags)
        s.set(F(id), true);
    return s;
}

} // namespace

// Each of the 256 flag ids must own exactly one bit of one word, and none may sit in the ESV word.
// The spot cases pin where each run of ids lands.
TEST(FlagTable, EveryBitHasOneIdAndTheRunsLandWhereExpected)
{
    const auto& table = tavrel::flagTable();
    ASSERT_EQ(table.size(), 256u);
    // The key is the getter plus the mask, so the same bit number in two different words is not
    // counted as a clash.
    std::set<std::pair<uint32_t (*)(const HardwareStatus&), uint32_t>> seen;
    for (const auto& [id, desc] : table) {
        EXPECT_EQ(__builtin_popcount(desc.mask), 1) << id;
        EXPECT_NE(desc.word, &tavrel::_get_esv) << id;
        EXPECT_TRUE(seen.insert({desc.word, desc.mask}).second) << "bit used twice by " << id;
    }
    // Bits count from the least significant bit: id 0 is CFG bit 31, mask 0x80000000, and id 31 is
    // CFG bit 0, mask 1.
    struct Case {
        int id;
        uint32_t (*word)(const HardwareStatus&);
        int bit;
    } cases[] = {
        {0, tavrel::_get_cfg, 31},   {14, tavrel::_get_cfg, 17},  {31, tavrel::_get_cfg, 0},
        {32, tavrel::_get_ex1, 31},  {43, tavrel::_get_ex1, 19},  {44, tavrel::_get_ex1, 9},
        {51, tavrel::_get_ex4, 31},  {52, tavrel::_get_inf, 31},  {82, tavrel::_get_inf, 1},
        {84, tavrel::_get_war, 9},   {85, tavrel::_get_ex1, 23},  {103, tavrel::_get_ex1, 0},
        {123, tavrel::_get_ex2, 0},  {150, tavrel::_get_ex4, 29}, {159, tavrel::_get_war, 20},
        {170, tavrel::_get_war, 0},  {181, tavrel::_get_err, 27}, {203, tavrel::_get_err, 0},
        {209, tavrel::_get_war, 29}, {219, tavrel::_get_war, 1},  {226, tavrel::_get_err, 1},
        {227, tavrel::_get_ex4, 30}, {255, tavrel::_get_ex4, 0},
    };
    for (const Case& c : cases) {
        const tavrel::FlagDesc& d = table.at(F(c.id));
        EXPECT_EQ(d.word, c.word) << c.id;
        EXPECT_EQ(d.mask, uint32_t{1} << c.bit) << c.id;
    }

    // The seven ESV ids are 256 to 262, and id 256 + n maps to bit n of the ESV word.
    const auto& esv = tavrel::esvFlagTable();
    ASSERT_EQ(esv.size(), 7u);
    for (int n = 0; n < 7; ++n) {
        const tavrel::FlagDesc& d = esv.at(static_cast<tavrel_esv_flag_e>(256 + n));
        EXPECT_EQ(d.word, &tavrel::_get_esv);
        EXPECT_EQ(d.mask, uint32_t{1} << n);
    }
}

TEST(FlagTable, IsOnAndSetGoThroughTheDescriptorsAndIgnoreUnknownIds)
{
    TavHwStatus s;
    // Id 181 is ERR bit 27, so ERR becomes 0x08000000 and no other word changes.
    s.set(TAVREL_FLAG_ERR_27, true); // id 181
    EXPECT_EQ(s.word(HardwareStatus::ERR), 1u << 27);
    EXPECT_TRUE(s.isOn(F(181)));
    EXPECT_FALSE(s.isOn(F(180)));
    s.set(F(181), false);
    EXPECT_EQ(s.word(HardwareStatus::ERR), 0u);

    // The ESV overload writes the ESV word; UNREACHABLE lands on bit 4.
    s.set(TAVREL_ESV_FLAG_UNREACHABLE, true);
    EXPECT_EQ(s.word(HardwareStatus::ESV), 1u << 4);
    EXPECT_TRUE(s.isOn(TAVREL_ESV_FLAG_UNREACHABLE));

    // Each id below is missing from the table it goes through: 300 and -1 are out of range, 257 is
    // an ESV id, 5 passed as an ESV id is a plain flag id, and 263 is past the seven ESV entries.
    // The status must stay equal to this copy.
    const TavHwStatus before = s;
    s.set(F(300), true);
    s.set(F(-1), true);
    s.set(F(257), true); // an ESV id through the flag table
    s.set(static_cast<tavrel_esv_flag_e>(5), true); // a flag id through the ESV table
    s.set(static_cast<tavrel_esv_flag_e>(263), true);
    EXPECT_EQ(s, before);
    EXPECT_FALSE(s.isOn(F(300)));
    EXPECT_FALSE(s.isOn(F(260)));
    EXPECT_FALSE(s.isOn(static_cast<tavrel_esv_flag_e>(4)));
}

// Extensions are read only while a whole five-byte extension is present. Trailing bytes past the
// fourth are ignored.
TEST(TavHwStatusFrame, ReadsWordsSessionAndWholeExtensionsOnly)
{
    struct Case {
        std::string data;
        bool ok;
        uint32_t ex1, ex2, ex3, ex4;
    } cases[] = {
        {frame(1, 2, 3, 4, 0x1234, 0), true, 0, 0, 0, 0},                                // exactly 20 bytes
        {frame(1, 2, 3, 4, 0x1234, 2), true, 0xE0000001, 0xE0000002, 0, 0},             // 30 bytes
        {frame(1, 2, 3, 4, 0x1234, 3).substr(0, 33), true, 0xE0000001, 0xE0000002, 0, 0}, // third cut
        {frame(1, 2, 3, 4, 0x1234, 4), true, 0xE0000001, 0xE0000002, 0xE0000003, 0xE0000004},
        {frame(1, 2, 3, 4, 0x1234, 4) + "junk", true, 0xE0000001, 0xE0000002, 0xE0000003, 0xE0000004},
    };
    for (const Case& c : cases) {
        TavHwStatus s;
        // EX3 is preset to 77, so a frame with fewer than three extensions has to clear it; the
        // expected EX3 there is 0.
        s.setWord(HardwareStatus::EX3, 77);
        ASSERT_EQ(s.setData(c.data.data(), c.data.size()), c.ok) << c.data.size();
        EXPECT_EQ(s.word(HardwareStatus::CFG), 1u);
        EXPECT_EQ(s.word(HardwareStatus::INF), 2u);
        EXPECT_EQ(s.word(HardwareStatus::WAR), 3u);
        EXPECT_EQ(s.word(HardwareStatus::ERR), 4u);
        EXPECT_EQ(s.session(), 0x1234);
        // The count reads 4 after any accepted frame, even one with no extension bytes.
        EXPECT_EQ(s.extensionCount(), 4u);
        EXPECT_EQ(s.word(HardwareStatus::EX1), c.ex1) << c.data.size();
        EXPECT_EQ(s.word(HardwareStatus::EX2), c.ex2) << c.data.size();
        EXPECT_EQ(s.word(HardwareStatus::EX3), c.ex3) << c.data.size();
        EXPECT_EQ(s.word(HardwareStatus::EX4), c.ex4) << c.data.size();
    }
    // With a count of 4, toString(false) prints all eight words as 64 hex digits and no session.
    // The missing extensions show as zeros.
    TavHwStatus s;
    const std::string twenty = frame(0xDEADBEEF, 0, 0, 0x80000000, 7, 0);
    ASSERT_TRUE(s.setData(twenty.data(), twenty.size()));
    EXPECT_EQ(s.toString(false), "DEADBEEF00000000000000008000000000000000000000000000000000000000");
}

TEST(TavHwStatusFrame, MalformedFramesAreRefusedAndChangeWhatTheRulesSay)
{
    // The old status has one extension (0xAAAAAAAA) and session 9, so what a refused frame leaves
    // behind can be seen.
    TavHwStatus old;
    ASSERT_TRUE(old.setString("11111111222222223333333344444444AAAAAAAA:9"));

    const std::string good = frame(1, 2, 3, 4, 0x55, 4);
    std::string badLength = good;
    badLength[0] = 15;
    std::string badSession = good;
    // A session length other than 2 is found only after the four words are copied. The frame is
    // still refused, but the new words stay in place.
    badSession[17] = 3;
    struct Case {
        const char* name;
        std::string data;
        bool wordsChange;
    } cases[] = {
        {"first byte not 16", badLength, false},
        {"19 bytes", good.substr(0, 19), false},
        {"1 byte", good.substr(0, 1), false},
        {"session length 3", badSession, true},
    };
    for (const Case& c : cases) {
        TavHwStatus s = old;
        EXPECT_FALSE(s.setData(c.data.data(), c.data.size())) << c.name;
        EXPECT_EQ(s.word(HardwareStatus::CFG), c.wordsChange ? 1u : 0x11111111u) << c.name;
        EXPECT_EQ(s.word(HardwareStatus::ERR), c.wordsChange ? 4u : 0x44444444u) << c.name;
        // The session, extensions and count always keep their old values.
        EXPECT_EQ(s.session(), 9) << c.name;
        EXPECT_EQ(s.word(HardwareStatus::EX1), 0xAAAAAAAAu) << c.name;
        EXPECT_EQ(s.extensionCount(), 1u) << c.name;
    }
    TavHwStatus s = old;
    // A null pointer or a zero size is refused before anything is written.
    EXPECT_FALSE(s.setData(nullptr, 20));
    EXPECT_FALSE(s.setData(good.data(), 0));
    EXPECT_EQ(s, old);
}

TEST(TavHwStatusFrame, BadExtensionLengthEndsTheExtensionsAndIsLogged)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("log");
    // The log path and level are set in a child process, so the test process keeps its own log
    // settings. Each nonzero return code marks a different failed check.
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        std::string f = frame(1, 2, 3, 4, 5, 4).substr(0, 40);
        // Offset 25 is the length byte of the second extension (20 + 5). A length of 3 stops the
        // reading there, so only EX1 is copied and EX2 reads 0.
        f[25] = 3;
        TavHwStatus s;
        if (!s.setData(f.data(), f.size()))
            return 1;
        if (s.word(HardwareStatus::EX1) != 0xE0000001 || s.word(HardwareStatus::EX2) != 0)
            return 2;
        return 0;
    }));
    const std::string text = tavtest::readAll(log);
    // The log line is matched word for word, spelling included.
    EXPECT_NE(text.find("TavHwStatus::setData: extension 1 as unexpected size of 3 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("TavHwStatus::setData 1 extensions copied"), std::string::npos) << text;
}

TEST(TavHwStatusHex, GroupsOfEightAndUpToFourExtensions)
{
    // Four groups of eight hex digits: CFG 1, INF 2, WAR 3, ERR 0xA.
    const std::string words = "0000000100000002000000030000000A";
    struct Case {
        std::string hex;
        const char* sid;
        bool ok;
        uint32_t count;
        uint32_t ex1, ex4;
        uint16_t session;
    } cases[] = {
        {words.substr(0, 31), "5", false, 9, 9, 9, 9},
        {words, "5", true, 0, 0, 0, 5},
        {words + "FFFFFFFF", "65541", true, 1, 0xFFFFFFFF, 0, 5}, // session kept to 16 bits
        {words + "1", "x", true, 1, 1, 0, 0},
        {words + "00000011000000120000001300000014" + "99999999", "2", true, 4, 0x11, 0x14, 2},
        {words + "  0x1FZZ", "  12", true, 1, 0x1F, 0, 12},
    };
    for (const Case& c : cases) {
        TavHwStatus s;
        // The fields are preset to 9, so a refused input shows they are left alone and an accepted
        // one shows they are overwritten.
        s.setExtensionCount(9);
        s.setWord(HardwareStatus::EX1, 9);
        s.setWord(HardwareStatus::EX4, 9);
        s.setSession(9);
        // Worked cases: 65541 keeps its low 16 bits, giving 5. A trailing one-digit group still
        // counts as an extension. A fifth extension group is ignored. Leading spaces and a 0x
        // prefix are skipped, and reading stops at the first non-hex digit, so "  0x1FZZ" gives
        // 0x1F.
        ASSERT_EQ(s.setDataHex(c.hex.c_str(), c.sid, false), c.ok) << c.hex;
        EXPECT_EQ(s.extensionCount(), c.count) << c.hex;
        EXPECT_EQ(s.word(HardwareStatus::EX1), c.ex1) << c.hex;
        EXPECT_EQ(s.word(HardwareStatus::EX4), c.ex4) << c.hex;
        EXPECT_EQ(s.session(), c.session) << c.hex;
        if (c.ok) {
            EXPECT_EQ(s.word(HardwareStatus::CFG), 1u);
            EXPECT_EQ(s.word(HardwareStatus::ERR), 0xAu);
        }
    }
    // A group is read from its own eight characters, never into the next one.
    TavHwStatus s;
    // "1234567 " stops at the space and gives 0x1234567. "-0000001" is taken as minus one and
    // comes out as 0xFFFFFFFF. "zzzzzzzz" gives 0, with no digit borrowed from the next group.
    ASSERT_TRUE(s.setDataHex("1234567 -0000001 zzzzzzzz00000000", "0", false));
    EXPECT_EQ(s.word(HardwareStatus::CFG), 0x1234567u);
    EXPECT_EQ(s.word(HardwareStatus::INF), 0xFFFFFFFFu);
    EXPECT_EQ(s.word(HardwareStatus::WAR), 0u);
    EXPECT_FALSE(s.setDataHex(nullptr, "0", false));
}

TEST(TavHwStatusText, RoundTripAndRefusals)
{
    // The text form is the eight words as hex, a colon, then the session in decimal.
    const std::string f = frame(0x01020304, 0xA0B0C0D0, 0x00000001, 0xFFFFFFFF, 65535, 4);
    TavHwStatus a;
    ASSERT_TRUE(a.setData(f.data(), f.size()));
    const std::string text = a.toString(true);
    EXPECT_EQ(text, "01020304A0B0C0D000000001FFFFFFFFE0000001E0000002E0000003E0000004:65535");
    TavHwStatus b;
    ASSERT_TRUE(b.setString(text.c_str()));
    EXPECT_EQ(a, b);

    // Lowering the count to 2 drops EX3 and EX4 from the print, leaving six groups (48 digits).
    a.setExtensionCount(2);
    EXPECT_EQ(a.toString(false), "01020304A0B0C0D000000001FFFFFFFFE0000001E0000002");

    TavHwStatus c = b;
    // Refused inputs: 32 digits with no colon, null, and a colon after fewer than 32 digits. None
    // of them changes c.
    EXPECT_FALSE(c.setString("01020304A0B0C0D000000001FFFFFFFF"));
    EXPECT_FALSE(c.setString(nullptr));
    EXPECT_FALSE(c.setString("0102:1"));
    EXPECT_EQ(c, b);
}

TEST(TavHwStatusText, ExportedRecordCarriesWordsAndSession)
{
    // Record fields in order: cfg, inf, war, err, ex1 to ex4, sid. The printed text below follows
    // that order.
    tavrel_status_s in{1, 2, 3, 4, 5, 6, 7, 8, 42};
    TavHwStatus s(in);
    EXPECT_EQ(s.extensionCount(), 4u);
    EXPECT_EQ(s.type(), TAVREL_TYPE_TAVREL);
    EXPECT_EQ(s.toString(true), "0000000100000002000000030000000400000005000000060000000700000008:42");
    tavrel_status_s out{};
    // copyTo returns its target pointer; a null target returns null.
    EXPECT_EQ(s.copyTo(&out), &out);
    EXPECT_EQ(out.ex4, 8u);
    EXPECT_EQ(out.sid, 42);
    EXPECT_EQ(s.copyTo(nullptr), nullptr);
}

TEST(TavHwStatusEquality, ComparesEveryFieldButTheFamily)
{
    TavHwStatus a;
    TavHwStatus b;
    EXPECT_EQ(a, b);
    // An ESV flag, the extension count and the session each make two statuses unequal on their
    // own.
    b.set(TAVREL_ESV_FLAG_ANSWERED, true);
    EXPECT_NE(a, b);
    b = a;
    b.setExtensionCount(3);
    EXPECT_NE(a, b);
    b = a;
    b.setSession(1);
    EXPECT_NE(a, b);
}

// Each raw bit set alone must end up as the listed flags and nothing else. For example, WAR bits
// 29 and 30 both become flag 159, and ERR bit 0 or CFG bit 0 becomes no flag at all.
TEST(TavHwStatusVostral, RawBitsMoveToTheStandardFlags)
{
    struct Case {
        HardwareStatus::Word word;
        int rawBit;
        std::set<int> flags;
    } cases[] = {
        {HardwareStatus::WAR, 29, {159}}, {HardwareStatus::WAR, 30, {159}}, {HardwareStatus::WAR, 24, {157}},
        {HardwareStatus::CFG, 31, {33}},  {HardwareStatus::CFG, 20, {11}},  {HardwareStatus::CFG, 11, {20}},
        {HardwareStatus::CFG, 10, {43}},  {HardwareStatus::CFG, 8, {9}},    {HardwareStatus::INF, 30, {53}},
        {HardwareStatus::INF, 18, {75}},  {HardwareStatus::INF, 13, {88}},  {HardwareStatus::ERR, 24, {184}},
        {HardwareStatus::ERR, 16, {192}}, {HardwareStatus::ERR, 0, {}},     {HardwareStatus::CFG, 0, {}},
    };
    for (const Case& c : cases) {
        TavHwStatus s;
        s.setWord(c.word, uint32_t{1} << c.rawBit);
        // EX2 is filled with ones to show that the translation clears it. Session and count are
        // set to check that they pass through unchanged.
        s.setWord(HardwareStatus::EX2, 0xFFFFFFFF);
        s.setSession(3);
        s.setExtensionCount(2);
        s._trVostralFlags();
        std::set<int> on;
        // Scanning every id from 0 to 255 collects all flags that are on, so any stray bit shows
        // up in the set.
        for (int id = 0; id < 256; ++id)
            if (s.isOn(F(id)))
                on.insert(id);
        EXPECT_EQ(on, c.flags) << c.word << "/" << c.rawBit;
        EXPECT_EQ(s.session(), 3);
        EXPECT_EQ(s.extensionCount(), 2u);
    }
    // Through the hex reader.
    TavHwStatus s;
    // WAR "20000000" is raw bit 29, which becomes flag 159, WAR bit 20. The extension words
    // 0x11111111 and 0x22222222 are cleared, and the count of two groups is kept.
    ASSERT_TRUE(s.setDataHex("000000000000000020000000000000001111111122222222", "0", true));
    EXPECT_EQ(s.word(HardwareStatus::WAR), 1u << 20);
    EXPECT_EQ(s.word(HardwareStatus::EX1), 0u);
    EXPECT_EQ(s.word(HardwareStatus::EX2), 0u);
    EXPECT_EQ(s.extensionCount(), 2u);
}

TEST(TavHwStatusPredicates, FlagsDecideTheStates)
{
    struct Case {
        const char* name;
        TavHwStatus status;
        // Cases: 157 needs action unless one of 53 to 59 (here 55) is on. 173 matters only with
        // 43, and 190 only with 25. 111 with 43 stops readiness without asking for action, as 78
        // does alone.
        bool ready, error, action, printOnError;
    } cases[] = {
        {"empty", with({}), true, false, false, false},
        {"print on error 162", with({162}), false, false, true, true},
        {"user action 152", with({152}), false, false, true, false},
        {"157 without 53-59", with({157}), false, false, true, false},
        {"157 with 55", with({157, 55}), true, false, false, false},
        {"43 with 173", with({43, 173}), false, false, true, false},
        {"173 alone", with({173}), true, false, false, false},
        {"error 181", with({181}), false, true, false, false},
        {"error 201", with({201}), false, true, false, false},
        {"190 alone", with({190}), true, false, false, false},
        {"190 with 25", with({25, 190}), false, true, false, false},
        {"78", with({78}), false, false, false, false},
        {"43 with 111", with({43, 111}), false, false, false, false},
        {"111 alone", with({111}), true, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status.isReadyToPrint(), c.ready) << c.name;
        EXPECT_EQ(c.status.isInErrorState(), c.error) << c.name;
        EXPECT_EQ(c.status.needUserAction(), c.action) << c.name;
        EXPECT_EQ(c.status.isPrintOnError(), c.printOnError) << c.name;
    }
    TavHwStatus s;
    // Session 0 counts as free; session 2 counts as printing.
    EXPECT_TRUE(s.isSessionFree());
    s.setSession(2);
    EXPECT_TRUE(s.isPrinting());
    EXPECT_FALSE(s.isSessionFree());
}

TEST(HardwareStatusBuild, NullConnectionGivesNothing)
{
    // A null connection builds no status, and updateWith refuses it.
    EXPECT_EQ(HardwareStatus::build(nullptr), nullptr);
    TavHwStatus s;
    EXPECT_FALSE(s.updateWith(nullptr));
}
