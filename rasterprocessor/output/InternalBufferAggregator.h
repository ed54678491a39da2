// Command aggregators: the printer commands of one place of the document
// (document, card or face head or tail), kept in descending 16-bit priority;
// a new entry goes before every older entry of the same priority, so two
// commands added at one priority come out in the reverse order of their
// addition. Entries are copies from the processor's allocator, kept for every
// card or sent once.
#pragma once

#include <cstdint>

namespace tavprn::processor::raw::output {

class AggregatePersistence {
public:
    enum AggregatePersistenceType : int {
        Kept = 0, ///< sent with every card
        Once = 1, ///< removed after the first card that sends it
    };
};

class InternalBufferAggregator {
public:
    InternalBufferAggregator();
    InternalBufferAggregator(const InternalBufferAggregator&) = delete;
    InternalBufferAggregator& operator=(const InternalBufferAggregator&) = delete;
    virtual ~InternalBufferAggregator();

    /// Inserts a copy of the bytes (with `wrap`, framed as ESC, bytes, CR);
    /// false, with nothing changed but the aggregator marked lost, when
    /// memory runs out, the length is negative, or the bytes are missing.
    bool add(const unsigned char* data, int length, unsigned short priority,
             AggregatePersistence::AggregatePersistenceType persistence, bool wrap);
    /// `add` kept for every card, without framing.
    bool addRaw(const unsigned char* data, int length, unsigned short priority);

    /// A new block (release it with `tavprn::alloc::Allocator::dealloc`) of
    /// every entry in list order, its size in `*size`; null (size 0) when the
    /// aggregator holds no byte or the block cannot be had.
    unsigned char* join(unsigned int* size) const;
    /// Removes every entry sent once, wherever it stands.
    void RemoveMortal();
    /// Removes the entry added last at `priority` (the first of its priority
    /// in the list), so that a caller can take back a group of entries when
    /// one of them cannot be added; false when there is none.
    bool removeNewest(unsigned short priority);

    /// Whether an `add` failed: the place lacks a command someone meant for
    /// it (even when that caller took its group back).
    bool lost() const { return _lost; }

    /// The sum of the entries' lengths.
    unsigned int getTotalSize() const { return _totalSize; }

    /// Calls `visit(data, length, priority, persistence)` for every entry in list order.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const AggregatorNode* node = _head; node != nullptr; node = node->next)
            visit(static_cast<const unsigned char*>(node->data), node->length, node->priority, node->persistence);
    }

private:
    bool insert(const unsigned char* data, int length, unsigned short priority,
                AggregatePersistence::AggregatePersistenceType persistence, bool wrap);

    struct AggregatorNode {
        unsigned char* data;
        uint32_t length;
        uint16_t priority;
        AggregatorNode* next;
        AggregatePersistence::AggregatePersistenceType persistence;
    };

    AggregatorNode* _head = nullptr;
    uint32_t _totalSize = 0;
    bool _lost = false;
};

} // namespace tavprn::processor::raw::output
