// Brands of the maker's software suites and the brand table.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tavrel {

/// One brand of the maker's software suites, as a key of the brand table.
/// A plain value: copy it freely.
class Brand {
public:
    /// Keys of the brand table. 0: no software suite serves the model.
    enum Name : int32_t {
        INVALID_BRAND = 0,
        HQX = 1,
        JQX = 2,
        OST = 3,
        OSTSP = 4,
        OST_DEV = 5,
        MD201 = 6,
        MD202 = 7,
        MD203 = 8,
        MD207 = 9,
        MD208 = 10,
        MD209 = 11,
        MD210 = 12,
        MD211 = 13,
        MD212 = 14,
        MD213 = 15,
    };

    /// Brand 0.
    Brand() = default;
    /// Any value is accepted; a key outside the table makes every accessor throw.
    explicit Brand(Name name) : _name(name) {}

    // Each accessor looks its key up in the brand table and throws
    // std::out_of_range for a key the table does not have.

    /// Code of the brand (written to a printer configuration's "brand.info").
    std::string brandName() const;
    /// Unix group that must own the brand's configuration folders.
    std::string groupName() const;
    /// Install root of the brand's software; base of the configuration folders.
    std::string brandRoot() const;
    /// "Korb2Server" followed by the brand's service suffix; empty without suffix.
    std::string serviceDefaultAddress() const;
    /// Name of the brand's local service: empty for every brand.
    std::string serviceName() const;

private:
    Name _name = INVALID_BRAND;
};

namespace device {

/// One row of the brand table.
struct BrandDesc {
    std::string brandName;
    std::string displayName;
    std::string groupName;
    std::string folderName;
    std::string serviceSuffix;
    bool hasOemName = false;
    std::string oemName;
    std::string brandRoot;
};

/// The brand table (keys 0 to 15), built on first use and read-only afterwards.
const std::map<Brand::Name, BrandDesc>& allBrands();

} // namespace device

} // namespace tavrel
