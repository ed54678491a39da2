// The main-family information reads against the simulated printer, in a
// private root (the cache writes below /etc/printers and /opt): the printer
// description and its options, tray masks by model, the cache modes on a
// queue-named and on a URI handle, the cleaning counters and the older
// printers' commands, the network interface gates, ribbon and film replies.
#include "src/com/TavConnection.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Cache.h"
#include "src/com/HardwareStatus.h"
#include "src/com/PrinterInfo.h"
#include "src/com/io/TavIpConnectionIo.h"
#include "src/print/ScanSession.h"
#include "support/ScanSessionDouble.h"
#include "support/LogCapture.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tavrel;
using tavsim::TavPrinterEngine;
using tavsim::TavPrinterSimulator;

namespace {

/// A TCP transport that names its printer like a print queue, so that the
/// printer gets a configuration folder and a cache.
class QueueIo : public TavIpConnectionIo {
public:
    // Only the transport's name differs from the base: the URI still selects the simulated
    // printer, while `name()` returns the queue name, so `getInfo` reports "Q1" as the name and
    // the cache is kept under "Q1" instead of under the URI.
    QueueIo(const std::string& uri, std::string queue) : TavIpConnectionIo(uri), _queue(std::move(queue)) {}
    std::string name() override { return _queue; }

private:
    std::string _queue;
};

// Builds the transport from the simulator's URI with "?type=tavrel" and the query appended, so any
// query passed in must begin with "&". A failed open is only recorded as a failed expectation, and
// the connection is returned either way.
std::unique_ptr<TavConnection> openUri(TavPrinterSimulator& sim, const std::string& query = "")
{
    std::unique_ptr<TavConnection> c(TavConnection::build(TavConnectionIo::build(sim.uri("?type=tavrel" + query))));
    EXPECT_TRUE(c && c->open());
    return c;
}

/// Model 35 belongs to the brand whose root is /opt/tavrel.
std::unique_ptr<TavConnection> openQueue(TavPrinterSimulator& sim, const std::string& queue = "Q1",
                                         const std::string& query = "&modelId=35")
{
    // Same steps as `openUri`, but over a `QueueIo`, so the handle has a queue name and its reads
    // are cached. The default query picks model 35.
    std::unique_ptr<TavConnection> c(
        TavConnection::build(std::make_unique<QueueIo>(sim.uri("?type=tavrel" + query), queue)));
    EXPECT_TRUE(c && c->open());
    return c;
}

// The flag number is an index into `kFlagPositions`, which gives the status word and the bit to
// set or clear in the simulator. It must be a valid, non-negative index into that table.
void setFlag(TavPrinterEngine& printer, int flag, bool on = true)
{
    const FlagPosition at = kFlagPositions[static_cast<std::size_t>(flag)];
    printer.setBit(static_cast<tavsim::Word>(at.word), at.bit, on);
}

/// Once the printer has answered `command`, another client holds its session:
/// the connection's next command fails at once (the session is no longer ours).
void stealSessionAfter(TavPrinterEngine& printer, const std::string& command)
{
    // The handler returns `nullopt`, so the engine still gives its normal reply to `command`
    // itself. It only moves the session to 4321 after that, so it is the following command that
    // fails. For example, with "Rsn", the serial number still arrives but the next read fails with
    // `TAVREL_RC_SESSION_EBUSY`.
    printer.setHandler([command](TavPrinterEngine& engine, const std::string& cmd) -> std::optional<std::string> {
        if (cmd == command)
            engine.setSession(4321);
        return std::nullopt;
    });
}

// The handler is removed first so that nothing steals the session again, and then session 0 lets
// the connection take the printer back.
void giveSessionBack(TavPrinterEngine& printer)
{
    printer.setHandler(nullptr);
    printer.setSession(0);
}

void letStatusAge()
{
    // Sleeps for the freshness window plus a 20 ms margin, so the connection treats its last
    // status as stale and reads it again. Without this pause, a flag changed on the simulator
    // could go unseen while the connection reuses the status it already has.
    std::this_thread::sleep_for(std::chrono::milliseconds(TavConnectionIo::kStatusFreshMs + 20));
}

// The scanner that `ScanSession` builds in these tests is a double. Its "SC1" is what `getInfo`
// returns as `scannerFwVersion`.
ScanSession* buildTestScanner(Connection*)
{
    return new tavtest::ScanSessionDouble("SC1");
}

/// Commands sent since the last call (session commands left out).
class CommandLog {
public:
    // Calling `take()` here marks the commands sent so far as already seen. Only commands sent
    // after the log is created are returned by later calls.
    explicit CommandLog(TavPrinterEngine& printer) : _printer(printer) { take(); }
    std::vector<std::string> take()
    {
        // `take()` copies the engine's whole command list and returns the part after the `_seen`
        // mark. This relies on the list only ever growing, so that `_seen` never goes past its
        // end.
        const std::vector<std::string> all = _printer.commands();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(_seen), all.end());
        _seen = all.size();
        return fresh;
    }
    // Returns how much the engine's exchange count has grown since the last call. The first call
    // measures from zero, because `_count` does not start from the count at construction.
    std::size_t exchanges()
    {
        const std::size_t n = _printer.count() - _count;
        _count = _printer.count();
        return n;
    }

private:
    // Fields: `_seen` is the number of commands already handed out by `take()`, and `_count` is
    // the engine's exchange count at the last `exchanges()` call.
    TavPrinterEngine& _printer;
    std::size_t _seen = 0;
    std::size_t _count = 0;
};

