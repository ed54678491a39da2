// Every exported printer operation against printers that misbehave: a printer
// that takes the connection and never answers, one that closes it at once,
// one that answers garbage, and one that stopped listening after the handle
// was opened. Each operation must come back within a bound derived from its
// time-out and must not report success.
//
// Time-outs: the handle's is kHandleMs, the functions' own time-out arguments
// are kOwnMs. Bounds, per case, each with the slack a loaded machine needs
// (tavtest::withinTimeout) and all below the fixed 30 s waits that a faulty
// operation would fall into:
// - closes, garbage, gone: kBoundMs (ten exchanges of kHandleMs: an operation
//   takes a few);
// - silent, main family: kSilentMainBoundMs, since every command first waits
//   up to kSessionWaitMs for the printer session (reservation attempts with
//   back-off), and the information reads take that lock twice;
// - silent, second family: kBoundMs;
// - the resets and the firmware update wait on purpose: they get a 1 s
//   time-out and kLongerMs more than the case's bound.
// Left out of the silent cases: the operations whose exchanges wait a fixed
// 30 s whatever the handle's time-out (status and state reads, feature gates,
// the settings reader and writer, every exchange of the second family);
// fixedWait() lists them. Left out everywhere: the firmware update without a
// time-out argument (each kind of update picks its own, minutes long) and the
// opens (they talk to nothing when the family is given).
//
// All operations of one case run at the same time, each on its own handle, on
// one simulated printer per case.
#include "tavrel/tavrel_cards.h"
#include "tavrel/tavrel_info.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_kelvora.h"
#include "tavrel/tavrel_laminator.h"
#include "tavrel/tavrel_mag.h"
#include "tavrel/tavrel_maintenance.h"
#include "tavrel/tavrel_state.h"
#include "tavrel/tavrel_status.h"

#include "peers/kel/KelPrinterSimulator.h"
#include "peers/tav/FirmwareScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "support/Elapsed.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace unresponsive_printer_test {

