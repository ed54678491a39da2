// The card scanner of a printer.
#pragma once

#include <string>

namespace tavrel {

class Connection;

class ScanSession {
public:
    /// Makes the scan session of a connection, or null.
    using Builder = ScanSession* (*)(Connection* connection);

    ScanSession() = default;
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;
    virtual ~ScanSession();

    virtual std::string firmwareVersion() const = 0;

    /// A new scan session for a printer with a card scanner, owned by the
    /// caller; null when there is none.
    static ScanSession* build(Connection* connection);
    /// Replaces the factory (null restores the library's own); answers the
    /// previous one. For tests that need a session of their own making.
    static Builder setBuilder(Builder builder);
};

} // namespace tavrel