using Commands = std::vector<std::string>;

} // namespace

TEST(TavConnectionInfo, DescriptionFromThePrinterIsCached)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        // Based on the mapping in `EachStatusFlagSetsItsOption`, these four flags turn on Wi-Fi,
        // Ethernet, flip and LCD. The LCD flag is also what adds the two "Clcd;" commands at the
        // end of the sequence.
        for (int flag : {8, 9, 11, 22})
            setFlag(sim.engine(), flag);
        auto connection = openQueue(sim);
        // The log is created after `open`, so only the commands that `getInfo` sends are compared
        // below.
        CommandLog log(sim.engine());

        PrinterInfo info;
        // Pre-filled to show that a refresh overwrites the caller's fields rather than keeping
        // them.
        info.serialNumber = "stale";
        ASSERT_EQ(connection->getInfo(&info, TAVREL_CACHE_REFRESH), 0);
        // Five description reads, in a fixed order, followed by the two LCD reads. Setting the LCD
        // flag is what adds the last two commands.
        EXPECT_EQ(log.take(), (Commands{"Rtp;d", "Rfv", "Rsn", "Rkn", "Rzp", "Clcd;Rfv", "Clcd;Rbmp"}));
        EXPECT_EQ(info.name, "Q1");
        EXPECT_EQ(info.type, TAVREL_TYPE_TAVREL);
        // The mark is taken from the connection itself rather than from any reply.
        EXPECT_EQ(info.mark, connection->mark());
        EXPECT_EQ(static_cast<int>(info.model), 35);
        EXPECT_EQ(info.modelId, 35u);
        EXPECT_EQ(info.firmwareVersion, "F1.2.3");
        EXPECT_EQ(info.serialNumber, "SN0042");
        EXPECT_EQ(info.printHeadKitNumber, "KN7");
        EXPECT_EQ(info.zone, "EU");
        EXPECT_EQ(info.lcdFwVersion, "L1.0");
        EXPECT_EQ(info.lcdGraphVersion, "G2.0");
        EXPECT_TRUE(info.hasWifi && info.hasEthernet && info.hasFlip && info.hasLcd);
        EXPECT_FALSE(info.hasScanner || info.hasMagEnc || info.hasLock);
        // Model 35's tray masks are the same as model 7's row in `TrayMasksByModel`.
        EXPECT_EQ(info.insertionCaps, 39u);
        EXPECT_EQ(info.ejectionCaps, 9u);
        EXPECT_EQ(info.rejectionCaps, 9u);

        PrinterInfo cached;
        // A separate `Cache` with the queue name and the brand reads the copy back from disk under
        // the private root, which shows that the refresh stored it there.
        ASSERT_TRUE(Cache("Q1", Brand(Brand::OST)).get(&cached));
        EXPECT_EQ(cached.serialNumber, "SN0042");
        EXPECT_EQ(cached.lcdGraphVersion, "G2.0");
        EXPECT_EQ(cached.insertionCaps, 39u);
    });
}

