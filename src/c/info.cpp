// Exported information reads: the printer's description, its colour ribbon
// and retransfer film, its cleaning counters and one network interface, each
// copied into its fixed-size structure; and the ribbon catalogue's codes.
#include "tavrel/tavrel_info.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/PrinterInfo.h"
#include "src/ribbons/Ribbons.h"
#include "src/tavrel_p.h"

#include <cstring>
#include <string>

TAVREL_LOG_SOURCE("../../src/c/info")

using tavrel::Connect;
using tavrel::Connection;
using tavrel::Context;
using tavrel::ExitForm;
using tavrel::copyText;

// Compilation stops if any exported structure changes size, since callers are built against these
// byte counts.
static_assert(sizeof(tavrel_printer_info_s) == 396, "tavrel_printer_info_s is part of the binary interface");
static_assert(sizeof(tavrel_ribbon_s) == 180, "tavrel_ribbon_s is part of the binary interface");
static_assert(sizeof(tavrel_cleaning_s) == 40, "tavrel_cleaning_s is part of the binary interface");
static_assert(sizeof(tavrel_network_interface_s) == 284, "tavrel_network_interface_s is part of the binary interface");

namespace {

/// The connection behind a handle, after `_tavrel_maybe_connected` (the read
/// goes on for a printer that cannot be opened: the cache may answer).
Connection* maybeConnected(tavrel_t* ctx)
{
    // A null result means the handle could not be made usable; even a usable handle may have no
    // connection, which callers check the same way.
    if (!_tavrel_maybe_connected(ctx))
        return nullptr;
    return Context::fromHandle(ctx)->connection();
}

void copyRibbon(tavrel_ribbon_s* out, const tavrel::RibbonInfo& in)
{
    copyText(out->description, in.description);
    copyText(out->zone, in.zone);
    out->type = in.type;
    out->capacity = in.capacity;
    out->remaining = in.remaining;
    out->progress = in.progress;
    copyText(out->productCode, in.productCode);
    out->batchNumber = in.batchNumber;
    copyText(out->buildAt, in.buildAt);
    copyText(out->serialNumber, in.serialNumber);
    copyText(out->internalCode, in.internalCode);
}

/// A ribbon read of either kind into the exported structure.
template <typename Record>
int readRibbon(tavrel_t* ctx, tavrel_ribbon_s* ribbon, tavrel_cache_e cache)
{
    // A null ribbon returns before any connection work and writes nothing.
    Connection* connection = ribbon ? maybeConnected(ctx) : nullptr;
    if (connection == nullptr)
        return TAVREL_RC_EUNDEFINED;
    // After zeroing, a default RibbonInfo is copied in, so a failed read leaves the values of a
    // default record.
    std::memset(ribbon, 0, sizeof *ribbon);
    copyRibbon(ribbon, tavrel::RibbonInfo());
    // Record decides what is read: ColorRibbonInfo for the colour ribbon and RetransferFilmInfo
    // for the film, as the exported functions pass. It must be usable as a RibbonInfo for
    // copyRibbon.
    Record record;
    const int rc = connection->getRibbonInfo(&record, cache);
    // Only a successful read overwrites the defaults; the rc is returned either way.
    if (rc == TAVREL_RC_OK)
        copyRibbon(ribbon, record);
    return rc;
}

/// The frame of the reads: the body opens the printer itself (the cache may
/// answer without it), -1 until it answers, the result in the exit line.
tavrel::Frame& readFrame(tavrel::Frame& frame)
{
    // Returns the same frame, so callers can chain run onto it.
    return frame.connect(Connect::None).preset(TAVREL_RC_EUNDEFINED).exit(ExitForm::Result);
}

/// The same for a read into `out` under a cache mode.
tavrel::Frame& cachedReadFrame(tavrel::Frame&& frame, const char* name, const void* out, tavrel_cache_e cache)
{
    // The frame is taken by rvalue reference because each caller passes the TAVREL_FRAME
    // temporary. The returned reference lives only within that full expression, which is why each
    // exported read chains run in the same statement.
    return readFrame(frame.arg(name, tavrel::ptr(out)).arg("cache", cache));
}

} // namespace

