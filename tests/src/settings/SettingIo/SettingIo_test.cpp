// The store interface: which stores a composite selects, which one it asks,
// what it logs, what a replaced store leaves behind; the no-op stores.
#include "src/settings/SettingIo/Readers.h"
#include "src/settings/SettingIo/Writers.h"

#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

using namespace tavrel;

namespace {

// Short names for the connector bits. The journal expectations below rely on kCups printing as
// 2048 and kConf as 4096 through std::to_string.
constexpr auto kPrn = TAVSETTINGS_CONNECTOR_PRN;
constexpr auto kCups = TAVSETTINGS_CONNECTOR_CUPS;
constexpr auto kConf = TAVSETTINGS_CONNECTOR_CONF;
constexpr auto kSolo = TAVSETTINGS_CONNECTOR_SOLO;
constexpr auto kUnknown = TAVSETTINGS_CONNECTOR_UNKNOWN;

// What the fake stores of one test saw, in order: "<connector> <key>" per call,
// "~<connector>" when a store is destroyed.
using Journal = std::vector<std::string>;

// A store that keeps the base compatibility rule, records every call and
// answers as told; a reader sets the value it is given.
template <class Base>
class RecordingStore : public Base {
public:
    // answer is what every Get or Set of this store returns. value is used only by a reader, and
    // its empty default means the reader never touches the setting.
    RecordingStore(tavsettings_connector_e connector, Journal& journal, bool answer, std::string value = "")
        : Base(connector), _journal(journal), _answer(answer), _value(std::move(value))
    {
    }
    // The "~<connector>" entry lets a test see exactly when a composite destroys a store,
    // including one it replaced.
    ~RecordingStore() override { _journal.push_back("~" + std::to_string(this->GetType())); }

protected:
    // Each call appends "<connector> <key>" before returning the canned answer, so a journal entry
    // proves that the store was asked.
    bool record(Setting* setting)
    {
        _journal.push_back(std::to_string(this->GetType()) + " " + setting->GetKeyName());
        return _answer;
    }

    // The journal is owned by the test and must outlive every store. The tests declare it before
    // the composite, or outside its block, so the destructor entries still have somewhere to go.
    Journal& _journal;
    bool _answer;
    std::string _value;
};

class RecordingReader : public RecordingStore<SettingReader> {
public:
    using RecordingStore::RecordingStore;
    // The value is written before the answer is recorded, so the setting is changed even when the
    // store answers false.
    bool Get(Setting* setting) override
    {
        if (!_value.empty())
            setting->SetValue(_value);
        return record(setting);
    }
};

class RecordingWriter : public RecordingStore<SettingWriter> {
public:
    using RecordingStore::RecordingStore;
    bool Set(Setting* setting) override { return record(setting); }
};

// A setting carried by exactly the given connectors.
Setting settingOn(int connectors, tavsettings_key_e key = TAVSETTINGS_KEY_GInputTray)
{
    // This is a copy of the catalogue entry. SetConnectors replaces its whole connector mask, so
    // compatibility depends only on the bits given here and the global entry is left untouched.
    Setting s = AllSettings::GetGlobalSetting(key);
    s.SetConnectors(connectors);
    return s;
}

// The four stores of a settings manager with a printer.
template <class Composite, class Store>
void registerManagerStores(Composite& composite, Journal& journal, bool answer)
{
    // Registers the stores for SOLO, PRN, CONF and CUPS, each with the same canned answer.
    for (auto connector : {kSolo, kPrn, kConf, kCups}) {
        // if constexpr picks AddReader or AddWriter at compile time, because each composite type
        // has only one of them and the other branch is never instantiated.
        if constexpr (std::is_same_v<Composite, CompositeSettingReader>)
            composite.AddReader(connector, new Store(connector, journal, answer));
        else
            composite.AddWriter(connector, new Store(connector, journal, answer));
    }
}

} // namespace

TEST(SettingIo, BaseCompatibility)
{
    Journal journal;
    // Both stores are const, so IsCompatible is exercised through a const object.
    const RecordingWriter cups(kCups, journal, true);
    const RecordingWriter any(kUnknown, journal, true);
    const Setting both = settingOn(kCups | kConf);
    const Setting confOnly = settingOn(kConf);
    EXPECT_TRUE(cups.IsCompatible(&both));
    EXPECT_FALSE(cups.IsCompatible(&confOnly));
    // A null setting is never compatible, whatever the store's connector.
    EXPECT_FALSE(cups.IsCompatible(nullptr));
    // Connector 0: every setting but none.
    EXPECT_TRUE(any.IsCompatible(&confOnly));
    EXPECT_TRUE(any.IsCompatible(&AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_Unknown)));
    EXPECT_FALSE(any.IsCompatible(nullptr));
    // GetType gives back the connector the store was built with.
    EXPECT_EQ(cups.GetType(), kCups);
}

