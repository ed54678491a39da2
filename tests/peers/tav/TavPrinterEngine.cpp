/*
 * Simulates a printer on the far side of a connection. handle() takes one request's bytes and
 * parses them into framed commands plus any trailing job data. It answers each command in turn:
 * first a handler, then session reservation, then run-time replies, then the default table. Write
 * effects that defaultReplies stage through onAccepted are committed only when the reply accepts
 * the command. Knob steps then shape or replace the final reply, which is followed by NUL, filler
 * and a status block. One recursive mutex guards all state, so handlers, hooks and scheduled
 * actions may call back into the engine, and each exchange is captured for waitForCount.
 */
#include "peers/tav/TavPrinterEngine.h"

#include "peers/tav/FirmwareScript.h"
#include "support/Elapsed.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavsim {

namespace {

// ESC opens each framed command and CR ends it; parse() relies on both.
constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';
// The two bytes between a reply's NUL and its status block.
constexpr char kFiller[2] = {'\xfe', '\xff'};

// Appends most significant byte first, e.g. 0x01020304 becomes bytes 01 02 03 04, as the status
// block carries its words.
void putBe32(std::string& out, uint32_t v)
{
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// compare clips the count at the end of text, so a prefix longer than the text never matches; an
// empty prefix always matches.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The entry whose key is the text itself or its longest prefix.
template <typename Map>
auto findLongestPrefix(Map& map, const std::string& text) -> decltype(map.end())
{
    // Keeps the first longest key; e.g. with keys "Rc" and "Rc;y", text "Rc;y;x" picks "Rc;y". Map
    // keys are unique, so two matching keys never have the same length.
    auto best = map.end();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string& key = it->first;
        // The special knob keys are reached only by exact lookup in knobFor, never as a command
        // prefix.
        if (key == TavPrinterEngine::kAll || key == TavPrinterEngine::kStatusRead || key == TavPrinterEngine::kRaw)
            continue;
        if (startsWith(text, key) && (best == map.end() || key.size() > best->first.size()))
            best = it;
    }
    return best;
}

// The codes of the settings a printer keeps, as it comes from the factory.
const std::map<std::string, std::string>& initialSettings()
{
    // Built once; each engine's constructor copies it into _settings, so every engine starts from
    // these codes and its writes never touch the table.
    static const std::map<std::string, std::string> codes = {
        {"Rl;y", "10"},      {"Rc;y", "10"},         {"Rc;k", "10"},    {"Rc;o", "10"},    {"Reoic;k", "D"},
        {"Rkc;m", "0"},      {"Rcim;1;1;1", "F"},    {"Rcem;1", "D"},   {"Rcrm;1", "R"},   {"Rmc;1", "af2"},
        {"Rmt;1;1", "1"},    {"Rmt;2;1", "2"},       {"Rmt;3;1", "3"},  {"Rpmode", "0"},   {"Rr;1;1;1", "0"},
        {"Rr;a", "ymcko"},   {"Rrw", "mblack"},      {"Rct", "0"},      {"Rsk", "10"},
    };
    return codes;
}

/// A reply that accepts a command: "OK" once trimmed.
bool accepts(const std::string& text)
{
    // E.g. " OK\r\n" gives begin 1, end 2 and matches; "OK!" compares three bytes and fails; blank
    // or empty text gives npos and fails.
    const auto begin = text.find_first_not_of(" \t\r\n");
    const auto end = text.find_last_not_of(" \t\r\n");
    return begin != std::string::npos && text.compare(begin, end - begin + 1, "OK") == 0;
}

// True when the trailing data holds any tag or binary block, or when any command, framed or from
// the data, is a card claim "Pcla;...".
bool carriesJob(const std::vector<std::string>& commands, const std::vector<tavtest::PrnItem>& items)
{
    for (const tavtest::PrnItem& item : items)
        if (item.kind != tavtest::PrnItem::Kind::Command)
            return true;
    for (const std::string& cmd : commands)
        if (startsWith(cmd, "Pcla;"))
            return true;
    return false;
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

// answer() picks the longest key that prefixes the command, so table order does not matter:
// "Rst;1" beats "Rst", and "Clock;UnlockTime;" (a write) beats "Clock;UnlockTime". For equal keys
// the first entry wins.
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
        storedSetting("Rr;a"),
        {"Rlpm", "S"},
        {"Plpm;", "OK"},
        // Card moves, trays, feeder, flipper and bezel.
        {"Si", "OK"},
        {"Se", "OK"},
        {"Sce", "OK"},
        {"Ptr;e", "OK"},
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
        // Settings the printer keeps (the codes it starts with are in
        // initialSettings()): a read answers the stored code, a write "OK".
        storedSetting("Rl;y"), storingSetting("Pl;a;=;", "Rl;y"),
        storedSetting("Rc;y"), storingSetting("Pc;a;=;", "Rc;y"),
        storedSetting("Rc;k"), storingSetting("Pc;k;=;", "Rc;k"),
        storedSetting("Rc;o"), storingSetting("Pc;o;=;", "Rc;o"),
        storedSetting("Reoic;k"), storingSetting("Peoic;k;", "Reoic;k"),
        storedSetting("Rkc;m"), storingSetting("Pkc;m;", "Rkc;m"),
        storedSetting("Rcim;1;1;1"), storingSetting("Pcim;", "Rcim;1;1;1"),
        storedSetting("Rcem;1"), storingSetting("Pcem;", "Rcem;1"),
        storedSetting("Rcrm;1"), storingSetting("Pcrm;", "Rcrm;1"),
        storedSetting("Rmc;1"), storingSetting("Pmc;", "Rmc;1", {"a", "h", "l"}),
        storedSetting("Rmt;1;1"), storingSetting("Pmt;1;", "Rmt;1;1"),
        storedSetting("Rmt;2;1"), storingSetting("Pmt;2;", "Rmt;2;1"),
        storedSetting("Rmt;3;1"), storingSetting("Pmt;3;", "Rmt;3;1"),
        storedSetting("Rr;1;1;1"),
        // A ribbon type is written "Pr;<number>;t"; a Vostral's ribbon by its
        // word, "Pr;<word>", and read with "Rr;a".
        {"Pr;",
         [](TavPrinterEngine& e, const std::string& cmd) {
             // E.g. "Pr;5;t" has size 6 and ends ";t", so code = substr(3, 1) = "5" under
             // "Rr;1;1;1"; "Pr;YMCKO" gives code "YMCKO" under "Rr;a".
             const bool typed = cmd.size() > 5 && cmd.compare(cmd.size() - 2, 2, ";t") == 0;
             const std::string read = typed ? "Rr;1;1;1" : "Rr;a";
             const std::string code = cmd.substr(3, cmd.size() - 3 - (typed ? 2 : 0));
             // The store is staged rather than done here, so a knob that replaces the "OK" with
             // other text leaves the setting unchanged.
             e.onAccepted([read, code](TavPrinterEngine& en) { en.setSetting(read, code); });
             return std::string("OK");
         }},
        storedSetting("Rrw"), storingSetting("Prw;", "Rrw"),
        storedSetting("Rct"), storingSetting("Pct;", "Rct"),
        storedSetting("Rsk"), storingSetting("Psk;", "Rsk"),
        storedSetting("Rpmode"),
        // The printing mode also shows in the status: CFG bit 16 on in mode 1.
        {"Ppmode;",
         [](TavPrinterEngine& e, const std::string& cmd) {
             // "Ppmode;" is seven characters, so the code is all that follows; only "0" and "1"
             // are accepted.
             const std::string code = cmd.substr(7);
             if (code != "0" && code != "1")
                 return std::string("ERROR CDE");
             e.onAccepted([code](TavPrinterEngine& en) {
                 en.setSetting("Rpmode", code);
                 // Mode 1 sets CFG bit 16 (mask 0x00010000) and mode 0 clears it, together with
                 // the stored code.
                 en.setBit(CFG, 16, code == "1");
             });
             return std::string("OK");
         }},
        // The older tray reads show the same trays in their long form.
        {"Rcim",
         [](TavPrinterEngine& e, const std::string&) {
             // E.g. a stored "F" gives "Card insertion mode (F)". "Rcim;1;1;1" itself goes to the
             // longer storedSetting key.
             return "Card insertion mode (" + e.setting("Rcim;1;1;1") + ")";
         }},
        {"Rcem", [](TavPrinterEngine& e, const std::string&) { return "(" + e.setting("Rcem;1") + ")"; }},
        {"Rcrm", [](TavPrinterEngine& e, const std::string&) { return "(" + e.setting("Rcrm;1") + ")"; }},
        // Printing: test cards and the card claim ("Pcla;1" asks the printer to
        // show when it has claimed the card, "Pcla;0" releases it; PrintScript
        // plays the flag).
        {"St", "OK"},
        {"Stt", "OK"},
        {"Pcla;", "OK"},
        // Card scanner: the card offset, length and speed.
        {"Rscan", "E 12 345 6"},
    };
    return table;
}

