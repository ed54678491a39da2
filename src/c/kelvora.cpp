// Exported functions of the second printer family: second names of the main
// interface's functions, and the functions over the operations that only the
// second family's connection has.
#include "tavrel/tavrel_kelvora.h"
#include "tavrel/tavrel_print.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/KelConnection.h"
#include "src/print/KelPrintSession.h"
#include "src/tavrel_p.h"
#include "src/utils/Timeout.h"

TAVREL_LOG_SOURCE("../../src/c/kel-printers")

using tavrel::Context;
using tavrel::KelConnection;
using tavrel::KelPrintSession;
using tavrel::Timeout;

namespace {

/// The frame of the family's own functions: the entry line first (also for a
/// null handle), then -1 for a null handle, a connection of another family or
/// a printer that cannot be opened; no exit line.
template <typename F>
int kelRun(tavrel::Frame& frame, tavrel_t* ctx, F&& body) noexcept
{
    // The entry comes before the guard, so the call is logged whatever the body does afterwards.
    frame.enter();
    return tavrel::guarded(-1, [&]() -> int {
        const Context* c = ctx ? Context::fromHandle(ctx) : nullptr;
        // kelConnection() is null for a handle of another family, which then returns -1 before any
        // connection attempt.
        KelConnection* kel = c ? c->kelConnection() : nullptr;
        // Only this family's handles reach _tavrel_ensure_connected. The body runs only on a
        // connected link, so the pointer checks inside the bodies come after the connection has
        // been made.
        if (!kel || !_tavrel_ensure_connected(ctx))
            return -1;
        // The body's int is returned as it is. Most bodies give 0 or -1 through okOrFail, while
        // the debowing and power-save-time getters pass on the printer's own value.
        return body(*kel);
    });
}

int okOrFail(bool ok)
{
    // Maps a connection call's success to the 0/-1 convention of this family's functions, in place
    // of the TAVREL_RC codes of the main interface.
    return ok ? 0 : -1;
}

/// The reset of both own reset functions: the second family counts seconds,
/// any other family gets the value as it is.
int resetOn(tavrel_t* ctx, bool hard, int timeout, char* timeouted)
{
    return tavrel::guarded(-1, [&]() -> int {
        // Unlike kelRun, this opens the link before the family is known, so a handle of any family
        // is connected and reset.
        if (!_tavrel_ensure_connected(ctx))
            return -1;
        const Context* c = Context::fromHandle(ctx);
        // A time-out of 30 goes to resetPrinterSeconds as 30 on this family, and to resetPrinter
        // as 30 on others. Either way the result is 0 or -1, never the TAVREL_RC_ETIMEOUT of
        // tavrel_reset, so a caller reads timeouted to tell a time-out apart.
        if (KelConnection* kel = c->kelConnection())
            return okOrFail(kel->resetPrinterSeconds(hard, timeout, timeouted));
        return okOrFail(c->connection()->resetPrinter(hard, timeout, timeouted));
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Second names of the main interface's functions

extern "C" int kelvora_get_devices(tavrel_device_s** devices)
{
    // Lists devices with the family's model constant cast to int, and 0 as the last argument.
    return tavrel_get_devices(devices, static_cast<int>(TAVREL_MODEL_TAVREL_KELVORA), 0);
}

extern "C" void kelvora_free_devices(tavrel_device_s* devices)
{
    tavrel_free_devices(devices);
}

extern "C" tavrel_t* kelvora_open(const char* name)
{
    // Returns an ordinary tavrel_t handle: any family's printer opens here, and the family's own
    // functions below return -1 on a handle of another family.
    return tavrel_open(name);
}

extern "C" tavrel_t* kelvora_open2(const char* device, tavrel_type_e type)
{
    // The type is passed on unchanged, so TAVREL_TYPE_TAVREL still appends type=tavrel to a URI
    // name.
    return tavrel_open2(device, type);
}

extern "C" void kelvora_close(tavrel_t* ctx)
{
    tavrel_close(ctx);
}

extern "C" int kelvora_read(tavrel_t* ctx, char* data, size_t maxSize)
{
    return tavrel_read(ctx, data, maxSize);
}

extern "C" int kelvora_readt(tavrel_t* ctx, char* data, size_t maxSize, int timeout)
{
    return tavrel_readt(ctx, data, maxSize, timeout);
}

extern "C" int kelvora_write(tavrel_t* ctx, const char* data, size_t size)
{
    return tavrel_write(ctx, data, size);
}

extern "C" int kelvora_writet(tavrel_t* ctx, const char* data, size_t size, int timeout)
{
    return tavrel_writet(ctx, data, size, timeout);
}

extern "C" int kelvora_reset(tavrel_t* ctx, int timeout, char* timeouted)
{
    // Goes to tavrel_reset, so the result is a TAVREL_RC code and the time-out is passed as given.
    // kelvora_sw_reset and kelvora_hw_reset go through resetOn instead.
    return tavrel_reset(ctx, timeout, timeouted);
}

extern "C" int kelvora_get_error_management(tavrel_t* ctx, tavrel_error_management_e* em)
{
    return tavrel_get_error_management(ctx, em);
}

extern "C" int kelvora_set_error_management(tavrel_t* ctx, tavrel_error_management_e em)
{
    return tavrel_set_error_management(ctx, em);
}

extern "C" int kelvora_clear_mechanical_errors(tavrel_t* ctx)
{
    return tavrel_clear_mechanical_errors(ctx);
}

extern "C" int kelvora_get_info(tavrel_t* ctx, tavrel_printer_info_s* info)
{
    return tavrel_get_info(ctx, info);
}

extern "C" int kelvora_set_input_tray(tavrel_t* ctx, tavrel_intray_e tray)
{
    return tavrel_set_input_tray(ctx, tray);
}

extern "C" int kelvora_get_input_tray(tavrel_t* ctx, tavrel_intray_e* tray)
{
    return tavrel_get_input_tray(ctx, tray);
}

extern "C" int kelvora_set_output_tray(tavrel_t* ctx, tavrel_outtray_e tray)
{
    return tavrel_set_output_tray(ctx, tray);
}

extern "C" int kelvora_get_output_tray(tavrel_t* ctx, tavrel_outtray_e* tray)
{
    return tavrel_get_output_tray(ctx, tray);
}

extern "C" int kelvora_set_error_tray(tavrel_t* ctx, tavrel_outtray_e tray)
{
    return tavrel_set_error_tray(ctx, tray);
}

extern "C" int kelvora_get_error_tray(tavrel_t* ctx, tavrel_outtray_e* tray)
{
    return tavrel_get_error_tray(ctx, tray);
}

extern "C" int kelvora_insert(tavrel_t* ctx)
{
    return tavrel_insert(ctx);
}

extern "C" int kelvora_eject(tavrel_t* ctx)
{
    return tavrel_eject(ctx);
}

extern "C" int kelvora_reject(tavrel_t* ctx)
{
    return tavrel_reject(ctx);
}

// ---------------------------------------------------------------------------
// Second names of the print functions

extern "C" int kelvora_print_test_card(tavrel_t* ctx, int type)
{
    return tavrel_print_test_card(ctx, type);
}

extern "C" int kelvora_print_init(tavrel_t* ctx)
{
    return tavrel_print_init(ctx);
}

extern "C" void kelvora_print_set_option(tavrel_t* ctx, const char* key, const char* value)
{
    // The option pair maps onto the forced-setting functions of the print interface, which carry a
    // different name there.
    tavrel_print_set_forced_setting(ctx, key, value);
}

extern "C" bool kelvora_print_get_option(tavrel_t* ctx, const char* key, const char** value)
{
    return tavrel_print_get_forced_setting(ctx, key, value);
}

extern "C" void kelvora_print_set_prnlog(tavrel_t* ctx, bool enabled, const char* dirPath)
{
    // A C caller may hand any byte as its bool: the twin gets exactly 0 or 1.
    // The byte is read as it is (volatile: no assumption that it holds 0 or 1).
    const volatile unsigned char* byte = reinterpret_cast<const volatile unsigned char*>(&enabled);
    tavrel_print_set_prnlog(ctx, *byte != 0, dirPath);
}

extern "C" bool kelvora_print_get_prnlog(tavrel_t* ctx)
{
    return tavrel_print_get_prnlog(ctx);
}

extern "C" int kelvora_print_set_imagep(tavrel_t* ctx, tavrel_face_e face, const char* path)
{
    return tavrel_print_set_imagep(ctx, face, path);
}

extern "C" int kelvora_print_set_imageb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size)
{
    return tavrel_print_set_imageb(ctx, face, data, size);
}

extern "C" int kelvora_print_set_blackp(tavrel_t* ctx, tavrel_face_e face, const char* path)
{
    return tavrel_print_set_blackp(ctx, face, path);
}

extern "C" int kelvora_print_set_blackb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size)
{
    return tavrel_print_set_blackb(ctx, face, data, size);
}

extern "C" int kelvora_print_set_silverp(tavrel_t* ctx, tavrel_face_e face, const char* path)
{
    return tavrel_print_set_silverp(ctx, face, path);
}

extern "C" int kelvora_print_set_silverb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size)
{
    return tavrel_print_set_silverb(ctx, face, data, size);
}

extern "C" int kelvora_print_exec(tavrel_t* ctx)
{
    return tavrel_print_exec(ctx);
}

extern "C" int kelvora_print_to_file(tavrel_t* ctx, const char* path)
{
    return tavrel_print_to_file(ctx, path);
}

// ---------------------------------------------------------------------------
// The family's own functions

extern "C" int kelvora_press_set_button(tavrel_t* ctx)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    // Takes no arguments, so the entry line carries only the handle.
    return kelRun(frame, ctx, [](KelConnection& k) { return okOrFail(k.pressSetButton()); });
}

