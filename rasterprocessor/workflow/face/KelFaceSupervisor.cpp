/*
 * Fills and sends a card face for the second printer family, using the base supervisor's YMC, K
 * and overlay slots plus a silver slot of its own. runGraphicalProcessing works only once
 * startFace has accepted the face. It then draws the design and, each gated by its option,
 * extracts black, fills UV and reads silver; the set methods copy outside bitmaps into a panel
 * through copyExternal with a single projection pair. sendPanels writes the wanted panels in a
 * fixed order, using the same option gates as the filling steps.
 */
#include "rasterprocessor/workflow/face/KelFaceSupervisor.h"

#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"

#include <new>

namespace tavprn::processor::raw::workflow::face {

using datamanager::Data;
using graphic::negLproj1;
using graphic::negLproj2;
using graphic::proj1;
using graphic::proj2;
using option::TavGdiOptions;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// Returned by sendPanels when a wanted panel fails to write; every panel written gives 0.
constexpr int kFailure = 61;

// [portrait][first, second].
constexpr AbstractFaceSupervisor::DesignProjections kProjections = {
    {{proj1, proj2}, {negLproj1, negLproj2}},
    {{proj1, negLproj2}, {negLproj1, proj2}},
};

} // namespace

KelFaceSupervisor::KelFaceSupervisor(option::IGDataOptions* options, graphic::MediaDefinition* media)
    : AbstractFaceSupervisor("KelFaceSupervisor", options, media, PrinterFamily::Kel)
{
    // The slots are filled in the order YMC, K, UV (kept in the overlay slot) and silver.
    _ymc = newDevice(Data::Ymc, options);
    _k = newDevice(Data::Black, options);
    _o = newDevice(Data::Overlay, options);
    _silver = newDevice(Data::Silver, options);
    log::lifeLine(L"KelFaceSupervisor", this, true);
}

KelFaceSupervisor::~KelFaceSupervisor()
{
    // Silver is the only panel slot this class declares, so it is the only one deleted here.
    delete _silver;
    log::lifeLine(L"KelFaceSupervisor", this, false);
}

IGDataSupervisor* KelFaceSupervisor::getInputGDataSupervisor(bool rgb24, bool, option::IGDataOptions* options)
{
    // rgb24 picks a 24-bit colour input device, otherwise a 1-bit one; the colour flag plays no
    // part.
    return newDevice(rgb24 ? Data::Color24 : Data::Mono1, options);
}

bool KelFaceSupervisor::runGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height,
                                               int bpp, graphic::rectangle::StdLGRect* rects, unsigned faceNumber)
{
    // A step that fails returns false at once, so the steps after it are never run for this face.
    if (!startFace(pixels, size, width, height, bpp, faceNumber) ||
        !runMainGraphicalProcessing(pixels, size, width, height))
        return false;
    // Black is extracted only in colour printing, so monochrome printing skips this step even with
    // BlackManagement set.
    if (option(TavGdiOptions::ColorMode) == TavGdiOptions::ColorPrinting &&
        option(TavGdiOptions::BlackManagement) != 0 &&
        !runMonochromeProcessing(rects, getResourceReader(FaceResourceReader::Black)))
        return false;
    if (option(TavGdiOptions::UvManagement) != 0 && !runOverlayProcessing(getResourceReader(FaceResourceReader::Overlay)))
        return false;
    // Silver runs last and its result is the face's result; any SilverManagement value other than
    // BmpSilver leaves the silver panel untouched.
    if (option(TavGdiOptions::SilverManagement) == TavGdiOptions::BmpSilver)
        return runSilverProcessing(getResourceReader(FaceResourceReader::Silver));
    return true;
}

bool KelFaceSupervisor::runMainGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width,
                                                   unsigned height)
{
    return runDesign(pixels, size, width, height, kProjections);
}

bool KelFaceSupervisor::runMonochromeProcessing(graphic::rectangle::StdLGRect* rects, input::IResourceReader* reader)
{
    // Uses the same proj1/negLproj2 pair that setBlack uses for copies into K.
    return runBlack(rects, reader, proj1, negLproj2, false);
}

