// The hand-over of discovery records to the call-back given to
// Discovery::start, shared by the connection factory and every connection it
// creates. Once closed, no call-back starts any more, and closing waits for
// the call-backs already running, so that a caller whose stop has returned is
// never called again.
#pragma once

#include "tavrel/tavrel_discovery.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tavrel {

class DiscoveryDelivery {
public:
    using Callback = void (*)(tavrel_netdevice_s*, void*);

    /// `keepAlive` is held as long as a connection may still use `userData`.
    DiscoveryDelivery(Callback callback, void* userData, std::shared_ptr<void> keepAlive = nullptr);
    DiscoveryDelivery(const DiscoveryDelivery&) = delete;
    DiscoveryDelivery& operator=(const DiscoveryDelivery&) = delete;

    /// Calls the call-back with the record unless closed; false when dropped.
    bool deliver(tavrel_netdevice_s* record);

    /// From now on records are dropped.
    void close();

    /// Waits until no call-back runs any more, at most `waitMs`; call-backs
    /// that wait here themselves (they stop discovery from inside their call)
    /// are not waited for. False when call-backs were still running at the
    /// end of the wait.
    bool waitIdle(int waitMs);

private:
    const Callback _callback;
    void* const _userData;
    const std::shared_ptr<void> _keepAlive;
    std::mutex _mutex;
    std::condition_variable _idle;
    bool _closed = false;
    int _running = 0;       ///< call-backs running
    int _waitingInside = 0; ///< of those, call-backs waiting in waitIdle
};

} // namespace tavrel
