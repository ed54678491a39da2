// The per-model settings tables: their sizes, the rules every entry follows,
// the association of models with tables, what ByModel answers, toMap and
// merge, and statements about single models checked one by one.
#include "src/settings/AllSettings.h"
#include "src/settings/ModelSettings.h"
#include "src/settings/OverlayImages.h"
#include "src/settings/SettingsUtils.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <list>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using tavrel::AllSettings;
using tavrel::Setting;
using tavrel::SettingsTable;
using namespace tavrel::modelsettings;

namespace {

// Turns a name into its key and records a failure for a name the catalogue does not know. It still
// returns Unknown, so the find that follows misses rather than crashing.
tavsettings_key_e key(const std::string& name)
{
    const tavsettings_key_e k = tavrel::SettingsUtils::keyFromString(name);
    EXPECT_NE(k, TAVSETTINGS_KEY_Unknown) << name;
    return k;
}

// Takes a plain int so tests can ask for model numbers outside the enumeration, such as -1 or 52.
const SettingsTable& byModel(int model)
{
    return AllSettings::ByModel(static_cast<tavrel_model_e>(model));
}

// at throws std::out_of_range for a key that is not in the catalogue.
const Setting& master(tavsettings_key_e k)
{
    return AllSettings::Get().at(k);
}

// Every field a record holds, the constant default by address.
void expectSameRecord(const Setting& a, const Setting& b, const std::string& where)
{
    // Failures inside the helper carry the caller's label.
    SCOPED_TRACE(where);
    EXPECT_EQ(a.GetKey(), b.GetKey());
    EXPECT_EQ(a.IsPrnOption(), b.IsPrnOption());
    EXPECT_EQ(a.GetConnectors(), b.GetConnectors());
    EXPECT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(a.GetDefaultStringValue(), b.GetDefaultStringValue());
    // Both records must either carry a constant default or fall back to their string buffer.
    EXPECT_EQ(a.GetDefaultConstCharValue() == a.GetDefaultStringValue().c_str(),
              b.GetDefaultConstCharValue() == b.GetDefaultStringValue().c_str());
    // Pointers are compared only for constant defaults. Two string buffers have different
    // addresses even when their texts are equal.
    if (a.GetDefaultConstCharValue() != a.GetDefaultStringValue().c_str()) {
        EXPECT_EQ(a.GetDefaultConstCharValue(), b.GetDefaultConstCharValue());
    }
    EXPECT_EQ(a.GetAllowedValuesString(), b.GetAllowedValuesString());
    EXPECT_EQ(a.GetAllowedValues(), b.GetAllowedValues());
    // Values are compared too, so a record that has been given a value differs from an empty one.
    EXPECT_EQ(a.GetValue(), b.GetValue());
    EXPECT_EQ(a.GetSaveBehavior(), b.GetSaveBehavior());
}

void expectSameTable(const SettingsTable& a, const SettingsTable& b, const std::string& where)
{
    // Sizes are checked first, so the lockstep walk below never runs past the end of b. An ASSERT
    // here returns only from this helper.
    ASSERT_EQ(a.size(), b.size()) << where;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        // Keys must match position by position as both tables are walked.
        ASSERT_EQ(ia->first, ib->first) << where;
        expectSameRecord(ia->second, ib->second, where + " key " + std::to_string(ia->first));
    }
}

std::string tableName(std::size_t table)
{
    return "table " + std::to_string(table);
}

// The model tables: all but the two shared parts.
bool servesModels(std::size_t table)
{
    // Tables 10 and 11 serve no model (see EveryModelHasItsOwnCopyOfItsTable), so tests about what
    // models offer skip them.
    return table != 10 && table != 11;
}

} // namespace

// ---- sizes ----------------------------------------------------------------

TEST(ModelSettingsCatalogue, ListAndTableSizes)
{
    // list is the number of rows a table lists itself, and table is the size of the built table.
    // Where table is larger (12: 53 against 108, 26: 4 against 91), the built table holds entries
    // beyond its own rows.
    struct Size {
        std::size_t list;
        std::size_t table;
    };
    const Size sizes[kTableCount] = {{76, 76},  {76, 76}, {78, 78},  {76, 76}, {76, 76},  {70, 70},  {69, 69},
                                     {77, 77},  {54, 54}, {32, 32},  {50, 50}, {10, 10},  {53, 108}, {54, 54},
                                     {69, 69},  {77, 77}, {61, 61},  {76, 76}, {67, 67},  {94, 94},  {71, 71},
                                     {77, 77},  {73, 132}, {45, 90}, {51, 100}, {78, 78}, {4, 91},   {70, 70}};
    const auto rows = catalogueRows();
    const auto& tables = modelSettingsTables();
    ASSERT_EQ(rows.size(), kTableCount);
    ASSERT_EQ(tables.size(), kTableCount);
    std::size_t total = 0;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        EXPECT_EQ(listEntries(rows, i).size(), sizes[i].list) << tableName(i);
        EXPECT_EQ(tables[i].size(), sizes[i].table) << tableName(i);
        total += listEntries(rows, i).size();
    }
    // The list sizes above sum to 1764.
    EXPECT_EQ(total, 1764u);
}

// ---- the rules every entry follows ------------------------------------------