TEST(TavConnectionInfo, EachStatusFlagSetsItsOption)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        // A URI handle keeps no cache, so every refresh here reads only the live status.
        auto connection = openUri(sim, "&modelId=35");
        using Field = bool PrinterInfo::*;
        struct Case {
            int flag;
            // `on` lists the options this flag must turn on. Flag 25 is the only case that turns
            // on two options: the magnetic encoder and its JIS variant.
            std::vector<Field> on;
        } cases[] = {
            {11, {&PrinterInfo::hasFlip}},
            {9, {&PrinterInfo::hasEthernet}},
            {8, {&PrinterInfo::hasWifi}},
            {43, {&PrinterInfo::hasLaminator}},
            {46, {&PrinterInfo::hasLaminator2}},
            {14, {&PrinterInfo::hasMagEnc}},
            {25, {&PrinterInfo::hasMagEnc, &PrinterInfo::hasJisMagEnc}},
            {13, {&PrinterInfo::hasContactEnc}},
            {12, {&PrinterInfo::hasContactLessEnc}},
            {22, {&PrinterInfo::hasLcd}},
            {30, {&PrinterInfo::hasDravinet}},
            {23, {&PrinterInfo::hasLock}},
            {38, {&PrinterInfo::hasScanner}},
            {15, {&PrinterInfo::rw2In1Mode}},
        };
        const std::vector<Field> all = {
            &PrinterInfo::hasFlip,       &PrinterInfo::hasEthernet,   &PrinterInfo::hasWifi,
            &PrinterInfo::hasLaminator,  &PrinterInfo::hasLaminator2, &PrinterInfo::hasMagEnc,
            &PrinterInfo::hasJisMagEnc,  &PrinterInfo::hasContactEnc, &PrinterInfo::hasContactLessEnc,
            &PrinterInfo::hasLcd,        &PrinterInfo::hasDravinet,   &PrinterInfo::hasLock,
            &PrinterInfo::hasScanner,    &PrinterInfo::rw2In1Mode,
        };
        for (const Case& c : cases) {
            // All status words are cleared so that only this case's flag is set. Without this, the
            // flags from earlier cases would add up.
            for (int w = 0; w < tavsim::WORD_COUNT; ++w)
                sim.engine().setWord(static_cast<tavsim::Word>(w), 0);
            setFlag(sim.engine(), c.flag);
            // Without this pause, the connection could answer from the status it read for the
            // previous case.
            letStatusAge();
            PrinterInfo info;
            ASSERT_EQ(connection->getInfo(&info, TAVREL_CACHE_REFRESH), 0) << c.flag;
            for (Field f : all) {
                // An option is expected to be on only if it is listed for this case. Every other
                // option in `all` must read false, so a flag that also switched on a neighbouring
                // option would fail here.
                const bool expected = std::find(c.on.begin(), c.on.end(), f) != c.on.end();
                EXPECT_EQ(info.*f, expected) << "flag " << c.flag;
            }
        }
    });
}

TEST(TavConnectionInfo, TrayMasksByModel)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        struct Case {
            int model;
            uint32_t in, out, reject;
        } cases[] = {
            {3, 37, 137, 137}, {4, 61, 137, 137}, {7, 39, 9, 9},   {15, 38, 9, 9},   {17, 55, 45, 13},
            {49, 55, 45, 13},  {50, 55, 45, 13},  {45, 87, 13, 13}, {46, 87, 13, 13}, {20, 0, 0, 0},
        };
        // A new connection is opened per model on the same simulator, because the model comes only
        // from the URI query. Model 20 reports empty masks on all three trays.
        for (const Case& c : cases) {
            auto connection = openUri(sim, "&modelId=" + std::to_string(c.model));
            PrinterInfo info;
            ASSERT_EQ(connection->getInfo(&info, TAVREL_CACHE_REFRESH), 0) << c.model;
            EXPECT_EQ(info.insertionCaps, c.in) << c.model;
            EXPECT_EQ(info.ejectionCaps, c.out) << c.model;
            EXPECT_EQ(info.rejectionCaps, c.reject) << c.model;
        }
    });
}

TEST(TavConnectionInfo, FailedCommandEndsTheSequenceButNotTheScannerRead)
{
    tavtest::inPrivateRoot([] {
        // Installs the scanner double for this test only. It is reset at the end of the test.
        ScanSession::setBuilder(&buildTestScanner);
        TavPrinterSimulator sim;
        // Flag 22 turns on the LCD and flag 38 turns on the scanner, so the sequence would include
        // the LCD reads and the scanner read.
        setFlag(sim.engine(), 22);
        setFlag(sim.engine(), 38);
        stealSessionAfter(sim.engine(), "Rsn");
        auto connection = openUri(sim, "&modelId=35");
        CommandLog log(sim.engine());
        PrinterInfo info;
        // After "Rsn" the session is taken, so "Rkn" is refused and the printer reads stop there
        // with `TAVREL_RC_SESSION_EBUSY`.
        EXPECT_EQ(connection->getInfo(&info, TAVREL_CACHE_REFRESH), TAVREL_RC_SESSION_EBUSY);
        EXPECT_EQ(log.take(), (Commands{"Rtp;d", "Rfv", "Rsn"}));
        // Fields read before the failure keep their values, while later fields stay empty. The
        // scanner version comes from the scanner session, and the tray masks come from the model,
        // so both are still filled in.
        EXPECT_EQ(info.serialNumber, "SN0042");
        EXPECT_TRUE(info.printHeadKitNumber.empty());
        EXPECT_TRUE(info.zone.empty());
        EXPECT_TRUE(info.lcdFwVersion.empty());
        EXPECT_EQ(info.scannerFwVersion, "SC1");
        EXPECT_EQ(info.insertionCaps, 39u);

        // An error text is a text like any other.
        giveSessionBack(sim.engine());
        // Replies that start with "ERROR" are stored as text, and an unreadable reply to "Rtp;d"
        // leaves the model ID at 0. In both cases `getInfo` still succeeds.
        sim.engine().setReply("Rsn", "ERROR CDE");
        sim.engine().setReply("Rtp;d", "x");
        ASSERT_EQ(connection->getInfo(&info, TAVREL_CACHE_REFRESH), 0);
        EXPECT_EQ(info.firmwareVersion, "F1.2.3");
        EXPECT_EQ(info.serialNumber, "ERROR CDE");
        EXPECT_EQ(info.modelId, 0u);
        // The LCD reads still run after the odd replies, because no command failed.
        EXPECT_EQ(info.lcdGraphVersion, "G2.0");
        ScanSession::setBuilder(nullptr);
    });
}

