// A simulated main-family printer, independent of any transport: one request
// (every byte a client sent for one exchange) goes in, one outcome (reply
// bytes, or silence, or a close, after an optional delay; or a reset, the
// request dropped unread) comes out. The TCP
// front end (TavPrinterSimulator) and other fakes drive it.
//
// Requests: empty = a status read; ESC first = framed commands (ESC, text, CR,
// then NUL), the last one answered; anything else = raw data. Raw data, and
// what follows the framed commands, is read as a main-family job stream (tags,
// binary blocks, commands; NUL bytes between items skipped) as far as it is
// one: the commands found there are answered in order too, and the request's
// reply text is that of its last command. Replies: text, NUL, two filler
// bytes, the status block (16, CFG, INF, WAR, ERR, 2, session, then 0-4
// extension words as 4 + word). Status reads, and raw data without commands,
// get an empty text.
//
// The printer keeps its settings (see defaultReplies()): a write that it
// accepts (its reply, once trimmed, is "OK") stores the code that a later read
// answers. A write answered otherwise (a knob's "OK!" or error word, a close)
// changes nothing.
//
// Knobs change what a request gets, globally or per command (exact text or
// longest prefix); a list of steps is used one per matching request, the last
// one sticky. Every exchange is captured.
#pragma once

#include "support/PrnStream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavsim {

class TavPrinterEngine;

/// Status words in the order the status block carries them.
enum Word { CFG = 0, INF, WAR, ERR, EX1, EX2, EX3, EX4, WORD_COUNT };

enum class RequestKind { Status, Command, Raw };

/// How a client ended its request.
enum class ClientEnd {
    HalfClose, ///< shut its sending side down (the normal end of a request)
    Reset,     ///< the connection was reset
    Timeout,   ///< never ended it within the front end's limit
    Stopped,   ///< the simulator stopped first
};

/// Edits (or replaces) a well-formed status block.
using BlockEdit = std::function<std::string(const std::string& block)>;

/// What one request gets. The default step answers normally.
struct Step {
    std::optional<std::string> text; ///< reply text in place of the normal one (any bytes)
    bool noNul = false;              ///< send the text alone: no NUL, filler or block
    bool noBlock = false;            ///< text, NUL and filler, but no status block
    BlockEdit block;                 ///< edits the status block before it is sent
    int delayMs = 0;                 ///< wait before answering
    int dripMs = 0;                  ///< send the reply one byte at a time, this long apart (TCP front end only)
    bool silent = false;             ///< hold the connection open without answering
    bool closeWithoutReply = false;  ///< close without sending a byte
    bool reset = false;              ///< reset the connection (RST), the request dropped unread (TCP front end)
};

/// Helpers for malformed status blocks (Step::block).
namespace blocks {
BlockEdit firstByte(uint8_t value);         ///< byte 0 (the word-block length) set to `value`
BlockEdit sessionLength(uint8_t value);     ///< byte 17 (the session length) set to `value`
BlockEdit truncated(std::size_t size);      ///< only the first `size` bytes
BlockEdit extensionLength(int k, uint8_t value); ///< length byte of extension k (0-3) set to `value`
BlockEdit cutExtension(int k, std::size_t keep); ///< ends inside extension k: its length byte and `keep` bytes
BlockEdit trailing(const std::string& bytes);    ///< extra bytes after the block
BlockEdit replaced(const std::string& bytes);    ///< the block replaced by `bytes`
} // namespace blocks

/// A parsed request, as handlers and the capture see it.
struct Request {
    RequestKind kind = RequestKind::Status;
    std::vector<std::string> commands; ///< framed command texts (without ESC and CR)
    std::string raw;                   ///< raw data, or bytes that follow the framed commands
};

/// A request that carries job data (a tag, a binary block or a claim
/// command "Pcla;..."), as the print hook sees it.
struct PrintData {
    const std::string& bytes;          ///< the whole request
    std::vector<std::string> commands; ///< every command in order: framed ones, then those of the data
    std::vector<tavtest::PrnItem> items; ///< the items of the data after the framed commands
    std::size_t dataOffset = 0;        ///< where those items start in `bytes`
    /// Where the job bytes end: at the NUL that the transport wrote after
    /// them (what follows is a later write, e.g. "Rfv"), else at the end.
    std::size_t jobEnd = 0;

