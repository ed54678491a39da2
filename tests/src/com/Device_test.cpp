/*
 * Checks the device catalogue behind the static Device look-ups, and the Device record built on
 * it. The model table is one vector, built once and indexed by model id, and its name columns are
 * derived from the mark and model names. Attribute sets, manufacturers and brands hang off its
 * rows. Look-ups by name, OEM code, USB ids, mark or model fall back to row 0 or to "Invalid..."
 * texts when they find nothing, while brand accessors throw for keys outside their table. The
 * record tests cover emptiness, copying and the values derived from a record's model.
 */
#include "src/com/Device.h"
#include "src/com/DeviceCatalog.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

using tavrel::Brand;
using tavrel::Device;
using namespace tavrel::device;

namespace {

// Turns a row number into a model id, including ids outside the table such as 99 or -3.
tavrel_model_e M(int id)
{
    return static_cast<tavrel_model_e>(id);
}

// Turns a number into a mark id in the same way, out-of-range values included.
tavrel_mark_e K(int id)
{
    return static_cast<tavrel_mark_e>(id);
}

// Casting to unsigned char first keeps std::tolower defined for bytes above 127.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// ---- model table ----------------------------------------------------------

TEST(ModelTable, RowsAreNumberedAndConverted)
{
    // allModels hands back a reference to one table; the last check compares addresses to show it
    // isn't rebuilt.
    const auto& rows = allModels();
    // Each of the 52 rows sits at the index equal to its model id, so a model id can index the
    // table directly.
    ASSERT_EQ(rows.size(), 52u);
    std::set<std::pair<std::string, int>> typeOem;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ModelDesc& r = rows[i];
        EXPECT_EQ(r.model, static_cast<int>(i));
        // The derived columns follow the base names. For example, row 12's full name without
        // blanks is its mark name and model name joined with no spaces.
        EXPECT_EQ(r.fullName, r.markName + " " + r.modelName);
        EXPECT_EQ(r.modelNameNoSpaces, removeSpaces(r.modelName));
        EXPECT_EQ(r.fullNameNoSpaces, removeSpaces(r.fullName));
        // No name column holds an underscore; findModel knows only names with blanks, as the
        // underscore case further down shows.
        for (const std::string* t : {&r.markName, &r.modelName, &r.typeName})
            EXPECT_EQ(t->find('_'), std::string::npos) << i << ": " << *t;
        // Row 38 is the only row with '+', and its no-spaces form keeps the '+'.
        EXPECT_EQ(r.modelName.find('+') != std::string::npos, i == 38) << i;
        // Type names are compared lowercased, so each (type name, OEM) pair must be unique in that
        // form for a type-and-OEM lookup to have one answer.
        EXPECT_TRUE(typeOem.emplace(lower(r.typeName), r.oem).second) << "(type name, OEM) repeats in row " << i;
        // Row 0 has vid 0, row 44 has a vid of its own, and every other row shares one vid.
        EXPECT_EQ(r.vid, i == 44 ? 0x3D2B : (i == 0 ? 0 : 0x2A6E)) << i;
        // Brand values stay within the 16 brand rows, so findBrand can read the brand of any model
        // row.
        EXPECT_GE(r.brand, 0);
        EXPECT_LE(r.brand, 15);
    }
    EXPECT_EQ(rows[0].fullName, "InvalidMark InvalidModel");
    EXPECT_EQ(rows[9].modelName, "Fenlow Crest");
    EXPECT_EQ(rows[12].fullNameNoSpaces, "RuneMillNorvane");
    EXPECT_EQ(rows[30].modelNameNoSpaces, "LaminationModule");
    EXPECT_EQ(rows[38].modelName, "TRAMBLE+");
    EXPECT_EQ(rows[38].modelNameNoSpaces, "TRAMBLE+");
    EXPECT_EQ(rows[38].fullName, "HelmRidge TRAMBLE+");
    EXPECT_EQ(rows[38].typeName, "TRAMBLE+");
    // Row 48's type name differs from its model name, and the no-spaces form is built from the
    // model name.
    EXPECT_EQ(rows[48].typeName, "Vostral 2 M/S");
    EXPECT_EQ(rows[48].modelNameNoSpaces, "Vostral2");
    EXPECT_EQ(&allModels(), &rows) << "built once";
}

