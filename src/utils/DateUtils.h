// Dates that printers report as counts of seconds since 1970-01-01 00:00:00
// UTC, written as text in universal time.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel::date {

/// The latest instant the text form can write: 9999-12-31T23:59:59.
inline constexpr int64_t kMaxUtcSeconds = 253402300799;

/// `seconds` since the epoch formatted in UTC as "%Y-%m-%dT%H:%M:%S %Z",
/// whose zone designator is "GMT" ("1970-01-01T00:00:00 GMT" for 0). Empty
/// for a negative count or one past `kMaxUtcSeconds`.
std::string formatUtcSeconds(int64_t seconds);

} // namespace tavrel::date
