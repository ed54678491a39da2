/*
 * Simulates one printer on loopback, one exchange per connection: serve() reads a 6-byte header
 * and its payload, records the request and takes the connection-level faults, then reply() builds
 * the answer from the shared blocks, the status script, the reservation state and the reply
 * faults. The answer may be rewritten by the hook, is sent whole or dripped, and the sending side
 * is shut down and drained before the close. All state lives behind _stateMutex and outlasts
 * connections, and a reset frame takes the listener down and up again once its connection is
 * closed.
 */
#include "peers/kel/KelPrinterSimulator.h"
#include "support/Elapsed.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kelsim {

// Each cast keeps the low byte of the shifted length, so a length of 0x01020304 gives 1C, code, 01
// 02 03 04.
std::string replyHeader(char code, uint32_t length)
{
    return std::string{'\x1c',
                       code,
                       static_cast<char>(length >> 24),
                       static_cast<char>(length >> 16),
                       static_cast<char>(length >> 8),
                       static_cast<char>(length)};
}

uint32_t announcedLength(const std::string& reply)
{
    const auto* u = reinterpret_cast<const unsigned char*>(reply.data());
    // Bytes 2 to 5 are read big-endian, so the caller must pass a reply of at least six bytes.
    return (uint32_t{u[2]} << 24) | (uint32_t{u[3]} << 16) | (uint32_t{u[4]} << 8) | uint32_t{u[5]};
}

namespace {

// Poll slice, so the stopping flag and the limits are checked at least every 20 ms.
constexpr int kSliceMs = 20;
// Limit on the whole of one readExactly() call, not on each chunk.
constexpr int kRequestLimitMs = 60000;
// How long the drain after the reply waits for the client to close.
constexpr int kDrainLimitMs = 2000;
// Index of the status byte that the script sets when printing ends.
constexpr std::size_t kCardWaitByte = 41;

using Clock = std::chrono::steady_clock;

using tavtest::msSince;

uint32_t bigEndian32(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

/// The read code whose block a write code replaces.
char readCodeOf(char writeCode)
{
    switch (writeCode) {
    case 'g': return 'h';
    case 'm': return 'n';
    case 'o': return 'p';
    default: return 0;
    }
}

// Counting bytes that wrap modulo 256, e.g. pattern(3, 0x40) gives 40 41 42, so a test can tell
// which offset a byte came from.
std::string pattern(std::size_t size, unsigned char first)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(first + i);
    return s;
}

} // namespace

// Every block starts as a distinct counting pattern, and only byte 0 of 'T' (ready) and a few
// fixed fields are overwritten.
KelPrinterSimulator::KelPrinterSimulator(uint16_t port)
    : _server("KelPrinterSimulator", port, [this](int fd) { serve(fd); })
{
    std::string status = pattern(kStatusSize, 0x40);
    status[0] = static_cast<char>(kMrdy | kIrdy);
    status[41] = 0;
    std::string system = pattern(kSystemSize, 0x01);
    std::memcpy(&system[34], "V1.2", 4);
    std::memcpy(&system[38], "0345", 4);
    std::memcpy(&system[42], "KV123456", 8);
    std::string service = pattern(kServiceSize, 0x60);
    service[5] = 0;
    service[6] = 1;
    service[7] = 3;
    service[8] = 1;
    std::string userSet = pattern(kUserSetSize, 0x70);
    userSet[9] = 1;
    userSet[10] = 15;
    std::string ribbon = pattern(kRibbonFilmCardSize, 0x30);
    ribbon[5] = 3;
    ribbon[6] = 4;
    ribbon[10] = 1;
    _blocks = {{'T', status},  {'S', pattern(kSenseSize, 0x20)}, {'Y', system},
               {'h', service}, {'n', userSet},                   {'p', ribbon}};

    // The server comes up only after _blocks is filled, because its connection threads read the
    // blocks at once.
    _server.up();
}

KelPrinterSimulator::~KelPrinterSimulator()
{
    // Stops the server while the blocks, faults and requests its threads use are still alive.
    _server.stop();
}

std::string KelPrinterSimulator::uri(const std::string& query) const
{
    return "socket://127.0.0.1:" + std::to_string(_server.port()) + query;
}

std::string KelPrinterSimulator::block(char code) const
{
    // Returns a copy taken under the lock; an unknown code gives an empty string.
    const std::lock_guard<std::mutex> lock(_stateMutex);
    auto it = _blocks.find(code);
    return it == _blocks.end() ? std::string() : it->second;
}

void KelPrinterSimulator::setBlock(char code, const std::string& bytes)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _blocks[code] = bytes;
}

