/*
 * Shared face processing for the face supervisors. startFace checks the bitmap depth and sets the
 * pixel levels. runDesign draws the face onto the colour panel (_ymc) or the monochrome panel
 * (_k). runBlack fills the K panel from a resource or by extraction from YMC, and copyExternal
 * places a resource image on a panel. writeFace then sends the face head, the panels through
 * sendPanels and the face tail, and writePanel streams one panel's output. The order matters:
 * runDesign reads the input kind that startFace stored, and it records the orientation that
 * runBlack applies to text rectangles.
 */
#include "rasterprocessor/workflow/face/AbstractFaceSupervisor.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/goperation/GRasterOperationFactory.h"
#include "rasterprocessor/graphic/Pixel.h"
#include "rasterprocessor/graphic/RectangleIterator.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/log/PrnLog.h"
#include "rasterprocessor/option/OptionOf.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace tavprn::processor::raw::workflow::face {

using goperation::GRasterOperationFactory;
using goperation::IGRasterOperation;
using goperation::PixelOperation;
using graphic::pixel::IPixel;
using option::TavGdiOptions;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// Returned by writeFace for bad arguments and for a head or tail that is not written whole.
constexpr int kFailure = 61;

// Clamps before narrowing, so out-of-range values saturate instead of wrapping: 300 gives 255 (a
// plain cast would give 44), and -5 gives 0.
unsigned char limited(int value)
{
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

} // namespace

// Only stores its arguments. The panels are not made here, but the destructor deletes whatever
// they hold.
AbstractFaceSupervisor::AbstractFaceSupervisor(const char* className, option::IGDataOptions* options,
                                               graphic::MediaDefinition* media,
                                               PrinterFamily::PrinterFamilyName deviceFamily)
    : _options(options), _media(media), _className(className), _deviceFamily(deviceFamily)
{
}

AbstractFaceSupervisor::~AbstractFaceSupervisor()
{
    delete _ymc;
    delete _k;
    delete _o;
}

void AbstractFaceSupervisor::updateOptionsManager(option::IGDataOptions* options)
{
    // A null bundle leaves the current options in place.
    if (options != nullptr)
        _options = options;
}

void AbstractFaceSupervisor::setResourceReader(FaceResourceReader::FaceResourceReaderType kind,
                                               input::IResourceReader* reader)
{
    // Kinds outside 0 to kKinds - 1 are ignored, with no log line.
    if (kind < 0 || kind >= FaceResourceReader::kKinds)
        return;
    _readers[kind] = reader;
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::setResourceReader] [Resource reader added : %lx] [reader type: %d]",
                       _className, addr(reader), static_cast<int>(kind));
}

void AbstractFaceSupervisor::setIsLegacyDriver(bool on)
{
    _legacy = on;
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::setIsLegacyDriver] [isLegacyDriver: %d]", _className,
                       static_cast<int>(on));
}

input::IResourceReader* AbstractFaceSupervisor::getResourceReader(int kind) const
{
    // Null both for a kind out of range and for an unset slot.
    return kind >= 0 && kind < FaceResourceReader::kKinds ? _readers[kind] : nullptr;
}

int AbstractFaceSupervisor::renderingOf(int option18)
{
    // Maps option 18 to a rendering code: Perceptual gives 0, Saturation gives 2, any other value
    // gives 99.
    switch (option18) {
    case TavGdiOptions::Perceptual:
        return 0;
    case TavGdiOptions::Saturation:
        return 2;
    default:
        return 99;
    }
}

type::CardOrientation AbstractFaceSupervisor::flipped(type::CardOrientation o, bool flip)
{
    // Sets the half-turn rather than toggling it. Bit 0 is cleared, then set when flip is true, so
    // orientation 2 becomes 3 with flip and 3 becomes 2 without it.
    return static_cast<type::CardOrientation>((static_cast<int>(o) & ~1) + (flip ? 1 : 0));
}

