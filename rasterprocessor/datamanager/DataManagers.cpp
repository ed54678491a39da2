/*
 * Implements pixel access and allocation for the eight concrete managers. Plane managers check
 * card coordinates against the media with onMedia and address planes spaced media->length bytes
 * apart. Sized managers turn card coordinates into a raster position with positionOf, which
 * applies toRaster, and then index by bytes per pixel. The 1-bit managers derive a bit index
 * through MonoLayout. Bitmap-style rasters store 255 minus each ink, so a blank bitmap is all 255
 * bytes while blank planes are all 0. Refused writes are logged, not thrown.
 */
#include "rasterprocessor/datamanager/DataManagers.h"

#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::datamanager {

using graphic::pixel::PixelColor;

// Positions stay below 2^28 (the media's cap), so 32 bits never wrap.

// ---- Plane managers ----

// Constructor and destructor of a manager: its life-line lines, its own name in its log texts.
#define TAVPRN_LIFELINE(Class, Base)                                                                                   \
    Class::Class(IGDataMemoryManager* memory, MediaDefinition* media) : Base(L## #Class, memory, media)                \
    {                                                                                                                  \
        log::lifeLine(L## #Class, this, true);                                                                         \
    }                                                                                                                  \
    Class::~Class()                                                                                                    \
    {                                                                                                                  \
        log::lifeLine(L## #Class, this, false);                                                                        \
    }

// Each expansion defines a constructor and destructor; L## #Class turns the class name into a wide
// string used both by lifeLine and as the manager's log name.
TAVPRN_LIFELINE(CR80YMCManager, GenericDataManager)
TAVPRN_LIFELINE(KelCR80YMCManager, GenericDataManager)
TAVPRN_LIFELINE(CR80UvDataManager, GenericDataManager)

// The plane managers read nothing for a null pixel; the main family's colour
// planes read an invalid pair silently.

void CR80YMCManager::setPixel(int x, int y, IPixel* pixel)
{
    // The offset is x x Height + y, so card column x picks the line and y the byte: with Height
    // 648, (2, 5) gives 1301, M sits at 1301 + length and C at 1301 + 2 length.
    if (onMedia(x, y, pixel, true))
        putThree(static_cast<unsigned>(x) * media->Height + static_cast<unsigned>(y), media->length,
                 pixel->getY(), pixel->getM(), pixel->getC());
}

void CR80YMCManager::getPixel(int x, int y, IPixel* pixel)
{
    // Invalid reads are not logged here (quiet), and the extra null test is needed because onMedia
    // only rejects a null pixel on writes.
    if (!onMedia(x, y, pixel, false, true) || pixel == nullptr)
        return;
    const unsigned length = media->length;
    const unsigned p = static_cast<unsigned>(x) * media->Height + static_cast<unsigned>(y);
    pixel->set(byteAt(p), byteAt(p + length), byteAt(p + 2 * length));
}

bool CR80YMCManager::newRaster(MediaDefinition* given, bool filled)
{
    return newPlanes(given, 3, filled);
}

void KelCR80YMCManager::setPixel(int x, int y, IPixel* pixel)
{
    // The layout is row-major by card row, y x Width + x, and the planes hold C, M, Y in that
    // order.
    if (onMedia(x, y, pixel, true))
        putThree(static_cast<unsigned>(y) * media->Width + static_cast<unsigned>(x), media->length,
                 pixel->getC(), pixel->getM(), pixel->getY());
}

void KelCR80YMCManager::getPixel(int x, int y, IPixel* pixel)
{
    if (!onMedia(x, y, pixel, false) || pixel == nullptr)
        return;
    const unsigned length = media->length;
    const unsigned p = static_cast<unsigned>(y) * media->Width + static_cast<unsigned>(x);
    // The planes are reversed so that set receives Y, M, C.
    pixel->set(byteAt(p + 2 * length), byteAt(p + length), byteAt(p));
}

bool KelCR80YMCManager::newRaster(MediaDefinition* given, bool filled)
{
    return newPlanes(given, 3, filled);
}

void CR80UvDataManager::setPixel(int x, int y, IPixel* pixel)
{
    if (!onMedia(x, y, pixel, true))
        return;
    const unsigned p = static_cast<unsigned>(x) * media->Height + static_cast<unsigned>(y);
    // pack keeps the top three bits of Y and M and the top two of C in one byte.
    if (!putByte(p, pack(pixel->getY(), pixel->getM(), pixel->getC())))
        logByteRefused();
}

void CR80UvDataManager::getPixel(int x, int y, IPixel* pixel)
{
    if (!onMedia(x, y, pixel, false) || pixel == nullptr)
        return;
    const unsigned v = byteAt(static_cast<unsigned>(x) * media->Height + static_cast<unsigned>(y));
    // Unpacking fills the dropped low bits with ones: a stored 0xFF reads as 0xFF, 0xFF, 0xFF, and
    // a stored 0 reads as 0x1F, 0x1F, 0x3F.
    pixel->set(static_cast<unsigned char>((v & 0xE0) | 0x1F), static_cast<unsigned char>((((v >> 2) & 7) << 5) | 0x1F),
               static_cast<unsigned char>(((v & 3) << 6) | 0x3F));
}

bool CR80UvDataManager::newRaster(MediaDefinition* given, bool filled)
{
    // The UV panel is one plane of one byte per pixel.
    return newPlanes(given, 1, filled);
}

// ---- Colour, 8-bit and grey managers ----

TAVPRN_LIFELINE(CR80ColorBmpManager, GenericSizedDataManager)
TAVPRN_LIFELINE(CR80ColorBmp8BppManager, GenericSizedDataManager)
TAVPRN_LIFELINE(CR80GrayDataManager, GenericSizedDataManager)

void CR80ColorBmpManager::setPixel(int x, int y, IPixel* pixel)
{
    unsigned p;
    // Each pixel takes three consecutive bytes (step 1) holding the inverted inks, so Y 255 is
    // stored as 0.
    if (positionOf(x, y, pixel, true, p))
        putThree(3 * p, 1, static_cast<unsigned char>(255 - pixel->getY()),
                 static_cast<unsigned char>(255 - pixel->getM()), static_cast<unsigned char>(255 - pixel->getC()));
}

void CR80ColorBmpManager::getPixel(int x, int y, IPixel* pixel)
{
    unsigned p;
    if (!positionOf(x, y, pixel, false, p) || pixel == nullptr)
        return;
    pixel->set(static_cast<unsigned char>(255 - byteAt(3 * p)), static_cast<unsigned char>(255 - byteAt(3 * p + 1)),
               static_cast<unsigned char>(255 - byteAt(3 * p + 2)));
}

bool CR80ColorBmpManager::newRaster(MediaDefinition* given, bool filled)
{
    // Full ink is byte 0 because the bytes hold 255 minus the ink, and blank is 255.
    return newSized(given, 3, filled ? 0 : 255);
}

void CR80ColorBmp8BppManager::setPixel(int x, int y, IPixel* pixel)
{
    unsigned p;
    if (!positionOf(x, y, pixel, true, p))
        return;
    // The UV packing is applied to the inverted inks: Y 200, M 100, C 0 become 55, 155, 255 and
    // pack to 0x20 | 0x10 | 0x03 = 0x33.
    const unsigned char v = CR80UvDataManager::pack(static_cast<unsigned char>(255 - pixel->getY()),
                                                    static_cast<unsigned char>(255 - pixel->getM()),
                                                    static_cast<unsigned char>(255 - pixel->getC()));
    if (!putByte(p, v))
        logByteRefused();
}

void CR80ColorBmp8BppManager::getPixel(int x, int y, IPixel* pixel)
{
    unsigned p;
    if (!positionOf(x, y, pixel, false, p) || pixel == nullptr)
        return;
    const unsigned v = byteAt(p);
    // The low bits are left at zero before subtracting, so values come back quantised: 0x33 reads
    // as Y 223, M 127, C 63.
    pixel->set(static_cast<unsigned char>(255 - (v & 0xE0)), static_cast<unsigned char>(255 - (((v >> 2) & 7) << 5)),
               static_cast<unsigned char>(255 - ((v & 3) << 6)));
}

bool CR80ColorBmp8BppManager::newRaster(MediaDefinition* given, bool filled)
{
    return newSized(given, 1, filled ? 0 : 255);
}

void CR80GrayDataManager::setPixel(int x, int y, IPixel* pixel)
{
    unsigned p;
    // Only Y is stored, so M and C are lost on writing.
    if (positionOf(x, y, pixel, true, p) && !putByte(p, static_cast<unsigned char>(255 - pixel->getY())))
        logByteRefused();
}

void CR80GrayDataManager::getPixel(int x, int y, IPixel* pixel)
{
    unsigned p;
    if (!positionOf(x, y, pixel, false, p) || pixel == nullptr)
        return;
    const auto grey = static_cast<unsigned char>(255 - byteAt(p));
    // The single grey byte is read back as all three inks.
    pixel->set(grey, grey, grey);
}

bool CR80GrayDataManager::newRaster(MediaDefinition* given, bool filled)
{
    return newSized(given, 1, filled ? 0 : 255);
}

// ---- 1-bit managers ----

TAVPRN_LIFELINE(CR80MonoDataManager, GenericMonoDataManager)
TAVPRN_LIFELINE(KelCR80MonoDataManager, GenericMonoDataManager)
#undef TAVPRN_LIFELINE

GenericMonoDataManager::GenericMonoDataManager(const wchar_t* name, IGDataMemoryManager* memory,
                                               MediaDefinition* media)
    : GenericSizedDataManager(name, memory, media)
{
    // bytesPerRow uses the width that the base constructor has just computed from the media.
    bytesPerRow = width / 8;
}

void GenericMonoDataManager::resize()
{
    GenericSizedDataManager::resize();
    // bytesPerRow is kept in step with width so that getBytesPerRow follows the orientation.
    bytesPerRow = width / 8;
}

void GenericMonoDataManager::setPixel(int x, int y, IPixel* pixel)
{
    int col;
    int row;
    toRaster(x, y, col, row);
    // Bounds are checked here instead of through positionOf because the position needed is a bit
    // index, not a byte offset.
    if (pixel == nullptr || col < 0 || col >= width || row < 0 || row >= height) {
        logInvalid(L"setPixel");
        return;
    }
    // bitIndex gives the position of (col, row) in the MonoLayout stream, and as a 64-bit value it
    // is divided into a byte index without wrapping.
    const uint64_t bit = mono::bitIndex(static_cast<uint32_t>(col), static_cast<uint32_t>(row), static_cast<uint32_t>(width));
    // A pointer is taken so that one byte can be read, modified and written back; null means the
    // memory manager gave no byte at that index.
    unsigned char* byte = memoryManager != nullptr ? addressOf(static_cast<unsigned>(bit / 8)) : nullptr;
    if (byte == nullptr) {
        logByteRefused();
        return;
    }
    // Bits fill each byte from the high end, so stream bit 0 of a byte is mask 0x80 and bit 7 is
    // 0x01.
    const auto mask = static_cast<unsigned char>(0x80u >> (bit % 8));
    // The bit is set for a black pixel when not inverted, or for a white one when inverted is
    // 0xFF.
    if (pixel->isBlack() != (inverted == 0xFF))
        *byte |= mask;
    else
        *byte &= static_cast<unsigned char>(~mask);
}

void GenericMonoDataManager::getPixel(int x, int y, IPixel* pixel)
{
    if (pixel == nullptr)
        return;
    int col;
    int row;
    toRaster(x, y, col, row);
    // A read outside the raster or without a memory manager counts as an unset bit, giving white
    // normally and black when inverted.
    bool set = false;
    if (memoryManager != nullptr && col >= 0 && col < width && row >= 0 && row < height) {
        const uint64_t bit = mono::bitIndex(static_cast<uint32_t>(col), static_cast<uint32_t>(row), static_cast<uint32_t>(width));
        set = (byteAt(static_cast<unsigned>(bit / 8)) & (0x80u >> (bit % 8))) != 0;
    }
    pixel->set(set != (inverted == 0xFF) ? PixelColor::Black : PixelColor::White);
}

bool GenericMonoDataManager::newRaster(MediaDefinition* given, bool filled)
{
    if (!takeMedia(given))
        return false;
    resize();
    // Every byte takes the fill value: a blank raster has all bits equal to inverted (0 or 0xFF)
    // and a filled one its complement, so with inverted 0 a filled raster is all 0xFF, which is
    // black.
    return allocate(mono::rasterBytes(static_cast<uint32_t>(width), static_cast<uint32_t>(height)),
                    static_cast<unsigned char>(filled ? ~inverted : inverted));
}

} // namespace tavprn::processor::raw::datamanager
