// The base of every main-family transport. It frames commands (ESC, text, CR,
// then a NUL byte), reads and trims replies, keeps the binary status block that
// follows every reply as the cached printer status, checks before each write
// that the printer session is ours, reserves and releases printer sessions,
// and learns the printer's model. Concrete transports only move raw bytes
// (`ioInternalRead`, `ioInternalWrite`) and hand what they read to `ioSetStatus`.
#pragma once

#include "src/com/HardwareStatus.h"
#include "src/com/io/ConnectionIo.h"
#include "tavrel/tavrel_rc.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum MajorState : int;
enum MinorState : int;

namespace tavrel {

class TavConnectionIo : public ConnectionIo {
public:
    static constexpr std::size_t kReplySize = 2048;
    static constexpr std::size_t kMaxPacketSize = 0x40000;
    /// A cached status younger than this is up to date (milliseconds).
    static constexpr int kStatusFreshMs = 200;
    /// The waits of a release in all: its status read (30 s), the session
    /// command (5 s) and the status read after it (30 s).
    static constexpr int kReleaseMs = 30000 + 5000 + 30000;

    /// The transport for a URI: "socket://" gives the TCP transport; null for
    /// any other scheme or a URI that cannot be parsed.
    static std::unique_ptr<TavConnectionIo> build(const std::string& uri);

    /// What a transport URI's query says: the model ("modelId", else "model";
    /// invalid when neither names a known one) and whether status reading is
    /// off ("disableStatus" with a value). The first of each key counts.
    struct UriOptions {
        tavrel_model_e model = TAVREL_MODEL_INVALID;
        bool statusDisabled = false;
    };
    static UriOptions readUriOptions(const std::string& uri);

    /// Hands a read reply on to the caller: the text the read got (up to its
    /// NUL, within `got` bytes and kReplySize), trimmed of white space at both
    /// ends keeping one character, NUL-terminated in `reply` (`replyMax` of at
    /// least 1, at most `replyMax` - 1 characters kept). The text's length, 1
    /// for an empty text.
    static int takeReply(const char* read, std::size_t got, char* reply, std::size_t replyMax);

    /// Takes the model and the status switch from the URI's query.
    explicit TavConnectionIo(const std::string& uri);
    ~TavConnectionIo() override;

