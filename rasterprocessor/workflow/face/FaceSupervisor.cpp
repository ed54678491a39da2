/*
 * Implements the main family's face: the constructor creates five panel devices (YMC, K, overlay,
 * second overlay `_l`, UV), and `runGraphicalProcessing` fills them in a fixed order. That order
 * is the shared start and design pass, then the black panel and colour invariant for a colour
 * face, the mono invariant, and the overlay, second overlay and UV panels taken from resources.
 * The invariant chains are rebuilt per face in `prepareDesign` and `runMonochromeProcessing` and
 * fed from their finished panels. `sendPanels` writes each chain's text just before its panel.
 * When UV premium is on, the UV panel moves behind K, preceded by a retransfer block.
 */
#include "rasterprocessor/workflow/face/FaceSupervisor.h"

#include "rasterprocessor/goperation/GRasterOperationFactory.h"
#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace tavprn::processor::raw::workflow::face {

using datamanager::Data;
using goperation::GRasterOperationFactory;
using goperation::IGRasterOperation;
using goperation::PixelOperation;
using goperation::invariant::GDInvariantProcessorFactory;
using goperation::invariant::GDInvariantProcessorIFactory;
using goperation::invariant::IGDInvariantProcessor;
using graphic::negLproj1;
using graphic::negLproj2;
using graphic::proj1;
using graphic::proj2;
using option::TavGdiOptions;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// The single error code `sendPanels` returns at the first panel that cannot be written; nothing
// further is written for the face after it.
constexpr int kFailure = 61;

// [portrait][first, second]: a colour face read straight, a black panel turned.
constexpr AbstractFaceSupervisor::DesignProjections kProjections = {
    {{proj1, negLproj2}, {negLproj1, proj2}},
    {{negLproj1, proj2}, {proj1, negLproj2}},
};

} // namespace

// The base is always given `PrinterFamily::Tav`; the `family` argument is only kept in `_family`.
// The invariant factory is allocated with nothrow, so it may be null, and then every
// `rebuildInvariant` call fails.
FaceSupervisor::FaceSupervisor(option::IGDataOptions* options, graphic::MediaDefinition* media,
                               PrinterFamily::PrinterFamilyName family)
    : AbstractFaceSupervisor("FaceSupervisor", options, media, PrinterFamily::Tav),
      _invariantFactory(new (std::nothrow) GDInvariantProcessorFactory()), _family(family)
{
    // `_ymc`, `_k` and `_o` belong to the base, whose destructor deletes them; `_l` and `_uv` are
    // this class's own and are deleted below.
    _ymc = newDevice(Data::Ymc, options);
    _k = newDevice(Data::Black, options);
    _o = newDevice(Data::Overlay, options);
    _l = newDevice(Data::SecondOverlay, options);
    _uv = newDevice(Data::Uv, options);
    log::lifeLine(L"FaceSupervisor", this, true);
}

FaceSupervisor::~FaceSupervisor()
{
    // Only the two devices this class adds are deleted here, together with both invariant chains
    // and their factory; the YMC, K and O devices are left to the base destructor.
    delete _l;
    delete _uv;
    delete _colorInvariant;
    delete _monoInvariant;
    delete _invariantFactory;
    log::lifeLine(L"FaceSupervisor", this, false);
}

IGDataSupervisor* FaceSupervisor::getInputGDataSupervisor(bool rgb24, bool colour, option::IGDataOptions* options)
{
    // Without 24-bit input the device is `Mono1` whatever `colour` says; a 24-bit colour face gets
    // `Color24`, and a 24-bit monochrome face gets `ColorOneInk`.
    const Data::DataType type = !rgb24 ? Data::Mono1 : (colour ? Data::Color24 : Data::ColorOneInk);
    return newDevice(type, options);
}

// ---- Graphical processing ----

