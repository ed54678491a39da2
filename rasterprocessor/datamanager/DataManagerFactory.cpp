/*
 * Builds a data manager from a table indexed by data type and printer family, where each entry
 * names the concrete manager, the orientation to set and the 1-bit inversion. build rejects a null
 * media and out-of-range types, then picks the family's column. It creates the manager without
 * throwing and then applies the orientation, plus the inversion for 1-bit managers. The raster
 * itself is left unallocated for the caller or a parser to fill.
 */
#include "rasterprocessor/datamanager/DataManagerFactory.h"

#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/log/InternalLog.h"

#include <new>

namespace tavprn::processor::raw::datamanager {

using tavprn::log::InternalLog;

namespace {

// The concrete manager classes the table can select; make turns each one into a nothrow
// allocation.
enum class Kind : unsigned char { Ymc, KelYmc, Uv, ColorBmp, ColorBmp8, Gray, Mono, KelMono };

struct Choice {
    Kind kind;
    type::CardOrientation orientation;
    // Either 0 or 0xFF and passed to setInverted; only the 1-bit managers read it.
    unsigned char inverted;
};

// Row = data type; column = family.
constexpr Choice kChoices[10][2] = {
    {{Kind::Ymc, type::Landscape, 0}, {Kind::KelYmc, type::Landscape, 0}},
    {{Kind::Mono, type::Portrait, 0}, {Kind::KelMono, type::Landscape, 0}},
    {{Kind::Mono, type::Portrait, 0}, {Kind::Gray, type::Landscape, 0}},
    {{Kind::Mono, type::Portrait, 0}, {Kind::Gray, type::Landscape, 0}},
    {{Kind::KelMono, type::Landscape, 0}, {Kind::KelMono, type::Landscape, 0}},
    {{Kind::Uv, type::Landscape, 0}, {Kind::Uv, type::Landscape, 0}},
    {{Kind::ColorBmp, type::Landscape, 0}, {Kind::ColorBmp, type::Landscape, 0}},
    {{Kind::ColorBmp8, type::Landscape, 0}, {Kind::ColorBmp8, type::Landscape, 0}},
    {{Kind::ColorBmp, type::Landscape, 0}, {Kind::Gray, type::Landscape, 0}},
    {{Kind::Mono, type::Landscape, 0xFF}, {Kind::KelMono, type::Landscape, 0xFF}},
};

// Two entries match only when kind, orientation and inversion are all equal, which decides whether
// a family outside columns 0 and 1 may still be served.
constexpr bool same(const Choice& a, const Choice& b)
{
    return a.kind == b.kind && a.orientation == b.orientation && a.inverted == b.inverted;
}

IGDataManager* make(Kind kind, IGDataMemoryManager* memory, graphic::MediaDefinition* media)
{
    switch (kind) {
    case Kind::Ymc:
        return new (std::nothrow) CR80YMCManager(memory, media);
    case Kind::KelYmc:
        return new (std::nothrow) KelCR80YMCManager(memory, media);
    case Kind::Uv:
        return new (std::nothrow) CR80UvDataManager(memory, media);
    case Kind::ColorBmp:
        return new (std::nothrow) CR80ColorBmpManager(memory, media);
    case Kind::ColorBmp8:
        return new (std::nothrow) CR80ColorBmp8BppManager(memory, media);
    case Kind::Gray:
        return new (std::nothrow) CR80GrayDataManager(memory, media);
    case Kind::Mono:
        return new (std::nothrow) CR80MonoDataManager(memory, media);
    case Kind::KelMono:
        return new (std::nothrow) KelCR80MonoDataManager(memory, media);
    }
    // Reached only for a Kind value outside the enumerators.
    return nullptr;
}

} // namespace

IGDataManager* DataManagerFactory::build(Data::DataType type, IGDataMemoryManager* memory,
                                         graphic::MediaDefinition* media, PrinterFamily::PrinterFamilyName family)
{
    if (media == nullptr) {
        InternalLog::print(log::Warning, L"[DataManagerFactory::build] [WARNING - null media - return NULL]");
        return nullptr;
    }
    // DataType is an int-based enum, so any value outside 0..9 is refused here before it can index
    // kChoices.
    if (type < 0 || type > 9)
        return nullptr;
    const Choice* row = kChoices[type];
    // A family other than Tav or Kel is accepted only where both columns agree: type 5 (UV) is
    // built, but type 0 (YMC) returns null.
    if (family != PrinterFamily::Tav && family != PrinterFamily::Kel && !same(row[0], row[1]))
        return nullptr;
    // Every accepted family except Kel uses column 0.
    const Choice& choice = row[family == PrinterFamily::Kel ? 1 : 0];
    IGDataManager* manager = make(choice.kind, memory, media);
    // A nothrow new yields null when memory runs out.
    if (manager == nullptr)
        return nullptr;
    // setOrientation also stores the media and, for sized managers, recomputes width and height
    // for the chosen orientation.
    manager->setOrientation(choice.orientation, media);
    // Only GenericMonoDataManager subclasses carry an inversion, so the inverted column is ignored
    // for the other kinds.
    if (auto* mono = dynamic_cast<GenericMonoDataManager*>(manager))
        mono->setInverted(choice.inverted);
    return manager;
}

} // namespace tavprn::processor::raw::datamanager
