// The card supervisors of the two printer families (AbstractCardSupervisor.h
// for what they share).
//
// Card buffer (c = the pixels of the face's card, w x h with w = ceil(X x W /
// 300), h = ceil(Y x H / 300) from the face options' resolution and card size
// in 300-dpi dots; without face options 300 dpi and the family's card),
// doubled unless the card options say simplex:
//   main family    3c + c + 2 floor(c / 8) + 8192: colour, UV, two 1-bit panels
//   second family  3c + 24 floor(c / 8) + 8192: colour and three one-byte
//                  panels (black, UV, silver), since every second-family panel
//                  travels at a byte per pixel
//
// Magnetic encoding, of the tracks stored before a face is processed (format
// 0 is stored but never encoded; the store is emptied by the first face
// processed):
//   main family    "\033Dm;<n>;<data>\r" per track, in the head of that face,
//                  once: at 8001 ESC "Psync;7;1" CR "<MAG Size=L+11>" ESC
//                  "Psync;7;0" CR, at 8000 the L command bytes, at 7999
//                  "</MAG>" (legacy driver: the commands alone). A track
//                  holding a byte outside 0x20-0x7E is skipped (it would end
//                  the command early and start another).
//   second family  a command block per track ("B,<n>," block LF) in FT, once:
//                  ISO1/ISO2/ISO3 tracks at 14000 between "D,MAG_ISO_BEGIN"
//                  (14001) and "D,MAG_ISO_END" (13999), JIS tracks at 14010
//                  between "D,MAG_JIS_BEGIN" (14011) and "D,MAG_JIS_END"
//                  (14009); the BEGIN and END lines are kept for every later
//                  card and added only when FT has none. A track of more than
//                  247 bytes, or a track and format the printer has no type
//                  for, is skipped.
// Skipped tracks are logged without their data.
#pragma once

#include "rasterprocessor/workflow/card/AbstractCardSupervisor.h"

namespace tavprn::processor::raw::workflow::card {

class CardSupervisor final : public AbstractCardSupervisor {
public:
    /// Rectangles are disabled on a face whose option 56 is 47 (black
    /// composite). The face supervisors are `FaceSupervisor`s for family 0,
    /// `KelFaceSupervisor`s for family 1, none for any other family.
    CardSupervisor(option::IGDataOptions* card, option::IGDataOptions* front, option::IGDataOptions* back,
                   output::ExternalBufferAggregator* aggregator, input::ResourceReaders* readers,
                   graphic::rectangle::StdLGRectManager* rects, graphic::MediaDefinition* media,
                   PrinterFamily::PrinterFamilyName faces);
    ~CardSupervisor() override;

    unsigned ComputeBufferSizeUpperBound(option::IGDataOptions* face) override;
    void addMagEncodingCommands(tavprn::type::CardFace face) override;

    PrinterFamily::PrinterFamilyName getFacesFamily() const { return _faces; }

private:
    PrinterFamily::PrinterFamilyName _faces;
};

class KelCardSupervisor final : public AbstractCardSupervisor {
public:
    KelCardSupervisor(option::IGDataOptions* card, option::IGDataOptions* front, option::IGDataOptions* back,
                      output::ExternalBufferAggregator* aggregator, input::ResourceReaders* readers,
                      graphic::rectangle::StdLGRectManager* rects, graphic::MediaDefinition* media);
    ~KelCardSupervisor() override;

    unsigned ComputeBufferSizeUpperBound(option::IGDataOptions* face) override;
    /// Everything goes to FT, whatever the face.
    void addMagEncodingCommands(tavprn::type::CardFace face) override;

    /// The printer's type digit of a track and format: '0' ISO1 on track 1,
    /// '1' JIS1 on 1, '5' JIS2 on 1, '2' ISO2 on 2, '3' ISO3 on 3, '4' JIS1 on
    /// 3; false for any other pair.
    static bool getTrackType(unsigned char track, unsigned char format, unsigned char* typeDigit);
    /// Appends "B,<length>," the block and LF to `buffer` of `capacity` bytes
    /// at `*used`; false, nothing appended, when it does not fit.
    static bool fillMagEncodingBuffer(const unsigned char* block, int length, unsigned char* buffer, unsigned capacity,
                                      unsigned* used);
};

} // namespace tavprn::processor::raw::workflow::card