    std::string job() const { return bytes.substr(0, jobEnd); }
};

/// What the front end does with a request.
struct Outcome {
    enum Action { Reply, Close, Silent, Reset };
    uint64_t seq = 0;
    Action action = Reply;
    int delayMs = 0;
    int dripMs = 0;    ///< pause between the reply's bytes (Reply only; 0: all at once)
    std::string bytes; ///< reply bytes (Reply only)
};

/// One captured exchange.
struct Exchange {
    uint64_t seq = 0;
    int64_t timeMs = 0; ///< milliseconds since the engine was made
    std::string in;     ///< exact bytes received
    Request request;
    ClientEnd end = ClientEnd::HalfClose;
    Outcome::Action action = Outcome::Reply;
    std::string out;      ///< reply bytes meant for the client
    std::size_t sent = 0; ///< how many of them the client accepted
};

/// A reply of the default table: fixed text or computed from the engine.
struct DefaultReply {
    std::string key; ///< exact command, or a prefix of it
    std::function<std::string(TavPrinterEngine& engine, const std::string& cmd)> reply;

    DefaultReply(std::string k, std::string text);
    DefaultReply(std::string k, std::function<std::string(TavPrinterEngine&, const std::string&)> fn);
};

/// The built-in default replies; extend this table to teach the printer a command.
const std::vector<DefaultReply>& defaultReplies();

/// A default reply that answers the setting stored under `read` (its own
/// read command).
DefaultReply storedSetting(const std::string& read);
/// A default reply for the write commands "<write><code>": answers "OK" and,
/// when the printer accepts the command, stores the code under `read`. A code
/// that is empty, holds a control byte or ';', or is not one of `codes` (when
/// given) is answered "ERROR CDE".
DefaultReply storingSetting(const std::string& write, const std::string& read, std::vector<std::string> codes = {});

class TavPrinterEngine {
public:
    /// Knob keys that are not command texts.
    static constexpr const char* kAll = "*";              ///< every request
    static constexpr const char* kStatusRead = "<status>"; ///< empty requests
    static constexpr const char* kRaw = "<raw>";           ///< raw data

    /// A handler sees each command first (under the engine's lock; it may call
    /// the engine); a value is the reply text.
    using Handler = std::function<std::optional<std::string>(TavPrinterEngine& engine, const std::string& cmd)>;
    /// Sees each request that carries job data, under the engine's lock, after
    /// its commands were answered and before its status block is made; answers
    /// how many milliseconds more the reply waits.
    using PrintHook = std::function<int(TavPrinterEngine& engine, const PrintData& data)>;
    using Action = std::function<void(TavPrinterEngine& engine)>;

    TavPrinterEngine();

    // ---- State ----
    void setWord(Word word, uint32_t value);
    uint32_t word(Word word) const;
    void setBit(Word word, int bit, bool on);
    /// Whether the printer carries a card scanner (flag 38: EX1 bit 25); it
    /// answers "Rscan" either way.
    void setHasScanner(bool on) { setBit(EX1, 25, on); }
    /// Extension words in the block (0 to 4; default 4).
    void setExtensionCount(int count);
    /// The printer session id (0 free, 2 printing).
    void setSession(uint16_t sid);
    uint16_t session() const;
    /// Session time-out in seconds given with the last reservation.
    int sessionTimeout() const;

    /// The printer is held by a foreign session.
    void setBusy(uint16_t foreignSid) { setSession(foreignSid); }
    /// Reservation commands are answered "OK" but change nothing.
    void setStuck(bool stuck);
    /// After `requests` more requests the session becomes `sid`.
    void setSteal(int requests, uint16_t sid);
    /// A held session is freed after `ms` without a request (0 off; -1 uses
    /// the time-out the reservation gave).
    void setSessionExpiry(int ms);
    void setHandler(Handler handler);
    /// Replaces or adds a default reply at run time.
    void setReply(const std::string& key, const std::string& text);
    /// One print hook (null removes it); the handler stays free for scripts.
    void setPrintHook(PrintHook hook);

