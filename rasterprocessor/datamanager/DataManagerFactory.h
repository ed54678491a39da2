// The data manager of each panel kind and printer family.
//
//   kind             main family (0)                    second family (1)
//   0 YMC planes     CR80YMCManager                     KelCR80YMCManager
//   1 black          CR80MonoDataManager, orient. 2     KelCR80MonoDataManager, orient. 0
//   2, 3 overlays    CR80MonoDataManager, orient. 2     CR80GrayDataManager, orient. 0
//   4 silver         KelCR80MonoDataManager, orient. 0 (either family)
//   5 UV             CR80UvDataManager (either family)
//   6 24-bit input   CR80ColorBmpManager, orient. 0 (either family)
//   7 8-bit input    CR80ColorBmp8BppManager, orient. 0 (either family)
//   8 one-ink input  CR80ColorBmpManager, orient. 0     CR80GrayDataManager, orient. 0
//   9 1-bit input    CR80MonoDataManager, inverted 0xFF KelCR80MonoDataManager, inverted 0xFF
//
// Every 1-bit manager but those of kind 9 stores a set bit as black. The
// factory does not allocate the raster: the caller's `newRaster` or a parser
// fills the memory manager.
#pragma once

#include "rasterprocessor/datamanager/Data.h"
#include "rasterprocessor/datamanager/DataManager.h"
#include "rasterprocessor/processor/PrinterFamily.h"

namespace tavprn::processor::raw::datamanager {

class DataManagerFactory {
public:
    DataManagerFactory() = delete;

    /// A new manager (owned by the caller) over `memory` and `media`, or null
    /// for a null media (logged), an unknown kind, or a family other than 0
    /// and 1 where the kind's manager depends on the family.
    static IGDataManager* build(Data::DataType type, IGDataMemoryManager* memory, graphic::MediaDefinition* media,
                                PrinterFamily::PrinterFamilyName family);
};

} // namespace tavprn::processor::raw::datamanager
