// Pixel access to one raster held by a memory manager, in card coordinates:
// x along the card's long side (0 .. media Width - 1), y along the short side
// (0 .. media Height - 1). The data manager alone knows where the bytes of a
// pixel lie, how its inks are packed and how the face orientation turns card
// coordinates into raster rows and columns; raster operations, processors and
// output builders go through it or read its layout (DataManagers.h).
//
// A data manager owns neither its memory manager nor its media; `clone`
// answers the manager itself. Nothing throws: bad coordinates, a null pixel
// and bytes the memory manager refuses are logged at error level and leave
// raster and pixel unchanged.
//
// Speed: `setPixel`/`getPixel` are the per-pixel path of the raster
// operations. The concrete managers are final, resolve the orientation with
// one switch, and reach the bytes of a `GDMemoryManager` directly (its checked
// inline accessors) instead of through a virtual call per byte.
#pragma once

#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Pixel.h"
#include "rasterprocessor/utils/Types.h"

namespace tavprn::processor::raw::datamanager {

class IGDataManager {
public:
    using IPixel = graphic::pixel::IPixel;
    using MediaDefinition = graphic::MediaDefinition;

    /// Stores the orientation and, when given, the media; the managers with
    /// sizes of their own recompute them (landscape for 0 and 1, portrait
    /// otherwise).
    virtual void setOrientation(type::CardOrientation orientation, MediaDefinition* media) = 0;
    virtual type::CardOrientation getOrientation() const = 0;
    virtual void setPixel(int x, int y, IPixel* pixel) = 0;
    /// Reads the pixel into `pixel` through its `set` operations.
    virtual void getPixel(int x, int y, IPixel* pixel) = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual MediaDefinition* getMedia() const = 0;
    /// A memory manager is present, 0 <= a < getWidth() and 0 <= b < getHeight().
    virtual bool areValidCoordinates(int a, int b) const = 0;
    /// (Re)allocates the raster for the given media (or the held one): every
    /// pixel at full ink when `filled`, blank otherwise. False without memory
    /// manager or media, or when memory runs out (the buffer is then empty).
    virtual bool newRaster(MediaDefinition* media, bool filled) = 0;
    /// The manager itself, no copy.
    virtual IGDataManager* clone() = 0;
    /// Releases neither the memory manager nor the media.
    virtual ~IGDataManager() = default;
};

/// The state shared by every manager: memory manager, media and orientation.
class GenericDataManager : public IGDataManager {
public:
    GenericDataManager(const GenericDataManager&) = delete;
    GenericDataManager& operator=(const GenericDataManager&) = delete;
    ~GenericDataManager() override;

    void setOrientation(type::CardOrientation orientation, MediaDefinition* media) override;
    type::CardOrientation getOrientation() const override { return orientation; }
    MediaDefinition* getMedia() const override { return media; }
    bool areValidCoordinates(int a, int b) const override
    {
        return memoryManager != nullptr && a >= 0 && a < getWidth() && b >= 0 && b < getHeight();
    }
    IGDataManager* clone() override { return this; }

    IGDataMemoryManager* getMemoryManager() const { return memoryManager; }
    /// The class name used in the manager's log texts.
    const wchar_t* className() const { return _name; }

protected:
    GenericDataManager(const wchar_t* name, IGDataMemoryManager* memory, MediaDefinition* media);

