/*
 * Keeps owned text rectangles in singly linked lists with head and tail pointers; the manager
 * holds one list per card face. Add either extends an earlier band's rectangle or appends at the
 * tail, clone rebuilds a list through Add, and create replaces both face lists from a template
 * manager. Every path that does not keep a rectangle deletes it, so after Add the caller owns
 * nothing, whatever the result.
 */
#include "rasterprocessor/graphic/Rectangle.h"

#include "rasterprocessor/log/InternalLog.h"

#include <new>

namespace tavprn::processor::raw::graphic::rectangle {

using tavprn::log::addr;
using tavprn::log::InternalLog;

StdLGRect::StdLGRect()
{
    log::lifeLine(L"StdLGRect", this, true);
}

StdLGRect::~StdLGRect()
{
    // Frees every rectangle and then its node, walking from head to tail.
    while (_head != nullptr) {
        GrectListNode* next = _head->next;
        delete _head->rect;
        delete _head;
        _head = next;
    }
    log::lifeLine(L"StdLGRect", this, false);
}

bool StdLGRect::Add(GRect* rect)
{
    if (rect == nullptr)
        return false;
    // Band 0 and negative bands, such as -1 for the whole-media rectangle, are never merged. Only
    // the first matching rectangle is extended. E.g. an existing (columns 10..50, rows 0..40, band
    // 2) and a new (10..50, rows 40..80, band 3) become (10..50, rows 0..80, band 3), since 40 >=
    // 40.
    if (rect->bandId > 0) {
        for (GrectListNode* node = _head; node != nullptr; node = node->next) {
            GRect* q = node->rect;
            if (q == nullptr || q->bandId != rect->bandId - 1 || q->left != rect->left || q->right != rect->right ||
                q->bottom < rect->top)
                continue;
            const int32_t oldBand = q->bandId;
            const uint32_t oldBottom = q->bottom;
            q->bandId = rect->bandId;
            q->bottom = rect->bottom;
            InternalLog::print(log::Debug,
                               L"[RAWPROCESSOR] [StdLGRect::Add] [Update Rect in StdLGRect (%lx) (%ld, %ld, %ld, %ld), Band "
                               L"ID (%d) with (%ld, %ld, %ld, %ld), Band ID (%d)]",
                               addr(this), long(q->left), long(q->top), long(q->right), long(oldBottom), int(oldBand),
                               long(q->left), long(q->top), long(q->right), long(q->bottom), int(q->bandId));
            // The extended rectangle keeps its own top and blackLevel; nothing of the new one
            // survives except its band and bottom.
            delete rect;
            return true;
        }
    }
    // With nothrow, an allocation failure becomes a false result instead of an exception.
    auto* node = new (std::nothrow) GrectListNode{rect, nullptr};
    if (node == nullptr) {
        delete rect;
        return false;
    }
    (_tail != nullptr ? _tail->next : _head) = node;
    // Appending at the tail keeps the list in insertion order, which clone and the iterators then
    // follow.
    _tail = node;
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [StdLGRect::Add] [Add Rect in StdLGRect (%lx) (%ld, %ld, %ld, %ld), Band ID (%d)]",
                       addr(this), long(rect->left), long(rect->top), long(rect->right), long(rect->bottom),
                       int(rect->bandId));
    return true;
}

StdLGRect* StdLGRect::clone() const
{
    auto* copy = new (std::nothrow) StdLGRect();
    if (copy == nullptr)
        return nullptr;
    for (const GrectListNode* node = _head; node != nullptr; node = node->next) {
        // Null rectangles of the source are logged and skipped, so the copy holds none.
        if (node->rect == nullptr) {
            InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StdLGRect::clone] [NULL Rect in StdLGRect(%lx)]", addr(this));
            continue;
        }
        auto* rect = new (std::nothrow) GRect(*node->rect);
        // On any failure the partial copy is destroyed and null is returned, so the caller gets a
        // whole copy or nothing.
        if (rect == nullptr || !copy->Add(rect)) {
            delete copy;
            return nullptr;
        }
    }
    return copy;
}

StdLGRectManager::StdLGRectManager()
{
    log::lifeLine(L"StdLGRectManager", this, true);
}

StdLGRectManager::~StdLGRectManager()
{
    cleanUp();
    log::lifeLine(L"StdLGRectManager", this, false);
}

void StdLGRectManager::cleanUp()
{
    // Deleting null does nothing, and the pointers are reset afterwards, so cleanUp can run again
    // (the destructor calls it) without a double delete.
    delete frontFaceLRect;
    delete backFaceLRect;
    frontFaceLRect = nullptr;
    backFaceLRect = nullptr;
}

void StdLGRectManager::create(const StdLGRectManager* templateLists)
{
    cleanUp();
    // A missing template list becomes an empty list. A failed clone or allocation leaves that face
    // null, which get hands back and Add treats as having no list.
    auto copyOf = [](const StdLGRect* list) { return list != nullptr ? list->clone() : new (std::nothrow) StdLGRect(); };
    frontFaceLRect = copyOf(templateLists != nullptr ? templateLists->frontFaceLRect : nullptr);
    backFaceLRect = copyOf(templateLists != nullptr ? templateLists->backFaceLRect : nullptr);
}

StdLGRect* StdLGRectManager::get(bool front) const
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StdLGRectManager::get] [PTR: %lx, face:%d]", addr(this),
                       front ? 1 : 0);
    return front ? frontFaceLRect : backFaceLRect;
}

bool StdLGRectManager::Add(tavprn::type::CardFace face, GRect* rect)
{
    // Any face other than Front or Back selects no list.
    StdLGRect* list = face == tavprn::type::Front ? frontFaceLRect : face == tavprn::type::Back ? backFaceLRect : nullptr;
    if (list == nullptr) {
        delete rect;
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [StdLGRectManager::Add] [WARNING - NULL list]");
        return false;
    }
    return list->Add(rect);
}

} // namespace tavprn::processor::raw::graphic::rectangle
