// Exported functions of printer maintenance: the printer lock, the
// special-effect print feature, power timers, shutdown and cleaning. They
// answer their preset for a null handle or a printer that cannot be opened.
#include "tavrel/tavrel_maintenance.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/tavrel_p.h"

TAVREL_LOG_SOURCE("../../src/c/maintenance")

using tavrel::Connection;
using tavrel::ExitForm;

namespace {

// The preset of the power and cleaning functions.
constexpr int kPowerPreset = TAVREL_RC_EUNDEFINED;

} // namespace

// ---- Printer lock ------------------------------------------------------------

extern "C" int tavrel_unlock_set_time(tavrel_t* ctx, unsigned short time)
{
    // Each function builds a frame for the handle, adds the arguments for its entry line, picks
    // the form of its exit line and runs the lambda on the handle's Connection, whose value is the
    // answer. The time goes to the connection unchanged.
    return TAVREL_FRAME(ctx).arg("time", time).exit(ExitForm::ArrowRc).run([&](Connection& c) {
        return c.setUnlockTime(time);
    });
}

extern "C" int tavrel_unlock_get_time(tavrel_t* ctx)
{
    // The lock functions and tavrel_dravinet_enable log their exit as ExitForm::ArrowRc; the other
    // dravinet functions use ExitForm::Arrow.
    return TAVREL_FRAME(ctx).exit(ExitForm::ArrowRc).run([](Connection& c) { return c.getUnlockTime(); });
}

extern "C" int tavrel_unlock(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::ArrowRc).run([](Connection& c) { return c.unlockPrinter(); });
}

extern "C" int tavrel_lock(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::ArrowRc).run([](Connection& c) { return c.lockPrinter(); });
}

extern "C" int tavrel_lock_enable(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::ArrowRc).run([](Connection& c) { return c.lockEnable(); });
}

extern "C" int tavrel_lock_disable(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::ArrowRc).run([](Connection& c) { return c.lockDisable(); });
}

extern "C" int tavrel_lock_is_enabled(tavrel_t* ctx, bool* enabled)
{
    // A null output pointer is refused with TAVREL_RC_EPARAMS before any frame is built, so no
    // connection is tried.
    if (!enabled)
        return TAVREL_RC_EPARAMS;
    return TAVREL_FRAME(ctx).exit(ExitForm::ArrowRc).run([&](Connection& c) {
        *enabled = false;
        // *enabled is cleared first, so a connection call that returns without writing leaves
        // false rather than the caller's stale value.
        return c.lockIsEnabled(enabled);
    });
}

// ---- Special-effect feature --------------------------------------------------

extern "C" int tavrel_dravinet_enable(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::ArrowRc).run([](Connection& c) { return c.dravinetEnable(); });
}

extern "C" int tavrel_dravinet_disable(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::Arrow).run([](Connection& c) { return c.dravinetDisable(); });
}

extern "C" int tavrel_dravinet_set_number_of_passes(tavrel_t* ctx, unsigned char value)
{
    // Widened to int so that the log shows a number; an unsigned char would be streamed as a
    // character.
    return TAVREL_FRAME(ctx).arg("value", static_cast<int>(value)).exit(ExitForm::Arrow).run([&](Connection& c) {
        return c.dravinetSetPasses(value);
    });
}

extern "C" int tavrel_dravinet_get_number_of_passes(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::Arrow).run([](Connection& c) { return c.dravinetGetPasses(); });
}

extern "C" int tavrel_dravinet_is_enabled(tavrel_t* ctx, bool* enabled)
{
    // Same rule as the lock query: a null pointer gets TAVREL_RC_EPARAMS with no connection
    // attempt.
    if (!enabled)
        return TAVREL_RC_EPARAMS;
    return TAVREL_FRAME(ctx).exit(ExitForm::Arrow).run([&](Connection& c) {
        *enabled = false;
        // As in the lock query, *enabled is false unless the connection sets it.
        return c.dravinetIsEnabled(enabled);
    });
}

// ---- Power timers and shutdown -----------------------------------------------

extern "C" int tavrel_set_time_to_standby(tavrel_t* ctx, unsigned short seconds)
{
    // Only the power and cleaning functions set kPowerPreset; the lock and dravinet functions keep
    // the frame's own preset.
    return TAVREL_FRAME(ctx)
        .arg("seconds", seconds)
        .preset(kPowerPreset)
        .exit(ExitForm::Arrow)
        .run([&](Connection& c) { return c.setTimeToStandby(seconds); });
}

extern "C" int tavrel_get_time_to_standby(tavrel_t* ctx)
{
    // The standby getter answers the seconds or a code, as the connection returns it.
    return TAVREL_FRAME(ctx).preset(kPowerPreset).exit(ExitForm::Arrow).run([](Connection& c) {
        return c.getTimeToStandby();
    });
}

extern "C" int tavrel_set_time_to_auto_shutdown(tavrel_t* ctx, unsigned short parameter)
{
    // From auto-shutdown on, the exit line uses ExitForm::Result instead of Arrow.
    return TAVREL_FRAME(ctx)
        .arg("parameter", parameter)
        .preset(kPowerPreset)
        .exit(ExitForm::Result)
        .run([&](Connection& c) { return c.setTimeToAutoShutdown(parameter); });
}

extern "C" int tavrel_get_time_to_auto_shutdown(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).preset(kPowerPreset).exit(ExitForm::Result).run([](Connection& c) {
        return c.getTimeToAutoShutdown();
    });
}

extern "C" int tavrel_shutdown(tavrel_t* ctx)
{
    // shutdown takes no argument; its answer is the connection's, or kPowerPreset when the printer
    // cannot be opened.
    return TAVREL_FRAME(ctx).preset(kPowerPreset).exit(ExitForm::Result).run([](Connection& c) {
        return c.shutdown();
    });
}

// ---- Cleaning ----------------------------------------------------------------

extern "C" int tavrel_cleaning_sequence(tavrel_t* ctx, tavrel_clean_sequence_e sequence)
{
    // The sequence enum is logged and forwarded as given; its range is the connection's to check.
    return TAVREL_FRAME(ctx)
        .arg("sequence", sequence)
        .preset(kPowerPreset)
        .exit(ExitForm::Result)
        .run([&](Connection& c) { return c.cleanSequence(sequence); });
}
