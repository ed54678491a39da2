// What the raster processor can put of a magnetic track's text ("Track1Data"
// to "Track3Data") into a job: a main-family track is a command framed by
// ESC and CR, so it takes only the bytes 0x20 to 0x7E (a CR or ESC would end
// it, or start a command of the sender's choosing); a second-family track is
// a counted block of at most 247 bytes. A track it cannot carry is left out
// of the card with a warning; a print job checks its tracks first and fails
// instead, so that no card is printed without the data its caller set.
#pragma once

#include "rasterprocessor/processor/PrinterFamily.h"

#include <string_view>

namespace tavprn::processor::raw::option {

/// Why a track of that text cannot reach a printer of the family ("a byte
/// outside 0x20-0x7E", "more than 247 bytes"); null when it can.
const char* trackRefusal(PrinterFamily::PrinterFamilyName family, std::string_view text);

} // namespace tavprn::processor::raw::option
