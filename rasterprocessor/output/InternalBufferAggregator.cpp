/*
 * Keeps a list of command byte strings sorted by descending priority, each copied into its own
 * allocation and optionally wrapped in ESC … CR. `join` concatenates the list in order into one
 * new block. `RemoveMortal` drops the entries added with `Once` persistence. `removeNewest` drops
 * the most recent entry of one priority. `_totalSize` always equals the sum of the stored lengths,
 * which is what `join` allocates.
 */
#include "rasterprocessor/output/InternalBufferAggregator.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstring>
#include <new>

namespace tavprn::processor::raw::output {

using tavprn::alloc::Allocator;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCr = 0x0D;

} // namespace

InternalBufferAggregator::InternalBufferAggregator()
{
    log::lifeLine(L"InternalBufferAggregator", this, true);
}

InternalBufferAggregator::~InternalBufferAggregator()
{
    // Each node owns its data block, which is freed before the node itself.
    while (_head != nullptr) {
        AggregatorNode* next = _head->next;
        Allocator::dealloc(_head->data);
        delete _head;
        _head = next;
    }
    log::lifeLine(L"InternalBufferAggregator", this, false);
}

bool InternalBufferAggregator::add(const unsigned char* data, int length, unsigned short priority,
                                   AggregatePersistence::AggregatePersistenceType persistence, bool wrap)
{
    const bool added = insert(data, length, priority, persistence, wrap);
    // The lost flag is sticky: one refused add keeps it true for the aggregator's life.
    _lost = _lost || !added;
    return added;
}

bool InternalBufferAggregator::insert(const unsigned char* data, int length, unsigned short priority,
                                      AggregatePersistence::AggregatePersistenceType persistence, bool wrap)
{
    // Negative lengths are refused, as is a null pointer with a non-zero length.
    if (length < 0 || (data == nullptr && length != 0))
        return false;
    // Wrapping adds two bytes, the ESC before and the CR after. For example, a 5-byte command is
    // stored as 7 bytes.
    const uint64_t stored = static_cast<uint64_t>(length) + (wrap ? 2 : 0);
    // The total is kept within 32 bits so the `join` allocation size cannot overflow.
    if (stored + _totalSize > UINT32_MAX)
        return false;

    auto* node = new (std::nothrow) AggregatorNode{nullptr, static_cast<uint32_t>(stored), priority, nullptr, persistence};
    if (node == nullptr)
        return false;
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [InternalBufferAggregator::add] [MEM] [ALLOC - NEW AggregatorNode \tPTR: %lx]",
                       addr(node));
    node->data = Allocator::alloc(static_cast<unsigned>(stored));
    if (node->data == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [InternalBufferAggregator::add] [AggregatorNode FREE - \tPTR: %lx]",
                           addr(node));
        delete node;
        return false;
    }
    unsigned char* at = node->data;
    if (wrap)
        *at++ = kEsc;
    if (length != 0)
        std::memcpy(at, data, static_cast<std::size_t>(length));
    if (wrap)
        at[length] = kCr;

    // Before the first entry of the same or a lower priority.
    AggregatorNode** link = &_head;
    // The new node goes before the first node of equal or lower priority, so the newest entry
    // leads among equals. For example, adding a 3 to 5, 3 gives 5, 3 (new), 3 (old).
    while (*link != nullptr && (*link)->priority > priority)
        link = &(*link)->next;
    node->next = *link;
    *link = node;
    _totalSize += node->length;
    return true;
}

bool InternalBufferAggregator::addRaw(const unsigned char* data, int length, unsigned short priority)
{
    return add(data, length, priority, AggregatePersistence::Kept, false);
}

unsigned char* InternalBufferAggregator::join(unsigned int* size) const
{
    if (size != nullptr)
        *size = 0;
    // Empty content answers null with size 0, as does a failed allocation.
    if (_totalSize == 0)
        return nullptr;
    unsigned char* block = Allocator::alloc(_totalSize);
    if (block == nullptr)
        return nullptr;
    unsigned char* at = block;
    // The copy follows list order, which puts higher priorities first and newer entries first
    // within one priority.
    for (const AggregatorNode* node = _head; node != nullptr; node = node->next) {
        if (node->length != 0)
            std::memcpy(at, node->data, node->length);
        at += node->length;
    }
    if (size != nullptr)
        *size = _totalSize;
    return block;
}

void InternalBufferAggregator::RemoveMortal()
{
    AggregatorNode** link = &_head;
    while (*link != nullptr) {
        AggregatorNode* node = *link;
        // Only entries added with `Once` persistence are removed; `Kept` entries survive.
        if (node->persistence != AggregatePersistence::Once) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        _totalSize -= node->length;
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [InternalBufferAggregator::RemoveMortal] [MEM] [AggregatorNode FREE - \tPTR: %lx]",
                           addr(node));
        Allocator::dealloc(node->data);
        delete node;
    }
}

bool InternalBufferAggregator::removeNewest(unsigned short priority)
{
    AggregatorNode** link = &_head;
    // Because of the insertion order, the first node with this priority is the newest one added at
    // it.
    while (*link != nullptr && (*link)->priority > priority)
        link = &(*link)->next;
    AggregatorNode* node = *link;
    // No entry at this priority: nothing changes.
    if (node == nullptr || node->priority != priority)
        return false;
    *link = node->next;
    _totalSize -= node->length;
    Allocator::dealloc(node->data);
    delete node;
    return true;
}

} // namespace tavprn::processor::raw::output