extern "C" int kelvora_set_card_side(tavrel_t* ctx, int acs)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("acs", acs);
    return kelRun(frame, ctx, [&](KelConnection& k) {
        // Only the low byte reaches setCardSide: 258 becomes 2 and 0x1FF becomes 0xFF.
        return okOrFail(k.setCardSide(static_cast<KelConnection::CardSide>(acs & 0xFF)));
    });
}

extern "C" int kelvora_get_printer_status_info(tavrel_t* ctx, KelStatusInfo* info, KelSenseInfo* sense)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("info", tavrel::ptr(info)).arg("sense", tavrel::ptr(sense));
    return kelRun(frame, ctx, [&](KelConnection& k) {
        // info is checked before the status read, sense only after it. A null sense therefore
        // still costs one status read and then returns -1, and the sense read runs only when the
        // status read succeeded.
        if (!info || !k.getPrinterStatusInfo(info) || !sense)
            return -1;
        return okOrFail(k.getPrinterSense(sense));
    });
}

extern "C" int kelvora_get_printer_status_info2(tavrel_t* ctx, KelStatusInfo2* info, size_t infoReqSize,
                                                size_t* infoRepSize, KelSenseInfo* sense, size_t senseReqSize,
                                                size_t* senseRepSize)
{
    return tavrel::guarded(-1, [&]() -> int {
        // Writes its own entry and exit lines instead of using a Frame, printing each pointer as
        // an address and each size as a number.
        TAV_LOG_DEBUG << "kelvora_get_printer_status_info2(" << " printer=" << static_cast<const void*>(ctx)
                      << " info=" << static_cast<const void*>(info) << " infoReqSize=" << infoReqSize
                      << " infoRepSize=" << static_cast<const void*>(infoRepSize)
                      << " sense=" << static_cast<const void*>(sense) << " senseReqSize=" << senseReqSize
                      << " senseRepSize=" << static_cast<const void*>(senseRepSize) << ")";
        int result = -1;
        const Context* c = ctx ? Context::fromHandle(ctx) : nullptr;
        KelConnection* kel = c ? c->kelConnection() : nullptr;
        // The short-circuit fixes the order: family, connection, info pointer, status read, sense
        // pointer, sense read. The first failure leaves result at -1; for example, a null info on
        // this family's handle still opens the link first.
        if (kel && _tavrel_ensure_connected(ctx) && info && kel->getPrinterStatusInfo2(info, infoReqSize, infoRepSize) &&
            sense)
            result = okOrFail(kel->getPrinterSense(sense, senseReqSize, senseRepSize));
        // Written for failures as well as for success, showing the 0 or -1 that is returned.
        TAV_LOG_DEBUG << "kelvora_get_printer_status_info2(...) => " << result;
        return result;
    });
}