bool KelFaceSupervisor::runOverlayProcessing(input::IResourceReader* reader)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [KelFaceSupervisor::runUvProcessing] [(ptr:%lx)]", addr(this));
    // Any value other than FullUv and BmpUv falls to default and fails, including 0 when this is
    // called outside runGraphicalProcessing.
    switch (option(TavGdiOptions::UvManagement)) {
    case TavGdiOptions::FullUv:
        return _o != nullptr && _o->newRaster(_media, false); // a fresh UV raster is all ink
    case TavGdiOptions::BmpUv: {
        if (_o == nullptr || reader == nullptr || _media == nullptr)
            return false;
        unsigned length = 0;
        // One byte a pixel, resized to the card at that depth, as the UV
        // device copies it.
        const unsigned char* data = readResource(reader, Data::Color8, &length, L"runUvProcessing");
        // The bitmap is sized to the media's width and height, not to the design's.
        return data != nullptr && setOverlay(data, length, _media->Width, _media->Height);
    }
    default:
        return false;
    }
}

bool KelFaceSupervisor::runSilverProcessing(input::IResourceReader* reader)
{
    // A missing device, reader or media fails the face instead of printing it without silver.
    if (_silver == nullptr || reader == nullptr || _media == nullptr)
        return false;
    unsigned length = 0;
    const unsigned char* data = readResource(reader, Data::Mono1, &length, L"runSilverProcessing");
    return data != nullptr && setSilver(data, length, _media->Width, _media->Height);
}

bool KelFaceSupervisor::setBlack(const unsigned char* data, unsigned size, unsigned width, unsigned height)
{
    // The descriptor gives the log name, the source data type, the target panel, a flag, the copy
    // mode, the projection pair and the option key; setOverlay is the only one here to use
    // ColorOneInk and OnRotateInRewrite.
    return copyExternal({L"setBlack", Data::Mono1, _k, false, ExternalCopy::OnRotate, proj1, negLproj2,
                         TavGdiOptions::BlackManagement},
                        data, size, width, height);
}

bool KelFaceSupervisor::setOverlay(const unsigned char* data, unsigned size, unsigned width, unsigned height)
{
    return copyExternal({L"setOverlay", Data::ColorOneInk, _o, false, ExternalCopy::OnRotateInRewrite, proj1, negLproj2,
                         TavGdiOptions::UvManagement},
                        data, size, width, height);
}

bool KelFaceSupervisor::setSilver(const unsigned char* data, unsigned size, unsigned width, unsigned height)
{
    return copyExternal({L"setSilver", Data::Mono1, _silver, false, ExternalCopy::OnRotate, proj1, negLproj2,
                         TavGdiOptions::SilverManagement},
                        data, size, width, height);
}

bool KelFaceSupervisor::ProcessSupervisor(output::IOutputWriter* writer, void* context, IGDataSupervisor* panel)
{
    return writePanel(writer, context, panel, false);
}

// The legacy flag is ignored; this family has a single output form.
int KelFaceSupervisor::sendPanels(output::IOutputWriter* writer, void* context, bool)
{
    // The table's order is the output order, and its conditions match the gates used when the
    // panels are filled.
    const struct {
        bool wanted;
        IGDataSupervisor* panel;
        const wchar_t* error;
    } panels[] = {
        {option(TavGdiOptions::ColorMode) == TavGdiOptions::ColorPrinting, _ymc,
         L"[RAWPROCESSOR] [KelFaceSupervisor::sendFace] [ERROR - YMC Panel processing error]"},
        {option(TavGdiOptions::BlackManagement) != 0 ||
             option(TavGdiOptions::ColorMode) == TavGdiOptions::MonochromePrinting,
         _k, L"[RAWPROCESSOR] [KelFaceSupervisor::sendFace] [ERROR - Black panel processing error]"},
        {option(TavGdiOptions::UvManagement) != 0, _o,
         L"[RAWPROCESSOR] [KelFaceSupervisor::sendFace] [ERROR - Uv panel processing error]"},
        {option(TavGdiOptions::SilverManagement) == TavGdiOptions::BmpSilver, _silver,
         L"[RAWPROCESSOR] [KelFaceSupervisor::sendFace] [ERROR - Silver panel processing error]"},
    };
    // Panels before a failing one are already written; for example, if K fails after YMC, UV and
    // silver are not tried and the caller gets kFailure.
    for (const auto& p : panels)
        if (p.wanted && !ProcessSupervisor(writer, context, p.panel)) {
            InternalLog::print(log::Error, p.error);
            return kFailure;
        }
    return 0;
}

int KelFaceSupervisor::sendFace(output::IOutputWriter* writer, void* context, unsigned char* head, int headSize,
                                unsigned char* tail, int tailSize)
{
    // Passes legacy as false, the only mode this family has.
    return writeFace(writer, context, head, headSize, tail, tailSize, false);
}

} // namespace tavprn::processor::raw::workflow::face