TEST(ModelTable, TextHelpers)
{
    // removeSpaces drops only the blank character and keeps the tab. underscoresToSpaces replaces
    // each underscore one for one, so the length is kept.
    EXPECT_EQ(removeSpaces(" a b\tc  "), "ab\tc");
    EXPECT_EQ(underscoresToSpaces("_a__b_"), " a  b ");
}

TEST(ModelTable, AttributesSitOnTheirRows)
{
    // For each attribute, the set of rows that carry it. The loop checks every row both ways, so
    // an attribute sitting on an extra row fails too.
    const std::pair<Attribute, std::set<int>> expected[] = {
        {ATTR_NO_CLEANING_COUNTERS, {20, 21, 22, 23, 26, 27, 28, 29}},
        {ATTR_VOSTRAL, {48}},
        {ATTR_OBRISA, {45, 46, 47}},
        {ATTR_NORVANE2, {35, 36, 37, 38, 39, 40, 41, 42, 43}},
        {ATTR_PELMAR, {49, 50, 51}},
    };
    for (const auto& [attr, rows] : expected)
        for (int m = 0; m < 52; ++m)
            EXPECT_EQ(Device::isModelAttributeOn(M(m), attr), rows.count(m) == 1) << "model " << m << " attr " << attr;
}

// ---- manufacturer and brand tables ----------------------------------------

TEST(ManufacturerTable, NamesAndFallbacks)
{
    // There are four manufacturer rows, and only one has an alternative name. An id past the table
    // falls back to "InvalidManufacturer" for both names, whereas INVALID_MANUFACTURER's own row
    // has an empty alternative name.
    ASSERT_EQ(allManufacturers().size(), 4u);
    EXPECT_STREQ(Device::manufacturerName(Device::MANUFACTURER_TAVREL), "Tavrel Card Printer");
    EXPECT_STREQ(Device::manufacturerAltName(Device::MANUFACTURER_TAVREL), "Tavrel");
    EXPECT_STREQ(Device::manufacturerName(Device::MANUFACTURER_QORLUND), "Qorlund");
    for (auto m : {Device::INVALID_MANUFACTURER, Device::MANUFACTURER_QORLUND, Device::MANUFACTURER_SULKA})
        EXPECT_STREQ(Device::manufacturerAltName(m), "") << m;
    const auto unknown = static_cast<Device::Manufacturer>(7);
    EXPECT_STREQ(Device::manufacturerName(unknown), "InvalidManufacturer");
    EXPECT_STREQ(Device::manufacturerAltName(unknown), "InvalidManufacturer");
}

TEST(BrandTable, Accessors)
{
    ASSERT_EQ(allBrands().size(), 16u);
    // A default Brand is row 0, whose texts are all empty.
    const Brand none;
    EXPECT_EQ(none.brandName(), "");
    EXPECT_EQ(none.groupName(), "");
    EXPECT_EQ(none.brandRoot(), "");
    EXPECT_EQ(none.serviceDefaultAddress(), "");
    EXPECT_EQ(none.serviceName(), "");

    const Brand pomly(Brand::HQX);
    EXPECT_EQ(pomly.brandName(), "HQX");
    EXPECT_EQ(pomly.groupName(), "_pomly");
    EXPECT_EQ(pomly.brandRoot(), "/opt/pomly");
    EXPECT_EQ(pomly.serviceDefaultAddress(), "Korb2ServerPOMLY01");

    // Keys 3 to 5 differ only in brand name; they share group, root and service address.
    const char* codes[] = {"OST", "OSTSP", "OST_DEV"};
    for (int key = 3; key <= 5; ++key) {
        const Brand b(static_cast<Brand::Name>(key));
        EXPECT_EQ(b.brandName(), codes[key - 3]);
        EXPECT_EQ(b.groupName(), "_tavrel");
        EXPECT_EQ(b.brandRoot(), "/opt/tavrel");
        EXPECT_EQ(b.serviceDefaultAddress(), "Korb2Server00");
    }
    EXPECT_EQ(Brand(Brand::MD213).serviceDefaultAddress(), "Korb2Server13");
    EXPECT_EQ(Brand(Brand::MD213).brandRoot(), "/opt/tavrel-kelvora2");

    // For every row the service name is empty and hasOemName agrees with a non-empty OEM name.
    // Every row but row 0 has a root of "/opt/" plus its folder name.
    for (int key = 0; key < 16; ++key) {
        const auto& row = allBrands().at(static_cast<Brand::Name>(key));
        EXPECT_EQ(Brand(static_cast<Brand::Name>(key)).serviceName(), "") << key;
        if (key != 0) {
            EXPECT_EQ(row.brandRoot, "/opt/" + row.folderName) << key;
        }
        EXPECT_EQ(row.hasOemName, !row.oemName.empty()) << key;
    }
}

