/*
 * Builds the model and manufacturer tables from constant rows on first use and keeps them for the
 * life of the process. Raw rows spell blanks as "_"; allModels turns them into blanks, and "plus"
 * into "+" in model names, for every row but model 0, and the ModelDesc constructor derives the
 * full and blank-free names that Device's look-ups compare against. removeSpaces and
 * underscoresToSpaces are the text helpers shared with Device.
 */
#include "src/com/DeviceCatalog.h"

#include <utility>

namespace tavrel::device {

namespace {

// The model table as written: blanks of rows 1 to 51 are written "_".
struct ModelRow {
    int manufacturer;
    int mark;
    int model;
    const char* markName;
    const char* modelName;
    // USB vendor and product ids; several rows share a pair (models 7 and 10 to 14 all use pid
    // 0x0B00), so findModel also needs the name.
    int vid;
    int pid;
    // Paired with typeName by findModel(name, oem): both must match the printer's answers.
    int oem;
    const char* typeName;
    // Key of the brand table; 0 when no suite serves the model.
    int brand;
    // OR of device::Attribute bits, e.g. 16 is ATTR_PELMAR.
    int attributes;
};

// Rows are in model order starting at 0, which makes allModels().front() the invalid row that the
// look-ups fall back to.
constexpr ModelRow kModelRows[] = {
    {0, 0, 0, "InvalidMark", "InvalidModel", 0, 0, 0, "InvalidModel", 0, 0},
    {1, 1, 1, "Tavrel", "JT100", 0x2A6E, 0x0B81, 0, "JT100", 0, 0},
    {1, 1, 2, "Tavrel", "JT100B", 0x2A6E, 0x0B81, 0, "JT100B", 0, 0},
    {1, 1, 3, "Tavrel", "JT200", 0x2A6E, 0x0B80, 0, "JT200", 0, 0},
    {1, 1, 4, "Tavrel", "JT200B", 0x2A6E, 0x0B80, 0, "JT200B", 0, 0},
    {1, 1, 5, "Tavrel", "JV500B", 0x2A6E, 0x0480, 0, "JV500B_M/S", 0, 0},
    {1, 1, 6, "Tavrel", "JV2000B", 0x2A6E, 0x04C0, 0, "JV2000B_M/S", 0, 0},
    {1, 1, 7, "Tavrel", "Norvane", 0x2A6E, 0x0B00, 0, "Norvane", 0, 0},
    {1, 1, 8, "Tavrel", "Fenlow", 0x2A6E, 0x0B02, 0, "Fenlow", 0, 0},
    {1, 1, 9, "Tavrel", "Fenlow_Crest", 0x2A6E, 0x0B02, 0, "Fenlow_Crest", 0, 0},
    {1, 4, 10, "HelmRidge", "Tramble", 0x2A6E, 0x0B00, 2, "Fenlow_Crest", 0, 0},
    {1, 4, 11, "HelmRidge", "QRV5000", 0x2A6E, 0x0B00, 2, "Norvane", 0, 0},
    {2, 5, 12, "Rune_Mill", "Norvane", 0x2A6E, 0x0B00, 1, "Norvane", 0, 0},
    {1, 12, 13, "Kesa_Marend", "KS-R3", 0x2A6E, 0x0B00, 5, "Norvane", 0, 0},
    {1, 1, 14, "Tavrel", "PV_380", 0x2A6E, 0x0B00, 8, "Norvane", 0, 0},
    {1, 1, 15, "Tavrel", "Tarmin", 0x2A6E, 0x0D00, 0, "Tarmin", 0, 0},
    {2, 5, 16, "Rune_Mill", "Tarmin", 0x2A6E, 0x0D00, 1, "Tarmin", 0, 0},
    {1, 1, 17, "Tavrel", "Pelmar", 0x2A6E, 0x0A00, 0, "Pelmar", 0, 0},
    {2, 5, 18, "Rune_Mill", "Pelmar", 0x2A6E, 0x0A00, 1, "Pelmar", 0, 0},
    {1, 11, 19, "RSV", "RSV300", 0x2A6E, 0x0A00, 19, "RSV300", 14, 0},
    {1, 1, 20, "Tavrel", "Dolva", 0x2A6E, 0x0721, 0, "Dolva", 0, 1},
    {1, 4, 21, "HelmRidge", "Tramble_Mild", 0x2A6E, 0x0721, 3, "Dolva", 0, 1},
    {1, 6, 22, "Harnell", "Harncard_ID_300", 0x2A6E, 0x0720, 1, "HARNCARD_ID_300", 8, 1},
    {1, 3, 23, "Ursano", "Portis", 0x2A6E, 0x0711, 6, "Ursano_Portis", 2, 1},
    {1, 3, 24, "Ursano", "Loom", 0x2A6E, 0x0F00, 6, "Ursano_Loom", 2, 0},
    {1, 3, 25, "Ursano", "Twinor", 0x2A6E, 0x0B01, 6, "Ursano_Twinor", 2, 0},
    {1, 1, 26, "Tavrel", "Pomly100", 0x2A6E, 0x0710, 0, "Pomly100", 1, 1},
    {1, 1, 27, "Tavrel", "Pomly200", 0x2A6E, 0x0720, 0, "Pomly200", 1, 1},
    {3, 9, 28, "Sulka", "Pomly100X", 0x2A6E, 0x0711, 4, "Pomly100X", 12, 1},
    {3, 9, 29, "Sulka", "Pomly200X", 0x2A6E, 0x0721, 4, "Pomly200X", 12, 1},
    {1, 1, 30, "Tavrel", "Lamination_Module", 0x2A6E, 0x0E00, 0, "Lamination_Module", 0, 0},
    {1, 1, 31, "Tavrel", "JT_Cornerite", 0x2A6E, 0x0B90, 0, "JT_Cornerite", 0, 0},
    {1, 1, 32, "Tavrel", "JT_Summa", 0x2A6E, 0x0B91, 0, "JT_Summa", 0, 0},
    {1, 11, 33, "RSV", "RSV310", 0x2A6E, 0x0B91, 19, "RSV310", 14, 0},
    {1, 1, 34, "Tavrel", "JT_Qix", 0x2A6E, 0x0B93, 0, "JT_Qix", 0, 0},
    {1, 1, 35, "Tavrel", "Norvane_2", 0x2A6E, 0x0B20, 0, "Norvane_2", 3, 8},
    {1, 1, 36, "Tavrel", "Oket", 0x2A6E, 0x0B20, 15, "Norvane_2", 10, 8},
    {1, 4, 37, "HelmRidge", "QRVCrest", 0x2A6E, 0x0B20, 12, "Norvane_2", 7, 8},
    {1, 4, 38, "HelmRidge", "TRAMBLEplus", 0x2A6E, 0x0B02, 12, "TRAMBLE+", 7, 8},
    {2, 5, 39, "Rune_Mill", "Norvane_Solmarch", 0x2A6E, 0x0B20, 13, "Norvane_2", 6, 8},
    {1, 7, 40, "Vintro", "Norvane_2_TX", 0x2A6E, 0x0B20, 14, "Norvane_2", 9, 8},
    {1, 8, 41, "Quenderby", "Norvane_2_TY", 0x2A6E, 0x0B20, 16, "Norvane_2", 11, 8},
    {1, 10, 42, "MORUN", "PV_3300", 0x2A6E, 0x0B20, 17, "Norvane_2", 13, 8},
    {1, 1, 43, "Tavrel", "HVT300", 0x2A6E, 0x0B20, 18, "HVT300", 3, 8},
    {1, 1, 44, "Tavrel", "Kelvora", 0x3D2B, 0x0022, 0, "Kelvora", 0, 0},
    {1, 1, 45, "Tavrel", "Obrisa", 0x2A6E, 0x1001, 0, "Obrisa", 3, 4},
    {1, 11, 46, "RSV", "RSV600", 0x2A6E, 0x1001, 19, "RSV600", 14, 4},
    {1, 1, 47, "Tavrel", "Kelvora2", 0x2A6E, 0x1001, 0, "Kelvora2", 15, 4},
    {1, 1, 48, "Tavrel", "Vostral2", 0x2A6E, 0x0300, 0, "Vostral_2_M/S", 0, 2},
    {1, 1, 49, "Tavrel", "Pelmar_2_Brevant", 0x2A6E, 0x0A20, 0, "Pelmar_2_Brevant", 3, 16},
    {1, 1, 50, "Tavrel", "Pelmar_2_Virtuo", 0x2A6E, 0x0A21, 0, "Pelmar_2_Virtuo", 3, 16},
    {1, 1, 51, "Tavrel", "HVT200", 0x2A6E, 0x0A20, 18, "HVT200", 3, 16},
};

struct ManufacturerRow {
    int id;
    const char* name;
    const char* altName;
};

// Names of rows 1 to 3 are written with "_" for blanks.
constexpr ManufacturerRow kManufacturerRows[] = {
    {0, "InvalidManufacturer", ""},
    {1, "Tavrel_Card_Printer", "Tavrel"},
    {2, "Qorlund", ""},
    {3, "Sulka", ""},
};

// Scanning resumes after the inserted text, so a replacement containing from is not replaced
// again; e.g. "TRAMBLEplus" becomes "TRAMBLE+" in one pass.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

} // namespace

// The initialisers read the members markName and modelName, not the moved-from parameters; this
// holds because ModelDesc declares those two before fullName, and fullName before the blank-free
// names. E.g. "HelmRidge" and "TRAMBLE+" give fullName "HelmRidge TRAMBLE+" and fullNameNoSpaces
// "HelmRidgeTRAMBLE+".
ModelDesc::ModelDesc(Device::Manufacturer manufacturer_, tavrel_mark_e mark_, tavrel_model_e model_,
                     std::string markName_, std::string modelName_, int vid_, int pid_, int oem_,
                     std::string typeName_, Brand::Name brand_, int attributes_)
    : manufacturer(manufacturer_), mark(mark_), model(model_), markName(std::move(markName_)),
      modelName(std::move(modelName_)), fullName(markName + " " + modelName),
      modelNameNoSpaces(removeSpaces(modelName)), fullNameNoSpaces(removeSpaces(fullName)), vid(vid_), pid(pid_),
      oem(oem_), typeName(std::move(typeName_)), brand(brand_), attributes(attributes_)
{
}

const std::vector<ModelDesc>& allModels()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& table = *new const std::vector<ModelDesc>([] {
        std::vector<ModelDesc> rows;
        // reserve keeps emplace_back from reallocating while the 52 rows are added.
        rows.reserve(std::size(kModelRows));
        for (const ModelRow& r : kModelRows) {
            std::string markName = r.markName;
            std::string modelName = r.modelName;
            std::string typeName = r.typeName;
            // Row 0's names are taken exactly as written.
            if (r.model != 0) {
                markName = underscoresToSpaces(markName);
                // Underscores go first, then "plus": "Fenlow_Crest" becomes "Fenlow Crest",
                // "TRAMBLEplus" becomes "TRAMBLE+"; type names only get blanks.
                modelName = replaceAll(underscoresToSpaces(modelName), "plus", "+");
                typeName = underscoresToSpaces(typeName);
            }
            rows.emplace_back(static_cast<Device::Manufacturer>(r.manufacturer), static_cast<tavrel_mark_e>(r.mark),
                              static_cast<tavrel_model_e>(r.model), std::move(markName), std::move(modelName), r.vid,
                              r.pid, r.oem, std::move(typeName), static_cast<Brand::Name>(r.brand), r.attributes);
        }
        return rows;
    }());
    // C++ runs the initialisation of a function-local static once, even with concurrent first
    // callers.
    return table;
}

const std::vector<ManufacturerDesc>& allManufacturers()
{
    static const auto& table = *new const std::vector<ManufacturerDesc>([] {
        std::vector<ManufacturerDesc> rows;
        // Names of ids 1 to 3 get blanks, e.g. "Tavrel_Card_Printer" becomes "Tavrel Card
        // Printer"; alternate names are copied as written.
        for (const ManufacturerRow& r : kManufacturerRows)
            rows.push_back({static_cast<Device::Manufacturer>(r.id),
                            r.id == 0 ? std::string(r.name) : underscoresToSpaces(r.name), r.altName});
        return rows;
    }());
    return table;
}

std::string removeSpaces(const std::string& text)
{
    std::string out;
    // Reserved for the case of no blanks, the longest possible result.
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

std::string underscoresToSpaces(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '_')
            c = ' ';
    return out;
}

} // namespace tavrel::device
