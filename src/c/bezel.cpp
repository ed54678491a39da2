// Exported functions of the bezel.
#include "tavrel/tavrel_cards.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/tavrel_p.h"

TAVREL_LOG_SOURCE("../../src/c/bezel")

using tavrel::Connection;
using tavrel::ExitForm;

// The output pointer goes to the frame as argument "bb" through tavrel::ptr and is also marked
// with .out; the connection performs the read.
extern "C" int tavrel_bezel_get_behavior(tavrel_t* ctx, tavrel_bezel_behavior_e* bb)
{
    return TAVREL_FRAME(ctx)
        .arg("bb", tavrel::ptr(bb))
        .out("bb", bb)
        .exit(ExitForm::NameOutputs)
        .run([&](Connection& c) { return c.getBezelBehavior(bb); });
}

extern "C" int tavrel_bezel_set_behavior(tavrel_t* ctx, tavrel_bezel_behavior_e bb)
{
    return TAVREL_FRAME(ctx).arg("bb", bb).exit(ExitForm::NameOutputs).run([&](Connection& c) {
        return c.setBezelBehavior(bb);
    });
}

extern "C" int tavrel_bezel_get_delay(tavrel_t* ctx, int* seconds)
{
    // Unlike the behaviour getter, seconds is not marked with .out.
    return TAVREL_FRAME(ctx).arg("seconds", tavrel::ptr(seconds)).exit(ExitForm::NameOutputs).run([&](Connection& c) {
        return c.getBezelDelay(seconds);
    });
}

extern "C" int tavrel_bezel_set_delay(tavrel_t* ctx, int seconds)
{
    return TAVREL_FRAME(ctx).arg("seconds", seconds).exit(ExitForm::NameOutputs).run([&](Connection& c) {
        return c.setBezelDelay(seconds);
    });
}

// The offset pair sets no exit form and keeps the frame's default, unlike the behaviour and delay
// functions, which use NameOutputs.
extern "C" int tavrel_bezel_get_offset(tavrel_t* ctx, int* mm)
{
    return TAVREL_FRAME(ctx).arg("mm", tavrel::ptr(mm)).run([&](Connection& c) { return c.getBezelOffset(mm); });
}

extern "C" int tavrel_bezel_set_offset(tavrel_t* ctx, int mm)
{
    return TAVREL_FRAME(ctx).arg("mm", mm).run([&](Connection& c) { return c.setBezelOffset(mm); });
}
