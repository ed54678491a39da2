// Bad arguments to the exported functions outside the printer operations:
// the second family's functions, the printer lists and names, discovery, the
// local service and its scanner, the log switches and the ribbon look-ups.
// Each table calls the functions the way a C application does and checks the
// result, the caller's buffers (guard bytes behind every output) and what
// reached the simulated peer.
#include "src/com/HardwareStatus.h"
#include "tavrel/tavrel_rc.h"

#include "peers/cups/FakeCups.h"
#include "peers/kel/KelPrinterSimulator.h"
#include "peers/service/JsonRpcPeer.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/c/ribbons.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/TavService.h"
#include "support/KelHandle.h"
#include "support/ConnectionDouble.h"
#include "support/ScannerService.h"
#include "support/ServiceConnection.h"
#include "support/NetNamespace.h"
#include "support/PrivateRoot.h"
#include "support/TestPrintSessions.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_discovery.h"
#include "tavrel/tavrel_info.h"
#include "tavrel/tavrel_kelvora.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_print.h"
#include "tavrel/tavrel_prn.h"
#include "tavrel/tavrel_scan.h"
#include "tavrel/tavrel_service.h"
#include "support/Elapsed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using kelsim::KelPrinterSimulator;
using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;

using tavtest::ServiceConnection;

using tavtest::KelPrinter;

namespace {

using Clock = std::chrono::steady_clock;

using tavtest::msSince;

/// `size` bytes for the callee followed by guard bytes; every byte starts as
/// kFill, so both what was written and what was written past the end show.
constexpr unsigned char kFill = 0xA5;
// An overrun is caught only within these 32 bytes; a write that goes further lands past the vector
// and is not seen here.
constexpr std::size_t kGuard = 32;

// The output buffer handed to one call: `size` bytes the callee may use, then the guard, all set
// to kFill.
struct Guarded {
    // With size 0 the whole buffer is guard, so any byte the callee writes at all breaks
    // guardIntact.
    explicit Guarded(std::size_t size) : size(size), bytes(size + kGuard, kFill) {}
    template <typename T>
    T* as()
    {
        // Gives the callee a T at the very start of the buffer, so the guard begins right after
        // what it may fill.
        return reinterpret_cast<T*>(bytes.data());
    }
    char* text() { return reinterpret_cast<char*>(bytes.data()); }
    /// No byte past `size` changed.
    bool guardIntact() const
    {
        // Checks only from `size` on; the callee's own part may change freely.
        for (std::size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kFill)
                return false;
        return true;
    }
    /// No byte at all changed.
    bool untouched() const
    {
        // For calls that must write nothing at all, the callee's part included.
        for (unsigned char b : bytes)
            if (b != kFill)
                return false;
        return true;
    }
    /// Bytes written from the start of the buffer (the last one that differs).
    std::size_t written() const
    {
        // Returns one past the last changed byte. For example, a callee writing "ab" and a NUL
        // from offset 0 gives 3. A byte written with the value kFill counts as unwritten, so this
        // can undercount.
        std::size_t n = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != kFill)
                n = i + 1;
        return n;
    }
    std::size_t size;
    alignas(16) std::vector<unsigned char> bytes;
};

/// A check of one result.
struct Expect {
    // `value` is read only for Equal; the other kinds test the sign or accept any result.
    enum class Kind { Equal, Negative, NonNegative, Any } kind;
    int value;
    bool operator()(int r) const
    {
        switch (kind) {
        case Kind::Equal: return r == value;
        case Kind::Negative: return r < 0;
        case Kind::NonNegative: return r >= 0;
        case Kind::Any: return true;
        }
        // Reached only with a kind outside the enumeration, which then fails the check.
        return false;
    }
};
Expect is(int value)
{
    return {Expect::Kind::Equal, value};
}
// The 0 is ignored: Negative tests only the sign.
const Expect kNegative{Expect::Kind::Negative, 0};

/// One call of a table: the result expected, the request codes the printer
/// of the second family receives ("*": any), and the output buffer whose
/// guard bytes must hold.
struct KelCase {
    const char* name;
    // Gets the handle and a fresh guarded buffer, and returns the library's result.
    std::function<int(tavrel_t*, Guarded&)> call;
    std::size_t outSize;
    Expect result;
    // The request codes in the order sent, joined with nothing between them: "" means nothing may
    // be sent, "*" skips the check.
    const char* sent;
    // SIZE_MAX leaves the amount written unchecked; otherwise `written()` must not exceed it.
    std::size_t maxWritten = SIZE_MAX; // bytes the call may write into its output
};

} // namespace

