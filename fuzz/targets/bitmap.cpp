// Bitmaps from outside: the bytes as a BMP file through the bitmap parsers
// of both families (rows packed and padded), and as the payload of a bitmap
// bundle read for each image data type. Whatever the bytes, each answer is a
// refusal or a raster of exactly the size its media and data type give
// (tests/support/ParserInvariants.h); nothing is read past the input.
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/ParserInvariants.h"

#include <string>

using namespace tavprn::processor::raw;

TAVREL_FUZZ_TARGET(data, size)
{
    tavprn::log::InternalLog::disable();
    if (size > (1u << 20))
        return;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    graphic::MediaDefinition md;
    md.setResolution(300, 300, 13, 7);
    for (auto family : {PrinterFamily::Tav, PrinterFamily::Kel})
        for (auto alignment : {input::IGDataParser::Packed, input::IGDataParser::Padded})
            FUZZ_CHECK_EQ(tavtest::bmpFileFault(bytes, family, alignment, md), std::string());
    for (auto type : {datamanager::Data::Color24, datamanager::Data::Color8, datamanager::Data::ColorOneInk,
                      datamanager::Data::Mono1})
        FUZZ_CHECK_EQ(tavtest::bitmapBundleFault(bytes, type, md), std::string());
}
