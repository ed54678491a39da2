// The exported information reads: what reaches the structures, the log lines,
// refused arguments, cut texts, and the cache answering through a
// queue-named handle (a TCP transport that names its printer like a queue)
// once the printer is gone. Tests that write the cache run in a private root.
#include "tavrel/tavrel_info.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/HardwareStatus.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavIpConnectionIo.h"
#include "support/LogCapture.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

using tavrel::Context;
using tavrel::TavConnection;
using tavrel::TavConnectionIo;
using tavsim::TavPrinterSimulator;

namespace {

// Wraps the TCP transport so that name() gives back a fixed queue text and not the name the base
// class would give. The rest of the transport still talks to the simulator. The tests then expect
// info.name to read back as that text ("Q1") and not as the uri.
class QueueIo : public tavrel::TavIpConnectionIo {
public:
    // The uri alone picks the simulator to reach. The queue text only changes what name() reports.
    QueueIo(const std::string& uri, std::string queue) : TavIpConnectionIo(uri), _queue(std::move(queue)) {}
    std::string name() override { return _queue; }

private:
    // Set once at construction and never changed, so every name() call on one transport returns
    // the same text.
    std::string _queue;
};

/// A context over the simulator, named "Q1" (model 35: brand root /opt/tavrel).
std::unique_ptr<Context> queueContext(TavPrinterSimulator& sim, const std::string& query = "&modelId=35")
{
    auto context = std::make_unique<Context>();
    // The query is appended after "?type=tavrel", so callers pass text that starts with "&". For
    // example, the default gives "?type=tavrel&modelId=35".
    auto io = std::make_unique<QueueIo>(sim.uri("?type=tavrel" + query), "Q1");
    // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function returning void.
    // A failed open is recorded, and the context is still returned to the caller.
    EXPECT_TRUE(context->_open(TavConnection::build(std::move(io))));
    return context;
}

// Builds the same kind of context as queueContext, but lets TavConnectionIo::build pick the
// transport from the uri, so the printer keeps the name that transport gives it.
std::unique_ptr<Context> uriContext(TavPrinterSimulator& sim, const std::string& query = "&modelId=35")
{
    auto context = std::make_unique<Context>();
    EXPECT_TRUE(context->_open(TavConnection::build(TavConnectionIo::build(sim.uri("?type=tavrel" + query)))));
    return context;
}

// Raises one flag in the simulated printer. It looks up the flag's word and bit in kFlagPositions,
// so the flag must be a valid index into that table. Nothing here clears a bit, so flags only add
// to the simulator's defaults.
void setFlag(tavsim::TavPrinterEngine& printer, int flag)
{
    const tavrel::FlagPosition at = tavrel::kFlagPositions[static_cast<std::size_t>(flag)];
    printer.setBit(static_cast<tavsim::Word>(at.word), at.bit, true);
}

// Returns a T with every byte set to c. Tests use it to tell the bytes a call wrote apart from the
// bytes it left alone.
template <typename T>
T filledWith(char c)
{
    T value;
    // The memset covers padding as well as fields, so a later memcmp against another filled value
    // compares every byte the same way.
    std::memset(&value, c, sizeof value);
    return value;
}

} // namespace

// Looks up each info export by name in the shared library. A null symbol means the function is not
// exported, and the name is printed next to the failure.
TEST(InfoExports, InTheSharedLibrary)
{
    for (const char* name : {"tavrel_get_info2", "tavrel_get_info", "tavrel_get_ribbon2", "tavrel_get_ribbon",
                             "tavrel_get_retransfer_film2", "tavrel_get_retransfer_film", "tavrel_get_cleaning2",
                             "tavrel_get_cleaning", "tavrel_get_network_interface", "tavrel_get_ribbon_name"})
        EXPECT_NE(tavtest::sharedSymbol(name), nullptr) << name;
}

// Pins field offsets of the public structures, so any change that moves a field fails here before
// it can reach code compiled against the header.
TEST(InfoExports, StructureLayout)
{
    EXPECT_EQ(offsetof(tavrel_printer_info_s, type), 128u);
    EXPECT_EQ(offsetof(tavrel_printer_info_s, modelId), 204u);
    EXPECT_EQ(offsetof(tavrel_printer_info_s, hasFlip), 272u);
    EXPECT_EQ(offsetof(tavrel_printer_info_s, insertionCaps), 288u);
    EXPECT_EQ(offsetof(tavrel_printer_info_s, scannerFwVersion), 332u);
    EXPECT_EQ(offsetof(tavrel_ribbon_s, type), 72u);
    EXPECT_EQ(offsetof(tavrel_ribbon_s, batchNumber), 104u);
    EXPECT_EQ(offsetof(tavrel_ribbon_s, internalCode), 156u);
    EXPECT_EQ(offsetof(tavrel_cleaning_s, warningThreshold), 32u);
    EXPECT_EQ(offsetof(tavrel_network_interface_s, mac), 260u);
}