TEST(ModelSettingsCatalogue, ListsNameCataloguedKeysOnceEachKindOnItsType)
{
    const auto rows = catalogueRows();
    std::set<tavsettings_key_e> listed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(tableName(i));
        std::set<tavsettings_key_e> seen;
        for (const EntryRow& row : listEntries(rows, i)) {
            // insert reports false on a duplicate, so a key listed twice in one table fails.
            EXPECT_TRUE(seen.insert(row.key).second) << "key " << row.key << " twice";
            listed.insert(row.key);
            // Every listed key must be catalogued; ASSERT stops before master's at would throw.
            ASSERT_TRUE(AllSettings::Get().count(row.key)) << "key " << row.key;
            const tavsettings_type_e type = master(row.key).GetType();
            // Each kind fixes the master's type. Copied takes any type, Enumerated needs LIST,
            // Range and Number need INT, Text needs TEXT, and Image needs BLOB within the three
            // overlay keys.
            switch (row.kind) {
            case EntryKind::Copied:
                break;
            case EntryKind::Enumerated:
                EXPECT_EQ(type, TAVSETTINGS_TYPE_LIST) << row.key;
                break;
            case EntryKind::Range:
            case EntryKind::Number:
                EXPECT_EQ(type, TAVSETTINGS_TYPE_INT) << row.key;
                break;
            case EntryKind::Text:
                EXPECT_EQ(type, TAVSETTINGS_TYPE_TEXT) << row.key;
                break;
            case EntryKind::Image:
                EXPECT_EQ(type, TAVSETTINGS_TYPE_BLOB) << row.key;
                EXPECT_TRUE(row.key >= TAVSETTINGS_KEY_IOverlayCustomContentAfnor &&
                            row.key <= TAVSETTINGS_KEY_IOverlayCustomContentMag)
                    << row.key;
                break;
            }
        }
        // What a list leaves out of its base is there to leave out.
        const ListRows& list = rows[i].list;
        // Every key a list leaves out of its base must really be in that base, so no exclusion is
        // a stale or mistyped key.
        for (tavsettings_key_e k : list.without) {
            std::set<tavsettings_key_e> base;
            for (const EntryRow& row : listEntries(rows, static_cast<std::size_t>(list.base)))
                base.insert(row.key);
            EXPECT_TRUE(base.count(k)) << "left out key " << k << " is not in list " << list.base;
        }
    }
    // Keys 163 and 165 are catalogued but in no list.
    EXPECT_EQ(listed.size(), 163u);
    // The two silver custom keys are the ones catalogued but never listed, giving 163 listed keys
    // out of 165.
    EXPECT_FALSE(listed.count(TAVSETTINGS_KEY_IFSilverCustom));
    EXPECT_FALSE(listed.count(TAVSETTINGS_KEY_IBSilverCustom));
    EXPECT_TRUE(AllSettings::Get().count(TAVSETTINGS_KEY_IFSilverCustom));
}

// Each entry keeps its master's type, stores, print-option flag and save
// behaviour, has no value, and changes only what its kind changes.
TEST(ModelSettingsCatalogue, EntriesDeriveFromTheirMaster)
{
    // Builds each row on its own with makeEntry and compares the result with its master entry.
    const auto rows = catalogueRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const EntryRow& row : listEntries(rows, i)) {
            const Setting built = makeEntry(row);
            const Setting& m = master(row.key);
            SCOPED_TRACE(tableName(i) + " " + m.GetKeyName());
            EXPECT_EQ(built.GetKey(), row.key);
            EXPECT_EQ(built.GetType(), m.GetType());
            EXPECT_EQ(built.GetConnectors(), m.GetConnectors());
            EXPECT_EQ(built.IsPrnOption(), m.IsPrnOption());
            EXPECT_EQ(built.GetSaveBehavior(), m.GetSaveBehavior());
            EXPECT_TRUE(built.IsEmpty());
            // Only Enumerated and Range rows may change the allowed values; all other kinds keep
            // the master's allowed string.
            if (row.kind != EntryKind::Enumerated && row.kind != EntryKind::Range) {
                EXPECT_EQ(built.GetAllowedValuesString(), m.GetAllowedValuesString());
            }
            // A Copied row must match its master in every field, the constant default included.
            if (row.kind == EntryKind::Copied)
                expectSameRecord(built, m, "copied");
            if (row.kind == EntryKind::Image) {
                // An Image row keeps an empty default string; its image, where it has one, is
                // reached through the constant default.
                EXPECT_EQ(built.GetDefaultStringValue(), "");
            }
            if (row.kind == EntryKind::Range) {
                // low and high may come in either order, so both are put in order first. For
                // example, low 20 and high 1 give the range 1 to 20, and the row's number must
                // fall inside it.
                const int low = std::min(row.low, row.high), high = std::max(row.low, row.high);
                EXPECT_TRUE(row.number >= low && row.number <= high) << row.number;
                EXPECT_TRUE(built.IsValidValue(std::to_string(row.number)));
            }
        }
    }
}

