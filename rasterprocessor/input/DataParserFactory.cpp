/*
 * Builds the parser for a data type and a printer family. Panel types get a database parser whose
 * only non-null memory manager sits at the slot of the type asked for, and bitmap types get the
 * family's BMP parser. A combination without a parser answers null, as does an allocation that
 * fails under nothrow new, and logged passes the pointer through unchanged after tracing it.
 */
#include "rasterprocessor/input/DataParserFactory.h"

#include "rasterprocessor/input/BmpParsers.h"
#include "rasterprocessor/input/DbParsers.h"
#include "rasterprocessor/log/InternalLog.h"

#include <new>

namespace tavprn::processor::raw::input {

using datamanager::Data;
using datamanager::IGDataMemoryManager;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

template <typename Parser>
IGDataParser* logged(Parser* parser, const wchar_t* name)
{
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [DataParserFactory::build] [MEM] [ALLOC - NEW %ls \tPTR: %lx]", name,
                       addr(parser));
    return parser;
}

IGDataParser* tavDb(Data::DataType type, IGDataMemoryManager* m)
{
    // For the type Black, only the second argument receives m, and every other slot is null.
    auto at = [type, m](Data::DataType place) { return type == place ? m : nullptr; };
    return logged(new (std::nothrow) CR80DBParser(at(Data::Ymc), at(Data::Black), at(Data::Overlay),
                                                  at(Data::SecondOverlay), at(Data::Uv)),
                  L"CR80DBParser");
}

IGDataParser* kelDb(Data::DataType type, IGDataMemoryManager* m)
{
    auto at = [type, m](Data::DataType place) { return type == place ? m : nullptr; };
    return logged(new (std::nothrow) KelCR80DBParser(at(Data::Ymc), at(Data::Black), at(Data::Overlay), at(Data::Silver)),
                  L"KelCR80DBParser");
}

} // namespace

IGDataParser* DataParserFactory::build(Data::DataType type, IGDataMemoryManager* memory,
                                       IGDataParser::AlignmentOutputBuffer alignment,
                                       PrinterFamily::PrinterFamilyName family)
{
    const bool tav = family == PrinterFamily::Tav;
    const bool kel = family == PrinterFamily::Kel;
    switch (type) {
    case Data::Ymc:
    case Data::Black:
    case Data::Overlay:
        // Ymc, Black and Overlay exist in both families; an unknown family gets no parser.
        return tav ? tavDb(type, memory) : (kel ? kelDb(type, memory) : nullptr);
    case Data::SecondOverlay:
    case Data::Uv:
        // SecondOverlay and Uv always build the main family's database parser, whatever family was
        // asked for.
        return tavDb(type, memory);
    case Data::Silver:
        // Silver always builds the Kel database parser.
        return kelDb(type, memory);
    case Data::Color24:
    case Data::Color8:
    case Data::ColorOneInk:
    case Data::Mono1:
        if (tav)
            return logged(new (std::nothrow) CR80BmpParser(memory, alignment), L"CR80BmpParser");
        if (kel)
            return logged(new (std::nothrow) KelCR80BmpParser(memory, alignment), L"KelCR80BmpParser");
        return nullptr;
    }
    // Types outside the switch answer null.
    return nullptr;
}

} // namespace tavprn::processor::raw::input
