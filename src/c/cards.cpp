// Exported functions of card handling: trays, card positions and the card
// flipper. They answer their preset for a null handle and leave output
// pointers to the connection, which refuses a null one.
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
int setTray(tavrel::Frame& frame, tavrel_t* ctx, tavsettings_key_e key, Set&& set) noexcept
{
    // Shared by the three tray setters. The frame runs set with the context's connection and
    // timeout, and only a TAVREL_RC_OK result calls _tavrel_print_sync_setting for key. A refused
    // change therefore leaves the session setting as it was.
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
    // The frame is built with the tray argument here; setTray then adds the Single exit form and
    // runs it.
    return setTray(TAVREL_FRAME(ctx).arg("tray", tray), ctx, TAVSETTINGS_KEY_GInputTray,
                   [&](Connection& c, int ms) { return c.setInputTray(tray, ms); });
}

extern "C" int tavrel_get_input_tray(tavrel_t* ctx, tavrel_intray_e* tray)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::Single).run([&](Context& c) {
        return c.connection()->getInputTray(tray, c.timeout());
    });
}

extern "C" int tavrel_set_output_tray(tavrel_t* ctx, tavrel_outtray_e tray)
{
    // false selects the output tray; the error-tray pair below passes true to the same connection
    // calls and syncs TAVSETTINGS_KEY_GRejectBox.
    return setTray(TAVREL_FRAME(ctx).arg("tray", tray), ctx, TAVSETTINGS_KEY_GOutputTray,
                   [&](Connection& c, int ms) { return c.setOutputTray(tray, false, ms); });
}

extern "C" int tavrel_get_output_tray(tavrel_t* ctx, tavrel_outtray_e* tray)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::Single).run([&](Context& c) {
        return c.connection()->getOutputTray(tray, false, c.timeout());
    });
}

extern "C" int tavrel_set_error_tray(tavrel_t* ctx, tavrel_outtray_e tray)
{
    return setTray(TAVREL_FRAME(ctx).arg("tray", tray), ctx, TAVSETTINGS_KEY_GRejectBox,
                   [&](Connection& c, int ms) { return c.setOutputTray(tray, true, ms); });
}

extern "C" int tavrel_get_error_tray(tavrel_t* ctx, tavrel_outtray_e* tray)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::Single).run([&](Context& c) {
        return c.connection()->getOutputTray(tray, true, c.timeout());
    });
}

extern "C" int tavrel_set_card_pos(tavrel_t* ctx, tavrel_pos_e pos)
{
    return TAVREL_FRAME(ctx).arg("pos", pos).exit(ExitForm::Single).run([&](Context& c) {
        return c.connection()->setCardPosition(pos, c.timeout());
    });
}

extern "C" int tavrel_insert(tavrel_t* ctx)
{
    // insert, eject and reject are set_card_pos with a fixed position, so they share its frame,
    // timeout and result.
    return tavrel_set_card_pos(ctx, TAVREL_POS_INSERT);
}

extern "C" int tavrel_eject(tavrel_t* ctx)
{
    return tavrel_set_card_pos(ctx, TAVREL_POS_EJECT);
}

extern "C" int tavrel_reject(tavrel_t* ctx)
{
    return tavrel_set_card_pos(ctx, TAVREL_POS_REJECT);
}

extern "C" int tavrel_card_flip(tavrel_t* ctx)
{
    // Runs directly on the Connection with no timeout argument and the Arrow exit form, unlike the
    // other card functions.
    return TAVREL_FRAME(ctx).exit(ExitForm::Arrow).run([](Connection& c) { return c.flipCard(); });
}
