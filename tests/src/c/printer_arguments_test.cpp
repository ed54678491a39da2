// Bad arguments against the exported printer functions (connection, status,
// states, cards, maintenance, information, magnetic stripe, lamination,
// smart-card encoder, scanner), called the way a C application calls them: a
// null handle, a handle on the simulated printer of each family, null outputs,
// sizes of 0, 1 and huge, out-of-range enumerations and numbers, empty and
// over-long texts. Every call must come back (no crash, no hang), answer a
// result of its documented set, keep its writes inside the caller's buffers
// (guard bytes), and send nothing to the printer when it refuses its
// arguments up front.
#include "tavrel.h"

#include "peers/kel/KelPrinterSimulator.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "support/Elapsed.h"
#include "support/LogCapture.h"
#include "support/TestPrintSessions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace printer_arguments_test {

namespace {

// Time-out in milliseconds. SetUp makes it the default of both handles, and the calls that take a
// time-out argument get it too. A case that does reach a simulator therefore gives up quickly.
constexpr int kShortMs = 300;
// The largest size a size_t can state. Cases pass it with small or null buffers. A call that took
// it as the real length would read or write past the buffer, and the guards or the heap checker
// would show that.
constexpr size_t kHuge = SIZE_MAX;
// Pattern byte that every Guarded byte holds before each call. After the call, any guard byte that
// differs from it means something was written past the usable part.
constexpr unsigned char kFill = 0xA5;
// Guard bytes after each usable part. An overshoot of up to 32 bytes is caught by guardsIntact. A
// longer one runs off the vector's heap block, where an address sanitizer, if built in, can report
// it.
constexpr size_t kGuardBytes = 32;

/// A buffer of `size` usable bytes followed by guard bytes, all filled with
/// one pattern; registered so that every call's guards are checked.
class Guarded {
public:
    // Allocates the usable size plus the guards, all set to kFill, and adds this object to all().
    // Sweep::run can then refill and check every buffer around every call without naming it. For
    // example, Guarded(8) holds 40 bytes, and bytes 8 to 39 are guards.
    explicit Guarded(size_t size) : _size(size), _bytes(size + kGuardBytes, kFill) { all().push_back(this); }
    // Removes this object's address from the registry, so no loop over all() reaches a destroyed
    // buffer.
    ~Guarded() { std::erase(all(), this); }
    // The registry holds raw addresses. A default copy would not register itself, so its guards
    // would go unchecked; copying and assignment are therefore disabled.
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Start of the usable bytes as char, for calls that take text or raw byte buffers.
    char* data() { return reinterpret_cast<char*>(_bytes.data()); }
    // Views the start of the usable bytes as a T. The structure buffers below are sized with
    // sizeof of their structure, so a call that fills the whole structure ends exactly at the
    // first guard.
    template <typename T>
    T* as()
    {
        return reinterpret_cast<T*>(_bytes.data());
    }
    // Usable bytes only, without the guards. run prints it when a guard is found broken.
    size_t size() const { return _size; }
    /// Whether the bytes past the usable size still hold the pattern.
    bool guardsIntact() const
    {
        // Only the guard region is checked. The usable bytes are the call's to write, whatever it
        // puts there.
        for (size_t i = _size; i < _bytes.size(); ++i)
            if (_bytes[i] != kFill)
                return false;
        return true;
    }
    // Resets the usable part and the guards. Each call then starts from the same pattern, and a
    // guard broken by one case does not fail the cases after it.
    void refill() { std::fill(_bytes.begin(), _bytes.end(), kFill); }