unsigned char KelPrinterSimulator::byte(char code, std::size_t index) const
{
    const std::string b = block(code);
    // Indexes outside the block read as 0.
    return index < b.size() ? static_cast<unsigned char>(b[index]) : 0;
}

void KelPrinterSimulator::setByte(char code, std::size_t index, unsigned char value)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    // operator[] creates an empty block for an unknown code, and the index check then leaves it
    // empty.
    std::string& b = _blocks[code];
    if (index < b.size())
        b[index] = static_cast<char>(value);
}

void KelPrinterSimulator::setStatusScript(const StatusScript& script)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    // The read count and the printing start are reset too, so a new script counts its reads from
    // one.
    _script = script;
    _statusReads = 0;
    _printingSince.reset();
}

int KelPrinterSimulator::statusReads() const
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    return _statusReads;
}

void KelPrinterSimulator::playStatusScript()
{
    // Called from reply() with _stateMutex held; reads are counted even when no script is set.
    ++_statusReads;
    if (!_script)
        return;
    const StatusScript& s = *_script;
    std::string& b = _blocks['T'];
    auto flag = [&](unsigned char bit, bool on) {
        b[0] = static_cast<char>(on ? (b[0] | bit) : (b[0] & ~bit));
    };
    // With irdyAfterReads 2, reads 1 and 2 clear IRDY and read 3 sets it; with -1 every read
    // clears it.
    flag(kIrdy, s.irdyAfterReads >= 0 && _statusReads > s.irdyAfterReads);
    // MERR is only ever set here, so once risen it stays until the block is rewritten.
    if (s.errorAtRead >= 0 && _statusReads > s.errorAtRead)
        flag(kMerr, true);
    if (_printingSince) {
        // A negative printingMs keeps MPRT up for good; otherwise the first read after it has
        // elapsed clears MPRT.
        const bool printing = s.printingMs < 0 || msSince(*_printingSince) < s.printingMs;
        flag(kMprt, printing);
        if (!printing) {
            // Clearing the start makes the byte 41 change happen once per print.
            _printingSince.reset();
            if (s.byte41AfterPrinting >= 0)
                b[kCardWaitByte] = static_cast<char>(s.byte41AfterPrinting);
        }
    }
}

void KelPrinterSimulator::addFault(const Fault& fault)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _faults.push_back(fault);
}

void KelPrinterSimulator::clearFaults()
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _faults.clear();
}

void KelPrinterSimulator::setHoldsOneReservation(bool on)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _oneReservation = on;
}

bool KelPrinterSimulator::reserved() const
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    return _reserved;
}

void KelPrinterSimulator::setReplyHook(ReplyHook hook)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _replyHook = std::move(hook);
}

void KelPrinterSimulator::dripFrom(char code, int msPerByte, bool fromNext)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _dripCode = code;
    _dripMs = msPerByte;
    _dripFromNext = fromNext;
    _dripSeen = false;
}

void KelPrinterSimulator::setResetBehaviour(int downMs, bool readyAfterReset)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _resetDownMs = downMs;
    _readyAfterReset = readyAfterReset;
}

std::vector<Request> KelPrinterSimulator::requests() const
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    return _requests;
}

std::size_t KelPrinterSimulator::requestCount() const
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    return _requests.size();
}

void KelPrinterSimulator::setRecordedPayload(std::size_t bytes)
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _recordedPayload = bytes;
}

void KelPrinterSimulator::clearRequests()
{
    const std::lock_guard<std::mutex> lock(_stateMutex);
    _requests.clear();
}

bool KelPrinterSimulator::takeFault(char code, Fault::Kind kind, uint32_t* value)
{
    // The caller holds _stateMutex. Faults are tried in insertion order, and code 0 matches every
    // request; a fault whose count has reached 0 no longer matches.
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        if (it->kind != kind || (it->code != 0 && it->code != code) || it->times == 0)
            continue;
        // A pending skip consumes this request and ends the search, so no later fault applies to
        // it.
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        *value = it->value;
        // A count of -1 never runs out; with times 2 the fault fires twice and is removed on the
        // second. Returning right after the erase keeps the iterator from being used again.
        if (it->times > 0 && --it->times == 0)
            _faults.erase(it);
        return true;
    }
    return false;
}

