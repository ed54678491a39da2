// Invariant processors: they look at every pixel of a finished panel and
// derive the printer's adjustment commands from it. "Pida" carries the share
// of blank pixels and the mean ink of each colour; "Psp", "Psplc;c", "Psplc;k"
// and "Pspolc" carry the extent of the printed area along x (and, for the
// overlay, along y).
//
// Processors form a chain: each owns its successor, a pixel goes through the
// whole chain, and `getInvariant` gives this processor's command text followed
// by the rest of the chain's (at most 249 characters), or null when a text does
// not fit anywhere along the chain. A pixel is printed when its Y + M + C
// exceeds three times the ink threshold w, which is always 0: any ink at all.
//
// Rules of the pixel path (one call per pixel of the panel): the pixel's three
// inks are read once at the head of the chain and handed to every processor of
// this file without a further call to the pixel; the windows and switches are
// fixed at construction. Extents are never reset: a chain serves one panel.
//
// A chain made only of this file's processors also takes a whole column of
// pixels at once (`updateInvariantByColumn`, for the invariant raster
// operation's column path): each processor then works on the column's ink
// arrays, with exactly the result of the same pixels handed over one by one
// in the column's order (Pida adds its shares in that order).
#pragma once

#include "rasterprocessor/graphic/Pixel.h"

#include <cstdint>

namespace tavprn::processor::raw::goperation::invariant {

class IGDInvariantProcessor {
public:
    /// Updates this processor with a pixel at (x, y), then the rest of the chain.
    virtual void updateInvariantByPixel(int x, int y, graphic::pixel::IPixel* pixel) = 0;
    /// The command text of this processor and the rest of the chain, or null.
    /// The text stays valid until the next call or the processor's end.
    virtual const char* getInvariant() = 0;
    /// Clears the pixel counters (not the extents) along the whole chain.
    virtual void resetCounters() = 0;
    virtual ~IGDInvariantProcessor() = default;
};

/// What every processor of this file shares: the owned successor and the text
/// of the whole chain from here.
class GenericCompositeInvariantProcessor : public IGDInvariantProcessor {
public:
    /// Longest chain text, its NUL included.
    static constexpr int kChainText = 250;
    /// Longest own text, its NUL included.
    static constexpr int kOwnText = 125;

    GenericCompositeInvariantProcessor(const GenericCompositeInvariantProcessor&) = delete;
    GenericCompositeInvariantProcessor& operator=(const GenericCompositeInvariantProcessor&) = delete;
    /// Destroys the rest of the chain.
    ~GenericCompositeInvariantProcessor() override;

    void updateInvariantByPixel(int x, int y, graphic::pixel::IPixel* pixel) final;
    void resetCounters() final;
    const char* getInvariant() final;

    /// Whether every processor of the chain from here is one of this file's.
    bool takesColumns() const;
    /// The pixels (x, y0), (x, y0 + 1) ... (x, y0 + count - 1), whose inks
    /// are yInk[k], mInk[k], cInk[k], through the whole chain, as `count`
    /// calls of `updateInvariantByPixel` would; false, nothing updated, when
    /// the chain does not take columns.
    bool updateInvariantByColumn(int x, int y0, int count, const unsigned char* yInk, const unsigned char* mInk,
                                 const unsigned char* cInk);

    IGDInvariantProcessor* next() const { return _next; }

protected:
    /// Takes ownership of `next` (may be null).
    explicit GenericCompositeInvariantProcessor(IGDInvariantProcessor* next);

    struct Ink {
        unsigned char y, m, c;
        /// Y + M + C above three times the threshold w.
        bool printedOver(int w) const { return int(y) + m + c > 3 * w; }
    };
    virtual void update(int x, int y, Ink ink) = 0;
    /// One column (see `updateInvariantByColumn`): `update` for each pixel
    /// in order, unless the processor knows better.
    virtual void updateColumn(int x, int y0, int count, const unsigned char* yInk, const unsigned char* mInk,
                              const unsigned char* cInk);
    virtual void reset() {}
    /// This processor's own text (at most 124 characters), or null when it
    /// does not fit.
    virtual const char* ownText() = 0;

private:
    IGDInvariantProcessor* _next;
    /// `_next` when it is one of this file's processors, so that the pixel is
    /// read only once per chain.
    GenericCompositeInvariantProcessor* _nextComposite;
    char _chainText[kChainText] = {};
};

/// "Pida": the share of blank pixels and the mean ink of each colour over the
/// medium's area.
class GdInvariantPIDAProcessor final : public GenericCompositeInvariantProcessor {
public:
    GdInvariantPIDAProcessor(IGDInvariantProcessor* next, uint32_t area);

    uint32_t blankPixels() const { return _npb; }
    uint32_t pixelsSeen() const { return _npt; }

protected:
    void update(int x, int y, Ink ink) override;
    void updateColumn(int x, int y0, int count, const unsigned char* yInk, const unsigned char* mInk,
                      const unsigned char* cInk) override;
    void reset() override;
    const char* ownText() override;

private:
    uint32_t _npb = 0;
    double _sumY = 0;
    double _sumM = 0;
    double _sumC = 0;
    int _w = 0;
    uint32_t _npt = 0;
    uint32_t _area;
    char _ownText[kOwnText] = {};
    /// ink / area for every ink amount, so a pixel adds the same doubles the
    /// division would give (0 for an empty area).
    double _share[256];
};

/// "Psp", "Psplc;c" and "Psplc;k": the first and last printed x inside the
/// window [xs, W − xe) in automatic mode (3), the configured xs and xe in
/// custom mode (2); other modes give no text and ignore the pixels.
class GdInvariantPspProcessor final : public GenericCompositeInvariantProcessor {
public:
    /// `endName` may be null: then only the start command is written.
    GdInvariantPspProcessor(IGDInvariantProcessor* next, int k, uint32_t mediaWidth, int mode, int xs, int xe,
                            const char* startName, const char* endName);

protected:
    void update(int x, int y, Ink ink) override;
    void updateColumn(int x, int y0, int count, const unsigned char* yInk, const unsigned char* mInk,
                      const unsigned char* cInk) override;
    const char* ownText() override;

private:
    int _w = 0;
    int _k;
    int _minX;
    int _maxX = -1;
    char _ownText[kOwnText] = {};
    int _mode;
    int _xs;
    int _xe;
    /// W − xe, computed signed: a shift wider than the medium empties the window.
    int64_t _endLimitX;
    const char* _startName;
    const char* _endName;
    bool _tracking;
};

/// "Pspolc": the printed extent of the overlay along x and y, each in its own
/// window, in the modes of the Psp processor.
class GdInvariantPspOverlayProcessor final : public GenericCompositeInvariantProcessor {
public:
    GdInvariantPspOverlayProcessor(IGDInvariantProcessor* next, int k, uint32_t mediaWidth, uint32_t mediaHeight,
                                   int mode, int xs, int xe, int ys, int ye);

protected:
    void update(int x, int y, Ink ink) override;
    void updateColumn(int x, int y0, int count, const unsigned char* yInk, const unsigned char* mInk,
                      const unsigned char* cInk) override;
    const char* ownText() override;

private:
    int _w = 0;
    int _k;
    int _minX;
    int _minY;
    int _maxX = -1;
    int _maxY = -1;
    char _ownText[kOwnText] = {};
    int _mode;
    int _xs;
    int _xe;
    int _ys;
    int _ye;
    int64_t _endLimitX;
    int64_t _endLimitY;
    bool _tracking;
};

} // namespace tavprn::processor::raw::goperation::invariant