extern "C" int kelvora_get_printer_system_info(tavrel_t* ctx, KelSystemInfo* info)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("info", tavrel::ptr(info));
    // info is tested inside the body, after kelRun has connected, so a null info still opens the
    // link before giving -1.
    return kelRun(frame, ctx, [&](KelConnection& k) { return info ? okOrFail(k.getPrinterSystemInfo(info)) : -1; });
}

extern "C" int kelvora_get_ribbon_film_card_params(tavrel_t* ctx, KelRibbonFilmCardSettings* params)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("params", tavrel::ptr(params));
    return kelRun(frame, ctx,
                  [&](KelConnection& k) { return params ? okOrFail(k.getRibbonFilmCardSettings(params)) : -1; });
}

extern "C" int kelvora_set_ribbon_film_card_params(tavrel_t* ctx, const KelRibbonFilmCardSettings* params)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("params", tavrel::ptr(params));
    return kelRun(frame, ctx,
                  [&](KelConnection& k) { return params ? okOrFail(k.setRibbonFilmCardSettings(*params)) : -1; });
}

extern "C" int kelvora_move_card_ic_encoder(tavrel_t* ctx, int params)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("params", params);
    return kelRun(frame, ctx, [&](KelConnection& k) { return okOrFail(k.moveToIcEncoder(params)); });
}