TEST(TavConnectionInfo, CacheModesOnAQueueHandle)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto connection = openQueue(sim);
        CommandLog log(sim.engine());
        PrinterInfo info;

        // Nothing cached yet; bad modes.
        EXPECT_EQ(connection->getInfo(&info, TAVREL_CACHE_ONLY), -1);
        EXPECT_EQ(connection->getInfo(&info, static_cast<tavrel_cache_e>(3)), -1);
        EXPECT_EQ(connection->getInfo(&info, static_cast<tavrel_cache_e>(-1)), -1);
        EXPECT_EQ(connection->getInfo(nullptr, TAVREL_CACHE_REFRESH), -1);
        // None of the rejected calls reaches the printer.
        EXPECT_EQ(log.exchanges(), 0u);

        ASSERT_EQ(connection->getInfo(&info, TAVREL_CACHE_REFRESH), 0);
        sim.down();
        // The live error is kept so it can be compared with the cleaning fallback further down.
        const int offline = connection->getInfo(&info, TAVREL_CACHE_REFRESH);
        EXPECT_LT(offline, 0);

        // Mode 1: the cached fields; name and type from the connection, the
        // mark never read.
        info = PrinterInfo();
        // Set to 7 to show that the fallback path writes `TAVREL_MARK_INVALID` into the mark
        // rather than leaving it as it was.
        info.mark = static_cast<tavrel_mark_e>(7);
        ASSERT_EQ(connection->getInfo(&info, TAVREL_CACHE_FALLBACK), 0);
        EXPECT_EQ(info.name, "Q1");
        EXPECT_EQ(info.type, TAVREL_TYPE_TAVREL);
        EXPECT_EQ(info.mark, TAVREL_MARK_INVALID);
        EXPECT_EQ(info.serialNumber, "SN0042");
        EXPECT_EQ(info.insertionCaps, 39u);

        PrinterInfo only;
        ASSERT_EQ(connection->getInfo(&only, TAVREL_CACHE_ONLY), 0);
        // While offline, `TAVREL_CACHE_ONLY` returns exactly the same content as
        // `TAVREL_CACHE_FALLBACK`.
        EXPECT_EQ(only, info);

        // Each kind has its own section.
        CleaningInfo cleaning;
        // Cleaning data has no cached copy yet. So `TAVREL_CACHE_ONLY` returns -1, and
        // `TAVREL_CACHE_FALLBACK` passes through the same live error that the offline refresh
        // returned.
        EXPECT_EQ(connection->getCleaningInfo(&cleaning, TAVREL_CACHE_ONLY), -1);
        EXPECT_EQ(connection->getCleaningInfo(&cleaning, TAVREL_CACHE_FALLBACK), offline);
        sim.up();
        // With the printer back, the fallback mode reads live data and stores it, ready for the
        // offline reads below.
        ASSERT_EQ(connection->getCleaningInfo(&cleaning, TAVREL_CACHE_FALLBACK), 0);
        ColorRibbonInfo ribbon;
        ASSERT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_REFRESH), 0);
        sim.down();
        CleaningInfo cachedCleaning;
        ASSERT_EQ(connection->getCleaningInfo(&cachedCleaning, TAVREL_CACHE_FALLBACK), 0);
        EXPECT_EQ(cachedCleaning, cleaning);
        ColorRibbonInfo cachedRibbon;
        ASSERT_EQ(connection->getRibbonInfo(&cachedRibbon, TAVREL_CACHE_FALLBACK), 0);
        EXPECT_EQ(cachedRibbon, ribbon);
        // Film has its own cache section, separate from the ribbon's, so nothing is cached for it
        // yet. After the failed call, the film object reads a type of -1.
        RetransferFilmInfo film;
        EXPECT_EQ(connection->getRibbonInfo(&film, TAVREL_CACHE_ONLY), -1);
        EXPECT_EQ(film.type, -1);
    });
}

