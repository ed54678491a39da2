// The no-transfer areas of a second-family face: rectangles of the card the
// transfer film must leave free, given in an option text as groups of up to
// four decimal numbers joined by "x" (left x top x right x bottom, 600-dpi
// pixels), groups separated by ':' or ';'. The text is read from its end;
// missing leading numbers are 0, and any other character, a fifth number in a
// group or a number of more than nine digits ends the reading (areas already
// read stay; no number can pass an int). An area is kept
// only when 0 <= left < right and 0 <= top < bottom; five slots are reused in
// turn from the sixth area on.
#pragma once

namespace tavprn::processor::raw::kelvora {

class NoTransferArea {
public:
    static constexpr int kSlots = 5;
    /// The place value of a number's ninth digit: the last one read.
    static constexpr int kMaxMultiplier = 100000000;

    /// Borrows the text (may be null); no area yet.
    explicit NoTransferArea(const char* text);
    virtual ~NoTransferArea();

    /// 0x1C 'P' 0 0 0 L, ESC 'P', the area count k (at most 5), ',', then
    /// x,y,width,height of each area joined by ',', '.', LF; L counts ESC to
    /// '.'. A new buffer from the processor's allocator; null and 0 without
    /// an area (or memory). The count becomes k.
    virtual void getNoTransferAreaCmd(unsigned char** out, int* outLength);
    virtual int getNoTransferAreasCount() { return _count; }

    /// Reads the text (see the file's opening comment).
    void parse();
    /// Stores (left, top, right - left, bottom - top) from v = {bottom, right,
    /// top, left} when it is a valid area; a refusal is logged.
    void addArea(const int* values);

    struct Area {
        int x;
        int y;
        int width;
        int height;
    };
    const Area& area(int slot) const { return _areas[slot]; }

private:
    const char* _text;
    int _count = 0;
    Area _areas[kSlots] = {};
};

} // namespace tavprn::processor::raw::kelvora