extern "C" int kelvora_notify_ic_encoder(tavrel_t* ctx, bool params)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("params", params);
    return kelRun(frame, ctx, [&](KelConnection& k) { return okOrFail(k.notifyIcEncoder(params)); });
}

extern "C" int kelvora_get_eject_card_side(tavrel_t* ctx, kelvora_card_side_e* side)
{
    // Built with an explicit name instead of TAVREL_FRAME, so the log shows
    // kelvora_get_card_eject_side for this call.
    tavrel::Frame frame(kLogSource, __LINE__, "kelvora_get_card_eject_side", ctx);
    frame.arg("side", tavrel::ptr(side));
    return kelRun(frame, ctx, [&](KelConnection& k) { return side ? okOrFail(k.getEjectCardSide(side)) : -1; });
}

extern "C" int kelvora_set_eject_card_side(tavrel_t* ctx, kelvora_card_side_e mode)
{
    // The explicit name makes the log show kelvora_set_card_eject_side for this call.
    tavrel::Frame frame(kLogSource, __LINE__, "kelvora_set_card_eject_side", ctx);
    frame.arg("mode", mode);
    return kelRun(frame, ctx, [&](KelConnection& k) { return okOrFail(k.setEjectCardSide(mode)); });
}

extern "C" int kelvora_get_debowing(tavrel_t* ctx, tavrel_face_e face)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("face", face);
    // Returns getDebowing's int directly, not through okOrFail.
    return kelRun(frame, ctx, [&](KelConnection& k) { return k.getDebowing(face); });
}

extern "C" int kelvora_set_debowing(tavrel_t* ctx, tavrel_face_e face, int value)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("face", face).arg("value", value);
    return kelRun(frame, ctx,
                  [&](KelConnection& k) { return okOrFail(k.setDebowing(face, static_cast<char>(value & 0xFF))); });
}

extern "C" int kelvora_get_power_save_mode(tavrel_t* ctx, kelvora_power_save_mode_e* mode)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("mode", tavrel::ptr(mode));
    return kelRun(frame, ctx, [&](KelConnection& k) { return mode ? okOrFail(k.getPowerSaveMode(mode)) : -1; });
}

extern "C" int kelvora_set_power_save_mode(tavrel_t* ctx, kelvora_power_save_mode_e mode)
{
    // The explicit frame name is what the entry line shows for this call.
    tavrel::Frame frame(kLogSource, __LINE__, "kelvora_Set_power_save_mode", ctx);
    frame.arg("mode", mode);
    return kelRun(frame, ctx, [&](KelConnection& k) { return okOrFail(k.setPowerSaveMode(mode)); });
}