// The family's own functions and its second names of the main interface, on a
// handle of the second family: null outputs, zero, one and huge sizes, values
// outside their enumerations.
TEST(KelvoraArguments, OwnAndForwardedFunctionsOnTheirFamily)
{
    // Each row holds a name, the call, the output size, the expected result, the request codes
    // and, optionally, the bytes the call may write.
    const KelCase cases[] = {
        // Null outputs are refused before anything is sent.
        {"status_info null info",
         [](tavrel_t* c, Guarded& g) { return kelvora_get_printer_status_info(c, nullptr, g.as<KelSenseInfo>()); },
         22, is(-1), "", 0},
        {"status_info2 null info",
         [](tavrel_t* c, Guarded& g) {
             // The sense buffer is a guarded one of 22 bytes, yet the call is refused with nothing
             // sent and nothing written, because the info pointer is null.
             return kelvora_get_printer_status_info2(c, nullptr, 60, nullptr, g.as<KelSenseInfo>(), 22, nullptr);
         },
         22, is(-1), "", 0},
        {"ribbon_film_card_params get null",
         [](tavrel_t* c, Guarded&) { return kelvora_get_ribbon_film_card_params(c, nullptr); }, 0, is(-1), ""},
        {"ribbon_film_card_params set null",
         [](tavrel_t* c, Guarded&) { return kelvora_set_ribbon_film_card_params(c, nullptr); }, 0, is(-1), ""},
        {"power_save_mode get null", [](tavrel_t* c, Guarded&) { return kelvora_get_power_save_mode(c, nullptr); }, 0,
         is(-1), ""},
        {"status null", [](tavrel_t* c, Guarded&) { return kelvora_status(c, nullptr); }, 0, is(-1), ""},
        // Sizes: the reply never goes past what was asked.
        {"status_info2 info size 1",
         [](tavrel_t* c, Guarded& g) {
             KelSenseInfo sense;
             // The guarded buffer is the info with a declared size of 1: both requests go out, yet
             // only one byte may come back into it.
             return kelvora_get_printer_status_info2(c, g.as<KelStatusInfo2>(), 1, nullptr, &sense, 22, nullptr);
         },
         1, is(0), "TS", 1},
        {"status_info2 info size 59",
         [](tavrel_t* c, Guarded& g) {
             KelSenseInfo sense;
             return kelvora_get_printer_status_info2(c, g.as<KelStatusInfo2>(), 59, nullptr, &sense, 22, nullptr);
         },
         59, is(0), "TS", 59},
        {"status_info2 info size 0",
         [](tavrel_t* c, Guarded& g) {
             KelSenseInfo sense;
             // A zero info size is refused with -1, but only after the first request "T" was sent.
             return kelvora_get_printer_status_info2(c, g.as<KelStatusInfo2>(), 0, nullptr, &sense, 22, nullptr);
         },
         0, is(-1), "T", 0},
        {"status_info2 sense size 0",
         [](tavrel_t* c, Guarded& g) {
             KelStatusInfo2 info;
             std::size_t rep = 0;
             // A zero sense size also gives -1, now after both requests; `rep` is given so a
             // reported size could be written.
             return kelvora_get_printer_status_info2(c, &info, 60, nullptr, g.as<KelSenseInfo>(), 0, &rep);
         },
         0, is(-1), "TS", 0},
        {"status_info2 sense size 1",
         [](tavrel_t* c, Guarded& g) {
             KelStatusInfo2 info;
             return kelvora_get_printer_status_info2(c, &info, 60, nullptr, g.as<KelSenseInfo>(), 1, nullptr);
         },
         1, is(0), "TS", 1},
        {"status_info2 null sense",
         [](tavrel_t* c, Guarded& g) {
             // A null sense fails after the first request only, and the 60-byte info still must
             // not overrun.
             return kelvora_get_printer_status_info2(c, g.as<KelStatusInfo2>(), 60, nullptr, nullptr, 22, nullptr);
         },
         60, is(-1), "T", 60},
        {"status_info2 huge sizes",
         [](tavrel_t* c, Guarded& g) {
             KelStatus* s = g.as<KelStatus>();
             // Both pieces sit inside one 82-byte KelStatus. With sizes of SIZE_MAX the copy must
             // stop at what the printer sends, or the guard breaks; the result itself is not
             // checked.
             return kelvora_get_printer_status_info2(c, &s->info, SIZE_MAX, nullptr, &s->sense, SIZE_MAX, nullptr);
         },
         82, Expect{Expect::Kind::Any, 0}, "*"},
        {"status_info",
         [](tavrel_t* c, Guarded& g) {
             KelStatusInfo* info = g.as<KelStatusInfo>();
             // The sense is placed right after the 32-byte info, so the two fill 32 + 22 = 54
             // bytes and the guard starts right behind the sense.
             return kelvora_get_printer_status_info(c, info, reinterpret_cast<KelSenseInfo*>(info + 1));
         },
         32 + 22, is(0), "TS"},
        {"status", [](tavrel_t* c, Guarded& g) { return kelvora_status(c, g.as<KelStatus>()); }, 82, is(0), "TS"},
        {"system_info", [](tavrel_t* c, Guarded& g) { return kelvora_get_printer_system_info(c, g.as<KelSystemInfo>()); },
         52, is(0), "Y"},
        {"ribbon_film_card_params get",
         [](tavrel_t* c, Guarded& g) { return kelvora_get_ribbon_film_card_params(c, g.as<KelRibbonFilmCardSettings>()); },
         11, is(0), "p"},
        {"eject_card_side get",
         [](tavrel_t* c, Guarded& g) { return kelvora_get_eject_card_side(c, g.as<kelvora_card_side_e>()); },
         sizeof(kelvora_card_side_e), is(0), "p"},
        {"power_save_mode get",
         [](tavrel_t* c, Guarded& g) { return kelvora_get_power_save_mode(c, g.as<kelvora_power_save_mode_e>()); },
         sizeof(kelvora_power_save_mode_e), is(0), "n"},
        // Debowing: a low byte above 10 is refused up front; any face that is
        // not the front is the back.
        {"set_debowing -1", [](tavrel_t* c, Guarded&) { return kelvora_set_debowing(c, TAVREL_FACE_FRONT, -1); }, 0,
         is(-1), ""},
        {"set_debowing INT_MAX",
         [](tavrel_t* c, Guarded&) { return kelvora_set_debowing(c, TAVREL_FACE_BACK, INT_MAX); }, 0, is(-1), ""},
        {"set_debowing face -1",
         [](tavrel_t* c, Guarded&) { return kelvora_set_debowing(c, static_cast<tavrel_face_e>(-1), 3); }, 0, is(0),
         "=po="},
        {"set_debowing face INT_MAX",
         [](tavrel_t* c, Guarded&) { return kelvora_set_debowing(c, static_cast<tavrel_face_e>(INT_MAX), 4); }, 0,
         is(0), "=po="},
        {"get_debowing face 2", [](tavrel_t* c, Guarded&) { return kelvora_get_debowing(c, static_cast<tavrel_face_e>(2)); },
         0, is(4), "p"},
        // Bytes the library passes through: the low byte goes to the printer.
        {"set_card_side -1", [](tavrel_t* c, Guarded&) { return kelvora_set_card_side(c, -1); }, 0, is(0), "=po="},
        {"set_eject_card_side INT_MAX",
         [](tavrel_t* c, Guarded&) { return kelvora_set_eject_card_side(c, static_cast<kelvora_card_side_e>(INT_MAX)); },
         0, is(0), "=po="},
        {"set_power_save_mode -1",
         [](tavrel_t* c, Guarded&) { return kelvora_set_power_save_mode(c, static_cast<kelvora_power_save_mode_e>(-1)); },
         0, is(0), "=nm="},
        {"set_power_save_time INT_MIN", [](tavrel_t* c, Guarded&) { return kelvora_set_power_save_time(c, INT_MIN); },
         0, is(0), "=nm="},
        {"move_card_ic_encoder -1", [](tavrel_t* c, Guarded&) { return kelvora_move_card_ic_encoder(c, -1); }, 0,
         is(0), "PP"},
        {"move_card_ic_encoder INT_MAX", [](tavrel_t* c, Guarded&) { return kelvora_move_card_ic_encoder(c, INT_MAX); },
         0, is(0), "PP"},
        // Resets without a time-out flag, with time-outs out of range.
        {"hw_reset INT_MIN no flag", [](tavrel_t* c, Guarded&) { return kelvora_hw_reset(c, INT_MIN, nullptr); }, 0,
         is(0), "*"},
        {"reset INT_MAX", [](tavrel_t* c, Guarded& g) { return kelvora_reset(c, INT_MAX, g.text()); }, 1, is(0), "*",
         1},
        // The second names of the main interface.
        {"read null", [](tavrel_t* c, Guarded&) { return kelvora_read(c, nullptr, 16); }, 0, kNegative, ""},
        {"read size 0", [](tavrel_t* c, Guarded& g) { return kelvora_read(c, g.text(), 0); }, 0, kNegative, "", 0},
        {"readt null", [](tavrel_t* c, Guarded&) { return kelvora_readt(c, nullptr, SIZE_MAX, 10); }, 0, kNegative,
         ""},
        {"readt size 1 nothing to read",
         [](tavrel_t* c, Guarded& g) { return kelvora_readt(c, g.text(), 1, 50); }, 1, Expect{Expect::Kind::Any, 0},
         "", 1},
        {"readt time-out -1", [](tavrel_t* c, Guarded& g) { return kelvora_readt(c, g.text(), 4, -1); }, 4,
         Expect{Expect::Kind::Any, 0}, "", 4},
        {"write null", [](tavrel_t* c, Guarded&) { return kelvora_write(c, nullptr, 6); }, 0, kNegative, ""},
        {"write size 0", [](tavrel_t* c, Guarded&) { return kelvora_write(c, "\x1cT\0\0\0\0", 0); }, 0, kNegative,
         ""},
        {"writet null", [](tavrel_t* c, Guarded&) { return kelvora_writet(c, nullptr, SIZE_MAX, 10); }, 0, kNegative,
         ""},
        {"get_error_management null", [](tavrel_t* c, Guarded&) { return kelvora_get_error_management(c, nullptr); },
         0, kNegative, ""},
        {"get_info null", [](tavrel_t* c, Guarded&) { return kelvora_get_info(c, nullptr); }, 0, kNegative, ""},
        {"get_input_tray null", [](tavrel_t* c, Guarded&) { return kelvora_get_input_tray(c, nullptr); }, 0,
         kNegative, ""},
        {"get_output_tray null", [](tavrel_t* c, Guarded&) { return kelvora_get_output_tray(c, nullptr); }, 0,
         kNegative, ""},
        {"get_error_tray null", [](tavrel_t* c, Guarded&) { return kelvora_get_error_tray(c, nullptr); }, 0, kNegative,
         ""},
        {"get_input_tray",
         [](tavrel_t* c, Guarded& g) { return kelvora_get_input_tray(c, g.as<tavrel_intray_e>()); },
         sizeof(tavrel_intray_e), Expect{Expect::Kind::Any, 0}, "*"},
        {"get_info",
         [](tavrel_t* c, Guarded& g) { return kelvora_get_info(c, g.as<tavrel_printer_info_s>()); },
         sizeof(tavrel_printer_info_s), is(0), "*"},
        // The second names of the print functions: null keys, outputs and
        // paths are refused before a session is made.
        {"print_get_option null value", [](tavrel_t* c, Guarded&) { return int{kelvora_print_get_option(c, "k", nullptr)}; },
         0, is(0), ""},
        {"print_get_option null key",
         [](tavrel_t* c, Guarded& g) { return int{kelvora_print_get_option(c, nullptr, g.as<const char*>())}; },
         sizeof(const char*), is(0), "", 0},
        {"print_set_option null key", [](tavrel_t* c, Guarded&) { kelvora_print_set_option(c, nullptr, "v"); return 0; },
         0, is(0), ""},
        {"print_to_file null path", [](tavrel_t* c, Guarded&) { return kelvora_print_to_file(c, nullptr); }, 0, is(-1),
         ""},
        {"print_init", [](tavrel_t* c, Guarded&) { return kelvora_print_init(c); }, 0, is(0), "*"},
        {"print_set_imagep null path",
         [](tavrel_t* c, Guarded&) { return kelvora_print_set_imagep(c, TAVREL_FACE_FRONT, nullptr); }, 0, is(-1), "*"},
        {"print_set_imageb null data huge size",
         [](tavrel_t* c, Guarded&) { return kelvora_print_set_imageb(c, TAVREL_FACE_FRONT, nullptr, SIZE_MAX); }, 0,
         is(-1), "*"},
        {"print_set_blackb size 0",
         [](tavrel_t* c, Guarded& g) { return kelvora_print_set_blackb(c, TAVREL_FACE_FRONT, g.text(), 0); }, 0,
         Expect{Expect::Kind::Any, 0}, "*"},
        {"print_set_silverp over-long path",
         [](tavrel_t* c, Guarded&) {
             // A 64 KiB path is refused with -1; "*" allows the requests a print session may make
             // first.
             return kelvora_print_set_silverp(c, TAVREL_FACE_BACK, std::string(64 * 1024, 'A').c_str());
         },
         0, is(-1), "*"},
        {"print_set_prnlog null folder",
         [](tavrel_t* c, Guarded&) {
             kelvora_print_set_prnlog(c, true, nullptr);
             // Enabling with a null folder is checked by reading the setting back: the expected 0
             // means it stays off.
             return int{kelvora_print_get_prnlog(c)};
         },
         0, is(0), "*"},
        {"print_test_card INT_MIN", [](tavrel_t* c, Guarded&) { return kelvora_print_test_card(c, INT_MIN); }, 0,
         Expect{Expect::Kind::Any, 0}, "*"},
        {"print_exec", [](tavrel_t* c, Guarded&) { return kelvora_print_exec(c); }, 0, Expect{Expect::Kind::Any, 0},
         "*"},
    };
    tavtest::TestPrintSessions sessions;
    // The second-family printer shared by every row; each row reuses its handle.
    KelPrinter printer;
    ASSERT_NE(printer.ctx, nullptr);
    printer.sim.setResetBehaviour(50, true); // resets come back at once
    for (const KelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the earlier rows' requests, so `codes()` shows only this call's.
        printer.sim.clearRequests();
        Guarded out(c.outSize);
        // The time limit covers every row, including the resets and the read with a time-out of
        // -1.
        const auto callStart = Clock::now();
        const int rc = c.call(printer.ctx, out);
        EXPECT_TRUE(c.result(rc)) << "result " << rc;
        EXPECT_LT(msSince(callStart), tavtest::kBelowFixedWaitMs) << "no fixed 30 s wait";
        // On failure, `written` tells how far past the given size the call wrote.
        EXPECT_TRUE(out.guardIntact()) << "written " << out.written() << " of " << c.outSize;
        if (c.maxWritten != SIZE_MAX) {
            EXPECT_LE(out.written(), c.maxWritten);
        }
        if (std::string(c.sent) != "*") {
            // Compares the exact sequence of request codes, so an extra or missing request fails
            // the row.
            EXPECT_EQ(printer.codes(), c.sent);
        }
    }
}

