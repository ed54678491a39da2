// The eight data managers and their byte layouts (positions are byte offsets
// in the memory manager's buffer; `length` is the media's Width x Height; W, H
// the manager's own width and height; (col, row) from `toRaster`):
//
//   CR80YMCManager       3 x length  p = x x Height + y in each plane;
//                                    plane 0 Y, plane 1 M, plane 2 C
//   KelCR80YMCManager    3 x length  p = y x Width + x; plane 0 C, 1 M, 2 Y
//   CR80UvDataManager    length      p = x x Height + y; one byte: bits 7-5 the
//                                    top three bits of Y, 4-2 of M, 1-0 the top
//                                    two of C
//   CR80ColorBmpManager  3 x length  3 x (row x W + col): 255-Y, 255-M, 255-C
//                                    (the blue, green, red of a 24-bit bitmap)
//   CR80ColorBmp8BppManager length   row x W + col: 3-3-2 packing of 255-Y, 255-M, 255-C
//   CR80GrayDataManager  length      row x W + col: 255 - Y
//   CR80MonoDataManager, KelCR80MonoDataManager
//                        ceil(length / 8)  the 1-bit stream of MonoLayout.h:
//                                    pixel (col, row) is bit row x W + col;
//                                    1 is black, inverted when `inverted` is 0xFF
//
// So a main-family colour or UV panel is Width lines of Height bytes, the
// second family's colour panel Height lines of Width bytes, and a main-family
// black or overlay panel (orientation 2) Width lines of Height bits, line r
// holding card column x = Width - 1 - r, pixel (x, y) at bit Height - 1 - y.
//
// Plane managers (YMC, Kel YMC, UV) ignore the orientation and follow the
// media: getWidth() is the media's Height, getHeight() its Width, and (x, y)
// is valid when areValidCoordinates(y, x) holds. The grey manager reads back
// its one grey value for all three inks.
#pragma once

#include "rasterprocessor/datamanager/DataManager.h"

#include <cstdint>

namespace tavprn::processor::raw::datamanager {

/// Main-family colour panels: three planes of Width lines of Height bytes.
class CR80YMCManager final : public GenericDataManager {
public:
    CR80YMCManager(IGDataMemoryManager* memory, MediaDefinition* media);
    ~CR80YMCManager() override;

    void setPixel(int x, int y, IPixel* pixel) override;
    void getPixel(int x, int y, IPixel* pixel) override;
    int getWidth() const override { return media != nullptr ? static_cast<int>(media->Height) : 0; }
    int getHeight() const override { return media != nullptr ? static_cast<int>(media->Width) : 0; }
    bool newRaster(MediaDefinition* media, bool filled) override;
};

/// Second-family colour panels: three planes (C, M, Y) of Height lines of Width bytes.
class KelCR80YMCManager final : public GenericDataManager {
public:
    KelCR80YMCManager(IGDataMemoryManager* memory, MediaDefinition* media);
    ~KelCR80YMCManager() override;

    void setPixel(int x, int y, IPixel* pixel) override;
    void getPixel(int x, int y, IPixel* pixel) override;
    int getWidth() const override { return media != nullptr ? static_cast<int>(media->Height) : 0; }
    int getHeight() const override { return media != nullptr ? static_cast<int>(media->Width) : 0; }
    bool newRaster(MediaDefinition* media, bool filled) override;
};

/// The UV panel: one 3-3-2 packed byte per pixel, laid out like a YMC plane.
class CR80UvDataManager final : public GenericDataManager {
public:
    CR80UvDataManager(IGDataMemoryManager* memory, MediaDefinition* media);
    ~CR80UvDataManager() override;

    void setPixel(int x, int y, IPixel* pixel) override;
    void getPixel(int x, int y, IPixel* pixel) override;
    int getWidth() const override { return media != nullptr ? static_cast<int>(media->Height) : 0; }
    int getHeight() const override { return media != nullptr ? static_cast<int>(media->Width) : 0; }
    bool newRaster(MediaDefinition* media, bool filled) override;

    static unsigned char pack(unsigned char y, unsigned char m, unsigned char c)
    {
        return static_cast<unsigned char>((y & 0xE0) | ((m >> 5) << 2) | (c >> 6));
    }
};

/// A 24-bit bitmap, bottom-up rows of W pixels (blue, green, red), no padding.
class CR80ColorBmpManager final : public GenericSizedDataManager {
public:
    CR80ColorBmpManager(IGDataMemoryManager* memory, MediaDefinition* media);
    ~CR80ColorBmpManager() override;

    void setPixel(int x, int y, IPixel* pixel) override;
    void getPixel(int x, int y, IPixel* pixel) override;
    bool newRaster(MediaDefinition* media, bool filled) override;
};

/// An 8-bit bitmap, one 3-3-2 packed byte of 255 - Y, 255 - M, 255 - C per pixel.
class CR80ColorBmp8BppManager final : public GenericSizedDataManager {
public:
    CR80ColorBmp8BppManager(IGDataMemoryManager* memory, MediaDefinition* media);
    ~CR80ColorBmp8BppManager() override;

    void setPixel(int x, int y, IPixel* pixel) override;
    void getPixel(int x, int y, IPixel* pixel) override;
    bool newRaster(MediaDefinition* media, bool filled) override;
};

/// A grey raster, one byte 255 - Y per pixel.
class CR80GrayDataManager final : public GenericSizedDataManager {
public:
    CR80GrayDataManager(IGDataMemoryManager* memory, MediaDefinition* media);
    ~CR80GrayDataManager() override;

    void setPixel(int x, int y, IPixel* pixel) override;
    void getPixel(int x, int y, IPixel* pixel) override;
    bool newRaster(MediaDefinition* media, bool filled) override;
};

/// A 1-bit raster in the layout of MonoLayout.h. Coordinates outside the
/// raster are refused on writing (logged like a null pixel) and read as a
/// zero byte, so that they never reach a neighbouring row.
class GenericMonoDataManager : public GenericSizedDataManager {
public:
    void setPixel(int x, int y, IPixel* pixel) override;
    void getPixel(int x, int y, IPixel* pixel) override;
    bool newRaster(MediaDefinition* media, bool filled) override;

    /// Whole bytes per row: width / 8 (the row length when width is a multiple of 8).
    int getBytesPerRow() const { return bytesPerRow; }
    unsigned char getInverted() const { return inverted; }
    /// 0 (a set bit is black) or 0xFF (a set bit is white).
    void setInverted(unsigned char value) { inverted = value != 0 ? 0xFF : 0; }

protected:
    GenericMonoDataManager(const wchar_t* name, IGDataMemoryManager* memory, MediaDefinition* media);
    void resize() override;

    int bytesPerRow = 0;
    unsigned char inverted = 0;
};

class CR80MonoDataManager final : public GenericMonoDataManager {
public:
    CR80MonoDataManager(IGDataMemoryManager* memory, MediaDefinition* media);
    ~CR80MonoDataManager() override;
};

class KelCR80MonoDataManager final : public GenericMonoDataManager {
public:
    KelCR80MonoDataManager(IGDataMemoryManager* memory, MediaDefinition* media);
    ~KelCR80MonoDataManager() override;
};

} // namespace tavprn::processor::raw::datamanager