TEST(TavConnectionInfo, CacheModesOnAUriHandle)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto connection = openUri(sim, "&modelId=35");
        PrinterInfo info;
        ASSERT_EQ(connection->getInfo(&info, TAVREL_CACHE_REFRESH), 0);
        // Without a queue name, the handle's name is the full URI it was opened with.
        EXPECT_EQ(info.name, sim.uri("?type=tavrel&modelId=35"));
        ColorRibbonInfo ribbon;
        ASSERT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_FALLBACK), 0);
        // On a URI handle, `TAVREL_CACHE_FALLBACK` works while the printer is online, but nothing
        // is stored. So `TAVREL_CACHE_ONLY` fails even right after a refresh.
        EXPECT_EQ(connection->getInfo(&info, TAVREL_CACHE_ONLY), -1);
        sim.down();
        EXPECT_LT(connection->getInfo(&info, TAVREL_CACHE_FALLBACK), 0);
        EXPECT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_ONLY), -1);
        // No cache folder is created for a URI handle.
        EXPECT_TRUE(std::filesystem::is_empty("/etc/printers"));
    });
}

TEST(TavConnectionInfo, CleaningCounters)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        // While flag 68 is set, the test expects `printHeadUnderWarranty` to be false. After the
        // flag is cleared, it expects true.
        setFlag(sim.engine(), 68);
        auto connection = openUri(sim, "&modelId=35");
        CommandLog log(sim.engine());
        CleaningInfo info;
        ASSERT_EQ(connection->getCleaningInfo(&info, TAVREL_CACHE_REFRESH), 0);
        // Two key/value replies give all of the counters.
        EXPECT_EQ(log.take(), (Commands{"Rco;clean", "Rco;card"}));
        EXPECT_EQ(info, (CleaningInfo{1200, 500, 300, 800, 700, 4, 1, false, 1000, 1500}));

        setFlag(sim.engine(), 68, false);
        letStatusAge();
        ASSERT_EQ(connection->getCleaningInfo(&info, TAVREL_CACHE_REFRESH), 0);
        EXPECT_TRUE(info.printHeadUnderWarranty);

        // Counters wrap in 32 bits; missing keys read as 0.
        sim.engine().setReply("Rco;card", "inserted_head: 4294967295");
        sim.engine().setReply("Rco;clean", "last_periodic: 2147483648\nadvised 1");
        ASSERT_EQ(connection->getCleaningInfo(&info, TAVREL_CACHE_REFRESH), 0);
        EXPECT_EQ(info.totalCardCount, -1);
        EXPECT_EQ(info.cardCountAtLastCleaning, 2147483647);
        EXPECT_EQ(info.cardCount, static_cast<int32_t>(0x80000000u));
        EXPECT_EQ(info.cardCountBeforeWarrantyLost, -1);

        // A reply without any pair: the exchange's count, nothing filled.
        sim.engine().setReply("Rco;card", "garbage");
        info.cardCount = 5;
        EXPECT_EQ(connection->getCleaningInfo(&info, TAVREL_CACHE_REFRESH), 2);
        EXPECT_EQ(info, CleaningInfo());
        // An unknown mode value is refused with -1.
        EXPECT_EQ(connection->getCleaningInfo(&info, static_cast<tavrel_cache_e>(7)), -1);
    });
}

