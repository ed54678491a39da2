// The second family's exported functions, against the simulated printers of
// both families.
#include "peers/cups/FakeCups.h"
#include "peers/kel/KelPrinterSimulator.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/KelConnection.h"
#include "src/print/KelPrintSession.h"
#include "support/KelHandle.h"
#include "support/LogCapture.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_kelvora.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::string_literals;
using kelsim::Fault;
using kelsim::KelPrinterSimulator;
using tavtest::LogCapture;

using tavtest::KelPrinter;

namespace {

// Reads the family off a handle: the type of its context's connection, or 0 when the handle maps
// to no context or the context has no connection. The probe test expects 2 for the second family's
// simulator and 1 for the main family's.
int family(tavrel_t* ctx)
{
    const tavrel::Context* c = tavrel::Context::fromHandle(ctx);
    // The context is tested before its connection, so a null or foreign handle yields 0 instead of
    // dereferencing a null pointer.
    return c && c->connection() ? c->connection()->type() : 0;
}

/// Every own function of the family with harmless arguments.
struct Own {
    const char* name;
    // Wraps one exported call with fixed arguments, so a test can pass any handle, including null,
    // and compare only the returned code.
    std::function<int(tavrel_t*)> call;
};

// A fresh vector is built on each call, but the out-parameters below are static: the lambdas
// capture nothing, and the pointers they pass stay valid after the function returns.
std::vector<Own> ownFunctions()
{
    // Static storage zero-initialises these records, so a setter fed one of them, such as
    // set_ribbon_film_card_params, always sends all-zero fields.
    static KelStatusInfo info;
    static KelStatusInfo2 info2;
    static KelSenseInfo sense;
    static KelStatus status;
    static KelSystemInfo system;
    static KelRibbonFilmCardSettings params;
    static kelvora_card_side_e side;
    static kelvora_power_save_mode_e mode;
    // The sizes given to get_printer_status_info2, 60 for the info and 22 for the sense record,
    // match the block sizes the StatusReads test checks against the simulator.
    return {
        {"press_set_button", [](tavrel_t* c) { return kelvora_press_set_button(c); }},
        {"set_card_side", [](tavrel_t* c) { return kelvora_set_card_side(c, 1); }},
        {"get_printer_status_info", [](tavrel_t* c) { return kelvora_get_printer_status_info(c, &info, &sense); }},
        {"get_printer_status_info2",
         [](tavrel_t* c) { return kelvora_get_printer_status_info2(c, &info2, 60, nullptr, &sense, 22, nullptr); }},
        {"get_printer_system_info", [](tavrel_t* c) { return kelvora_get_printer_system_info(c, &system); }},
        {"get_ribbon_film_card_params", [](tavrel_t* c) { return kelvora_get_ribbon_film_card_params(c, &params); }},
        {"set_ribbon_film_card_params", [](tavrel_t* c) { return kelvora_set_ribbon_film_card_params(c, &params); }},
        {"move_card_ic_encoder", [](tavrel_t* c) { return kelvora_move_card_ic_encoder(c, 1); }},
        {"notify_ic_encoder", [](tavrel_t* c) { return kelvora_notify_ic_encoder(c, true); }},
        {"get_eject_card_side", [](tavrel_t* c) { return kelvora_get_eject_card_side(c, &side); }},
        {"set_eject_card_side", [](tavrel_t* c) { return kelvora_set_eject_card_side(c, KELVORA_CARD_SIDE_1); }},
        {"get_debowing", [](tavrel_t* c) { return kelvora_get_debowing(c, TAVREL_FACE_FRONT); }},
        {"set_debowing", [](tavrel_t* c) { return kelvora_set_debowing(c, TAVREL_FACE_BACK, 4); }},
        {"get_power_save_mode", [](tavrel_t* c) { return kelvora_get_power_save_mode(c, &mode); }},
        {"set_power_save_mode", [](tavrel_t* c) { return kelvora_set_power_save_mode(c, KELVORA_POWER_SAVE_MODE_1); }},
        {"get_power_save_time", [](tavrel_t* c) { return kelvora_get_power_save_time(c); }},
        {"set_power_save_time", [](tavrel_t* c) { return kelvora_set_power_save_time(c, 5); }},
        {"eject_card_without_print", [](tavrel_t* c) { return kelvora_eject_card_without_print(c); }},
        {"status", [](tavrel_t* c) { return kelvora_status(c, &status); }},
    };
}

} // namespace

