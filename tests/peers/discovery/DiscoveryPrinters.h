// Simulated printers that answer the network discovery query: they listen on
// the multicast group 224.84.65.86, UDP port 9100, joined on loopback, and for
// every query connect back to the sender's address, TCP port 9100, once per
// scripted answer. A record answer is sent in one write, then the connection
// is closed; nothing is ever read from it. Runs only inside a private network
// namespace (tavtest::runInNetNamespace). Scripted answers also cover empty,
// silent and late printers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavtest {

/// What one simulated printer does with its call-back connection.
struct DiscoveryAnswer {
    enum class Kind {
        Record,  ///< sends `bytes` in one write and closes
        Empty,   ///< closes without sending
        Silent,  ///< sends nothing and holds the connection open until the printers are destroyed
        Delayed, ///< connects at once, sends `bytes` `delayMs` later in one write and closes
    };
    Kind kind = Kind::Record;
    std::vector<std::uint8_t> bytes;
    int delayMs = 0;

    static DiscoveryAnswer record(std::vector<std::uint8_t> bytes) { return {Kind::Record, std::move(bytes)}; }
    static DiscoveryAnswer empty() { return {Kind::Empty, {}}; }
    static DiscoveryAnswer silent() { return {Kind::Silent, {}}; }
    static DiscoveryAnswer delayed(std::vector<std::uint8_t> bytes, int ms)
    {
        return {Kind::Delayed, std::move(bytes), ms};
    }
};

/// One query as the printers received it.
struct DiscoveryQuery {
    std::vector<std::uint8_t> payload;
    std::string sourceAddress;
    int sourcePort = 0;
    int ttl = -1; ///< the datagram's time-to-live, -1 when not reported
};

/// Builders of reply records.
namespace discoveryrecord {

std::vector<std::uint8_t> twoByteInt(int value);
std::vector<std::uint8_t> oneByteInt(int value);
/// A text field: L = the text's length + 1, the text and its NUL.
std::vector<std::uint8_t> text(const std::string& value);
std::vector<std::uint8_t> ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
std::vector<std::uint8_t> boolean(std::uint8_t value);
std::vector<std::uint8_t> join(const std::vector<std::vector<std::uint8_t>>& fields);
/// A well-formed record: version 1, or version 2 with `value8`.
std::vector<std::uint8_t> make(int version, int value16, const std::string& text1, const std::string& text2,
                               const std::string& text3, const std::string& ip, bool flag, int value8 = 0);

} // namespace discoveryrecord

class DiscoveryPrinters {
public:
    explicit DiscoveryPrinters(std::vector<DiscoveryAnswer> answers);
    ~DiscoveryPrinters();
    DiscoveryPrinters(const DiscoveryPrinters&) = delete;
    DiscoveryPrinters& operator=(const DiscoveryPrinters&) = delete;

    /// Joins the group and starts listening; false outside a private network
    /// namespace or when the group cannot be joined.
    bool start();

    std::vector<DiscoveryQuery> queries() const;
    /// Waits until `count` queries have been answered, at most `ms`.
    bool waitForAnswered(std::size_t count, int ms) const;
    /// Call-back connections that could not be made.
    int failedConnections() const { return _failed.load(); }
    /// Delayed answers whose bytes have been sent (or tried) so far.
    std::size_t delayedSent() const;
    /// Waits until `count` delayed answers have been sent, at most `ms`.
    bool waitForDelayedSent(std::size_t count, int ms) const;

private:
    void serve();
    void answer(const DiscoveryQuery& query);
    void sendDue();
    int nextDueMs() const;

    std::vector<DiscoveryAnswer> _answers;
    int _udp = -1;
    int _wake[2] = {-1, -1};
    std::thread _thread;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<DiscoveryQuery> _queries;
    std::size_t _answered = 0;
    std::size_t _delayedSent = 0;
    std::vector<int> _held;
    struct Pending {
        int fd;
        std::vector<std::uint8_t> bytes;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<Pending> _pending; // delayed answers, sent by the serving thread

    std::atomic<int> _failed{0};
};

} // namespace tavtest
