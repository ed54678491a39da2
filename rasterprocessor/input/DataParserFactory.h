// The parser that loads a panel device's memory manager, by data type and
// printer family:
//
//   data type          main family (0)                   second family (1)
//   0 colour planes    CR80DBParser, colour manager      KelCR80DBParser, colour
//   1 black            CR80DBParser, black               KelCR80DBParser, black
//   2 overlay          CR80DBParser, overlay             KelCR80DBParser, overlay
//   3 second overlay   CR80DBParser, second overlay (either family)
//   4 silver           KelCR80DBParser, silver (either family)
//   5 UV               CR80DBParser, UV (either family)
//   6 to 9 bitmaps     CR80BmpParser (alignment)         KelCR80BmpParser (alignment)
//
// A panel-data parser gets the device's manager in the one place of its
// type, every other manager null.
#pragma once

#include "rasterprocessor/input/IGDataParser.h"
#include "rasterprocessor/processor/PrinterFamily.h"

namespace tavprn::processor::raw::datamanager {
class IGDataMemoryManager;
}

namespace tavprn::processor::raw::input {

class DataParserFactory {
public:
    DataParserFactory() = delete;

    /// A new parser (owned by the caller) over `memory`, or null for a data
    /// type outside 0 to 9, for a family other than 0 and 1 where the parser
    /// depends on the family, or when memory runs out.
    static IGDataParser* build(datamanager::Data::DataType type, datamanager::IGDataMemoryManager* memory,
                               IGDataParser::AlignmentOutputBuffer alignment, PrinterFamily::PrinterFamilyName family);
};

} // namespace tavprn::processor::raw::input
