// Exported functions of the magnetic-stripe encoder. Track text is never
// logged: the log shows the structure's address only.
#include "tavrel/tavrel_mag.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/tavrel_p.h"
#include "tavrel/tavrel_rc.h"

#include <cstddef>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/c/mag")

static_assert(sizeof(tavrel_mag_tracks_s) == 800, "tavrel_mag_tracks_s is 800 bytes");
// These checks pin the structure's layout for callers across the C interface: any change to a
// field's size or order stops the build here instead of shifting result or selected at run time.
static_assert(offsetof(tavrel_mag_tracks_s, format) == 768, "format at 768");
static_assert(offsetof(tavrel_mag_tracks_s, coercivity) == 780, "coercivity at 780");
static_assert(offsetof(tavrel_mag_tracks_s, result) == 784, "result at 784");
static_assert(offsetof(tavrel_mag_tracks_s, selected) == 796, "selected at 796");

using tavrel::Connection;
using tavrel::Context;

namespace {

constexpr unsigned int kTrackCount = 3;
// The longest track text kept: one byte of each data slot is left for the terminator.
constexpr std::size_t kTrackTextMax = sizeof(tavrel_mag_tracks_s::data[0]) - 1;

/// The connection of a handle that is open (opening it on demand), or null.
Connection* connected(tavrel_t* ctx)
{
    // If the handle cannot be opened this answers null, and each caller keeps its preset result.
    if (!_tavrel_ensure_connected(ctx))
        return nullptr;
    return Context::fromHandle(ctx)->connection();
}

int contextTimeout(tavrel_t* ctx)
{
    // Takes no null check: each caller reaches it only after connected() succeeded or after its
    // own ctx check.
    return Context::fromHandle(ctx)->timeout();
}

/// Runs `body` and answers its result, or -2 (logged) when it throws.
template <typename F>
int shielded(const char* name, F&& body) noexcept
{
    // The error line is itself guarded so that a throwing logger cannot escape this noexcept
    // function, which would terminate the process.
    try {
        return body();
    } catch (...) {
        tavrel::guarded([&] { TAV_LOG_ERROR << name << ": unexpected exception"; });
        return TAVREL_RC_EINTERNAL;
    }
}

} // namespace

extern "C" void tavrel_mag_init(tavrel_mag_tracks_s* tracks)
{
    tavrel::guarded([&] {
        TAV_LOG_DEBUG << "tavrel_mag_init(tracks=" << static_cast<const void*>(tracks) << ")";
        // A null structure is ignored; there is no result to report it.
        if (!tracks)
            return;
        // Zeroing clears every text, result and selected flag before the defaults are set: ISO1,
        // ISO2 and ISO3 for tracks 0 to 2, and the printer's coercivity.
        std::memset(tracks, 0, sizeof *tracks);
        tracks->format[0] = TAVREL_MAG_FORMAT_ISO1;
        tracks->format[1] = TAVREL_MAG_FORMAT_ISO2;
        tracks->format[2] = TAVREL_MAG_FORMAT_ISO3;
        tracks->coercivity = TAVREL_MAG_COERCIVITY_PRINTER;
    });
}

extern "C" int tavrel_mag_get_coercivity(tavrel_t* ctx, tavrel_mag_coercivity_e* c)
{
    return shielded(__func__, [&] {
        int rc = TAVREL_RC_EUNDEFINED;
        if (Connection* connection = connected(ctx))
            rc = connection->getMagCoercivity(c, contextTimeout(ctx));
        // Built by hand rather than with TAV_LOG_DEBUG so that *c is read only when c is non-null.
        // It runs after the call, so the line shows what the connection wrote, or the caller's own
        // value when no connection ran.
        if (tavcore::logPasses(7)) {
            auto line = tavcore::LogMessage("LibTavrel", 7, kLogSource, __LINE__).log();
            line << "tavrel_mag_get_coercivity(*c=";
            if (c)
                line << static_cast<int>(*c);
            else
                line << "(NULL)";
            line << ") => " << rc;
        }
        return rc;
    });
}

extern "C" int tavrel_mag_set_coercivity(tavrel_t* ctx, tavrel_mag_coercivity_e c)
{
    return shielded(__func__, [&] {
        int rc = TAVREL_RC_EUNDEFINED;
        if (Connection* connection = connected(ctx))
            rc = connection->setMagCoercivity(c, contextTimeout(ctx));
        TAV_LOG_DEBUG << "tavrel_mag_set_coercivity(c=" << static_cast<int>(c) << ") => " << rc;
        return rc;
    });
}

extern "C" int tavrel_mag_get_track(tavrel_mag_tracks_s* tracks, unsigned int track, char** data)
{
    // Checked before shielded, so a null structure or a track outside 0..2 answers
    // TAVREL_RC_EPARAMS with no log line.
    if (!tracks || track >= kTrackCount)
        return TAVREL_RC_EPARAMS;
    return shielded(__func__, [&] {
        TAV_LOG_DEBUG << "tavrel_mag_get_track(tracks=" << static_cast<const void*>(tracks) << ", track=" << track
                      << ", dataPtr=" << static_cast<const void*>(data) << ")";
        // The track's result is returned either way; a negative result r leaves *data null and
        // answers r, while zero or more points *data into the structure itself.
        const int result = tracks->result[track];
        if (data)
            *data = result >= 0 ? tracks->data[track] : nullptr;
        return result;
    });
}

