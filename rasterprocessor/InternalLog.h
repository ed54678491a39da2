// The raster processor's own log switch.
#pragma once

namespace tavprn {

class InternalLog {
public:
    InternalLog() = delete;

    static void enable();
    static void disable();
    /// Whether the log was switched on (false until `enable`).
    static bool isEnabled();
};

} // namespace tavprn
