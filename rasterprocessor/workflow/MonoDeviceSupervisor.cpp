/*
 * Builds and drives one panel device. The constructor fills in each collaborator the caller left
 * null, and two tables indexed by data type pick the pixel object and the output builder; all
 * pixel traffic goes through the data manager. Loading runs a freshly built parser, then
 * finishLoad applies the parser's orientation and runs the input chain. getIGDataOutputBuilder
 * pairs a builder with a temporary output chain, and save streams that builder's blocks into a
 * file. Ownership flags record which collaborators this object made or adopted, and both the
 * destructor and clone rely on them.
 */
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/datamanager/DataManagerFactory.h"
#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/input/DataParserFactory.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/OptionOf.h"
#include "rasterprocessor/output/BmpOutputBuilder.h"
#include "rasterprocessor/output/DbOutputBuilders.h"
#include "rasterprocessor/output/KelDbOutputBuilders.h"
#include "src/utils/FileUtils.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

namespace tavprn::processor::raw::workflow {

using datamanager::Data;
using datamanager::IGDataManager;
using datamanager::IGDataMemoryManager;
using input::DataParserFactory;
using input::IGDataParser;
using option::TavGdiOptions;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// Which pixel object a data type needs; ColorForKel is colour in the second family and monochrome
// in any other, resolved in makePixel.
enum class Pixel : unsigned char { None, Color, Mono, ColorForKel };

// Row = data type.
constexpr Pixel kPixels[10] = {Pixel::Color,       Pixel::Mono,  Pixel::ColorForKel, Pixel::ColorForKel, Pixel::Mono,
                               Pixel::Color,       Pixel::Color, Pixel::Color,       Pixel::Color,       Pixel::Mono};

// Output builder classes makeBuilder can create; None yields no builder, so getIGDataOutputBuilder
// answers null for that cell.
enum class Builder : unsigned char { None, TavYmc, KelYmc, TavMono, KelMono, KelUv, TavUv, Bmp };

// One cell of kBuilders: the builder class and the data kind passed to builders that take one,
// which need not equal the row's type (row 8 in the main family gives Color24).
struct BuilderChoice {
    Builder builder;
    Data::DataType kind;
};

// Row = data type; columns: main family, second family, any other family.
constexpr BuilderChoice kBuilders[10][3] = {
    {{Builder::TavYmc, Data::Ymc}, {Builder::KelYmc, Data::Ymc}, {Builder::None, Data::Ymc}},
    {{Builder::TavMono, Data::Black}, {Builder::KelMono, Data::Black}, {Builder::None, Data::Black}},
    {{Builder::TavMono, Data::Overlay}, {Builder::KelUv, Data::Overlay}, {Builder::None, Data::Overlay}},
    {{Builder::TavMono, Data::SecondOverlay}, {Builder::KelUv, Data::SecondOverlay}, {Builder::None, Data::SecondOverlay}},
    {{Builder::KelMono, Data::Silver}, {Builder::KelMono, Data::Silver}, {Builder::KelMono, Data::Silver}},
    {{Builder::TavUv, Data::Uv}, {Builder::TavUv, Data::Uv}, {Builder::TavUv, Data::Uv}},
    {{Builder::Bmp, Data::Color24}, {Builder::Bmp, Data::Color24}, {Builder::None, Data::Color24}},
    {{Builder::Bmp, Data::Color8}, {Builder::Bmp, Data::Color8}, {Builder::Bmp, Data::Color8}},
    {{Builder::Bmp, Data::Color24}, {Builder::Bmp, Data::ColorOneInk}, {Builder::None, Data::ColorOneInk}},
    {{Builder::Bmp, Data::Mono1}, {Builder::Bmp, Data::Mono1}, {Builder::None, Data::Mono1}},
};

// Both tables are indexed by the type value itself, so every lookup goes through this range check
// first; types past Mono1 get no pixel and no builder.
bool known(Data::DataType type)
{
    return type >= Data::Ymc && type <= Data::Mono1;
}

// Answers null for an unknown type or when memory runs out; for example type 2 (overlay) gives a
// ColorPixel in the second family and a MonochromePixel in any other.
graphic::pixel::IPixel* makePixel(Data::DataType type, PrinterFamily::PrinterFamilyName family)
{
    switch (known(type) ? kPixels[type] : Pixel::None) {
    case Pixel::Color:
        return new (std::nothrow) graphic::pixel::ColorPixel();
    case Pixel::Mono:
        return new (std::nothrow) graphic::pixel::MonochromePixel();
    case Pixel::ColorForKel:
        if (family == PrinterFamily::Kel)
            return new (std::nothrow) graphic::pixel::ColorPixel();
        return new (std::nothrow) graphic::pixel::MonochromePixel();
    case Pixel::None:
        break;
    }
    return nullptr;
}

// Only the caller's options are seen here, because the constructor calls this before making its
// default option set; without them the size comes from the family alone.
graphic::MediaDefinition* makeMedia(option::IGDataOptions* options, PrinterFamily::PrinterFamilyName family)
{
    auto* media = new (std::nothrow) graphic::MediaDefinition();
    if (media == nullptr)
        return nullptr;
    if (options != nullptr) {
        const auto value = [options](TavGdiOptions::Keys key) { return static_cast<uint32_t>(options->getOption(key)); };
        media->setResolution(value(TavGdiOptions::ResolutionX), value(TavGdiOptions::ResolutionY),
                             value(TavGdiOptions::CardWidth), value(TavGdiOptions::CardHeight));
    } else if (family == PrinterFamily::Kel) {
        media->setResolution(300, 300, 1024, 650);
    } else {
        media->setResolution(300, 300, 1016, 648);
    }
    return media;
}

// Only the bitmap builder receives the data manager; the mono and bitmap builders receive the
// cell's kind, while the colour and UV builders take none.
output::IGDataOutputBuilder* makeBuilder(const BuilderChoice& choice, option::IGDataOptions* options,
                                         IGDataMemoryManager* memory, IGDataManager* data,
                                         graphic::MediaDefinition* media)
{
    switch (choice.builder) {
    case Builder::TavYmc:
        return new (std::nothrow) output::CR80YMCOutputBuilder(options, memory, media);
    case Builder::KelYmc:
        return new (std::nothrow) output::KelCR80YMCOutputBuilder(options, memory, media);
    case Builder::TavMono:
        return new (std::nothrow) output::CR80MonoDbOutputBuilder(choice.kind, options, memory, media);
    case Builder::KelMono:
        return new (std::nothrow) output::KelCR80MonoDbOutputBuilder(choice.kind, options, memory, media);
    case Builder::KelUv:
        return new (std::nothrow) output::KelCR80UvDbOutputBuilder(options, memory, media);
    case Builder::TavUv:
        return new (std::nothrow) output::CR80UvDbOutputBuilder(options, memory, media);
    case Builder::Bmp:
        return new (std::nothrow) output::CR80BmpOutputBuilder(choice.kind, options, memory, data, media);
    case Builder::None:
        break;
    }
    return nullptr;
}

} // namespace

