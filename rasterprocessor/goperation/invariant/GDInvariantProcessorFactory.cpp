/*
 * Builds the invariant processor chains for the colour and black panels. Each processor is
 * constructed with the chain built so far as its successor, so a chain is built from the tail and
 * the last processor made is the head the caller receives. Every processor takes its management
 * mode and shifts from the job options and its extent from the medium, and takes the black level
 * only for its logs. Each processor owns its successor, so freeing the head frees the rest; a
 * failed allocation frees what was built and the build yields null.
 */
#include "rasterprocessor/goperation/invariant/GDInvariantProcessorFactory.h"

#include "rasterprocessor/log/InternalLog.h"

#include <memory>
#include <new>

namespace tavprn::processor::raw::goperation::invariant {

using tavprn::log::addr;
using tavprn::log::InternalLog;
using Keys = option::TavGdiOptions;

namespace {

// The black level is only logged by the processors: option 14 when black is
// managed at all (option 21), else 0.
int blackLevel(option::IGDataOptions* options)
{
    return options->getOption(Keys::BlackManagement) != 0 ? options->getOption(Keys::BlackLevelValue) : 0;
}

// Whether both were given; otherwise `refusal` is logged with the two pointers.
bool given(option::IGDataOptions* options, graphic::MediaDefinition* media, const wchar_t* refusal)
{
    if (options != nullptr && media != nullptr)
        return true;
    InternalLog::print(log::Warning, refusal, addr(options), addr(media));
    return false;
}

// Takes a new processor as the head of `chain` (which it then owns); false,
// with `chain` freed, when it could not be made.
template <typename Processor, typename... Args>
bool prepend(std::unique_ptr<IGDInvariantProcessor>& chain, Args... args)
{
    // The new head receives the current chain as its successor and deletes it when it is itself
    // destroyed; nothrow new makes a failed allocation come back as null instead of throwing.
    IGDInvariantProcessor* head = new (std::nothrow) Processor(chain.get(), args...);
    if (head == nullptr) {
        chain.reset();
        return false;
    }
    // Ownership is released before the reset because reset(head) would otherwise delete the old
    // chain, which the new head now refers to.
    chain.release();
    chain.reset(head);
    return true;
}

} // namespace

IGDInvariantProcessor* GDInvariantProcessorFactory::build(option::IGDataOptions* options,
                                                         graphic::MediaDefinition* media, IProcessorType type)
{
    // A value outside the two enumerators (the enum is int-based) falls out of the switch to the
    // warning below.
    switch (type) {
    case Color:
        return colorBuild(options, media);
    case Monochrome:
        return monoBuild(options, media);
    }
    InternalLog::print(log::Warning, L"[GDInvariantProcessorFactory::build] [WARNING - Unknown processor type %d]",
                       static_cast<int>(type));
    return nullptr;
}

IGDInvariantProcessor* GDInvariantProcessorFactory::colorBuild(option::IGDataOptions* options,
                                                              graphic::MediaDefinition* media)
{
    if (!given(options, media,
               L"[GDInvariantProcessorFactory::colorBuild] [WARNING - NULL parameter - returns NULL - options: %lx "
               L"media: %lx]"))
        return nullptr;
    const int k = blackLevel(options);
    const uint32_t w = media->Width;
    const uint32_t h = media->Height;
    auto get = [options](Keys::Keys key) { return options->getOption(key); };

    // Built from the tail, each new processor taking the chain so far.
    std::unique_ptr<IGDInvariantProcessor> chain;
    // The && stops at the first failed prepend, which has already freed everything built so far.
    // The area is multiplied in 64 bits before narrowing, e.g. 1000 x 2000 gives 2000000. The
    // short panel processor gets an end shift of 0 and no end name, so it writes only its start
    // record.
    const bool built =
        prepend<GdInvariantPIDAProcessor>(chain, static_cast<uint32_t>(uint64_t{w} * h)) &&
        prepend<GdInvariantPspProcessor>(chain, k, w, get(Keys::ShortPanelManagement), get(Keys::ShortPanelShift), 0,
                                         "Psp", static_cast<const char*>(nullptr)) &&
        prepend<GdInvariantPspProcessor>(chain, k, w, get(Keys::ColorPanelManagement), get(Keys::ColorPanelShiftXS),
                                         get(Keys::ColorPanelShiftXE), "Psplc;c;x;s", "Psplc;c;x;e") &&
        prepend<GdInvariantPspOverlayProcessor>(chain, k, w, h, get(Keys::OverlayPanelManagement),
                                                get(Keys::OverlayPanelShiftXS), get(Keys::OverlayPanelShiftXE),
                                                get(Keys::OverlayPanelShiftYS), get(Keys::OverlayPanelShiftYE));
    if (!built)
        InternalLog::print(log::Warning, L"[GDInvariantProcessorFactory::colorBuild] [WARNING - Out of memory]");
    // On success the unique_ptr gives up the head, and the caller then owns the whole chain.
    return built ? chain.release() : nullptr;
}

IGDInvariantProcessor* GDInvariantProcessorFactory::monoBuild(option::IGDataOptions* options,
                                                             graphic::MediaDefinition* media)
{
    if (!given(options, media,
               L"[RAWPROCESSOR] [GDInvariantProcessorFactory::monoBuild] [WARNING - NULL parameter - returns NULL - "
               L"options: %lx media: %lx]"))
        return nullptr;
    std::unique_ptr<IGDInvariantProcessor> chain;
    // The monochrome chain is a single processor with no successor, so a failure here has nothing
    // else to free.
    if (!prepend<GdInvariantPspProcessor>(chain, blackLevel(options), media->Width,
                                          options->getOption(Keys::MonoPanelManagement),
                                          options->getOption(Keys::MonoPanelShiftXS),
                                          options->getOption(Keys::MonoPanelShiftXE), "Psplc;k;x;s", "Psplc;k;x;e")) {
        InternalLog::print(log::Warning, L"[GDInvariantProcessorFactory::monoBuild] [WARNING - Out of memory]");
        return nullptr;
    }
    return chain.release();
}

} // namespace tavprn::processor::raw::goperation::invariant