    // Registry of live buffers, walked by run before and after each call.
    static std::vector<Guarded*>& all()
    {
        // A function-local static is built on first use. It therefore exists before the first
        // global Guarded below registers itself.
        static std::vector<Guarded*> registered;
        return registered;
    }

private:
    // Usable length. The guards start at this offset in _bytes.
    size_t _size;
    std::vector<unsigned char> _bytes; // heap: ASan also sees an overflow past the guards
};

// Buffers the cases below write into.
Guarded byte1(1);
// byte1, bytes8 and bytes64 are plain byte buffers of fixed sizes. They are shared by many cases
// as text, reply and raw-output targets.
Guarded bytes8(8);
Guarded bytes64(64);
// The buffers from here on are sized to one exported structure each. A call that writes the
// structure fills exactly the usable part.
Guarded statusRecord(sizeof(tavrel_status_s));
Guarded printerInfo(sizeof(tavrel_printer_info_s));
Guarded ribbon(sizeof(tavrel_ribbon_s));
Guarded cleaning(sizeof(tavrel_cleaning_s));
Guarded netInterface(sizeof(tavrel_network_interface_s));
Guarded magTracks(sizeof(tavrel_mag_tracks_s));
Guarded lamInfo(sizeof(tavrel_laminator_info_s));
Guarded lamFilm(sizeof(tavrel_laminator_film_s));
// Room for two entries. Counts of 0, 1 and kHuge are then passed against a real array of two.
Guarded encoders(2 * sizeof(tavrel_pcsc_encoder_s));
Guarded pcscStatuses(2 * sizeof(tavrel_pcsc_status_s));
// 33 bytes, matching the char[33] that the read_atr case views it as.
Guarded atr(33);
// flag takes a bool output. number and number2 take int outputs and serve together as the major
// and minor outputs of get_state.
Guarded flag(sizeof(bool));
Guarded number(sizeof(int));
Guarded number2(sizeof(int));

// 64 KiB of 'A', used as an over-long text, path, login, command or setting. c_str() passes it
// NUL-terminated; data() and size() pass it as raw bytes.
const std::string kLongText(64 * 1024, 'A');

/// What a case accepts as its result.
using Check = std::function<bool(long long)>;
// Results are widened to long long, so int, bool and count results are judged in one type. This
// check accepts any failure code.
const Check negative = [](long long rc) { return rc < 0; };
// For calls that answer false or true as 0 or 1.
const Check zeroOrOne = [](long long rc) { return rc == 0 || rc == 1; };
const Check zero = [](long long rc) { return rc == 0; };
// Either success (0) or any failure. It suits calls that may or may not get an answer from the
// simulator within the time-out.
const Check notPositive = [](long long rc) { return rc <= 0; };
/// A raw exchange: bytes moved (never 0, at most the buffer) or a failure.
Check exchanged(size_t most)
{
    // For example, exchanged(8) accepts -3 and 1 to 8 but rejects 0 and 9. A 0 would be a success
    // with nothing moved, and 9 a count larger than the buffer.
    return [most](long long rc) { return rc < 0 || (rc > 0 && rc <= static_cast<long long>(most)); };
}
/// Any result: the call only has to come back within its buffers.
const Check anything = [](long long) { return true; };

// One row of a table. what names it in failure messages. call gets the handle (null, main family
// or second family) and returns its result widened. accepts judges that result. sendsNothing
// demands that neither simulator counts a new request.
struct Case {
    std::string what;
    std::function<long long(tavrel_t*)> call;
    Check accepts;
    bool sendsNothing; ///< refused before the printer is asked
    Check onSecondFamily = nullptr; ///< when the second family answers otherwise
};

// Gives an enumeration any int value, including values outside its enumerators. It copies bytes
// instead of casting, which is how an int from a C caller arrives.
template <typename E>
E asEnum(long long value)
{
    // The callers pass ints, so narrowing to int keeps the value. The static_assert below ensures
    // the copy fills the enumeration exactly.
    int v = static_cast<int>(value);
    E e;
    static_assert(sizeof(E) == sizeof(int));
    std::memcpy(&e, &v, sizeof e); // what a C caller's int becomes
    return e;
}

/// Out-of-range values of a 32-bit enumeration or number.
const std::vector<int> kBadInts{-1, INT_MAX, INT_MIN};

// ---------------------------------------------------------------- io ----

std::vector<Case> ioCases()
{
    // Connection-level calls. sendsNothing is set only where the argument can be judged before any
    // request. get_open_mode writes into bytes8 viewed as the mode, which is known from opening,
    // so it sends nothing.
    std::vector<Case> cases{
        {"get_open_mode", [](tavrel_t* c) { return tavrel_get_open_mode(c, bytes8.as<tavrel_open_mode_e>()); },
         [](long long rc) { return rc <= 0; }, true},
        {"readt size 1 past deadline", [](tavrel_t* c) { return tavrel_readt(c, byte1.data(), 1, -1); }, exchanged(1),
         false},
        {"readt INT_MIN time-out", [](tavrel_t* c) { return tavrel_readt(c, bytes8.data(), 8, INT_MIN); },
         exchanged(8), false},
        {"read size 0", [](tavrel_t* c) { return tavrel_read(c, byte1.data(), 0); }, negative, true},
        {"read null data", [](tavrel_t* c) { return tavrel_read(c, nullptr, 8); }, negative, true},
        {"write size 0", [](tavrel_t* c) { return tavrel_write(c, "x", 0); }, negative, true},
        {"write null data", [](tavrel_t* c) { return tavrel_write(c, nullptr, 3); }, negative, true},
        {"command null reply", [](tavrel_t* c) { return tavrel_command(c, "Rok", 3, nullptr, 8); }, negative, true},
        {"command reply size 0", [](tavrel_t* c) { return tavrel_command(c, "Rok", 3, bytes8.data(), 0); }, negative,
         true},
        // Room for the terminating NUL only: still terminated.
        {"commandt reply of 1 byte",
         [](tavrel_t* c) {
             // A 1-byte reply buffer leaves room for the terminator only. A positive count with a
             // non-NUL first byte is turned into 0, which exchanged(1) rejects. So a missing
             // terminator fails the case just as an overrun does. For example, rc 1 with byte '\0'
             // is returned as 1 and accepted; rc 1 with byte 'R' becomes 0 and is rejected.
             const int rc = tavrel_commandt(c, "Rok", 3, byte1.data(), 1, kShortMs);
             return rc > 0 && byte1.data()[0] != '\0' ? 0 : rc;
         },
         exchanged(1), false},
        {"commandt past deadline", [](tavrel_t* c) { return tavrel_commandt(c, "Rok", 3, bytes64.data(), 64, -1); },
         anything, false},
        {"commandt INT_MIN time-out",
         [](tavrel_t* c) { return tavrel_commandt(c, "Rok", 3, bytes64.data(), 64, INT_MIN); }, anything, false},
        {"commandt NULs only", [](tavrel_t* c) { return tavrel_commandt(c, "\0\0\0", 3, bytes64.data(), 64, kShortMs); },
         anything, false},
        {"commandt over-long command",
         [](tavrel_t* c) {
             // Sends all 65 536 bytes as a single command. Any result is accepted, so only the
             // guards, the time and the absence of a crash are judged.
             return tavrel_commandt(c, kLongText.data(), kLongText.size(), bytes64.data(), 64, kShortMs);
         },
         anything, false},
        {"reserve and release session -1",
         [](tavrel_t* c) {
             // Session -1 and wait -1. release runs whatever the result, so a reservation that did
             // take hold does not carry into the next handle or case.
             const int rc = tavrel_reserve(c, -1, -1);
             tavrel_release(c);
             return rc;
         },
         anything, false},
        {"reserve INT_MAX session, INT_MIN wait",
         [](tavrel_t* c) {
             // The largest session number with the most negative wait. It is released again for
             // the same reason as above.
             const int rc = tavrel_reserve(c, INT_MAX, INT_MIN);
             tavrel_release(c);
             return rc;
         },
         anything, false},
        // A time-out of 0 or less is the long default of a reset: 1 ms instead.
        // The second family rounds it up to a whole second, within which its
        // printer may well be back: done or timed out, both are fine here.
        {"reset without a flag", [](tavrel_t* c) { return tavrel_reset(c, 1, nullptr); }, notPositive, false},
        {"login null texts", [](tavrel_t* c) { return tavrel_login(c, nullptr, nullptr); }, negative, false},
        {"login empty texts", [](tavrel_t* c) { return tavrel_login(c, "", ""); }, negative, false},
        {"login over-long texts",
         [](tavrel_t* c) { return tavrel_login(c, kLongText.c_str(), kLongText.c_str()); }, negative, false},
        {"logout", [](tavrel_t* c) { return tavrel_logout(c); }, anything, false},
        {"firmware empty path", [](tavrel_t* c) { return tavrel_firmware_updatet(c, "", kShortMs); }, negative, true},
        {"firmware missing file", [](tavrel_t* c) { return tavrel_firmware_update(c, "/nonexistent/fw.bin"); },
         negative, true},
        {"firmware over-long path", [](tavrel_t* c) { return tavrel_firmware_updatet(c, kLongText.c_str(), -1); },
         negative, true},
        {"firmware null buffer size 0", [](tavrel_t* c) { return tavrel_firmware_updatebt(c, nullptr, 0, kShortMs); },
         negative, true},
        {"firmware empty buffer", [](tavrel_t* c) { return tavrel_firmware_updateb(c, "", 0); }, negative, true},
        {"firmware 1-byte buffer", [](tavrel_t* c) { return tavrel_firmware_updatebt(c, "x", 1, -1); }, negative,
         false},
        {"session management switch",
         [](tavrel_t* c) {
             // Reads the setting, flips it and sets it back. Later cases then run under the
             // handle's original setting. The call result is fixed at 0, so only the time, the
             // guards and the absence of any request are judged.
             const bool was = tavrel_get_session_management(c);
             tavrel_set_session_management(c, !was);
             tavrel_set_session_management(c, was);
             return 0;
         },
         zero, true},
        {"http switches",
         [](tavrel_t* c) {
             // Asks for both switches to be turned on, then returns the sum of the two getters.
             // zero passes only if both still answer false afterwards, on every handle.
             tavrel_http_set_allow_unsafe(c, true);
             tavrel_http_set_allow_unchecked_cert(c, true);
             return static_cast<long long>(tavrel_http_get_allow_unsafe(c)) +
                    tavrel_http_get_allow_unchecked_cert(c);
         },
         zero, true},
    };
    // 0 and three out-of-range time-outs, each set and read back on every handle.
    for (int bad : {-1, 0, INT_MAX, INT_MIN}) {
        cases.push_back({"timeout " + std::to_string(bad),
                         [bad](tavrel_t* c) {
                             // On a handle the expression is false when the value read back equals
                             // the one set, or when the value was 0, which may be replaced. On a
                             // null handle it is false only if get_timeout answers a negative
                             // number. For example, -1 on a handle must read back as -1. kShortMs
                             // is restored first, so later cases keep their short waits.
                             tavrel_set_timeout(c, bad);
                             const int got = tavrel_get_timeout(c);
                             tavrel_set_timeout(c, kShortMs);
                             return static_cast<long long>(c ? got != bad && bad != 0 : got >= 0);
                         },
                         zero, true});
    }
    // Out-of-range error-management modes. The result may be anything, but the handle is put back
    // to TAVREL_EM_PRINTER before the next case runs on it.
    for (int bad : kBadInts) {
        cases.push_back({"error management " + std::to_string(bad),
                         [bad](tavrel_t* c) {
                             const int rc = tavrel_set_error_management(c, asEnum<tavrel_error_management_e>(bad));
                             tavrel_set_error_management(c, TAVREL_EM_PRINTER);
                             return rc;
                         },
                         anything, false});
    }
    return cases;
}

// ------------------------------------------------------------ status ----

std::vector<Case> statusCases()
{
    // Status cases. Most of them work on records or texts rather than the handle, so they must
    // send nothing whatever the handle.
    std::vector<Case> cases{
        {"status null record", [](tavrel_t* c) { return tavrel_status(c, nullptr); }, negative, true},
        {"status request null record", [](tavrel_t* c) { return tavrel_status_send_request(c, nullptr); }, negative,
         true},
        {"to_string size 1",
         [](tavrel_t*) {
             // A zeroed record into a 1-byte buffer. The result must be positive, and the only
             // byte must hold the terminator.
             tavrel_status_s s{};
             return tavrel_status_to_string(&s, byte1.data(), 1) > 0 && byte1.data()[0] == '\0' ? 0 : -1;
         },
         zero, true},
        {"to_string size 8",
         [](tavrel_t*) {
             tavrel_status_s s{};
             // With 8 bytes, the result must exceed 8 and byte 7 must be the terminator. The text
             // is therefore cut to 7 characters, not written past the buffer.
             return tavrel_status_to_string(&s, bytes8.data(), 8) > 8 && bytes8.data()[7] == '\0' ? 0 : -1;
         },
         zero, true},
        {"to_string huge size without buffer",
         [](tavrel_t*) { return tavrel_status_to_string(nullptr, nullptr, kHuge); }, zero, true},
        {"from_string null record", [](tavrel_t*) { return tavrel_status_from_string("0:0", nullptr); }, zero, true},
        {"from_string empty", [](tavrel_t*) { return tavrel_status_from_string("", statusRecord.as<tavrel_status_s>()); },
         zero, true},
        {"from_string over-long",
         [](tavrel_t*) {
             return tavrel_status_from_string(kLongText.c_str(), statusRecord.as<tavrel_status_s>());
         },
         zero, true},
        {"get_sid null", [](tavrel_t*) { return tavrel_status_get_sid(nullptr); }, zero, true},
    };
    // Masks with no bit, two bits, all bits, all but the top bit, and only the top bit.
    for (int mask : {0, 3, -1, INT_MAX, INT_MIN}) {
        cases.push_back({"is_on_ex mask " + std::to_string(mask),
                         [mask](tavrel_t*) {
                             // Every bit of the record is set, so the answer depends on the mask
                             // alone. The fifth call passes a null record and must add 0.
                             tavrel_status_s s;
                             std::memset(&s, 0xFF, sizeof s);
                             const int sum = tavrel_status_is_on_ex1(&s, asEnum<tavrel_ex1_flag_e>(mask)) +
                                             tavrel_status_is_on_ex2(&s, asEnum<tavrel_ex2_flag_e>(mask)) +
                                             tavrel_status_is_on_ex3(&s, asEnum<tavrel_ex3_flag_e>(mask)) +
                                             tavrel_status_is_on_ex4(&s, asEnum<tavrel_ex4_flag_e>(mask)) +
                                             tavrel_status_is_on_ex1(nullptr, asEnum<tavrel_ex1_flag_e>(mask));
                             // A single bit is on in every word; anything else is off.
                             return mask == INT_MIN ? sum - 4 : sum;
                         },
                         zero, true});
    }
    return cases;
}

// ------------------------------------------------------------- state ----

std::vector<Case> stateCases()
{
    // State reads. The null-output cases must be refused before anything is sent.
    std::vector<Case> cases{
        {"get_state null major", [](tavrel_t* c) { return tavrel_get_state(c, nullptr, number.as<int>()); }, negative,
         true},
        {"get_state null minor", [](tavrel_t* c) { return tavrel_get_state(c, number.as<int>(), nullptr); }, negative,
         true},
        {"get_state garbage in the outputs",
         [](tavrel_t* c) {
             *number.as<int>() = INT_MIN;
             *number2.as<int>() = INT_MAX;
             // The outputs start from extreme values rather than zero. Any result is accepted;
             // only the guards and the time are judged.
             return tavrel_get_state(c, number.as<int>(), number2.as<int>());
         },
         anything, false},
    };
    // Each value must give a null name. For 4 only the major name is asked, so the sum counts only
    // non-null names.
    for (int bad : {-1, 4, 122, INT_MAX, INT_MIN}) {
        cases.push_back({"state names " + std::to_string(bad),
                         [bad](tavrel_t*) {
                             const char* major = tavrel_get_major_string(bad);
                             const char* minor = bad == 4 ? nullptr : tavrel_get_minor_string(bad);
                             return static_cast<long long>(major != nullptr) + (minor != nullptr);
                         },
                         zero, true});
    }
    return cases;
}

// ------------------------------------------------------------- cards ----

std::vector<Case> cardsCases()
{
    // Tray and bezel getters with a null output must be refused before any request.
    std::vector<Case> cases{
        {"get_input_tray null", [](tavrel_t* c) { return tavrel_get_input_tray(c, nullptr); }, negative, true},
        {"get_output_tray null", [](tavrel_t* c) { return tavrel_get_output_tray(c, nullptr); }, negative, true},
        {"get_error_tray null", [](tavrel_t* c) { return tavrel_get_error_tray(c, nullptr); }, negative, true},
        {"bezel_get_behavior null", [](tavrel_t* c) { return tavrel_bezel_get_behavior(c, nullptr); }, negative, true},
        {"bezel_get_delay null", [](tavrel_t* c) { return tavrel_bezel_get_delay(c, nullptr); }, negative, true},
        {"bezel_get_offset null", [](tavrel_t* c) { return tavrel_bezel_get_offset(c, nullptr); }, negative, true},
    };
    // Out-of-range trays. The input tray must be refused before sending. The output and error
    // trays may go out and be refused or not, as the comment below says.
    for (int bad : {-1, 0, 3, 128, INT_MAX, INT_MIN}) {
        const std::string n = std::to_string(bad);
        cases.push_back({"set_input_tray " + n,
                         [bad](tavrel_t* c) { return tavrel_set_input_tray(c, asEnum<tavrel_intray_e>(bad)); },
                         negative, true});
        // An output tray without a letter of its own goes to the printer as
        // "-", for the printer to refuse (the simulated one accepts it).
        cases.push_back({"set_output_tray " + n,
                         [bad](tavrel_t* c) { return tavrel_set_output_tray(c, asEnum<tavrel_outtray_e>(bad)); },
                         notPositive, false});
        // The error tray takes the same output-tray enumeration and the same allowances as the
        // output tray.
        cases.push_back({"set_error_tray " + n,
                         [bad](tavrel_t* c) { return tavrel_set_error_tray(c, asEnum<tavrel_outtray_e>(bad)); },
                         notPositive, false});
    }
    // Card positions outside the enumeration. They must fail, but they may have touched the
    // printer.
    for (int bad : {-1, 10, INT_MAX, INT_MIN}) {
        cases.push_back({"set_card_pos " + std::to_string(bad),
                         [bad](tavrel_t* c) { return tavrel_set_card_pos(c, asEnum<tavrel_pos_e>(bad)); }, negative,
                         false}); // refused inside the error-management guard
    }
    // Feeder and bezel behaviour values must both be refused before sending.
    for (int bad : {-1, 0, 5, INT_MAX, INT_MIN}) {
        const std::string n = std::to_string(bad);
        cases.push_back({"set_feeder " + n,
                         [bad](tavrel_t* c) { return tavrel_set_feeder(c, asEnum<tavrel_feeder_e>(bad)); }, negative,
                         true});
        cases.push_back(
            {"bezel_set_behavior " + n,
             [bad](tavrel_t* c) { return tavrel_bezel_set_behavior(c, asEnum<tavrel_bezel_behavior_e>(bad)); },
             negative, true});
    }
    // Bezel delays. Every value listed must be refused before a request is made.
    for (int bad : {4, 101, -1, 0, INT_MAX, INT_MIN}) {
        cases.push_back({"bezel_set_delay " + std::to_string(bad),
                         [bad](tavrel_t* c) { return tavrel_bezel_set_delay(c, bad); }, negative, true});
    }
    // Bezel offsets. Every value listed must be refused before a request is made.
    for (int bad : {16, 69, -1, 0, INT_MAX, INT_MIN}) {
        cases.push_back({"bezel_set_offset " + std::to_string(bad),
                         [bad](tavrel_t* c) { return tavrel_bezel_set_offset(c, bad); }, negative, true});
    }
    return cases;
}

// ------------------------------------------------------- maintenance ----

std::vector<Case> maintenanceCases()
{
    // The loop variables take the parameter types. 65535 and 255 are therefore the largest values
    // a caller can pass, and every value listed must be refused before sending.
    std::vector<Case> cases;
    for (unsigned short bad : {0, 4095, 65535}) {
        cases.push_back({"unlock_set_time " + std::to_string(bad),
                         [bad](tavrel_t* c) { return tavrel_unlock_set_time(c, bad); }, negative, true});
    }
    // Pass counts are unsigned char, so 255 is the top of the type.
    for (unsigned char bad : {101, 255}) {
        cases.push_back({"dravinet passes " + std::to_string(bad),
                         [bad](tavrel_t* c) { return tavrel_dravinet_set_number_of_passes(c, bad); }, negative, true});
    }
    // Standby delays must be refused without a request.
    for (unsigned short bad : {1, 59, 3601, 65535}) {
        cases.push_back({"time_to_standby " + std::to_string(bad),
                         [bad](tavrel_t* c) { return tavrel_set_time_to_standby(c, bad); }, negative, true});
    }
    // Auto-shutdown delays must be refused without a request.
    for (unsigned short bad : {1, 299, 7201, 65535}) {
        cases.push_back({"time_to_auto_shutdown " + std::to_string(bad),
                         [bad](tavrel_t* c) { return tavrel_set_time_to_auto_shutdown(c, bad); }, negative, true});
    }
    // Cleaning sequences outside the enumeration must be refused before sending.
    for (int bad : {-1, 5, INT_MAX, INT_MIN}) {
        cases.push_back(
            {"cleaning_sequence " + std::to_string(bad),
             [bad](tavrel_t* c) { return tavrel_cleaning_sequence(c, asEnum<tavrel_clean_sequence_e>(bad)); },
             negative, true});
    }
    return cases;
}

// -------------------------------------------------------------- info ----

std::vector<Case> infoCases()
{
    // Information getters with null outputs must be refused before anything is sent.
    std::vector<Case> cases{
        {"get_info null", [](tavrel_t* c) { return tavrel_get_info(c, nullptr); }, negative, true},
        {"get_ribbon null", [](tavrel_t* c) { return tavrel_get_ribbon(c, nullptr); }, negative, true},
        {"get_retransfer_film null", [](tavrel_t* c) { return tavrel_get_retransfer_film(c, nullptr); }, negative,
         true},
        {"get_cleaning null", [](tavrel_t* c) { return tavrel_get_cleaning(c, nullptr); }, negative, true},
    };
    // The second family's reads do not use the cache mode: they ask the
    // printer whatever the mode.
    for (int bad : {-1, 3, INT_MAX, INT_MIN}) {
        const std::string n = std::to_string(bad);
        // The bad cache value is built once per loop turn and captured by value in each case
        // below.
        const auto cache = asEnum<tavrel_cache_e>(bad);
        // get_info2 alone has a second-family check (anything), since that family reads the
        // printer whatever the mode. The other getters must fail on all three handles.
        cases.push_back({"get_info2 cache " + n,
                         [cache](tavrel_t* c) {
                             return tavrel_get_info2(c, printerInfo.as<tavrel_printer_info_s>(), cache);
                         },
                         negative, false, anything});
        cases.push_back({"get_ribbon2 cache " + n,
                         [cache](tavrel_t* c) { return tavrel_get_ribbon2(c, ribbon.as<tavrel_ribbon_s>(), cache); },
                         negative, false});
        cases.push_back(
            {"get_retransfer_film2 cache " + n,
             [cache](tavrel_t* c) { return tavrel_get_retransfer_film2(c, ribbon.as<tavrel_ribbon_s>(), cache); },
             negative, false});
        cases.push_back(
            {"get_cleaning2 cache " + n,
             [cache](tavrel_t* c) { return tavrel_get_cleaning2(c, cleaning.as<tavrel_cleaning_s>(), cache); },
             negative, false});
        // Refused after the printer's status is read.
        cases.push_back({"get_network_interface type " + n,
                         [bad](tavrel_t* c) {
                             return tavrel_get_network_interface(c, asEnum<tavrel_network_interface_type_e>(bad),
                                                                 netInterface.as<tavrel_network_interface_s>());
                         },
                         negative, false});
    }
    return cases;
}

// --------------------------------------------------------------- mag ----

tavrel_mag_tracks_s* freshTracks()
{
    // Resets the one shared track buffer, so no case sees tracks left by an earlier one. It
    // returns a pointer into guarded memory, so writes by set_track are guard-checked too.
    auto* t = magTracks.as<tavrel_mag_tracks_s>();
    tavrel_mag_init(t);
    return t;
}

// Magnetic-stripe cases. Several of them call only track helpers and ignore the handle.
std::vector<Case> magCases()
{
    std::vector<Case> cases{
        {"get_coercivity null", [](tavrel_t* c) { return tavrel_mag_get_coercivity(c, nullptr); }, negative, true},
        {"get_track UINT_MAX",
         [](tavrel_t*) {
             // Track index UINT_MAX. The call must fail, and data is given a null start so it
             // points nowhere meaningful if left untouched.
             char* data = nullptr;
             return tavrel_mag_get_track(freshTracks(), UINT_MAX, &data);
         },
         negative, true},
        {"set_track UINT_MAX", [](tavrel_t*) { return tavrel_mag_set_track(freshTracks(), UINT_MAX, TAVREL_MAG_FORMAT_ISO1, "1"); },
         negative, true},
        {"set_track over-long text",
         [](tavrel_t*) {
             // A 64 KiB text for track 2 must be accepted and cut to 255 characters. This is
             // checked with strlen on the stored track.
             tavrel_mag_tracks_s* t = freshTracks();
             const int rc = tavrel_mag_set_track(t, 2, TAVREL_MAG_FORMAT_ISO3, kLongText.c_str());
             return rc == 0 && std::strlen(t->data[2]) == 255 ? 0 : -1;
         },
         zero, true},
        {"write unterminated track",
         [](tavrel_t* c) {
             // Track 0 is selected and filled with 'A' to its last byte, with no terminator. The
             // write must be refused before sending.
             tavrel_mag_tracks_s* t = freshTracks();
             t->selected[0] = true;
             std::memset(t->data[0], 'A', sizeof t->data[0]);
             return tavrel_mag_writet(c, t, kShortMs);
         },
         negative, true},
        {"write control characters",
         [](tavrel_t* c) {
             tavrel_mag_tracks_s* t = freshTracks();
             // A carriage return inside the track text must make the write fail without a request.
             tavrel_mag_set_track(t, 1, TAVREL_MAG_FORMAT_ISO2, "12\r34");
             return tavrel_mag_write(c, t);
         },
         negative, true},
        {"read null structure", [](tavrel_t* c) { return tavrel_mag_read(c, nullptr); }, negative, true},
        {"read_tracks null structure",
         [](tavrel_t* c) { return tavrel_mag_read_tracks(c, nullptr, true, true, true); }, negative, true},
        {"write null structure", [](tavrel_t* c) { return tavrel_mag_write(c, nullptr); }, negative, true},
    };
    // 'x' as an int, with -1, 0 and the extremes, as coercivities.
    for (int bad : {-1, 0, int{'x'}, INT_MAX, INT_MIN}) {
        cases.push_back(
            {"set_coercivity " + std::to_string(bad),
             [bad](tavrel_t* c) { return tavrel_mag_set_coercivity(c, asEnum<tavrel_mag_coercivity_e>(bad)); },
             negative, false}); // sent with the letter "-", for the printer to refuse
    }
    // Track formats and structure coercivities out of range. The write must fail, but it may reach
    // the printer first.
    for (int bad : {-1, 8, INT_MAX, INT_MIN}) {
        cases.push_back({"write format " + std::to_string(bad),
                         [bad](tavrel_t* c) {
                             tavrel_mag_tracks_s* t = freshTracks();
                             // Stores the track with the bad format directly, so the format
                             // reaches the write as a C caller would leave it.
                             tavrel_mag_set_track(t, 0, asEnum<tavrel_mag_format_e>(bad), "ABC");
                             return tavrel_mag_writet(c, t, kShortMs);
                         },
                         negative, false});
        cases.push_back({"write coercivity " + std::to_string(bad),
                         [bad](tavrel_t* c) {
                             tavrel_mag_tracks_s* t = freshTracks();
                             // The coercivity is set in the structure itself, bypassing any
                             // setter.
                             t->coercivity = asEnum<tavrel_mag_coercivity_e>(bad);
                             tavrel_mag_set_track(t, 0, TAVREL_MAG_FORMAT_ISO1, "ABC");
                             return tavrel_mag_writet(c, t, kShortMs);
                         },
                         negative, false});
    }
    // Negative, most negative and 1 ms read time-outs. None of them may give a successful read.
    for (int timeout : {-1, INT_MIN, 1}) {
        cases.push_back({"read time-out " + std::to_string(timeout),
                         [timeout](tavrel_t* c) { return tavrel_mag_readt(c, freshTracks(), timeout); }, negative,
                         false});
    }
    return cases;
}

// --------------------------------------------------------- laminator ----

std::vector<Case> laminatorCases()
{
    // Laminator cases. A null output is refused before sending; time-outs of INT_MIN and -1 must
    // answer 0 or a failure.
    std::vector<Case> cases{
        {"parallel mode null", [](tavrel_t* c) { return tavrel_laminator_is_parallel_mode_enabled(c, nullptr); },
         negative, true},
        {"parallel mode INT_MIN time-out",
         [](tavrel_t* c) { return tavrel_laminator_is_parallel_mode_enabledt(c, flag.as<bool>(), INT_MIN); },
         notPositive, false},
        {"enable parallel mode -1 time-out",
         [](tavrel_t* c) { return tavrel_laminator_enable_parallel_modet(c, true, -1); }, notPositive, false},
        {"info null", [](tavrel_t* c) { return tavrel_laminator_info(c, TAVREL_LAMINATOR_INDEX_1, nullptr); },
         negative, true},
        {"film null", [](tavrel_t* c) { return tavrel_laminator_film(c, TAVREL_LAMINATOR_INDEX_1, nullptr); },
         negative, true},
    };
    for (int bad : {-1, 3, INT_MAX, INT_MIN}) {
        const std::string n = std::to_string(bad);
        // Bad laminator indexes, each tried on validity, info, film, mode, first patch and speed.
        // Only is_validt must refuse before sending.
        const auto index = asEnum<tavrel_laminator_index_e>(bad);
        cases.push_back({"is_valid index " + n,
                         [index](tavrel_t* c) { return tavrel_laminator_is_validt(c, index, kShortMs); }, negative,
                         true});
        cases.push_back({"info index " + n,
                         [index](tavrel_t* c) {
                             return tavrel_laminator_infot(c, index, lamInfo.as<tavrel_laminator_info_s>(), kShortMs);
                         },
                         negative, false});
        cases.push_back({"film index " + n,
                         [index](tavrel_t* c) {
                             return tavrel_laminator_filmt(c, index, lamFilm.as<tavrel_laminator_film_s>(), kShortMs);
                         },
                         negative, false});
        cases.push_back({"set_mode index " + n,
                         [index](tavrel_t* c) {
                             return tavrel_laminator_set_modet(c, index, TAVREL_LAMINATOR_MODE_BOTH, kShortMs);
                         },
                         negative, false});
        cases.push_back({"set_first_patch index " + n,
                         [index](tavrel_t* c) { return tavrel_laminator_set_first_patcht(c, index, true, kShortMs); },
                         negative, false});
        cases.push_back({"set_speed index " + n,
                         [index](tavrel_t* c) {
                             return tavrel_laminator_set_speed_cfgt(c, index, TAVREL_FACE_FRONT, 5, kShortMs);
                         },
                         negative, false});
        // A bad mode and a bad face on laminator 1. The mode must fail, while the face's result
        // may be anything.
        cases.push_back({"set_mode mode " + n,
                         [bad](tavrel_t* c) {
                             return tavrel_laminator_set_modet(c, TAVREL_LAMINATOR_INDEX_1,
                                                               asEnum<tavrel_laminator_mode_e>(bad), kShortMs);
                         },
                         negative, false});
        cases.push_back({"set_temp face " + n,
                         [bad](tavrel_t* c) {
                             return tavrel_laminator_set_temp_cfgt(c, TAVREL_LAMINATOR_INDEX_1,
                                                                   asEnum<tavrel_face_e>(bad), 5, kShortMs);
                         },
                         anything, false}); // any face other than 0 is the back
    }
    // Speed and temperature values of 0, 21 and 65535 must fail, but they may reach the printer.
    for (unsigned short bad : {0, 21, 65535}) {
        const std::string n = std::to_string(bad);
        cases.push_back({"set_speed value " + n,
                         [bad](tavrel_t* c) {
                             return tavrel_laminator_set_speed_cfg(c, TAVREL_LAMINATOR_INDEX_1, TAVREL_FACE_BACK, bad);
                         },
                         negative, false});
        cases.push_back({"set_temp value " + n,
                         [bad](tavrel_t* c) {
                             return tavrel_laminator_set_temp_cfg(c, TAVREL_LAMINATOR_INDEX_2, TAVREL_FACE_FRONT, bad);
                         },
                         negative, false});
    }
    return cases;
}

// -------------------------------------------------------------- pcsc ----

/// The encoder functions answer -60 on a null handle and -5 once open, for
/// any arguments, without a word to the printer.
std::vector<Case> pcscCases()
{
    // The two codes the encoder functions answer, as described above. No case here may send
    // anything, whatever its sizes or pointers.
    const Check preset = [](long long rc) { return rc == TAVREL_RC_EUNSUPPORTED || rc == TAVREL_RC_PRINTER_ENOCOM; };
    std::vector<Case> cases{
        {"list null", [](tavrel_t* c) { return tavrel_pcsc_list(c, nullptr, 4); }, preset, true},
        {"list size 0", [](tavrel_t* c) { return tavrel_pcsc_list(c, encoders.as<tavrel_pcsc_encoder_s>(), 0); },
         preset, true},
        {"list huge size",
         [](tavrel_t* c) { return tavrel_pcsc_list(c, encoders.as<tavrel_pcsc_encoder_s>(), kHuge); }, preset, true},
        {"status null", [](tavrel_t* c) { return tavrel_pcsc_status(c, nullptr, kHuge); }, preset, true},
        {"status size 1",
         [](tavrel_t* c) { return tavrel_pcsc_status(c, pcscStatuses.as<tavrel_pcsc_status_s>(), 1); }, preset, true},
        {"encoder_status null", [](tavrel_t* c) { return tavrel_pcsc_encoder_status(c, 65535, nullptr); }, preset,
         true},
        {"read_atr null", [](tavrel_t* c) { return tavrel_pcsc_read_atr(c, 0, nullptr); }, preset, true},
        {"read_atr", [](tavrel_t* c) { return tavrel_pcsc_read_atr(c, 65535, atr.as<char[33]>()); }, preset, true},
        {"wait present INT_MAX", [](tavrel_t* c) { return tavrel_pcsc_wait_card_presentt(c, 0, INT_MAX); }, preset,
         true},
        {"wait absent INT_MIN", [](tavrel_t* c) { return tavrel_pcsc_wait_card_absentt(c, 65535, INT_MIN); }, preset,
         true},
        {"wait present", [](tavrel_t* c) { return tavrel_pcsc_wait_card_present(c, 65535); }, preset, true},
        {"wait absent", [](tavrel_t* c) { return tavrel_pcsc_wait_card_absent(c, 0); }, preset, true},
        {"send_apdu nulls", [](tavrel_t* c) { return tavrel_pcsc_send_apdu(c, 0, nullptr, 5, nullptr, 0); }, preset,
         true},
        {"send_apdu huge sizes",
         [](tavrel_t* c) { return tavrel_pcsc_send_apdu(c, 1, bytes8.data(), kHuge, byte1.data(), kHuge); }, preset,
         true},
        {"send_apdu reply of 1 byte",
         [](tavrel_t* c) { return tavrel_pcsc_send_apdu(c, 1, bytes8.data(), 8, byte1.data(), 1); }, preset, true},
    };
    for (int bad : {-1, 5, INT_MAX, INT_MIN}) {
        const std::string n = std::to_string(bad);
        // These enumerations take no int in C++: called as a C program calls
        // them, through the shared library.
        using WithInt = int(tavrel_t*, unsigned short, int);
        // sharedFunction looks the exported symbol up by name and calls it with an int in the
        // enumeration's place. The out-of-range value therefore arrives unchanged.
        cases.push_back({"connect protocol " + n,
                         [bad](tavrel_t* c) {
                             return tavtest::sharedFunction<WithInt>("tavrel_pcsc_connect")(c, 0, bad);
                         },
                         preset, true});
        cases.push_back({"disconnect disposition " + n,
                         [bad](tavrel_t* c) {
                             return tavtest::sharedFunction<WithInt>("tavrel_pcsc_disconnect")(c, 0, bad);
                         },
                         preset, true});
    }
    return cases;
}

// -------------------------------------------------------------- scan ----

/// The scan functions log first, then refuse their arguments (nothing sent),
/// and answer -1 (0 for get_option) without a scan session. The main-family
/// printer has a scanner reached directly: its session holds options but
/// neither scans nor takes commands.
std::vector<Case> scanCases()
{
    // Scan checks: 0 or TAVREL_RC_EUNDEFINED, or TAVREL_RC_EUNDEFINED alone.
    const Check zeroOrFailed = [](long long rc) { return rc == 0 || rc == TAVREL_RC_EUNDEFINED; };
    const Check failed = [](long long rc) { return rc == TAVREL_RC_EUNDEFINED; };
    // Views a guarded buffer as unsigned char. Capturing it by value lets the [=] lambdas below
    // use it.
    const auto bytes = [](Guarded& g) { return g.as<unsigned char>(); };
    std::vector<Case> cases{
        {"init", [](tavrel_t* c) { return tavrel_scan_init(c); }, zeroOrFailed, false},
        {"get_option null value", [](tavrel_t* c) { return tavrel_scan_get_option(c, 0, nullptr); }, zero, true},
        {"set_option dpi 2", [](tavrel_t* c) { return tavrel_scan_set_option(c, TAVREL_SCAN_OPT_DPI, 2); }, failed,
         false},
        {"command null reply", [=](tavrel_t* c) { return tavrel_scan_command(c, bytes(bytes8), 2, nullptr, 8); },
         failed, true},
        {"command reply size 0",
         [=](tavrel_t* c) { return tavrel_scan_command(c, bytes(bytes8), 2, bytes(byte1), 0); }, failed, true},
        {"command null with a huge size",
         [=](tavrel_t* c) { return tavrel_scan_command(c, nullptr, kHuge, bytes(bytes64), 64); }, failed, true},
        {"command reply of 1 byte",
         [=](tavrel_t* c) { return tavrel_scan_command(c, bytes(bytes8), 8, bytes(byte1), 1); }, failed, false},
        {"command over-long",
         [=](tavrel_t* c) {
             // The 64 KiB text as raw bytes. It must fail, but it may have been sent.
             return tavrel_scan_command(c, reinterpret_cast<const unsigned char*>(kLongText.data()), kLongText.size(),
                                        bytes(bytes64), 64);
         },
         failed, false},
        {"acquire", [](tavrel_t* c) { return tavrel_scan_acquire(c); }, failed, false},
        {"get_image null outputs", [](tavrel_t* c) { return tavrel_scan_get_image(c, 0, nullptr, nullptr); }, failed,
         false},
        {"save_image null path", [](tavrel_t* c) { return tavrel_scan_save_image(c, 0, nullptr); }, failed, true},
        {"save_image empty path", [](tavrel_t* c) { return tavrel_scan_save_image(c, 0, ""); }, failed, false},
        {"firmware_update null path", [](tavrel_t* c) { return tavrel_scan_firmware_update(c, nullptr); }, failed,
         true},
        {"firmware_update over-long path",
         [](tavrel_t* c) { return tavrel_scan_firmware_update(c, kLongText.c_str()); }, failed, false},
        {"set_library_path null", [](tavrel_t*) { return tavrel_scan_set_library_path(nullptr); }, failed, true},
        {"set_library_path over-long",
         [](tavrel_t*) { return tavrel_scan_set_library_path(kLongText.c_str()); }, failed, true},
        {"get_library_path",
         [](tavrel_t*) { return static_cast<long long>(std::strlen(tavrel_scan_get_library_path())); }, zero, true},
    };
    // Bad option keys and image types. set_option stores the bad key with the bad value as its
    // value, which the Scanner test reads back afterwards.
    for (int bad : kBadInts) {
        const std::string n = std::to_string(bad);
        cases.push_back({"get_option key " + n,
                         [bad](tavrel_t* c) { return tavrel_scan_get_option(c, bad, number.as<int>()); }, zero,
                         false});
        cases.push_back({"set_option key " + n, [bad](tavrel_t* c) { return tavrel_scan_set_option(c, bad, bad); },
                         zeroOrFailed, false});
        cases.push_back({"get_image type " + n,
                         [bad](tavrel_t* c) {
                             // The size output points at the start of the same bytes8 buffer as
                             // the image output. Either write therefore lands in guarded memory.
                             return tavrel_scan_get_image(c, bad, bytes8.data(), bytes8.as<size_t>());
                         },
                         failed, false});
        cases.push_back({"save_image type " + n,
                         [bad](tavrel_t* c) { return tavrel_scan_save_image(c, bad, "/nonexistent/x.bmp"); }, failed,
                         false});
    }
    return cases;
}

// ------------------------------------------------------------- print ----

/// The print functions log first, then refuse null outputs, keys and paths
/// (nothing sent, no session made), and answer their no-session result on a
/// null handle. Sizes are the session's to judge; an image for no face is
/// refused.
std::vector<Case> printCases()
{
    // Print checks. noCount accepts any count of keys, including 0. duplex is a real key used
    // wherever a valid key is wanted.
    const Check falseOrTrue = zeroOrOne;
    const Check failed = [](long long rc) { return rc == TAVREL_RC_EUNDEFINED; };
    const Check zeroOrFailed = [](long long rc) { return rc == 0 || rc == TAVREL_RC_EUNDEFINED; };
    const Check noCount = [](long long rc) { return rc >= 0; };
    const tavsettings_key_e duplex = TAVSETTINGS_KEY_Duplex;
    std::vector<Case> cases{
        {"get_setting null value", [=](tavrel_t* c) { return tavrel_print_get_setting(c, duplex, nullptr); }, zero,
         true},
        {"get_int_setting null value", [=](tavrel_t* c) { return tavrel_print_get_int_setting(c, duplex, nullptr); },
         zero, true},
        {"get_bool_setting null value",
         [=](tavrel_t* c) { return tavrel_print_get_bool_setting(c, duplex, nullptr); }, zero, true},
        {"get_forced_setting null key",
         [](tavrel_t* c) { return tavrel_print_get_forced_setting(c, nullptr, bytes8.as<const char*>()); }, zero,
         true},
        {"get_forced_setting null value",
         [](tavrel_t* c) { return tavrel_print_get_forced_setting(c, "IGDebugPrnFile", nullptr); }, zero, true},
        {"set_forced_setting null key",
         [](tavrel_t* c) { tavrel_print_set_forced_setting(c, nullptr, "x"); return 0; }, zero, true},
        {"remove_forced_setting null key", [](tavrel_t* c) { return tavrel_print_remove_forced_setting(c, nullptr); },
         zero, true},
        {"export_config null path", [](tavrel_t* c) { return tavrel_print_export_config(c, nullptr, ';'); }, zero,
         true},
        {"to_file null path", [](tavrel_t* c) { return tavrel_print_to_file(c, nullptr); }, failed, true},
        {"get_setting", [=](tavrel_t* c) { return tavrel_print_get_setting(c, duplex, bytes8.as<const char*>()); },
         falseOrTrue, false},
        {"get_bool_setting into one byte",
         [=](tavrel_t* c) { return tavrel_print_get_bool_setting(c, duplex, flag.as<bool>()); }, falseOrTrue, false},
        {"get_int_setting", [=](tavrel_t* c) { return tavrel_print_get_int_setting(c, duplex, number.as<int>()); },
         falseOrTrue, false},
        {"set_setting over-long", [=](tavrel_t* c) { return tavrel_print_set_setting(c, duplex, kLongText.c_str()); },
         zero, false},
        {"set_setting empty", [=](tavrel_t* c) { return tavrel_print_set_setting(c, duplex, ""); }, falseOrTrue,
         false},
        {"set_forced_setting over-long",
         [](tavrel_t* c) {
             // Sets a forced setting with a 64 KiB key and value, then removes it. The remove
             // answers 0 or 1, and later cases do not inherit the setting.
             tavrel_print_set_forced_setting(c, kLongText.c_str(), kLongText.c_str());
             return tavrel_print_remove_forced_setting(c, kLongText.c_str());
         },
         falseOrTrue, false},
        {"get_keys_updated_by_rules null", [](tavrel_t* c) { return tavrel_print_get_keys_updated_by_rules(c, nullptr); },
         noCount, false},
        {"export_config over-long path",
         [](tavrel_t* c) { return tavrel_print_export_config(c, kLongText.c_str(), '\0'); }, zero, false},
        {"set_prnlog null folder", [](tavrel_t* c) { tavrel_print_set_prnlog(c, true, nullptr); return 0; }, zero,
         false},
        {"imageb null data huge size",
         [](tavrel_t* c) { return tavrel_print_set_imageb(c, TAVREL_FACE_FRONT, nullptr, kHuge); }, failed, false},
        {"imageb one byte", [](tavrel_t* c) { return tavrel_print_set_imageb(c, TAVREL_FACE_FRONT, byte1.data(), 1); },
         zeroOrFailed, false},
        {"uvb over-long",
         [](tavrel_t* c) { return tavrel_print_set_uvb(c, TAVREL_FACE_BACK, kLongText.data(), kLongText.size()); },
         zeroOrFailed, false},
        {"imagep null path", [](tavrel_t* c) { return tavrel_print_set_imagep(c, TAVREL_FACE_FRONT, nullptr); },
         failed, false},
        {"blackp empty path", [](tavrel_t* c) { return tavrel_print_set_blackp(c, TAVREL_FACE_FRONT, ""); }, failed,
         false},
        {"overlayp over-long path",
         [](tavrel_t* c) { return tavrel_print_set_overlayp(c, TAVREL_FACE_FRONT, kLongText.c_str()); }, failed,
         false},
        {"get_prn_size", [](tavrel_t* c) { return tavrel_print_get_prn_size(c); }, anything, false},
        {"to_buffer null buffer huge size", [](tavrel_t* c) { return tavrel_print_to_buffer(c, nullptr, kHuge); },
         negative, false},
        {"to_buffer size 0", [](tavrel_t* c) { return tavrel_print_to_buffer(c, bytes8.data(), 0); }, negative,
         false},
        {"to_buffer one byte", [](tavrel_t* c) { return tavrel_print_to_buffer(c, byte1.data(), 1); }, negative,
         false},
        {"to_file over-long path", [](tavrel_t* c) { return tavrel_print_to_file(c, kLongText.c_str()); }, negative,
         false},
        {"clear", [](tavrel_t* c) { tavrel_print_clear(c); return 0; }, zero, false},
    };
    // Each bad int is also tried as a face and as a settings key.
    for (int bad : kBadInts) {
        const std::string n = std::to_string(bad);
        const auto face = asEnum<tavrel_face_e>(bad);
        const auto key = asEnum<tavsettings_key_e>(bad);
        cases.push_back({"get_setting_key " + n, [=](tavrel_t* c) { return tavrel_print_get_setting_key(c, bad); },
                         zero, false});
        cases.push_back({"get_forced_setting_key " + n,
                         [=](tavrel_t* c) { return tavrel_print_get_forced_setting_key(c, bad) != nullptr; }, zero,
                         false});
        cases.push_back({"set_setting key " + n, [=](tavrel_t* c) { return tavrel_print_set_setting(c, key, "ON"); },
                         zero, false});
        cases.push_back({"is_setting_valid key " + n,
                         [=](tavrel_t* c) { return tavrel_print_is_setting_valid(c, key); }, zero, false});
        cases.push_back({"apply_settings_rules " + n,
                         [=](tavrel_t* c) { return tavrel_print_apply_settings_rules(c, bad); }, falseOrTrue, false});
        cases.push_back({"apply_color_config " + n,
                         [=](tavrel_t* c) {
                             return tavrel_print_apply_color_config(c, asEnum<tavrel_color_config_e>(bad), face);
                         },
                         negative, false});
        // An image for no face is refused with the bad-argument code.
        const Check imageFace = bad == TAVREL_FACE_FRONT || bad == TAVREL_FACE_BACK
                                    ? zeroOrFailed
                                    : Check([](long long rc) { return rc == TAVREL_RC_EPARAMS; });
        cases.push_back({"set_blank_image face " + n,
                         [=](tavrel_t* c) { return tavrel_print_set_blank_image(c, face); }, imageFace, false});
        cases.push_back({"silverb face " + n,
                         [=](tavrel_t* c) { return tavrel_print_set_silverb(c, face, bytes8.data(), 8); }, imageFace,
                         false});
        // An unknown ribbon must give the unknown-ribbon code or -1.
        cases.push_back({"init_with_ribbon " + n,
                         [=](tavrel_t* c) { return tavrel_print_init_with_ribbon(c, bad); },
                         [](long long rc) { return rc == TAVREL_RC_PRINT_EUNKNOWNRIBBON || rc == -1; }, false});
        cases.push_back({"init_with_rw_card " + n,
                         [=](tavrel_t* c) { return tavrel_print_init_with_rw_card(c, bad); },
                         [](long long rc) { return rc == TAVREL_RC_EUNSUPPORTED || rc == -1; }, false});
        cases.push_back({"test_card " + n, [=](tavrel_t* c) { return tavrel_print_test_card(c, bad); }, anything,
                         false});
        // Execution with a bad time-out must answer 0 or a failure.
        cases.push_back({"exect time-out " + n, [=](tavrel_t* c) { return tavrel_print_exect(c, bad); },
                         notPositive, false});
    }
    return cases;
}

/// A handle on each simulated printer and a null one; runs tables of cases
/// on all three.
class Sweep : public ::testing::Test {
protected:
    // Opens one handle per simulator, with ?type= choosing the family. ASSERT_NE ends the test
    // before run if either open fails. Both handles get the short default time-out.
    void SetUp() override
    {
        tav = tavrel_open(tavSim.uri("?type=tavrel").c_str());
        kel = tavrel_open(kelSim.uri("?type=kelvora").c_str());
        ASSERT_NE(tav, nullptr);
        ASSERT_NE(kel, nullptr);
        tavrel_set_timeout(tav, kShortMs);
        tavrel_set_timeout(kel, kShortMs);
    }
    void TearDown() override
    {
        // Closes both handles after the tables have run.
        tavrel_close(tav);
        tavrel_close(kel);
    }