// Order matters: the medium and memory manager come first because the data manager is built over
// both; if either is still null, _data stays null and every pixel, size and orientation call does
// nothing or answers 0 or Landscape.
MonoDeviceSupervisor::MonoDeviceSupervisor(DataType type, MediaDefinition* media,
                                           PrinterFamily::PrinterFamilyName family, IGDataMemoryManager* memory,
                                           IGDataManager* data, option::IGDataOptions* options)
    : _data(data), _options(options), _memory(memory), _factory(nullptr), _type(type), _media(media), _family(family)
{
    _pixel = makePixel(type, family);
    if (_media == nullptr) {
        _media = makeMedia(options, family);
        // An owns flag is set only when the allocation here succeeded, so the destructor never
        // deletes an object the caller handed in.
        _ownsMedia = _media != nullptr;
    }
    if (_memory == nullptr) {
        _memory = new (std::nothrow) datamanager::GDMemoryManager();
        _ownsMemory = _memory != nullptr;
    }
    if (_data == nullptr && _memory != nullptr && _media != nullptr) {
        _data = datamanager::DataManagerFactory::build(type, _memory, _media, family);
        _ownsData = _data != nullptr;
    }
    if (_options == nullptr) {
        _options = new (std::nothrow) option::GDataOptions();
        _ownsOptions = _options != nullptr;
    }
    // May be null; loads then fail in finishLoad and getIGDataOutputBuilder answers null.
    _factory = gprocessor::buildProcessorFactory(type, family);
    InternalLog::print(log::Trace,
                       L"[RAWPROCESSOR] [MonoDeviceSupervisor::MonoDeviceSupervisor] [Object LifeLine] [+MonoDeviceSupervisor (%lx) "
                       L"\tDependancy: IGDataManager(%lx), IGDataOptions(%lx), IGDataMemoryManager(%lx), MediaDefinition(%lx), "
                       L"GDProcessorIFactory(%lx), IPixel(%lx), type:%d, family:%d]",
                       addr(this), addr(_data), addr(_options), addr(_memory), addr(_media), addr(_factory), addr(_pixel),
                       static_cast<int>(type), static_cast<int>(family));
}

