#include "peers/tav/TavPrinterEngine.h"

#include "peers/tav/FirmwareScript.h"
#include "support/Elapsed.h"

#include <cstdio>
#include <cstdlib>

namespace tavsim {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';
// The two bytes between a reply's NUL and its status block.
constexpr char kFiller[2] = {'\xfe', '\xff'};

void putBe32(std::string& out, uint32_t v)
{
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The entry whose key is the text itself or its longest prefix.
template <typename Map>
auto findLongestPrefix(Map& map, const std::string& text) -> decltype(map.end())
{
    auto best = map.end();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string& key = it->first;
        if (key == TavPrinterEngine::kAll || key == TavPrinterEngine::kStatusRead || key == TavPrinterEngine::kRaw)
            continue;
        if (startsWith(text, key) && (best == map.end() || key.size() > best->first.size()))
            best = it;
    }
    return best;
}

} // namespace

// ---- Default replies: one line per command the printer knows. -------------

DefaultReply::DefaultReply(std::string k, std::string text)
    : key(std::move(k)), reply([t = std::move(text)](TavPrinterEngine&, const std::string&) { return t; })
{
}

DefaultReply::DefaultReply(std::string k, std::function<std::string(TavPrinterEngine&, const std::string&)> fn)
    : key(std::move(k)), reply(std::move(fn))
{
}

const std::vector<DefaultReply>& defaultReplies()
{
    static const std::vector<DefaultReply> table = {
        {"Rok", "OK"},
        {"Rpst", [](TavPrinterEngine& e, const std::string&) { return e.hexWords(); }},
        {"Pps;1", "OK"},
        {"Rtp", "Tavrel Norvane"},
        {"Roem", "0"},
        {"Rem;1", "0"},
        {"Pem;", "OK"},
        {"Scs", "OK"},
        {"Rr;a", "ymcko"},
        {"Rr;1;1;1", "0"},
        {"Rlpm", "S"},
        {"Plpm;", "OK"},
        // Card moves, trays, feeder, flipper and bezel.
        {"Si", "OK"},
        {"Se", "OK"},
        {"Sce", "OK"},
        {"Ptr;e", "OK"},
        {"Pcim;", "OK"},
        {"Pcem;", "OK"},
        {"Pcrm;", "OK"},
        {"Rcim", "Card insertion mode (F)"},
        {"Rcem", "(D)"},
        {"Rcrm", "(R)"},
        {"Lipi;", "OK"},
        {"Pkc;M;", "OK"},
        {"Rkc;M", "A"},
        {"Ss", "OK"},
        {"Sv", "OK"},
        {"Pbc;", "OK"},
        {"Rbc;A", "D"},
        {"Rbc;D", "10"},
        {"Pleb;", "OK"},
        {"Rleb", "30"},
        // Power timers, lock, special effect, cleaning and reset.
        {"Rsdc;1", "E"},
        {"Rsdc;2", "600"},
        {"Psdc;", "OK"},
        {"Rst", "300"},
        {"Rst;1", "E"},
        {"Rst;2", "300"},
        {"Pst;", "OK"},
        {"Clock;", "OK"},
        {"Clock;UnlockTime", "60"},
        {"Clock;UnlockTime;", "OK"},
        {"Clock;enable", "1"},
        {"Clock;enable;", "OK"},
        {"Pdrav;", "OK"},
        {"Rdrav;M", "E"},
        {"Rdrav;P", "3"},
        {"Scp;", "OK"},
        {"Srs", "OK"},
        // Printer description, cleaning counters (also the older printers'
        // commands), network interface, ribbon and film.
        {"Rtp;d", "35"},
        {"Rfv", "F1.2.3"},
        {"Rsn", "SN0042"},
        {"Rkn", "KN7"},
        {"Rzp", "EU"},
        {"Clcd;Rfv", "L1.0"},
        {"Clcd;Rbmp", "G2.0"},
        {"Rco;clean", "rem_advised: 300\nadvised: 1000\nmandatory: 1500\nlast_periodic: 1700\n"
                      "periodic_global: 4\nadvanced_global: 1"},
        {"Rco;card", "inserted_head: 1200\ninserted_total: 1300"},
        {"Rco;c", "900"},
        {"Rco;n", "3"},
        {"Rco;clp", "250"},
        {"Rco;s;1", "1000 1500"},
        {"Rco;r", "1600"},
        {"Rco;cnac", "2"},
        {"Rip", "192.168.1.10"},
        {"Renm", "255.255.255.0"},
        {"Regw", "192.168.1.1"},
        {"Rmip", "0.0.0.0"},
        {"Rmac", "00:11:22:33:44:55"},
        {"Rrt;all", "label: YMCKO ribbon\nzone: EU\ntype: 0\nqty: 300\ncount: 120\nprogress: 40\nref: R1\n"
                    "k7: 77\ndate: 86400\ntavsn: RS1\nm3: M3"},
        {"Rct;all", "label: Film\nzone: EU\ntype: 2000\nqty: 500\ncount: 450\nref: F1\nk7: 8\ndate: 0\n"
                    "tavsn: FS1\nm3: FM"},
        {"Rrt;progress", "55"},
        // Card scanner: the card offset, length and speed.
        {"Rscan", "E 12 345 6"},
    };
    return table;
}

