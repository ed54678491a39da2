// General utilities of the library.
#pragma once

#include <string>

namespace tavrel {

class Utils {
public:
    /// Name of a return code; "TAVREL_RC_EUDEFINED(<value>)" for any other value.
    static std::string rcCodeToString(int code);
};

} // namespace tavrel