bool FaceSupervisor::runGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height,
                                            int bpp, graphic::rectangle::StdLGRect* rects, unsigned faceNumber)
{
    // Any false return fails the whole face; later panels are not built once an earlier step has
    // failed.
    if (!startFace(pixels, size, width, height, bpp, faceNumber) ||
        !runMainGraphicalProcessing(pixels, size, width, height))
        return false;
    // The colour invariant is fed only after the black panel is built, and it uses the same
    // projections as the colour design row for a landscape face.
    if (option(TavGdiOptions::ColorMode) == TavGdiOptions::ColorPrinting) {
        if (option(TavGdiOptions::BlackManagement) != 0 &&
            !runMonochromeProcessing(rects, getResourceReader(FaceResourceReader::Black)))
            return false;
        if (!feedInvariant(_ymc, _colorInvariant, proj1, negLproj2))
            return false;
    }
    // Runs for every face; `feedInvariant` returns true without work when no mono chain exists.
    if (!feedInvariant(_k, _monoInvariant, negLproj1, proj2))
        return false;
    // Each of these steps runs only when its option is non-zero, so a panel whose option was
    // cleared to 0 earlier is skipped here and in `sendPanels`.
    if (option(TavGdiOptions::OverlayManagement) != 0 &&
        !runOverlayProcessing(getResourceReader(FaceResourceReader::Overlay)))
        return false;
    if (option(TavGdiOptions::OverlaySecondManagement) != 0 &&
        !runOverlaySecondProcessing(getResourceReader(FaceResourceReader::SecondOverlay)))
        return false;
    if (option(TavGdiOptions::UvManagement) != 0 && !runUvProcessing(getResourceReader(FaceResourceReader::Uv)))
        return false;
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [FaceSupervisor::runGraphicalProcessing] END");
    return true;
}

bool FaceSupervisor::runMainGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height)
{
    return runDesign(pixels, size, width, height, kProjections);
}

// A colour face rebuilds only the colour chain over YMC. A monochrome face rebuilds the mono chain
// over K and sets K to portrait on its own media before the design pass writes it.
bool FaceSupervisor::prepareDesign(bool colour)
{
    if (colour)
        return rebuildInvariant(&_colorInvariant, _ymc, GDInvariantProcessorIFactory::Color);
    if (!rebuildInvariant(&_monoInvariant, _k, GDInvariantProcessorIFactory::Monochrome))
        return false;
    _k->setOrientation(type::Portrait, _k->getMedia());
    return true;
}

bool FaceSupervisor::convertDesign(unsigned char** pixels, unsigned size, unsigned width, unsigned height)
{
    // Only the driver and custom profile modes convert the face; any other mode leaves `*pixels`
    // untouched and succeeds.
    const int mode = option(TavGdiOptions::ColorProfileMode);
    if (mode != TavGdiOptions::DriverProfile && mode != TavGdiOptions::Custom)
        return true;
    bool noMemory = false;
    if (runColorProfileProcessing(pixels, size, width, height, &noMemory))
        return true;
    // A profile that cannot be used is ignored; one that memory ran out for
    // would be dropped from a card asked with it.
    if (noMemory)
        return false;
    // Here `*pixels` was not replaced, so the design pass reads the job's unconverted bitmap.
    InternalLog::print(log::Warning, L"[RAWPROCESSOR] [FaceSupervisor::runMainGraphicalProcessing] [Color profile ignored]");
    return true;
}

bool FaceSupervisor::rebuildInvariant(IGDInvariantProcessor** slot, IGDataSupervisor* panel,
                                      GDInvariantProcessorIFactory::IProcessorType type)
{
    // The slot is emptied before the checks, so a failed rebuild never leaves the previous face's
    // chain in place.
    delete *slot;
    *slot = nullptr;
    if (_invariantFactory == nullptr || panel == nullptr)
        return false;
    *slot = _invariantFactory->build(_options, panel->getMedia(), type);
    // Without options there is nothing to compute; with them, no chain means no memory.
    return *slot != nullptr || _options == nullptr;
}