int AbstractFaceSupervisor::halftoningOf(int option29)
{
    // Any unlisted option 29 value falls back to the factory's Default type.
    switch (option29) {
    case TavGdiOptions::Dithering:
        return GRasterOperationFactory::Dithering;
    case TavGdiOptions::ErrorDiffusion:
        return GRasterOperationFactory::Floyd;
    case TavGdiOptions::Threshold:
        return GRasterOperationFactory::Thresholding;
    case TavGdiOptions::ClusteredDithering:
        return GRasterOperationFactory::ClusteredDot;
    default:
        return GRasterOperationFactory::Default;
    }
}

int AbstractFaceSupervisor::option(Keys key) const
{
    return option::optionOf(_options, key);
}

void AbstractFaceSupervisor::clearOption(Keys key)
{
    // With no options bundle nothing happens.
    if (_options != nullptr)
        _options->setOption(key, 0);
}

bool AbstractFaceSupervisor::startFace(unsigned char* pixels, unsigned size, unsigned width, unsigned height, int bpp,
                                       unsigned faceNumber)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] START", _className);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [pixels: %lx]", _className, addr(pixels));
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [size: %lu]", _className,
                       static_cast<unsigned long>(size));
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [width: %lu]", _className,
                       static_cast<unsigned long>(width));
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [height: %lu]", _className,
                       static_cast<unsigned long>(height));
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [bpp: %d]", _className, bpp);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [faceNumber: %lu]", _className,
                       static_cast<unsigned long>(faceNumber));
    // Only 24-bit colour and 1-bit monochrome bitmaps pass; any other depth fails the face before
    // any option is touched.
    if (bpp != 24 && bpp != 1) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [WARNING - (ptr:%lx) a face bitmap of %d bits per "
                           L"pixel is not printed: 24 or 1 only]",
                           _className, addr(this), bpp);
        return false;
    }
    // The depth is recorded as BitmapColorMode, which runDesign reads to choose halftoning. With
    // no options bundle this step is skipped and the face still starts.
    if (_options != nullptr && !_options->setOption(TavGdiOptions::BitmapColorMode, bpp == 24
                                                                                     ? TavGdiOptions::ColorPrinting
                                                                                     : TavGdiOptions::MonochromePrinting)) {
        // Without it the bitmap would be read at the wrong depth.
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [WARNING - (ptr:%lx) input kind not stored]",
                           _className, addr(this));
        return false;
    }
    // The threshold is brought into 0 to 255: 400 gives 255, and -1 gives 0.
    const unsigned char threshold = limited(std::min(option(TavGdiOptions::ThresholdValue), 255));
    // The levels go through IPixel's static setters rather than onto this object, and they are set
    // again each time a face starts.
    IPixel::setThreshold(threshold);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runGraphicalProcessing] [Threshold - %u]", _className,
                       static_cast<unsigned>(threshold));
    IPixel::setBlackLevel(limited(option(TavGdiOptions::BlackLevelValue)));
    IPixel::setDarkLevel(static_cast<unsigned char>(option(TavGdiOptions::DarkLevelValue)));
    // Kept for naming the bitmap dump in runDesign.
    _faceNumber = faceNumber;
    return true;
}

IGDataSupervisor* AbstractFaceSupervisor::newDevice(int dataType, option::IGDataOptions* options) const
{
    // Built with nothrow new, so an allocation failure yields null instead of throwing. The caller
    // owns any device returned.
    std::unique_ptr<MonoDeviceSupervisor> device(new (std::nothrow) MonoDeviceSupervisor(
        static_cast<datamanager::Data::DataType>(dataType), _media, _deviceFamily, nullptr, nullptr, options));
    // A device that memory ran out for while it was made would print a blank
    // panel or none: no device fails the face instead.
    if (device != nullptr &&
        (device->getDataManager() == nullptr || device->getMemoryManager() == nullptr || device->getMedia() == nullptr ||
         device->getIGDataOptions() == nullptr || device->getPixelObject() == nullptr ||
         device->getProcessorFactory() == nullptr)) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [%hs::newDevice] [WARNING - (ptr:%lx) panel device of type %d incomplete]",
                           _className, addr(this), dataType);
        device.reset();
    }
    return device.release();
}

// The base hook accepts every face in either mode.
bool AbstractFaceSupervisor::prepareDesign(bool)
{
    return true;
}