// Each case registers all four stores afresh, selects by mask, then probes with one setting per
// connector, each carried by that connector alone.
TEST(SettingIo, SelectionByMask)
{
    // One setting per store, and which of them the selection reaches.
    struct Case {
        int mask;
        std::vector<tavsettings_connector_e> selected;
    } cases[] = {
        {TAVSETTINGS_CONNECTOR_DRIVER, {kCups, kConf, kSolo}},
        {TAVSETTINGS_CONNECTOR_PRINTER, {kPrn}},
        {TAVSETTINGS_CONNECTOR_DRIVER | TAVSETTINGS_CONNECTOR_PRINTER, {kPrn, kCups, kConf, kSolo}},
        {kConf | kPrn, {kPrn, kConf}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Journal journal;
        CompositeSettingReader reader;
        registerManagerStores<CompositeSettingReader, RecordingReader>(reader, journal, true);
        reader.SelectReaders(c.mask);
        std::vector<tavsettings_connector_e> reached;
        for (auto connector : {kPrn, kCups, kConf, kSolo}) {
            Setting s = settingOn(connector);
            // Every store answers true, so Get must succeed exactly when some selected store can
            // hold the setting.
            EXPECT_EQ(reader.IsCompatible(&s), reader.Get(&s)) << connector;
            if (reader.IsCompatible(&s))
                reached.push_back(connector);
        }
        // reached follows the probe loop's order (PRN, CUPS, CONF, SOLO), not the order of
        // registration. That is why each expected list is written in that order.
        EXPECT_EQ(reached, c.selected);
    }
}

TEST(SettingIo, FirstCompatibleStoreDecidesAlone)
{
    tavtest::LogCapture log;
    Journal journal;
    CompositeSettingReader reader;
    CompositeSettingWriter writer;
    // Only CUPS fails. CONF and SOLO would both succeed if they were asked.
    reader.AddReader(kCups, new RecordingReader(kCups, journal, false));
    reader.AddReader(kConf, new RecordingReader(kConf, journal, true));
    reader.AddReader(kSolo, new RecordingReader(kSolo, journal, true));
    writer.AddWriter(kCups, new RecordingWriter(kCups, journal, false));
    writer.AddWriter(kConf, new RecordingWriter(kConf, journal, true));
    reader.SelectReaders(TAVSETTINGS_CONNECTOR_DRIVER);
    writer.SelectWriters(TAVSETTINGS_CONNECTOR_DRIVER);

    // CUPS can hold it and fails: the configuration file is not asked.
    Setting both = settingOn(kCups | kConf, TAVSETTINGS_KEY_GRibbonType);
    // Get and Set both fail because CUPS is compatible and answers false. The journal shows that
    // CONF is never tried for this key.
    EXPECT_FALSE(reader.Get(&both));
    EXPECT_FALSE(writer.Set(&both));
    // Only the configuration file can hold this one.
    Setting confOnly = settingOn(kConf | TAVSETTINGS_CONNECTOR_DRV, TAVSETTINGS_KEY_Duplex);
    EXPECT_TRUE(reader.Get(&confOnly));
    EXPECT_TRUE(writer.Set(&confOnly));
    // No selected store can: false, nothing asked, nothing logged.
    Setting printerOnly = settingOn(kPrn);
    EXPECT_FALSE(reader.IsCompatible(&printerOnly));
    EXPECT_FALSE(reader.Get(&printerOnly));
    EXPECT_FALSE(writer.Set(&printerOnly));
    EXPECT_FALSE(reader.Get(nullptr));
    EXPECT_FALSE(writer.Set(nullptr));

    // There is one entry per store actually asked: CUPS for GRibbonType by the reader and then by
    // the writer, and CONF for Duplex likewise. The printer-only and null probes add nothing.
    EXPECT_EQ(journal, (Journal{"2048 GRibbonType", "2048 GRibbonType", "4096 Duplex", "4096 Duplex"}));
    // Only a compatible store that answers false is logged, once by Get and once by Set.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"3|Get: error getting GRibbonType",
                                                      "3|Set: error setting GRibbonType"}));
}