// Every accessor fails with std::out_of_range for a key past either end; none of them falls back
// to row 0.
TEST(BrandTable, KeysOutsideTheTableThrowFromEveryAccessor)
{
    for (int key : {16, -1, 1000}) {
        const Brand b(static_cast<Brand::Name>(key));
        EXPECT_THROW(b.brandName(), std::out_of_range);
        EXPECT_THROW(b.groupName(), std::out_of_range);
        EXPECT_THROW(b.brandRoot(), std::out_of_range);
        EXPECT_THROW(b.serviceDefaultAddress(), std::out_of_range);
        EXPECT_THROW(b.serviceName(), std::out_of_range);
    }
}

// Each model row's brand exists in the brand table. A model past the table gives a brand whose
// name is empty.
TEST(BrandTable, EveryModelBrandHasARow)
{
    for (const ModelDesc& row : allModels())
        EXPECT_NO_THROW(Device::findBrand(row.model).brandName()) << row.model;
    EXPECT_EQ(Device::findBrand(M(36)).brandName(), "MD208");
    EXPECT_EQ(Device::findBrand(M(99)).brandName(), "");
}

// ---- look-ups -------------------------------------------------------------

TEST(CatalogueLookups, FindModelByName)
{
    // An oem of -1 picks the default row for a name, and an OEM code picks among rows sharing a
    // type name. The same name gives row 13 with code 5, row 7 with -1 and row 12 with 1. A miss
    // returns 0. Names are matched case-insensitively but not trimmed.
    struct Case {
        const char* name;
        int oem;
        int model;
    } cases[] = {
        {"tavrel norvane", -1, 7},
        {"TAVREL CARD PRINTER TAVREL NORVANE", 5, 7}, // manufacturer test before the OEM test
        {"Tavrel Tavrel Norvane", -1, 7},             // alternative manufacturer name
        {"Norvane", 5, 13},
        {"Norvane", -1, 7},
        {"Norvane", 1, 12},
        {"Rune Mill Norvane", -1, 12},
        {"Qorlund Rune Mill Norvane", -1, 12},
        {" Rune Mill Norvane", -1, 12}, // empty alternative name: a blank and the full name
        {"Pelmar", -1, 17},
        {"Tarmin", -1, 15},
        {"Kelvora", -1, 44},
        {"Kelvora", 0, 44},
        {"Fenlow Crest", 2, 10},
        {"Norvane 2", 0, 35},
        {"Norvane 2", 15, 36},
        {"Norvane 2", 12, 37},
        {"Norvane 2", 13, 39},
        {"Norvane 2", 14, 40},
        {"Norvane 2", 16, 41},
        {"norvane 2", 17, 42},
        {"Norvane 2", 99, 0},      // type name with an OEM code no row pairs with it
        {"Norvane_2", -1, 0},      // only converted names are known
        {"Vostral 2 M/S", 0, 48},  // type name
        {"Vostral2", -1, 48},      // bare model name
        {"HelmRidge TRAMBLE+", -1, 38},
        {"TRAMBLEplus", -1, 0},
        {"InvalidModel", -1, 0},
        {"InvalidModel", 0, 0},
        {"Tavrel Norvane ", -1, 0}, // no trimming
        {"Tavrel  Norvane", -1, 0},
        {"", -1, 0},
        {"", 0, 0},
    };
    // Each case prints its name in quotes, so blanks at either end are visible on failure.
    for (const Case& c : cases)
        EXPECT_EQ(Device::findModel(c.name, c.oem), c.model) << '"' << c.name << "\" oem " << c.oem;
}