    // Runs each case on the null handle, then the main family, then the second family. Case order
    // is table order, so cases that change a handle's settings restore them themselves.
    void run(const char* table, const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            for (tavrel_t* handle : {static_cast<tavrel_t*>(nullptr), tav, kel}) {
                // Label for messages, for example "io: logout on null handle: ".
                const char* on = handle == tav ? "main family" : handle == kel ? "second family" : "null handle";
                const std::string where = std::string(table) + ": " + c.what + " on " + on + ": ";
                // Every registered buffer is refilled, not just the ones this case uses. A stray
                // write into any of them shows up.
                for (Guarded* g : Guarded::all())
                    g->refill();
                // Status reads aside: one that refreshes a cache grown old (a
                // loaded machine is slow between calls) is no command.
                const std::size_t tavBefore = tavSent();
                // Request counts are taken just before the call, so only this call's requests are
                // compared afterwards.
                const std::size_t kelBefore = kelSim.requests().size();

                const auto callStarted = std::chrono::steady_clock::now();
                const long long rc = c.call(handle);
                const int64_t ms = tavtest::msSince(callStarted);

                // onSecondFamily replaces accepts only on the second-family handle and only when
                // it is set. The null and main-family handles always use accepts.
                const Check& accepts = handle == kel && c.onSecondFamily ? c.onSecondFamily : c.accepts;
                EXPECT_TRUE(accepts(rc)) << where << "result " << rc;
                // A refused argument must not reach one of the fixed 30 s waits.
                EXPECT_LT(ms, tavtest::kBelowFixedWaitMs) << where << "the call took too long";
                for (Guarded* g : Guarded::all())
                    EXPECT_TRUE(g->guardsIntact()) << where << "written past a buffer of " << g->size() << " bytes";
                // Both simulators are checked even when the call went to the other handle or to
                // none. A case marked sendsNothing must therefore leave both printers without a
                // new request.
                if (c.sendsNothing) {
                    EXPECT_EQ(tavSent(), tavBefore) << where << "sent to the main-family printer";
                    EXPECT_EQ(kelSim.requests().size(), kelBefore) << where << "sent to the second-family printer";
                }
            }
        }
    }