extern "C" int kelvora_get_power_save_time(tavrel_t* ctx)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    // The power-save time is the return value itself, while kelRun's -1 covers a failed connection
    // or a handle of another family.
    return kelRun(frame, ctx, [](KelConnection& k) { return k.getPowerSaveTime(); });
}

extern "C" int kelvora_set_power_save_time(tavrel_t* ctx, int time)
{
    tavrel::Frame frame(kLogSource, __LINE__, "kelvora_Set_power_save_time", ctx);
    frame.arg("time", time);
    return kelRun(frame, ctx,
                  [&](KelConnection& k) { return okOrFail(k.setPowerSaveTime(static_cast<char>(time & 0xFF))); });
}

extern "C" int kelvora_eject_card_without_print(tavrel_t* ctx)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    return kelRun(frame, ctx, [](KelConnection& k) { return okOrFail(k.ejectWithoutPrint()); });
}

extern "C" int kelvora_hw_reset(tavrel_t* ctx, int timeout, char* timeouted)
{
    // Only the entry line is written here, from a temporary frame. resetOn then runs its own guard
    // and connection step.
    TAVREL_FRAME(ctx).arg("timeout", timeout).arg("timeouted", tavrel::ptr(timeouted)).enter();
    return resetOn(ctx, true, timeout, timeouted);
}

extern "C" int kelvora_sw_reset(tavrel_t* ctx, int timeout, char* timeouted)
{
    TAVREL_FRAME(ctx).arg("timeout", timeout).arg("timeouted", tavrel::ptr(timeouted)).enter();
    return resetOn(ctx, false, timeout, timeouted);
}

extern "C" int kelvora_wait_for_printing_done(tavrel_t* ctx)
{
    TAVREL_FRAME(ctx).enter();
    return tavrel::guarded(-1, [&]() -> int {
        const Context* c = ctx ? Context::fromHandle(ctx) : nullptr;
        // dynamic_cast yields null when the print session is absent or is not a KelPrintSession,
        // and a handle of another family is turned away before the cast; each case returns -1.
        auto* session = c && c->kelConnection() ? dynamic_cast<KelPrintSession*>(c->printSession()) : nullptr;
        if (!session)
            return -1;
        // The connection is not opened here: a closed link fails the status
        // read. The handle's time-out bounds the wait.
        return session->waitForPrintingDone(Timeout(c->timeout()));
    });
}

extern "C" int kelvora_status(tavrel_t* ctx, KelStatus* status)
{
    TAVREL_FRAME(ctx).arg("status", tavrel::ptr(status)).enter();
    return tavrel::guarded(-1, [&]() -> int {
        int result = -1;
        // Passes the record's own field sizes as the requested sizes and null for both
        // reported-size pointers, so the full structs are requested and their reported sizes are
        // not kept.
        if (ctx && status)
            result = kelvora_get_printer_status_info2(ctx, &status->info, sizeof status->info, nullptr, &status->sense,
                                                      sizeof status->sense, nullptr);
        TAV_LOG_DEBUG << "kelvora_status(...) => " << result;
        return result;
    });
}

extern "C" int kelvora_print_status(tavrel_t* ctx)
{
    TAVREL_FRAME(ctx).enter();
    // IDLE is both the guard's fallback and the answer to any failed status read, so IDLE also
    // covers an unreadable printer.
    return tavrel::guarded(KELVORA_PRINT_STATUS_IDLE, [&]() -> int {
        // Starts from zeros before kelvora_status fills it.
        KelStatus record{};
        if (kelvora_status(ctx, &record) != 0)
            return KELVORA_PRINT_STATUS_IDLE;
        // Card waits take precedence: a printer waiting for a card to be inserted or taken reports
        // that even when its MPRT bit is set. Only after both checks does the MPRT bit choose
        // PRINTING over IDLE.
        if (record.info.cardWait == KELVORA_CARD_WAIT_INSERT)
            return KELVORA_PRINT_STATUS_WAIT_INSERT;
        if (record.info.cardWait == KELVORA_CARD_WAIT_TAKE)
            return KELVORA_PRINT_STATUS_WAIT_TAKE;
        return (record.info.status & KELVORA_STATUS_MPRT) ? KELVORA_PRINT_STATUS_PRINTING : KELVORA_PRINT_STATUS_IDLE;
    });
}
