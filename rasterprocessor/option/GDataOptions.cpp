/*
 * Keeps job options as a singly linked list of heap nodes with head and tail pointers, so
 * appending takes constant time while lookups, updates and removals walk the list from the head.
 * setOption replaces a found node's value in place and otherwise appends. A failed nothrow
 * allocation sets the lost flag, and only cleanUp clears it. clone rebuilds the list node by node
 * in the same order and deletes a partial copy when an allocation fails.
 */
#include "rasterprocessor/option/GDataOptions.h"

#include "rasterprocessor/log/InternalLog.h"

#include <new>

namespace tavprn::processor::raw::option {

using tavprn::log::addr;
using tavprn::log::InternalLog;

GDataOptions::GDataOptions()
{
    log::lifeLine(L"GDataOptions", this, true);
}

GDataOptions::~GDataOptions()
{
    cleanUp();
    log::lifeLine(L"GDataOptions", this, false);
}

void GDataOptions::cleanUp()
{
    // Frees every node from the head on. Resetting _tail and _lost afterwards leaves the object
    // reusable, and the destructor depends on this loop to release the list.
    while (_head != nullptr) {
        MapNode* next = _head->next;
        delete _head;
        _head = next;
    }
    _tail = nullptr;
    _lost = false;
}

GDataOptions::MapNode* GDataOptions::find(TavGdiOptions::Keys key) const
{
    for (MapNode* node = _head; node != nullptr; node = node->next)
        if (node->key == static_cast<unsigned int>(key))
            return node;
    return nullptr;
}

bool GDataOptions::setOption(TavGdiOptions::Keys key, int value)
{
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [GDataOptions::setOption] [ptr:%lx key:%lu value:%lu]", addr(this),
                       static_cast<unsigned long>(static_cast<unsigned int>(key)),
                       static_cast<unsigned long>(static_cast<unsigned int>(value)));
    if (MapNode* node = find(key)) {
        node->value = value;
        return true;
    }
    return appendMapValue(key, value);
}

int GDataOptions::getOption(TavGdiOptions::Keys key)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [GDataOptions::cleanUp] [GDataOptions::getOption] [ptr:%lx key:%lu]",
                       addr(this), static_cast<unsigned long>(static_cast<unsigned int>(key)));
    const MapNode* node = find(key);
    // An absent key reads 0, the same as a key stored with 0, so callers cannot tell the two
    // apart.
    return node != nullptr ? node->value : 0;
}

void GDataOptions::removeOption(TavGdiOptions::Keys key)
{
    MapNode* previous = nullptr;
    for (MapNode* node = _head; node != nullptr; previous = node, node = node->next) {
        if (node->key != static_cast<unsigned int>(key))
            continue;
        (previous != nullptr ? previous->next : _head) = node->next;
        if (_tail == node)
            _tail = previous;
        delete node;
        return;
    }
}

bool GDataOptions::appendMapValue(TavGdiOptions::Keys key, int value)
{
    // new(nothrow) yields null instead of throwing, and that null is what the lost flag records.
    auto* node = new (std::nothrow) MapNode{static_cast<unsigned int>(key), value, nullptr};
    if (node == nullptr) {
        _lost = true;
        return false;
    }
    (_tail != nullptr ? _tail->next : _head) = node;
    _tail = node;
    return true;
}

GDataOptions* GDataOptions::clone()
{
    auto* copy = new (std::nothrow) GDataOptions();
    if (copy == nullptr)
        return nullptr;
    for (const MapNode* node = _head; node != nullptr; node = node->next) {
        // appendMapValue skips the key search, which is enough here because the source list
        // already holds each key at most once.
        if (!copy->appendMapValue(static_cast<TavGdiOptions::Keys>(node->key), node->value)) {
            delete copy;
            return nullptr;
        }
    }
    return copy;
}

} // namespace tavprn::processor::raw::option
