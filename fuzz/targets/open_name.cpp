// A printer name or URI as the open functions read it: whether it is a URI,
// which way it is opened (print queue, either family, asking the printer, or
// refused), and the model and status switch its query gives the main
// family's transports.
#include "fuzz/FuzzTarget.h"
#include "src/com/Connection.h"
#include "src/com/Device.h"
#include "src/com/io/TavConnectionIo.h"

#include <string>

using tavrel::Connection;
using tavrel::Device;
using tavrel::TavConnectionIo;
using Route = Connection::OpenRoute;

namespace {

/// A scheme of lower-case letters, "://", then at least one character and no line break.
bool looksLikeUri(const std::string& name)
{
    std::size_t i = 0;
    while (i < name.size() && name[i] >= 'a' && name[i] <= 'z')
        ++i;
    return i > 0 && name.compare(i, 3, "://") == 0 && i + 3 < name.size() &&
           name.find_first_of("\r\n", i + 3) == std::string::npos;
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    const bool uri = Connection::nameIsUri(name);
    FUZZ_CHECK_EQ(uri, looksLikeUri(name));

    const Route route = Connection::routeOf(name, TAVREL_OPEN_MODE_DEFAULT);
    FUZZ_CHECK_EQ(route == Route::Queue, !uri);
    const Route supervised = Connection::routeOf(name, TAVREL_OPEN_MODE_SUPERVISED);
    FUZZ_CHECK(supervised == (uri ? Route::Refused : Route::Queue));
    if (uri) {
        const std::string scheme = name.substr(0, name.find(':'));
        if (scheme == "http" || scheme == "https")
            FUZZ_CHECK(route == Route::Refused);
        if ((scheme == "model" || scheme == "secure") && route != Route::Refused)
            FUZZ_CHECK(route == Route::MainFamily);
    }

    // The model a main-family transport takes from the query is one of the
    // catalogue's, or none.
    const TavConnectionIo::UriOptions options = TavConnectionIo::readUriOptions(name);
    if (options.model != TAVREL_MODEL_INVALID)
        FUZZ_CHECK(Device::findMark(options.model) != TAVREL_MARK_INVALID);

    // The model transport names its model after the scheme.
    const tavrel_model_e model = Device::findModel(name, 0);
    if (model != TAVREL_MODEL_INVALID)
        FUZZ_CHECK(Device::findMark(model) != TAVREL_MARK_INVALID);
}
