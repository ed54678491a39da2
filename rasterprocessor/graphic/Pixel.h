// Pixels moved between panel devices by the raster operations: a colour pixel
// with yellow, magenta and cyan ink amounts (255 full ink), or a monochrome
// pixel that is ink or no ink.
//
// Whether a colour pixel counts as black or dark is decided against process-
// wide levels (atomic; the face supervisors set them from the job options
// before every face, a rectangle iterator changes BlackLevel per text
// rectangle). Both classes are final so that a loop over one concrete pixel
// type calls its operations directly.
#pragma once

#include <atomic>

namespace tavprn::processor::raw::graphic::pixel {

class PixelColor {
public:
    /// 1 full ink (black), 0 no ink (white).
    enum PixelColorType : int {
        White = 0,
        Black = 1,
    };
};

class IPixel {
public:
    virtual void set(unsigned char y, unsigned char m, unsigned char c) = 0;
    virtual void set(PixelColor::PixelColorType type) = 0;
    virtual unsigned char getY() const = 0;
    virtual unsigned char getM() const = 0;
    virtual unsigned char getC() const = 0;
    virtual bool isBlack() const = 0;
    virtual bool isDark() const = 0;
    virtual bool isColorDevice() const = 0;
    virtual ~IPixel() = default;

    /// Threshold of the thresholding operation (initially 126).
    static std::atomic<unsigned char> Threshold;
    /// Mean ink at and above which a colour pixel is dark (initially 200).
    static std::atomic<unsigned char> DarkLevel;
    /// Mean ink at and above which a colour pixel is black (initially 253).
    static std::atomic<unsigned char> BlackLevel;

    static void setThreshold(unsigned char level);
    /// Logs "[RAWPROCESSOR] [IPixel::setBlackLevel] [BlackLevel - %u]".
    static void setBlackLevel(unsigned char level);
    /// Logs "[RAWPROCESSOR] [IPixel::setDarkLevel] [DarkLevel - %u]".
    static void setDarkLevel(unsigned char level);
};

class ColorPixel final : public IPixel {
public:
    ColorPixel(unsigned char y = 0, unsigned char m = 0, unsigned char c = 0);
    ~ColorPixel() override;

    void set(unsigned char y, unsigned char m, unsigned char c) override
    {
        _y = y;
        _m = m;
        _c = c;
    }
    void set(PixelColor::PixelColorType type) override
    {
        const unsigned char ink = type == PixelColor::Black ? 255 : 0;
        set(ink, ink, ink);
    }
    unsigned char getY() const override { return _y; }
    unsigned char getM() const override { return _m; }
    unsigned char getC() const override { return _c; }
    bool isBlack() const override { return mean() >= BlackLevel.load(std::memory_order_relaxed); }
    bool isDark() const override { return mean() >= DarkLevel.load(std::memory_order_relaxed); }
    bool isColorDevice() const override { return true; }

private:
    unsigned mean() const { return (unsigned(_y) + _m + _c) / 3; }

    unsigned char _y;
    unsigned char _m;
    unsigned char _c;
};

class MonochromePixel final : public IPixel {
public:
    explicit MonochromePixel(PixelColor::PixelColorType type = PixelColor::White);
    ~MonochromePixel() override;

    void set(unsigned char y, unsigned char m, unsigned char c) override
    {
        _value = (y | m | c) != 0 ? PixelColor::Black : PixelColor::White;
    }
    void set(PixelColor::PixelColorType type) override { _value = static_cast<unsigned char>(type); }
    unsigned char getY() const override { return ink(); }
    unsigned char getM() const override { return ink(); }
    unsigned char getC() const override { return ink(); }
    bool isBlack() const override { return _value == PixelColor::Black; }
    bool isDark() const override { return isBlack(); }
    bool isColorDevice() const override { return false; }

private:
    unsigned char ink() const { return _value == PixelColor::Black ? 255 : 0; }

    unsigned char _value;
};

} // namespace tavprn::processor::raw::graphic::pixel