    /// Checked single-byte access, straight to a `GDMemoryManager` when it is one.
    unsigned char byteAt(unsigned index) const { return _direct ? _direct->getByte(index) : memoryManager->getByte(index); }
    bool putByte(unsigned index, unsigned char value)
    {
        return _direct ? _direct->setByte(index, value) : memoryManager->setByte(index, value);
    }
    unsigned char* addressOf(unsigned index)
    {
        return _direct ? _direct->getBuffer(index) : memoryManager->getBuffer(index);
    }
    /// "[<class>] <operation> : Given coordinates are invalid !" at error level.
    void logInvalid(const wchar_t* operation) const;
    /// "[<class>] setPixel : Error setting byte of memory manager" at error level.
    void logByteRefused() const;
    /// The media to size a raster from: the given one replaces the held one.
    /// False without memory manager or media.
    bool takeMedia(MediaDefinition* given);
    bool allocate(unsigned size, unsigned char fill);
    /// Writes three bytes at `index`, `index + step`, `index + 2 step`,
    /// trying all three before a refused one is logged.
    void putThree(unsigned index, unsigned step, unsigned char first, unsigned char second, unsigned char third)
    {
        const bool a = putByte(index, first);
        const bool b = putByte(index + step, second);
        const bool c = putByte(index + 2 * step, third);
        if (!(a && b && c))
            logByteRefused();
    }
    /// Plane managers: whether card (x, y) lies on the media, that is
    /// areValidCoordinates(y, x); a write also needs a pixel. False is logged
    /// as an invalid setPixel (`write`) or getPixel, unless `quiet`.
    bool onMedia(int x, int y, const IPixel* pixel, bool write, bool quiet = false) const
    {
        if (memoryManager != nullptr && media != nullptr && y >= 0 && y < static_cast<int>(media->Height) && x >= 0 &&
            x < static_cast<int>(media->Width) && (!write || pixel != nullptr))
            return true;
        if (!quiet)
            logInvalid(write ? L"setPixel" : L"getPixel");
        return false;
    }
    /// Plane managers: `planes` planes of the media's length, at full ink or blank.
    bool newPlanes(MediaDefinition* given, unsigned planes, bool filled);

    IGDataMemoryManager* memoryManager;
    MediaDefinition* media;
    type::CardOrientation orientation = type::Landscape;

private:
    GDMemoryManager* _direct;
    const wchar_t* _name;
};

/// Managers whose raster has its own width and height, turned with the
/// orientation: colour, 8-bit, grey and 1-bit rasters.
class GenericSizedDataManager : public GenericDataManager {
public:
    void setOrientation(type::CardOrientation orientation, MediaDefinition* media) override;
    int getWidth() const override { return width; }
    int getHeight() const override { return height; }

    /// Card coordinates to raster column and row for the current orientation:
    /// 0: (x, H - 1 - y); 1: (W - 1 - x, y); 2: (W - 1 - y, H - 1 - x); 3 and
    /// any other value: (y, x). Row 0 is the bottom line of a landscape image
    /// in orientation 0, as in a bottom-up bitmap file.
    void toRaster(int x, int y, int& col, int& row) const
    {
        switch (orientation) {
        case type::Landscape:
            col = x;
            row = height - 1 - y;
            break;
        case type::Landscape180:
            col = width - 1 - x;
            row = y;
            break;
        case type::Portrait:
            col = width - 1 - y;
            row = height - 1 - x;
            break;
        default:
            col = y;
            row = x;
            break;
        }
    }

protected:
    /// Sized from the media (when given) for orientation 0.
    GenericSizedDataManager(const wchar_t* name, IGDataMemoryManager* memory, MediaDefinition* media);

    bool inRaster(int col, int row) const
    {
        return memoryManager != nullptr && col >= 0 && col < width && row >= 0 && row < height;
    }
    /// The raster position row x width + col of card (x, y), or false outside
    /// the raster (logged as an invalid setPixel or getPixel); a write also
    /// needs a pixel.
    bool positionOf(int x, int y, const IPixel* pixel, bool write, unsigned& position) const
    {
        int col;
        int row;
        toRaster(x, y, col, row);
        if (!inRaster(col, row) || (write && pixel == nullptr)) {
            logInvalid(write ? L"setPixel" : L"getPixel");
            return false;
        }
        position = static_cast<unsigned>(row) * static_cast<unsigned>(width) + static_cast<unsigned>(col);
        return true;
    }
    /// width x height pixels of `bytesPerPixel` bytes, every byte `fill`.
    bool newSized(MediaDefinition* given, unsigned bytesPerPixel, unsigned char fill);
    /// width and height from the held media for the current orientation.
    virtual void resize();

    int width = 0;
    int height = 0;
};

} // namespace tavprn::processor::raw::datamanager