extern "C" int tavrel_get_info2(tavrel_t* ctx, tavrel_printer_info_s* info, tavrel_cache_e cache)
{
    return cachedReadFrame(TAVREL_FRAME(ctx), "info", info, cache)
        .run([&]() -> int {
            // A null info skips the connection and leaves the structure untouched.
            Connection* connection = info ? maybeConnected(ctx) : nullptr;
            if (connection == nullptr)
                return TAVREL_RC_EUNDEFINED;
            // Zeroed before the read, so a failed read leaves an all-zero structure along with the
            // error code.
            std::memset(info, 0, sizeof *info);
            tavrel::PrinterInfo record;
            const int rc = connection->getInfo(&record, cache);
            if (rc != TAVREL_RC_OK)
                return rc;
            copyText(info->name, record.name);
            // Enumerations are stored as fixed-width uint32_t, so the layout does not depend on
            // the size of an enum.
            info->type = static_cast<uint32_t>(record.type);
            info->mark = static_cast<uint32_t>(record.mark);
            // markName and modelName come from Device's name texts; modelName passes true here,
            // while tavrel_get_model_name passes false.
            copyText(info->markName, tavrel::Device::toString(record.mark));
            info->model = static_cast<uint32_t>(record.model);
            copyText(info->modelName, tavrel::Device::toString(record.model, true));
            info->modelId = record.modelId;
            copyText(info->firmwareVersion, record.firmwareVersion);
            copyText(info->serialNumber, record.serialNumber);
            copyText(info->printHeadKitNumber, record.printHeadKitNumber);
            copyText(info->zone, record.zone);
            info->hasFlip = record.hasFlip;
            info->hasEthernet = record.hasEthernet;
            info->hasWifi = record.hasWifi;
            info->hasLaminator = record.hasLaminator;
            info->hasLaminator2 = record.hasLaminator2;
            info->hasMagEnc = record.hasMagEnc;
            info->hasJisMagEnc = record.hasJisMagEnc;
            info->hasContactEnc = record.hasContactEnc;
            info->hasContactLessEnc = record.hasContactLessEnc;
            info->hasLcd = record.hasLcd;
            info->hasDravinet = record.hasDravinet;
            info->hasLock = record.hasLock;
            info->hasScanner = record.hasScanner;
            info->insertionCaps = record.insertionCaps;
            info->ejectionCaps = record.ejectionCaps;
            info->rejectionCaps = record.rejectionCaps;
            copyText(info->lcdFwVersion, record.lcdFwVersion);
            copyText(info->lcdGraphVersion, record.lcdGraphVersion);
            copyText(info->scannerFwVersion, record.scannerFwVersion);
            return TAVREL_RC_OK;
        });
}

extern "C" int tavrel_get_info(tavrel_t* ctx, tavrel_printer_info_s* info)
{
    // The plain form reads with TAVREL_CACHE_FALLBACK; the ribbon, film and cleaning pairs follow
    // the same pattern.
    return tavrel_get_info2(ctx, info, TAVREL_CACHE_FALLBACK);
}

extern "C" int tavrel_get_ribbon2(tavrel_t* ctx, tavrel_ribbon_s* ribbon, tavrel_cache_e cache)
{
    // Same frame and helper as the film read; only the record type differs.
    return cachedReadFrame(TAVREL_FRAME(ctx), "ribbon", ribbon, cache)
        .run([&] { return readRibbon<tavrel::ColorRibbonInfo>(ctx, ribbon, cache); });
}

extern "C" int tavrel_get_ribbon(tavrel_t* ctx, tavrel_ribbon_s* ribbon)
{
    return tavrel_get_ribbon2(ctx, ribbon, TAVREL_CACHE_FALLBACK);
}

extern "C" int tavrel_get_retransfer_film2(tavrel_t* ctx, tavrel_ribbon_s* ribbon, tavrel_cache_e cache)
{
    return cachedReadFrame(TAVREL_FRAME(ctx), "ribbon", ribbon, cache)
        .run([&] { return readRibbon<tavrel::RetransferFilmInfo>(ctx, ribbon, cache); });
}

extern "C" int tavrel_get_retransfer_film(tavrel_t* ctx, tavrel_ribbon_s* ribbon)
{
    return tavrel_get_retransfer_film2(ctx, ribbon, TAVREL_CACHE_FALLBACK);
}

