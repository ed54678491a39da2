// The per-printer configuration folder: "/etc/printers/<queue>", reached
// through the link "printers/<queue>" below the install root of the printer's
// brand; everything made here belongs to the group of that root.
#pragma once

#include "src/com/DeviceBrand.h"

#include <string>

namespace tavrel {

class TavConfigurationFolder {
public:
    TavConfigurationFolder() = default;

    /// The link to the printer's configuration folder (no trailing slash),
    /// with the folder, its "brand.info" and the link made when missing; ""
    /// when the name is no queue name (a URI, "", ".", "..", a name with "/"),
    /// the brand root is missing, or something cannot be made.
    static std::string getPrinterFolder(const std::string& printerName, Brand brand);

    /// The configuration folder proper of a printer, "/etc/printers/<name>",
    /// which the link of `getPrinterFolder` points to.
    static std::string targetFolder(const std::string& printerName);

    /// The brand root followed by "printers/", made (mode 0770, the root's
    /// group) when missing; "" when the root does not exist or on failure.
    static std::string _buildBrandRootPath(Brand brand);

    /// Writes the brand's code into the folder's "brand.info" when that file
    /// is missing or empty; a file with content is left alone.
    static bool _buildBrandInfoFile(const std::string& folder, Brand brand);
};

} // namespace tavrel