TEST(TavConnectionInfo, CleaningCountersOfOlderPrinters)
{
    tavtest::inPrivateRoot([] {
        tavtest::LogCapture capture(TAVREL_LOG_ERROR);
        TavPrinterSimulator sim;
        // When "Rco;clean" is refused, the connection switches to the older printers' commands.
        // "Rco;card" is still sent first.
        sim.engine().setReply("Rco;clean", "ERROR CDE");

        // Model 35 has the counters.
        auto connection = openUri(sim, "&modelId=35");
        CommandLog log(sim.engine());
        CleaningInfo info;
        ASSERT_EQ(connection->getCleaningInfo(&info, TAVREL_CACHE_REFRESH), 0);
        // The fallback reads two counters, then the printer description. For model 35 it then
        // issues four more counter commands, which model 20 does not get.
        EXPECT_EQ(log.take(), (Commands{"Rco;clean", "Rco;card", "Rco;c", "Rco;n", "Rtp;d", "Rfv", "Rsn", "Rkn",
                                        "Rzp", "Rco;clp", "Rco;s;1", "Rco;r", "Rco;cnac"}));
        EXPECT_EQ(info, (CleaningInfo{900, 300, 250, 750, 600, 3, 2, true, 1000, 1500}));

        // A model without them: two counters only.
        auto older = openUri(sim, "&modelId=20");
        log.take();
        CleaningInfo partial;
        ASSERT_EQ(older->getCleaningInfo(&partial, TAVREL_CACHE_REFRESH), 0);
        EXPECT_EQ(log.take(), (Commands{"Rco;clean", "Rco;card", "Rco;c", "Rco;n", "Rtp;d", "Rfv", "Rsn", "Rkn",
                                        "Rzp"}));
        // Model 20 fills only two counters. Everything else is left at zero.
        EXPECT_EQ(partial, (CleaningInfo{900, 0, 0, 0, 0, 3, 0, false, 0, 0}));

        // Replies that do not match: logged, the fields stay.
        capture.lines();
        sim.engine().setReply("Rco;s;1", "1000-1500");
        ASSERT_EQ(connection->getCleaningInfo(&info, TAVREL_CACHE_REFRESH), 0);
        // Based on the expected values, a reply of "1000-1500" leaves five fields at zero while
        // the other fields keep their values. An error line is logged.
        EXPECT_EQ(info, (CleaningInfo{900, 0, 250, 0, 0, 3, 2, true, 0, 0}));
        // Two numbers separated by a space, followed by trailing spaces, are accepted and fill the
        // last two fields. A reply of "16x" is rejected and logged.
        sim.engine().setReply("Rco;s;1", "1000 1500  ");
        sim.engine().setReply("Rco;r", "16x");
        ASSERT_EQ(connection->getCleaningInfo(&info, TAVREL_CACHE_REFRESH), 0);
        EXPECT_EQ(info, (CleaningInfo{900, 0, 250, 0, 0, 3, 2, true, 1000, 1500}));
        // Each logged line starts with its level, 3, followed by "|", then the message with the
        // rejected reply at the end.
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"3|Error while processing cleaning info. 1000-1500",
                                                             "3|Error while getting processing card count info. 16x"}));

        // The last command's failure is the result.
        stealSessionAfter(sim.engine(), "Rco;r");
        EXPECT_EQ(connection->getCleaningInfo(&info, TAVREL_CACHE_REFRESH), TAVREL_RC_SESSION_EBUSY);
        EXPECT_EQ(info.advancedCleaningCount, 0);
    });
}

TEST(TavConnectionInfo, NetworkInterfaceGates)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto connection = openUri(sim, "&modelId=35");
        struct Case {
            std::vector<int> flags;
            tavrel_network_interface_type_e kind;
            int rc;
        } cases[] = {
            {{}, TAVREL_NETWORK_INTERFACE_WIRED, TAVREL_RC_EDISABLED},
            {{9}, TAVREL_NETWORK_INTERFACE_WIRED, 0},
            {{9, 31}, TAVREL_NETWORK_INTERFACE_WIRELESS, TAVREL_RC_EUNSUPPORTED},
            {{8, 9}, TAVREL_NETWORK_INTERFACE_WIRELESS, TAVREL_RC_EDISABLED},
            {{8, 31}, TAVREL_NETWORK_INTERFACE_WIRELESS, TAVREL_RC_EDISABLED},
            {{8, 9, 31}, TAVREL_NETWORK_INTERFACE_WIRELESS, 0},
            {{8, 9, 31}, static_cast<tavrel_network_interface_type_e>(2), TAVREL_RC_EUNSUPPORTED},
        };
        CommandLog log(sim.engine());
        for (const Case& c : cases) {
            // Clears the previous case's flags before this case's flags are set.
            sim.engine().setWord(tavsim::CFG, 0);
            for (int flag : c.flags)
                setFlag(sim.engine(), flag);
            letStatusAge();
            log.take();
            NetworkInterfaceInfo info;
            // Pre-filled so that a refused case can show the output is reset to its default.
            info.ip = "stale";
            EXPECT_EQ(connection->getNetworkInterfaceInfo(&info, c.kind), c.rc) << c.kind;
            if (c.rc == 0) {
                // Five reads, in this order, for either interface kind.
                EXPECT_EQ(log.take(), (Commands{"Rip", "Renm", "Regw", "Rmip", "Rmac"}));
                EXPECT_EQ(info.type, c.kind);
                EXPECT_EQ(info.ip, "192.168.1.10");
                EXPECT_EQ(info.mask, "255.255.255.0");
                EXPECT_EQ(info.gateway, "192.168.1.1");
                EXPECT_EQ(info.mip, "0.0.0.0");
                EXPECT_EQ(info.mac, "00:11:22:33:44:55");
                EXPECT_TRUE(info.reserved1.empty() && info.reserved2.empty() && info.reserved3.empty());
            } else {
                // A refused interface sends no command at all.
                EXPECT_TRUE(log.take().empty());
                EXPECT_EQ(info, NetworkInterfaceInfo());
            }
        }
        // A null output is refused with -1.
        EXPECT_EQ(connection->getNetworkInterfaceInfo(nullptr, TAVREL_NETWORK_INTERFACE_WIRED), -1);

        // A failing command stops the reads.
        sim.engine().setWord(tavsim::CFG, 0);
        setFlag(sim.engine(), 9);
        letStatusAge();
        // "Renm" is still answered, so the mask is filled. The gateway read that follows fails,
        // and no later read is tried.
        stealSessionAfter(sim.engine(), "Renm");
        log.take();
        NetworkInterfaceInfo info;
        EXPECT_EQ(connection->getNetworkInterfaceInfo(&info, TAVREL_NETWORK_INTERFACE_WIRED),
                  TAVREL_RC_SESSION_EBUSY);
        EXPECT_EQ(log.take(), (Commands{"Rip", "Renm"}));
        EXPECT_EQ(info.mask, "255.255.255.0");
        EXPECT_TRUE(info.gateway.empty());
        EXPECT_TRUE(info.mac.empty());
    });
}