namespace {

constexpr int kHandleMs = 300;
constexpr int kOwnMs = 300;
constexpr int kExchangesMs = 10 * kHandleMs;
constexpr int64_t kBoundMs = tavtest::withinTimeout(kExchangesMs);
constexpr int kSessionWaitMs = 5000;
constexpr int64_t kSilentMainBoundMs = tavtest::withinTimeout(2 * kSessionWaitMs + kExchangesMs);
constexpr int kResetMs = 1000;
constexpr int64_t kLongerMs = kResetMs + kExchangesMs;
static_assert(kSilentMainBoundMs + kLongerMs < tavtest::kFixedWaitMs);

enum class Misbehaviour { Silent, Closes, Garbage, Gone };

const char* nameOf(Misbehaviour m)
{
    switch (m) {
    case Misbehaviour::Silent: return "silent";
    case Misbehaviour::Closes: return "closes";
    case Misbehaviour::Garbage: return "garbage";
    case Misbehaviour::Gone: return "gone";
    }
    return "?";
}

/// What an operation must answer when the printer misbehaves.
enum class Expect {
    Negative, ///< a negative code
    NotZero,  ///< a negative code, or a documented positive failure (e.g. the length of an unexpected reply)
    AnyValue, ///< no failure value is documented (void, or 0 also for failure): only the time counts
};

/// Operations whose exchange with a silent printer waits a fixed 30 s, by
/// design, whatever the time-outs given: left out of the silent cases.
bool fixedWait(bool secondFamily, const std::string& name)
{
    static const std::set<std::string> mainFamily = {
        "tavrel_status_enable", "tavrel_status", "tavrel_get_state", "tavrel_close (after a read)",
        "tavrel_firmware_updatebt", "tavrel_card_flip", "tavrel_cleaning_sequence",
        // The settings reader and writer, and the feature gates before them.
        "tavrel_bezel_get_behavior", "tavrel_bezel_set_behavior", "tavrel_bezel_get_delay", "tavrel_bezel_set_delay",
        "tavrel_bezel_get_offset", "tavrel_bezel_set_offset", "tavrel_unlock_set_time", "tavrel_unlock_get_time",
        "tavrel_unlock", "tavrel_lock", "tavrel_lock_enable", "tavrel_lock_disable", "tavrel_lock_is_enabled",
        "tavrel_dravinet_enable", "tavrel_dravinet_disable", "tavrel_dravinet_set_number_of_passes",
        "tavrel_dravinet_get_number_of_passes", "tavrel_dravinet_is_enabled", "tavrel_mag_writet", "tavrel_mag_write",
        "tavrel_mag_read_trackst", "tavrel_mag_read_tracks", "tavrel_mag_read", "tavrel_mag_readt",
        "tavrel_laminator_is_validt", "tavrel_laminator_is_valid", "tavrel_laminator_set_speed_cfgt",
        "tavrel_laminator_set_speed_cfg", "tavrel_laminator_set_temp_cfgt", "tavrel_laminator_set_temp_cfg",
        "tavrel_laminator_set_modet", "tavrel_laminator_set_mode", "tavrel_laminator_set_first_patcht",
        "tavrel_laminator_set_first_patch"};
    // On the second family only the raw reads and writes take the time-out given (and
    // the operations the family lacks answer at once).
    static const std::set<std::string> secondFamilyHonoured = {
        "tavrel_readt", "tavrel_read", "kelvora_readt", "kelvora_read", "tavrel_writet", "tavrel_write",
        "kelvora_writet", "kelvora_write", "kelvora_set_ribbon_film_card_params", "kelvora_wait_for_printing_done"};
    if (!secondFamily)
        return mainFamily.count(name) != 0;
    return secondFamilyHonoured.count(name) == 0;
}

/// Operations that may answer success to a misbehaving printer, by design:
/// raw writes once their bytes are out (the printer took them before it
/// failed), raw reads and commands that pass on whatever bytes came, a
/// release without a session (nothing to send), and the readers that take a
/// reply they cannot parse as a default value.
bool mayAnswerSuccess(Misbehaviour m, const std::string& name)
{
    static const std::set<std::string> delivered = {"tavrel_writet", "tavrel_write", "kelvora_writet",
                                                    "kelvora_write"};
    static const std::set<std::string> passedOn = {"tavrel_readt", "tavrel_read", "tavrel_commandt",
                                                   "tavrel_command"};
    static const std::set<std::string> lenient = {
        "tavrel_card_flip", "tavrel_get_feeder", "tavrel_set_feeder", "tavrel_dravinet_get_number_of_passes",
        "tavrel_dravinet_is_enabled", "tavrel_get_time_to_standby", "tavrel_get_time_to_auto_shutdown",
        "tavrel_unlock_get_time", "tavrel_lock_is_enabled", "tavrel_laminator_is_parallel_mode_enabledt",
        "tavrel_laminator_is_parallel_mode_enabled", "tavrel_get_network_interface",
        // Any six bytes back count as the acknowledgement.
        "kelvora_move_card_ic_encoder", "kelvora_notify_ic_encoder"};
    if (name == "tavrel_release")
        return true;
    if (m != Misbehaviour::Gone && delivered.count(name))
        return true;
    return m == Misbehaviour::Garbage && (passedOn.count(name) || lenient.count(name));
}

struct Op {
    const char* name;
    std::function<int(tavrel_t*)> call;
    Expect expect = Expect::Negative;
    bool waits = false; ///< waits on purpose (resets, firmware): kLongerMs more
};

std::vector<Op> mainFamilyOps()
{
    static const std::string firmware = tavsim::images::printer(9, 9, 9);
    return {
        // Connection and session.
        {"tavrel_readt", [](tavrel_t* c) { char b[64]; return tavrel_readt(c, b, sizeof b, kOwnMs); }},
        {"tavrel_read", [](tavrel_t* c) { char b[64]; return tavrel_read(c, b, sizeof b); }},
        {"tavrel_writet", [](tavrel_t* c) { return tavrel_writet(c, "raw data", 8, kOwnMs); }},
        {"tavrel_write", [](tavrel_t* c) { return tavrel_write(c, "raw data", 8); }},
        {"tavrel_commandt",
         [](tavrel_t* c) { char r[64]; return tavrel_commandt(c, "\x1BRfv\r", 5, r, sizeof r, kOwnMs); }},
        {"tavrel_command", [](tavrel_t* c) { char r[64]; return tavrel_command(c, "\x1BRfv\r", 5, r, sizeof r); }},
        {"tavrel_reserve", [](tavrel_t* c) { return tavrel_reserve(c, 0, kOwnMs); }},
        {"tavrel_release", [](tavrel_t* c) { return tavrel_release(c); }},
        {"tavrel_reset", [](tavrel_t* c) { char t = 0; return tavrel_reset(c, kResetMs, &t); }, Expect::Negative,
         true},
        {"tavrel_get_error_management",
         [](tavrel_t* c) { tavrel_error_management_e em; return tavrel_get_error_management(c, &em); }},
        {"tavrel_set_error_management", [](tavrel_t* c) { return tavrel_set_error_management(c, TAVREL_EM_PRINTER); }},
        {"tavrel_clear_mechanical_errors", [](tavrel_t* c) { return tavrel_clear_mechanical_errors(c); }},
        {"tavrel_login", [](tavrel_t* c) { return tavrel_login(c, "admin", "secret"); }},
        {"tavrel_logout", [](tavrel_t* c) { return tavrel_logout(c); }},
        {"tavrel_firmware_updatebt",
         [](tavrel_t* c) { return tavrel_firmware_updatebt(c, firmware.data(), firmware.size(), kResetMs); },
         Expect::Negative, true},
        // Status and state.
        {"tavrel_status_enable", [](tavrel_t* c) { return tavrel_status_enable(c); }},
        {"tavrel_status", [](tavrel_t* c) { tavrel_status_s s; return tavrel_status(c, &s); }},
        {"tavrel_status_send_request",
         [](tavrel_t* c) { tavrel_status_s s; return tavrel_status_send_request(c, &s); }},
        // Answers 0 with the state the failure maps to: it must not be READY (1).
        {"tavrel_get_state",
         [](tavrel_t* c) {
             int major = 1, minor = 0;
             const int rc = tavrel_get_state(c, &major, &minor);
             return rc == 0 && major != 1 ? -1 : rc;
         }},
        // Cards.
        {"tavrel_set_input_tray", [](tavrel_t* c) { return tavrel_set_input_tray(c, TAVREL_INTRAY_FEEDER); }},
        {"tavrel_get_input_tray", [](tavrel_t* c) { tavrel_intray_e t; return tavrel_get_input_tray(c, &t); }},
        {"tavrel_set_output_tray", [](tavrel_t* c) { return tavrel_set_output_tray(c, TAVREL_OUTTRAY_STANDARD); }},
        {"tavrel_get_output_tray", [](tavrel_t* c) { tavrel_outtray_e t; return tavrel_get_output_tray(c, &t); }},
        {"tavrel_set_error_tray", [](tavrel_t* c) { return tavrel_set_error_tray(c, TAVREL_OUTTRAY_ERROR); }},
        {"tavrel_get_error_tray", [](tavrel_t* c) { tavrel_outtray_e t; return tavrel_get_error_tray(c, &t); }},
        {"tavrel_set_card_pos", [](tavrel_t* c) { return tavrel_set_card_pos(c, TAVREL_POS_CONTACT); }},
        {"tavrel_insert", [](tavrel_t* c) { return tavrel_insert(c); }},
        {"tavrel_eject", [](tavrel_t* c) { return tavrel_eject(c); }},
        {"tavrel_reject", [](tavrel_t* c) { return tavrel_reject(c); }},
        {"tavrel_card_flip", [](tavrel_t* c) { return tavrel_card_flip(c); }},
        {"tavrel_get_feeder", [](tavrel_t* c) { tavrel_feeder_e f; return tavrel_get_feeder(c, &f); }},
        {"tavrel_set_feeder", [](tavrel_t* c) { return tavrel_set_feeder(c, TAVREL_FEEDER_B); }},
        {"tavrel_bezel_get_behavior",
         [](tavrel_t* c) { tavrel_bezel_behavior_e b; return tavrel_bezel_get_behavior(c, &b); }},
        {"tavrel_bezel_set_behavior",
         [](tavrel_t* c) { return tavrel_bezel_set_behavior(c, TAVREL_BEZEL_BEHAVIOR_REJECT); }},
        {"tavrel_bezel_get_delay", [](tavrel_t* c) { int s; return tavrel_bezel_get_delay(c, &s); }},
        {"tavrel_bezel_set_delay", [](tavrel_t* c) { return tavrel_bezel_set_delay(c, 10); }},
        {"tavrel_bezel_get_offset", [](tavrel_t* c) { int mm; return tavrel_bezel_get_offset(c, &mm); }},
        {"tavrel_bezel_set_offset", [](tavrel_t* c) { return tavrel_bezel_set_offset(c, 20); }},
        // Maintenance.
        {"tavrel_unlock_set_time", [](tavrel_t* c) { return tavrel_unlock_set_time(c, 10); }},
        {"tavrel_unlock_get_time", [](tavrel_t* c) { return tavrel_unlock_get_time(c); }},
        {"tavrel_unlock", [](tavrel_t* c) { return tavrel_unlock(c); }},
        {"tavrel_lock", [](tavrel_t* c) { return tavrel_lock(c); }},
        {"tavrel_lock_enable", [](tavrel_t* c) { return tavrel_lock_enable(c); }},
        {"tavrel_lock_disable", [](tavrel_t* c) { return tavrel_lock_disable(c); }},
        {"tavrel_lock_is_enabled", [](tavrel_t* c) { bool e; return tavrel_lock_is_enabled(c, &e); }},
        {"tavrel_dravinet_enable", [](tavrel_t* c) { return tavrel_dravinet_enable(c); }},
        {"tavrel_dravinet_disable", [](tavrel_t* c) { return tavrel_dravinet_disable(c); }},
        {"tavrel_dravinet_set_number_of_passes",
         [](tavrel_t* c) { return tavrel_dravinet_set_number_of_passes(c, 3); }},
        {"tavrel_dravinet_get_number_of_passes", [](tavrel_t* c) { return tavrel_dravinet_get_number_of_passes(c); }},
        {"tavrel_dravinet_is_enabled", [](tavrel_t* c) { bool e; return tavrel_dravinet_is_enabled(c, &e); }},
        {"tavrel_set_time_to_standby", [](tavrel_t* c) { return tavrel_set_time_to_standby(c, 120); }},
        {"tavrel_get_time_to_standby", [](tavrel_t* c) { return tavrel_get_time_to_standby(c); }},
        {"tavrel_set_time_to_auto_shutdown", [](tavrel_t* c) { return tavrel_set_time_to_auto_shutdown(c, 600); }},
        {"tavrel_get_time_to_auto_shutdown", [](tavrel_t* c) { return tavrel_get_time_to_auto_shutdown(c); }},
        {"tavrel_shutdown", [](tavrel_t* c) { return tavrel_shutdown(c); }},
        // Documented: a reply other than "OK" answers its length.
        {"tavrel_cleaning_sequence", [](tavrel_t* c) { return tavrel_cleaning_sequence(c, TAVREL_CLEAN_SEQUENCE_1); },
         Expect::NotZero},
        // Information.
        {"tavrel_get_info2",
         [](tavrel_t* c) { tavrel_printer_info_s i; return tavrel_get_info2(c, &i, TAVREL_CACHE_REFRESH); }},
        {"tavrel_get_info", [](tavrel_t* c) { tavrel_printer_info_s i; return tavrel_get_info(c, &i); }},
        {"tavrel_get_ribbon2",
         [](tavrel_t* c) { tavrel_ribbon_s r; return tavrel_get_ribbon2(c, &r, TAVREL_CACHE_REFRESH); }},
        {"tavrel_get_ribbon", [](tavrel_t* c) { tavrel_ribbon_s r; return tavrel_get_ribbon(c, &r); }},
        {"tavrel_get_retransfer_film2",
         [](tavrel_t* c) { tavrel_ribbon_s r; return tavrel_get_retransfer_film2(c, &r, TAVREL_CACHE_REFRESH); }},
        {"tavrel_get_retransfer_film",
         [](tavrel_t* c) { tavrel_ribbon_s r; return tavrel_get_retransfer_film(c, &r); }},
        // Documented: may answer a positive count when the counters cannot be read.
        {"tavrel_get_cleaning2",
         [](tavrel_t* c) { tavrel_cleaning_s s; return tavrel_get_cleaning2(c, &s, TAVREL_CACHE_REFRESH); },
         Expect::NotZero},
        {"tavrel_get_cleaning", [](tavrel_t* c) { tavrel_cleaning_s s; return tavrel_get_cleaning(c, &s); },
         Expect::NotZero},
        {"tavrel_get_network_interface",
         [](tavrel_t* c) {
             tavrel_network_interface_s n;
             return tavrel_get_network_interface(c, TAVREL_NETWORK_INTERFACE_WIRED, &n);
         }},
        // Magnetic encoder.
        {"tavrel_mag_get_coercivity",
         [](tavrel_t* c) { tavrel_mag_coercivity_e m; return tavrel_mag_get_coercivity(c, &m); }},
        {"tavrel_mag_set_coercivity",
         [](tavrel_t* c) { return tavrel_mag_set_coercivity(c, TAVREL_MAG_COERCIVITY_HICO); }},
        {"tavrel_mag_writet",
         [](tavrel_t* c) {
             tavrel_mag_tracks_s t;
             tavrel_mag_init(&t);
             tavrel_mag_set_track(&t, 0, TAVREL_MAG_FORMAT_ISO1, "HELLO");
             return tavrel_mag_writet(c, &t, kOwnMs);
         }},
        {"tavrel_mag_write",
         [](tavrel_t* c) {
             tavrel_mag_tracks_s t;
             tavrel_mag_init(&t);
             tavrel_mag_set_track(&t, 1, TAVREL_MAG_FORMAT_ISO2, "12345");
             return tavrel_mag_write(c, &t);
         }},
        {"tavrel_mag_read_trackst",
         [](tavrel_t* c) {
             tavrel_mag_tracks_s t;
             tavrel_mag_init(&t);
             return tavrel_mag_read_trackst(c, &t, true, true, false, kOwnMs);
         }},
        {"tavrel_mag_read_tracks",
         [](tavrel_t* c) {
             tavrel_mag_tracks_s t;
             tavrel_mag_init(&t);
             return tavrel_mag_read_tracks(c, &t, true, false, true);
         }},
        {"tavrel_mag_read",
         [](tavrel_t* c) {
             tavrel_mag_tracks_s t;
             tavrel_mag_init(&t);
             return tavrel_mag_read(c, &t);
         }},
        {"tavrel_mag_readt",
         [](tavrel_t* c) {
             tavrel_mag_tracks_s t;
             tavrel_mag_init(&t);
             return tavrel_mag_readt(c, &t, kOwnMs);
         }},
        // Laminator.
        {"tavrel_laminator_is_validt",
         [](tavrel_t* c) { return tavrel_laminator_is_validt(c, TAVREL_LAMINATOR_INDEX_1, kOwnMs); }},
        {"tavrel_laminator_is_valid",
         [](tavrel_t* c) { return tavrel_laminator_is_valid(c, TAVREL_LAMINATOR_INDEX_DEVICE); }},
        {"tavrel_laminator_infot",
         [](tavrel_t* c) {
             tavrel_laminator_info_s i;
             return tavrel_laminator_infot(c, TAVREL_LAMINATOR_INDEX_1, &i, kOwnMs);
         }},
        {"tavrel_laminator_info",
         [](tavrel_t* c) {
             tavrel_laminator_info_s i;
             return tavrel_laminator_info(c, TAVREL_LAMINATOR_INDEX_2, &i);
         }},
        {"tavrel_laminator_filmt",
         [](tavrel_t* c) {
             tavrel_laminator_film_s f;
             return tavrel_laminator_filmt(c, TAVREL_LAMINATOR_INDEX_1, &f, kOwnMs);
         }},
        {"tavrel_laminator_film",
         [](tavrel_t* c) {
             tavrel_laminator_film_s f;
             return tavrel_laminator_film(c, TAVREL_LAMINATOR_INDEX_1, &f);
         }},
        {"tavrel_laminator_is_parallel_mode_enabledt",
         [](tavrel_t* c) { bool e; return tavrel_laminator_is_parallel_mode_enabledt(c, &e, kOwnMs); }},
        {"tavrel_laminator_is_parallel_mode_enabled",
         [](tavrel_t* c) { bool e; return tavrel_laminator_is_parallel_mode_enabled(c, &e); }},
        {"tavrel_laminator_enable_parallel_modet",
         [](tavrel_t* c) { return tavrel_laminator_enable_parallel_modet(c, true, kOwnMs); }},
        {"tavrel_laminator_enable_parallel_mode",
         [](tavrel_t* c) { return tavrel_laminator_enable_parallel_mode(c, false); }},
        {"tavrel_laminator_set_speed_cfgt",
         [](tavrel_t* c) {
             return tavrel_laminator_set_speed_cfgt(c, TAVREL_LAMINATOR_INDEX_1, TAVREL_FACE_FRONT, 5, kOwnMs);
         }},
        {"tavrel_laminator_set_speed_cfg",
         [](tavrel_t* c) { return tavrel_laminator_set_speed_cfg(c, TAVREL_LAMINATOR_INDEX_1, TAVREL_FACE_BACK, 5); }},
        {"tavrel_laminator_set_temp_cfgt",
         [](tavrel_t* c) {
             return tavrel_laminator_set_temp_cfgt(c, TAVREL_LAMINATOR_INDEX_1, TAVREL_FACE_FRONT, 5, kOwnMs);
         }},
        {"tavrel_laminator_set_temp_cfg",
         [](tavrel_t* c) { return tavrel_laminator_set_temp_cfg(c, TAVREL_LAMINATOR_INDEX_1, TAVREL_FACE_BACK, 5); }},
        {"tavrel_laminator_set_modet",
         [](tavrel_t* c) {
             return tavrel_laminator_set_modet(c, TAVREL_LAMINATOR_INDEX_1, TAVREL_LAMINATOR_MODE_BOTH, kOwnMs);
         }},
        {"tavrel_laminator_set_mode",
         [](tavrel_t* c) {
             return tavrel_laminator_set_mode(c, TAVREL_LAMINATOR_INDEX_1, TAVREL_LAMINATOR_MODE_FRONT);
         }},
        {"tavrel_laminator_set_first_patcht",
         [](tavrel_t* c) { return tavrel_laminator_set_first_patcht(c, TAVREL_LAMINATOR_INDEX_1, true, kOwnMs); }},
        {"tavrel_laminator_set_first_patch",
         [](tavrel_t* c) { return tavrel_laminator_set_first_patch(c, TAVREL_LAMINATOR_INDEX_1, false); }},
        // Closing a handle on a misbehaving printer must not wait on it either.
        {"tavrel_close (after a read)",
         [](tavrel_t* c) {
             tavrel_status_s s;
             tavrel_status(c, &s);
             return 0;
         },
         Expect::AnyValue},
    };
}

/// The second family's own functions, and the kelvora_ names of the shared ones.
std::vector<Op> secondFamilyOps()
{
    return {
        {"kelvora_readt", [](tavrel_t* c) { char b[64]; return kelvora_readt(c, b, sizeof b, kOwnMs); }},
        {"kelvora_read", [](tavrel_t* c) { char b[64]; return kelvora_read(c, b, sizeof b); }},
        {"kelvora_writet", [](tavrel_t* c) { return kelvora_writet(c, "\x1CT\0\0\0\0", 6, kOwnMs); }},
        {"kelvora_write", [](tavrel_t* c) { return kelvora_write(c, "\x1CT\0\0\0\0", 6); }},
        {"kelvora_reset", [](tavrel_t* c) { char t = 0; return kelvora_reset(c, kResetMs, &t); }, Expect::Negative,
         true},
        {"kelvora_hw_reset", [](tavrel_t* c) { char t = 0; return kelvora_hw_reset(c, kResetMs / 1000, &t); },
         Expect::Negative, true},
        {"kelvora_sw_reset", [](tavrel_t* c) { char t = 0; return kelvora_sw_reset(c, kResetMs / 1000, &t); },
         Expect::Negative, true},
        {"kelvora_get_error_management",
         [](tavrel_t* c) { tavrel_error_management_e em; return kelvora_get_error_management(c, &em); }},
        {"kelvora_set_error_management",
         [](tavrel_t* c) { return kelvora_set_error_management(c, TAVREL_EM_PRINTER); }},
        {"kelvora_clear_mechanical_errors", [](tavrel_t* c) { return kelvora_clear_mechanical_errors(c); }},
        {"kelvora_get_info", [](tavrel_t* c) { tavrel_printer_info_s i; return kelvora_get_info(c, &i); }},
        {"kelvora_set_input_tray", [](tavrel_t* c) { return kelvora_set_input_tray(c, TAVREL_INTRAY_FEEDER); }},
        {"kelvora_get_input_tray", [](tavrel_t* c) { tavrel_intray_e t; return kelvora_get_input_tray(c, &t); }},
        {"kelvora_set_output_tray", [](tavrel_t* c) { return kelvora_set_output_tray(c, TAVREL_OUTTRAY_STANDARD); }},
        {"kelvora_get_output_tray", [](tavrel_t* c) { tavrel_outtray_e t; return kelvora_get_output_tray(c, &t); }},
        {"kelvora_set_error_tray", [](tavrel_t* c) { return kelvora_set_error_tray(c, TAVREL_OUTTRAY_ERROR); }},
        {"kelvora_get_error_tray", [](tavrel_t* c) { tavrel_outtray_e t; return kelvora_get_error_tray(c, &t); }},
        {"kelvora_insert", [](tavrel_t* c) { return kelvora_insert(c); }},
        {"kelvora_eject", [](tavrel_t* c) { return kelvora_eject(c); }},
        {"kelvora_reject", [](tavrel_t* c) { return kelvora_reject(c); }},
        {"kelvora_press_set_button", [](tavrel_t* c) { return kelvora_press_set_button(c); }},
        {"kelvora_set_card_side", [](tavrel_t* c) { return kelvora_set_card_side(c, 1); }},
        {"kelvora_get_printer_status_info",
         [](tavrel_t* c) {
             KelStatusInfo i;
             KelSenseInfo s;
             return kelvora_get_printer_status_info(c, &i, &s);
         }},
        {"kelvora_get_printer_status_info2",
         [](tavrel_t* c) {
             KelStatusInfo2 i;
             KelSenseInfo s;
             size_t a = 0, b = 0;
             return kelvora_get_printer_status_info2(c, &i, sizeof i, &a, &s, sizeof s, &b);
         }},
        {"kelvora_get_printer_system_info",
         [](tavrel_t* c) { KelSystemInfo i; return kelvora_get_printer_system_info(c, &i); }},
        {"kelvora_get_ribbon_film_card_params",
         [](tavrel_t* c) { KelRibbonFilmCardSettings p; return kelvora_get_ribbon_film_card_params(c, &p); }},
        {"kelvora_set_ribbon_film_card_params",
         [](tavrel_t* c) {
             KelRibbonFilmCardSettings p{};
             return kelvora_set_ribbon_film_card_params(c, &p);
         }},
        {"kelvora_move_card_ic_encoder", [](tavrel_t* c) { return kelvora_move_card_ic_encoder(c, 1); }},
        {"kelvora_notify_ic_encoder", [](tavrel_t* c) { return kelvora_notify_ic_encoder(c, true); }},
        {"kelvora_get_eject_card_side",
         [](tavrel_t* c) { kelvora_card_side_e s; return kelvora_get_eject_card_side(c, &s); }},
        {"kelvora_set_eject_card_side",
         [](tavrel_t* c) { return kelvora_set_eject_card_side(c, KELVORA_CARD_SIDE_1); }},
        {"kelvora_get_debowing", [](tavrel_t* c) { return kelvora_get_debowing(c, TAVREL_FACE_BACK); }},
        {"kelvora_set_debowing", [](tavrel_t* c) { return kelvora_set_debowing(c, TAVREL_FACE_FRONT, 4); }},
        {"kelvora_get_power_save_mode",
         [](tavrel_t* c) { kelvora_power_save_mode_e m; return kelvora_get_power_save_mode(c, &m); }},
        {"kelvora_set_power_save_mode",
         [](tavrel_t* c) { return kelvora_set_power_save_mode(c, KELVORA_POWER_SAVE_MODE_1); }},
        {"kelvora_get_power_save_time", [](tavrel_t* c) { return kelvora_get_power_save_time(c); }},
        {"kelvora_set_power_save_time", [](tavrel_t* c) { return kelvora_set_power_save_time(c, 5); }},
        {"kelvora_eject_card_without_print", [](tavrel_t* c) { return kelvora_eject_card_without_print(c); }},
        {"kelvora_wait_for_printing_done", [](tavrel_t* c) { return kelvora_wait_for_printing_done(c); }},
        {"kelvora_status", [](tavrel_t* c) { KelStatus s; return kelvora_status(c, &s); }},
        // Documented: 0 (idle) also when the status cannot be read.
        {"kelvora_print_status", [](tavrel_t* c) { return kelvora_print_status(c); }, Expect::AnyValue},
    };
}

struct Outcome {
    int rc = 0;
    int64_t ms = 0;
};

/// A simulated printer of one family that misbehaves on demand.
class Printer {
public:
    virtual ~Printer() = default;
    virtual std::string uri() const = 0;
    virtual void misbehave(Misbehaviour m) = 0;
};

class MainFamilyPrinter : public Printer {
public:
    std::string uri() const override { return _sim.uri("?type=tavrel"); }
    void misbehave(Misbehaviour m) override
    {
        tavsim::Step step;
        switch (m) {
        case Misbehaviour::Silent: step.silent = true; break;
        case Misbehaviour::Closes: step.closeWithoutReply = true; break;
        case Misbehaviour::Garbage:
            step.text = std::string("\x7F\x01#?garbage\xFF\xFE\x1B", 13);
            step.noNul = true;
            break;
        case Misbehaviour::Gone: _sim.down(); return;
        }
        _sim.engine().setStep(tavsim::TavPrinterEngine::kAll, step);
    }

private:
    tavsim::TavPrinterSimulator _sim;
};

class SecondFamilyPrinter : public Printer {
public:
    std::string uri() const override { return _sim.uri("?type=kelvora"); }
    void misbehave(Misbehaviour m) override
    {
        kelsim::Fault fault;
        switch (m) {
        case Misbehaviour::Silent:
            fault.kind = kelsim::Fault::Silence;
            fault.value = 60000; // cut short when the simulator stops
            break;
        case Misbehaviour::Closes: fault.kind = kelsim::Fault::CloseWithoutReply; break;
        case Misbehaviour::Garbage:
            _sim.setReplyHook([](const kelsim::Request&, const std::string&) {
                return std::string("\x7F\x01#?garbage\xFF\xFE\x1B", 13);
            });
            return;
        case Misbehaviour::Gone: _sim.down(); return;
        }
        _sim.addFault(fault);
    }

private:
    kelsim::KelPrinterSimulator _sim;
};

struct Case {
    bool secondFamily;
    Misbehaviour misbehaviour;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.secondFamily ? "SecondFamily_" : "MainFamily_") + nameOf(info.param.misbehaviour);
}

