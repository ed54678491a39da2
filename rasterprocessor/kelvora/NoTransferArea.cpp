/*
 * Turns an option text into up to five areas and then into one command block. parse() walks the
 * text backwards, collecting each group's numbers into v and handing them to addArea(). addArea()
 * validates them and stores them in a five-slot ring. getNoTransferAreaCmd() then formats the
 * stored slots.
 */
#include "rasterprocessor/kelvora/NoTransferArea.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace tavprn::processor::raw::kelvora {

using tavprn::alloc::Allocator;
using tavprn::log::InternalLog;

NoTransferArea::NoTransferArea(const char* text) : _text(text)
{
    log::lifeLine(L"NoTransferArea", this, true);
}

NoTransferArea::~NoTransferArea()
{
    log::lifeLine(L"NoTransferArea", this, false);
}

void NoTransferArea::parse()
{
    if (_text == nullptr)
        return;
    _count = 0;
    int v[4] = {};
    int i = 0;
    int m = 1;
    // Reading from the end gives each digit a rising place value m and fills v from the group's
    // last number, so v[0] is bottom and v[3] is left.
    for (std::size_t k = std::strlen(_text); k-- > 0;) {
        const char c = _text[k];
        if (c == ')')
            continue;
        if (c == '(') {
            v[i] = 0;
            m = 1;
        } else if (c == 'x' && i < 3) {
            ++i;
            m = 1;
        } else if (c >= '0' && c <= '9' && m <= kMaxMultiplier) {
            // Digits arrive from the lowest; a tenth digit is refused below.
            v[i] += (c - '0') * m;
            m *= 10;
        } else if (c == ':' || c == ';') {
            // Groups are added right to left, with the group to the right of each separator going
            // first.
            addArea(v);
            v[0] = v[1] = v[2] = v[3] = 0;
            i = 0;
            m = 1;
        } else {
            // Also a fifth number in a group, and a number of ten digits or more.
            InternalLog::print(log::Warning, L"[NoTransferArea::parse] [WARNING - Parsing error (%hs)]", _text);
            // The group being read is dropped; those already added stay.
            return;
        }
    }
    // The leftmost group; an empty text reaches here with all zeros and is refused as top >=
    // bottom.
    addArea(v);
}

void NoTransferArea::addArea(const int* v)
{
    const int left = v[3];
    const int top = v[2];
    const int right = v[1];
    const int bottom = v[0];
    if (top < 0 || left < 0 || top >= bottom || left >= right) {
        InternalLog::print(log::Warning, L"[NoTransferArea::addArea] [WARNING - Invalid no-transfer area: %d,%d,%d,%d]", v[0],
                           v[1], v[2], v[3]);
        return;
    }
    // Example: "10x20x110x220" gives v = {220, 110, 20, 10} and the area x 10, y 20, width 100,
    // height 200.
    _areas[_count % kSlots] = Area{left, top, right - left, bottom - top};
    // Past INT_MAX areas the slots simply keep turning.
    _count = _count == INT_MAX ? kSlots : _count + 1;
}

void NoTransferArea::getNoTransferAreaCmd(unsigned char** out, int* outLength)
{
    if (out == nullptr || outLength == nullptr)
        return;
    *out = nullptr;
    *outLength = 0;
    if (_count <= 0)
        return;
    // Clamped in place, so the count reads 5 afterwards; past five areas the slots hold the last
    // five added, in ring order.
    if (_count > kSlots)
        _count = kSlots;

    std::string text = "\x1BP" + std::to_string(_count) + ",";
    for (int k = 0; k < _count; ++k) {
        char numbers[48];
        std::snprintf(numbers, sizeof numbers, "%s%d,%d,%d,%d", k == 0 ? "" : ",", _areas[k].x, _areas[k].y,
                      _areas[k].width, _areas[k].height);
        text += numbers;
    }
    text += '.';
    // At most 5 + 5 x 43 + 4 bytes: the length always fits its byte.
    const unsigned size = static_cast<unsigned>(6 + text.size() + 1);
    unsigned char* block = Allocator::alloc(size);
    if (block == nullptr)
        return;
    // The length byte counts ESC to '.', leaving out the LF. For example, one area 10,20,100,200
    // gives 18 text bytes and a 25-byte block.
    const unsigned char head[6] = {0x1C, 'P', 0, 0, 0, static_cast<unsigned char>(text.size())};
    std::memcpy(block, head, sizeof head);
    std::memcpy(block + 6, text.data(), text.size());
    block[size - 1] = '\n';
    *out = block;
    *outLength = static_cast<int>(size);
}

} // namespace tavprn::processor::raw::kelvora