// Reads the setting when the command is answered, so later commits show; a read the printer does
// not keep answers an empty text.
DefaultReply storedSetting(const std::string& read)
{
    return DefaultReply(read, [read](TavPrinterEngine& e, const std::string&) { return e.setting(read); });
}

DefaultReply storingSetting(const std::string& write, const std::string& read, std::vector<std::string> codes)
{
    // E.g. for ("Pmc;", "Rmc;1", {"a","h","l"}), "Pmc;h" stages "h" under "Rmc;1" and answers
    // "OK", while "Pmc;x" answers "ERROR CDE". The arguments are captured by value, so the lambda
    // outlives them.
    return DefaultReply(write, [write, read, codes](TavPrinterEngine& e, const std::string& cmd) {
        const std::string code = cmd.substr(write.size());
        // A plain code is non-empty and holds no control byte below 0x20, no DEL and no ';'.
        const bool plain = !code.empty() && std::none_of(code.begin(), code.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';';
        });
        if (!plain || (!codes.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()))
            return std::string("ERROR CDE");
        e.onAccepted([read, code](TavPrinterEngine& en) { en.setSetting(read, code); });
        return std::string("OK");
    });
}

// ---- Malformed blocks ------------------------------------------------------

namespace blocks {

// Overwrites the leading 16 that statusBlock writes as the word-block length; the block must hold
// at least one byte.
BlockEdit firstByte(uint8_t value)
{
    return [value](const std::string& b) {
        std::string out = b;
        out[0] = static_cast<char>(value);
        return out;
    };
}

// Byte 17 follows the length byte and the 16 word bytes: it is the 2 in front of the session id.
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
        // The session part ends at byte 20 (1 + 16 + 1 + 2) and each extension takes 5 bytes, so
        // k=0 gives 20 and k=3 gives 35; an index past the block leaves it unchanged.
        const std::size_t at = 20 + 5 * static_cast<std::size_t>(k);
        if (at < out.size())
            out[at] = static_cast<char>(value);
        return out;
    };
}

