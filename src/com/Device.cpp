/*
 * Implements Device's model-derived accessors and the static catalogue look-ups by scanning the
 * model and manufacturer tables built in DeviceCatalog. Instance accessors pass the stored model
 * to the static look-ups, which find its row through rowOf and fall back to row 0 when the model
 * has no row. Text keys compare through iequals, which folds only ASCII A–Z, so findMark and both
 * findModel overloads accept any letter case. Returned C strings point into the tables, which are
 * never destroyed.
 */
#include "src/com/Device.h"

#include "logging/LogSite.h"
#include "src/com/DeviceCatalog.h"
#include "src/utils/LogText.h"

#include <string_view>

TAVREL_LOG_SOURCE("../../src/com/Device")

namespace tavrel {

namespace {

using device::allManufacturers;
using device::allModels;
using device::ModelDesc;

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// `text` equals `prefix` + " " + `rest`, ignoring case, without building the
// joined text.
bool iequalsJoined(std::string_view text, std::string_view prefix, std::string_view rest)
{
    // Length and blank are checked first, so neither substr can run past the end; e.g. "tavrel
    // jt100" with prefix "Tavrel" (6) and rest "JT100" (5) has size 12 = 6 + 1 + 5 and a blank at
    // index 6.
    return text.size() == prefix.size() + 1 + rest.size() && text[prefix.size()] == ' ' &&
           iequals(text.substr(0, prefix.size()), prefix) && iequals(text.substr(prefix.size() + 1), rest);
}

const ModelDesc* rowOf(tavrel_model_e model)
{
    for (const ModelDesc& row : allModels())
        if (row.model == model)
            return &row;
    return nullptr;
}

const device::ManufacturerDesc* manufacturerRowOf(Device::Manufacturer id,
                                                  const std::vector<device::ManufacturerDesc>& rows = allManufacturers())
{
    // The manufacturer table lists ids 0 to 3 in order, so indexing finds the row directly; the id
    // check and the scan below cover any table where that does not hold.
    if (id >= 0 && static_cast<std::size_t>(id) < rows.size() && rows[id].id == id)
        return &rows[id]; // rows are numbered by id
    for (const device::ManufacturerDesc& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

bool Device::isEmpty() const
{
    // Compares against the in-class defaults, so a default-constructed Device is empty;
    // DeviceFinder::findOne uses this as its not-found result.
    return _id.empty() && _name.empty() && _displayName.empty() && _driverName.empty() && _driverVersion.empty() &&
           _srvAddress.empty() && _uri.empty() && _model == TAVREL_MODEL_INVALID && !_supervised && !_online &&
           _link == TAVREL_LINK_NONE;
}

std::string Device::markName() const
{
    return toString(findMark(_model));
}

tavrel_mark_e Device::mark() const
{
    // Round trip through the name: the first row with that mark name wins, e.g. model 10 gives
    // "HelmRidge" and then mark 4.
    return findMark(markName());
}

std::string Device::modelName() const
{
    return toString(_model, true);
}

Device::Manufacturer Device::manufacturer() const
{
    return manufacturer(_model);
}

std::string Device::manufacturerName() const
{
    return manufacturerName(manufacturer());
}

std::string Device::manufacturerAltName() const
{
    return manufacturerAltName(manufacturer());
}

Brand::Name Device::getBrandName() const
{
    const ModelDesc* row = rowOf(_model);
    return row ? row->brand : Brand::INVALID_BRAND;
}

Brand Device::getBrand() const
{
    return Brand(getBrandName());
}

bool Device::isOst2() const
{
    // E.g. model 35 has brand 3 (OST) and answers true; model 1 has brand 0 and answers false, as
    // does a model without a row.
    return getBrandName() != Brand::INVALID_BRAND;
}

bool Device::isAttributeOn(device::Attribute attribute) const
{
    return isModelAttributeOn(_model, attribute);
}

tavrel_mark_e Device::findMark(const std::string& name)
{
    for (const ModelDesc& row : allModels())
        if (iequals(name, row.markName))
            return row.mark;
    return TAVREL_MARK_INVALID;
}

tavrel_mark_e Device::findMark(tavrel_model_e model)
{
    const ModelDesc* row = rowOf(model);
    return row ? row->mark : allModels().front().mark;
}

tavrel_model_e Device::findModel(const std::string& name, int vid, int pid)
{
    // Blanks are dropped from the query too, so "Tavrel JT 100" becomes "TavrelJT100" and matches
    // row 1's full name; rows 1 and 2 share a vid/pid pair and are told apart only by name.
    const std::string bare = device::removeSpaces(name);
    for (const ModelDesc& row : allModels()) {
        if (row.vid != vid || row.pid != pid)
            continue;
        if (iequals(bare, row.modelNameNoSpaces) || iequals(bare, row.fullNameNoSpaces))
            return row.model;
    }
    return TAVREL_MODEL_INVALID;
}

tavrel_model_e Device::findModel(const std::string& name, int oem)
{
    // Row by row, four tests each: an earlier row passing a later test wins.
    if (!name.empty()) {
        const auto& manufacturers = allManufacturers();
        const device::ManufacturerDesc& invalid = manufacturers.front();
        for (const ModelDesc& row : allModels()) {
            if (iequals(name, row.fullName))
                return row.model;
            // The joined test can pass only when name is longer than the full name; e.g. row 1's
            // manufacturer name "Tavrel Card Printer" lets "tavrel card printer Tavrel JT100"
            // match model 1.
            if (name.size() > row.fullName.size()) {
                const device::ManufacturerDesc* man = manufacturerRowOf(row.manufacturer, manufacturers);
                const std::string& manName = man ? man->name : invalid.name;
                const std::string& manAltName = man ? man->altName : invalid.name;
                if (iequalsJoined(name, manName, row.fullName) || iequalsJoined(name, manAltName, row.fullName))
                    return row.model;
            }
            // With an OEM code the type name must match on a row with that code: "Norvane" with
            // oem 2 skips row 7 (oem 0) and gives model 11. With -1 the bare model name decides,
            // so "Norvane" gives model 7 before row 12.
            if (oem != -1 ? (oem == row.oem && iequals(name, row.typeName)) : iequals(name, row.modelName))
                return row.model;
        }
    }
    TAV_LOG_TRACE << "Could not find model ID matching \"" << LogText::printable(name) << "\"";
    return TAVREL_MODEL_INVALID;
}

Brand Device::findBrand(tavrel_model_e model)
{
    const ModelDesc* row = rowOf(model);
    return row ? Brand(row->brand) : Brand();
}

bool Device::isModelAttributeOn(tavrel_model_e model, device::Attribute attribute)
{
    const ModelDesc* row = rowOf(model);
    // Every bit of attribute must be set, so a combined mask needs all its bits; e.g. model 35
    // (attributes 8) has ATTR_NORVANE2.
    return row && (row->attributes & attribute) == attribute;
}

const char* Device::toString(tavrel_mark_e mark)
{
    for (const ModelDesc& row : allModels())
        if (row.mark == mark)
            return row.markName.c_str();
    for (const ModelDesc& row : allModels())
        if (row.mark == TAVREL_MARK_INVALID)
            return row.markName.c_str();
    return allModels().front().markName.c_str();
}

const char* Device::toString(tavrel_model_e model, bool full)
{
    const ModelDesc* row = rowOf(model);
    if (!row)
        return allModels().front().modelName.c_str();
    return full ? row->fullName.c_str() : row->modelName.c_str();
}

Device::Manufacturer Device::manufacturer(tavrel_model_e model)
{
    const ModelDesc* row = rowOf(model);
    return row ? row->manufacturer : INVALID_MANUFACTURER;
}

const char* Device::manufacturerName(Manufacturer manufacturer)
{
    const device::ManufacturerDesc* row = manufacturerRowOf(manufacturer);
    return (row ? row : &allManufacturers().front())->name.c_str();
}

const char* Device::manufacturerAltName(Manufacturer manufacturer)
{
    const device::ManufacturerDesc* row = manufacturerRowOf(manufacturer);
    // A known manufacturer with an empty alt name (ids 2 and 3) answers ""; only an id without a
    // row gets the invalid row's name.
    return row ? row->altName.c_str() : manufacturerName(INVALID_MANUFACTURER);
}

} // namespace tavrel