// ---- Malformed blocks ------------------------------------------------------

namespace blocks {

BlockEdit firstByte(uint8_t value)
{
    return [value](const std::string& b) {
        std::string out = b;
        out[0] = static_cast<char>(value);
        return out;
    };
}

BlockEdit sessionLength(uint8_t value)
{
    return [value](const std::string& b) {
        std::string out = b;
        out[17] = static_cast<char>(value);
        return out;
    };
}

BlockEdit truncated(std::size_t size)
{
    return [size](const std::string& b) { return b.substr(0, size); };
}

BlockEdit extensionLength(int k, uint8_t value)
{
    return [k, value](const std::string& b) {
        std::string out = b;
        const std::size_t at = 20 + 5 * static_cast<std::size_t>(k);
        if (at < out.size())
            out[at] = static_cast<char>(value);
        return out;
    };
}

BlockEdit cutExtension(int k, std::size_t keep)
{
    return [k, keep](const std::string& b) { return b.substr(0, 20 + 5 * static_cast<std::size_t>(k) + 1 + keep); };
}

BlockEdit trailing(const std::string& bytes)
{
    return [bytes](const std::string& b) { return b + bytes; };
}

BlockEdit replaced(const std::string& bytes)
{
    return [bytes](const std::string&) { return bytes; };
}

} // namespace blocks

// ---- Engine ----------------------------------------------------------------

TavPrinterEngine::TavPrinterEngine() : _start(std::chrono::steady_clock::now()) {}

int64_t TavPrinterEngine::nowMs() const
{
    return tavtest::msSince(_start);
}

void TavPrinterEngine::setWord(Word word, uint32_t value)
{
    std::lock_guard lock(_mutex);
    _words[word] = value;
}

uint32_t TavPrinterEngine::word(Word word) const
{
    std::lock_guard lock(_mutex);
    return _words[word];
}

void TavPrinterEngine::setBit(Word word, int bit, bool on)
{
    std::lock_guard lock(_mutex);
    const uint32_t mask = uint32_t{1} << bit;
    _words[word] = on ? (_words[word] | mask) : (_words[word] & ~mask);
}

void TavPrinterEngine::setExtensionCount(int count)
{
    std::lock_guard lock(_mutex);
    _extensions = count < 0 ? 0 : (count > 4 ? 4 : count);
}

void TavPrinterEngine::setSession(uint16_t sid)
{
    std::lock_guard lock(_mutex);
    _session = sid;
}

uint16_t TavPrinterEngine::session() const
{
    std::lock_guard lock(_mutex);
    return _session;
}

int TavPrinterEngine::sessionTimeout() const
{
    std::lock_guard lock(_mutex);
    return _sessionTimeout;
}

void TavPrinterEngine::setStuck(bool stuck)
{
    std::lock_guard lock(_mutex);
    _stuck = stuck;
}

void TavPrinterEngine::setSteal(int requests, uint16_t sid)
{
    std::lock_guard lock(_mutex);
    _stealAfter = requests;
    _stealSid = sid;
}

void TavPrinterEngine::setSessionExpiry(int ms)
{
    std::lock_guard lock(_mutex);
    _expiryMs = ms;
}

void TavPrinterEngine::setHandler(Handler handler)
{
    std::lock_guard lock(_mutex);
    _handler = std::move(handler);
}

