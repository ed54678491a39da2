// Exported functions of card handling: trays, card positions and the card
// flipper.
#include "tavrel/tavrel_cards.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/tavrel_p.h"

TAVREL_LOG_SOURCE("../../src/c/cards")

using tavrel::Connection;
using tavrel::Context;
using tavrel::ExitForm;

namespace {

// A tray setter: on success the matching print setting of the current print
// session follows the printer.
template <typename Set>
int setTray(tavrel::Frame&& frame, tavrel_t* ctx, tavsettings_key_e key, Set&& set) noexcept
{
    return frame.exit(ExitForm::Single).run([&](Context& c) {
        const int rc = set(*c.connection(), c.timeout());
        if (rc == TAVREL_RC_OK)
            _tavrel_print_sync_setting(ctx, key);
        return rc;
    });
}

} // namespace

extern "C" int tavrel_set_input_tray(tavrel_t* ctx, tavrel_intray_e tray)
{
    return setTray(std::move(TAVREL_FRAME(ctx).arg("tray", tray)), ctx, TAVSETTINGS_KEY_GInputTray,
                   [&](Connection& c, int ms) { return c.setInputTray(tray, ms); });
}
