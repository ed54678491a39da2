// Face supervision: the design bitmap of one card face becomes the printer's
// panels, each held by its own panel device (workflow/MonoDeviceSupervisor.h),
// and the panels are written when the card is sent.
//
// Two phases:
//   - `runGraphicalProcessing` when the face arrives: the design bitmap is
//     read into a temporary input device and copied, halftoned or split into
//     the panel devices by raster operations (goperation/); black, overlay,
//     UV and silver panels may come from the job's resources instead;
//   - `sendFace` when the card supervisor writes the card: the face head, the
//     panels in the family's fixed order, the face tail, into the card's
//     buffered writer (never the job's sink: the card is flushed whole).
//
// Rules both families keep:
//   - a face bitmap is 24 or 1 bits per pixel; any other depth fails the face;
//   - external bitmaps are handed to the parsers with the byte count their
//     reader gave, so a resource of the wrong depth is refused, not over-read;
//   - a panel is written only from a builder that is not failed, and only
//     whole: a null block of non-zero size, or blocks that do not add up to
//     the builder's total, fail the face (61) before anything else is written
//     for that panel;
//   - the face options are the job's: option 20 is written here, and the
//     option of a panel that cannot be built (21 to 24, 27) is set to 0,
//     which removes that panel from `sendFace`.
//
// `FaceSupervisor` (main family) and `KelFaceSupervisor` (second family) fill
// in the family's panels, operations, projections and panel framing.
#pragma once

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/input/IResourceReader.h"
#include "rasterprocessor/option/GDataOptions.h"
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "rasterprocessor/processor/PrinterFamily.h"
#include "rasterprocessor/utils/Types.h"
#include "rasterprocessor/workflow/IGDataSupervisor.h"

namespace tavprn::processor::raw::workflow::face {

/// The kinds of a face's resources.
class FaceResourceReader {
public:
    enum FaceResourceReaderType : int {
        Overlay = 0,
        SecondOverlay = 1,
        Black = 2,
        Silver = 3,
        ColorProfile = 4,
        Uv = 5,
    };
    static constexpr int kKinds = 6;
};

class IFaceSupervisor {
public:
    /// Replaces the face options (a null set is ignored).
    virtual void updateOptionsManager(option::IGDataOptions* options) = 0;
    /// Processes one design bitmap of `size` bytes (bottom-up rows padded to
    /// 32 bits, `bpp` 24 or 1) with the face's text rectangles (may be null).
    virtual bool runGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height, int bpp,
                                        graphic::rectangle::StdLGRect* rects, unsigned faceNumber) = 0;
    /// Stores (or replaces) the reader of a kind (not owned; may be null).
    virtual void setResourceReader(FaceResourceReader::FaceResourceReaderType kind, input::IResourceReader* reader) = 0;
    virtual void setPrintingMode(int mode) = 0;
    virtual void setIsLegacyDriver(bool on) = 0;
    /// Writes the head, the panels and the tail: 0, or 61 at the first failure.
    virtual int sendFace(output::IOutputWriter* writer, void* context, unsigned char* head, int headSize,
                         unsigned char* tail, int tailSize) = 0;
    virtual ~IFaceSupervisor() = default;
};

class AbstractFaceSupervisor : public IFaceSupervisor {
public:
    using IGDataSupervisor = workflow::IGDataSupervisor;
    using Keys = option::TavGdiOptions::Keys;

    /// The projections of the design pass, [portrait][0 first, 1 second],
    /// for a colour face and for a monochrome one.
    struct DesignProjections {
        graphic::Projection colour[2][2];
        graphic::Projection mono[2][2];
    };

    /// Deletes the YMC, K and O devices.
    ~AbstractFaceSupervisor() override;
    AbstractFaceSupervisor(const AbstractFaceSupervisor&) = delete;
    AbstractFaceSupervisor& operator=(const AbstractFaceSupervisor&) = delete;

    void updateOptionsManager(option::IGDataOptions* options) override;
    void setResourceReader(FaceResourceReader::FaceResourceReaderType kind, input::IResourceReader* reader) override;
    void setPrintingMode(int mode) override { _printingMode = mode; }
    void setIsLegacyDriver(bool on) override;

    virtual bool runMainGraphicalProcessing(unsigned char* pixels, unsigned size, unsigned width, unsigned height) = 0;
    virtual bool runMonochromeProcessing(graphic::rectangle::StdLGRect* rects, input::IResourceReader* reader) = 0;
    virtual bool runOverlayProcessing(input::IResourceReader* reader) = 0;
    virtual bool setOverlay(const unsigned char* data, unsigned size, unsigned width, unsigned height) = 0;
    virtual bool setBlack(const unsigned char* data, unsigned size, unsigned width, unsigned height) = 0;
    /// Writes one panel; false when it could not be written whole.
    virtual bool ProcessSupervisor(output::IOutputWriter* writer, void* context, IGDataSupervisor* panel) = 0;
    /// A new input device for the design bitmap, owned by the caller.
    virtual IGDataSupervisor* getInputGDataSupervisor(bool rgb24, bool colour, option::IGDataOptions* options) = 0;

