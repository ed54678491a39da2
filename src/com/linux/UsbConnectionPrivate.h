// Private state of tavrel::UsbConnection.
#pragma once

#include <aio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

class Timeout;

/// One asynchronous transfer. It owns its control block, its data buffer and
/// the descriptor it runs on until the request has ended, so that a request
/// left running after a time-out never writes into memory or a descriptor
/// that has been handed back.
struct UsbRequest {
    UsbRequest() = default;
    ~UsbRequest();
    UsbRequest(const UsbRequest&) = delete;
    UsbRequest& operator=(const UsbRequest&) = delete;

    /// Makes room for `len` bytes and binds the request to `fd` (owned from now on).
    void prepare(int fd, size_t len);
    /// True when no request runs on the control block.
    bool ended();
    /// Collects the result of an ended request and closes the descriptor.
    void release();

    aiocb cb{};
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    int fd = -1;
    bool running = false;
    std::string path;
};

class UsbConnectionPrivate {
public:
    UsbConnectionPrivate() = default;
    ~UsbConnectionPrivate();

    /// Opens `lpPath` with `flags` until the deadline: a descriptor, -1, or
    /// -63 when the node is gone while the print queue is printing.
    int open(int flags, Timeout* deadline);

    /// A request ready for `fd` and `len` bytes (reusing the spare one).
    std::unique_ptr<UsbRequest> request(int fd, size_t len);
    /// Hands back a request after its operation: released and kept as the
    /// spare when it has ended, else parked until it does.
    void retire(std::unique_ptr<UsbRequest> req);
    /// Releases every parked request that has ended since.
    void reap();

    std::string lpPath;
    std::string queueName;
    bool busy = false;

    int lastErrno = 0; // of the last failed open attempt
    std::vector<std::unique_ptr<UsbRequest>> parked;
    std::unique_ptr<UsbRequest> spare;
};

} // namespace tavrel