BlockEdit cutExtension(int k, std::size_t keep)
{
    // E.g. k=1, keep=2 keeps 20 + 5 + 1 + 2 = 28 bytes; substr returns the whole block when it is
    // shorter.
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

TavPrinterEngine::TavPrinterEngine() : _start(std::chrono::steady_clock::now()), _settings(initialSettings()) {}

int64_t TavPrinterEngine::nowMs() const
{
    // Milliseconds since construction; it is the clock for exchanges, schedules and session
    // expiry.
    return tavtest::msSince(_start);
}

void TavPrinterEngine::setWord(Word word, uint32_t value)
{
    // Each accessor takes the recursive mutex, so handlers and actions that already run under
    // handle()'s lock may call it.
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
    // Clamps to the four extension words there are, e.g. -1 gives 0 and 7 gives 4.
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

void TavPrinterEngine::setPrintHook(PrintHook hook)
{
    std::lock_guard lock(_mutex);
    _printHook = std::move(hook);
}

std::string TavPrinterEngine::setting(const std::string& read) const
{
    std::lock_guard lock(_mutex);
    const auto it = _settings.find(read);
    return it == _settings.end() ? std::string() : it->second;
}

void TavPrinterEngine::setSetting(const std::string& read, const std::string& code)
{
    std::lock_guard lock(_mutex);
    _settings[read] = code;
}

// Effects wait in _staged; handle() clears the list before each command and commits it only when
// that command's reply accepts it.
void TavPrinterEngine::onAccepted(Action effect)
{
    std::lock_guard lock(_mutex);
    _staged.push_back(std::move(effect));
}

// It takes no lock and is called only from handle(), under the lock. The swap means an effect that
// stages another one adds it to a fresh list instead of the one being run.
void TavPrinterEngine::commit()
{
    std::vector<Action> effects;
    effects.swap(_staged);
    for (const Action& effect : effects)
        effect(*this);
}

void TavPrinterEngine::schedule(int ms, Action action)
{
    std::lock_guard lock(_mutex);
    // A zero or negative delay is due at once; the order counter breaks ties between equal due
    // times.
    _timed.push_back(Timed{nowMs() + (ms > 0 ? ms : 0), _timedOrder++, std::move(action)});
}

// The caller holds the lock. Due actions are moved out before any runs, so one that schedules
// again waits for a later pass. They then run by due time and, for equal times, in scheduling
// order.
void TavPrinterEngine::runDue()
{
    const int64_t now = nowMs();
    std::vector<Timed> due;
    for (auto it = _timed.begin(); it != _timed.end();) {
        if (it->at <= now) {
            due.push_back(std::move(*it));
            it = _timed.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(),
              [](const Timed& a, const Timed& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
    for (const Timed& t : due)
        t.action(*this);
}

void TavPrinterEngine::settle()
{
    std::lock_guard lock(_mutex);
    runDue();
}

std::size_t TavPrinterEngine::scheduled() const
{
    std::lock_guard lock(_mutex);
    return _timed.size();
}

void TavPrinterEngine::cancelScheduled()
{
    std::lock_guard lock(_mutex);
    _timed.clear();
}

void TavPrinterEngine::setStatusBlocks(bool on)
{
    std::lock_guard lock(_mutex);
    _statusBlocks = on;
}

void TavPrinterEngine::setStep(const std::string& key, const Step& step)
{
    setSteps(key, {step});
}

void TavPrinterEngine::setSteps(const std::string& key, const std::vector<Step>& steps)
{
    std::lock_guard lock(_mutex);
    // Installing a list resets its use count, so the first matching request gets steps[0].
    _knobs[key] = Knob{steps, 0};
}

void TavPrinterEngine::setStepsFrom(const std::string& trigger, const std::string& key, const std::vector<Step>& steps)
{
    std::lock_guard lock(_mutex);
    // Several lists may wait at once, even for the same trigger; each one fires a single time.
    _triggered.push_back(Triggered{trigger, key, steps});
}

void TavPrinterEngine::clearKnobs()
{
    std::lock_guard lock(_mutex);
    _knobs.clear();
    _triggered.clear();
}

// The knob that answers `key`: its own, its longest prefix's or the one for
// every command; null when none has a step.
template <typename Map>
auto knobFor(Map& knobs, const std::string& key) -> decltype(&knobs.begin()->second)
{
    // Special keys match only exactly, and command texts by longest prefix. The catch-all kAll is
    // used only when no key matched, so a matching knob with an empty list gives null instead of
    // falling back.
    auto it = key == TavPrinterEngine::kStatusRead || key == TavPrinterEngine::kRaw ? knobs.find(key)
                                                                                       : findLongestPrefix(knobs, key);
    if (it == knobs.end())
        it = knobs.find(TavPrinterEngine::kAll);
    return it == knobs.end() || it->second.steps.empty() ? nullptr : &it->second;
}

Step TavPrinterEngine::peekStep(const std::string& key) const
{
    const Knob* knob = knobFor(_knobs, key);
    if (knob == nullptr)
        return Step{};
    // Uses the same clamped index as nextStep but leaves the count: with 3 steps and used 5, it
    // gives steps[2], the sticky last one.
    return knob->steps[knob->used < knob->steps.size() ? knob->used : knob->steps.size() - 1];
}

Step TavPrinterEngine::nextStep(const std::string& key)
{
    Knob* knob = knobFor(_knobs, key);
    if (knob == nullptr)
        return Step{};
    // E.g. with steps {A, B}, successive requests get A, B, B, B...
    const std::size_t index = knob->used < knob->steps.size() ? knob->used : knob->steps.size() - 1;
    ++knob->used;
    return knob->steps[index];
}

// An empty request stays a Status read. E.g. "\x1bRfv\r\0\x1bRsn\r\0" gives commands "Rfv" and
// "Rsn" with no raw data.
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
        // When no download frame end is found, the frame ends at the next CR.
        if (end == std::string::npos)
            end = bytes.find(kCr, i);
        if (end == std::string::npos) {
            // A frame without CR ends at the first NUL (ESC NUL clears a reply).
            const std::size_t nul = bytes.find('\0', i);
            // A frame without CR runs to the first NUL or to the end of the bytes; ESC followed
            // directly by NUL gives an empty command.
            request.commands.push_back(bytes.substr(i, (nul == std::string::npos ? bytes.size() : nul) - i));
            i = nul == std::string::npos ? bytes.size() : nul;
        } else {
            request.commands.push_back(bytes.substr(i, end - i));
            i = end + 1;
        }
        // NUL bytes between frames are skipped, so only a byte other than ESC or NUL begins
        // trailing data.
        while (i < bytes.size() && bytes[i] == '\0')
            ++i;
    }
    return request;
}

std::string TavPrinterEngine::sessionCommand(const std::string& cmd)
{
    // "Psid;<id>;<seconds>"
    char* end = nullptr;
    // Skips "Psid;". E.g. "Psid;42;30" gives sid 42 and 30 seconds; "Psid;abc", or a sid above
    // 0xFFFF, answers "ERROR CDE" even while stuck.
    const char* text = cmd.c_str() + 5;
    const unsigned long sid = std::strtoul(text, &end, 10);
    if (end == text || sid > 0xFFFF)
        return "ERROR CDE";
    int seconds = 0;
    if (*end == ';')
        seconds = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    if (_stuck)
        return "OK";
    // Id 0 releases the session whoever holds it.
    if (sid == 0) {
        _session = 0;
        return "OK";
    }
    // The holder may reserve again, which also replaces the time-out; with no seconds given the
    // time-out becomes 0.
    if (_session != 0 && _session != sid)
        return "ERROR BUSY";
    _session = static_cast<uint16_t>(sid);
    _sessionTimeout = seconds;
    return "OK";
}

std::string TavPrinterEngine::answer(const std::string& cmd)
{
    // The order is handler, session command, setReply texts and then the default table, so
    // setReply cannot override "Psid;" but a handler can.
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
    // A request the client did not end normally is captured with a close. It runs no scheduled
    // action and does not touch the session or its request time.
    if (end != ClientEnd::HalfClose) {
        outcome.action = Outcome::Close;
        exchange.action = outcome.action;
        _exchanges.push_back(std::move(exchange));
        _captured.notify_all();
        return outcome;
    }

    // The printer's own life between requests.
    runDue();
    if (_expiryMs != 0 && _session != 0 && _lastRequestMs) {
        // E.g. with expiry -1 and a 30-second reservation, the limit is 30000 ms, and a request
        // 30001 ms after the last one frees the session before it is answered.
        const int64_t limit = _expiryMs > 0 ? _expiryMs : int64_t{_sessionTimeout} * 1000;
        if (exchange.timeMs - *_lastRequestMs > limit)
            _session = 0;
    }
    // Every normally ended request refreshes the time, status reads included.
    _lastRequestMs = exchange.timeMs;
    // E.g. setSteal(2, 7): the next two requests count it down to 0, and the third takes session 7
    // before it is answered; -1 then turns stealing off.
    if (_stealAfter == 0) {
        _session = _stealSid;
        _stealAfter = -1;
    } else if (_stealAfter > 0) {
        --_stealAfter;
    }

    // Every command in order: the framed ones, then those of the job data
    // that follows them (as far as it reads as job data).
    const Request& request = exchange.request;
    std::vector<std::string> all = request.commands;
    tavtest::PrnStream data;
    if (!request.raw.empty()) {
        // Commands found in the job data are answered after the framed ones.
        data = tavtest::readTavPrn(request.raw, {/*skipNul=*/true, /*stopAtForeignByte=*/true});
        for (const std::string& cmd : data.commands())
            all.push_back(cmd);
    }
    // The knob key is the last command, even one from the job data. An empty request uses the
    // status key and raw data without commands uses the raw key.
    std::string key;
    if (!all.empty())
        key = all.back();
    else if (request.kind == RequestKind::Status)
        key = kStatusRead;
    else
        key = request.kind == RequestKind::Raw ? kRaw : kAll;
    // Peeking leaves a non-reset step unconsumed. A reset returns before any command is answered,
    // so no setting changes, the print hook is not called and no trigger fires.
    if (peekStep(key).reset) {
        // The printer resets the link before it takes the request in.
        nextStep(key);
        outcome.action = Outcome::Reset;
        exchange.action = outcome.action;
        _exchanges.push_back(std::move(exchange));
        _captured.notify_all();
        return outcome;
    }

    std::string text;
    // Each command starts with an empty stage, so a rejected command's effects are dropped. A
    // command before the last commits on its own acceptance; the last waits, because the step may
    // still replace its text.
    for (std::size_t i = 0; i < all.size(); ++i) {
        _staged.clear();
        text = answer(all[i]);
        if (i + 1 < all.size() && accepts(text))
            commit();
    }

    int hookDelayMs = 0;
    if (_printHook && carriesJob(all, data.items)) {
        // dataOffset is where the trailing data starts, e.g. 100 bytes with 60 of data gives 40,
        // and a firstNul of 50 ends the job at 90. Without a NUL in the data, trailing NULs are
        // trimmed from the end.
        PrintData print{bytes, all, std::move(data.items), bytes.size() - request.raw.size(), bytes.size()};
        if (data.firstNul != std::string::npos)
            print.jobEnd = print.dataOffset + data.firstNul;
        else
            while (print.jobEnd > 0 && bytes[print.jobEnd - 1] == '\0')
                --print.jobEnd;
        hookDelayMs = _printHook(*this, print);
    }

    // The step is used only after the commands are answered. E.g. "Pl;a;=;12" answered "OK" but
    // given the step text "OK!" is not accepted, so 12 is not stored.
    const Step step = nextStep(key);
    if (step.text)
        text = *step.text;
    outcome.delayMs = step.delayMs + hookDelayMs;
    outcome.dripMs = step.dripMs;
    // A close wins over silence; in either case no reply is sent and nothing is committed.
    if (step.closeWithoutReply)
        outcome.action = Outcome::Close;
    else if (step.silent)
        outcome.action = Outcome::Silent;
    // The last command's effects hold when the reply that goes out accepts it.
    if (outcome.action == Outcome::Reply && accepts(text))
        commit();
    // Clears what was not committed, so no effect carries over to a later request.
    _staged.clear();
    if (outcome.action == Outcome::Reply) {
        outcome.bytes = text;
        // noNul sends the text alone; with blocks off, or with noBlock, the reply ends after the
        // filler.
        if (!step.noNul) {
            outcome.bytes += '\0';
            outcome.bytes.append(kFiller, sizeof kFiller);
            if (_statusBlocks && !step.noBlock) {
                const std::string block = statusBlock();
                // The edit gets a freshly built, well-formed block.
                outcome.bytes += step.block ? step.block(block) : block;
            }
        }
    }
    // Triggers match exact command texts and fire after this request is answered, so the
    // triggering request still got the old steps. The new list starts from its first step.
    for (auto it = _triggered.begin(); it != _triggered.end();) {
        if (std::find(all.begin(), all.end(), it->trigger) != all.end()) {
            _knobs[it->key] = Knob{it->steps, 0};
            it = _triggered.erase(it);
        } else {
            ++it;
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
    // Sequence numbers only grow, so searching from the newest end finds a recent one fast; an
    // unknown seq is ignored.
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
    // Layout: 16, four 4-byte words, 2, session high then low byte (20 bytes), then 5 bytes per
    // extension, so 40 bytes with four extensions. E.g. session 0x0102 gives bytes 01 02.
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
    // Always appends the block, whatever setStatusBlocks or any step says.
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
    // Eight upper-case hex digits per word, e.g. CFG 0x10000 and no extensions give "00010000"
    // followed by 24 zeros; four extensions give 64 characters.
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
    // Only framed commands are listed; those read from job data are not.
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
    // Drops only the capture: sequence numbers keep counting, and settings, knobs and the session
    // stay.
    _exchanges.clear();
}

bool TavPrinterEngine::waitForCount(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(_mutex);
    // Returns at once when n are already captured; handle() notifies after every capture, and the
    // recursive mutex needs condition_variable_any.
    return _captured.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _exchanges.size() >= n; });
}

} // namespace tavsim