TEST(KelvoraArguments, DebowingFaceAndBytesReachTheRightField)
{
    // Only the cases of the table whose effect on the printer is not plain
    // from the request codes.
    KelPrinter printer;
    ASSERT_NE(printer.ctx, nullptr);
    // Bytes 5 and 6 of the "p" block start at 1, so a write of 0 or 9 into either one shows.
    printer.sim.setByte('p', 5, 1);
    printer.sim.setByte('p', 6, 1);
    // Face -1 is not the front, so the value lands in byte 6 and byte 5 keeps its 1.
    EXPECT_EQ(kelvora_set_debowing(printer.ctx, static_cast<tavrel_face_e>(-1), 9), 0);
    EXPECT_EQ(printer.sim.byte('p', 5), 1) << "the front is face 0 only";
    EXPECT_EQ(printer.sim.byte('p', 6), 9);
    // INT_MIN passes the up-front check because its low byte is 0, and that 0 is written into the
    // front's byte 5; -1 and INT_MAX have low byte 0xFF and are refused.
    EXPECT_EQ(kelvora_set_debowing(printer.ctx, TAVREL_FACE_FRONT, INT_MIN), 0) << "low byte 0";
    EXPECT_EQ(printer.sim.byte('p', 5), 0);
    EXPECT_EQ(kelvora_set_card_side(printer.ctx, -1), 0);
    // The low byte of -1 is 0xFF, and it reaches byte 10 unchanged.
    EXPECT_EQ(printer.sim.byte('p', 10), 0xFF);
}

