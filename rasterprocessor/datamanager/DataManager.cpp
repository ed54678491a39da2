/*
 * Implements the state shared by the data managers and how they size and allocate a raster.
 * Construction caches a direct GDMemoryManager pointer when the memory manager is one. Allocation
 * always goes through takeMedia and then allocate. Sized managers recompute width and height from
 * the media each time the orientation changes or a raster is made, and only then derive the byte
 * count from them.
 */
#include "rasterprocessor/datamanager/DataManager.h"

#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::datamanager {

using tavprn::log::InternalLog;

GenericDataManager::GenericDataManager(const wchar_t* name, IGDataMemoryManager* memory, MediaDefinition* media)
    : memoryManager(memory), media(media), _direct(dynamic_cast<GDMemoryManager*>(memory)), _name(name)
{
}

GenericDataManager::~GenericDataManager() = default;

void GenericDataManager::setOrientation(type::CardOrientation o, MediaDefinition* given)
{
    orientation = o;
    if (given != nullptr)
        media = given;
}

void GenericDataManager::logInvalid(const wchar_t* operation) const
{
    InternalLog::print(log::Error, L"[%ls] %ls : Given coordinates are invalid !", _name, operation);
}

void GenericDataManager::logByteRefused() const
{
    InternalLog::print(log::Error, L"[%ls] setPixel : Error setting byte of memory manager", _name);
}

bool GenericDataManager::takeMedia(MediaDefinition* given)
{
    if (given != nullptr)
        media = given;
    return memoryManager != nullptr && media != nullptr;
}

bool GenericDataManager::allocate(unsigned size, unsigned char fill)
{
    // Sizes come from a media within its cap (2^28 bytes), so they fit an int.
    return memoryManager->allocate(static_cast<int>(size), fill);
}

GenericSizedDataManager::GenericSizedDataManager(const wchar_t* name, IGDataMemoryManager* memory,
                                                 MediaDefinition* media)
    : GenericDataManager(name, memory, media)
{
    // The call is qualified because a virtual call from a base constructor cannot reach a derived
    // override, so GenericMonoDataManager sets its own bytesPerRow.
    GenericSizedDataManager::resize();
}

bool GenericDataManager::newPlanes(MediaDefinition* given, unsigned planes, bool filled)
{
    // Each plane is media->length bytes, and 255 means full ink: 3 planes on a media of length
    // 1000 allocate 3000 bytes.
    return takeMedia(given) && allocate(planes * media->length, filled ? 255 : 0);
}

bool GenericSizedDataManager::newSized(MediaDefinition* given, unsigned bytesPerPixel, unsigned char fill)
{
    if (!takeMedia(given))
        return false;
    // resize must run before the size is computed, so a newly given media or a changed orientation
    // is reflected in width and height.
    resize();
    return allocate(bytesPerPixel * static_cast<unsigned>(width) * static_cast<unsigned>(height), fill);
}

void GenericSizedDataManager::setOrientation(type::CardOrientation o, MediaDefinition* given)
{
    GenericDataManager::setOrientation(o, given);
    resize();
}

void GenericSizedDataManager::resize()
{
    if (media == nullptr)
        return;
    // Orientations 0 and 1 keep the media's Width as the width, while 2, 3 and any other value
    // swap them: a 1012 x 638 media is 638 wide and 1012 high in portrait.
    const bool landscape = orientation == type::Landscape || orientation == type::Landscape180;
    width = static_cast<int>(landscape ? media->Width : media->Height);
    height = static_cast<int>(landscape ? media->Height : media->Width);
}

} // namespace tavprn::processor::raw::datamanager