// Each entry point of the second family must resolve through sharedSymbol; a missing name fails
// only its own expectation.
TEST(KelvoraExports, EveryFunctionIsExported)
{
    const char* names[] = {
        "kelvora_get_devices", "kelvora_free_devices", "kelvora_open", "kelvora_open2", "kelvora_close", "kelvora_read", "kelvora_readt", "kelvora_write",
        "kelvora_writet", "kelvora_reset", "kelvora_get_error_management", "kelvora_set_error_management",
        "kelvora_clear_mechanical_errors", "kelvora_get_info", "kelvora_set_input_tray", "kelvora_get_input_tray",
        "kelvora_set_output_tray", "kelvora_get_output_tray", "kelvora_set_error_tray", "kelvora_get_error_tray",
        "kelvora_insert", "kelvora_eject", "kelvora_reject", "kelvora_press_set_button", "kelvora_set_card_side",
        "kelvora_get_printer_status_info", "kelvora_get_printer_status_info2", "kelvora_get_printer_system_info",
        "kelvora_get_ribbon_film_card_params", "kelvora_set_ribbon_film_card_params", "kelvora_move_card_ic_encoder",
        "kelvora_notify_ic_encoder", "kelvora_get_eject_card_side", "kelvora_set_eject_card_side",
        "kelvora_get_debowing", "kelvora_set_debowing", "kelvora_get_power_save_mode", "kelvora_set_power_save_mode",
        "kelvora_get_power_save_time", "kelvora_set_power_save_time", "kelvora_eject_card_without_print",
        "kelvora_hw_reset", "kelvora_sw_reset", "kelvora_status", "kelvora_print_status", "kelvora_wait_for_printing_done"};
    // The name is streamed into the failure message so the report says which symbol is absent.
    for (const char* name : names)
        EXPECT_NE(tavtest::sharedSymbol(name), nullptr) << name;
}