    /// The code stored for a setting, by its read command ("Rl;y",
    /// "Rcim;1;1;1"...); empty for one the printer does not keep.
    std::string setting(const std::string& read) const;
    void setSetting(const std::string& read, const std::string& code);
    /// For default replies: runs `effect` once the reply to the command being
    /// answered is known to be an acceptance ("OK" once trimmed).
    void onAccepted(Action effect);

    /// Runs `action` (under the engine's lock) at the first request that
    /// comes `ms` or more after now; a request runs what is due first.
    void schedule(int ms, Action action);
    /// Runs what is due now.
    void settle();
    /// Scheduled actions not run yet.
    std::size_t scheduled() const;
    void cancelScheduled();

    /// Off: replies carry no status block (text, NUL and filler only), as a
    /// printer reached with "disableStatus=1" must answer for the client to
    /// keep status reading off (a reply with a block switches it back on).
    void setStatusBlocks(bool on);

    // ---- Knobs ----
    void setStep(const std::string& key, const Step& step);
    void setSteps(const std::string& key, const std::vector<Step>& steps);
    /// Once a request holding the command `trigger` has been answered (as
    /// before), requests of `key` get `steps`: a printer that changes how it
    /// answers at some point of a job, e.g. after its last command.
    void setStepsFrom(const std::string& trigger, const std::string& key, const std::vector<Step>& steps);
    /// Clears the knobs and the knobs waiting for their trigger.
    void clearKnobs();

    // ---- Requests ----
    static Request parse(const std::string& bytes);
    /// Answers one request. A request that the client did not end normally
    /// is captured but changes nothing and gets a close.
    Outcome handle(const std::string& bytes, ClientEnd end = ClientEnd::HalfClose);
    /// Records how many reply bytes reached the client.
    void delivered(uint64_t seq, std::size_t sent);

    /// The normal reply for `text`: text, NUL, filler and the current block.
    std::string replyBytes(const std::string& text) const;
    /// The current status block.
    std::string statusBlock() const;
    /// The words as upper-case hex ("Rpst").
    std::string hexWords() const;

    // ---- Capture ----
    std::vector<Exchange> exchanges() const;
    /// Commands in order; without the session commands unless `withSession`.
    std::vector<std::string> commands(bool withSession = false) const;
    int statusReads() const;
    std::size_t count() const;
    void clear();
    /// Waits until `n` exchanges are captured; false after `timeoutMs`.
    bool waitForCount(std::size_t n, int timeoutMs) const;

private:
    struct Knob {
        std::vector<Step> steps;
        std::size_t used = 0;
    };

    struct Timed {
        int64_t at = 0;
        uint64_t order = 0;
        Action action;
    };

    std::string answer(const std::string& cmd);
    void runDue();
    void commit();
    std::string sessionCommand(const std::string& cmd);
    Step nextStep(const std::string& key);
    /// The step nextStep would give, left for it.
    Step peekStep(const std::string& key) const;
    int64_t nowMs() const;

    mutable std::recursive_mutex _mutex;
    mutable std::condition_variable_any _captured;
    std::chrono::steady_clock::time_point _start;

    uint32_t _words[WORD_COUNT] = {};
    int _extensions = 4;
    uint16_t _session = 0;
    int _sessionTimeout = 0;
    bool _stuck = false;
    int _stealAfter = -1;
    uint16_t _stealSid = 0;
    int _expiryMs = 0;
    std::optional<int64_t> _lastRequestMs; ///< none before the first request (a request may come at 0 ms)
    Handler _handler;
    PrintHook _printHook;
    std::map<std::string, std::string> _replies;
    std::map<std::string, std::string> _settings;
    std::vector<Action> _staged;
    std::vector<Timed> _timed;
    uint64_t _timedOrder = 0;
    bool _statusBlocks = true;
    std::map<std::string, Knob> _knobs;
    struct Triggered {
        std::string trigger;
        std::string key;
        std::vector<Step> steps;
    };
    std::vector<Triggered> _triggered;

    uint64_t _nextSeq = 1;
    std::vector<Exchange> _exchanges;
};

} // namespace tavsim