// The second family's own functions on a handle of the main family and on a
// null handle, every argument bad at once: -1 (0 for the print state),
// nothing sent, nothing written.
TEST(KelvoraArguments, OtherFamilyAndNullHandle)
{
    tavsim::TavPrinterSimulator tav;
    // A handle of the main family serves as the wrong family for the second family's calls.
    tavrel_t* mainFamily = tavrel_open(tav.uri("?type=tavrel").c_str());
    ASSERT_NE(mainFamily, nullptr);
    using Call = std::function<int(tavrel_t*, Guarded&)>;
    const std::vector<std::pair<const char*, Call>> calls = {
        {"status_info", [](tavrel_t* c, Guarded& g) {
             return kelvora_get_printer_status_info(c, g.as<KelStatusInfo>(), g.as<KelSenseInfo>());
         }},
        {"status_info2", [](tavrel_t* c, Guarded& g) {
             // Every argument is bad at once: a SIZE_MAX info size, the guarded buffer reused as
             // the size pointer, and a sense size of 0.
             return kelvora_get_printer_status_info2(c, g.as<KelStatusInfo2>(), SIZE_MAX, g.as<size_t>(),
                                                     g.as<KelSenseInfo>(), 0, nullptr);
         }},
        {"system_info", [](tavrel_t* c, Guarded& g) { return kelvora_get_printer_system_info(c, g.as<KelSystemInfo>()); }},
        {"params get", [](tavrel_t* c, Guarded& g) {
             return kelvora_get_ribbon_film_card_params(c, g.as<KelRibbonFilmCardSettings>());
         }},
        {"params set", [](tavrel_t* c, Guarded&) { return kelvora_set_ribbon_film_card_params(c, nullptr); }},
        {"eject side get", [](tavrel_t* c, Guarded& g) { return kelvora_get_eject_card_side(c, g.as<kelvora_card_side_e>()); }},
        {"eject side set", [](tavrel_t* c, Guarded&) {
             return kelvora_set_eject_card_side(c, static_cast<kelvora_card_side_e>(-1));
         }},
        {"power mode get", [](tavrel_t* c, Guarded& g) {
             return kelvora_get_power_save_mode(c, g.as<kelvora_power_save_mode_e>());
         }},
        {"power mode set", [](tavrel_t* c, Guarded&) {
             return kelvora_set_power_save_mode(c, static_cast<kelvora_power_save_mode_e>(INT_MAX));
         }},
        {"power time get", [](tavrel_t* c, Guarded&) { return kelvora_get_power_save_time(c); }},
        {"power time set", [](tavrel_t* c, Guarded&) { return kelvora_set_power_save_time(c, -1); }},
        {"debowing get", [](tavrel_t* c, Guarded&) { return kelvora_get_debowing(c, static_cast<tavrel_face_e>(-1)); }},
        {"debowing set", [](tavrel_t* c, Guarded&) { return kelvora_set_debowing(c, static_cast<tavrel_face_e>(7), 3); }},
        {"card side", [](tavrel_t* c, Guarded&) { return kelvora_set_card_side(c, INT_MIN); }},
        {"ic encoder move", [](tavrel_t* c, Guarded&) { return kelvora_move_card_ic_encoder(c, INT_MIN); }},
        {"ic encoder notify", [](tavrel_t* c, Guarded&) { return kelvora_notify_ic_encoder(c, false); }},
        {"set button", [](tavrel_t* c, Guarded&) { return kelvora_press_set_button(c); }},
        {"eject without print", [](tavrel_t* c, Guarded&) { return kelvora_eject_card_without_print(c); }},
        {"status", [](tavrel_t* c, Guarded& g) { return kelvora_status(c, g.as<KelStatus>()); }},
        {"wait for printing", [](tavrel_t* c, Guarded&) { return kelvora_wait_for_printing_done(c); }},
        {"print status", [](tavrel_t* c, Guarded&) { return kelvora_print_status(c) == 0 ? -1 : 1; }},
    };
    // Each call runs twice: once with a null handle, once with the main-family handle.
    for (tavrel_t* ctx : {static_cast<tavrel_t*>(nullptr), mainFamily}) {
        for (const auto& [name, call] : calls) {
            // 96 bytes cover the largest output here, the 82-byte KelStatus.
            Guarded out(96);
            EXPECT_EQ(call(ctx, out), -1) << name << (ctx ? " main family" : " null");
            // Unlike the first table, no byte may change, not even within the given size.
            EXPECT_TRUE(out.untouched()) << name;
        }
    }
    // None of the calls on the main-family handle reached its printer.
    EXPECT_EQ(tav.engine().count(), 0u);
    // The resets of a null handle, with and without the flag.
    Guarded flag(1);
    EXPECT_EQ(kelvora_hw_reset(nullptr, INT_MIN, flag.text()), -1);
    EXPECT_EQ(kelvora_sw_reset(nullptr, INT_MAX, nullptr), -1);
    // Only a negative result is required here, not -1 exactly.
    EXPECT_LT(kelvora_reset(nullptr, -1, nullptr), 0);
    EXPECT_TRUE(flag.guardIntact());
    tavrel_close(mainFamily);
}

