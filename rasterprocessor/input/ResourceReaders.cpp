/*
 * Owns one reader per custom-resource slot in a fixed array: set() replaces a slot's reader, get()
 * looks it up, and clearReaders(), also run by the destructor, deletes them all.
 */
#include "rasterprocessor/input/ResourceReaders.h"

#include "rasterprocessor/input/BundleResourceReader.h"
#include "rasterprocessor/input/FileResourceReader.h"
#include "rasterprocessor/log/InternalLog.h"

#include <new>

namespace tavprn::processor::raw::input {

using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

bool inRange(ResourceReaders::ResourceType type)
{
    // Guards against ints cast to ResourceType that name no slot.
    return type >= 0 && type < ResourceReaders::kSlots;
}

} // namespace

ResourceReaders::ResourceReaders(PrinterFamily::PrinterFamilyName family) : _family(family)
{
    log::lifeLine(L"ResourceReaders", this, true);
}

ResourceReaders::~ResourceReaders()
{
    clearReaders();
    log::lifeLine(L"ResourceReaders", this, false);
}

IResourceReader* ResourceReaders::get(ResourceType type) const
{
    return inRange(type) ? _readers[type] : nullptr;
}

bool ResourceReaders::set(void* data, ResourceType type, IResourceReader::ResourceReaderType readerType)
{
    if (!inRange(type))
        return false;
    if (_readers[type] != nullptr) {
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [ResourceReaders::set] [MEM] [ResourceReader FREE - \tPTR: %lx]",
                           addr(_readers[type]));
        // The old reader goes first, so a failed build below leaves the slot empty rather than
        // stale.
        delete _readers[type];
        _readers[type] = nullptr;
    }
    // Colour profiles are no images: they are answered as they are.
    const bool decode = type != ColorProfileFront && type != ColorProfileBack;
    IResourceReader* reader = nullptr;
    // Only file readers get the printer family; an unknown reader type leaves `reader` null, and
    // the call returns false.
    if (readerType == IResourceReader::File)
        reader = new (std::nothrow) FileResourceReader(data, _family, decode);
    else if (readerType == IResourceReader::Bundle)
        reader = new (std::nothrow) BundleResourceReader(data, decode);
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [ResourceReaderFactory::build] [\tobj: %lx]", addr(reader));
    _readers[type] = reader;
    return reader != nullptr;
}

void ResourceReaders::clearReaders()
{
    for (IResourceReader*& reader : _readers) {
        delete reader;
        // Reset so that a later set() or the destructor never deletes it a second time.
        reader = nullptr;
    }
}

} // namespace tavprn::processor::raw::input