    /// Requests the main-family printer got, status reads aside.
    std::size_t tavSent()
    {
        // Subtracts the status reads from the engine's request count. statusReads is converted to
        // size_t first so the subtraction is done in one type.
        return tavSim.engine().count() - static_cast<std::size_t>(tavSim.engine().statusReads());
    }

    // Trace level: the lines that echo arguments and replies run too.
    tavtest::LogCapture log{TAVREL_LOG_TRACE};
    // Members are built in the order they are declared. The log capture therefore exists before
    // either simulator and is destroyed after both.
    tavsim::TavPrinterSimulator tavSim;
    kelsim::KelPrinterSimulator kelSim;
    // Both handles stay null until SetUp opens them.
    tavrel_t* tav = nullptr;
    tavrel_t* kel = nullptr;
};

} // namespace

// Each table runs on a fresh fixture, with new simulators and handles.
TEST_F(Sweep, Connection) { run("io", ioCases()); }
TEST_F(Sweep, StatusAndStates)
{
    run("status", statusCases());
    run("state", stateCases());
}
TEST_F(Sweep, CardsAndMaintenance)
{
    run("cards", cardsCases());
    run("maintenance", maintenanceCases());
}
TEST_F(Sweep, Information) { run("info", infoCases()); }
TEST_F(Sweep, MagneticStripe) { run("mag", magCases()); }
TEST_F(Sweep, Lamination) { run("laminator", laminatorCases()); }
TEST_F(Sweep, SmartCardEncoder) { run("pcsc", pcscCases()); }
TEST_F(Sweep, Printing)
{
    // Kept alive for the whole print table.
    tavtest::TestPrintSessions sessions;
    run("print", printCases());
}
TEST_F(Sweep, Scanner)
{
    // A fresh status read shows the scanner to the session factory.
    tavSim.engine().setHasScanner(true);
    // The sweep needs a scan session on the main-family handle. This status read must succeed
    // before the table runs.
    tavrel_status_s status;
    ASSERT_EQ(tavrel_status(tav, &status), 0);
    run("scan", scanCases());
    int value = 0;
    // Only a session that outlived the sweep can return the INT_MIN value stored by the INT_MIN
    // key case. Result 1 with value INT_MIN shows that session was used.
    EXPECT_EQ(tavrel_scan_get_option(tav, INT_MIN, &value), 1) << "the sweep had a session";
    EXPECT_EQ(value, INT_MIN);
}