TEST(InfoExports, RefusedArgumentsAreLoggedOnEntryAndExit)
{
    // Debug level is needed, because the entry and exit lines of the exports are written at level
    // 7.
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    TavPrinterSimulator sim;
    auto context = uriContext(sim);
    tavrel_t* ctx = context->handle();
    // Reading the captured lines drains them. This throws away the lines written while opening, so
    // each later lines() call sees only what came since the previous one.
    log.lines();
    tavrel_ribbon_s ribbon = filledWith<tavrel_ribbon_s>('x');
    tavrel_printer_info_s info = filledWith<tavrel_printer_info_s>('x');

    // A valid handle with a null output is refused with -1. The entry line is still written first,
    // and the fallback mode shows in it as cache=1.
    EXPECT_EQ(tavrel_get_info2(ctx, nullptr, TAVREL_CACHE_FALLBACK), -1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"7|tavrel_get_info2(ctx=PTR, info=PTR, cache=1)",
                                                     "7|tavrel_get_info2(...) => -1"}));
    // A null handle is refused too. The 'x' fill of info survives, so nothing was written into the
    // structure.
    EXPECT_EQ(tavrel_get_info2(nullptr, &info, TAVREL_CACHE_FALLBACK), -1);
    EXPECT_EQ(info.name[0], 'x');
    EXPECT_EQ(tavrel_get_ribbon2(nullptr, &ribbon, TAVREL_CACHE_ONLY), -1);
    EXPECT_EQ(ribbon.zone[0], 'x');
    EXPECT_EQ(tavrel_get_cleaning2(ctx, nullptr, TAVREL_CACHE_REFRESH), -1);
    EXPECT_EQ(tavrel_get_retransfer_film2(ctx, nullptr, TAVREL_CACHE_REFRESH), -1);
    EXPECT_EQ(tavrel_get_network_interface(ctx, TAVREL_NETWORK_INTERFACE_WIRELESS, nullptr), -1);
    // Every refused call writes both its entry and its exit line. The cache numbers show how the
    // modes are logged: REFRESH as 0, FALLBACK as 1 and ONLY as 2.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "7|tavrel_get_info2(ctx=PTR, info=PTR, cache=1)",
                               "7|tavrel_get_info2(...) => -1",
                               "7|tavrel_get_ribbon2(ctx=PTR, ribbon=PTR, cache=2)",
                               "7|tavrel_get_ribbon2(...) => -1",
                               "7|tavrel_get_cleaning2(ctx=PTR, cleaning=PTR, cache=0)",
                               "7|tavrel_get_cleaning2(...) => -1",
                               "7|tavrel_get_retransfer_film2(ctx=PTR, ribbon=PTR, cache=0)",
                               "7|tavrel_get_retransfer_film2(...) => -1",
                               "7|tavrel_get_network_interface(ctx=PTR, nit=1, netInterface=PTR)",
                               "7|tavrel_get_network_interface(...) => -1",
                           }));

    // A context without a connection.
    Context empty;
    // A context that never got a connection answers -1, even in cache-only mode, so the cache is
    // not consulted without a connection.
    EXPECT_EQ(tavrel_get_info2(empty.handle(), &info, TAVREL_CACHE_ONLY), -1);
    tavrel_cleaning_s cleaning;
    // The wrapper without a mode argument fails in the same way.
    EXPECT_EQ(tavrel_get_cleaning(empty.handle(), &cleaning), -1);
}