// The base hook leaves the pixel pointer unchanged, so runDesign uses the face's own pixels.
bool AbstractFaceSupervisor::convertDesign(unsigned char**, unsigned, unsigned, unsigned)
{
    return true;
}

bool AbstractFaceSupervisor::runDesign(unsigned char* pixels, unsigned size, unsigned width, unsigned height,
                                       const DesignProjections& projections)
{
    // colour comes from the face's print mode and rgb24 from the depth startFace stored, so
    // startFace must have succeeded first.
    const bool colour = option(TavGdiOptions::ColorMode) == TavGdiOptions::ColorPrinting;
    const bool rgb24 = option(TavGdiOptions::BitmapColorMode) == TavGdiOptions::ColorPrinting;
    std::unique_ptr<IGDataSupervisor> design(getInputGDataSupervisor(rgb24, colour, _options));
    // The design is drawn onto _ymc for colour and onto _k for monochrome. A null panel means no
    // operation is built, and the pass fails below.
    IGDataSupervisor* target = colour ? _ymc : _k;
    // A monochrome face from a 24-bit bitmap is halftoned; the rest is copied.
    const bool halftoned = !colour && rgb24;
    // For example, a monochrome face from a 24-bit bitmap with option 29 set to ErrorDiffusion is
    // drawn with Floyd and copyColorBW. A 1-bit bitmap or a colour face uses Standard with a plain
    // copy.
    const auto type =
        static_cast<GRasterOperationFactory::Type>(halftoned ? halftoningOf(option(TavGdiOptions::Halftoning))
                                                             : GRasterOperationFactory::Standard);
    const goperation::PixelFunction pixel = halftoned ? PixelOperation::copyColorBW : PixelOperation::copy;
    std::unique_ptr<IGRasterOperation> operation(target != nullptr ? GRasterOperationFactory::build(target, type, nullptr)
                                                                   : nullptr);
    if (!design || !operation || !prepareDesign(colour)) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::runMainGraphicalProcessing] [WARNING - (ptr:%lx) no design pass]",
                           _className, addr(this));
        return false;
    }
    // The face's pixels are only read: a conversion comes as a block of its
    // own, which the design copies.
    unsigned char* converted = pixels;
    // A hook that returns a new pointer hands that block over. The Block frees it on every path,
    // including a failed conversion.
    const bool convertible = convertDesign(&converted, size, width, height);
    alloc::Block conversion;
    if (converted != pixels)
        conversion.reset(converted);
    if (!convertible)
        return false;
    if (!design->setRaster(converted, size, width, height))
        return false;
    // Freed as soon as the design holds its own copy.
    conversion.reset(nullptr);
    // The half-turn is set only when PageRotate180 is 1. The result is kept in _orientation for
    // runBlack's text rectangles.
    design->setOrientation(flipped(design->getOrientation(), option(TavGdiOptions::PageRotate180) == 1), design->getMedia());
    _orientation = design->getOrientation();
    // Portrait and Portrait180 select index 1 of the projection arrays, and every other
    // orientation selects index 0. The pair's two entries become the operation's first and second
    // projections.
    const int portrait = _orientation == type::Portrait || _orientation == type::Portrait180 ? 1 : 0;
    const graphic::Projection* pair = colour ? projections.colour[portrait] : projections.mono[portrait];
    if (tavprn::log::PrnLog::isBmpFileRequired())
        design->save(tavprn::log::PrnLog::getBmpPath(static_cast<int>(_faceNumber), true).c_str());
    // target is not null here, because an operation is only built on a target.
    if (!target->newRaster(design->getMedia(), false))
        return false;
    const bool result = operation->apply(design.get(), pixel, nullptr, pair[0], pair[1], false) && target->preProcessing();
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runMainGraphicalProcessing] END", _className);
    return result;
}

