/*
 * Keeps the brand table as a constant array and serves it as a map keyed by Brand::Name, built
 * once on the first call to allBrands. Every Brand accessor reads its row through map::at, so a
 * key outside the table throws std::out_of_range.
 */
#include "src/com/DeviceBrand.h"

namespace tavrel {

namespace {

// A flat row of literals so the table can be constexpr; allBrands copies each field into a
// BrandDesc.
struct BrandRow {
    Brand::Name key;
    const char* code;
    const char* displayName;
    const char* group;
    const char* folder;
    const char* serviceSuffix;
    bool hasOemName;
    const char* oemName;
    const char* root;
};

// One row for each key 0 to 15; row 0 is all empty, so brand 0 gives empty texts and no service
// address.
constexpr BrandRow kBrandRows[] = {
    {Brand::INVALID_BRAND, "", "", "", "", "", false, "", ""},
    {Brand::HQX, "HQX", "Pomly", "_pomly", "pomly", "POMLY01", false, "", "/opt/pomly"},
    {Brand::JQX, "JQX", "Ursano", "_ursano", "ursano", "URSANO01", false, "", "/opt/ursano"},
    {Brand::OST, "OST", "Tavrel", "_tavrel", "tavrel", "00", false, "", "/opt/tavrel"},
    {Brand::OSTSP, "OSTSP", "Tavrel", "_tavrel", "tavrel", "00", false, "", "/opt/tavrel"},
    {Brand::OST_DEV, "OST_DEV", "Tavrel", "_tavrel", "tavrel", "00", false, "", "/opt/tavrel"},
    {Brand::MD201, "MD201", "Qorlund", "_md201", "qorlund", "01", false, "", "/opt/qorlund"},
    {Brand::MD202, "MD202", "Helmridge", "_md202", "helmridge", "02", false, "", "/opt/helmridge"},
    {Brand::MD203, "MD203", "Harnell", "_md203", "harnell", "03", false, "", "/opt/harnell"},
    {Brand::MD207, "MD207", "Card Printer", "_md207", "md207", "07", true, "VINTRO", "/opt/md207"},
    {Brand::MD208, "MD208", "Tavrel (Oket)", "_md208", "tavrel-oket", "08", false, "", "/opt/tavrel-oket"},
    {Brand::MD209, "MD209", "Card Printer", "_md209", "md209", "09", true, "QUENDERBY", "/opt/md209"},
    {Brand::MD210, "MD210", "Sulka", "_md210", "sulka", "10", false, "", "/opt/sulka"},
    {Brand::MD211, "MD211", "MORUN", "_md211", "morun", "11", false, "", "/opt/morun"},
    {Brand::MD212, "MD212", "Card Printer", "_md212", "md212", "12", true, "RASPELT", "/opt/md212"},
    {Brand::MD213, "MD213", "Tavrel (Kelvora2)", "_md213", "tavrel-kelvora2", "13", false, "",
     "/opt/tavrel-kelvora2"},
};

} // namespace

namespace device {

const std::map<Brand::Name, BrandDesc>& allBrands()
{
    // Never destroyed: threads may still use it while the process exits.
    static const auto& table = *new const std::map<Brand::Name, BrandDesc>([] {
        std::map<Brand::Name, BrandDesc> m;
        // emplace keeps the first row for a key, so a repeated key would be ignored.
        for (const BrandRow& r : kBrandRows)
            m.emplace(r.key, BrandDesc{r.code, r.displayName, r.group, r.folder, r.serviceSuffix, r.hasOemName,
                                       r.oemName, r.root});
        return m;
    }());
    return table;
}

} // namespace device

std::string Brand::brandName() const
{
    return device::allBrands().at(_name).brandName;
}

std::string Brand::groupName() const
{
    return device::allBrands().at(_name).groupName;
}

std::string Brand::brandRoot() const
{
    return device::allBrands().at(_name).brandRoot;
}

std::string Brand::serviceDefaultAddress() const
{
    const std::string& suffix = device::allBrands().at(_name).serviceSuffix;
    // E.g. MD201 (suffix "01") gives "Korb2Server01" and HQX gives "Korb2ServerPOMLY01"; brand 0
    // has no suffix and gives "".
    return suffix.empty() ? std::string() : "Korb2Server" + suffix;
}

std::string Brand::serviceName() const
{
    (void)device::allBrands().at(_name);
    // The look-up above only makes an unknown key throw like the other accessors; the result is
    // empty for every key.
    return std::string();
}

} // namespace tavrel