bool FaceSupervisor::feedInvariant(IGDataSupervisor* panel, IGDInvariantProcessor* invariant,
                                   graphic::Projection first, graphic::Projection second)
{
    if (invariant == nullptr)
        return true;
    // A trivial copy operation carrying the invariant passes the panel's raster through the chain;
    // it is false when the panel is null or the operation cannot be built, and the operation is
    // deleted on return.
    std::unique_ptr<IGRasterOperation> feed(
        panel != nullptr ? GRasterOperationFactory::build(panel, GRasterOperationFactory::TrivialWithInvariant, invariant)
                         : nullptr);
    return feed && feed->apply(nullptr, PixelOperation::copy, nullptr, first, second, false);
}

bool FaceSupervisor::runColorProfileProcessing(unsigned char** pixels, unsigned size, unsigned width, unsigned height,
                                               bool* noMemory)
{
    // Missing pixels, an empty size or no profile reader return false with `*noMemory` left as
    // given, so `convertDesign` only logs and goes on.
    input::IResourceReader* reader = getResourceReader(FaceResourceReader::ColorProfile);
    if (pixels == nullptr || *pixels == nullptr || size == 0 || reader == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [FaceSupervisor::runColorProfileProcessing] [Invalid data or parameters]");
        return false;
    }
    // Needs at least 3 bytes per pixel; a 100 x 50 face needs 15000 bytes. The product is computed
    // in 64 bits so large dimensions cannot wrap. This case returns true, so the face is read
    // unconverted without the "ignored" warning.
    if (uint64_t(size) < 3ull * width * height) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [FaceSupervisor::runColorProfileProcessing] [Invalid graphical data format - Color "
                           L"profile ignored]");
        return true;
    }
    unsigned length = 0;
    const unsigned char* profile = reader->read(_media, static_cast<Data::DataType>(10), &length);
    // An empty or unreadable profile is not a memory failure, so the face continues unconverted.
    if (profile == nullptr || length == 0) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [FaceSupervisor::runColorProfileProcessing] [Invalid color profile data]");
        return false;
    }
    gprocessor::ColorProfileProcessor processor;
    processor.setOutputProfile(const_cast<unsigned char*>(profile), length);
    processor.setRendering(static_cast<gprocessor::ColorProfileProcessor::RenderingType>(
        renderingOf(option(TavGdiOptions::ColorProfileRendering))));
    // The face's pixels stay the job's as they are: the design pass reads the
    // converted face from a block of its own.
    unsigned char* converted = nullptr;
    // On failure `*pixels` is not changed and only the processor reports whether memory ran out;
    // on success `*pixels` points at the converted block, which the caller frees.
    if (!processor.processInto(*pixels, size, width, height, &converted)) {
        if (noMemory != nullptr)
            *noMemory = processor.ranOutOfMemory();
        return false;
    }
    *pixels = converted;
    return true;
}

bool FaceSupervisor::runMonochromeProcessing(graphic::rectangle::StdLGRect* rects, input::IResourceReader* reader)
{
    // The mono chain is rebuilt over K before the black panel is made. The rectangles are excluded
    // only in the black-composite region mode.
    if (!rebuildInvariant(&_monoInvariant, _k, GDInvariantProcessorIFactory::Monochrome))
        return false;
    return runBlack(rects, reader, negLproj1, negLproj2,
                    option(TavGdiOptions::RegionPrintingMode) == TavGdiOptions::BlackComposite);
}

bool FaceSupervisor::runOverlayKind(Keys key, IGDataSupervisor* device, input::IResourceReader* reader, bool second,
                                    const wchar_t* operation)
{
    // Full makes a fresh raster on the face's media. Bitmap reads a 1-bit resource and copies it
    // at the media's size. Any other non-zero value returns false and fails the face.
    switch (option(key)) {
    case TavGdiOptions::Full:
        return device != nullptr && device->newRaster(_media, true);
    case TavGdiOptions::Bitmap: {
        if (device == nullptr || reader == nullptr || _media == nullptr)
            return false;
        unsigned length = 0;
        const unsigned char* data = readResource(reader, Data::Mono1, &length, operation);
        if (data == nullptr)
            return false;
        return second ? setOverlaySecond(data, length, _media->Width, _media->Height)
                      : setOverlay(data, length, _media->Width, _media->Height);
    }
    default:
        return false;
    }
}