TEST(CatalogueLookups, FindModelByUsbIds)
{
    // With USB ids, the name is compared, with blanks removed and case ignored, against rows that
    // carry the same vid and pid. The same name with another pid, or with another vid, gives 0.
    struct Case {
        const char* name;
        int vid;
        int pid;
        int model;
    } cases[] = {
        {"Norvane", 0x2A6E, 0x0B00, 7},
        {"nOrVaNe", 0x2A6E, 0x0B00, 7},
        {"Tavrel Norvane", 0x2A6E, 0x0B00, 7},
        {"RuneMillNorvane", 0x2A6E, 0x0B00, 12},
        {"Rune Mill  Norvane ", 0x2A6E, 0x0B00, 12},
        {"Norvane", 0x2A6E, 0x0B20, 0},
        {"Norvane 2", 0x2A6E, 0x0B20, 35},
        {"Kelvora", 0x3D2B, 0x0022, 44},
        {"Kelvora", 0x2A6E, 0x0022, 0},
        {"Lamination Module", 0x2A6E, 0x0E00, 30},
        {"Norvane\t", 0x2A6E, 0x0B00, 0}, // only blanks are removed
        {"InvalidModel", 0, 0, 0},
        {"", 0x2A6E, 0x0B00, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Device::findModel(c.name, c.vid, c.pid), c.model) << '"' << c.name << '"';
}

TEST(CatalogueLookups, MarksAndNames)
{
    // By name, marks are matched case-insensitively with their blanks kept, and underscores are
    // not converted. By model, the row's mark comes back, and ids past either end give 0.
    EXPECT_EQ(Device::findMark("helmridge"), 4);
    EXPECT_EQ(Device::findMark("RUNE MILL"), 5);
    EXPECT_EQ(Device::findMark("Rune_Mill"), 0);
    EXPECT_EQ(Device::findMark("invalidmark"), 0);
    EXPECT_EQ(Device::findMark(""), 0);
    EXPECT_EQ(Device::findMark(M(13)), 12);
    EXPECT_EQ(Device::findMark(M(52)), 0);
    EXPECT_EQ(Device::findMark(M(-1)), 0);

    // Mark texts by id. Id 2 also reads "InvalidMark", as do ids past either end.
    const char* marks[] = {"InvalidMark", "Tavrel", "InvalidMark", "Ursano", "HelmRidge", "Rune Mill", "Harnell",
                           "Vintro",      "Quenderby", "Sulka",    "MORUN",  "RSV",       "Kesa Marend"};
    for (int k = 0; k < 13; ++k)
        EXPECT_STREQ(Device::toString(K(k)), marks[k]) << k;
    EXPECT_STREQ(Device::toString(K(13)), "InvalidMark");
    EXPECT_STREQ(Device::toString(K(-5)), "InvalidMark");

    // The flag chooses the full name or the model name; a model past the table gives
    // "InvalidModel" either way.
    EXPECT_STREQ(Device::toString(M(7), true), "Tavrel Norvane");
    EXPECT_STREQ(Device::toString(M(7), false), "Norvane");
    EXPECT_STREQ(Device::toString(M(0), true), "InvalidMark InvalidModel");
    EXPECT_STREQ(Device::toString(M(99), true), "InvalidModel");
    EXPECT_STREQ(Device::toString(M(99), false), "InvalidModel");
    // The compared pointers are equal, so repeated calls return the same text stored in the table
    // rather than a new string.
    EXPECT_EQ(Device::toString(M(7), true), Device::toString(M(7), true)) << "texts live in the table";

    // The manufacturer follows the model's row; a model past the table gives INVALID_MANUFACTURER.
    EXPECT_EQ(Device::manufacturer(M(12)), Device::MANUFACTURER_QORLUND);
    EXPECT_EQ(Device::manufacturer(M(28)), Device::MANUFACTURER_SULKA);
    EXPECT_EQ(Device::manufacturer(M(60)), Device::INVALID_MANUFACTURER);
}

TEST(CatalogueLookups, AttributeTests)
{
    // Attribute 0 is on for row 0 but off for an id past the table, and attribute 20 is off for
    // row 49.
    EXPECT_TRUE(Device::isModelAttributeOn(M(49), ATTR_PELMAR));
    EXPECT_TRUE(Device::isModelAttributeOn(M(45), ATTR_OBRISA));
    EXPECT_FALSE(Device::isModelAttributeOn(M(49), static_cast<Attribute>(20)));
    EXPECT_TRUE(Device::isModelAttributeOn(M(0), static_cast<Attribute>(0)));
    EXPECT_FALSE(Device::isModelAttributeOn(M(60), static_cast<Attribute>(0)));
}

namespace {

// Runs findModel in a child whose log goes to `path` at `level`.
int findModelLogged(const std::string& path, int32_t level, const std::string& name, int oem)
{
    // Each call runs in its own child, so the log path and level set there stay out of this
    // process. The environment variables are cleared first, so the log set-up comes only from the
    // two calls below.
    return tavtest::runInChild([&] {
        ::unsetenv("TAVREL_LOG_LEVEL");
        ::unsetenv("TAVREL_LOG_FILE");
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(level);
        return static_cast<int>(Device::findModel(name, oem));
    });
}

} // namespace

// Five runs append to one file, but only two lines appear, one for each miss at trace level.
// "InvalidModel" matches row 0 and so is not a miss, the fourth name is found, and the last miss
// runs at debug level, which writes no such line.
TEST(CatalogueLookups, NotFoundTraceLine)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("trace.log");
    EXPECT_EQ(findModelLogged(path, TAVREL_LOG_TRACE, "", -1), 0);
    EXPECT_EQ(findModelLogged(path, TAVREL_LOG_TRACE, "No Such \"Printer\"", 3), 0);
    EXPECT_EQ(findModelLogged(path, TAVREL_LOG_TRACE, "InvalidModel", -1), 0); // found: row 0, no line
    EXPECT_EQ(findModelLogged(path, TAVREL_LOG_TRACE, "Norvane", -1), 7);
    EXPECT_EQ(findModelLogged(path, TAVREL_LOG_DEBUG, "Nothing at debug", -1), 0);
    const auto lines = tavtest::readLines(path);
    ASSERT_EQ(lines.size(), 2u) << tavtest::readAll(path);
    // The line quotes the name as given, inner quotes included, and carries a "(Device:" tag.
    EXPECT_NE(lines[0].find("Could not find model ID matching \"\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("(Device:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Could not find model ID matching \"No Such \"Printer\"\""), std::string::npos)
        << lines[1];
}

// ---- device record --------------------------------------------------------

TEST(DeviceRecord, EmptinessAndFields)
{
    // A default record is empty. Setting any single field makes it non-empty, and the copy
    // constructor keeps that.
    EXPECT_TRUE(Device().isEmpty());
    const std::pair<const char*, void (*)(Device&)> setters[] = {
        {"id", [](Device& d) { d.setId("q"); }},
        {"name", [](Device& d) { d.setName("q"); }},
        {"displayName", [](Device& d) { d.setDisplayName("q"); }},
        {"driverName", [](Device& d) { d.setDriverName("q"); }},
        {"driverVersion", [](Device& d) { d.setDriverVersion("1"); }},
        {"model", [](Device& d) { d.setModel(TAVREL_MODEL_TAVREL_NORVANE); }},
        {"supervised", [](Device& d) { d.setSupervised(true); }},
        {"srvAddress", [](Device& d) { d.setSrvAddress("Korb2Server00"); }},
        {"online", [](Device& d) { d.setOnline(true); }},
        {"link", [](Device& d) { d.setLink(TAVREL_LINK_USB); }},
        {"uri", [](Device& d) { d.setUri("usb://x"); }},
    };
    for (const auto& [what, set] : setters) {
        Device d;
        set(d);
        EXPECT_FALSE(d.isEmpty()) << what;
        Device copy(d);
        EXPECT_FALSE(copy.isEmpty()) << what;
    }

    Device d;
    d.setName("queue");
    // displayName falls back to the name until a display name is set.
    EXPECT_EQ(d.displayName(), "queue");
    d.setDisplayName("Front desk");
    EXPECT_EQ(d.displayName(), "Front desk");
    d.setSrvAddress("addr");
    // getSrvAddress hands back a copy, so changing the returned string leaves the record alone.
    std::string addr = d.getSrvAddress();
    addr += "changed";
    EXPECT_EQ(d.getSrvAddress(), "addr");
}

TEST(DeviceRecord, DerivedValues)
{
    // Each row gives a model id and what the record must derive from it. Valid rows get a model
    // name that includes the mark, ids past the table get just "InvalidModel", and row 44 gets
    // brand 0.
    struct Case {
        int model;
        const char* markName;
        int mark;
        const char* modelName;
        const char* manufacturerName;
        const char* manufacturerAltName;
        int brand;
    } cases[] = {
        {0, "InvalidMark", 0, "InvalidMark InvalidModel", "InvalidManufacturer", "", 0},
        {99, "InvalidMark", 0, "InvalidModel", "InvalidManufacturer", "", 0},
        {-3, "InvalidMark", 0, "InvalidModel", "InvalidManufacturer", "", 0},
        {36, "Tavrel", 1, "Tavrel Oket", "Tavrel Card Printer", "Tavrel", 10},
        {44, "Tavrel", 1, "Tavrel Kelvora", "Tavrel Card Printer", "Tavrel", 0},
        {39, "Rune Mill", 5, "Rune Mill Norvane Solmarch", "Qorlund", "", 6},
        {29, "Sulka", 9, "Sulka Pomly200X", "Sulka", "", 12},
    };
    for (const Case& c : cases) {
        Device d;
        d.setModel(M(c.model));
        EXPECT_EQ(d.markName(), c.markName) << c.model;
        EXPECT_EQ(d.mark(), c.mark) << c.model;
        EXPECT_EQ(d.modelName(), c.modelName) << c.model;
        EXPECT_EQ(d.manufacturerName(), c.manufacturerName) << c.model;
        EXPECT_EQ(d.manufacturerAltName(), c.manufacturerAltName) << c.model;
        EXPECT_EQ(d.getBrandName(), c.brand) << c.model;
        // isOst2 holds exactly when the brand number is non-zero.
        EXPECT_EQ(d.isOst2(), c.brand != 0) << c.model;
        EXPECT_EQ(d.getBrand().brandName(), Brand(static_cast<Brand::Name>(c.brand)).brandName()) << c.model;
    }

    Device invalid;
    // A new record has model 0, so attribute 0 is on; with model 99 no attribute is on.
    EXPECT_TRUE(invalid.isAttributeOn(static_cast<Attribute>(0)));
    EXPECT_FALSE(invalid.isAttributeOn(ATTR_NO_CLEANING_COUNTERS));
    invalid.setModel(M(99));
    EXPECT_FALSE(invalid.isAttributeOn(static_cast<Attribute>(0)));
    Device vostral;
    vostral.setModel(TAVREL_MODEL_TAVREL_VOSTRAL2);
    EXPECT_TRUE(vostral.isAttributeOn(ATTR_VOSTRAL));
}

TEST(DeviceRecord, PublicModelNumbersMatchTheTable)
{
    // The public enum constants must land on the rows that carry these names.
    EXPECT_STREQ(Device::toString(TAVREL_MODEL_TAVREL_NORVANE, true), "Tavrel Norvane");
    EXPECT_STREQ(Device::toString(TAVREL_MODEL_HELMRIDGE_TRAMBLE_PLUS, true), "HelmRidge TRAMBLE+");
    EXPECT_STREQ(Device::toString(TAVREL_MODEL_KESA_MAREND_KS_R3, true), "Kesa Marend KS-R3");
    EXPECT_STREQ(Device::toString(TAVREL_MODEL_TAVREL_HVT200, true), "Tavrel HVT200");
    EXPECT_STREQ(Device::toString(TAVREL_MARK_RUNE_MILL), "Rune Mill");
    EXPECT_STREQ(Device::toString(TAVREL_MARK_KESA_MAREND), "Kesa Marend");
}
