#include "src/com/KelConnection.h"

#include "src/com/io/KelConnectionIo.h"

namespace tavrel {

KelConnection* KelConnection::build(std::unique_ptr<KelConnectionIo> /*io*/)
{
    // The second family's protocol is not part of this build: no connection.
    return nullptr;
}

} // namespace tavrel
