// The second printer family's raw byte transport.
#pragma once

#include "src/com/io/ConnectionIo.h"

#include <string>

namespace tavrel {

class KelConnectionIo : public ConnectionIo {
public:
    using ConnectionIo::ConnectionIo;

    /// A new transport for a "socket://" or "usb://" URI, owned by the caller;
    /// null for any other URI.
    static KelConnectionIo* build(const std::string& uri);
};

} // namespace tavrel