bool FaceSupervisor::runOverlayProcessing(input::IResourceReader* reader)
{
    return runOverlayKind(TavGdiOptions::OverlayManagement, _o, reader, false, L"runOverlayProcessing");
}

bool FaceSupervisor::runOverlaySecondProcessing(input::IResourceReader* reader)
{
    return runOverlayKind(TavGdiOptions::OverlaySecondManagement, _l, reader, true, L"runOverlaySecondProcessing");
}

bool FaceSupervisor::runUvProcessing(input::IResourceReader* reader)
{
    // Only the bitmap UV mode is handled; every other non-zero UV option fails the face. The
    // resource is read as 8-bit data.
    if (option(TavGdiOptions::UvManagement) != TavGdiOptions::BmpUv || _uv == nullptr || reader == nullptr ||
        _media == nullptr)
        return false;
    unsigned length = 0;
    const unsigned char* data = readResource(reader, Data::Color8, &length, L"runUvProcessing");
    return data != nullptr && setUv(data, length, _media->Width, _media->Height);
}

bool FaceSupervisor::setBlack(const unsigned char* data, unsigned size, unsigned width, unsigned height)
{
    // The black panel is turned on rotation, the overlay only on rotation in rewrite, and the
    // second overlay and UV never. UV alone fills its target and uses the colour projections; the
    // others read 1-bit data with the mono projections.
    return copyExternal({L"setBlack", Data::Mono1, _k, false, ExternalCopy::OnRotate, negLproj1, proj2,
                         TavGdiOptions::BlackManagement},
                        data, size, width, height);
}

bool FaceSupervisor::setOverlay(const unsigned char* data, unsigned size, unsigned width, unsigned height)
{
    return copyExternal({L"setOverlay", Data::Mono1, _o, false, ExternalCopy::OnRotateInRewrite, negLproj1, proj2,
                         TavGdiOptions::OverlayManagement},
                        data, size, width, height);
}

bool FaceSupervisor::setOverlaySecond(const unsigned char* data, unsigned size, unsigned width, unsigned height)
{
    return copyExternal({L"setOverlaySecond", Data::Mono1, _l, false, ExternalCopy::Never, negLproj1, proj2,
                         TavGdiOptions::OverlaySecondManagement},
                        data, size, width, height);
}

bool FaceSupervisor::setUv(const unsigned char* data, unsigned size, unsigned width, unsigned height)
{
    return copyExternal({L"setUv", Data::Color8, _uv, true, ExternalCopy::Never, proj1, negLproj2,
                         TavGdiOptions::UvManagement},
                        data, size, width, height);
}

// ---- Writing ----

bool FaceSupervisor::ProcessSupervisor(output::IOutputWriter* writer, void* context, IGDataSupervisor* panel)
{
    // Legacy drivers get the builder's bytes without the BINARY framing.
    if (_legacy)
        return ProcessSupervisorLegacyDriver(writer, context, panel);
    return writePanel(writer, context, panel, true);
}

bool FaceSupervisor::ProcessSupervisorLegacyDriver(output::IOutputWriter* writer, void* context,
                                                   IGDataSupervisor* panel)
{
    return writePanel(writer, context, panel, false);
}

void FaceSupervisor::putInvariant(output::IOutputWriter* writer, void* context, IGDInvariantProcessor* invariant,
                                  const wchar_t* warning)
{
    // A null chain or empty text writes nothing; the text goes out without its terminator, and a
    // short write is only logged, so it never fails the face.
    const char* text = invariant != nullptr ? invariant->getInvariant() : nullptr;
    if (text != nullptr && *text != '\0' && !put(writer, context, text, static_cast<unsigned>(std::strlen(text))))
        InternalLog::print(log::Warning, warning);
}

