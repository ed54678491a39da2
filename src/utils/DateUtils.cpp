/*
 * Writes a seconds-since-epoch count as UTC text; counts outside 0..kMaxUtcSeconds, or a throwing
 * formatter, give an empty string.
 */
#include "src/utils/DateUtils.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

namespace tavrel::date {

std::string formatUtcSeconds(int64_t seconds)
{
    if (seconds < 0 || seconds > kMaxUtcSeconds)
        return std::string();
    try {
        // Timestamps count microseconds: resolution() scales 1 second to 1000000.
        const Poco::Timestamp at(static_cast<Poco::Timestamp::TimeVal>(seconds) * Poco::Timestamp::resolution());
        // The formatter's "UTC" differential makes %Z write "GMT".
        return Poco::DateTimeFormatter::format(at, "%Y-%m-%dT%H:%M:%S %Z", Poco::DateTimeFormatter::UTC);
    } catch (...) {
        return std::string();
    }
}

} // namespace tavrel::date
