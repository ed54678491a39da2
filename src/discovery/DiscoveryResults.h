// The collecting state of one tavrel_discovery_get_devices call, given as the
// user data of _discovery_callback. It lives on the heap, shared with the
// discovery server, so that a connection still being served when the call
// returns finds it closed instead of writing into the caller's records.
#pragma once

#include "tavrel/tavrel_discovery.h"

#include <cstddef>
#include <mutex>

namespace tavrel {

struct DiscoveryResults {
    DiscoveryResults(tavrel_netdevice_s** devices_, std::size_t capacity_) : devices(devices_), capacity(capacity_) {}

    tavrel_netdevice_s** devices; ///< the caller's `max` record pointers
    std::size_t capacity;         ///< the caller's `max`
    int count = 0;                ///< records copied so far
    std::mutex mutex;             ///< guards count, closed and the records
    bool closed = false;          ///< set when the call stops collecting; later replies are dropped
};

/// Copies one reply into the next free record of the DiscoveryResults given as
/// `userData`; drops it when all are filled or the results are closed.
void _discovery_callback(tavrel_netdevice_s* device, void* userData);

} // namespace tavrel