int FaceSupervisor::sendPanels(output::IOutputWriter* writer, void* context, bool legacy)
{
    const auto failed = [](log::LogType level, const wchar_t* text) {
        InternalLog::print(level, text);
        return kFailure;
    };
    // With UV premium the UV panel is not written before K but after it, behind the retransfer
    // block.
    const bool uv = option(TavGdiOptions::UvManagement) != 0;
    const bool retransfer = option(TavGdiOptions::UvPremium) == 1;
    // In colour mode the colour invariant text precedes the YMC panel, and only for non-legacy
    // output.
    if (option(TavGdiOptions::ColorMode) == TavGdiOptions::ColorPrinting) {
        if (!legacy)
            putInvariant(writer, context, _colorInvariant,
                         L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [WARNING - Unable to send graphical color invariant]");
        if (!ProcessSupervisor(writer, context, _ymc))
            return failed(log::Error, L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [ERROR - YMC Panel processing error]");
    }
    // Legacy output never writes a UV panel, in either position.
    if (!legacy && uv && !retransfer && !ProcessSupervisor(writer, context, _uv))
        return failed(log::Debug, L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [ERROR - Uv panel processing error]");
    // K is written whenever black management is on, and always for a monochrome face.
    if (option(TavGdiOptions::BlackManagement) != 0 ||
        option(TavGdiOptions::ColorMode) == TavGdiOptions::MonochromePrinting) {
        if (!legacy)
            putInvariant(writer, context, _monoInvariant,
                         L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [WARNING - Unable to send graphical mono invariant]");
        if (!ProcessSupervisor(writer, context, _k))
            return failed(log::Error, L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [ERROR - Black panel processing error]");
    }
    if (!legacy && uv && retransfer) {
        // The retransfer block only in front of a UV panel that prints something.
        std::unique_ptr<output::IGDataOutputBuilder> probe(_uv != nullptr ? _uv->getIGDataOutputBuilder() : nullptr);
        if (!probe || probe->isFailed())
            return failed(log::Debug, L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [ERROR - Uv panel processing error]");
        const bool prints = probe->getOutputSize() != 0;
        probe.reset();
        if (prints) {
            char block[64];
            // The block with its two escape and two carriage-return bytes is about 40 characters,
            // inside the 64-byte buffer with its terminator; `length` excludes the terminator.
            const int length = std::snprintf(block, sizeof block, "<RETRANSFER>%cSret;;N%c%cSi;f%c</RETRANSFER>", 0x1B,
                                             0x0D, 0x1B, 0x0D);
            if (!put(writer, context, block, static_cast<unsigned>(length)))
                return failed(log::Debug, L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [ERROR - Uv panel processing error]");
        }
        // The UV panel itself is written even when it prints nothing; only the retransfer block
        // depends on its size.
        if (!ProcessSupervisor(writer, context, _uv))
            return failed(log::Debug, L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [ERROR - Uv panel processing error]");
    }
    if (option(TavGdiOptions::OverlayManagement) != 0 && !ProcessSupervisor(writer, context, _o))
        return failed(log::Error, L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [ERROR - Overlay panel processing error]");
    // The overlay is written in both modes; the second overlay only outside legacy output.
    if (!legacy && option(TavGdiOptions::OverlaySecondManagement) != 0 && !ProcessSupervisor(writer, context, _l))
        return failed(log::Error,
                      L"[RAWPROCESSOR] [FaceSupervisor::sendFace] [ERROR - Overlay second panel processing error]");
    return 0;
}

int FaceSupervisor::sendFace(output::IOutputWriter* writer, void* context, unsigned char* head, int headSize,
                             unsigned char* tail, int tailSize)
{
    // `_legacy` decides both which panels are sent and whether each panel is framed.
    return writeFace(writer, context, head, headSize, tail, tailSize, _legacy);
}

int FaceSupervisor::sendFaceLegacyPrinter(output::IOutputWriter* writer, void* context, unsigned char* head,
                                          int headSize, unsigned char* tail, int tailSize)
{
    // Panel selection follows legacy rules here, but `ProcessSupervisor` still frames each panel
    // according to `_legacy`, not this argument.
    return writeFace(writer, context, head, headSize, tail, tailSize, true);
}

} // namespace tavprn::processor::raw::workflow::face
