// Private state of tavrel::UsbConnection.
#pragma once

#include "src/com/linux/UsbRequest.h"

#include <cstddef>
#include <memory>
#include <string>

namespace tavrel {

class Timeout;

class UsbConnectionPrivate {
public:
    UsbConnectionPrivate() = default;
    ~UsbConnectionPrivate();

    /// Opens `lpPath` with `flags` until the deadline: a descriptor, -1, or
    /// -63 when the node is gone while the print queue is printing; -7 when
    /// the deadline was spent before a first attempt.
    int open(int flags, Timeout* deadline);

    /// A request ready for `fd` (owned by it) and `len` bytes.
    std::unique_ptr<UsbRequest> request(int fd, size_t len);

    std::string lpPath;
    std::string queueName;
    bool busy = false;

    int lastErrno = 0;   // of the last failed open attempt
    std::string refusal; // why the node was refused unopened, or ""
    UsbRequestPool requests;
};

} // namespace tavrel
