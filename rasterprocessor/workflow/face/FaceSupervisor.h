// The main family's face: colour panel YMC (data type 0), black K (1),
// overlay O (2), second overlay (3) and UV (5), each a main-family panel
// device, and the invariant commands computed from the colour and black
// panels (goperation/invariant/).
//
// The design bitmap: a 24-bit colour face is copied into YMC (colour
// invariant built); a 1-bit face into K; a monochrome face from a 24-bit
// bitmap is read grey and halftoned into K by option 29 (17 dithering, 18
// error diffusion, 19 threshold, 20 clustered dots, else a plain copy). A
// colour face gets its profile first when option 16 asks for one. Black is
// extracted from YMC (option 21: 15 inside the text rectangles, 16 from the
// black resource, any other non-zero value over the whole face); overlay,
// second overlay and UV come from options 22, 23 (21 full, 22 a bitmap
// resource) and 24 (24 a UV bitmap resource: a full UV fails the face).
//
// `sendFace` writes, between the face head and tail, each panel framed as
// "<BINARY Size=n>" n bytes "</BINARY>":
//   colour invariant text, YMC        when option 19 is 12
//   UV                                when option 24 is set and 26 is not 1
//   mono invariant text, K            when option 21 is set or 19 is 13
//   "<RETRANSFER>" block, UV          when option 24 is set and 26 is 1
//   O, second overlay                 when options 22, 23 are set
// The legacy driver writes YMC, K and O unframed, without invariant texts.
#pragma once

#include "rasterprocessor/goperation/invariant/GDInvariantProcessorFactory.h"
#include "rasterprocessor/workflow/face/AbstractFaceSupervisor.h"

namespace tavprn::processor::raw::workflow::face {

class FaceSupervisor final : public AbstractFaceSupervisor {
public:
    /// The five panel devices, in the order YMC, K, O, second overlay, UV;
    /// `family` is kept (the devices are always of the main family).
    FaceSupervisor(option::IGDataOptions* options, graphic::MediaDefinition* media,
                   PrinterFamily::PrinterFamilyName family);
    ~FaceSupervisor() override;

    bool runGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height, int bpp,
                                graphic::rectangle::StdLGRect* rects, unsigned faceNumber) override;
    int sendFace(output::IOutputWriter* writer, void* context, unsigned char* head, int headSize, unsigned char* tail,
                 int tailSize) override;
    bool runMainGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height) override;
    bool runMonochromeProcessing(graphic::rectangle::StdLGRect* rects, input::IResourceReader* reader) override;
    bool runOverlayProcessing(input::IResourceReader* reader) override;
    bool setOverlay(const unsigned char* data, unsigned size, unsigned width, unsigned height) override;
    bool setBlack(const unsigned char* data, unsigned size, unsigned width, unsigned height) override;
    bool ProcessSupervisor(output::IOutputWriter* writer, void* context, IGDataSupervisor* panel) override;
    /// Data type 9 (1-bit) without `rgb24`, else 6 (colour) or 8 (grey).
    IGDataSupervisor* getInputGDataSupervisor(bool rgb24, bool colour, option::IGDataOptions* options) override;

    bool setOverlaySecond(const unsigned char* data, unsigned size, unsigned width, unsigned height);
    bool runOverlaySecondProcessing(input::IResourceReader* reader);
    bool setUv(const unsigned char* data, unsigned size, unsigned width, unsigned height);
    bool runUvProcessing(input::IResourceReader* reader);
    /// Converts a 24-bit design bitmap through the face's colour profile into
    /// a new block of the processor's allocator, which `*pixels` then points
    /// at (the caller frees it); the pixels given are only read. On failure,
    /// `*noMemory` (when given) tells whether memory ran out.
    bool runColorProfileProcessing(unsigned char** pixels, unsigned size, unsigned width, unsigned height,
                                   bool* noMemory = nullptr);
    bool ProcessSupervisorLegacyDriver(output::IOutputWriter* writer, void* context, IGDataSupervisor* panel);
    int sendFaceLegacyPrinter(output::IOutputWriter* writer, void* context, unsigned char* head, int headSize,
                              unsigned char* tail, int tailSize);

    IGDataSupervisor* getSecondOverlayDevice() const { return _l; }
    IGDataSupervisor* getUvDevice() const { return _uv; }
    goperation::invariant::IGDInvariantProcessor* getColorInvariant() const { return _colorInvariant; }
    goperation::invariant::IGDInvariantProcessor* getMonoInvariant() const { return _monoInvariant; }
    PrinterFamily::PrinterFamilyName getFamily() const { return _family; }

private:
    bool prepareDesign(bool colour) override;
    bool convertDesign(unsigned char** pixels, unsigned size, unsigned width, unsigned height) override;
    int sendPanels(output::IOutputWriter* writer, void* context, bool legacy) override;

    /// Replaces an invariant by a new chain of `type` for the panel; false
    /// when the chain could not be had.
    bool rebuildInvariant(goperation::invariant::IGDInvariantProcessor** slot, IGDataSupervisor* panel,
                          goperation::invariant::GDInvariantProcessorIFactory::IProcessorType type);
    /// Feeds every pixel of `panel` to `invariant`; true without one.
    bool feedInvariant(IGDataSupervisor* panel, goperation::invariant::IGDInvariantProcessor* invariant,
                       graphic::Projection first, graphic::Projection second);
    /// The invariant's text before a panel; a short write is only logged.
    void putInvariant(output::IOutputWriter* writer, void* context,
                      goperation::invariant::IGDInvariantProcessor* invariant, const wchar_t* warning);
    /// Overlay and second overlay from their option (21 full, 22 a bitmap resource).
    bool runOverlayKind(Keys key, IGDataSupervisor* device, input::IResourceReader* reader, bool second,
                        const wchar_t* operation);

    goperation::invariant::GDInvariantProcessorFactory* _invariantFactory;
    goperation::invariant::IGDInvariantProcessor* _colorInvariant = nullptr;
    goperation::invariant::IGDInvariantProcessor* _monoInvariant = nullptr;
    IGDataSupervisor* _l = nullptr;
    IGDataSupervisor* _uv = nullptr;
    PrinterFamily::PrinterFamilyName _family;
};

} // namespace tavprn::processor::raw::workflow::face
