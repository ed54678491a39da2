// Exported functions of the card feeder.
#include "tavrel/tavrel_cards.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/tavrel_p.h"

TAVREL_LOG_SOURCE("../../src/c/feeder")

using tavrel::Connection;
using tavrel::ExitForm;

// The getter marks f as an output with .out, while the setter passes its value as a plain
// argument; both use the NameOutputs exit form.
extern "C" int tavrel_get_feeder(tavrel_t* ctx, tavrel_feeder_e* f)
{
    return TAVREL_FRAME(ctx)
        .arg("f", tavrel::ptr(f))
        .out("f", f)
        .exit(ExitForm::NameOutputs)
        .run([&](Connection& c) { return c.getFeeder(f); });
}

extern "C" int tavrel_set_feeder(tavrel_t* ctx, tavrel_feeder_e f)
{
    return TAVREL_FRAME(ctx).arg("f", f).exit(ExitForm::NameOutputs).run([&](Connection& c) {
        return c.setFeeder(f);
    });
}