// Each wrapper hands the call to its "2" form with cache mode 1 (fallback). The only frame lines
// seen are those of the "2" functions.
TEST(InfoExports, WrappersAskWithModeOneAndLogNothingThemselves)
{
    tavtest::inPrivateRoot([] {
        tavtest::LogCapture log(TAVREL_LOG_DEBUG);
        TavPrinterSimulator sim;
        auto context = uriContext(sim);
        tavrel_printer_info_s info;
        tavrel_ribbon_s ribbon;
        tavrel_cleaning_s cleaning;
        // Drains the lines written while opening, so only the four calls below are counted.
        log.lines();
        EXPECT_EQ(tavrel_get_info(context->handle(), &info), 0);
        EXPECT_EQ(tavrel_get_ribbon(context->handle(), &ribbon), 0);
        EXPECT_EQ(tavrel_get_retransfer_film(context->handle(), &ribbon), 0);
        EXPECT_EQ(tavrel_get_cleaning(context->handle(), &cleaning), 0);
        std::vector<std::string> frames;
        // Keeps only lines that start with "7|tavrel_" (rfind with position 0 is a prefix test).
        // The other debug lines written during the exchanges with the simulator are dropped.
        for (const std::string& line : log.lines())
            if (line.rfind("7|tavrel_", 0) == 0)
                frames.push_back(line);
        EXPECT_EQ(frames, (std::vector<std::string>{
                              "7|tavrel_get_info2(ctx=PTR, info=PTR, cache=1)",
                              "7|tavrel_get_info2(...) => 0",
                              "7|tavrel_get_ribbon2(ctx=PTR, ribbon=PTR, cache=1)",
                              "7|tavrel_get_ribbon2(...) => 0",
                              "7|tavrel_get_retransfer_film2(ctx=PTR, ribbon=PTR, cache=1)",
                              "7|tavrel_get_retransfer_film2(...) => 0",
                              "7|tavrel_get_cleaning2(ctx=PTR, cleaning=PTR, cache=1)",
                              "7|tavrel_get_cleaning2(...) => 0",
                          }));
    });
}