extern "C" int tavrel_get_cleaning2(tavrel_t* ctx, tavrel_cleaning_s* cleaning, tavrel_cache_e cache)
{
    return cachedReadFrame(TAVREL_FRAME(ctx), "cleaning", cleaning, cache)
        .run([&]() -> int {
            Connection* connection = cleaning ? maybeConnected(ctx) : nullptr;
            if (connection == nullptr)
                return TAVREL_RC_EUNDEFINED;
            // As for the info read: untouched on a null pointer or a missing connection, and all
            // zero after a failed read.
            std::memset(cleaning, 0, sizeof *cleaning);
            tavrel::CleaningInfo record;
            const int rc = connection->getCleaningInfo(&record, cache);
            if (rc != TAVREL_RC_OK)
                return rc;
            cleaning->totalCardCount = record.totalCardCount;
            cleaning->cardCount = record.cardCount;
            cleaning->cardCountBeforeWarning = record.cardCountBeforeWarning;
            cleaning->cardCountBeforeWarrantyLost = record.cardCountBeforeWarrantyLost;
            cleaning->cardCountAtLastCleaning = record.cardCountAtLastCleaning;
            cleaning->regularCleaningCount = record.regularCleaningCount;
            cleaning->advancedCleaningCount = record.advancedCleaningCount;
            cleaning->printHeadUnderWarranty = record.printHeadUnderWarranty;
            cleaning->warningThreshold = record.warningThreshold;
            cleaning->warrantyLostThreshold = record.warrantyLostThreshold;
            return TAVREL_RC_OK;
        });
}

extern "C" int tavrel_get_cleaning(tavrel_t* ctx, tavrel_cleaning_s* cleaning)
{
    return tavrel_get_cleaning2(ctx, cleaning, TAVREL_CACHE_FALLBACK);
}

extern "C" int tavrel_get_network_interface(tavrel_t* ctx, tavrel_network_interface_type_e nit,
                                            tavrel_network_interface_s* netInterface)
{
    // There is no cache argument here, so the frame is built with readFrame directly.
    return readFrame(TAVREL_FRAME(ctx).arg("nit", nit).arg("netInterface", tavrel::ptr(netInterface)))
        .run([&]() -> int {
            // Uses _tavrel_ensure_connected rather than the cache-tolerant check, since this read
            // offers no cache mode.
            if (netInterface == nullptr || !_tavrel_ensure_connected(ctx))
                return TAVREL_RC_EUNDEFINED;
            // The handle's connection can still be null after that check, so it is tested again.
            Connection* connection = Context::fromHandle(ctx)->connection();
            if (connection == nullptr)
                return TAVREL_RC_EUNDEFINED;
            std::memset(netInterface, 0, sizeof *netInterface);
            tavrel::NetworkInterfaceInfo record;
            const int rc = connection->getNetworkInterfaceInfo(&record, nit);
            if (rc != TAVREL_RC_OK)
                return rc;
            // All fields of the record are copied, the reserved ones included.
            netInterface->type = static_cast<uint32_t>(record.type);
            copyText(netInterface->ip, record.ip);
            copyText(netInterface->mask, record.mask);
            copyText(netInterface->gateway, record.gateway);
            copyText(netInterface->mip, record.mip);
            copyText(netInterface->reserved1, record.reserved1);
            copyText(netInterface->reserved2, record.reserved2);
            copyText(netInterface->reserved3, record.reserved3);
            copyText(netInterface->mac, record.mac);
            return TAVREL_RC_OK;
        });
}

extern "C" const char* tavrel_get_ribbon_name(int type)
{
    try {
        // The int is cast to a ribbon type without a range check; a value with no catalogue entry
        // simply finds none.
        const auto it = tavrel::Ribbons::itByType(static_cast<tavrel::Ribbon::Type>(type));
        // The text points into the catalogue entry's gpdCode; a type with no entry gives null.
        return it == tavrel::Ribbons::allRibbons().end() ? nullptr : it->second.gpdCode.c_str();
    } catch (...) {
        return nullptr; // the catalogue could not be built (out of memory)
    }
}