// Opening with names and devices that cannot be printers: no handle (or a
// handle that fails cleanly), no crash.
TEST(KelvoraArguments, OpenWithBadNamesAndTypes)
{
    tavtest::TempDir dir;
    const std::string fixture = dir.file("dests");
    // A fake queue for the second family whose device points at port 1 on the local host.
    ASSERT_TRUE(tavtest::cups::writeFixture(
        fixture, {tavtest::cups::makerQueue("kel1", "Tavrel Kelvora CUPS 1.0", "socket://127.0.0.1:1")}));
    tavtest::inPrivateRoot([&] {
        tavtest::cups::useFakeCups("full", fixture);
        const std::string longName(100000, 'q');
        // An empty name, a blank, a newline, a relative path, format specifiers and 100000
        // characters. Any handle that opens must fail its read and return -1 for the power-save
        // time.
        for (const char* name : {"", " ", "kel1\n", "../../etc/passwd", "%s%n%s", longName.c_str()}) {
            tavrel_t* ctx = kelvora_open(name);
            if (ctx) {
                char b[4];
                EXPECT_LT(kelvora_read(ctx, b, sizeof b), 0) << name;
                EXPECT_EQ(kelvora_get_power_save_time(ctx), -1);
                kelvora_close(ctx);
            }
        }
        KelPrinterSimulator sim;
        // A family outside the list: no handle, or the family the printer
        // answers to when probed.
        for (int type : {-1, 3, INT_MAX, INT_MIN}) {
            // Types outside the enumeration: either there is no handle, or the connection takes
            // type 2, the family the simulator answers to.
            tavrel_t* ctx = kelvora_open2(sim.uri().c_str(), static_cast<tavrel_type_e>(type));
            if (ctx) {
                EXPECT_EQ(tavrel::Context::fromHandle(ctx)->connection()->type(), 2) << type;
            }
            kelvora_close(ctx);
        }
        // An empty device, a scheme with no host, and a host of 100000 characters; a handle that
        // opens must report a print state of 0.
        for (const std::string& device : {std::string(), std::string("tcp://"), "tcp://" + longName}) {
            tavrel_t* ctx = kelvora_open2(device.c_str(), TAVREL_TYPE_KELVORA);
            if (ctx) {
                EXPECT_EQ(kelvora_print_status(ctx), 0);
                kelvora_close(ctx);
            }
        }
    });
}

