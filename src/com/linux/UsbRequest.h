// Asynchronous USB transfers that own their memory, and the pool of them a
// USB transport keeps between operations.
#pragma once

#include <aio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

/// One asynchronous transfer. It owns its control block and its data buffer
/// (and, when asked, the descriptor it runs on) until the request has ended,
/// so that a request left running after a time-out never writes into memory
/// or a descriptor that has been handed back.
struct UsbRequest {
    UsbRequest() = default;
    ~UsbRequest();
    UsbRequest(const UsbRequest&) = delete;
    UsbRequest& operator=(const UsbRequest&) = delete;

    /// Makes room for `len` bytes and binds the request to `descriptor`,
    /// owned from now on (closed once the request has ended) when `own`.
    void prepare(int descriptor, size_t len, bool own);
    /// True when no request runs on the control block.
    bool ended() const;
    /// Collects the result of an ended request and closes an owned descriptor.
    void release();

    aiocb cb{};
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    /// The owned descriptor, or -1.
    int fd = -1;
    bool running = false;
    std::string path;
};

/// The requests of one transport: a spare one reused by the next transfer,
/// and those left running after a time-out, parked until they end.
class UsbRequestPool {
public:
    /// A request ready for `fd` and `len` bytes (reusing the spare one).
    std::unique_ptr<UsbRequest> take(int fd, size_t len, bool own);
    /// Hands back a request after its operation: released and kept as the
    /// spare when it has ended, else parked until it does.
    void retire(std::unique_ptr<UsbRequest> req);
    /// Parks a request still running until it ends.
    void park(std::unique_ptr<UsbRequest> req);
    /// Releases every parked request that has ended since.
    void reap();
    /// Requests parked and not ended when last reaped.
    size_t parkedCount() const { return parked_.size(); }
    /// Cancels the parked requests and waits up to `waitMs` for them to end,
    /// polling every `pauseUs`. Those still running are passed to
    /// `leftRunning` with the time waited, then kept allocated for good.
    void drain(int waitMs, int64_t pauseUs, const std::function<void(const UsbRequest&, long)>& leftRunning);

private:
    std::vector<std::unique_ptr<UsbRequest>> parked_;
    std::unique_ptr<UsbRequest> spare_;
};

} // namespace tavrel