TEST(InfoExports, StructuresFromThePrinter)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        // Raises the capability flags this printer has. The has* and insertionCaps checks below
        // depend on this exact set.
        for (int flag : {8, 9, 11, 22, 31, 68})
            setFlag(sim.engine(), flag);
        // A 30-character serial is longer than both serial fields. The printer info keeps 15
        // characters of it and the ribbon keeps 23, which the checks below confirm.
        const std::string longSerial(30, 'S');
        sim.engine().setReply("Rsn", longSerial);
        // The ribbon reply is in "key: value" lines. The zone "EUROPE-WEST" does not fit its field
        // and comes back cut to the 7 characters "EUROPE-".
        sim.engine().setReply("Rrt;all", "label: YMCKO\nzone: EUROPE-WEST\ntype: 0\ntavsn: " + longSerial +
                                             "\nprogress: 1");
        // Uses the queue-named transport, so the name read back must be "Q1".
        auto context = queueContext(sim);
        tavrel_t* ctx = context->handle();

        auto info = filledWith<tavrel_printer_info_s>('x');
        // REFRESH forces a read from the printer, and it also stores the result for the cache
        // reads made after the printer is taken down.
        ASSERT_EQ(tavrel_get_info2(ctx, &info, TAVREL_CACHE_REFRESH), 0);
        EXPECT_STREQ(info.name, "Q1");
        EXPECT_EQ(info.type, 1u);
        EXPECT_EQ(info.model, 35u);
        // The mark is derived from the model through Device::findMark, and markName is the
        // library's own text for that mark.
        EXPECT_EQ(info.mark, static_cast<uint32_t>(tavrel::Device::findMark(TAVREL_MODEL_TAVREL_NORVANE_2)));
        EXPECT_STREQ(info.markName, tavrel_get_mark_name(static_cast<tavrel_mark_e>(info.mark)));
        EXPECT_STREQ(info.modelName, "Tavrel Norvane 2");
        EXPECT_EQ(info.modelId, 35u);
        EXPECT_STREQ(info.serialNumber, std::string(15, 'S').c_str());
        EXPECT_STREQ(info.firmwareVersion, "F1.2.3");
        EXPECT_TRUE(info.hasWifi && info.hasEthernet && info.hasFlip && info.hasLcd);
        EXPECT_FALSE(info.hasScanner || info.hasLock);
        EXPECT_EQ(info.insertionCaps, 39u);
        EXPECT_STREQ(info.lcdGraphVersion, "G2.0");
        // Both checks on scannerFwVersion pass only if the call clears the whole 'x' fill, up to
        // the field's last byte, before filling in what the printer gave.
        EXPECT_STREQ(info.scannerFwVersion, "");
        EXPECT_EQ(info.scannerFwVersion[63], '\0') << "zeroed in full";

        auto ribbon = filledWith<tavrel_ribbon_s>('x');
        ASSERT_EQ(tavrel_get_ribbon2(ctx, &ribbon, TAVREL_CACHE_REFRESH), 0);
        EXPECT_STREQ(ribbon.description, "YMCKO");
        EXPECT_STREQ(ribbon.zone, "EUROPE-");
        // The ribbon serial comes from the "tavsn" line, cut to 23 characters.
        EXPECT_STREQ(ribbon.serialNumber, std::string(23, 'S').c_str());
        EXPECT_EQ(ribbon.type, 0);
        EXPECT_EQ(ribbon.progress, 1);
        // There is no build line in the reply, so the field stays empty and is not left holding
        // the fill.
        EXPECT_STREQ(ribbon.buildAt, "");

        auto cleaning = filledWith<tavrel_cleaning_s>('x');
        ASSERT_EQ(tavrel_get_cleaning2(ctx, &cleaning, TAVREL_CACHE_REFRESH), 0);
        // No cleaning reply is set in this test, so these counters come from the simulator's
        // default answer.
        EXPECT_EQ(cleaning.totalCardCount, 1200);
        EXPECT_EQ(cleaning.cardCount, 500);
        EXPECT_EQ(cleaning.cardCountBeforeWarrantyLost, 800);
        EXPECT_FALSE(cleaning.printHeadUnderWarranty);
        EXPECT_EQ(cleaning.warrantyLostThreshold, 1500);

        auto net = filledWith<tavrel_network_interface_s>('x');
        ASSERT_EQ(tavrel_get_network_interface(ctx, TAVREL_NETWORK_INTERFACE_WIRELESS, &net), 0);
        EXPECT_EQ(net.type, 1u);
        EXPECT_STREQ(net.ip, "192.168.1.10");
        EXPECT_STREQ(net.mac, "00:11:22:33:44:55");
        // The reserved field comes back empty over the 'x' fill, so the network structure is also
        // cleared before it is filled.
        EXPECT_STREQ(net.reserved2, "");

        // Once the printer is gone the cache answers, except for the network.
        sim.down();
        auto cached = filledWith<tavrel_printer_info_s>('y');
        // The wrapper's fallback mode lets the cache answer for the unreachable printer. The
        // cached answer carries mark 0, named like TAVREL_MARK_INVALID, while the serial and
        // insertionCaps match the fresh read.
        ASSERT_EQ(tavrel_get_info(ctx, &cached), 0);
        EXPECT_STREQ(cached.name, "Q1");
        EXPECT_EQ(cached.mark, 0u);
        EXPECT_STREQ(cached.markName, tavrel_get_mark_name(TAVREL_MARK_INVALID));
        EXPECT_STREQ(cached.serialNumber, info.serialNumber);
        EXPECT_EQ(cached.insertionCaps, 39u);
        ASSERT_EQ(tavrel_get_info2(ctx, &cached, TAVREL_CACHE_ONLY), 0);
        // REFRESH must reach the printer, so it fails. The output is cleared (name[0] is NUL) and
        // not left holding the earlier cached bytes.
        EXPECT_NE(tavrel_get_info2(ctx, &cached, TAVREL_CACHE_REFRESH), 0);
        EXPECT_EQ(cached.name[0], '\0');

        auto again = filledWith<tavrel_ribbon_s>('y');
        ASSERT_EQ(tavrel_get_ribbon2(ctx, &again, TAVREL_CACHE_ONLY), 0);
        // The cached ribbon matches the fresh read byte for byte, including the cut strings and
        // the zeroed tail.
        EXPECT_EQ(std::memcmp(&again, &ribbon, sizeof ribbon), 0);
        auto cachedCleaning = filledWith<tavrel_cleaning_s>('y');
        ASSERT_EQ(tavrel_get_cleaning(ctx, &cachedCleaning), 0);
        EXPECT_EQ(cachedCleaning.cardCount, 500);
        // The network interface is not answered from the cache, so with the printer gone its read
        // fails.
        EXPECT_LT(tavrel_get_network_interface(ctx, TAVREL_NETWORK_INTERFACE_WIRELESS, &net), 0);

        // The film was never read: a failure leaves the default ribbon.
        auto film = filledWith<tavrel_ribbon_s>('y');
        // Cache-only finds nothing for the never-read film. It returns -1 and leaves a default
        // ribbon: type -1, empty strings and capacity 0.
        EXPECT_EQ(tavrel_get_retransfer_film2(ctx, &film, TAVREL_CACHE_ONLY), -1);
        EXPECT_EQ(film.type, -1);
        EXPECT_STREQ(film.description, "");
        EXPECT_STREQ(film.internalCode, "");
        EXPECT_EQ(film.capacity, 0);
        // A cache mode outside the known values is refused with -1 as well.
        EXPECT_EQ(tavrel_get_retransfer_film2(ctx, &film, static_cast<tavrel_cache_e>(-1)), -1);
    });
}

