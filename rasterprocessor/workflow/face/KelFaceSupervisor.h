// The second family's face: colour panel YMC (data type 0), black K (1), UV
// (2, held in the overlay slot) and silver (4), each a second-family panel
// device; no invariant commands, no colour profile, no second overlay.
//
// The design bitmap goes into YMC (colour) or K (monochrome; a 24-bit one is
// read as colour and halftoned by option 29) with this family's projections.
// Black is extracted from YMC or read from the black resource (option 21);
// UV (option 24) is full (23) or read from the face's overlay resource (24);
// silver (option 27 = 27) comes from the silver resource, and a face that
// asks for it without one fails.
//
// `sendFace` writes the face head, YMC (option 19 = 12), K (option 21 set or
// 19 = 13), UV (option 24 set), silver (option 27 = 27) and the face tail.
// Panels carry no frame of their own: each builder's blocks open with "B,"
// and their byte count (output/KelDbOutputBuilders.h). There is no legacy
// variant.
#pragma once

#include "rasterprocessor/workflow/face/AbstractFaceSupervisor.h"

namespace tavprn::processor::raw::workflow::face {

class KelFaceSupervisor final : public AbstractFaceSupervisor {
public:
    /// The four panel devices, in the order YMC, K, UV, silver.
    KelFaceSupervisor(option::IGDataOptions* options, graphic::MediaDefinition* media);
    ~KelFaceSupervisor() override;

    bool runGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height, int bpp,
                                graphic::rectangle::StdLGRect* rects, unsigned faceNumber) override;
    int sendFace(output::IOutputWriter* writer, void* context, unsigned char* head, int headSize, unsigned char* tail,
                 int tailSize) override;
    bool runMainGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height) override;
    bool runMonochromeProcessing(graphic::rectangle::StdLGRect* rects, input::IResourceReader* reader) override;
    /// The UV panel: option 24 = 23 a full panel, 24 the resource's bitmap.
    bool runOverlayProcessing(input::IResourceReader* reader) override;
    /// Fills the UV panel.
    bool setOverlay(const unsigned char* data, unsigned size, unsigned width, unsigned height) override;
    bool setBlack(const unsigned char* data, unsigned size, unsigned width, unsigned height) override;
    bool ProcessSupervisor(output::IOutputWriter* writer, void* context, IGDataSupervisor* panel) override;
    /// Data type 6 for `rgb24`, else 9; `colour` is not used.
    IGDataSupervisor* getInputGDataSupervisor(bool rgb24, bool colour, option::IGDataOptions* options) override;

    bool setSilver(const unsigned char* data, unsigned size, unsigned width, unsigned height);
    bool runSilverProcessing(input::IResourceReader* reader);

    IGDataSupervisor* getUvDevice() const { return _o; }
    IGDataSupervisor* getSilverDevice() const { return _silver; }

private:
    int sendPanels(output::IOutputWriter* writer, void* context, bool legacy) override;

    IGDataSupervisor* _silver = nullptr;
};

} // namespace tavprn::processor::raw::workflow::face
