// Exported functions of the lamination modules.
#include "tavrel/tavrel_laminator.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/TavLaminatorConnection.h"
#include "src/tavrel_p.h"
#include "tavrel/tavrel_rc.h"

#include <cstddef>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/c/laminator")

static_assert(sizeof(tavrel_laminator_info_s) == 112, "tavrel_laminator_info_s is 112 bytes");
// These checks pin the size and field offsets of both module structs, for example 112 bytes with
// standAloneMode at 64. Any change to either layout stops the build here rather than shifting what
// C callers read.
static_assert(offsetof(tavrel_laminator_info_s, standAloneMode) == 64, "standAloneMode at 64");
static_assert(offsetof(tavrel_laminator_info_s, firstPatchSide) == 80, "firstPatchSide at 80");
static_assert(sizeof(tavrel_laminator_film_s) == 244, "tavrel_laminator_film_s is 244 bytes");
static_assert(offsetof(tavrel_laminator_film_s, type) == 72, "type at 72");
static_assert(offsetof(tavrel_laminator_film_s, buildAt) == 116, "buildAt at 116");

using tavrel::Connection;
using tavrel::ExitForm;

/// The frame of the laminator functions: entry line at debug level, -60 until
/// the printer is open, exit line "name(...) => result=NAME" ("OK" for 0).
#define LAMINATOR_FRAME(ctx) TAVREL_FRAME(ctx).exit(ExitForm::ResultNameOrOk)

namespace {

/// The handle's time-out for the functions without one, logged.
int defaultTimeout(const char* name, tavrel_t* ctx)
{
    // Read through tavrel_get_timeout without a frame, and passed on as the time-out of the
    // t-variant.
    const int timeout = tavrel_get_timeout(ctx);
    // Logged under the caller's name, which each wrapper passes as __func__. With a handle
    // time-out of 5000 the line reads tavrel_laminator_info(...): using default timeout 5000.
    tavrel::guarded([&] { TAV_LOG_DEBUG << name << "(...): using default timeout " << timeout; });
    return timeout;
}

/// A read of module `index` into `out`, zeroed first (-10 without `out`,
/// before any frame line); `name` is the argument's name in the entry line.
template <typename Out>
int readModule(tavrel::Frame& frame, tavrel_laminator_index_e index, const char* name, Out* out, int timeout,
               int (tavrel::TavLaminatorConnection::*read)(Out&, int))
{
    if (!out)
        return TAVREL_RC_EPARAMS;
    // The caller's struct is zeroed before the frame runs, so a failed read, or one that fills the
    // struct only partly, leaves zeros rather than the caller's earlier bytes.
    std::memset(out, 0, sizeof *out);
    return frame.arg("index", index).arg(name, tavrel::ptr(out)).arg("timeout", timeout).run([&](Connection& c) {
        // read is a member pointer such as getInfo or getFilmInfo, called on the module that
        // withIndex(index) selects. Its int becomes the function's result.
        return (c.laminator().withIndex(index)->*read)(*out, timeout);
    });
}

/// A setting of module `index` for one face (speed or temperature, by `set`).
int setFaceConfig(tavrel::Frame& frame, tavrel_laminator_index_e index, tavrel_face_e face, unsigned short value,
                  int timeout, int (tavrel::TavLaminatorConnection::*set)(tavrel_face_e, unsigned short, int))
{
    // Same shape as readModule but for setters: set is setSpeed or setTemp, applied to one face of
    // the selected module, and there is no pointer to check.
    return frame.arg("index", index)
        .arg("face", face)
        .arg("value", value)
        .arg("timeout", timeout)
        .run([&](Connection& c) { return (c.laminator().withIndex(index)->*set)(face, value, timeout); });
}

} // namespace

extern "C" int tavrel_laminator_is_validt(tavrel_t* ctx, tavrel_laminator_index_e index, int timeout)
{
    return LAMINATOR_FRAME(ctx).arg("index", index).arg("timeout", timeout).run([&](Connection& c) {
        // checkValidity's int is returned as the result, which the exit line names ("OK" for 0).
        return c.laminator().withIndex(index)->checkValidity(timeout);
    });
}

extern "C" int tavrel_laminator_infot(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_info_s* info,
                                      int timeout)
{
    // The frame from LAMINATOR_FRAME lives until the end of this statement, long enough for
    // readModule to log and run through it.
    return readModule(LAMINATOR_FRAME(ctx), index, "info", info, timeout, &tavrel::TavLaminatorConnection::getInfo);
}

