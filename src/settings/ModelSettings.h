// The per-model settings catalogue as constant rows: 28 lists of entries, each
// entry derived from the master catalogue's entry of its key. A list is either
// written whole, or as the entries of an earlier list with some replaced,
// added or left out; a table is its list, or its list merged on top of earlier
// tables. One builder loop turns the rows into tables (AllSettings.cpp).
#pragma once

#include "src/settings/AllSettings.h"
#include "tavrel/tavrel_settings.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <span>
#include <vector>

namespace tavrel::modelsettings {

/// What an entry takes from its row; everything else comes from the master entry.
enum class EntryKind : unsigned char {
    Copied,     // the master entry as it is
    Enumerated, // a default and allowed values of the key's value enumeration, as texts
    Range,      // a default number and two bounds
    Number,     // a default number; the master's allowed values stay
    Text,       // a default text; the master's allowed values stay
    Image,      // the built-in overlay image of the key (keys 121 to 123) as constant default
};

/// One construction of a list. The rows are aggregates in static arrays, so
/// the allowed texts live as long as the row.
struct EntryRow {
    tavsettings_key_e key;
    EntryKind kind;
    const char* text;                          // Enumerated: the default's text; Text: the default
    std::initializer_list<const char*> allowed; // Enumerated: the allowed texts, in order
    int number;                                // Range, Number: the default
    int low;                                   // Range: first bound
    int high;                                  // Range: second bound
};

/// A list of entries. A list written whole has no base; otherwise it is the
/// entries of list `base` in their order, each one that `rows` names replaced
/// by that row, those of `without` left out, and the other rows added after.
struct ListRows {
    static constexpr int kWhole = -1;

    int base;
    std::span<const EntryRow> rows;
    std::span<const tavsettings_key_e> without;
};

/// One table: its list alone, or the merge of up to two finished earlier
/// tables with its list on top (kNoTable: no part).
struct TableRows {
    ListRows list;
    int firstPart;
    int secondPart;
};

/// Which table serves a model; row i holds model i (row 0, no model: kNoTable).
struct ModelRow {
    int model;
    int table;
};

/// No table: a list without parts, a model without a table.
constexpr int kNoTable = -1;
constexpr std::size_t kTableCount = 28;
constexpr int kFirstModel = 1;
constexpr int kLastModel = 51;

/// The catalogue's 28 tables, in build order.
std::span<const TableRows> catalogueRows();
/// The association of models with tables, rows 0 to 51.
std::span<const ModelRow> modelRows();

/// The entries of list `index` in construction order, its base's expanded.
std::vector<EntryRow> listEntries(std::span<const TableRows> tables, std::size_t index);
/// The setting one row constructs from the master catalogue; throws
/// std::runtime_error for a key the master lacks.
Setting makeEntry(const EntryRow& row);
/// Every table of `tables`, built in index order; logs nothing. What a
/// construction throws leaves the build.
std::vector<SettingsTable> buildTables(std::span<const TableRows> tables);
/// The catalogue's tables, built once on the first call (the library's load
/// makes that call); a failed build throws to its caller and is tried again on
/// the next call.
const std::vector<SettingsTable>& modelSettingsTables();
/// A separate copy of its table for every model that has one (models 1 to 51).
std::map<tavrel_model_e, SettingsTable> copiesByModel(const std::vector<SettingsTable>& tables);

} // namespace tavrel::modelsettings
