// The connection of the second printer family (binary framed protocol).
#pragma once

#include "src/com/Connection.h"

#include <memory>

namespace tavrel {

class KelConnectionIo;

class KelConnection : public Connection {
public:
    /// A new connection owning the transport; null for a null transport.
    static KelConnection* build(std::unique_ptr<KelConnectionIo> io);
};

} // namespace tavrel