// Registering a store does not select it. With no selected store the composite answers false
// without asking any store or logging anything.
TEST(SettingIo, EmptySelection)
{
    tavtest::LogCapture log;
    Journal journal;
    CompositeSettingWriter writer;
    Setting s = settingOn(kCups);
    EXPECT_FALSE(writer.IsCompatible(&s)) << "nothing registered";
    writer.AddWriter(kCups, new RecordingWriter(kCups, journal, true));
    EXPECT_FALSE(writer.IsCompatible(&s)) << "registered, never selected";
    EXPECT_FALSE(writer.Set(&s));
    // The mask selects CONF, for which nothing is registered, so the CUPS store is still left out.
    writer.SelectWriters(kConf);
    EXPECT_FALSE(writer.Set(&s)) << "nothing registered is selected";
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(log.lines().empty());
}

// A store registered for connector 0 takes part under any mask, even mask 0. It also accepts a
// setting carried only by the printer.
TEST(SettingIo, StoreOfConnectorZeroIsAlwaysSelected)
{
    Journal journal;
    CompositeSettingReader reader;
    reader.AddReader(kUnknown, new RecordingReader(kUnknown, journal, true, "FEEDER"));
    reader.SelectReaders(0);
    Setting s = settingOn(kPrn);
    EXPECT_TRUE(reader.Get(&s));
    EXPECT_EQ(s.GetValue(), "FEEDER");
    // A later selection that leaves out connector 0 still keeps that store.
    reader.SelectReaders(kCups);
    EXPECT_TRUE(reader.IsCompatible(&s));
}

TEST(SettingIo, ReplacedStoreIsDestroyedAndNeverAsked)
{
    Journal journal;
    {
        CompositeSettingWriter writer;
        // This first CUPS writer answers false, so a Set that reached it would fail.
        writer.AddWriter(kCups, new RecordingWriter(kCups, journal, false));
        writer.SelectWriters(TAVSETTINGS_CONNECTOR_DRIVER);
        // Replaced while selected: the selection follows the new store.
        writer.AddWriter(kCups, new RecordingWriter(kCups, journal, true));
        // The replacement destroys the old store at once, before any Set.
        EXPECT_EQ(journal, Journal{"~2048"});
        Setting s = settingOn(kCups, TAVSETTINGS_KEY_PaperSize);
        EXPECT_TRUE(writer.Set(&s));
        // A store registered after a selection takes part at once.
        writer.AddWriter(kConf, new RecordingWriter(kConf, journal, true));
        Setting conf = settingOn(kConf, TAVSETTINGS_KEY_Duplex);
        EXPECT_TRUE(writer.Set(&conf));
        // A null store registers nothing.
        writer.AddWriter(kConf, nullptr);
        EXPECT_TRUE(writer.Set(&conf));
        EXPECT_EQ(journal, (Journal{"~2048", "2048 PaperSize", "4096 Duplex", "4096 Duplex"}));
        // Cleared so that only the destructor entries from leaving the block remain.
        journal.clear();
    }
    // Sorted because only which stores are destroyed is checked, not the order in which they go.
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (Journal{"~2048", "~4096"})) << "the composite destroys its stores";
}

TEST(SettingIo, NoOpStoresAnswerForPrintOptions)
{
    NoOpSettingReader reader;
    NoOpSettingWriter writer;
    // The no-op stores have connector 0, so a composite keeps the no-op reader under any
    // selection.
    EXPECT_EQ(reader.GetType(), kUnknown);
    Setting option = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_GInputTray);
    option.SetValue("FEEDER");
    ASSERT_TRUE(option.IsPrnOption());
    Setting other = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_UpdatedByDrv);
    ASSERT_FALSE(other.IsPrnOption());
    // Each of Get, Set and IsCompatible answers true only for the print option. The values checked
    // after the loop show that neither setting is changed.
    for (Setting* s : {&option, &other}) {
        EXPECT_EQ(reader.IsCompatible(s), s == &option);
        EXPECT_EQ(reader.Get(s), s == &option);
        EXPECT_EQ(writer.Set(s), s == &option);
    }
    EXPECT_EQ(option.GetValue(), "FEEDER");
    EXPECT_TRUE(other.GetValue().empty());
    EXPECT_FALSE(reader.Get(nullptr));
    EXPECT_FALSE(writer.Set(nullptr));

    // The stores of a manager without a printer.
    CompositeSettingReader composite;
    // This is the lone no-op reader under mask 0. Its answer still follows IsPrnOption.
    composite.AddReader(kUnknown, new NoOpSettingReader);
    composite.SelectReaders(0);
    EXPECT_TRUE(composite.Get(&option));
    EXPECT_FALSE(composite.Get(&other));
}