std::string KelPrinterSimulator::reply(const Request& request, bool* reset)
{
    // Holds the lock for the whole reply, and the status script is played inside it.
    const std::lock_guard<std::mutex> lock(_stateMutex);
    *reset = false;
    uint32_t value = 0;
    std::string out;
    switch (request.code) {
    case 'T':
    case 'S':
    case 'Y':
    case 'h':
    case 'n':
    case 'p': {
        if (request.code == 'T')
            playStatusScript();
        const std::string& b = _blocks[request.code];
        // With a 60-byte block, a length of 10 sends 10, while a length of 0 or 100 sends all 60.
        std::size_t n = request.length >= 1 && request.length <= b.size() ? request.length : b.size();
        // Fault order matters: CutBlock shrinks both the announced and the sent length,
        // LongAnnouncement changes only the header, and ShortBlock then trims only the bytes sent;
        // e.g. n 60 with ShortBlock 5 announces 60 and sends 55.
        if (takeFault(request.code, Fault::CutBlock, &value))
            n = std::min<std::size_t>(n, value);
        uint32_t announced = static_cast<uint32_t>(n);
        if (takeFault(request.code, Fault::LongAnnouncement, &value))
            announced = value;
        if (takeFault(request.code, Fault::ShortBlock, &value))
            n = value < n ? n - value : 0;
        out = replyHeader(request.code, announced) + b.substr(0, n);
        break;
    }
    case 'g':
    case 'm':
    case 'o': {
        std::string& b = _blocks[readCodeOf(request.code)];
        // A payload of another size leaves the block unchanged, but the write is still answered
        // with a bare header.
        if (request.payload.size() == b.size())
            b = request.payload;
        out = replyHeader(request.code, 0);
        break;
    }
    case 'P':
        out = replyHeader('P', 0);
        // ESC @ '2' resets the printer; ESC @ '1' starts a card and leaves it up.
        if (request.payload.size() >= 3 && request.payload.compare(0, 3, "\x1b@2") == 0) {
            *reset = true;
            // The reset leaves byte 0 as MBSY alone, clearing MRDY, IRDY and every other bit until
            // serve() brings the printer back.
            _blocks['T'][0] = static_cast<char>(kMbsy);
        }
        // Start-printing frames are timed only while a script is set.
        if (_script && request.payload.size() >= 2 && request.payload[0] == '\x1b' && request.payload[1] == '>') {
            _printingSince = Clock::now();
            if (_script->printingMs != 0)
                _blocks['T'][0] = static_cast<char>(_blocks['T'][0] | kMprt);
        }
        break;
    case 'x': out = replyHeader('x', 0); break;
    case '=': {
        // Only the single byte 01 reserves; any other payload releases.
        const bool reserve = request.payload == std::string(1, '\x01');
        const bool refused = reserve && _oneReservation && _reserved;
        out = replyHeader('=', 1) + (reserve && !refused ? '\x02' : '\x01');
        // out[6] is the data byte right after the 6-byte header.
        if (takeFault('=', Fault::ReservationByte, &value))
            out[6] = static_cast<char>(value);
        // What the answer says is what the printer did.
        if (reserve && out[6] == '\x02')
            _reserved = true;
        else if (!reserve && out[6] == '\x01')
            _reserved = false;
        // Because the state follows the byte actually sent, a ReservationByte fault also changes
        // whether the printer counts as reserved.
        break;
    }
    // An unknown code gives an empty reply, so serve() sends nothing and just closes.
    default: return std::string();
    }
    // LongAnswer keeps the code and rewrites the length, PayloadAnswer replaces the whole reply,
    // and ShortAnswer trims from the end, possibly into the header.
    if (!std::strchr("TSYhnp", request.code)) {
        if (takeFault(request.code, Fault::LongAnswer, &value))
            out.replace(0, 6, replyHeader(out[1], value));
        if (takeFault(request.code, Fault::PayloadAnswer, &value))
            out = replyHeader(out[1], value) + pattern(value, 0xA0);
        if (takeFault(request.code, Fault::ShortAnswer, &value))
            out.resize(out.size() - std::min<std::size_t>(value, out.size()));
    }
    // WrongCode applies to read replies and other replies alike, after every other fault.
    if (takeFault(request.code, Fault::WrongCode, &value))
        out[1] = static_cast<char>(value);
    return out;
}

// ---------------------------------------------------------------------------
// Connections

