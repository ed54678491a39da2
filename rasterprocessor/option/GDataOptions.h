// One set of job options: integer values keyed by `TavGdiOptions::Keys`.
// A key that was never set reads 0.
#pragma once

#include "rasterprocessor/option/TavGdiOptions.h"

namespace tavprn::processor::raw::option {

class IGDataOptions {
public:
    /// Removes every option.
    virtual void cleanUp() = 0;
    /// Whether a value could not be stored since the last `cleanUp` (memory
    /// ran out): the set lacks what its caller meant it to hold.
    virtual bool lost() const = 0;
    /// Sets (or replaces) a value; false only when memory runs out.
    virtual bool setOption(TavGdiOptions::Keys key, int value) = 0;
    /// The key's value, 0 when it is absent.
    virtual int getOption(TavGdiOptions::Keys key) = 0;
    virtual void removeOption(TavGdiOptions::Keys key) = 0;
    /// A new set with the same pairs in the same order (owned by the caller),
    /// null when memory runs out.
    virtual IGDataOptions* clone() = 0;
    virtual ~IGDataOptions() = default;
};

/// The options in a singly linked list kept in insertion order, each key at
/// most once.
class GDataOptions final : public IGDataOptions {
public:
    GDataOptions();
    GDataOptions(const GDataOptions&) = delete;
    GDataOptions& operator=(const GDataOptions&) = delete;
    ~GDataOptions() override;

    void cleanUp() override;
    bool lost() const override { return _lost; }
    bool setOption(TavGdiOptions::Keys key, int value) override;
    int getOption(TavGdiOptions::Keys key) override;
    void removeOption(TavGdiOptions::Keys key) override;
    GDataOptions* clone() override;

    /// Appends a node without looking for the key; false (and the set lost)
    /// when memory runs out.
    bool appendMapValue(TavGdiOptions::Keys key, int value);

    /// Calls `visit(key, value)` for every node in list order.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const MapNode* node = _head; node != nullptr; node = node->next)
            visit(static_cast<TavGdiOptions::Keys>(node->key), node->value);
    }

private:
    struct MapNode {
        unsigned int key;
        int value;
        MapNode* next;
    };
    MapNode* find(TavGdiOptions::Keys key) const;

    MapNode* _head = nullptr;
    MapNode* _tail = nullptr;
    bool _lost = false;
};

} // namespace tavprn::processor::raw::option
