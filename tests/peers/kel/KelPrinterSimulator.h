// A simulated printer of the second family on loopback TCP: 127.0.0.1, an
// ephemeral (or given) port, one thread per connection, one exchange per
// connection. The printer keeps its blocks across connections.
//
// A request is a 6-byte header (0x1C, code, big-endian length) and, for the
// writes 'g', 'm', 'o' and the command frames 'P', `length` payload bytes; a
// reservation frame '=' carries one byte; the block reads carry none. A read
// is answered with a header and the block (the length asked for when it is 1
// to the block's size, else the whole block); a write with a bare header of
// its code, the block being replaced by the payload; a command frame with
// 1C 50 00 00 00 00; a reservation with 1C 3D 00 00 00 01 and 02 (reserved) or
// 01 (released). The printer then closes the connection.
#pragma once

#include "peers/common/LoopbackServer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kelsim {

/// The six bytes that start every reply: 0x1C, `code` and `length` big-endian.
std::string replyHeader(char code, uint32_t length);
/// The length a reply's header announces; the reply holds six bytes at least.
uint32_t announcedLength(const std::string& reply);

/// One request as the printer received it.
struct Request {
    char code = 0;
    uint32_t length = 0;
    std::string payload;
};

/// A fault the printer shows on the requests of one code.
struct Fault {
    enum Kind {
        WrongCode,         ///< the reply carries the code `value`
        ShortBlock,        ///< a read reply sends `value` bytes fewer than it announces
        LongAnnouncement,  ///< a read reply announces `value` bytes (and sends the block)
        ReservationByte,   ///< a reservation reply ends with the byte `value`
        CloseWithoutReply, ///< the printer closes without answering
        Silence,           ///< the printer holds the connection `value` ms without answering
    };
    Kind kind = WrongCode;
    /// The request code it applies to (0: every request).
    char code = 0;
    uint32_t value = 0;
    /// How many requests it applies to (-1: all).
    int times = -1;
};

class KelPrinterSimulator {
public:
    /// Block sizes of the read codes.
    static constexpr std::size_t kStatusSize = 60;
    static constexpr std::size_t kSenseSize = 22;
    static constexpr std::size_t kSystemSize = 52;
    static constexpr std::size_t kServiceSize = 10;
    static constexpr std::size_t kUserSetSize = 24;
    static constexpr std::size_t kRibbonFilmCardSize = 11;

    /// Starts listening on 127.0.0.1:`port` (0: an ephemeral port).
    explicit KelPrinterSimulator(uint16_t port = 0);
    ~KelPrinterSimulator();
    KelPrinterSimulator(const KelPrinterSimulator&) = delete;
    KelPrinterSimulator& operator=(const KelPrinterSimulator&) = delete;

    uint16_t port() const { return _server.port(); }
    /// "socket://127.0.0.1:<port>" followed by `query` (e.g. "?type=kelvora").
    std::string uri(const std::string& query = "") const;

    /// The block of a read code ('T', 'S', 'Y', 'h', 'n', 'p').
    std::string block(char code) const;
    void setBlock(char code, const std::string& bytes);
    unsigned char byte(char code, std::size_t index) const;
    void setByte(char code, std::size_t index, unsigned char value);

    void addFault(const Fault& fault);
    void clearFaults();

    /// Rewrites every reply before it is sent: gets the request and the
    /// reply the printer would send (faults applied), returns the bytes to
    /// send instead. An empty hook (the default) sends the reply unchanged.
    using ReplyHook = std::function<std::string(const Request& request, const std::string& reply)>;
    void setReplyHook(ReplyHook hook);

    /// After a reset frame the printer goes down for this long (listener
    /// closed; -1: it stays up), then comes back ready (MRDY set, MBSY clear)
    /// unless `readyAfterReset` is off, in which case it stays busy.
    void setResetBehaviour(int downMs, bool readyAfterReset);

    /// Requests received so far, in order.
    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    void clearRequests();
    /// Connections accepted so far.
    int connections() const { return _server.connections(); }

    void down() { _server.down(); }
    void up() { _server.up(); }
    void stop() { _server.stop(); }

private:
    void serve(int fd);
    bool takeFault(char code, Fault::Kind kind, uint32_t* value);
    std::string reply(const Request& request, bool* reset);

    mutable std::mutex _stateMutex; // blocks, faults, requests
    std::map<char, std::string> _blocks;
    std::vector<Fault> _faults;
    std::vector<Request> _requests;
    ReplyHook _replyHook;
    int _resetDownMs = 200;
    bool _readyAfterReset = true;
    tavtest::LoopbackServer _server; // last: its threads use the members above
};

} // namespace kelsim