    // Overrides of ConnectionIo.
    tavrel_mark_e mark() override;
    tavrel_model_e model() override;
    int ioRead(char* buf, std::size_t max, int ms) override;
    int ioWrite(const char* data, std::size_t size, int ms) override;
    int ioSendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms) override;
    int ioSendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax, int ms) override;
    int ioReservePrinter(unsigned short session, int waitMs, bool force) override;
    int ioReleasePrinter(bool force) override;
    /// One attempt of ioReservePrinter. Every client of a kind reserves the
    /// same id, so a printer showing it is taken as ours (without a session
    /// command) only when forced or when an earlier attempt of the same
    /// reservation wrote it and no read since showed another session or
    /// none; otherwise it is another client's (-11), a session kept to
    /// release included. The first status read and the session command wait
    /// up to 5 s each, the printer showing the session 5 s in all.
    int ioInternalReservePrinter(unsigned short session, bool force, bool retry) override;

    // Main-family operations.
    /// The release of ioReleasePrinter, all its steps within `ms` (each at
    /// most its own wait); a step whose turn comes after `ms` is not tried.
    /// A release that fails before its session command goes out, or that the
    /// printer refuses, keeps the session to release; one whose command got
    /// no answer gives it up (the printer may have carried it out and given
    /// the id to another client). A transport that releases otherwise
    /// overrides both.
    virtual int ioReleasePrinterWithin(bool force, int ms);
    virtual void ioSetMarkModel(tavrel_mark_e mark, tavrel_model_e model);
    /// Writes `data` in packets after the session check, then (with
    /// `appendNul`) one NUL byte; the data bytes written or a negative code.
    virtual int ioWriteExt(const char* data, std::size_t size, bool appendNul, bool nulFailureAllowed, int ms);
    virtual int ioWritePacketSize(std::size_t remaining) const;
    /// Writes and waits for the printer's acknowledgement.
    virtual int ioBlockingWrite(const char* data, std::size_t size, int ms);
    /// Sends the commands in order inside one held session; the number of commands.
    virtual int ioSendCommands(const std::vector<std::string>& cmds, std::vector<std::string>& replies, int ms);
    virtual bool ioIsStatusUpToDate() const;
    /// The cached status itself, read without the status lock.
    virtual const TavHwStatus* ioGetCachedStatus() const;
    /// Copies the cached words and session into `out` under the status lock;
    /// answers the cache's age in milliseconds, or the failure code of the
    /// last status update.
    virtual int ioCopyCachedStatus(TavHwStatus* out) const;
    /// Asks the printer to send status blocks ("Pps;1").
    virtual int ioStatusEnable();
    /// Steady-clock milliseconds of the last status update (0 = never).
    virtual const int64_t& ioStatusUpdatedAt() const;
    /// Asks for the status words ("Rpst"); the command's result.
    virtual int ioSendStatusRequest(int ms);
    /// Takes the status block of what a raw read got (or records its failure code).
    virtual int ioSetStatus(const char* data, long size);
    virtual bool ioSetStatusHex(const char* hex, const char* sid, int rc);
    /// Reads whatever the printer sends and takes its status.
    virtual int ioReadStatus(int ms);
    virtual bool ioIsReadStatusEnabled() const;
    virtual void ioSetReadStatusEnabled(bool enabled);
    virtual bool ioUseSessionManagement() const;
    virtual int ioReadState(MajorState* major, MinorState* minor, int ms);
    virtual bool ioIsReserved() const;
    virtual uint16_t ioCurrentSession() const;
    /// The session a release would free: the one held, else one kept after a
    /// release that failed before its command went out or that the printer
    /// refused (0: none). A kept session is given up once the printer shows
    /// another session or none.
    virtual uint16_t ioSessionToRelease() const;
    virtual bool ioIsVostral() const;
    virtual bool ioIsObrisa() const;
    /// True also switches status reading and session management off.
    virtual void ioSetIsVostral(bool vostral);
    virtual bool ioIsUsb() const;
    /// 0 none, 1 clear the printer's pending reply before each command,
    /// 2 pause 50 ms between a command and the read of its reply.
    virtual int ioGetSynchroMode() const = 0;
    /// Raw read of the concrete transport (which passes the bytes to ioSetStatus); -1 here.
    virtual int ioInternalRead(char* buf, std::size_t size, int ms);
    /// Raw write of the concrete transport; -1 here.
    virtual int ioInternalWrite(const char* data, std::size_t size, int ms);
    /// Empties the printer's pending reply.
    virtual int ioInternalClearPrinterReply(int ms);

    void _readMarkModel();
    void _logStatusChange();

protected:
    /// "<operation>: _uri=<uri>: ", the head of this transport's log lines.
    std::string logPrefix(const char* operation) const;
    /// Notes a write (or the connect before it) that failed with `rc`.
    void noteFailedWrite(int rc);

    tavrel_mark_e _mark = TAVREL_MARK_INVALID;
    tavrel_model_e _model = TAVREL_MODEL_INVALID;
    char _reply[kReplySize] = {};
    TavHwStatus _status;
    mutable std::mutex _statusMutex;
    int _statusRc = TAVREL_RC_PRINTER_ENOCOM;
    int64_t _statusTime = 0;
    std::string _lastStatusText;
    bool _readStatusEnabled = true;
    uint16_t _session = 0;
    /// The session kept to release after a release that failed before its
    /// command went out, or that the printer refused; writes still accept
    /// it, reservations do not.
    uint16_t _lastSession = 0;
    /// The session whose command an attempt of the running reservation wrote,
    /// until a read shows that the printer did not give it (0: none).
    uint16_t _sessionWritten = 0;
    bool _supervisedWarned = false;
    bool _isVostral = false;
    /// The last command written reads magnetic tracks: what comes back is
    /// never dumped.
    bool _replyHoldsTracks = false;
};

} // namespace tavrel