// The data manager goes before the memory manager and medium it was built over; the pixel and
// processor factory always belong to this object.
MonoDeviceSupervisor::~MonoDeviceSupervisor()
{
    if (_ownsData)
        delete _data;
    if (_ownsMemory)
        delete _memory;
    if (_ownsOptions)
        delete _options;
    if (_ownsMedia)
        delete _media;
    delete _pixel;
    delete _factory;
    log::lifeLine(L"MonoDeviceSupervisor", this, false);
}

void MonoDeviceSupervisor::setOrientation(type::CardOrientation orientation, MediaDefinition* media)
{
    if (_data != nullptr)
        _data->setOrientation(orientation, media);
}

type::CardOrientation MonoDeviceSupervisor::getOrientation()
{
    return _data != nullptr ? _data->getOrientation() : type::Landscape;
}

void MonoDeviceSupervisor::setOption(TavGdiOptions::Keys key, int value)
{
    if (_options != nullptr)
        _options->setOption(key, value);
}

bool MonoDeviceSupervisor::newRaster(MediaDefinition* media, bool fill)
{
    return _data != nullptr && _data->newRaster(media, fill);
}

// There are three outcomes. No factory and none expected means nothing to run, so true. A null
// chain after a failed build, or a missing factory that should exist, means memory ran out, so
// false. Otherwise a null chain means none is configured, and a built chain is run once and freed
// on return.
bool MonoDeviceSupervisor::runInputChain()
{
    if (_factory == nullptr && !gprocessor::hasProcessorFactory(_type, _family))
        return true;
    std::unique_ptr<gprocessor::IGDataProcessor> chain(
        _factory != nullptr ? _factory->build(_options, gprocessor::GDProcessorIFactory::Input) : nullptr);
    if (chain == nullptr && (_factory == nullptr || _factory->lastBuildFailed())) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [MonoDeviceSupervisor::runInputChain] [WARNING - (ptr:%lx) no memory for the input chain]",
                           addr(this));
        return false;
    }
    return chain == nullptr || chain->process(_data, _memory, _media);
}

bool MonoDeviceSupervisor::preProcessing()
{
    return runInputChain();
}

bool MonoDeviceSupervisor::finishLoad(IGDataParser* parser, bool parsed, const wchar_t* operation)
{
    // The operation name only labels the log line; a parser error or a missing factory below fails
    // without a log.
    if (!parsed) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [MonoDeviceSupervisor::%ls] [WARNING - (ptr:%lx) failed]", operation,
                           addr(this));
        return false;
    }
    if (parser->isOnError() || _factory == nullptr)
        return false;
    // The orientation goes to the data manager before the chain runs, so the chain reads the
    // raster as the parser oriented it.
    if (_data != nullptr)
        _data->setOrientation(parser->getCardOrientation(), _media);
    return runInputChain();
}

