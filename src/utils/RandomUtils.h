// Random numbers for printer session ids and back-off delays.
#pragma once

namespace tavrel {

class RandomUtils {
public:
    RandomUtils() = delete;

    /// A uniformly distributed integer in [min, max] (bounds given in the
    /// wrong order are swapped). Safe to call from several threads.
    static int randomRange(int min, int max);
    /// A random printer session id in [11, 65535].
    static int randomSid();
};

} // namespace tavrel