bool AbstractFaceSupervisor::runBlack(graphic::rectangle::StdLGRect* rects, input::IResourceReader* reader,
                                      graphic::Projection first, graphic::Projection second, bool exclude)
{
    // With BmpBlack, the K panel is set through setBlack from the Mono1 resource at the media's
    // width and height, and nothing is extracted from YMC.
    if (option(TavGdiOptions::BlackManagement) == TavGdiOptions::BmpBlack) {
        if (_k == nullptr || reader == nullptr || _media == nullptr)
            return false;
        unsigned length = 0;
        const unsigned char* data = readResource(reader, datamanager::Data::Mono1, &length, L"runMonochromeProcessing");
        return data != nullptr && setBlack(data, length, _media->Width, _media->Height);
    }
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::runMonochromeProcessing] [Rect list PTR : %lx)]", _className,
                       addr(rects));
    std::unique_ptr<IGRasterOperation> extraction(
        _k != nullptr ? GRasterOperationFactory::build(_k, GRasterOperationFactory::BlackExtraction, nullptr) : nullptr);
    // Extraction reads _ymc and writes _k, so both panels are needed.
    if (!extraction || _ymc == nullptr)
        return false;
    if (option(TavGdiOptions::BlackManagement) == TavGdiOptions::TextInBlack && rects != nullptr) {
        // The rectangles are mapped to the orientation runDesign stored, then passed to the
        // extraction together with exclude.
        graphic::rectangle::StdLGRectIterator texts(rects, _deviceFamily);
        if (!_k->newRaster(_media, false))
            return false;
        if (_media != nullptr)
            texts.orientationTransform(_orientation, _media->Width, _media->Height);
        else
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::runMonochromeProcessing] [WARNING - (ptr:%lx) : NULL MEDIA]",
                               _className, addr(this));
        return extraction->apply(_ymc, PixelOperation::copyBlackPoint, &texts, first, second, exclude);
    }
    if (option(TavGdiOptions::BlackManagement) == TavGdiOptions::TextInBlack)
        clearOption(TavGdiOptions::BlackManagement); // no rectangle: the whole face, and no K panel sent
    // Every value other than BmpBlack reaches this point when no rectangle applies, and black is
    // extracted over the whole face.
    if (!_k->newRaster(_media, false))
        return false;
    return extraction->apply(_ymc, PixelOperation::copyBlackPoint, nullptr, first, second, exclude);
}

bool AbstractFaceSupervisor::copyExternal(const ExternalCopy& row, const unsigned char* data, unsigned size,
                                          unsigned width, unsigned height)
{
    // The source device gets no options; turning is decided below by this object's options.
    std::unique_ptr<IGDataSupervisor> source(newDevice(row.sourceType, nullptr));
    std::unique_ptr<IGRasterOperation> copy(
        row.target != nullptr ? GRasterOperationFactory::build(row.target, GRasterOperationFactory::Standard, nullptr)
                              : nullptr);
    // newRaster runs only when both the source and the copy exist, which also means row.target is
    // not null. Any of the three failing switches off row.option.
    if (!source || !copy || !row.target->newRaster(_media, row.fill)) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [%hs::%ls] [ERR] Error calling newRaster (ptr:%lx)", _className,
                           row.operation, addr(this));
        clearOption(row.option);
        return false;
    }
    if (!source->setRaster(data, size, width, height)) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [%hs::%ls] [ERR] Error calling setRaster (ptr:%lx)", _className,
                           row.operation, addr(this));
        clearOption(row.option);
        return false;
    }
    // Never leaves the source's orientation untouched. Otherwise the half-turn is set or cleared:
    // OnRotate follows PageRotate180 = 1 alone, and any other turn value also needs Rw2In1
    // printing.
    if (row.turn != ExternalCopy::Never) {
        const bool flip = option(TavGdiOptions::PageRotate180) == 1 &&
                          (row.turn == ExternalCopy::OnRotate || _printingMode == TavGdiOptions::Rw2In1);
        source->setOrientation(flipped(source->getOrientation(), flip), source->getMedia());
    }
    // A failed copy here does not clear row.option.
    return copy->apply(source.get(), PixelOperation::copy, nullptr, row.first, row.second, false);
}

