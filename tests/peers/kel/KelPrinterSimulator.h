// A simulated printer of the second family on loopback TCP: 127.0.0.1, an
// ephemeral (or given) port, one thread per connection, one exchange per
// connection. The printer keeps its blocks across connections.
//
// A request is a 6-byte header (0x1C, code, big-endian length) and, for the
// writes 'g', 'm', 'o', the command frames 'P' and the test-card frames 'x',
// `length` payload bytes (up to kMaxPayload: a panel's transfer frame carries
// 2,662,426); a reservation frame '=' carries one byte; the block reads carry
// none. A read is answered with a header and the block (the length asked for
// when it is 1 to the block's size, else the whole block); a write with a
// bare header of its code, the block being replaced by the payload; a command
// frame with 1C 50 00 00 00 00, a test card with 1C 78 00 00 00 00; a
// reservation with 1C 3D 00 00 00 01 and 02 (reserved) or 01 (released). The
// printer then closes the connection.
//
// A status script (setStatusScript) plays byte 0 of the status block 'T'
// (IRDY, MPRT, MERR) and byte 41 through a job; its changes are worked out
// at each read of 'T'.
#pragma once

#include "peers/common/LoopbackServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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
        CutBlock,          ///< a read reply announces and sends only `value` bytes of the block (0: a bare header)
        ShortAnswer,       ///< any other reply loses its last `value` bytes
        LongAnswer,        ///< any other reply announces `value` payload bytes (and sends none)
        ReservationByte,   ///< a reservation reply ends with the byte `value`
        CloseWithoutReply, ///< the printer closes without answering
        Silence,           ///< the printer holds the connection `value` ms without answering
        Late,              ///< the reply goes out whole, `value` ms late
        Reset,             ///< the printer resets the connection (RST) without answering
        PayloadAnswer,     ///< any other reply announces `value` payload bytes and sends them
    };
    Kind kind = WrongCode;
    /// The request code it applies to (0: every request).
    char code = 0;
    uint32_t value = 0;
    /// How many requests it applies to (-1: all).
    int times = -1;
    /// Requests of its code let through before it applies (a restore's
    /// exchanges after those of the job).
    int skip = 0;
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
    /// The longest payload read; a longer frame is cut to it.
    static constexpr uint32_t kMaxPayload = 8u << 20;

    /// Bits of byte 0 of the status block 'T'.
    static constexpr unsigned char kMrdy = 0x01, kMbsy = 0x02, kMerr = 0x04, kMprt = 0x08, kIrdy = 0x10,
                                   kIbsy = 0x20;

    /// How the status block 'T' moves through a job. Reads of 'T' are counted
    /// from setStatusScript(); times run from the frame that starts printing.
    struct StatusScript {
        /// IRDY stays clear for this many reads, then rises (-1: never).
        int irdyAfterReads = 0;
        /// A 'P' frame whose payload starts 1B 3E (start printing) sets MPRT
        /// for this long (-1: MPRT never clears; 0: it is never set).
        int printingMs = 0;
        /// MERR rises at this read and stays (0: the first read; -1: never).
        int errorAtRead = -1;
        /// Byte 41 takes this value when printing ends (1: a card must be
        /// inserted, 2: taken out; -1: unchanged).
        int byte41AfterPrinting = -1;
    };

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

    /// Replaces the script (and its counts); an all-default script leaves
    /// byte 0 as it is but for IRDY, set at the first read.
    void setStatusScript(const StatusScript& script);
    /// Reads of 'T' since the script was set.
    int statusReads() const;

    void addFault(const Fault& fault);
    void clearFaults();

    /// On: the printer is held by one reservation at a time, and a
    /// reservation frame that comes while one is held is refused (data byte
    /// 1). Off (the default): every reservation frame is granted.
    void setHoldsOneReservation(bool on);
    /// Whether the printer is reserved: the last reservation granted was not
    /// released since.
    bool reserved() const;

    /// Rewrites every reply before it is sent: gets the request and the
    /// reply the printer would send (faults applied), returns the bytes to
    /// send instead. An empty hook (the default) sends the reply unchanged.
    using ReplyHook = std::function<std::string(const Request& request, const std::string& reply)>;
    void setReplyHook(ReplyHook hook);

    /// After a reset frame (a 'P' frame of ESC @ '2': the hard and the soft
    /// reset, not the card's ESC @ '1') the printer goes down for this long (listener
    /// closed; -1: it stays up), then comes back ready (MRDY set, MBSY clear)
    /// unless `readyAfterReset` is off, in which case it stays busy.
    void setResetBehaviour(int downMs, bool readyAfterReset);

    /// From the first request of `code` on (that one included, or with
    /// `fromNext` the one after it), every reply goes out one byte every
    /// `msPerByte` (0: all at once again).
    void dripFrom(char code, int msPerByte, bool fromNext = false);

    /// Requests received so far, in order.
    std::vector<Request> requests() const;
    /// Keeps at most `bytes` of each payload in the record (the announced
    /// length stays): for long jobs that only the frames' codes matter to.
    void setRecordedPayload(std::size_t bytes);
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
    void playStatusScript();

    mutable std::mutex _stateMutex; // blocks, faults, requests
    std::map<char, std::string> _blocks;
    std::vector<Fault> _faults;
    std::vector<Request> _requests;
    std::size_t _recordedPayload = SIZE_MAX;
    ReplyHook _replyHook;
    std::optional<StatusScript> _script;
    int _statusReads = 0;
    std::optional<std::chrono::steady_clock::time_point> _printingSince;
    char _dripCode = 0;
    int _dripMs = 0;
    bool _dripFromNext = false;
    bool _dripSeen = false; // the request of _dripCode came
    bool _oneReservation = false;
    bool _reserved = false;
    int _resetDownMs = 200;
    bool _readyAfterReset = true;
    tavtest::LoopbackServer _server; // last: its threads use the members above
};

} // namespace kelsim