// Status blocks that the connection refuses (session management off, so
// that commands still go through): every status read fails.
TEST(TavConnectionInfo, FailedStatusRead)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        setFlag(sim.engine(), 9);
        auto connection = openUri(sim, "&modelId=35");
        // With session management off, commands go through even though the status blocks are
        // refused.
        connection->io()->ioSetSessionManagementOn(false);
        // Every command gets the refused status block back, so no status read can succeed.
        tavsim::Step refused;
        refused.block = tavsim::blocks::firstByte(17);
        sim.engine().setStep(TavPrinterEngine::kAll, refused);
        letStatusAge();
        CommandLog log(sim.engine());

        NetworkInterfaceInfo net;
        net.ip = "stale";
        // The wired interface cannot be confirmed from the status. The call still returns 0, but
        // it sends nothing and leaves an empty result.
        EXPECT_EQ(connection->getNetworkInterfaceInfo(&net, TAVREL_NETWORK_INTERFACE_WIRED), 0);
        EXPECT_EQ(net, NetworkInterfaceInfo());

        PrinterInfo info;
        EXPECT_EQ(connection->getInfo(&info, TAVREL_CACHE_REFRESH), -1);
        EXPECT_EQ(info.mark, TAVREL_MARK_INVALID);
        EXPECT_EQ(info.model, TAVREL_MODEL_INVALID);
        EXPECT_FALSE(info.hasEthernet);
        EXPECT_EQ(info.insertionCaps, 0u);
        // `getInfo` fails on the status before sending any command.
        EXPECT_TRUE(log.take().empty());

        // The cleaning counters are read, but the read fails with the status.
        CleaningInfo cleaning;
        EXPECT_LT(connection->getCleaningInfo(&cleaning, TAVREL_CACHE_REFRESH), 0);
        EXPECT_EQ(log.take(), (Commands{"Rco;clean", "Rco;card"}));
        // The counters come from the two replies. The failed status read afterwards still makes
        // the call return an error, and the warranty stays false.
        EXPECT_EQ(cleaning.totalCardCount, 1200) << "filled, though the read failed";
        EXPECT_FALSE(cleaning.printHeadUnderWarranty);
    });
}

TEST(TavConnectionInfo, RibbonAndFilm)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto connection = openUri(sim, "&modelId=35");
        CommandLog log(sim.engine());

        ColorRibbonInfo ribbon;
        ASSERT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_REFRESH), 0);
        // One command returns every color ribbon field.
        EXPECT_EQ(log.take(), Commands{"Rrt;all"});
        EXPECT_EQ(ribbon.description, "YMCKO ribbon");
        EXPECT_EQ(ribbon.zone, "EU");
        EXPECT_EQ(ribbon.type, 0);
        EXPECT_EQ(ribbon.capacity, 300);
        EXPECT_EQ(ribbon.remaining, 120);
        EXPECT_EQ(ribbon.progress, 40);
        EXPECT_EQ(ribbon.productCode, "R1");
        EXPECT_EQ(ribbon.batchNumber, 77u);
        EXPECT_EQ(ribbon.buildAt, "1970-01-02T00:00:00 GMT");
        EXPECT_EQ(ribbon.serialNumber, "RS1");
        EXPECT_EQ(ribbon.internalCode, "M3");

        // No progress in the film's reply: asked for on its own.
        RetransferFilmInfo film;
        ASSERT_EQ(connection->getRibbonInfo(&film, TAVREL_CACHE_REFRESH), 0);
        // The film reply has no progress value, so "Rrt;progress" is sent separately, and its
        // answer gives the 55.
        EXPECT_EQ(log.take(), (Commands{"Rct;all", "Rrt;progress"}));
        EXPECT_EQ(film.type, 2000);
        EXPECT_EQ(film.progress, 55);
        EXPECT_EQ(film.buildAt, "1970-01-01T00:00:00 GMT");
    });
}