    /// The reader of a kind; null for a kind without one or outside 0 to 5.
    input::IResourceReader* getResourceReader(int kind) const;
    type::CardOrientation getOrientation() const { return _orientation; }
    IGDataSupervisor* getYmcDevice() const { return _ymc; }
    IGDataSupervisor* getBlackDevice() const { return _k; }
    IGDataSupervisor* getOverlayDevice() const { return _o; }
    option::IGDataOptions* getOptions() const { return _options; }
    graphic::MediaDefinition* getMedia() const { return _media; }
    const char* getClassName() const { return _className; }
    unsigned getFaceNumber() const { return _faceNumber; }
    int getPrintingMode() const { return _printingMode; }
    bool isLegacyDriver() const { return _legacy; }

    /// The rendering intent of option 18: 37 perceptual (0), 38 saturation (2), else 99.
    static int renderingOf(int option18);
    /// o with its low bit cleared, plus 1 when `flip`: the orientation of a
    /// face turned by 180 degrees on request.
    static type::CardOrientation flipped(type::CardOrientation o, bool flip);
    /// The raster operation type (goperation/GRasterOperationFactory.h) of
    /// option 29: 17 dithering (6), 18 error diffusion (5), 19 threshold (7),
    /// 20 clustered dots (8), any other value the plain copy (0).
    static int halftoningOf(int option29);

protected:
    AbstractFaceSupervisor(const char* className, option::IGDataOptions* options, graphic::MediaDefinition* media,
                           PrinterFamily::PrinterFamilyName deviceFamily);

    /// The option of the face set (0 without one).
    int option(Keys key) const;
    void clearOption(Keys key);

    /// Steps shared by both families before the design bitmap is read: the
    /// depth check, option 20, the pixel levels, the face number. False (the
    /// face fails) for a depth other than 24 or 1.
    bool startFace(unsigned char* pixels, unsigned size, unsigned width, unsigned height, int bpp, unsigned faceNumber);

    /// A panel device of the face's family on the face's media.
    IGDataSupervisor* newDevice(int dataType, option::IGDataOptions* options) const;

    /// The design bitmap into its panel: a colour face (option 19 = 12) is
    /// copied into YMC, any other into K (a 24-bit one halftoned by option
    /// 29); the face is turned by 180 degrees when option 28 is 1; the debug
    /// image is saved when the job asks for one; then the panel's input chain.
    bool runDesign(unsigned char* pixels, unsigned size, unsigned width, unsigned height,
                   const DesignProjections& projections);
    /// Before the design pass, with the face's kind; false fails the face.
    virtual bool prepareDesign(bool colour);
    /// May point `*pixels` at a converted copy of the design bitmap before it
    /// is read (a block of the processor's allocator, which the caller frees);
    /// never writes the pixels it is given. False when the face cannot be
    /// printed as asked (memory ran out).
    virtual bool convertDesign(unsigned char** pixels, unsigned size, unsigned width, unsigned height);

    /// The black panel: from the black resource (option 21 = 16) or extracted
    /// from YMC, inside the text rectangles (option 21 = 15, iterated for the
    /// family; without rectangles option 21 becomes 0 and the whole face is
    /// used) or over the whole face.
    bool runBlack(graphic::rectangle::StdLGRect* rects, input::IResourceReader* reader, graphic::Projection first,
                  graphic::Projection second, bool exclude);

    /// One row of the external-bitmap copies.
    struct ExternalCopy {
        const wchar_t* operation;
        int sourceType;
        IGDataSupervisor* target;
        bool fill;
        enum Turn { Never, OnRotate, OnRotateInRewrite } turn;
        graphic::Projection first;
        graphic::Projection second;
        Keys option;
    };
    /// Copies an external bitmap into the row's panel through a temporary
    /// source device; when the panel or the source cannot be had, the row's
    /// option is set to 0 and the answer is false.
    bool copyExternal(const ExternalCopy& row, const unsigned char* data, unsigned size, unsigned width,
                      unsigned height);
    /// Reads the resource `type` of the face's media through `reader`; null
    /// (the warning of `operation` logged) when nothing was read.
    const unsigned char* readResource(input::IResourceReader* reader, int type, unsigned* length,
                                      const wchar_t* operation) const;

    /// The face: head, `sendPanels`, tail; 0, or 61 at the first failure
    /// (nothing more is written after it).
    int writeFace(output::IOutputWriter* writer, void* context, unsigned char* head, int headSize, unsigned char* tail,
                  int tailSize, bool legacy);
    /// The family's panels in their order; 0 or 61.
    virtual int sendPanels(output::IOutputWriter* writer, void* context, bool legacy) = 0;

    /// Writes all `size` bytes; false for a short write.
    static bool put(output::IOutputWriter* writer, void* context, const void* data, unsigned size);
    /// Writes a panel's builder output whole, framed by "<BINARY Size=n>" and
    /// "</BINARY>" when `framed`: true for a panel with nothing to write,
    /// false when the builder is missing or failed, a block is missing, the
    /// blocks do not add up to the total or a write is short.
    bool writePanel(output::IOutputWriter* writer, void* context, IGDataSupervisor* panel, bool framed) const;

    type::CardOrientation _orientation = type::Landscape;
    IGDataSupervisor* _ymc = nullptr;
    IGDataSupervisor* _k = nullptr;
    IGDataSupervisor* _o = nullptr;
    option::IGDataOptions* _options;
    graphic::MediaDefinition* _media;
    const char* _className;
    unsigned _faceNumber = 0;
    input::IResourceReader* _readers[FaceResourceReader::kKinds] = {};
    int _printingMode = 29;
    bool _legacy = false;
    PrinterFamily::PrinterFamilyName _deviceFamily;
};

} // namespace tavprn::processor::raw::workflow::face