extern "C" int tavrel_laminator_filmt(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_film_s* film,
                                      int timeout)
{
    return readModule(LAMINATOR_FRAME(ctx), index, "film", film, timeout,
                      &tavrel::TavLaminatorConnection::getFilmInfo);
}

extern "C" int tavrel_laminator_is_parallel_mode_enabledt(tavrel_t* ctx, bool* enabled, int timeout)
{
    // A null output returns TAVREL_RC_EPARAMS before the frame is built, so no entry line is
    // written, as in readModule.
    if (!enabled)
        return TAVREL_RC_EPARAMS;
    return LAMINATOR_FRAME(ctx)
        .arg("enabled", tavrel::ptr(enabled))
        .arg("timeout", timeout)
        .run([&](Connection& c) { return c.getParallelMode(enabled, timeout); });
}

extern "C" int tavrel_laminator_enable_parallel_modet(tavrel_t* ctx, bool enable, int timeout)
{
    return LAMINATOR_FRAME(ctx).arg("enable", enable).arg("timeout", timeout).run([&](Connection& c) {
        return c.setParallelMode(enable, timeout);
    });
}

extern "C" int tavrel_laminator_set_speed_cfgt(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_face_e face,
                                               unsigned short value, int timeout)
{
    return setFaceConfig(LAMINATOR_FRAME(ctx), index, face, value, timeout,
                         &tavrel::TavLaminatorConnection::setSpeed);
}

extern "C" int tavrel_laminator_set_temp_cfgt(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_face_e face,
                                              unsigned short value, int timeout)
{
    return setFaceConfig(LAMINATOR_FRAME(ctx), index, face, value, timeout,
                         &tavrel::TavLaminatorConnection::setTemp);
}

extern "C" int tavrel_laminator_set_modet(tavrel_t* ctx, tavrel_laminator_index_e index,
                                          tavrel_laminator_mode_e mode, int timeout)
{
    return LAMINATOR_FRAME(ctx)
        .arg("index", index)
        .arg("mode", mode)
        .arg("timeout", timeout)
        .run([&](Connection& c) { return c.laminator().withIndex(index)->setMode(mode, timeout); });
}

extern "C" int tavrel_laminator_set_first_patcht(tavrel_t* ctx, tavrel_laminator_index_e index, bool front,
                                                 int timeout)
{
    return LAMINATOR_FRAME(ctx)
        .arg("index", index)
        .arg("front", front)
        .arg("timeout", timeout)
        .run([&](Connection& c) { return c.laminator().withIndex(index)->setFirstPatch(front, timeout); });
}

// The same without a time-out: the handle's own.

extern "C" int tavrel_laminator_is_valid(tavrel_t* ctx, tavrel_laminator_index_e index)
{
    // Each wrapper reads the handle's time-out first and logs it under its own name, then calls
    // the t-variant, which writes its own entry line.
    return tavrel_laminator_is_validt(ctx, index, defaultTimeout(__func__, ctx));
}

extern "C" int tavrel_laminator_info(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_info_s* info)
{
    return tavrel_laminator_infot(ctx, index, info, defaultTimeout(__func__, ctx));
}

extern "C" int tavrel_laminator_film(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_film_s* film)
{
    return tavrel_laminator_filmt(ctx, index, film, defaultTimeout(__func__, ctx));
}

extern "C" int tavrel_laminator_is_parallel_mode_enabled(tavrel_t* ctx, bool* enabled)
{
    return tavrel_laminator_is_parallel_mode_enabledt(ctx, enabled, defaultTimeout(__func__, ctx));
}

extern "C" int tavrel_laminator_enable_parallel_mode(tavrel_t* ctx, bool enable)
{
    return tavrel_laminator_enable_parallel_modet(ctx, enable, defaultTimeout(__func__, ctx));
}

extern "C" int tavrel_laminator_set_speed_cfg(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_face_e face,
                                              unsigned short value)
{
    return tavrel_laminator_set_speed_cfgt(ctx, index, face, value, defaultTimeout(__func__, ctx));
}

extern "C" int tavrel_laminator_set_temp_cfg(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_face_e face,
                                             unsigned short value)
{
    return tavrel_laminator_set_temp_cfgt(ctx, index, face, value, defaultTimeout(__func__, ctx));
}

extern "C" int tavrel_laminator_set_mode(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_mode_e mode)
{
    return tavrel_laminator_set_modet(ctx, index, mode, defaultTimeout(__func__, ctx));
}

extern "C" int tavrel_laminator_set_first_patch(tavrel_t* ctx, tavrel_laminator_index_e index, bool front)
{
    return tavrel_laminator_set_first_patcht(ctx, index, front, defaultTimeout(__func__, ctx));
}