class UnresponsivePrinter : public ::testing::TestWithParam<Case> {};

TEST_P(UnresponsivePrinter, EveryOperationFailsWithinItsBound)
{
    const Case c = GetParam();
    const int descriptorsBefore = tavtest::openDescriptorCount();
    const int threadsBefore = tavtest::threadCount();
    std::unique_ptr<Printer> printer;
    if (c.secondFamily)
        printer = std::make_unique<SecondFamilyPrinter>();
    else
        printer = std::make_unique<MainFamilyPrinter>();

    // The shared operations run on both families; the second family's own
    // ones on it only.
    std::vector<Op> ops = mainFamilyOps();
    if (c.secondFamily) {
        std::vector<Op> own = secondFamilyOps();
        ops.insert(ops.end(), own.begin(), own.end());
    }

    if (c.misbehaviour == Misbehaviour::Silent)
        std::erase_if(ops, [&](const Op& op) { return fixedWait(c.secondFamily, op.name); });
    const int64_t caseBoundMs = c.misbehaviour == Misbehaviour::Silent && !c.secondFamily ? kSilentMainBoundMs : kBoundMs;

    // Every handle is opened while the printer still behaves.
    std::vector<tavrel_t*> handles;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        tavrel_t* ctx = tavrel_open(printer->uri().c_str());
        ASSERT_NE(ctx, nullptr);
        tavrel_set_timeout(ctx, kHandleMs);
        handles.push_back(ctx);
    }
    printer->misbehave(c.misbehaviour);

    std::vector<Outcome> outcomes(ops.size());
    std::vector<std::thread> threads;
    threads.reserve(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto start = std::chrono::steady_clock::now();
            outcomes[i].rc = ops[i].call(handles[i]);
            tavrel_close(handles[i]);
            outcomes[i].ms = tavtest::msSince(start);
        });
    }
    for (std::thread& t : threads)
        t.join();

    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(std::string(op.name) + (c.secondFamily ? " (second family)" : "") + ", printer " +
                     nameOf(c.misbehaviour) + ": rc=" + std::to_string(o.rc) + ", " + std::to_string(o.ms) + " ms");
        const int64_t bound = op.waits ? caseBoundMs + kLongerMs : caseBoundMs;
        EXPECT_LE(o.ms, bound);
        if (mayAnswerSuccess(c.misbehaviour, op.name))
            continue;
        switch (op.expect) {
        case Expect::Negative: EXPECT_LT(o.rc, 0); break;
        case Expect::NotZero: EXPECT_NE(o.rc, 0); break;
        case Expect::AnyValue: break;
        }
    }

    // Every handle is closed and the printer gone: nothing may be left over.
    printer.reset();
    EXPECT_EQ(tavtest::openDescriptorCount(), descriptorsBefore) << "descriptors left open";
    EXPECT_EQ(tavtest::threadCount(), threadsBefore) << "threads left running";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnresponsivePrinter,
                         ::testing::Values(Case{false, Misbehaviour::Silent}, Case{false, Misbehaviour::Closes},
                                           Case{false, Misbehaviour::Garbage}, Case{false, Misbehaviour::Gone},
                                           Case{true, Misbehaviour::Silent}, Case{true, Misbehaviour::Closes},
                                           Case{true, Misbehaviour::Garbage}, Case{true, Misbehaviour::Gone}),
                         caseName);

} // namespace

} // namespace unresponsive_printer_test
