/*
 * Keeps asynchronous transfers, with their buffers and owned descriptors, alive until the kernel
 * has finished with them. A transport takes a request from its pool, which reuses a single spare,
 * and retires it afterwards: an ended request is released and becomes the spare, and a running one
 * is parked. reap releases parked requests that have ended since. drain cancels the rest, waits,
 * and moves the survivors into a process-wide list that is never freed. All system calls go
 * through UsbSystem::get().
 */
#include "src/com/linux/UsbRequest.h"

#include "src/com/linux/UsbSystem.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tavrel {

namespace {

// Requests that never ended, even after the wait of a transport being
// destroyed: their memory and descriptors stay with them for good.
std::mutex g_abandonedMutex;
// Allocated on first use and never deleted, so the kept requests also outlive static destruction.
std::vector<std::unique_ptr<UsbRequest>>* g_abandoned = nullptr;

void abandon(std::unique_ptr<UsbRequest> req)
{
    // The lock is held only to keep a request, and across a fork: a child
    // finds it free.
    static const bool forkSafe = ::pthread_atfork([] { g_abandonedMutex.lock(); }, [] { g_abandonedMutex.unlock(); },
                                                  [] { g_abandonedMutex.unlock(); }) == 0;
    (void)forkSafe;
    // The pthread_atfork handlers are registered once, by the first call; the prepare handler
    // locks and both other handlers unlock.
    const std::lock_guard<std::mutex> lock(g_abandonedMutex);
    if (!g_abandoned)
        g_abandoned = new std::vector<std::unique_ptr<UsbRequest>>();
    g_abandoned->push_back(std::move(req));
}

} // namespace

// ---------------------------------------------------------------------------
// UsbRequest

UsbRequest::~UsbRequest()
{
    if (fd >= 0)
        UsbSystem::get().close(fd);
}

void UsbRequest::prepare(int descriptor, size_t len, bool own)
{
    // A zero-length request still gets a one-byte buffer, so aio_buf is never null. The buffer
    // only grows: a 512-byte request followed by a 100-byte one keeps the 512-byte buffer.
    const size_t needed = len ? len : 1;
    if (capacity < needed) {
        data.reset(new char[needed]);
        capacity = needed;
    }
    // A descriptor that is not owned is stored as -1, so release and the destructor leave the
    // caller's descriptor open.
    fd = own ? descriptor : -1;
    running = false;
    // Zeroing clears every field of the previous transfer, including aio_offset, before the new
    // binding is set.
    std::memset(&cb, 0, sizeof cb);
    cb.aio_fildes = descriptor;
    cb.aio_buf = data.get();
    cb.aio_nbytes = len;
}

bool UsbRequest::ended() const
{
    // A request never started counts as ended without asking the kernel; otherwise any status but
    // EINPROGRESS (done, failed or cancelled) counts as ended.
    return !running || UsbSystem::get().aioError(&cb) != EINPROGRESS;
}

void UsbRequest::release()
{
    UsbSystem& sys = UsbSystem::get();
    if (running) {
        sys.aioReturn(&cb);
        running = false;
    }
    if (fd >= 0) {
        sys.close(fd);
        fd = -1;
    }
}

// ---------------------------------------------------------------------------
// UsbRequestPool

std::unique_ptr<UsbRequest> UsbRequestPool::take(int fd, size_t len, bool own)
{
    // Moving the spare out means that two takes before a retire get separate requests.
    std::unique_ptr<UsbRequest> req = spare_ ? std::move(spare_) : std::make_unique<UsbRequest>();
    req->prepare(fd, len, own);
    return req;
}

void UsbRequestPool::retire(std::unique_ptr<UsbRequest> req)
{
    if (req->ended()) {
        req->release();
        spare_ = std::move(req);
    } else {
        park(std::move(req));
    }
}

void UsbRequestPool::park(std::unique_ptr<UsbRequest> req)
{
    parked_.push_back(std::move(req));
}

void UsbRequestPool::reap()
{
    for (auto it = parked_.begin(); it != parked_.end();) {
        if ((*it)->ended()) {
            (*it)->release();
            it = parked_.erase(it);
        } else {
            ++it;
        }
    }
}

void UsbRequestPool::drain(int waitMs, int64_t pauseUs, const std::function<void(const UsbRequest&, long)>& leftRunning)
{
    if (parked_.empty())
        return;
    UsbSystem& sys = UsbSystem::get();
    for (auto& req : parked_) {
        // The result of aio_cancel is not checked: the loop below polls ended() either way.
        if (!req->ended())
            sys.aioCancel(req->fd, &req->cb);
    }
    const UsbSysDeadline deadline(waitMs);
    for (;;) {
        // Reaping before the deadline test releases a request that ends just as the deadline
        // passes.
        reap();
        if (parked_.empty() || deadline.remainingMs() <= 0)
            break;
        sys.sleepUs(pauseUs);
    }
    for (auto& req : parked_) {
        leftRunning(*req, static_cast<long>(deadline.elapsedMs()));
        abandon(std::move(req));
    }
    parked_.clear();
}

} // namespace tavrel