TEST(TavConnectionInfo, RibbonReplyVariants)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto connection = openUri(sim, "&modelId=35");
        struct Case {
            const char* reply;
            int rc;
            int type, capacity, progress;
            const char* buildAt;
        } cases[] = {
            {"qty: 3a0\ndate: 12x\nprogress: 4", 0, -1, 0, 4, ""},
            {"type: 1\nqty:\ndate:\nprogress: x", 0, 1, 0, 55, ""},
            {"type: 4294967296\ndate: 99999999999999999999\nprogress: 7", 0, -1, 0, 7, ""},
            {"type: 4294967295\ndate: 253402300800\nprogress: 7", 0, -1, 0, 7, ""},
            {"date: 253402300799\nprogress: 7", 0, -1, 0, 7, "9999-12-31T23:59:59 GMT"},
            {"a\nb", TAVREL_RC_PRINTER_EREPLY, -1, 0, 0, ""},
            {"ERROR CDE\nx: 1", TAVREL_RC_PRINTER_EREPLY, -1, 0, 0, ""},
            {"ymcko", 0, 0, 0, 0, ""}, // a single word is a Vostral printer's ribbon name
            {"nonsense", -1, -1, 0, 0, ""},
        };
        for (const Case& c : cases) {
            sim.engine().setReply("Rrt;all", c.reply);
            ColorRibbonInfo ribbon;
            EXPECT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_REFRESH), c.rc) << c.reply;
            // The fields are checked only for cases expected to succeed.
            if (c.rc != 0)
                continue;
            EXPECT_EQ(ribbon.type, c.type) << c.reply;
            EXPECT_EQ(ribbon.capacity, c.capacity) << c.reply;
            EXPECT_EQ(ribbon.progress, c.progress) << c.reply;
            EXPECT_EQ(ribbon.buildAt, c.buildAt) << c.reply;
        }
        // A negative progress is rejected, and the separate progress read fails too. The result is
        // still 0, with a progress of 0.
        sim.engine().setReply("Rrt;progress", "ERROR CDE");
        sim.engine().setReply("Rrt;all", "type: 1\nprogress: -3");
        ColorRibbonInfo ribbon;
        ASSERT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_REFRESH), 0);
        EXPECT_EQ(ribbon.progress, 0);
    });
}

TEST(TavConnectionInfo, RefusedRibbonEmptiesItsCachedCopy)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto connection = openQueue(sim);
        ColorRibbonInfo ribbon;
        RetransferFilmInfo film;
        ASSERT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_REFRESH), 0);
        ASSERT_EQ(connection->getRibbonInfo(&film, TAVREL_CACHE_REFRESH), 0);

        // A refused ribbon reply returns `TAVREL_RC_PRINTER_EREPLY`, even in fallback mode. It
        // empties the output and removes the cached ribbon, while the film section is left
        // untouched.
        sim.engine().setReply("Rrt;all", "ERROR CDE");
        EXPECT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_FALLBACK), TAVREL_RC_PRINTER_EREPLY);
        EXPECT_EQ(ribbon, ColorRibbonInfo());
        EXPECT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_ONLY), -1);
        EXPECT_EQ(connection->getRibbonInfo(&film, TAVREL_CACHE_ONLY), 0);
        EXPECT_EQ(film.type, 2000);

        // Any other failure keeps the cached copy for mode 1.
        ASSERT_EQ(connection->getRibbonInfo(&film, TAVREL_CACHE_REFRESH), 0);
        // A failure that is not a refused reply, here an offline printer, leaves the cached film
        // in place, so fallback returns that copy.
        sim.down();
        RetransferFilmInfo cached;
        EXPECT_EQ(connection->getRibbonInfo(&cached, TAVREL_CACHE_FALLBACK), 0);
        EXPECT_EQ(cached, film);
    });
}

TEST(TavConnectionInfo, VostralRibbonName)
{
    tavtest::inPrivateRoot([] {
        TavPrinterSimulator sim;
        auto connection = openUri(sim, "&modelId=48");
        CommandLog log(sim.engine());
        ColorRibbonInfo ribbon;
        ASSERT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_REFRESH), 0);
        // Model 48 reads its ribbon with "Rr;a". The result is the default ribbon with only its
        // type set to 0. A name it does not know makes the call return -1.
        EXPECT_EQ(log.take(), Commands{"Rr;a"});
        ColorRibbonInfo expected;
        expected.type = 0;
        EXPECT_EQ(ribbon, expected);
        sim.engine().setReply("Rr;a", "unknown ribbon");
        EXPECT_EQ(connection->getRibbonInfo(&ribbon, TAVREL_CACHE_REFRESH), -1);
    });
}