void TavPrinterEngine::setReply(const std::string& key, const std::string& text)
{
    std::lock_guard lock(_mutex);
    _replies[key] = text;
}

void TavPrinterEngine::setStep(const std::string& key, const Step& step)
{
    setSteps(key, {step});
}

void TavPrinterEngine::setSteps(const std::string& key, const std::vector<Step>& steps)
{
    std::lock_guard lock(_mutex);
    _knobs[key] = Knob{steps, 0};
}

void TavPrinterEngine::clearKnobs()
{
    std::lock_guard lock(_mutex);
    _knobs.clear();
}

Step TavPrinterEngine::nextStep(const std::string& key)
{
    auto it = _knobs.end();
    if (key == kStatusRead || key == kRaw)
        it = _knobs.find(key);
    else
        it = findLongestPrefix(_knobs, key);
    if (it == _knobs.end())
        it = _knobs.find(kAll);
    if (it == _knobs.end() || it->second.steps.empty())
        return Step{};
    Knob& knob = it->second;
    const std::size_t index = knob.used < knob.steps.size() ? knob.used : knob.steps.size() - 1;
    ++knob.used;
    return knob.steps[index];
}

Request TavPrinterEngine::parse(const std::string& bytes)
{
    Request request;
    if (bytes.empty())
        return request;
    if (bytes[0] != kEsc) {
        request.kind = RequestKind::Raw;
        request.raw = bytes;
        return request;
    }
    request.kind = RequestKind::Command;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] != kEsc) {
            // Data after the framed commands.
            request.raw = bytes.substr(i);
            break;
        }
        ++i;
        // A firmware download carries binary data that may hold CR bytes.
        std::size_t end = downloadFrameEnd(bytes, i);
        if (end == std::string::npos)
            end = bytes.find(kCr, i);
        if (end == std::string::npos) {
            // A frame without CR ends at the first NUL (ESC NUL clears a reply).
            const std::size_t nul = bytes.find('\0', i);
            request.commands.push_back(bytes.substr(i, (nul == std::string::npos ? bytes.size() : nul) - i));
            i = nul == std::string::npos ? bytes.size() : nul;
        } else {
            request.commands.push_back(bytes.substr(i, end - i));
            i = end + 1;
        }
        while (i < bytes.size() && bytes[i] == '\0')
            ++i;
    }
    return request;
}

std::string TavPrinterEngine::sessionCommand(const std::string& cmd)
{
    // "Psid;<id>;<seconds>"
    char* end = nullptr;
    const char* text = cmd.c_str() + 5;
    const unsigned long sid = std::strtoul(text, &end, 10);
    if (end == text || sid > 0xFFFF)
        return "ERROR CDE";
    int seconds = 0;
    if (*end == ';')
        seconds = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    if (_stuck)
        return "OK";
    if (sid == 0) {
        _session = 0;
        return "OK";
    }
    if (_session != 0 && _session != sid)
        return "ERROR BUSY";
    _session = static_cast<uint16_t>(sid);
    _sessionTimeout = seconds;
    return "OK";
}

std::string TavPrinterEngine::answer(const std::string& cmd)
{
    if (_handler) {
        if (std::optional<std::string> reply = _handler(*this, cmd))
            return *reply;
    }
    if (startsWith(cmd, "Psid;"))
        return sessionCommand(cmd);
    if (auto it = findLongestPrefix(_replies, cmd); it != _replies.end())
        return it->second;
    const DefaultReply* best = nullptr;
    for (const DefaultReply& entry : defaultReplies())
        if (startsWith(cmd, entry.key) && (best == nullptr || entry.key.size() > best->key.size()))
            best = &entry;
    if (best != nullptr)
        return best->reply(*this, cmd);
    return "ERROR CDE";
}