// The printer lists: models outside the table, texts longer than their
// fields, marks and models of handles of both families.
TEST(DevicesArguments, ListsNamesAndHandles)
{
    tavtest::TempDir dir;
    const std::string fixture = dir.file("dests");
    const std::string longName(300, 'n');
    // The name, device and make are longer than the record fields, so they must be cut to fit and
    // stay terminated.
    const std::string longUri = "socket://" + std::string(700, 'u');
    const std::string longMake = "Tavrel Kelvora CUPS " + std::string(400, '9');
    ASSERT_TRUE(tavtest::cups::writeFixture(
        fixture, {tavtest::cups::makerQueue(longName, longMake, longUri),
                  tavtest::cups::makerQueue("norvane", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.1")}));
    tavtest::inPrivateRoot([&] {
        tavtest::cups::useFakeCups("full", fixture);
        struct Case {
            const char* name;
            std::function<int(tavrel_device_s**)> call;
            int count;
        } cases[] = {
            {"-1", [](tavrel_device_s** d) { return tavrel_get_devices(d, -1, 0); }, 0},
            {"INT_MAX", [](tavrel_device_s** d) { return tavrel_get_devices(d, INT_MAX, 0); }, 0},
            {"INT_MIN then Norvane",
             [](tavrel_device_s** d) { return tavrel_get_devices(d, INT_MIN, (int)TAVREL_MODEL_TAVREL_NORVANE, 0); }, 1},
            {"the same model twice",
             [](tavrel_device_s** d) {
                 // A model named twice still lists its printer once.
                 return tavrel_get_devices(d, (int)TAVREL_MODEL_TAVREL_KELVORA, (int)TAVREL_MODEL_TAVREL_KELVORA, 0);
             },
             1},
            {"all", [](tavrel_device_s** d) { return tavrel_get_devices(d, 0); }, 2},
            {"kelvora", [](tavrel_device_s** d) { return kelvora_get_devices(d); }, 1},
        };
        for (const Case& c : cases) {
            // A non-null start value shows whether a call that finds nothing sets the pointer to
            // null.
            tavrel_device_s* devices = reinterpret_cast<tavrel_device_s*>(0x1);
            EXPECT_EQ(c.call(&devices), c.count) << c.name;
            if (c.count == 0) {
                EXPECT_EQ(devices, nullptr) << c.name;
            }
            for (int i = 0; i < c.count; ++i) {
                const tavrel_device_s& d = devices[i];
                // Each text field must hold a NUL within its size, so the over-long values from
                // the fixture end up terminated.
                EXPECT_NE(std::memchr(d.id, 0, sizeof d.id), nullptr) << c.name;
                EXPECT_NE(std::memchr(d.name, 0, sizeof d.name), nullptr) << c.name;
                EXPECT_NE(std::memchr(d.displayName, 0, sizeof d.displayName), nullptr) << c.name;
                EXPECT_NE(std::memchr(d.uri, 0, sizeof d.uri), nullptr) << c.name;
                EXPECT_NE(std::memchr(d.driverVersion, 0, sizeof d.driverVersion), nullptr) << c.name;
            }
            // Frees the array only when the call made one; otherwise null is passed.
            tavrel_free_devices(c.count ? devices : nullptr);
        }
        // A null output pointer is refused with -1.
        EXPECT_EQ(tavrel_get_devices(nullptr, INT_MAX, 0), -1);
    });

    EXPECT_EQ(tavrel_get_mark(nullptr), TAVREL_MARK_INVALID);
    EXPECT_EQ(tavrel_get_model(nullptr), TAVREL_MODEL_INVALID);
    KelPrinterSimulator kel;
    tavsim::TavPrinterSimulator tav;
    tavrel_t* kelCtx = kelvora_open2(kel.uri().c_str(), TAVREL_TYPE_KELVORA);
    tavrel_t* tavCtx = tavrel_open2(tav.uri().c_str(), TAVREL_TYPE_TAVREL);
    ASSERT_NE(kelCtx, nullptr);
    ASSERT_NE(tavCtx, nullptr);
    // With the simulator down, the mark and model must still come back within their enumerations.
    kel.down();
    for (tavrel_t* ctx : {kelCtx, tavCtx}) {
        const int mark = tavrel_get_mark(ctx);
        const int model = tavrel_get_model(ctx);
        EXPECT_GE(mark, 0);
        EXPECT_LE(mark, TAVREL_MARK_KESA_MAREND);
        EXPECT_GE(model, 0);
        EXPECT_LE(model, TAVREL_MODEL_TAVREL_HVT200);
        EXPECT_NE(tavrel_get_mark_name(static_cast<tavrel_mark_e>(mark)), nullptr);
        EXPECT_NE(tavrel_get_model_name(static_cast<tavrel_model_e>(model)), nullptr);
    }
    // The mark and model are answered without the second-family printer receiving a connection.
    EXPECT_EQ(kel.connections(), 0) << "the printer is not opened for its mark and model";
    kelvora_close(kelCtx);
    tavrel_close(tavCtx);
}

// The ribbon look-ups with numbers and codes that name no ribbon.
TEST(RibbonArguments, LookUpsOfUnknownValues)
{
    // An unknown number may have no name; any name that does come must map back to the same
    // number.
    for (int type : {-2, INT_MIN, INT_MAX, 1 << 20, 65536}) {
        const char* name = tavrel_get_ribbon_name(type);
        if (name) {
            EXPECT_EQ(_tavrel_ribbon_by_gpd_code(name), type) << type;
        }
    }
    const std::string longCode(1 << 20, 'R');
    // The C string ends at the embedded NUL, so the look-up sees only the part before it and finds
    // type 0.
    const std::string withNul("RC_YMCKO\0X", 10);
    struct Case {
        const char* code;
        int type;
    } cases[] = {{longCode.c_str(), -1}, {withNul.c_str(), 0}, {" RC_YMCKO", -1}, {"RC_YMCKO ", -1}, {"%s", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(_tavrel_ribbon_by_gpd_code(c.code), c.type) << std::string(c.code).substr(0, 20);
    // A name handed out round-trips, and stays the same text.
    const char* first = tavrel_get_ribbon_name(0);
    ASSERT_NE(first, nullptr);
    // A second call returns the same pointer: the name is stored text, not a new copy on each
    // call.
    EXPECT_EQ(tavrel_get_ribbon_name(0), first);
    EXPECT_EQ(_tavrel_ribbon_by_gpd_code(first), 0);
}

// The log switches with values outside their range, empty and over-long
// texts, and folders that do not exist; afterwards the log still works.
TEST(LogArguments, SwitchesTakeAnyValue)
{
    tavtest::TempDir dir;
    const std::string good = dir.file("lib.log");
    // A single folder name of 5000 characters cannot be created, so this path can never be opened.
    const std::string longPath = dir.path() + "/" + std::string(5000, 'p') + "/x.log";
    const std::string missing = dir.path() + "/no/such/folder/x.log";
    // Runs in a child, so the sweep's settings do not reach the parent's loggers. With the
    // variables removed, only these calls set the log.
    const int status = tavtest::runInChild([&] {
        ::unsetenv("TAVREL_LOG_LEVEL");
        ::unsetenv("TAVREL_LOG_FILE");
        ::unsetenv("TAVREL_LOG_PATTERN");
        ::unsetenv("TAVREL_LOG_CONSOLE");
        // Out-of-range levels, empty and over-long texts, paths to a folder or a missing folder,
        // format specifiers and null, all in one go; the child must simply survive them.
        const std::function<void()> calls[] = {
            [] { tavrel_log_set_level(-1); },
            [] { tavrel_log_set_level(INT_MAX); },
            [] { tavrel_log_set_level(INT_MIN); },
            [] { tavrel_log_set_level(TAVREL_LOG_ERROR + 1); },
            [] { tavrel_log_set_path(""); },
            [&] { tavrel_log_set_path(longPath.c_str()); },
            [&] { tavrel_log_set_path(missing.c_str()); },
            [&] { tavrel_log_set_path(dir.path().c_str()); }, // a folder
            [] { tavrel_log_set_path(nullptr); },
            [] { tavrel_log_set_console(false); },
            [] { _tavrel_log_set_pattern(nullptr); },
            [] { _tavrel_log_set_pattern(""); },
            [] { _tavrel_log_set_pattern("%"); },
            [] { _tavrel_log_set_pattern("%s%n%s%n%%%"); },
            [] { _tavrel_log_set_pattern(std::string(100000, '%').c_str()); },
            [] { _tavrel_log_journalctl_levels(); },
            [] { _tavrel_log(static_cast<tavrel_log_e>(-1), "", 0, ""); },
            [] { _tavrel_log(static_cast<tavrel_log_e>(INT_MAX), std::string(10000, 'f'), UINT_MAX, "%s%n"); },
            [] { tavprn_log_set_enabled(true); },
            [] { tavprn_log_set_enabled(false); },
            [] { tavprn_log_set_console(true); },
            [] { tavprn_log_set_console(false); },
            [] { tavprn_log_set_level(-1); },
            [] { tavprn_log_set_level(INT_MAX); },
            [] { tavprn_log_set_level(INT_MIN); },
        };
        for (const auto& call : calls)
            call();
        // The log works again once set right.
        _tavrel_log_set_pattern("%l|%t");
        // The file output, pattern and level are all set again after the sweep, so the checks
        // below do not depend on what it left behind.
        tavrel_log_set_path(good.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        // An error record at debug level must reach the file in the "%l|%t" layout.
        _tavrel_log(TAVREL_LOG_ERROR, "f", 1, "after the sweep");
        tavrel_log_set_level(77); // only fatal records now
        // A level of 77 lets no error record through, so "dropped" must be absent from the file.
        _tavrel_log(TAVREL_LOG_ERROR, "f", 2, "dropped");
        return 0;
    });
    EXPECT_EQ(status, 0);
    const std::string text = tavtest::readAll(good);
    EXPECT_NE(text.find("after the sweep"), std::string::npos) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
}

namespace {

int requestWithList(int timeout, char* reply, size_t size, const char* method, const char* types, ...)
{
    va_list args;
    va_start(args, types);
    // The va_list form needs a variadic caller: va_start anchors on `types`, the last named
    // parameter, and va_end follows the call.
    const int rc = tavrel_service_requestvt(timeout, reply, size, method, types, args);
    va_end(args);
    return rc;
}

} // namespace

// The service requests: sizes 0 and 1, empty and over-long methods and keys,
// unknown parameter types, time-outs out of range (against a silent service:
// none may hang), and selections of models and paths that do not exist.
TEST(ServiceArguments, RequestsAndSelections)
{
    tavtest::TempDir dir;
    JsonRpcPeer peer(dir.path());
    // "NINE" always answers nine characters, and "SILENT" never answers, for the time-out rows.
    peer.answer("NINE", PeerAnswer::text("123456789"));
    peer.answer("SILENT", PeerAnswer::silence());
    // The default service points at the peer's socket, so the untimed requests below reach it.
    tavrel_service_select_with_url(TAVREL_MODEL_TAVREL_NORVANE, peer.path().c_str());
    const std::string longText(200000, 'm');
    struct Case {
        const char* name;
        std::function<int(Guarded&)> call;
        std::size_t outSize;
        Expect result;
        std::size_t maxWritten;
    };
    const Case cases[] = {
        {"size 1", [](Guarded& g) { return tavrel_service_request(g.text(), 1, "NINE", nullptr); }, 1, is(0), 1},
        {"size 0 with a buffer", [](Guarded& g) { return tavrel_service_request(g.text(), 0, "NINE", nullptr); }, 0,
         is(0), 0},
        {"empty method", [](Guarded& g) { return tavrel_service_request(g.text(), 8, "", nullptr); }, 8, kNegative, 8},
        {"over-long method",
         [&](Guarded& g) { return tavrel_service_requestt(2000, g.text(), 8, longText.c_str(), nullptr); }, 8,
         kNegative, 8},
        {"empty types", [](Guarded& g) { return tavrel_service_request(g.text(), 16, "NINE", ""); }, 16, is(0), 16},
        {"unknown type", [](Guarded& g) { return tavrel_service_request(g.text(), 16, "NINE", "?", "k", 1); }, 16,
         is(0), 16},
        {"empty key and text", [](Guarded& g) { return tavrel_service_request(g.text(), 16, "NINE", "s", "", ""); },
         16, is(0), 16},
        {"over-long key and text",
         [&](Guarded& g) {
             return tavrel_service_requestt(2000, g.text(), 16, "NINE", "s", longText.c_str(), longText.c_str());
         },
         16, is(0), 16},
        {"text with quotes",
         [](Guarded& g) { return tavrel_service_request(g.text(), 16, "NINE", "s", "k\"}", "\"},{\\"); }, 16, is(0),
         16},
        {"time-out -1 silent", [](Guarded& g) { return tavrel_service_requestt(-1, g.text(), 8, "SILENT", nullptr); },
         8, kNegative, 8},
        {"time-out INT_MIN silent",
         [](Guarded& g) { return tavrel_service_requestt(INT_MIN, g.text(), 8, "SILENT", nullptr); }, 8, kNegative, 8},
        {"time-out 1 silent", [](Guarded& g) { return tavrel_service_requestt(1, g.text(), 8, "SILENT", nullptr); }, 8,
         kNegative, 8},
        {"time-out INT_MAX", [](Guarded& g) { return tavrel_service_requestt(INT_MAX, g.text(), 4, "NINE", nullptr); },
         4, is(0), 4},
        {"va_list null method", [](Guarded& g) { return requestWithList(100, g.text(), 4, nullptr, "d", "k", 1); }, 4,
         is(TAVREL_RC_EPARAMS), 0},
        {"va_list null reply huge size",
         [](Guarded&) { return requestWithList(100, nullptr, SIZE_MAX, "NINE", nullptr); }, 0, is(TAVREL_RC_EPARAMS),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Guarded out(c.outSize);
        const auto callStart = Clock::now();
        const int rc = c.call(out);
        EXPECT_TRUE(c.result(rc)) << "result " << rc;
        // A time-out of 0 or less must not turn into the default 30 s.
        EXPECT_LT(msSince(callStart), tavtest::kBelowFixedWaitMs);
        EXPECT_TRUE(out.guardIntact()) << "written " << out.written();
        // Together with the guard check, this bounds what each row may write inside its own
        // buffer.
        EXPECT_LE(out.written(), c.maxWritten);
    }

    // Selections that name no service.
    for (int model : {-1, INT_MAX, INT_MIN, TAVREL_MODEL_TAVREL_HVT200 + 1})
        EXPECT_FALSE(tavrel_service_select(static_cast<tavrel_model_e>(model))) << model;
    const std::string longUrl = dir.path() + "/" + std::string(300, 's');
    for (const std::string& url : {std::string(), longUrl, std::string("/nonexistent/socket")}) {
        // The URL is stored even for model -1 and an empty or missing path. A request then fails
        // with -1, and the service does not count as running.
        tavrel_service_select_with_url(static_cast<tavrel_model_e>(-1), url.c_str());
        EXPECT_EQ(std::string(tavrel_service_get_url()), url);
        char reply[8];
        EXPECT_EQ(tavrel_service_requestt(500, reply, sizeof reply, "NINE", nullptr), -1) << url.size();
        EXPECT_FALSE(tavrel_service_is_running());
    }
    EXPECT_NE(tavrel_service_get_name(), nullptr);

    // Action checks with values outside the enumeration.
    EXPECT_FALSE(tavrel_service_is_action_available(INT_MAX, static_cast<tavrel_service_action_e>(INT_MIN)));
    EXPECT_TRUE(tavrel_service_is_action_available(INT_MIN, static_cast<tavrel_service_action_e>(INT_MIN)));
    EXPECT_FALSE(tavrel_service_is_action_available(0, static_cast<tavrel_service_action_e>(-1)));
    EXPECT_TRUE(tavrel_service_is_action_available(-1, TAVREL_SERVICE_ACTION_CANCEL));
}

// The printer events of a handle reached through the service: a buffer of
// one byte, actions outside the enumeration, empty and over-long event names.
TEST(ServiceArguments, PrinterEvents)
{
    tavtest::TempDir dir;
    JsonRpcPeer peer(dir.path());
    tavtest::DoubleScript script;
    tavrel::Context context;
    // The handle comes from a context opened directly on a service connection to the peer, not
    // through tavrel_open.
    context._open(new ServiceConnection(script, peer.path()));
    tavrel_t* ctx = context.handle();
    peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("JAM:RETRY,CANCEL"));

    struct Size {
        std::size_t size;
        int rc;
        const char* text;
    } sizes[] = {{1, TAVREL_RC_EPARAMS, ""}, {3, TAVREL_RC_EPARAMS, "JA"}, {4, 6, "JAM"}};
    for (const Size& s : sizes) {
        Guarded out(s.size);
        EXPECT_EQ(tavrel_service_get_printer_event(ctx, out.text(), s.size), s.rc) << s.size;
        EXPECT_TRUE(out.guardIntact()) << s.size;
        EXPECT_STREQ(out.text(), s.text) << s.size;
    }
    Guarded none(8);
    // A null handle or a null buffer is refused before anything is written, even with size 0 or
    // SIZE_MAX.
    EXPECT_EQ(tavrel_service_get_printer_event(nullptr, none.text(), 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_service_get_printer_event(ctx, nullptr, SIZE_MAX), TAVREL_RC_EPARAMS);
    EXPECT_TRUE(none.untouched());

    const std::string longName(100000, 'J');
    struct Set {
        const char* event;
        int action;
    } sets[] = {{"JAM", -1},     {"JAM", INT_MAX},      {"JAM", INT_MIN}, {"JAM", 3},
                {"", TAVREL_SERVICE_ACTION_RETRY}, {longName.c_str(), TAVREL_SERVICE_ACTION_RETRY}};
    for (const Set& s : sets) {
        const int rc = tavrel_service_set_printer_event(ctx, s.event, static_cast<tavrel_service_action_e>(s.action));
        EXPECT_LT(rc, 0) << std::string(s.event).substr(0, 8) << " " << s.action;
    }
    // Nothing was answered to the service for any of them.
    for (std::size_t i = 0; i < peer.requestCount(); ++i)
        EXPECT_NE(peer.request(i)->getValue<std::string>("method"), "SUPERVISION.SetEvent");
}

// The scanner of a printer behind the service: replies and images into
// buffers of one byte, of the exact size and larger; never a byte past them.
TEST(ScanArguments, RepliesAndImagesIntoSmallBuffers)
{
    tavtest::ScannerService service;
    auto context = service.context();
    tavrel_t* ctx = context->handle();
    // Both answers carry data that the checks below expect back as the ten characters
    // "0123456789".
    service.peer().answer("SCAN.SendCommand", PeerAnswer::result(R"({"code":1,"data":"base64:MDEyMzQ1Njc4OQ=="})"));
    service.peer().answer("SCAN.Acquire", PeerAnswer::result(R"({"images":{"TOP":"base64:MDEyMzQ1Njc4OQ=="}})"));
    const unsigned char command[] = {'S', 'v'};
    // The result is min(size - 1, 10), with a NUL after it. For example, size 1 gives 0, size 10
    // gives 9, and sizes 11 and 64 give all 10 characters, written as 11 bytes.
    for (std::size_t size : {1u, 2u, 10u, 11u, 64u}) {
        Guarded reply(size);
        const int rc = tavrel_scan_command(ctx, command, sizeof command, reply.as<unsigned char>(), size);
        EXPECT_EQ(rc, static_cast<int>(std::min<std::size_t>(size - 1, 10))) << size;
        EXPECT_TRUE(reply.guardIntact()) << size;
        // Counting the written bytes as rc + 1 proves the terminator is there and nothing follows
        // it.
        EXPECT_EQ(reply.written(), static_cast<std::size_t>(rc) + 1) << size;
        EXPECT_EQ(std::string(reply.text()), std::string("0123456789").substr(0, static_cast<std::size_t>(rc)));
    }

    ASSERT_EQ(tavrel_scan_acquire(ctx), 0);
    Guarded size(sizeof(std::size_t));
    // Asked with a null buffer, the call returns only the image size, written through the size
    // pointer.
    ASSERT_EQ(tavrel_scan_get_image(ctx, TAVREL_SCAN_IMAGE_TOP, nullptr, size.as<std::size_t>()), 0);
    EXPECT_TRUE(size.guardIntact());
    const std::size_t imageSize = *size.as<std::size_t>();
    ASSERT_EQ(imageSize, 10u);
    Guarded image(imageSize);
    // With the buffer sized from the first call and no size pointer, exactly the ten bytes are
    // copied.
    EXPECT_EQ(tavrel_scan_get_image(ctx, TAVREL_SCAN_IMAGE_TOP, image.text(), nullptr), 0);
    EXPECT_TRUE(image.guardIntact());
    EXPECT_EQ(std::string(image.text(), imageSize), "0123456789");
    Guarded none(4);
    // The answer held no bottom image, so the call fails and neither the buffer nor the size is
    // touched.
    EXPECT_EQ(tavrel_scan_get_image(ctx, TAVREL_SCAN_IMAGE_BOTTOM, none.text(), none.as<std::size_t>()), -1);
    EXPECT_TRUE(none.untouched());
}

// Discovery with no records, negative and minimal time-outs, and calls in
// the wrong order; each returns within its time and leaves no server running.
TEST(DiscoveryArguments, SizesTimeOutsAndOrder)
{
    // Runs inside a network namespace, so no real printer on the network can answer the discovery.
    tavtest::expectInNetNamespace([] {
        tavrel_netdevice_s record;
        // Filled with 0x5A, so any write into the record shows in the byte check below.
        std::memset(&record, 0x5A, sizeof record);
        tavrel_netdevice_s* one[] = {&record};
        struct Case {
            const char* name;
            std::function<int()> call;
            int rc;
        } cases[] = {
            {"no records, null array", [] { return tavrel_discovery_get_devices(nullptr, 0, 100); }, 0},
            {"no records, time-out 0", [] { return tavrel_discovery_get_devices(nullptr, 0, 0); }, 0},
            {"huge count, null array", [] { return tavrel_discovery_get_devices(nullptr, SIZE_MAX, 100); },
             TAVREL_RC_EPARAMS},
            {"time-out -1", [&] { return tavrel_discovery_get_devices(one, 1, -1); }, 0},
            {"time-out INT_MIN", [&] { return tavrel_discovery_get_devices(one, 1, INT_MIN); }, 0},
            {"time-out 1", [&] { return tavrel_discovery_get_devices(one, 1, 1); }, 0},
        };
        for (const Case& c : cases) {
            const auto start = Clock::now();
            EXPECT_EQ(c.call(), c.rc) << c.name;
            EXPECT_LT(msSince(start), tavtest::kBelowFixedWaitMs) << c.name << ": no default 30 s deadline";
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        for (std::size_t i = 0; i < sizeof record; ++i)
            ASSERT_EQ(bytes[i], 0x5A) << "no printer answered: the record stays as it was";

        // Stop before start, twice; start twice with the same call-back.
        tavrel_discovery_stop();
        // Stopping twice, with and without a start before it, must not fail or hang.
        tavrel_discovery_stop();
        auto callback = [](tavrel_netdevice_s*, void*) {};
        EXPECT_EQ(tavrel_discovery_start(callback, nullptr), 0);
        // A second start with a running discovery also returns 0.
        EXPECT_EQ(tavrel_discovery_start(callback, reinterpret_cast<void*>(0x1)), 0);
        tavrel_discovery_stop();
        tavrel_discovery_stop();
        // A null call-back is refused even though user data is given.
        EXPECT_EQ(tavrel_discovery_start(nullptr, reinterpret_cast<void*>(0x1)), TAVREL_RC_EPARAMS);
    });
}