TEST(KelvoraForwarders, DevicesOfTheSecondFamilyOnly)
{
    using namespace tavtest::cups;
    tavtest::TempDir dir;
    // The fixture mixes two queues of the second family with two of other makers' models; only the
    // two Kelvora queues may come back.
    const std::string fixture = dir.file("dests");
    ASSERT_TRUE(writeFixture(fixture, {
                                          makerQueue("norvane", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.1"),
                                          makerQueue("kel1", "Tavrel Kelvora CUPS 1.0", "usb://Tavrel/Kelvora"),
                                          makerQueue("oket", "Tavrel Oket CUPS 2.0", "socket://10.0.0.2"),
                                          makerQueue("kel2", "Tavrel Kelvora CUPS 1.0", "socket://10.0.0.3"),
                                      }));
    tavtest::inPrivateRoot([&] {
        // The fake CUPS is pointed at the fixture inside the private root, so the device list
        // comes only from these four queues.
        useFakeCups("full", fixture);
        tavrel_device_s* devices = nullptr;
        // The count is 2, and the order below shows that the fixture order survives the filter:
        // kel1 before kel2, even though kel2 follows a foreign queue.
        ASSERT_EQ(kelvora_get_devices(&devices), 2);
        ASSERT_NE(devices, nullptr);
        EXPECT_STREQ(devices[0].name, "kel1");
        EXPECT_STREQ(devices[1].name, "kel2");
        EXPECT_EQ(devices[1].model, TAVREL_MODEL_TAVREL_KELVORA);
        kelvora_free_devices(devices);
        // With no output pointer, the forwarder must answer exactly what the main function answers
        // for a null list and a zero argument.
        EXPECT_EQ(kelvora_get_devices(nullptr), tavrel_get_devices(nullptr, 0));
        // Freeing a null list must be a harmless no-op.
        kelvora_free_devices(nullptr);
    });
}

// Each row pairs a second-family call with its main-family twin. Both run on the same handle and
// simulator, and their results and recorded requests must match code for code and payload for
// payload.
TEST(KelvoraForwarders, AnswerAndSendWhatTheirTwinsDo)
{
    struct Row {
        const char* name;
        std::function<int(tavrel_t*)> kel;
        std::function<int(tavrel_t*)> tav;
    };
    // The string-literal suffix keeps the four trailing zero bytes, so size() is 6; built from a
    // plain char pointer, the frame would end at the first zero byte.
    const std::string statusRead = "\x1cT\0\0\0\0"s;
    const auto& frame = statusRead;
    // These out-parameters are static so the captureless lambdas can reach them; info also
    // outlives the loop, so its serial number can be checked afterwards.
    static tavrel_error_management_e em;
    static char timedOut;
    static tavrel_intray_e in;
    static tavrel_outtray_e out;
    static tavrel_printer_info_s info;
    const Row rows[] = {
        {"write, read",
         [&](tavrel_t* c) {
             char b[128];
             // Write and read results are folded into one int, so one comparison covers both: a
             // write result of 1 and a read result of 23 give 1023. The twin folds the same way.
             return kelvora_write(c, frame.data(), frame.size()) * 1000 + kelvora_read(c, b, sizeof b);
         },
         [&](tavrel_t* c) {
             char b[128];
             return tavrel_write(c, frame.data(), frame.size()) * 1000 + tavrel_read(c, b, sizeof b);
         }},
        {"writet, readt",
         [&](tavrel_t* c) {
             char b[10];
             // The smaller 10-byte buffer and the 500 time-out are identical for both twins, so
             // any truncation or time-out must produce the same combined code.
             return kelvora_writet(c, frame.data(), frame.size(), 500) * 1000 + kelvora_readt(c, b, sizeof b, 500);
         },
         [&](tavrel_t* c) {
             char b[10];
             return tavrel_writet(c, frame.data(), frame.size(), 500) * 1000 + tavrel_readt(c, b, sizeof b, 500);
         }},
        {"get_error_management", [](tavrel_t* c) { return kelvora_get_error_management(c, &em) * 10 + em; },
         [](tavrel_t* c) { return tavrel_get_error_management(c, &em) * 10 + em; }},
        {"set_error_management", [](tavrel_t* c) { return kelvora_set_error_management(c, TAVREL_EM_APPLICATION); },
         [](tavrel_t* c) { return tavrel_set_error_management(c, TAVREL_EM_APPLICATION); }},
        {"set_error_management 1", [](tavrel_t* c) { return kelvora_set_error_management(c, tavrel_error_management_e(1)); },
         [](tavrel_t* c) { return tavrel_set_error_management(c, tavrel_error_management_e(1)); }},
        {"clear_mechanical_errors", [](tavrel_t* c) { return kelvora_clear_mechanical_errors(c); },
         [](tavrel_t* c) { return tavrel_clear_mechanical_errors(c); }},
        {"get_info",
         [](tavrel_t* c) { return kelvora_get_info(c, &info) * 10 + static_cast<int>(info.ejectionCaps); },
         [](tavrel_t* c) { return tavrel_get_info(c, &info) * 10 + static_cast<int>(info.ejectionCaps); }},
        {"set_input_tray", [](tavrel_t* c) { return kelvora_set_input_tray(c, TAVREL_INTRAY_MANUALANDCMD); },
         [](tavrel_t* c) { return tavrel_set_input_tray(c, TAVREL_INTRAY_MANUALANDCMD); }},
        {"get_input_tray", [](tavrel_t* c) { return kelvora_get_input_tray(c, &in) * 10 + in; },
         [](tavrel_t* c) { return tavrel_get_input_tray(c, &in) * 10 + in; }},
        {"set_output_tray", [](tavrel_t* c) { return kelvora_set_output_tray(c, TAVREL_OUTTRAY_STANDARDSTANDBY); },
         [](tavrel_t* c) { return tavrel_set_output_tray(c, TAVREL_OUTTRAY_STANDARDSTANDBY); }},
        {"get_output_tray", [](tavrel_t* c) { return kelvora_get_output_tray(c, &out) * 100 + out; },
         [](tavrel_t* c) { return tavrel_get_output_tray(c, &out) * 100 + out; }},
        {"set_error_tray", [](tavrel_t* c) { return kelvora_set_error_tray(c, TAVREL_OUTTRAY_ERRORSTANDBY); },
         [](tavrel_t* c) { return tavrel_set_error_tray(c, TAVREL_OUTTRAY_ERRORSTANDBY); }},
        {"get_error_tray", [](tavrel_t* c) { return kelvora_get_error_tray(c, &out) * 100 + out; },
         [](tavrel_t* c) { return tavrel_get_error_tray(c, &out) * 100 + out; }},
        {"insert", [](tavrel_t* c) { return kelvora_insert(c); }, [](tavrel_t* c) { return tavrel_insert(c); }},
        {"eject", [](tavrel_t* c) { return kelvora_eject(c); }, [](tavrel_t* c) { return tavrel_eject(c); }},
        {"reject", [](tavrel_t* c) { return kelvora_reject(c); }, [](tavrel_t* c) { return tavrel_reject(c); }},
        {"reset", [](tavrel_t* c) { return kelvora_reset(c, 10000, &timedOut) * 10 + timedOut; },
         [](tavrel_t* c) { return tavrel_reset(c, 10000, &timedOut) * 10 + timedOut; }},
    };
    KelPrinter printer;
    ASSERT_NE(printer.ctx, nullptr);
    // The reset behaviour is set once, before the loop, so the reset row meets the same simulated
    // printer for both twins.
    printer.sim.setResetBehaviour(100, true);
    // Requests are cleared before each twin, so each captured list holds only that call's traffic.
    // The second-family call always runs first, and any state it leaves on the simulator is what
    // its twin then reads back.
    for (const Row& row : rows) {
        printer.sim.clearRequests();
        const int kel = row.kel(printer.ctx);
        const auto kelRequests = printer.sim.requests();
        printer.sim.clearRequests();
        const int tav = row.tav(printer.ctx);
        const auto tavRequests = printer.sim.requests();
        EXPECT_EQ(kel, tav) << row.name;
        // The sizes are asserted before the element loop, so unequal lists stop the test instead
        // of indexing past the shorter one.
        ASSERT_EQ(kelRequests.size(), tavRequests.size()) << row.name;
        for (std::size_t i = 0; i < kelRequests.size(); ++i) {
            EXPECT_EQ(kelRequests[i].code, tavRequests[i].code) << row.name;
            EXPECT_EQ(kelRequests[i].payload, tavRequests[i].payload) << row.name;
        }
        // A null handle is refused the same way.
        EXPECT_EQ(row.kel(nullptr), row.tav(nullptr)) << row.name;
    }
    // These bytes of the simulator's 'h' block pin the state left on the printer. The pairwise
    // comparison alone cannot show this, since two equally wrong requests would still match.
    EXPECT_EQ(printer.sim.byte('h', 8), 0);
    EXPECT_EQ(printer.sim.byte('h', 5), 1);
    EXPECT_EQ(printer.sim.byte('h', 6), 2);
    EXPECT_EQ(printer.sim.byte('h', 7), 4);
    // info was last filled by the get_info rows, so the serial number shows that the simulator's
    // system data really reached the caller.
    EXPECT_STREQ(info.serialNumber, "KV123456");
    // A null URI opens nothing, with or without an explicit family, and closing a null handle must
    // not crash.
    EXPECT_EQ(kelvora_open(nullptr), nullptr);
    EXPECT_EQ(kelvora_open2(nullptr, TAVREL_TYPE_KELVORA), nullptr);
    kelvora_close(nullptr);
}

TEST(KelvoraOpen, ProbePicksTheFamily)
{
    KelPrinterSimulator kel;
    // Without a family, opening probes the printer: exactly one request with code 'n' is recorded,
    // and its answer selects family 2.
    tavrel_t* ctx = kelvora_open(kel.uri().c_str());
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(family(ctx), 2);
    ASSERT_EQ(kel.requests().size(), 1u);
    EXPECT_EQ(kel.requests()[0].code, 'n');
    kelvora_close(ctx);

    // With the family given, the open adds no request, as the unchanged count of 1 shows.
    tavrel_t* typed = kelvora_open2(kel.uri().c_str(), TAVREL_TYPE_KELVORA);
    EXPECT_EQ(family(typed), 2);
    EXPECT_EQ(kel.requests().size(), 1u) << "a given family sends nothing at open";
    kelvora_close(typed);

    tavsim::TavPrinterSimulator tav;
    // The same unfamilied open on a main-family simulator lands on family 1, so the probe tells
    // the families apart.
    ctx = kelvora_open(tav.uri().c_str());
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(family(ctx), 1);
    kelvora_close(ctx);
}

TEST(KelvoraOwn, RefusedWithoutTouchingAnyPrinter)
{
    // A null handle, and a handle on a printer of the main family.
    tavsim::TavPrinterSimulator tav;
    // The query forces the main family on this handle, so every own function of the second family
    // must refuse it.
    tavrel_t* ctx = tavrel_open(tav.uri("?type=tavrel").c_str());
    ASSERT_NE(ctx, nullptr);
    // Every own function answers -1 both for a null handle and for a main-family handle.
    for (const Own& own : ownFunctions()) {
        EXPECT_EQ(own.call(nullptr), -1) << own.name;
        EXPECT_EQ(own.call(ctx), -1) << own.name;
    }
    char timedOut = 5;
    // print_status answers 0 rather than -1 on these refusals, while wait_for_printing_done
    // answers -1.
    EXPECT_EQ(kelvora_print_status(ctx), 0);
    EXPECT_EQ(kelvora_print_status(nullptr), 0);
    EXPECT_EQ(kelvora_wait_for_printing_done(ctx), -1);
    EXPECT_EQ(kelvora_wait_for_printing_done(nullptr), -1);
    // A zero count proves that none of the refused calls sent anything to the main-family
    // simulator.
    EXPECT_EQ(tav.engine().count(), 0u);
    // The resets take whatever family the handle has: the main family's hard
    // reset answers false here.
    EXPECT_EQ(kelvora_hw_reset(nullptr, 1, &timedOut), -1);
    EXPECT_EQ(kelvora_sw_reset(nullptr, 1, &timedOut), -1);
    // A main-family handle refuses the hard reset with -1; timedOut is passed but not inspected
    // here.
    EXPECT_EQ(kelvora_hw_reset(ctx, 1, &timedOut), -1);
    tavrel_close(ctx);

    // Without a print session: -1, and the printer is not even opened.
    KelPrinter idle;
    EXPECT_EQ(kelvora_wait_for_printing_done(idle.ctx), -1);
    // Zero connections shows the refusal happened before the printer was even opened.
    EXPECT_EQ(idle.sim.connections(), 0);

    // A printer that cannot be opened.
    KelPrinter down;
    // The simulator refuses connections, so each own function must fail at open time with -1, and
    // print_status still answers 0.
    down.sim.down();
    for (const Own& own : ownFunctions())
        EXPECT_EQ(own.call(down.ctx), -1) << own.name;
    EXPECT_EQ(kelvora_print_status(down.ctx), 0);
}

TEST(KelvoraOwn, CallTheFamilyOperations)
{
    KelPrinter printer;
    // Seeds read back by the cases: p5 = 7 becomes get_debowing's answer, n10 = 20 becomes
    // get_power_save_time's answer, and p10 = 0xFE is later overwritten by set_card_side.
    printer.sim.setByte('p', 5, 7);
    printer.sim.setByte('n', 10, 20);
    printer.sim.setByte('p', 10, 0xFE);
    struct Case {
        const char* name;
        std::function<int(tavrel_t*)> call;
        int result;
        // The expected request codes in order, compared with printer.codes(); an empty string
        // means the call was refused before it sent any request.
        const char* codes;
    };
    static KelSystemInfo system;
    static KelRibbonFilmCardSettings params;
    static kelvora_card_side_e side;
    const Case cases[] = {
        {"press_set_button", [](tavrel_t* c) { return kelvora_press_set_button(c); }, 0, "P"},
        {"get_printer_system_info", [](tavrel_t* c) { return kelvora_get_printer_system_info(c, &system); }, 0, "Y"},
        {"get_ribbon_film_card_params", [](tavrel_t* c) { return kelvora_get_ribbon_film_card_params(c, &params); },
         0, "p"},
        {"set_ribbon_film_card_params", [](tavrel_t* c) { return kelvora_set_ribbon_film_card_params(c, &params); },
         -1, ""},
        {"get_debowing", [](tavrel_t* c) { return kelvora_get_debowing(c, TAVREL_FACE_FRONT); }, 7, "p"},
        {"set_debowing 11", [](tavrel_t* c) { return kelvora_set_debowing(c, TAVREL_FACE_FRONT, 11); }, -1, ""},
        {"set_debowing 0x105", [](tavrel_t* c) { return kelvora_set_debowing(c, TAVREL_FACE_FRONT, 0x105); }, 0,
         "=po="},
        {"get_power_save_time", [](tavrel_t* c) { return kelvora_get_power_save_time(c); }, 20, "n"},
        {"set_power_save_time", [](tavrel_t* c) { return kelvora_set_power_save_time(c, 0x21E); }, 0, "=nm="},
        {"set_card_side", [](tavrel_t* c) { return kelvora_set_card_side(c, 0x102); }, 0, "=po="},
        {"get_eject_card_side", [](tavrel_t* c) { return kelvora_get_eject_card_side(c, &side); }, 0, "p"},
        {"get_eject_card_side null", [](tavrel_t* c) { return kelvora_get_eject_card_side(c, nullptr); }, -1, ""},
        {"get_printer_system_info null", [](tavrel_t* c) { return kelvora_get_printer_system_info(c, nullptr); }, -1,
         ""},
        {"move_card_ic_encoder", [](tavrel_t* c) { return kelvora_move_card_ic_encoder(c, 0); }, 0, "PP"},
        {"eject_card_without_print", [](tavrel_t* c) { return kelvora_eject_card_without_print(c); }, 0, "P"},
    };
    // The cases share one simulator and run in order, so later reads see earlier writes:
    // get_eject_card_side runs after set_card_side and reads its value back.
    for (const Case& c : cases) {
        printer.sim.clearRequests();
        EXPECT_EQ(c.call(printer.ctx), c.result) << c.name;
        EXPECT_EQ(printer.codes(), c.codes) << c.name;
    }
    // Only the low byte of each accepted value is stored: 0x105 leaves 5 at p5, 0x21E leaves 0x1E
    // at n10, and 0x102 leaves 2 at p10, which is why side ends up as SIDE_0 + 2. The plain 11 was
    // refused with no requests at all.
    EXPECT_EQ(printer.sim.byte('p', 5), 5);
    EXPECT_EQ(printer.sim.byte('n', 10), 0x1E);
    EXPECT_EQ(printer.sim.byte('p', 10), 2);
    // Only the first four characters of the firmware field are compared, since the field need not
    // be zero-terminated.
    EXPECT_EQ(std::string(system.firmwareVersion1, 4), "V1.2");
    EXPECT_EQ(side, KELVORA_CARD_SIDE_0 + 2);

    // A failed read.
    printer.sim.addFault({Fault::ShortBlock, 'p', 1, 1});
    // side is preset so the test can show that a failed read leaves the output untouched.
    side = KELVORA_CARD_SIDE_1;
    EXPECT_EQ(kelvora_get_eject_card_side(printer.ctx, &side), -1);
    // The ShortBlock injected on the 'p' read makes the call fail, and side keeps its preset
    // value.
    EXPECT_EQ(side, KELVORA_CARD_SIDE_1);
}

TEST(KelvoraOwn, StatusReads)
{
    KelPrinter printer;
    KelStatusInfo info{};
    // Without a sense record the status is still read, and the answer is -1.
    EXPECT_EQ(kelvora_get_printer_status_info(printer.ctx, &info, nullptr), -1);
    // The status byte is filled even though the call answers -1, and only one 'T' request was
    // sent, with no sense read.
    EXPECT_EQ(info.status, printer.sim.byte('T', 0));
    EXPECT_EQ(printer.codes(), "T");
    KelSenseInfo sense{};
    EXPECT_EQ(kelvora_get_printer_status_info(printer.ctx, &info, &sense), 0);
    // The sense record is compared byte for byte with the simulator's 22-byte 'S' block.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sense), 22), printer.sim.block('S'));
    EXPECT_EQ(kelvora_get_printer_status_info(printer.ctx, nullptr, &sense), -1);

    KelStatusInfo2 info2{};
    std::size_t infoRep = 0;
    std::size_t senseRep = 0;
    // A requested info size of 1 is reported back as 1, and the sense size as 22.
    EXPECT_EQ(kelvora_get_printer_status_info2(printer.ctx, &info2, 1, &infoRep, &sense, 22, &senseRep), 0);
    EXPECT_EQ(infoRep, 1u);
    EXPECT_EQ(senseRep, 22u);
    // Asking for nothing: the printer sends the whole block, which does not fit.
    EXPECT_EQ(kelvora_get_printer_status_info2(printer.ctx, &info2, 0, &infoRep, &sense, 22, &senseRep), -1);
    // The reported size is the full 60 bytes of the block, which is how a caller learns the size
    // it must ask for.
    EXPECT_EQ(infoRep, 60u);

    KelStatus status{};
    EXPECT_EQ(kelvora_status(printer.ctx, &status), 0);
    // The first 60 bytes of KelStatus mirror the 'T' block, and its sense member mirrors the 'S'
    // block.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&status), 60), printer.sim.block('T'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&status.sense), 22), printer.sim.block('S'));
    EXPECT_EQ(kelvora_status(printer.ctx, nullptr), -1);
}

TEST(KelvoraOwn, PrintStatus)
{
    KelPrinter printer;
    struct Case {
        unsigned char status;
        unsigned char cardWait;
        int expected;
    };
    // The card-wait byte at T[41] takes precedence: 1 means waiting for insertion even while
    // printing, and 2 means waiting for removal even with status 0xFF. A value of 3, or 0, leaves
    // the choice to the status byte.
    const Case cases[] = {
        {KELVORA_STATUS_MRDY, 0, KELVORA_PRINT_STATUS_IDLE},
        {KELVORA_STATUS_MPRT, 0, KELVORA_PRINT_STATUS_PRINTING},
        {KELVORA_STATUS_MPRT, 1, KELVORA_PRINT_STATUS_WAIT_INSERT},
        {KELVORA_STATUS_MRDY, 2, KELVORA_PRINT_STATUS_WAIT_TAKE},
        {0xFF, 2, KELVORA_PRINT_STATUS_WAIT_TAKE},
        {KELVORA_STATUS_MPRT, 3, KELVORA_PRINT_STATUS_PRINTING},
    };
    for (const Case& c : cases) {
        printer.sim.setByte('T', 0, c.status);
        printer.sim.setByte('T', 41, c.cardWait);
        EXPECT_EQ(kelvora_print_status(printer.ctx), c.expected) << int(c.status) << "/" << int(c.cardWait);
    }
    // With the injected WrongCode answer the status read fails, and print_status falls back to
    // IDLE instead of an error code.
    printer.sim.addFault({Fault::WrongCode, 'S', 'T', 1});
    EXPECT_EQ(kelvora_print_status(printer.ctx), KELVORA_PRINT_STATUS_IDLE);
}

TEST(KelvoraOwn, WaitForPrintingDone)
{
    // The builder makes renewPrintSession create a KelPrintSession. The static_cast assumes the
    // handle's connection is a KelConnection, which holds for the KelPrinter fixture.
    tavrel::PrintSession::setBuilder([](tavrel::Connection& c) -> tavrel::PrintSession* {
        return new tavrel::KelPrintSession(static_cast<tavrel::KelConnection&>(c));
    });
    KelPrinter printer;
    tavrel::Context* context = tavrel::Context::fromHandle(printer.ctx);
    ASSERT_NE(context->renewPrintSession(), nullptr);
    // The builder is cleared right after the session exists, so it cannot carry over into other
    // tests.
    tavrel::PrintSession::setBuilder(nullptr);

    // The handle is never opened here: its closed link cannot be read.
    EXPECT_EQ(kelvora_wait_for_printing_done(printer.ctx), TAVREL_RC_PRINTER_ENOCOM);
    // The failed wait opened nothing, as the zero connection count shows.
    EXPECT_EQ(printer.sim.connections(), 0);

    ASSERT_EQ(kelvora_print_status(printer.ctx), KELVORA_PRINT_STATUS_IDLE); // opens
    struct Case {
        unsigned char status;
        unsigned char cardWait;
        int expected;
    };
    // The card-wait byte again ranks first, a set error bit turns printing into a mechanical
    // error, and plain printing runs until the handle's time-out.
    const Case cases[] = {
        {KELVORA_STATUS_MRDY, 0, 0},
        {KELVORA_STATUS_MPRT, 1, TAVREL_RC_PRINT_WAITCARDINSERT},
        {KELVORA_STATUS_MRDY, 2, TAVREL_RC_PRINT_WAITCARDEJECT},
        {KELVORA_STATUS_MPRT | KELVORA_STATUS_MERR, 0, TAVREL_RC_PRINT_EMECHANICAL},
        {KELVORA_STATUS_MPRT, 0, TAVREL_RC_ETIMEOUT}, // printing past the handle's time-out
    };
    // This short time-out makes the last case end with ETIMEOUT while the simulator keeps
    // reporting that it is printing.
    tavrel_set_timeout(printer.ctx, 300);
    for (const Case& c : cases) {
        printer.sim.setByte('T', 0, c.status);
        printer.sim.setByte('T', 41, c.cardWait);
        printer.sim.clearRequests();
        EXPECT_EQ(kelvora_wait_for_printing_done(printer.ctx), c.expected) << int(c.status) << "/" << int(c.cardWait);
        // While waiting, only 'T' status reads may be sent; an empty request list also passes this
        // check.
        EXPECT_EQ(printer.codes().find_first_not_of('T'), std::string::npos) << "status reads only";
    }
}

TEST(KelvoraOwn, EntryLines)
{
    KelPrinter printer;
    // Debug-level capture records the entry lines of the calls below, including those with a null
    // handle.
    LogCapture log(TAVREL_LOG_DEBUG);
    kelvora_card_side_e side{};
    kelvora_get_eject_card_side(printer.ctx, &side);
    kelvora_set_eject_card_side(nullptr, KELVORA_CARD_SIDE_1);
    kelvora_set_power_save_mode(printer.ctx, KELVORA_POWER_SAVE_MODE_0);
    kelvora_set_power_save_time(printer.ctx, 12);
    kelvora_set_debowing(printer.ctx, TAVREL_FACE_BACK, 11);
    kelvora_notify_ic_encoder(nullptr, true);
    kelvora_hw_reset(nullptr, 3, nullptr);
    kelvora_status(printer.ctx, nullptr);
    std::vector<std::string> own;
    // rfind with position 0 is a prefix test, keeping only lines that start with the second
    // family's prefix.
    for (const std::string& line : log.lines())
        if (line.rfind("7|kelvora_", 0) == 0)
            own.push_back(line);
    // The logged names are pinned exactly as they stand, even where they differ from the function
    // names. Pointers print as PTR, even null ones, and among these calls only kelvora_status adds
    // a result line.
    EXPECT_EQ(own, (std::vector<std::string>{
                       "7|kelvora_get_card_eject_side(ctx=PTR, side=PTR)",
                       "7|kelvora_set_card_eject_side(ctx=PTR, mode=1)",
                       "7|kelvora_Set_power_save_mode(ctx=PTR, mode=0)",
                       "7|kelvora_Set_power_save_time(ctx=PTR, time=12)",
                       "7|kelvora_set_debowing(ctx=PTR, face=1, value=11)",
                       "7|kelvora_notify_ic_encoder(ctx=PTR, params=true)",
                       "7|kelvora_hw_reset(ctx=PTR, timeout=3, timeouted=PTR)",
                       "7|kelvora_status(ctx=PTR, status=PTR)",
                       "7|kelvora_status(...) => -1",
                   }));

    KelStatusInfo2 info{};
    std::size_t rep = 0;
    // A null sense record makes this call answer -1, as its logged result line shows.
    kelvora_get_printer_status_info2(printer.ctx, &info, 60, &rep, nullptr, 22, nullptr);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // front() is this call's entry line, so lines() no longer returns the earlier lines once they
    // have been read. This entry line uses its own layout, with spaces in place of commas.
    EXPECT_EQ(lines.front(), "7|kelvora_get_printer_status_info2( printer=PTR info=PTR infoReqSize=60 infoRepSize=PTR "
                             "sense=PTR senseReqSize=22 senseRepSize=PTR)");
    EXPECT_EQ(lines.back(), "7|kelvora_get_printer_status_info2(...) => -1");
}

TEST(KelvoraOwn, ResetsCountSeconds)
{
    KelPrinter printer;
    printer.sim.setResetBehaviour(200, true);
    char timedOut = 5;
    // Under the reset behaviour set above, the soft reset finishes within its 20 and clears
    // timedOut from its preset 5.
    EXPECT_EQ(kelvora_sw_reset(printer.ctx, 20, &timedOut), 0);
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(kelvora_hw_reset(printer.ctx, 20, &timedOut), 0);
    const auto requests = printer.sim.requests();
    ASSERT_FALSE(requests.empty());
    // The first request recorded since the printer was set up must carry this exact payload.
    EXPECT_EQ(requests.front().payload, "\x1b@2,1.");

    // A printer that never gets ready: one second, not one millisecond.
    printer.sim.setResetBehaviour(-1, false);
    const auto start = std::chrono::steady_clock::now();
    // The reset fails with -1 and reports the time-out through timedOut = 1.
    EXPECT_EQ(kelvora_hw_reset(printer.ctx, 1, &timedOut), -1);
    EXPECT_EQ(timedOut, 1);
    // Deadlines count whole milliseconds, so the wait may end within the last one.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(999));
    // The exported reset of the main interface answers the time-out.
    EXPECT_EQ(kelvora_reset(printer.ctx, 500, &timedOut), TAVREL_RC_ETIMEOUT);
}