/// Opening texts and families out of range: a handle or NULL, never a crash
/// or a hang; a handle that opens is closed again.
TEST(OpenArguments, BadNamesModesAndFamilies)
{
    // Debug-level log capture for the whole test.
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    tavsim::TavPrinterSimulator sim;
    const std::string uri = sim.uri();
    // No open or close may fall into the fixed 30 s probe of a printer.
    const auto openAndClose = [](const std::function<tavrel_t*()>& open) {
        const auto started = std::chrono::steady_clock::now();
        tavrel_close(open());
        EXPECT_LT(tavtest::msSince(started), tavtest::kBelowFixedWaitMs);
    };
    // An empty name, a bare 64 KiB text, a socket with a 64 KiB host, a port above the 65535 limit
    // of TCP, bare schemes, a 64 KiB model id, and long type and disableStatus values.
    for (const std::string& name : std::vector<std::string>{std::string(), kLongText, "socket://" + kLongText, "socket://127.0.0.1:99999",
                                    std::string("socket://"), std::string("usb://"), std::string("model://"),
                                    std::string("model://?modelId=") + kLongText, uri + "?type=" + kLongText,
                                    uri + "?type=tavrel&disableStatus=" + kLongText}) {
        // Only the first 80 characters go into the trace, so a failure message stays readable.
        SCOPED_TRACE(name.substr(0, 80));
        openAndClose([&] { return tavrel_open(name.c_str()); });
        // Each name is also opened with each out-of-range mode.
        for (int mode : kBadInts) {
            SCOPED_TRACE(mode);
            openAndClose([&] { return tavrel_open_with_mode(name.c_str(), asEnum<tavrel_open_mode_e>(mode)); });
        }
    }
    // A family without a name leaves an empty one in the URI: the printer is
    // probed, as for TAVREL_TYPE_ANY.
    for (int type : kBadInts) {
        const auto started = std::chrono::steady_clock::now();
        // An out-of-range family must still give a handle, opened in direct mode. That handle is
        // closed within the same time limit.
        tavrel_t* ctx = tavrel_open2(uri.c_str(), asEnum<tavrel_type_e>(type));
        ASSERT_NE(ctx, nullptr) << type;
        tavrel_open_mode_e mode = TAVREL_OPEN_MODE_DEFAULT;
        EXPECT_EQ(tavrel_get_open_mode(ctx, &mode), 0) << type;
        EXPECT_EQ(mode, TAVREL_OPEN_MODE_DIRECT) << type;
        tavrel_close(ctx);
        EXPECT_LT(tavtest::msSince(started), tavtest::kBelowFixedWaitMs) << type;
    }
}

