// Text rectangles: regions of a card face printed with the black panel, each
// with the band it was drawn in and its own black level. They are collected
// per face in a list that merges consecutive bands of one text column into
// one rectangle growing downwards, and walked by rectangle iterators
// (RectangleIterator.h) during the raster operations.
#pragma once

#include "rasterprocessor/utils/Types.h"

#include <cstdint>

namespace tavprn::processor::raw::graphic::rectangle {

/// Columns left <= x < right and rows top <= y < bottom of the card raster.
class GRect {
public:
    GRect() = default;
    GRect(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom, uint8_t blackLevel = 0, int32_t bandId = 0)
        : left(left), right(right), top(top), bottom(bottom), blackLevel(blackLevel), bandId(bandId)
    {
    }
    virtual ~GRect() = default;

    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t top = 0;
    uint32_t bottom = 0;
    /// The black level inside the rectangle; 0 keeps the job's own level.
    uint8_t blackLevel = 0;
    /// The band the rectangle was drawn in; -1 for the whole-media rectangle.
    int32_t bandId = 0;
};

struct GrectListNode {
    GRect* rect; ///< owned
    GrectListNode* next;
};

/// A list of owned rectangles.
class StdLGRect {
public:
    StdLGRect();
    StdLGRect(const StdLGRect&) = delete;
    StdLGRect& operator=(const StdLGRect&) = delete;
    virtual ~StdLGRect();

    /// Takes the rectangle. A rectangle of band n > 0 continuing the first
    /// rectangle of band n - 1 with the same left and right whose bottom is at
    /// or below its top extends that rectangle (band and bottom taken from the
    /// new one, which is destroyed); any other is appended. False (the
    /// rectangle destroyed) when memory runs out or it is null.
    bool Add(GRect* rect);
    /// A new list built by `Add` of a copy of every rectangle in list order;
    /// null when memory runs out.
    StdLGRect* clone() const;

    GrectListNode* head() const { return _head; }

private:
    GrectListNode* _head = nullptr;
    GrectListNode* _tail = nullptr;
};

/// The rectangle lists of the current card, one per face.
class StdLGRectManager {
public:
    StdLGRectManager();
    StdLGRectManager(const StdLGRectManager&) = delete;
    StdLGRectManager& operator=(const StdLGRectManager&) = delete;
    virtual ~StdLGRectManager();

    /// Replaces both lists by copies of the template's (empty lists when the
    /// template or one of its lists is missing).
    void create(const StdLGRectManager* templateLists);
    /// The front list when `front`, else the back list (either may be null).
    StdLGRect* get(bool front) const;
    /// Adds the rectangle to the list of `face` (front or back); without that
    /// list the rectangle is destroyed, a warning logged and the answer false.
    bool Add(tavprn::type::CardFace face, GRect* rect);
    /// Destroys both lists.
    void cleanUp();

private:
    StdLGRect* frontFaceLRect = nullptr;
    StdLGRect* backFaceLRect = nullptr;
};

} // namespace tavprn::processor::raw::graphic::rectangle