// An enumerated row holds texts of its key's enumeration and builds what the
// typed constructor builds from the matching values.
TEST(ModelSettingsCatalogue, EnumeratedEntriesAreTypedConstructions)
{
    // For each Enumerated row, parses its texts into typed values, builds the same entry through
    // the typed constructor, and requires the two records to match.
    const auto rows = catalogueRows();
    int checked = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const EntryRow& row : listEntries(rows, i)) {
            if (row.kind != EntryKind::Enumerated)
                continue;
            SCOPED_TRACE(tableName(i) + " " + master(row.key).GetKeyName());
            // valueEnumOf maps the key to its value enumeration. None would mean the key has no
            // enumeration, which an Enumerated row cannot use.
            const tavrel::ValueEnum id = tavrel::valueEnumOf(row.key);
            ASSERT_NE(id, tavrel::ValueEnum::None);
            // The generic lambda receives the enumeration type E through type_identity, so one
            // body serves every enumeration. An ASSERT inside it returns only from the lambda.
            tavrel::visitValueEnum(id, [&]<typename E>(std::type_identity<E>) {
                E def{};
                ASSERT_TRUE(AllSettings::fromString(row.text, &def)) << row.text;
                std::list<E> allowed;
                for (const char* text : row.allowed) {
                    E value{};
                    ASSERT_TRUE(AllSettings::fromString(text, &value)) << text;
                    allowed.push_back(value);
                }
                const Setting built = makeEntry(row);
                expectSameRecord(built, Setting(row.key, def, allowed), "typed");
                // The row's default text must also be among its own allowed values.
                EXPECT_TRUE(built.IsValidValue(row.text)) << "the default is not allowed";
            });
            ++checked;
        }
    }
    // Ensures the loop checked at least one row and did not pass with nothing to test.
    EXPECT_GT(checked, 0);
}

// Reading the tables makes them; a failed build throws to the caller and the
// next build with good rows succeeds.
TEST(ModelSettingsCatalogue, BuildFailsOnAnUncataloguedKeyThenBuildsAgain)
{
    // UIScannerActivation is not in the catalogue (a lookup by that name returns the empty
    // record), so building this row must fail.
    const EntryRow bad[] = {{TAVSETTINGS_KEY_UIScannerActivation, EntryKind::Copied, nullptr, {}, 0, 0, 0}};
    const auto good = catalogueRows();
    // The first table is good and the second lists only the bad row, so the build fails after part
    // of its work is done.
    const TableRows failing[] = {good[0], {{ListRows::kWhole, bad, {}}, kNoTable, kNoTable}};
    try {
        buildTables(failing);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The build throws runtime_error with this exact message; any other exception type escapes
        // the catch and fails the test.
        EXPECT_STREQ(e.what(), "Setting not referenced in AllSettings::Get() map.");
    }

    // A build after the failure must equal the tables already loaded, field by field, so the
    // failed build left nothing behind that affects later builds.
    const std::vector<SettingsTable> rebuilt = buildTables(good);
    ASSERT_EQ(rebuilt.size(), kTableCount);
    for (std::size_t i = 0; i < kTableCount; ++i)
        expectSameTable(rebuilt[i], modelSettingsTables()[i], tableName(i));
}

// ---- models ---------------------------------------------------------------

TEST(ModelSettingsCatalogue, EveryModelHasItsOwnCopyOfItsTable)
{
    // Model rows are indexed by model number, and row 0 is a placeholder with no table.
    const auto models = modelRows();
    ASSERT_EQ(models.size(), static_cast<std::size_t>(kLastModel + 1));
    EXPECT_EQ(models[0].table, kNoTable);
    std::set<int> used;
    const auto& tables = modelSettingsTables();
    for (int m = kFirstModel; m <= kLastModel; ++m) {
        EXPECT_EQ(models[static_cast<std::size_t>(m)].model, m);
        const int table = models[static_cast<std::size_t>(m)].table;
        ASSERT_TRUE(table >= 0 && table < static_cast<int>(kTableCount)) << "model " << m;
        used.insert(table);
        const SettingsTable& own = byModel(m);
        // Repeated lookups of one model return the same address, so each model keeps one table of
        // its own.
        EXPECT_EQ(&own, &byModel(m));
        // That table is a separate copy, not the shared table it was made from.
        EXPECT_NE(&own, &tables[static_cast<std::size_t>(table)]);
        expectSameTable(own, tables[static_cast<std::size_t>(table)], "model " + std::to_string(m));
    }
    // 26 distinct tables are used: all 28 but the two shared parts, 10 and 11.
    EXPECT_EQ(used.size(), 26u);
    EXPECT_FALSE(used.count(10));
    EXPECT_FALSE(used.count(11));

    // Models sharing a table hold separate copies.
    EXPECT_NE(&byModel(45), &byModel(46));
    EXPECT_NE(&byModel(46), &byModel(47));
    expectSameTable(byModel(45), byModel(47), "models 45 and 47");
}

TEST(ModelSettingsCatalogue, AModelWithoutATableGetsTheEmptyTableAndAnErrorLine)
{
    tavtest::LogCapture log;
    // The pattern gives level, logger name and text, for example "3|AllSettings|No settings
    // definition...".
    _tavrel_log_set_pattern("%l|%U|%t");
    // lines drains what has been captured so far, so each later call sees only the new lines.
    log.lines();
    // Model 0 appears twice to show that the error line is written on every lookup, not only the
    // first.
    for (int model : {0, -1, 52, 0}) {
        const SettingsTable& table = byModel(model);
        EXPECT_TRUE(table.empty());
        // Every model without a table gets the same empty table, compared by address.
        EXPECT_EQ(&table, &byModel(-7));
        log.lines();
        byModel(model);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"3|AllSettings|No settings definition found for model " +
                                                         std::to_string(model) +
                                                         " the list of allowed settings will be empty"}));
    }
    // A model that has a table logs nothing.
    byModel(31);
    EXPECT_TRUE(log.lines().empty());
}

