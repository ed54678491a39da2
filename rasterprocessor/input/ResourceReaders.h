// The fourteen custom-resource slots of a job, each empty or holding one
// owned reader (IResourceReader.h). Option converters bind files named in the
// options to slots; the job binds image bundles to the slots so prepared.
#pragma once

#include "rasterprocessor/input/IResourceReader.h"
#include "rasterprocessor/processor/PrinterFamily.h"

namespace tavprn::processor::raw::input {

class ResourceReaders {
public:
    enum ResourceType : int {
        OverlayFront = 0,
        OverlayBack = 1,
        BlackFront = 2,
        BlackBack = 3,
        RewriteFront = 4, ///< rewrite areas (printing mode RW_2IN1)
        RewriteBack = 5,
        ColorProfileFront = 6,
        ColorProfileBack = 7,
        SecondOverlayFront = 8,
        SecondOverlayBack = 9,
        SilverFront = 10,
        SilverBack = 11,
        UvFront = 12,
        UvBack = 13,
    };
    static constexpr int kSlots = 14;

    explicit ResourceReaders(PrinterFamily::PrinterFamilyName family);
    ResourceReaders(const ResourceReaders&) = delete;
    ResourceReaders& operator=(const ResourceReaders&) = delete;
    virtual ~ResourceReaders();

    /// The slot's reader; null for an empty slot or a type outside 0 to 13.
    IResourceReader* get(ResourceType type) const;
    /// Destroys the slot's reader and puts a new one there: a file reader of
    /// the path `data` (type 0) or a bundle reader of the `Bundle*` `data`
    /// (type 1), decoding images on every slot but the colour profiles (6, 7).
    /// False, the slot left empty, for another reader type or when memory
    /// runs out; false and nothing changed for a slot outside 0 to 13.
    bool set(void* data, ResourceType type, IResourceReader::ResourceReaderType readerType);
    /// Destroys every reader.
    void clearReaders();

    PrinterFamily::PrinterFamilyName getFamily() const { return _family; }

private:
    IResourceReader* _readers[kSlots] = {};
    PrinterFamily::PrinterFamilyName _family;
};

} // namespace tavprn::processor::raw::input