bool MonoDeviceSupervisor::setRaster(const unsigned char* data, unsigned size, unsigned width, unsigned height)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [MonoDeviceSupervisor::setRaster] [(ptr:%lx - buff:%lx, sz:%lu, w:%lu, h:%lu)]",
                       addr(this), addr(data), static_cast<unsigned long>(size), static_cast<unsigned long>(width),
                       static_cast<unsigned long>(height));
    // A fresh parser per call, always in packed-row mode, freed when this method returns.
    const std::unique_ptr<IGDataParser> parser(DataParserFactory::build(_type, _memory, IGDataParser::Packed, _family));
    if (!parser)
        return false;
    const bool parsed = parser->parse(data, size, width, height, _type, _options, _media);
    return finishLoad(parser.get(), parsed, L"setRaster");
}

bool MonoDeviceSupervisor::load(void* source, bool fromFile)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [MonoDeviceSupervisor::load] [(ptr:%lx)]", addr(this));
    const std::unique_ptr<IGDataParser> parser(DataParserFactory::build(_type, _memory, IGDataParser::Packed, _family));
    if (!parser)
        return false;
    // How `source` is read depends on `fromFile`; in the file case the stream is the caller's and
    // stays open.
    const bool parsed = fromFile ? parser->parse(static_cast<std::FILE*>(source), _options, _media)
                                 : parser->parse(static_cast<const char*>(source), _options, _media);
    return finishLoad(parser.get(), parsed, L"load");
}

output::IGDataOutputBuilder* MonoDeviceSupervisor::getIGDataOutputBuilder()
{
    if (!known(_type) || _factory == nullptr)
        return nullptr;
    // Column 0 is the main family, 1 the second and 2 any other. For example, type 8 gives a
    // bitmap builder of Color24 in column 0, of ColorOneInk in column 1, and none in column 2.
    const int column = _family == PrinterFamily::Tav ? 0 : (_family == PrinterFamily::Kel ? 1 : 2);
    // The data manager's medium is preferred; the device's own medium is used only without a data
    // manager.
    MediaDefinition* media = _data != nullptr ? _data->getMedia() : _media;
    output::IGDataOutputBuilder* builder = makeBuilder(kBuilders[_type][column], _options, _memory, _data, media);
    if (builder == nullptr)
        return nullptr;
    gprocessor::IGDataProcessor* chain = _factory->build(_options, gprocessor::GDProcessorIFactory::Output);
    // A null chain without a failed build means the options ask for none, and the builder is
    // initialised with null.
    if (chain == nullptr && _factory->lastBuildFailed()) {
        // Without its chain the panel would go out unconverted.
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [MonoDeviceSupervisor::getIGDataOutputBuilder] [WARNING - (ptr:%lx) no memory for the output chain]",
                           addr(this));
        delete builder;
        return nullptr;
    }
    // The chain is deleted right after init, so this device holds no output chain between calls.
    builder->init(chain);
    if (chain != nullptr) {
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [MonoDeviceSupervisor::getIGDataOutputBuilder] [MEM] [processor FREE - \tPTR: %lx]",
                           addr(chain));
        delete chain;
    }
    return builder;
}

