/*
 * Lists attached printers for C callers and names their marks and models, catching exceptions so
 * that none crosses the C boundary. tavrel_get_devices reads a variadic model list and asks
 * DeviceFinder for matching devices. It copies each device into a calloc'd array of fixed-size
 * records, which the caller returns through tavrel_free_devices, where free releases it. The mark
 * and model of an open handle come from its Context's connection, with the INVALID value for a
 * null handle or any exception.
 */
#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_rc.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/DeviceFinder.h"
#include "src/tavrel_p.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <string>

TAVREL_LOG_SOURCE("../../src/c/devices")

namespace {

using tavrel::copyText;

/// Ends a listing that threw: nothing handed out, the cause logged when the
/// log can still take it.
int failedListing(tavrel_device_s** devices, int rc, const char* what) noexcept
{
    // Setting *devices to null keeps a caller from freeing a stale pointer; a null what (an
    // unknown exception) skips the log line.
    if (devices)
        *devices = nullptr;
    if (what)
        tavrel::guarded([&] { TAV_LOG_ERROR << "tavrel_get_devices: " << what; });
    return rc;
}

void fillRecord(tavrel_device_s& record, const tavrel::Device& device)
{
    // Zeroing first clears padding and every byte a copied text does not reach, so a record never
    // carries leftovers.
    std::memset(&record, 0, sizeof record);
    copyText(record.id, device.id());
    copyText(record.name, device.name());
    copyText(record.displayName, device.displayName());
    copyText(record.uri, device.uri());
    record.mark = device.mark();
    record.model = device.model();
    record.supervised = device.isSupervised();
    record.online = device.isOnline();
    record.link = device.link();
    copyText(record.driverVersion, device.driverVersion());
}

tavrel::Connection* connectionOf(tavrel_t* ctx)
{
    // A null handle yields null, which the callers turn into the INVALID value.
    return ctx ? tavrel::Context::fromHandle(ctx)->connection() : nullptr;
}

} // namespace

// Compilation stops if the record size changes, since callers are built against 1296 bytes.
static_assert(sizeof(tavrel_device_s) == 1296, "tavrel_device_s is part of the binary interface");

// The names live in the model table for as long as the library is loaded.
// Building the table can only fail for lack of memory; the names then come
// from these constants.

extern "C" const char* tavrel_get_mark_name(tavrel_mark_e mark)
{
    try {
        return tavrel::Device::toString(mark);
    } catch (...) {
        return "InvalidMark";
    }
}

extern "C" const char* tavrel_get_model_name(tavrel_model_e model)
{
    try {
        return tavrel::Device::toString(model, false);
    } catch (...) {
        return "InvalidModel";
    }
}

extern "C" int tavrel_get_devices(tavrel_device_s** devices, ...)
{
    try {
        TAV_LOG_DEBUG << "tavrel_get_devices(devices=" << static_cast<const void*>(devices) << ")";
        if (!devices)
            return TAVREL_RC_EUNDEFINED;
        *devices = nullptr;

        // The models to list, up to the first 0.
        std::list<tavrel_model_e> models;
        // The list ends at the first 0, so tavrel_get_devices(&d, m1, m2, 0) asks for m1 and m2.
        // Values are read as int because enum arguments are promoted in a variadic call.
        va_list args;
        va_start(args, devices);
        // push_back can throw bad_alloc, and va_end must still run before the exception leaves.
        try {
            for (int model = va_arg(args, int); model != 0; model = va_arg(args, int))
                models.push_back(static_cast<tavrel_model_e>(model));
        } catch (...) {
            va_end(args);
            throw;
        }
        va_end(args);

        const std::list<tavrel::Device> found = tavrel::DeviceFinder::findAll(models, true);
        // With no device found the result is 0 and *devices stays null, so there is nothing to
        // free.
        if (found.empty())
            return 0;

        auto* array = static_cast<tavrel_device_s*>(std::calloc(found.size(), sizeof(tavrel_device_s)));
        if (!array) {
            TAV_LOG_ERROR << "tavrel_get_devices: no memory for " << static_cast<int>(found.size()) << " devices";
            return TAVREL_RC_SYSTEM_ERROR;
        }
        std::size_t i = 0;
        // The list order is kept: record i describes the i-th device found.
        for (const tavrel::Device& device : found)
            fillRecord(array[i++], device);
        *devices = array;
        return static_cast<int>(found.size());
    } catch (const std::bad_alloc&) {
        return failedListing(devices, TAVREL_RC_SYSTEM_ERROR, "out of memory");
    } catch (const std::exception& e) {
        return failedListing(devices, TAVREL_RC_EUNDEFINED, e.what());
    } catch (...) {
        return failedListing(devices, TAVREL_RC_EUNDEFINED, nullptr);
    }
}

extern "C" void tavrel_free_devices(tavrel_device_s* devices)
{
    std::free(devices);
}

extern "C" tavrel_mark_e tavrel_get_mark(tavrel_t* ctx)
{
    try {
        tavrel::Connection* connection = connectionOf(ctx);
        return connection ? connection->mark() : TAVREL_MARK_INVALID;
    } catch (...) {
        return TAVREL_MARK_INVALID;
    }
}

extern "C" tavrel_model_e tavrel_get_model(tavrel_t* ctx)
{
    try {
        tavrel::Connection* connection = connectionOf(ctx);
        return connection ? connection->model() : TAVREL_MODEL_INVALID;
    } catch (...) {
        return TAVREL_MODEL_INVALID;
    }
}