extern "C" int tavrel_mag_set_track(tavrel_mag_tracks_s* tracks, unsigned int track, tavrel_mag_format_e fmt,
                                    const char* data)
{
    if (!tracks || track >= kTrackCount)
        return TAVREL_RC_EPARAMS;
    return shielded(__func__, [&] {
        TAV_LOG_DEBUG << "tavrel_mag_set_track(tracks=" << static_cast<const void*>(tracks) << ", track=" << track
                      << ", fmt=" << static_cast<int>(fmt) << ", data=" << static_cast<const void*>(data) << ")";
        // Setting a track selects it for the next write, even with empty text.
        tracks->format[track] = fmt;
        tracks->selected[track] = true;
        char* text = tracks->data[track];
        // strnlen stops at kTrackTextMax, so unterminated or longer input is cut to fit; null data
        // stores empty text. memmove allows data to point into the same structure.
        const std::size_t length = data ? ::strnlen(data, kTrackTextMax) : 0;
        if (length > 0)
            std::memmove(text, data, length);
        // length is at most kTrackTextMax, so the terminator always lands inside the slot.
        text[length] = '\0';
        return TAVREL_RC_OK;
    });
}

extern "C" int tavrel_mag_writet(tavrel_t* ctx, tavrel_mag_tracks_s* tracks, int timeout)
{
    return shielded(__func__, [&] {
        TAV_LOG_DEBUG << "tavrel_mag_writet(ctx=" << static_cast<const void*>(ctx)
                      << ", tracks=" << static_cast<const void*>(tracks) << ", timeout=" << timeout << ")";
        // A null structure and a printer that cannot be opened both answer
        // TAVREL_RC_PRINTER_ENOCOM, unlike the EPARAMS of the track accessors.
        int rc = TAVREL_RC_PRINTER_ENOCOM;
        if (tracks)
            if (Connection* connection = connected(ctx))
                rc = connection->writeMagTracks(tracks, timeout);
        TAV_LOG_DEBUG << "tavrel_mag_writet(...) => " << rc;
        return rc;
    });
}

extern "C" int tavrel_mag_write(tavrel_t* ctx, tavrel_mag_tracks_s* tracks)
{
    // ctx is checked here because contextTimeout reads the handle before tavrel_mag_writet runs.
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    return tavrel_mag_writet(ctx, tracks, contextTimeout(ctx));
}

extern "C" int tavrel_mag_read_trackst(tavrel_t* ctx, tavrel_mag_tracks_s* tracks, bool track1, bool track2,
                                       bool track3, int timeout)
{
    return shielded(__func__, [&] {
        TAV_LOG_DEBUG << "tavrel_mag_read_trackst(ctx=" << static_cast<const void*>(ctx)
                      << ", tracks=" << static_cast<const void*>(tracks) << ", " << track1 << ", " << track2 << ", "
                      << track3 << ", timeout=" << timeout << ")";
        int rc = TAVREL_RC_PRINTER_ENOCOM;
        if (tracks) {
            // Asking for no track is a parameter error, given before any connection attempt.
            if (!track1 && !track2 && !track3) {
                rc = TAVREL_RC_EPARAMS;
            } else if (Connection* connection = connected(ctx)) {
                // The selection is overwritten only once a connection exists, so a failed open
                // leaves the caller's flags as they were.
                tracks->selected[0] = track1;
                tracks->selected[1] = track2;
                tracks->selected[2] = track3;
                rc = connection->readMagTracks(tracks, timeout);
            }
        }
        // Logs under the name without the trailing t.
        TAV_LOG_DEBUG << "tavrel_mag_read_tracks(...) => " << rc;
        return rc;
    });
}

extern "C" int tavrel_mag_read_tracks(tavrel_t* ctx, tavrel_mag_tracks_s* tracks, bool track1, bool track2,
                                      bool track3)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    // The handle's own timeout is read only after the ctx check above.
    return tavrel_mag_read_trackst(ctx, tracks, track1, track2, track3, contextTimeout(ctx));
}

extern "C" int tavrel_mag_read(tavrel_t* ctx, tavrel_mag_tracks_s* tracks)
{
    // All three tracks, with the handle's timeout; a null ctx answers TAVREL_RC_EPARAMS through
    // tavrel_mag_read_tracks.
    return tavrel_mag_read_tracks(ctx, tracks, true, true, true);
}

extern "C" int tavrel_mag_readt(tavrel_t* ctx, tavrel_mag_tracks_s* tracks, int timeout)
{
    // All three tracks with the caller's timeout; unlike tavrel_mag_read, no ctx check comes
    // first.
    return tavrel_mag_read_trackst(ctx, tracks, true, true, true, timeout);
}