const unsigned char* AbstractFaceSupervisor::readResource(input::IResourceReader* reader, int type, unsigned* length,
                                                          const wchar_t* operation) const
{
    *length = 0;
    const unsigned char* data =
        reader != nullptr ? reader->read(_media, static_cast<datamanager::Data::DataType>(type), length) : nullptr;
    // An empty read counts as a failure, like a null one.
    if (data == nullptr || *length == 0) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::%ls] [WARNING - Failed (reading external data)]", _className,
                           operation);
        return nullptr;
    }
    return data;
}

int AbstractFaceSupervisor::writeFace(output::IOutputWriter* writer, void* context, unsigned char* head, int headSize,
                                      unsigned char* tail, int tailSize, bool legacy)
{
    // Bad arguments fail before any byte is written.
    if (head == nullptr || tail == nullptr || headSize < 0 || tailSize < 0)
        return kFailure;
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::sendFace] START", _className);
    if (!put(writer, context, head, static_cast<unsigned>(headSize))) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [%hs::sendFace] [ERROR - Face head writing error]", _className);
        return kFailure;
    }
    // A nonzero code from sendPanels is passed back unchanged, and the face tail is then not
    // written.
    if (const int result = sendPanels(writer, context, legacy); result != 0)
        return result;
    if (!put(writer, context, tail, static_cast<unsigned>(tailSize))) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [%hs::sendFace] [ERROR - Face tail writing error]", _className);
        return kFailure;
    }
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%hs::sendFace] END", _className);
    return 0;
}

bool AbstractFaceSupervisor::put(output::IOutputWriter* writer, void* context, const void* data, unsigned size)
{
    // A short write counts as a failure, and a null writer writes nothing.
    return writer != nullptr && writer->write(context, const_cast<void*>(data), size) == size;
}

bool AbstractFaceSupervisor::writePanel(output::IOutputWriter* writer, void* context, IGDataSupervisor* panel,
                                        bool framed) const
{
    if (panel == nullptr)
        return false;
    // Deleter that logs the builder's release before deleting it, so the builder is freed on every
    // return below.
    struct Free {
        const char* className;
        void operator()(output::IGDataOutputBuilder* b) const
        {
            InternalLog::print(log::Trace, L"[RAWPROCESSOR] [%hs::ProcessSupervisor] [MEM] [IGDataOutputBuilder FREE - \tPTR: %lx]",
                               className, addr(b));
            delete b;
        }
    };
    const std::unique_ptr<output::IGDataOutputBuilder, Free> builder(panel->getIGDataOutputBuilder(), Free{_className});
    if (builder == nullptr || builder->isFailed()) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%hs::ProcessSupervisor] [WARNING - (ptr:%lx) no output for the panel]",
                           _className, addr(this));
        return false;
    }
    const unsigned total = builder->getOutputSize();
    // A panel with no output writes nothing, not even the frame, and still succeeds.
    if (total == 0)
        return true;
    if (framed) {
        // For a total of 1234 bytes the frame is "<BINARY Size=1234>", which is 18 characters.
        char frame[32];
        const int length = std::snprintf(frame, sizeof frame, "<BINARY Size=%lu>", static_cast<unsigned long>(total));
        if (!put(writer, context, frame, static_cast<unsigned>(length)))
            return false;
    }
    uint64_t written = 0;
    // Inside a do-while, continue jumps to the next() test, so an empty block is skipped without
    // ending the walk.
    do {
        const unsigned size = builder->getSize();
        const char* block = builder->getBuffer();
        if (size == 0)
            continue;
        if (block == nullptr || !put(writer, context, block, size))
            return false;
        written += size;
    } while (builder->next());
    // Bytes already written stay written, and the closing tag is then not sent.
    if (builder->isFailed() || written != total) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [%hs::ProcessSupervisor] [WARNING - (ptr:%lx) %llu of %lu panel bytes written]",
                           _className, addr(this), static_cast<unsigned long long>(written),
                           static_cast<unsigned long>(total));
        return false;
    }
    static constexpr char kClose[] = "</BINARY>";
    // sizeof counts the NUL, so one is taken off to send only the tag's nine characters.
    return !framed || put(writer, context, kClose, sizeof kClose - 1);
}

} // namespace tavprn::processor::raw::workflow::face