// Loading the library builds the tables without logging, and unloading it
// releases them.
TEST(ModelSettingsCatalogue, LoadingTheLibraryWritesNoLog)
{
    // The load runs in a child so its environment and its load and unload stay out of the test
    // process. The child returns 2 if the library fails to open, 3 if it fails to close, 1 if a
    // log was written, and 0 otherwise.
    tavtest::TempDir dir;
    const std::string path = dir.file("load.log");
    const int rc = tavtest::runInChild([&] {
        ::setenv("TAVREL_LOG_FILE", path.c_str(), 1);
        ::unsetenv("TAVREL_LOG_CONSOLE");
        ::setenv("TAVREL_LOG_LEVEL", "trace", 1);
        void* lib = ::dlopen(tavtest::sharedLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return 2;
        if (::dlclose(lib) != 0)
            return 3;
        // A missing or empty file means nothing was logged while loading.
        return tavtest::exists(path) && !tavtest::readAll(path).empty() ? 1 : 0;
    });
    EXPECT_EQ(rc, 0);
}

// ---- facts across the tables ------------------------------------------------

TEST(ModelSettingsCatalogue, KeysEveryModelOffers)
{
    // Keys every model table must list. The loop also checks that no model table lists either
    // silver custom key.
    const char* everywhere[] = {"Duplex",      "FBlackManagement", "FColorBrightness",   "FColorContrast",
                                "FHalftoning", "FPageRotate180",   "GRibbonType",        "GSmoothing",
                                "IGDisableAutoEject", "Orientation", "Resolution"};
    const auto& tables = modelSettingsTables();
    for (std::size_t i = 0; i < kTableCount; ++i) {
        if (!servesModels(i))
            continue;
        for (const char* name : everywhere)
            EXPECT_TRUE(tables[i].count(key(name))) << tableName(i) << " lacks " << name;
        EXPECT_FALSE(tables[i].count(TAVSETTINGS_KEY_IFSilverCustom)) << tableName(i);
        EXPECT_FALSE(tables[i].count(TAVSETTINGS_KEY_IBSilverCustom)) << tableName(i);
    }
}

// Which tables give the custom overlay keys the built-in images, one text per
// image whatever model holds it.
TEST(ModelSettingsCatalogue, OverlayContentDefaults)
{
    // Tables in withImages give the three overlay keys the built-in images as constant defaults.
    // Tables in without lack the keys, and every other model table has the keys with no constant
    // default.
    const std::set<std::size_t> withImages = {0, 1, 13, 14, 18, 19, 20, 22, 23, 24, 25, 26, 27};
    const std::set<std::size_t> without = {9, 12};
    const struct {
        tavsettings_key_e key;
        const char* image;
    } overlays[] = {
        {TAVSETTINGS_KEY_IOverlayCustomContentAfnor, tavrel::defaultAfnor1016x648B64().constant},
        {TAVSETTINGS_KEY_IOverlayCustomContentIso, tavrel::defaultIso1016x648B64().constant},
        {TAVSETTINGS_KEY_IOverlayCustomContentMag, tavrel::defaultMag1016x648B64().constant},
    };
    const auto& tables = modelSettingsTables();
    for (std::size_t i = 0; i < kTableCount; ++i) {
        if (!servesModels(i))
            continue;
        for (const auto& overlay : overlays) {
            SCOPED_TRACE(tableName(i) + " key " + std::to_string(overlay.key));
            const auto it = tables[i].find(overlay.key);
            if (without.count(i)) {
                EXPECT_EQ(it, tables[i].end());
                continue;
            }
            ASSERT_NE(it, tables[i].end());
            // A constant default is compared by address with the built-in image. Without one, the
            // pointer is the record's own empty string buffer.
            EXPECT_EQ(it->second.GetDefaultConstCharValue(),
                      withImages.count(i) ? overlay.image : it->second.GetDefaultStringValue().c_str());
            // The default string stays empty even where an image is the constant default.
            EXPECT_EQ(it->second.GetDefaultStringValue(), "");
            EXPECT_EQ(it->second.GetAllowedValuesString(), master(overlay.key).GetAllowedValuesString());
        }
    }
    // Each model's own copy that carries a constant default carries the same image pointer as its
    // table.
    for (int m = kFirstModel; m <= kLastModel; ++m)
        for (const auto& overlay : overlays) {
            const auto it = byModel(m).find(overlay.key);
            if (it != byModel(m).end() &&
                it->second.GetDefaultConstCharValue() != it->second.GetDefaultStringValue().c_str()) {
                EXPECT_EQ(it->second.GetDefaultConstCharValue(), overlay.image) << "model " << m;
            }
        }
}

// ---- statements about single models -------------------------------------------

namespace {

// Default compares the default text by content, Allowed the whole allowed string in order (e.g.
// "PRINTER,REJECT,MANUAL,BEZEL"), Valid and Invalid what IsValidValue answers, Offered only that
// the key is present, and Absent that it is not.
enum class Fact { Default, Allowed, Valid, Invalid, Offered, Absent };

// text is null for Offered and Absent, which check presence only.
struct ModelFact {
    int model;
    const char* key;
    Fact fact;
    const char* text;
};

// Written from the descriptions of the model families, not from the tables.
const ModelFact kModelFacts[] = {
    // Models 31 to 34.
    {31, "GInputTray", Fact::Valid, "MANUAL"},
    {31, "GOutputTray", Fact::Valid, "MANUAL"},
    {31, "GRejectBox", Fact::Valid, "MANUAL"},
    {31, "GInputTray", Fact::Invalid, "FEEDER"},
    {31, "GOutputTray", Fact::Invalid, "HOPPER"},
    {31, "GRejectBox", Fact::Invalid, "DEFAULTREJECT"},
    {31, "GOutputTray", Fact::Allowed, "PRINTER,REJECT,MANUAL,BEZEL"},
    {31, "GOutputTray", Fact::Invalid, "REAR"},
    {32, "GInputTray", Fact::Valid, "FEEDER"},
    {33, "GOutputTray", Fact::Valid, "HOPPER"},
    {33, "GRejectBox", Fact::Valid, "DEFAULTREJECT"},
    {32, "GInputTray", Fact::Invalid, "MANUAL"},
    {32, "GOutputTray", Fact::Allowed, "PRINTER,HOPPER,BEZEL,REJECT"},
    {34, "GInputTray", Fact::Valid, "FEEDER"},
    {34, "GOutputTray", Fact::Allowed, "PRINTER,BEZEL,REJECT"},
    {34, "GRejectBox", Fact::Allowed, "PRINTER,BEZEL,REJECT"},
    {34, "GFeederPos", Fact::Allowed, "PRINTER,FEEDERA,FEEDERB,FEEDERC,FEEDERD,MIDDLE,OFF"},
    {34, "GFeederPos", Fact::Default, "PRINTER"},
    {34, "GFeederCfg", Fact::Invalid, "ALTERNATE"},
    {31, "GFeederPos", Fact::Absent, nullptr},
    {32, "GFeederCfg", Fact::Absent, nullptr},
    {31, "GRibbonType", Fact::Default, "RC_YMCKO"},
    {31, "GRibbonType", Fact::Valid, "RM_SO"},
    {34, "Resolution", Fact::Valid, "DPI1200300"},
    {31, "UIRibbonMode", Fact::Default, "1"},
    {32, "UIMagTrackSettingMode", Fact::Valid, "0"},
    {34, "UIRibbonMode", Fact::Invalid, "2"},
    {34, "UIRibbonMode", Fact::Invalid, "-1"},
    {33, "Duplex", Fact::Valid, "HORIZONTAL"},
    {33, "GDuplexType", Fact::Default, "DUPLEX_CC"},
    {31, "GPrintingMode", Fact::Absent, nullptr},
    {32, "IFColorProfile", Fact::Absent, nullptr},
    {34, "srvAddress", Fact::Absent, nullptr},
    // Models 1 to 6; table 5 serves model 6 and table 6 model 5.
    {5, "UIRibbonMode", Fact::Default, "0"},
    {6, "UIMagTrackSettingMode", Fact::Allowed, "0,0"},
    {5, "UIRibbonMode", Fact::Valid, "0"},
    {6, "UIRibbonMode", Fact::Invalid, "1"},
    {2, "UIRibbonMode", Fact::Valid, "1"},
    {5, "GHighQualityMode", Fact::Invalid, "ON"},
    {1, "GHighQualityMode", Fact::Valid, "ON"},
    {6, "Resolution", Fact::Invalid, "DPI600300"},
    {4, "Resolution", Fact::Valid, "DPI1200300"},
    {5, "IGIQLABC", Fact::Absent, nullptr},
    {6, "IGSendIQLA", Fact::Absent, nullptr},
    {1, "IGIQLACY", Fact::Offered, nullptr},
    {5, "GFeederCfg", Fact::Absent, nullptr},
    {6, "GFeederCfg", Fact::Default, "AUTO"},
    {6, "GFeederCfg", Fact::Valid, "ALTERNATE"},
    {3, "GOutputTray", Fact::Allowed, "PRINTER,HOPPER,REAR,BEZEL,REJECT"},
    {6, "GOutputTray", Fact::Allowed, "PRINTER,REAR,BEZEL,REJECT"},
    {6, "GRejectBox", Fact::Allowed, "PRINTER,DEFAULTREJECT,BEZEL,REJECT"},
    {5, "GOutputTray", Fact::Allowed, "PRINTER,REAR,BEZEL"},
    {1, "GRibbonType", Fact::Default, "RM_KBLACK"},
    {3, "GRibbonType", Fact::Default, "RC_YMCKO"},
    {5, "GRibbonType", Fact::Valid, "RC_YMCKOS13"},
    {6, "GRibbonType", Fact::Invalid, "RM_KPREMIUM"},
    {2, "GDuplexType", Fact::Default, "DUPLEX_MM"},
    {4, "GDuplexType", Fact::Default, "DUPLEX_CC"},
    {1, "GFeederPos", Fact::Absent, nullptr},
    {3, "GCardPreloading", Fact::Absent, nullptr},
    // Models 30, 48 and 44.
    {30, "GCardPreloading", Fact::Allowed, "OFF,ON"},
    {48, "PaperSize", Fact::Absent, nullptr},
    {48, "GInputTray", Fact::Absent, nullptr},
    {48, "UIRibbonMode", Fact::Absent, nullptr},
    {48, "IBTextRegion", Fact::Offered, nullptr},
    {48, "IFTextRegion", Fact::Absent, nullptr},
    {30, "IFTextRegion", Fact::Offered, nullptr},
    {48, "IGSendSpoolerSession", Fact::Invalid, "ON"},
    {48, "IGSendSpoolerSession", Fact::Default, "OFF"},
    {30, "IGSendSpoolerSession", Fact::Valid, "ON"},
    {48, "Resolution", Fact::Invalid, "DPI600300"},
    {30, "Resolution", Fact::Valid, "DPI600300"},
    {48, "GHighQualityMode", Fact::Default, "OFF"},
    {48, "GSmoothing", Fact::Default, "STDSMOOTH"},
    {30, "GHighQualityMode", Fact::Default, "ON"},
    {30, "GSmoothing", Fact::Default, "ADVSMOOTH"},
    {48, "GRibbonType", Fact::Valid, "RC_YMCKOS13"},
    {48, "GRibbonType", Fact::Invalid, "RM_KWAX"},
    {30, "GRibbonType", Fact::Valid, "RM_KPREMIUM"},
    {44, "GRibbonType", Fact::Allowed, "RC_YMCK_A,RC_YMCKK_A,RC_YMCKI_A,RC_YMCKH_A,RC_YMCFK_A,RC_YMCKSI_A"},
    {44, "GRibbonType", Fact::Default, "RC_YMCK_A"},
    {44, "FHalftoning", Fact::Invalid, "FLOYD"},
    {44, "BUvManagement", Fact::Allowed, "NOUV"},
    {44, "PaperSize", Fact::Default, "KELVORACR80"},
    {44, "Resolution", Fact::Invalid, "DPI300"},
    {44, "FBlackManagement", Fact::Invalid, "TEXTINBLACK"},
    {30, "FBlackManagement", Fact::Valid, "TEXTINBLACK"},
    {44, "FColorBrightness", Fact::Default, "10"},
    {44, "FColorBrightness", Fact::Valid, "20"},
    {44, "BGammaFactor", Fact::Valid, "100"},
    {44, "IFSilverCustom", Fact::Absent, nullptr},
    {44, "GHighQualityMode", Fact::Absent, nullptr},
    {44, "IOverlayCustomContentAfnor", Fact::Absent, nullptr},
    {44, "Orientation", Fact::Default, "LANDSCAPE_CC90"},
    {30, "QIScanImageDepth", Fact::Absent, nullptr},
    // Models 45, 46 and 47.
    {45, "Resolution", Fact::Allowed, "DPI600"},
    {46, "Resolution", Fact::Invalid, "DPI300"},
    {45, "GInputTray", Fact::Allowed, "PRINTER,FEEDER,MANUAL,AUTO"},
    {47, "GOutputTray", Fact::Valid, "MANUAL"},
    {45, "GRibbonType", Fact::Default, "RC_YMCK"},
    {45, "GRibbonType", Fact::Invalid, "RC_YMCKO"},
    {46, "FUvBrightness", Fact::Default, "10"},
    {46, "BUvContrast", Fact::Allowed, "1,20"},
    {46, "FUvContrast", Fact::Invalid, "21"},
    {47, "IBUvCustom", Fact::Default, "uvCustom"},
    {47, "IFNoTransferAreas", Fact::Default, "NONE"},
    {45, "GMagCoercivity", Fact::Default, "HICO"},
    {45, "GMagT1Encoding", Fact::Valid, "SIPASS"},
    {45, "FOverlayManagement", Fact::Absent, nullptr},
    {46, "GShortPanelManagement", Fact::Absent, nullptr},
    // Models 20 to 22, 26 to 29, 7 and 11 to 14.
    {20, "Duplex", Fact::Invalid, "HORIZONTAL"},
    {21, "GInputTray", Fact::Default, "FEEDER"},
    {22, "GInputTray", Fact::Invalid, "PRINTER"},
    {26, "Resolution", Fact::Invalid, "DPI300"},
    {29, "Resolution", Fact::Default, "DPI300260"},
    {27, "IFColorProfile", Fact::Allowed, "STDPROFILE"},
    {26, "IFBlackLevelValue", Fact::Default, "254"},
    {28, "IFBlackLevelValue", Fact::Allowed, "1,255"},
    {20, "IFBlackLevelValue", Fact::Default, "249"},
    {7, "IFBlackLevelValue", Fact::Default, "249"},
    {13, "UIMagTrackSettingMode", Fact::Valid, "1"},
    {14, "UIMagTrackSettingMode", Fact::Invalid, "2"},
    {11, "GCardPreloading", Fact::Allowed, "OFF,ON"},
    {20, "GRibbonType", Fact::Valid, "RC_YMCKOS13"},
    {26, "GRibbonType", Fact::Invalid, "RC_YMCKOS13"},
    {7, "GRibbonType", Fact::Invalid, "RC_YMCKOS13"},
    {12, "GRibbonType", Fact::Valid, "RM_KWAX"},
    {29, "GRibbonType", Fact::Valid, "RM_KWAX"},
    {20, "GFeederCfg", Fact::Absent, nullptr},
    {7, "IG10milCardThickness", Fact::Absent, nullptr},
    {21, "GMagCoercivity", Fact::Absent, nullptr},
    {22, "GDigitalScrambling", Fact::Offered, nullptr},
    {7, "GDigitalScrambling", Fact::Absent, nullptr},
    {7, "BBlackManagement", Fact::Offered, nullptr},
    {20, "BBlackManagement", Fact::Absent, nullptr},
    // Models 17 to 19, 15 and 16.
    {17, "BBlackManagement", Fact::Absent, nullptr},
    {19, "IBTextRegion", Fact::Absent, nullptr},
    {15, "BBlackManagement", Fact::Default, "ALLBLACKPOINT"},
    {18, "Duplex", Fact::Invalid, "HORIZONTAL"},
    {16, "Duplex", Fact::Valid, "HORIZONTAL"},
    {17, "Resolution", Fact::Invalid, "DPI600300"},
    {15, "Resolution", Fact::Valid, "DPI1200300"},
    {17, "GSmoothing", Fact::Invalid, "ADVSMOOTH"},
    {18, "IPostSmoothing", Fact::Invalid, "ADVSMOOTH"},
    {15, "GSmoothing", Fact::Default, "ADVSMOOTH"},
    {16, "IPostSmoothing", Fact::Default, "NOSMOOTH"},
    {17, "GHighQualityMode", Fact::Default, "OFF"},
    {15, "GHighQualityMode", Fact::Default, "ON"},
    {15, "GOutputTray", Fact::Allowed, "PRINTER,MANUAL,REAR"},
    {17, "GOutputTray", Fact::Valid, "HOPPER"},
    {16, "GOutputTray", Fact::Invalid, "HOPPER"},
    {15, "GInputTray", Fact::Invalid, "FEEDER"},
    {17, "GDuplexType", Fact::Valid, "DUPLEX_MM"},
    {17, "GRibbonType", Fact::Invalid, "RM_KRMS"},
    {15, "GRibbonType", Fact::Invalid, "RC_YMCKOO"},
    {15, "GRibbonType", Fact::Valid, "RC_YMCKOKS13"},
    {19, "GColorProfile", Fact::Absent, nullptr},
    {16, "PrinterIsManaged", Fact::Absent, nullptr},
    // Models 23, 24 and 25.
    {23, "Duplex", Fact::Invalid, "HORIZONTAL"},
    {25, "Duplex", Fact::Default, "HORIZONTAL"},
    {23, "IFColorProfile", Fact::Invalid, "ADOBEPROFILE"},
    {25, "IBColorProfile", Fact::Allowed, "STDPROFILE"},
    {23, "GSmoothing", Fact::Invalid, "ADVSMOOTH"},
    {24, "GSmoothing", Fact::Default, "ADVSMOOTH"},
    {25, "GOutputTray", Fact::Valid, "REAR"},
    {24, "GOutputTray", Fact::Invalid, "REAR"},
    {24, "GRejectBox", Fact::Invalid, "DEFAULTREJECT"},
    {25, "GRejectBox", Fact::Valid, "DEFAULTREJECT"},
    {23, "GRejectBox", Fact::Absent, nullptr},
    {23, "GHighQualityMode", Fact::Absent, nullptr},
    {24, "GHighQualityMode", Fact::Offered, nullptr},
    {24, "PaperSize", Fact::Valid, "CR150X50"},
    {24, "PaperSize", Fact::Default, "CR80"},
    {25, "PaperSize", Fact::Invalid, "CR120X50"},
    {23, "Resolution", Fact::Invalid, "DPI300"},
    {23, "GRibbonType", Fact::Default, "RM_KWHITE"},
    {23, "GRibbonType", Fact::Valid, "RM_KRMS"},
    {25, "GRibbonType", Fact::Invalid, "RM_KRMS"},
    {25, "GRibbonType", Fact::Valid, "RM_HOLO"},
    {24, "GRibbonType", Fact::Invalid, "RM_HOLO"},
    {23, "GMagCoercivity", Fact::Absent, nullptr},
    {24, "IPipeDefinition", Fact::Absent, nullptr},
    {25, "UIBColorProfileName", Fact::Offered, nullptr},
    // Models 8 to 10 and 35 to 43.
    {35, "GInputTray", Fact::Allowed, "PRINTER,FEEDER"},
    {43, "GInputTray", Fact::Invalid, "AUTO"},
    {36, "GOutputTray", Fact::Allowed, "PRINTER,HOPPER"},
    {36, "GRibbonType", Fact::Allowed, "RC_YMCKO,RC_YMCKOKOS"},
    {36, "Resolution", Fact::Allowed, "DPI300"},
    {37, "IFColorProfile", Fact::Invalid, "ADOBEPROFILE"},
    {42, "IBColorProfile", Fact::Default, "STDPROFILE"},
    {43, "IFColorProfile", Fact::Valid, "ADOBEPROFILE"},
    {8, "GCardPreloading", Fact::Allowed, "OFF,ON"},
    {35, "GCardPreloading", Fact::Allowed, "ON,OFF"},
    {43, "GCardPreloading", Fact::Default, "OFF"},
    {36, "GCardPreloading", Fact::Absent, nullptr},
    {38, "QIScanImageDepth", Fact::Default, "BPP32"},
    {39, "QIScanImageDepth", Fact::Invalid, "BPP16"},
    {43, "QIScanImageDepth", Fact::Absent, nullptr},
    {9, "QIScanCardSides", Fact::Absent, nullptr},
    {36, "GMagCoercivity", Fact::Absent, nullptr},
    {43, "IPipeDefinition", Fact::Absent, nullptr},
    {40, "Track1Data", Fact::Offered, nullptr},
    {10, "passthrough", Fact::Offered, nullptr},
    {35, "passthrough", Fact::Absent, nullptr},
    {41, "srvAddress", Fact::Offered, nullptr},
    {8, "srvAddress", Fact::Absent, nullptr},
    {9, "UIRibbonMode", Fact::Valid, "0"},
    {10, "UIRibbonMode", Fact::Invalid, "2"},
    {43, "IBOverlaySecondCustom", Fact::Offered, nullptr},
    {36, "IBOverlaySecondCustom", Fact::Absent, nullptr},
    {43, "BRwManagement", Fact::Absent, nullptr},
    {35, "BRwManagement", Fact::Default, "FULLREWRITE"},
    {36, "GUvPremium", Fact::Absent, nullptr},
    // Models 49, 50 and 51.
    {50, "GRibbonType", Fact::Valid, "RC_YMCKOO"},
    {49, "GRibbonType", Fact::Invalid, "RC_YMCKOO"},
    {51, "GRibbonType", Fact::Invalid, "RM_KSCRATCH"},
    {49, "GRibbonType", Fact::Valid, "RM_KSCRATCH"},
    {50, "GRibbonType", Fact::Default, "RC_YMCKO"},
    {49, "GMagCoercivity", Fact::Absent, nullptr},
    {51, "GMagCoercivity", Fact::Absent, nullptr},
    {50, "GMagCoercivity", Fact::Default, "HICO"},
    {50, "FOverlaySecondManagement", Fact::Default, "NOVARNISH"},
    {50, "FOverlayManagement", Fact::Default, "FULLVARNISH"},
    {49, "IFColorProfile", Fact::Allowed, "STDPROFILE"},
    {51, "IFColorProfile", Fact::Valid, "ADOBEPROFILE"},
    {51, "IFColorProfileCustom", Fact::Offered, nullptr},
    {50, "IFColorProfileCustom", Fact::Absent, nullptr},
    {51, "GPrintingMode", Fact::Absent, nullptr},
    {50, "GPrintingMode", Fact::Offered, nullptr},
    {49, "GOutputTray", Fact::Allowed, "PRINTER,HOPPER,MANUAL,REAR"},
    {51, "GRejectBox", Fact::Valid, "HOPPER"},
    {49, "Duplex", Fact::Invalid, "HORIZONTAL"},
    {50, "GDuplexType", Fact::Absent, nullptr},
    {51, "IG10milCardThickness", Fact::Offered, nullptr},
    {49, "UIRibbonMode", Fact::Allowed, "0,1"},
    {50, "BBlackManagement", Fact::Absent, nullptr},
};

} // namespace

TEST(ModelSettingsCatalogue, StatementsAboutSingleModels)
{
    for (const ModelFact& f : kModelFacts) {
        const std::string where = "model " + std::to_string(f.model) + " " + f.key;
        const SettingsTable& table = byModel(f.model);
        // key records a failure if a fact names a key the catalogue does not know.
        const auto it = table.find(key(f.key));
        if (f.fact == Fact::Absent) {
            EXPECT_EQ(it, table.end()) << where;
            continue;
        }
        // Every fact except Absent needs the key present, which is all Offered checks. ASSERT ends
        // the whole test at the first missing key.
        ASSERT_NE(it, table.end()) << where;
        const Setting& s = it->second;
        switch (f.fact) {
        case Fact::Default:
            // STREQ compares the texts, so this works whether the default is a constant or the
            // string buffer.
            EXPECT_STREQ(s.GetDefaultConstCharValue(), f.text) << where;
            break;
        case Fact::Allowed:
            EXPECT_EQ(s.GetAllowedValuesString(), f.text) << where;
            break;
        case Fact::Valid:
            EXPECT_TRUE(s.IsValidValue(f.text)) << where << " " << f.text;
            break;
        case Fact::Invalid:
            EXPECT_FALSE(s.IsValidValue(f.text)) << where << " " << f.text;
            break;
        case Fact::Offered:
        case Fact::Absent:
            break;
        }
    }
}

// ---- toMap and merge --------------------------------------------------------

TEST(SettingsTables, ALaterRecordReplacesAnEarlierOneWhole)
{
    // first holds a value, DPI600; second and other hold none.
    Setting first(TAVSETTINGS_KEY_Resolution, Setting::DefaultValue{"DPI600"}, "DPI300,DPI600");
    ASSERT_TRUE(first.SetValue("DPI600"));
    const Setting second(TAVSETTINGS_KEY_Resolution, Setting::DefaultValue{"DPI300"}, "DPI300");
    const Setting other(TAVSETTINGS_KEY_GRibbonType, Setting::DefaultValue{}, "");

    // When toMap meets a key twice, the later record replaces the earlier one whole, so first's
    // value DPI600 is lost along with its allowed values.
    const SettingsTable listed = tavrel::toMap({first, other, second});
    ASSERT_EQ(listed.size(), 2u);
    expectSameRecord(listed.at(TAVSETTINGS_KEY_Resolution), second, "toMap");
    EXPECT_TRUE(tavrel::toMap({}).empty());

    // The later table's record wins whole, its empty value included.
    const SettingsTable a = tavrel::toMap({first, other});
    const SettingsTable b = tavrel::toMap({second});
    // merge keeps keys found in only one table, and for a key in both it takes the later table's
    // record whole.
    const SettingsTable merged = tavrel::merge(a, b);
    ASSERT_EQ(merged.size(), 2u);
    expectSameRecord(merged.at(TAVSETTINGS_KEY_Resolution), second, "merge of two");
    expectSameRecord(merged.at(TAVSETTINGS_KEY_GRibbonType), other, "merge of two");
    // Reversing the order lets first win, value included.
    expectSameRecord(tavrel::merge(b, a).at(TAVSETTINGS_KEY_Resolution), first, "merge the other way");
    // With three tables the last one still wins: a, b, a gives first, and b, a, b gives second.
    expectSameRecord(tavrel::merge(a, b, a).at(TAVSETTINGS_KEY_Resolution), first, "merge of three");
    expectSameRecord(tavrel::merge(b, a, b).at(TAVSETTINGS_KEY_Resolution), second, "merge of three");

    // The list form yields an empty table from no tables and an equal copy from one.
    EXPECT_TRUE(tavrel::merge(std::list<SettingsTable>{}).empty());
    expectSameTable(tavrel::merge(std::list<SettingsTable>{a}), a, "merge of one");
}
