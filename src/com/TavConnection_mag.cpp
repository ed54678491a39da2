// The magnetic-stripe encoder of the main family: coercivity, track formats,
// and the read and write sequences, which hold the printer session and the
// error-management lock throughout. Track text never goes to the log.
#include "src/com/TavConnection.h"

#include "logging/LogSite.h"
#include "src/com/ErrorManagementLocker.h"
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/TavReplies.h"
#include "src/utils/LogText.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <cstdio>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/com/TavConnection_mag")

namespace tavrel {

namespace {

// Only the first character of this reply is inspected.
constexpr std::size_t kCoercivityReplySize = 8;
constexpr std::size_t kReplySize = 32;
// Size of one track's buffer: reads write straight into it, and writes must find the track's
// terminator inside it.
constexpr std::size_t kTrackSize = sizeof(tavrel_mag_tracks_s::data[0]);
constexpr std::size_t kWriteCommandSize = 517;
constexpr int kTrackCount = 3;
constexpr int kSessionWaitMs = 5000;

/// One command with the time `ms` leaves; a passed time-out answers -7
/// without sending anything.
int sendWithin(Connection& connection, const char* cmd, char* reply, std::size_t capacity, int ms)
{
    // The deadline starts when the call does; the send is handed what remains of it at that
    // moment, not the original `ms`.
    const Timeout deadline(ms);
    if (deadline.remainingMs() <= 0) {
        // The reply is cleared so a caller that reads it after a time-out sees empty text.
        reply[0] = '\0';
        return TAVREL_RC_ETIMEOUT;
    }
    return connection.sendCommand(cmd, reply, capacity, deadline.remainingMs());
}

/// The end of "Smr" and "Smw": an error text gives its code, any other
/// answer 0, a failed exchange its own code.
int startResult(int rc, const char* reply)
{
    // The error text is checked first, so a readable error code wins over the exchange's own
    // result.
    if (tavreply::isError(reply))
        return tavreply::magReplyToRc(reply);
    return rc > 0 ? TAVREL_RC_OK : rc;
}

/// Whether track `n` of a write would be sent.
bool isToSend(const tavrel_mag_tracks_s& tracks, int n)
{
    // A selected track is sent even when empty, and an unselected one is sent when it holds text.
    return tracks.selected[n] || tracks.data[n][0] != '\0';
}

/// 0 when every track to be sent can go out as it is; else -6. A track must
/// be printable text ended within its 256 bytes (a control byte would end the
/// command early and start another one), and must not still hold the error
/// text of a failed read (which the encoder would write on the card).
int checkTracksToWrite(const tavrel_mag_tracks_s& tracks)
{
    for (int n = 0; n < kTrackCount; ++n) {
        if (!isToSend(tracks, n))
            continue;
        const char* data = tracks.data[n];
        // The search is bounded by kTrackSize, so unterminated data is never read past its buffer.
        const void* end = std::memchr(data, '\0', kTrackSize);
        if (end == nullptr) {
            TAV_LOG_ERROR << "writeMagTracks: track " << (n + 1) << " is not terminated; nothing written";
            return TAVREL_RC_EPARAMS;
        }
        for (const char* p = data; p != end; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            // E.g. a newline (0x0A) or DEL (0x7F) anywhere before the terminator rejects the whole
            // write.
            if (byte < 0x20 || byte >= 0x7F) {
                TAV_LOG_ERROR << "writeMagTracks: track " << (n + 1) << " holds a byte outside printable ASCII at "
                              << (p - data) << "; nothing written";
                return TAVREL_RC_EPARAMS;
            }
        }
        const int result = tracks.result[n];
        // Only a track whose last result was negative and whose text is still an error reply is
        // refused; error-like text with a non-negative result passes.
        if (result < 0 && tavreply::isError(data)) {
            TAV_LOG_ERROR << "writeMagTracks: track " << (n + 1)
                          << " still holds the error reply of a failed read (result=" << result
                          << "); nothing written";
            return TAVREL_RC_EPARAMS;
        }
    }
    return TAVREL_RC_OK;
}

/// The outcome of one track command: stored in `*trackResult`, and the
/// operation's result updated.
void trackOutcome(int rc, const char* reply, int32_t* trackResult, int* result)
{
    *trackResult = rc;
    // An error text overrides rc; a bare failed exchange sets the result; a success leaves it
    // untouched, so an earlier track's failure is kept.
    if (tavreply::isError(reply)) {
        *trackResult = tavreply::magReplyToRc(reply);
        *result = *trackResult;
    } else if (rc < 0) {
        *result = rc;
    }
}

} // namespace

int TavConnection::getMagCoercivity(tavrel_mag_coercivity_e* coercivity, int timeoutMs)
{
    if (coercivity == nullptr)
        return TAVREL_RC_EPARAMS;
    char reply[kCoercivityReplySize] = {};
    const int rc = sendCommand("Rmc;1", reply, sizeof reply, timeoutMs);
    // A reply of 0 bytes returns 0 with *coercivity unchanged.
    if (rc <= 0)
        return rc;
    switch (reply[0]) {
    case 'h': *coercivity = TAVREL_MAG_COERCIVITY_HICO; return TAVREL_RC_OK;
    case 'l': *coercivity = TAVREL_MAG_COERCIVITY_LOCO; return TAVREL_RC_OK;
    case 'a': *coercivity = TAVREL_MAG_COERCIVITY_AUTO; return TAVREL_RC_OK;
    default: break;
    }
    TAV_LOG_ERROR << "unknown coercivity value received by the printer";
    tavcore::LogMessage("LibTavrel", 3, kLogSource, __LINE__).log("  Rmc;1=%s", LogText::printable(reply));
    return TAVREL_RC_EUNDEFINED;
}

int TavConnection::setMagCoercivity(tavrel_mag_coercivity_e coercivity, int timeoutMs)
{
    char letter = '-';
    switch (coercivity) {
    // This value means keeping the printer's setting: nothing is sent.
    case TAVREL_MAG_COERCIVITY_PRINTER: return TAVREL_RC_OK;
    case TAVREL_MAG_COERCIVITY_AUTO: letter = 'a'; break;
    case TAVREL_MAG_COERCIVITY_HICO: letter = 'h'; break;
    case TAVREL_MAG_COERCIVITY_LOCO: letter = 'l'; break;
    // Any other value keeps '-' in the command, and the printer's reply decides the result.
    default: break;
    }
    const char cmd[] = {'P', 'm', 'c', ';', letter, '\0'};
    char reply[kCoercivityReplySize] = {};
    const int rc = sendWithin(*this, cmd, reply, sizeof reply, timeoutMs);
    if (rc < 0)
        return rc;
    // An OK text gives TAVREL_RC_OK, an error text TAVREL_RC_PRINTER_EREPLY, and any other reply,
    // including an empty one, TAVREL_RC_EUNDEFINED.
    if (tavreply::isOk(reply))
        return TAVREL_RC_OK;
    return tavreply::isError(reply) ? TAVREL_RC_PRINTER_EREPLY : TAVREL_RC_EUNDEFINED;
}

int TavConnection::_setMagFormat(int trackIndex, tavrel_mag_format_e format, int timeout)
{
    const int value = static_cast<int>(format);
    char cmd[32];
    // The track index is zero-based here and one-based on the wire; formats outside 1..7 are sent
    // as 0, e.g. index 2 with format 9 gives "Pmt;3;0".
    std::snprintf(cmd, sizeof cmd, "Pmt;%d;%d", trackIndex + 1, value >= 1 && value <= 7 ? value : 0);
    char reply[kReplySize] = {};
    const int rc = sendWithin(*this, cmd, reply, sizeof reply, timeout);
    // rc of 0 is returned as it stands, before the reply is checked.
    if (rc <= 0)
        return rc;
    if (tavreply::isOk(reply))
        return TAVREL_RC_OK;
    return tavreply::isError(reply) ? tavreply::magReplyToRc(reply) : TAVREL_RC_EUNDEFINED;
}

int TavConnection::writeMagTracks(tavrel_mag_tracks_s* tracks, int timeoutMs)
{
    // A null pointer skips the check; _readWriteMagTracks then returns TAVREL_RC_EPARAMS.
    if (tracks != nullptr) {
        const int rc = checkTracksToWrite(*tracks);
        if (rc != 0)
            return rc;
    }
    return _readWriteMagTracks(nullptr, tracks, timeoutMs);
}

int TavConnection::readMagTracks(tavrel_mag_tracks_s* tracks, int timeoutMs)
{
    return _readWriteMagTracks(tracks, nullptr, timeoutMs);
}

int TavConnection::_readWriteMagTracks(tavrel_mag_tracks_s* read, tavrel_mag_tracks_s* write, int timeout)
{
    if (tavreply::featureGate(*this, TAVREL_FLAG_CFG_17) != 0)
        return TAVREL_RC_EUNSUPPORTED;
    const Timeout deadline(timeout);
    // The read buffer is used when given; otherwise the write buffer carries the coercivity and
    // formats to set.
    tavrel_mag_tracks_s* tracks = read != nullptr ? read : write;
    if (tracks == nullptr)
        return TAVREL_RC_EPARAMS;
    if (deadline.remainingMs() <= 0)
        return TAVREL_RC_ETIMEOUT;

    // The session and the error-management lock are held until return, released in reverse order
    // by their destructors.
    const SessionLocker session(*this, 0, kSessionWaitMs);
    if (!session.isReserved())
        return session.errorCode();
    if (deadline.remainingMs() <= 0)
        return TAVREL_RC_ETIMEOUT;
    const ErrorManagementLocker errorManagement(*this, deadline.remainingMs());
    if (!errorManagement.isLocked())
        return errorManagement.errorCode();

    char reply[kReplySize] = {};
    // "Ss" must answer with an OK text before the coercivity and formats are set; each step is
    // given deadline.handedOn().
    int result = sendWithin(*this, "Ss", reply, sizeof reply, deadline.handedOn());
    if (result > 0 && tavreply::isOk(reply)) {
        // The structure's enumerations may hold any value a C caller stored.
        int coercivity = 0;
        int formats[kTrackCount] = {};
        std::memcpy(&coercivity, &tracks->coercivity, sizeof coercivity);
        std::memcpy(formats, tracks->format, sizeof formats);
        result = setMagCoercivity(static_cast<tavrel_mag_coercivity_e>(coercivity), deadline.handedOn());
        // The formats are set in track order and stop at the first failure.
        for (int n = 0; n < kTrackCount && result == 0; ++n)
            result = _setMagFormat(n, static_cast<tavrel_mag_format_e>(formats[n]), deadline.handedOn());
        if (read != nullptr && result == 0) {
            const int rc = sendWithin(*this, "Smr", reply, sizeof reply, deadline.handedOn());
            result = startResult(rc, reply);
        }
    } else {
        // An answer that is not an OK text, after an exchange that did not fail, becomes
        // TAVREL_RC_EUNDEFINED.
        result = result >= 0 ? TAVREL_RC_EUNDEFINED : result;
    }

    // Each selected track is still read even when the setup failed, and its reply goes straight
    // into read->data[n], with the track's result stored beside it.
    if (read != nullptr) {
        for (int n = 0; n < kTrackCount; ++n) {
            if (!read->selected[n])
                continue;
            char cmd[16];
            std::snprintf(cmd, sizeof cmd, "Rmb;%d", n + 1);
            const int rc = sendWithin(*this, cmd, read->data[n], kTrackSize, deadline.handedOn());
            trackOutcome(rc, read->data[n], &read->result[n], &result);
        }
    } else {
        char cmd[kWriteCommandSize];
        for (int n = 0; n < kTrackCount; ++n) {
            if (!isToSend(*write, n))
                continue;
            // Each track to send goes out as "Dm;<track>;<text>", its text already checked to be
            // printable and terminated.
            std::snprintf(cmd, sizeof cmd, "Dm;%d;%s", n + 1, write->data[n]);
            const int rc = sendWithin(*this, cmd, reply, sizeof reply, deadline.handedOn());
            trackOutcome(rc, reply, &write->result[n], &result);
        }
        // "Smw" is sent only when the setup and every track command succeeded.
        if (result == 0) {
            const int rc = sendWithin(*this, "Smw", reply, sizeof reply, deadline.handedOn());
            result = startResult(rc, reply);
        }
    }
    return result;
}

} // namespace tavrel