// Each failure below still returns the structure in the state it was prepared in before the
// exchange, not the caller's fill.
TEST(InfoExports, FailuresLeaveThePreparedStructure)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto context = uriContext(sim);
        tavrel_t* ctx = context->handle();

        // Counters without any key-value pair: the count of the exchange.
        sim.engine().setReply("Rco;clean", "garbage");
        auto cleaning = filledWith<tavrel_cleaning_s>('x');
        // The result is positive and not an error code. The cleaning structure is still all zero,
        // so it was prepared but never filled.
        EXPECT_EQ(tavrel_get_cleaning2(ctx, &cleaning, TAVREL_CACHE_REFRESH), 2);
        // filledWith(0) gives an all-zero reference to compare the cleaning structure with, byte
        // by byte.
        const auto zeroed = filledWith<tavrel_cleaning_s>(0);
        EXPECT_EQ(std::memcmp(&cleaning, &zeroed, sizeof cleaning), 0);

        sim.engine().setReply("Rrt;all", "ERROR CDE");
        auto ribbon = filledWith<tavrel_ribbon_s>('x');
        // The printer's error reply comes back as TAVREL_RC_PRINTER_EREPLY even in fallback mode,
        // and the ribbon keeps its default values.
        EXPECT_EQ(tavrel_get_ribbon2(ctx, &ribbon, TAVREL_CACHE_FALLBACK), TAVREL_RC_PRINTER_EREPLY);
        EXPECT_EQ(ribbon.type, -1);
        EXPECT_STREQ(ribbon.description, "");
        EXPECT_EQ(ribbon.batchNumber, 0u);

        // Wired interface without its flag.
        auto net = filledWith<tavrel_network_interface_s>('x');
        // A disabled interface still clears the output: type 0 and an empty ip replace the 'x'
        // fill.
        EXPECT_EQ(tavrel_get_network_interface(ctx, TAVREL_NETWORK_INTERFACE_WIRED, &net), TAVREL_RC_EDISABLED);
        EXPECT_EQ(net.type, 0u);
        EXPECT_STREQ(net.ip, "");
    });
}

TEST(InfoExports, UnknownMarkIsNamedLikeMarkZero)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto context = uriContext(sim);
        // The cast holds because uriContext builds its transport from a "?type=tavrel" uri through
        // TavConnectionIo::build.
        auto* transport = static_cast<TavConnectionIo*>(context->connection()->io());
        // Forces a mark value outside the named marks while keeping a known model.
        transport->ioSetMarkModel(static_cast<tavrel_mark_e>(99), TAVREL_MODEL_TAVREL_NORVANE_2);
        tavrel_printer_info_s info;
        ASSERT_EQ(tavrel_get_info2(context->handle(), &info, TAVREL_CACHE_REFRESH), 0);
        // The unknown mark is reported as it stands, and only its name falls back to the one for
        // TAVREL_MARK_INVALID.
        EXPECT_EQ(info.mark, 99u);
        EXPECT_STREQ(info.markName, tavrel_get_mark_name(TAVREL_MARK_INVALID));
    });
}

namespace {

/// A transport that cannot be opened.
class ClosedIo : public tavrel::TavIpConnectionIo {
public:
    using TavIpConnectionIo::TavIpConnectionIo;
    // Every attempt to open this transport fails, and it always reports itself closed, so no
    // exchange can ever reach the simulator.
    bool ioOpen() override { return false; }
    bool ioIsOpen() const override { return false; }
};

} // namespace

// Opening the context succeeds even though the transport never opens. The network read then fails
// with -1 and leaves net untouched (ip keeps its 'x'), unlike the disabled case, which clears the
// structure.
TEST(InfoExports, NetworkInterfaceNeedsAnOpenPrinter)
{
    TavPrinterSimulator sim;
    auto context = std::make_unique<Context>();
    ASSERT_TRUE(context->_open(TavConnection::build(std::make_unique<ClosedIo>(sim.uri("?type=tavrel")))));
    auto net = filledWith<tavrel_network_interface_s>('x');
    EXPECT_EQ(tavrel_get_network_interface(context->handle(), TAVREL_NETWORK_INTERFACE_WIRED, &net), -1);
    EXPECT_EQ(net.ip[0], 'x');
}