Outcome TavPrinterEngine::handle(const std::string& bytes, ClientEnd end)
{
    std::unique_lock lock(_mutex);
    Exchange exchange;
    exchange.seq = _nextSeq++;
    exchange.timeMs = nowMs();
    exchange.in = bytes;
    exchange.request = parse(bytes);
    exchange.end = end;

    Outcome outcome;
    outcome.seq = exchange.seq;
    if (end != ClientEnd::HalfClose) {
        outcome.action = Outcome::Close;
        exchange.action = outcome.action;
        _exchanges.push_back(std::move(exchange));
        _captured.notify_all();
        return outcome;
    }

    // The printer's own life between requests.
    if (_expiryMs != 0 && _session != 0 && _lastRequestMs != 0) {
        const int64_t limit = _expiryMs > 0 ? _expiryMs : int64_t{_sessionTimeout} * 1000;
        if (exchange.timeMs - _lastRequestMs > limit)
            _session = 0;
    }
    _lastRequestMs = exchange.timeMs;
    if (_stealAfter == 0) {
        _session = _stealSid;
        _stealAfter = -1;
    } else if (_stealAfter > 0) {
        --_stealAfter;
    }

    std::string text;
    std::string key;
    switch (exchange.request.kind) {
    case RequestKind::Status:
        key = kStatusRead;
        break;
    case RequestKind::Raw:
        key = kRaw;
        break;
    case RequestKind::Command:
        for (const std::string& cmd : exchange.request.commands)
            text = answer(cmd);
        key = exchange.request.commands.empty() ? std::string(kAll) : exchange.request.commands.back();
        break;
    }

    const Step step = nextStep(key);
    if (step.text)
        text = *step.text;
    outcome.delayMs = step.delayMs;
    if (step.closeWithoutReply) {
        outcome.action = Outcome::Close;
    } else if (step.silent) {
        outcome.action = Outcome::Silent;
    } else if (step.noNul) {
        outcome.bytes = text;
    } else {
        outcome.bytes = text;
        outcome.bytes += '\0';
        outcome.bytes.append(kFiller, sizeof kFiller);
        if (!step.noBlock) {
            const std::string block = statusBlock();
            outcome.bytes += step.block ? step.block(block) : block;
        }
    }
    exchange.action = outcome.action;
    exchange.out = outcome.bytes;
    _exchanges.push_back(std::move(exchange));
    _captured.notify_all();
    return outcome;
}

void TavPrinterEngine::delivered(uint64_t seq, std::size_t sent)
{
    std::lock_guard lock(_mutex);
    for (auto it = _exchanges.rbegin(); it != _exchanges.rend(); ++it)
        if (it->seq == seq) {
            it->sent = sent;
            return;
        }
}

std::string TavPrinterEngine::statusBlock() const
{
    std::lock_guard lock(_mutex);
    std::string block;
    block += static_cast<char>(16);
    for (int w = CFG; w <= ERR; ++w)
        putBe32(block, _words[w]);
    block += static_cast<char>(2);
    block += static_cast<char>(_session >> 8);
    block += static_cast<char>(_session & 0xFF);
    for (int k = 0; k < _extensions; ++k) {
        block += static_cast<char>(4);
        putBe32(block, _words[EX1 + k]);
    }
    return block;
}

std::string TavPrinterEngine::replyBytes(const std::string& text) const
{
    std::string out = text;
    out += '\0';
    out.append(kFiller, sizeof kFiller);
    return out + statusBlock();
}

std::string TavPrinterEngine::hexWords() const
{
    std::lock_guard lock(_mutex);
    std::string out;
    char group[9];
    for (int w = 0; w < 4 + _extensions; ++w) {
        std::snprintf(group, sizeof group, "%08X", _words[w]);
        out += group;
    }
    return out;
}

std::vector<Exchange> TavPrinterEngine::exchanges() const
{
    std::lock_guard lock(_mutex);
    return _exchanges;
}

std::vector<std::string> TavPrinterEngine::commands(bool withSession) const
{
    std::lock_guard lock(_mutex);
    std::vector<std::string> out;
    for (const Exchange& e : _exchanges)
        for (const std::string& cmd : e.request.commands)
            if (withSession || !startsWith(cmd, "Psid;"))
                out.push_back(cmd);
    return out;
}

int TavPrinterEngine::statusReads() const
{
    std::lock_guard lock(_mutex);
    int n = 0;
    for (const Exchange& e : _exchanges)
        n += e.request.kind == RequestKind::Status ? 1 : 0;
    return n;
}

std::size_t TavPrinterEngine::count() const
{
    std::lock_guard lock(_mutex);
    return _exchanges.size();
}

void TavPrinterEngine::clear()
{
    std::lock_guard lock(_mutex);
    _exchanges.clear();
}

bool TavPrinterEngine::waitForCount(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(_mutex);
    return _captured.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _exchanges.size() >= n; });
}

} // namespace tavsim