namespace {

/// Reads exactly `size` bytes unless the client closes, the simulator stops
/// or the limit passes.
bool readExactly(int fd, char* buf, std::size_t size, const std::atomic<bool>& stopping)
{
    // The limit runs from the start of the whole read, and interrupted polls and receives are
    // retried.
    const auto start = Clock::now();
    std::size_t got = 0;
    while (got < size) {
        if (stopping || msSince(start) > kRequestLimitMs)
            return false;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, kSliceMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        // recv() returning 0 means the client closed, which fails the read like any error other
        // than EINTR.
        const ssize_t n = ::recv(fd, buf + got, size - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

void KelPrinterSimulator::serve(int fd)
{
    unsigned char head[6];
    // A header that does not start with 0x1C is dropped without a reply.
    if (!readExactly(fd, reinterpret_cast<char*>(head), sizeof head, _server.stoppingFlag()) || head[0] != 0x1c) {
        ::close(fd);
        return;
    }
    Request request;
    request.code = static_cast<char>(head[1]);
    request.length = bigEndian32(head + 2);
    std::size_t payload = 0;
    // The code != 0 test is needed because strchr() also matches the string's terminating NUL.
    if (request.code != 0 && std::strchr("gmoPx", request.code))
        payload = std::min(request.length, kMaxPayload);
    else if (request.code == '=')
        payload = 1;
    request.payload.resize(payload);
    if (payload && !readExactly(fd, request.payload.data(), payload, _server.stoppingFlag())) {
        ::close(fd);
        return;
    }

    uint32_t value = 0;
    bool close = false;
    bool reset = false;
    int silenceMs = -1;
    int lateMs = 0;
    int downMs = -1;
    bool ready = true;
    int dripMs = 0;
    ReplyHook hook;
    {
        // One locked section records the request, snapshots the hook and settings and takes the
        // connection faults, so the lock is never held while pausing or sending. Each fault kind
        // is taken separately, so a CloseWithoutReply and a Reset on the same request are both
        // consumed.
        const std::lock_guard<std::mutex> lock(_stateMutex);
        _requests.push_back(request);
        if (_requests.back().payload.size() > _recordedPayload)
            _requests.back().payload.resize(_recordedPayload);
        hook = _replyHook;
        close = takeFault(request.code, Fault::CloseWithoutReply, &value);
        reset = takeFault(request.code, Fault::Reset, &value);
        if (takeFault(request.code, Fault::Silence, &value))
            silenceMs = static_cast<int>(value);
        if (takeFault(request.code, Fault::Late, &value))
            lateMs = static_cast<int>(value);
        downMs = _resetDownMs;
        ready = _readyAfterReset;
        const bool seenBefore = _dripSeen;
        _dripSeen = _dripSeen || request.code == _dripCode;
        // With dripFrom('T', 5), the first 'T' request and every later one drip; with fromNext,
        // seenBefore is still false on that 'T', so dripping starts with the next request.
        dripMs = (_dripFromNext ? seenBefore : _dripSeen) ? _dripMs : 0;
    }
    if (reset) {
        // No linger: the close sends RST, and the client's receive fails.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (close || reset) {
        ::close(fd);
        return;
    }
    if (silenceMs >= 0) {
        // Silence ends in a close without reply whatever the pause returns.
        _server.pause(silenceMs);
        ::close(fd);
        return;
    }
    // A Late pause that returns false ends the connection without a reply.
    if (lateMs > 0 && !_server.pause(lateMs)) {
        ::close(fd);
        return;
    }

    bool resetPrinter = false;
    // The reply is built only after any delay, so it reflects the state when it is sent.
    std::string out = reply(request, &resetPrinter);
    if (hook)
        out = hook(request, out);
    std::size_t sent = 0;
    while (sent < out.size()) {
        // A dripping printer: one byte, then a pause.
        if (dripMs > 0 && sent > 0 && !_server.pause(dripMs))
            break;
        // MSG_NOSIGNAL makes a send to a closed client fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd, out.data() + sent, dripMs > 0 ? 1 : out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    // Let the client read the whole reply: end the sending side, wait for
    // the client to be done, then close.
    ::shutdown(fd, SHUT_WR);
    // The drain discards whatever the client sends and ends on the client's close, on an error, on
    // stopping or after kDrainLimitMs.
    const auto start = Clock::now();
    char sink[256];
    while (!_server.stopping() && msSince(start) < kDrainLimitMs) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, kSliceMs) <= 0)
            continue;
        if (::recv(fd, sink, sizeof sink, 0) <= 0)
            break;
    }
    ::close(fd);

    // The reset is played only after the reply's connection is closed.
    if (resetPrinter) {
        if (downMs >= 0) {
            down();
            _server.pause(downMs);
        }
        // Ready is written before up(), so the first connection after the restart sees MRDY and
        // IRDY; without it byte 0 stays MBSY as reply() left it.
        if (ready) {
            const std::lock_guard<std::mutex> lock(_stateMutex);
            _blocks['T'][0] = static_cast<char>(kMrdy | kIrdy);
        }
        if (downMs >= 0)
            up();
    }
}

} // namespace kelsim