bool MonoDeviceSupervisor::save(const char* path)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [MonoDeviceSupervisor::save] [(ptr:%lx - file:%hs)]", addr(this),
                       path != nullptr ? path : "");
    if (path == nullptr)
        return false;
    // openDebugFile may throw bad_alloc; that is caught and leaves fd at -1, so the call answers
    // false like any other open failure.
    int fd = -1;
    try {
        fd = tavrel::FileUtils::openDebugFile(path, tavrel::FileUtils::DebugOpen::Truncate);
    } catch (const std::bad_alloc&) {
    }
    if (fd < 0)
        return false;
    // When the builder is null or failed, ok starts false, the loop never runs, and the short
    // circuit in the final check keeps the builder from being dereferenced.
    const std::unique_ptr<output::IGDataOutputBuilder> builder(getIGDataOutputBuilder());
    bool ok = builder != nullptr && !builder->isFailed();
    const unsigned whole = _memory != nullptr ? _memory->getSize() : 0;
    const unsigned rows = _data != nullptr && _data->getHeight() > 0 ? static_cast<unsigned>(_data->getHeight()) : 0;
    alloc::Block padded;
    while (ok) {
        const char* block = builder->getBuffer();
        const unsigned size = builder->getSize();
        if (block != nullptr && size != 0) {
            // A block size that rows does not divide gives row 0, and 0 % 4 is 0, so such a block
            // is written unchanged.
            const unsigned row = rows != 0 && size % rows == 0 ? size / rows : 0;
            if (size == whole && row % 4 != 0) {
                // The whole raster in rows a bitmap file pads to 4 bytes.
                const unsigned stride = (row + 3) / 4 * 4;
                // The padding buffer is allocated once and reused for later blocks. Its tail is
                // zeroed before the rows are copied, and memcpy only overwrites the first row
                // bytes, so the padding stays zero. Example: 648 rows of 1015 bytes give stride
                // (1015 + 3) / 4 * 4 = 1016, one zero byte after each row.
                if (!padded)
                    padded.reset(alloc::Allocator::alloc(stride));
                ok = static_cast<bool>(padded);
                if (ok)
                    std::memset(padded.get() + row, 0, stride - row);
                for (unsigned r = 0; ok && r < rows; ++r) {
                    std::memcpy(padded.get(), block + std::size_t(r) * row, row);
                    ok = tavrel::FileUtils::writeAll(fd, padded.get(), stride);
                }
            } else {
                ok = tavrel::FileUtils::writeAll(fd, block, size);
            }
        }
        // Each block is written before next() is asked; a write failure or the builder's last
        // block ends the loop.
        if (!ok || !builder->next())
            break;
    }
    // next() may fail part-way, so the builder's failed state is checked again after the last
    // block.
    ok = ok && !builder->isFailed();
    ::close(fd);
    if (!ok)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [MonoDeviceSupervisor::save] [WARNING - (ptr:%lx) failed]", addr(this));
    return ok;
}

// Each collaborator the source has is copied; a failed copy answers null, and the unique_ptrs free
// whatever was already made.
IGDataSupervisor* MonoDeviceSupervisor::clone()
{
    std::unique_ptr<IGDataMemoryManager> memory(_memory != nullptr ? _memory->clone() : nullptr);
    std::unique_ptr<option::IGDataOptions> options(_options != nullptr ? _options->clone() : nullptr);
    std::unique_ptr<MediaDefinition> media(_media != nullptr ? new (std::nothrow) MediaDefinition(*_media) : nullptr);
    if ((_memory != nullptr && !memory) || (_options != nullptr && !options) || (_media != nullptr && !media))
        return nullptr;
    std::unique_ptr<IGDataManager> data;
    if (_data != nullptr) {
        // The data manager is rebuilt over the copied memory and medium rather than copied. It
        // then takes the source's orientation and, when both sides are generic mono managers, the
        // source's inverted flag.
        data.reset(datamanager::DataManagerFactory::build(_type, memory.get(), media.get(), _family));
        if (!data)
            return nullptr;
        data->setOrientation(_data->getOrientation(), media.get());
        auto* from = dynamic_cast<datamanager::GenericMonoDataManager*>(_data);
        if (auto* to = dynamic_cast<datamanager::GenericMonoDataManager*>(data.get()); from != nullptr && to != nullptr)
            to->setInverted(from->getInverted());
    }
    // Every copied pointer is non-null here, so the constructor adopts it without an owns flag and
    // makes its own only where the source had none; if this allocation fails, the unique_ptrs
    // still free the copies.
    auto* copy = new (std::nothrow)
        MonoDeviceSupervisor(_type, media.get(), _family, memory.get(), data.get(), options.get());
    if (copy == nullptr)
        return nullptr;
    // What was handed in becomes the copy's own; what it made itself stays so.
    copy->_ownsData = data.release() != nullptr || copy->_ownsData;
    copy->_ownsMemory = memory.release() != nullptr || copy->_ownsMemory;
    copy->_ownsOptions = options.release() != nullptr || copy->_ownsOptions;
    copy->_ownsMedia = media.release() != nullptr || copy->_ownsMedia;
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [MonoDeviceSupervisor::clone] [MEM] [ALLOC - NEW MonoDeviceSupervisor \tPTR: %lx]",
                       addr(copy));
    return copy;
}

} // namespace tavprn::processor::raw::workflow
