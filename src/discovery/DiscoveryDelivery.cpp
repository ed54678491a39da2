#include "src/discovery/DiscoveryDelivery.h"

#include <chrono>
#include <utility>

namespace tavrel {

namespace {

// The delivery whose call-back runs on this thread, if any.
thread_local const DiscoveryDelivery* tlsDelivering = nullptr;

} // namespace

DiscoveryDelivery::DiscoveryDelivery(Callback callback, void* userData, std::shared_ptr<void> keepAlive)
    : _callback(callback), _userData(userData), _keepAlive(std::move(keepAlive))
{
}

bool DiscoveryDelivery::deliver(tavrel_netdevice_s* record)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_closed || _callback == nullptr)
            return false;
        ++_running;
    }
    struct Leave {
        DiscoveryDelivery& self;
        const DiscoveryDelivery* previous;
        ~Leave()
        {
            tlsDelivering = previous;
            {
                std::lock_guard<std::mutex> lock(self._mutex);
                --self._running;
            }
            self._idle.notify_all();
        }
    } leave{*this, tlsDelivering};
    tlsDelivering = this;
    _callback(record, _userData);
    return true;
}

void DiscoveryDelivery::close()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _closed = true;
}

bool DiscoveryDelivery::waitIdle(int waitMs)
{
    // A call-back that waits here (it stops discovery itself) is not waited
    // for, neither by itself nor by other call-backs waiting at the same time.
    const bool inside = tlsDelivering == this;
    std::unique_lock<std::mutex> lock(_mutex);
    if (inside) {
        ++_waitingInside;
        _idle.notify_all();
    }
    const bool idle =
        _idle.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return _running - _waitingInside <= 0; });
    if (inside)
        --_waitingInside;
    return idle;
}

} // namespace tavrel