/// The whole-file helpers: -1 for every refused argument, outputs untouched.
TEST(FileArguments, RefusedWithoutTouchingTheOutputs)
{
    // Debug-level log capture for the whole test.
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    tavtest::TempDir dir;
    // A real three-byte file written first. The refused calls below can then be shown to leave it
    // alone.
    const std::string file = dir.file("data.bin");
    ASSERT_EQ(tavrel_file_write(file.c_str(), "abc", 3), 0);
    // The directory object's address serves only as a recognisable non-null pointer value. It is
    // never read through; it only has to come back unchanged.
    char* const untouched = reinterpret_cast<char*>(&dir);
    struct Read {
        const char* what;
        const char* path;
        bool data;
        bool size;
    } reads[] = {
        {"null path", nullptr, true, true},
        {"null data", file.c_str(), false, true},
        {"null size", file.c_str(), true, false},
        {"empty path", "", true, true},
        {"folder", dir.path().c_str(), true, true},
        {"over-long path", kLongText.c_str(), true, true},
    };
    for (const Read& r : reads) {
        char* data = untouched;
        // Sentinel size. A call that wrote the size on failure would change it from 77.
        size_t size = 77;
        // Every listed read must answer -1 and leave both outputs as they were, the data pointer
        // and the size alike.
        EXPECT_EQ(tavrel_file_read(r.path, r.data ? &data : nullptr, r.size ? &size : nullptr), -1) << r.what;
        EXPECT_EQ(data, untouched) << r.what;
        EXPECT_EQ(size, 77u) << r.what;
    }
    // Null path, null data with a size, empty path, a folder and a 64 KiB path must each be
    // refused with -1.
    EXPECT_EQ(tavrel_file_write(nullptr, "x", 1), -1);
    EXPECT_EQ(tavrel_file_write(file.c_str(), nullptr, 5), -1);
    EXPECT_EQ(tavrel_file_write("", "x", 1), -1);
    EXPECT_EQ(tavrel_file_write(dir.path().c_str(), "x", 1), -1);
    EXPECT_EQ(tavrel_file_write(kLongText.c_str(), "x", 1), -1);
    // Freeing a null pointer must simply return.
    tavrel_file_free(nullptr);

    char* data = nullptr;
    size_t size = 0;
    // Reading the file back shows the refused writes left its three bytes as they were.
    ASSERT_EQ(tavrel_file_read(file.c_str(), &data, &size), 0) << "the refused writes left the file alone";
    EXPECT_EQ(std::string(data, size), "abc");
    // The data came from tavrel_file_read, so it is released with tavrel_file_free.
    tavrel_file_free(data);
}

} // namespace printer_arguments_test
