/*
 * Exposes network printer discovery to C callers. tavrel_discovery_start hands a user callback to
 * the Discovery singleton, and tavrel_discovery_stop ends discovery. tavrel_discovery_get_devices
 * instead collects replies itself through _discovery_callback into the caller's records.
 * DiscoveryResults tracks those records with a count, a capacity and a closed flag under one
 * mutex. The blocking call polls that state until the records are full or the timeout has run out,
 * then closes the results and stops discovery.
 */
#include "tavrel/tavrel_discovery.h"

#include "logging/LogSite.h"
#include "src/discovery/Discovery.h"
#include "src/discovery/DiscoveryResults.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <Poco/Exception.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

TAVREL_LOG_SOURCE("../../src/c/discovery")

namespace tavrel {

void _discovery_callback(tavrel_netdevice_s* device, void* userData)
{
    auto* results = static_cast<DiscoveryResults*>(userData);
    if (results == nullptr || device == nullptr)
        return;
    std::lock_guard<std::mutex> lock(results->mutex);
    // Once closed is set, or the records are full, later replies are dropped; with capacity 2 the
    // third reply is lost.
    if (results->closed || static_cast<std::size_t>(results->count) >= results->capacity)
        return;
    // Each accepted reply fills the next caller record in arrival order.
    std::memcpy(results->devices[results->count], device, sizeof(tavrel_netdevice_s));
    ++results->count;
}

} // namespace tavrel

namespace {

// Full records or an expired deadline are only noticed at a poll, so the call can return up to
// this long after either.
constexpr auto kPollPeriod = std::chrono::milliseconds(250);

/// Starts discovery; false when the query went out on no interface or the
/// server could not be created (logged).
bool startDiscovery(const char* function, tavrel::Discovery::Callback callback, void* userData,
                    std::shared_ptr<void> keepAlive)
{
    try {
        return tavrel::Discovery::get()->start(callback, userData, std::move(keepAlive));
    } catch (const Poco::Exception& e) {
        TAV_LOG_ERROR << function << ": the discovery server cannot start: " << e.displayText();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << function << ": the discovery server cannot start: " << e.what();
    }
    return false;
}

const void* asPointer(tavrel_discovery_cb_t callback)
{
    // A function pointer cannot be streamed as void*; converting through uintptr_t gives a
    // printable address for the log line.
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(callback));
}

} // namespace

extern "C" int tavrel_discovery_start(tavrel_discovery_cb_t callback, void* userData)
{
    if (callback == nullptr)
        return TAVREL_RC_EPARAMS;
    try {
        // No owner is passed, so userData stays the caller's to keep valid until discovery stops.
        const bool started = startDiscovery("tavrel_discovery_start", callback, userData, nullptr);
        TAV_LOG_INFO << "tavrel_discover_start(cb=" << asPointer(callback) << ", data=" << userData << ") => "
                     << started;
        return started ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED;
    } catch (...) {
        return TAVREL_RC_EUNDEFINED;
    }
}

extern "C" void tavrel_discovery_stop(void)
{
    try {
        tavrel::Discovery::get()->stop();
    } catch (...) {
    }
}

extern "C" int tavrel_discovery_get_devices(tavrel_netdevice_s** devices, size_t max, int timeoutMs)
{
    if (max > 0 && devices == nullptr)
        return TAVREL_RC_EPARAMS;
    // Every record is checked before discovery starts, so the callback never writes through a null
    // pointer. With max 0 the first poll finds count 0 at capacity 0 and the call returns 0.
    for (size_t i = 0; i < max; ++i) {
        if (devices[i] == nullptr)
            return TAVREL_RC_EPARAMS;
    }
    try {
        auto results = std::make_shared<tavrel::DiscoveryResults>(devices, max);
        // The shared results go to start both as the raw user data and as a shared owner.
        if (!startDiscovery("tavrel_discovery_get_devices", &tavrel::_discovery_callback, results.get(), results))
            return TAVREL_RC_SYSTEM_ENETWORK;
        const tavrel::Timeout deadline(timeoutMs);
        int count = 0;
        for (;;) {
            std::this_thread::sleep_for(kPollPeriod); // resumed after a signal for the time left
            std::lock_guard<std::mutex> lock(results->mutex);
            if (static_cast<size_t>(results->count) >= results->capacity || deadline.remainingMs() <= 0) {
                // Closed under the mutex: a reply still being served is dropped
                // rather than written into records the caller may free.
                results->closed = true;
                count = results->count;
                break;
            }
        }
        tavrel::Discovery::get()->stop();
        return count;
    } catch (...) {
        try {
            TAV_LOG_ERROR << "tavrel_discovery_get_devices: discovery failed";
            // An exception after discovery has started still stops discovery, so the callback does
            // not keep running.
            tavrel::Discovery::get()->stop();
        } catch (...) {
        }
        return TAVREL_RC_SYSTEM_ENETWORK;
    }
}
