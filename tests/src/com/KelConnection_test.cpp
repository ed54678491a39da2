// The second family's connection and protocol against the simulated printer.
#include "src/com/KelConnection.h"

#include "peers/kel/KelPrinterSimulator.h"
#include "src/com/HardwareStatus.h"
#include "src/com/KelHwStatus.h"
#include "src/com/PrinterInfo.h"
#include "src/com/io/KelConnectionIo.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;
using kelsim::Fault;
using kelsim::KelPrinterSimulator;
using tavrel::KelConnection;
using tavrel::KelConnectionIo;

namespace {

// A simulated printer and a connection to it, opened before each test; the printer records every
// request it receives.
class KelConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null connection or a failed open stops the test here.
        connection.reset(KelConnection::build(std::unique_ptr<KelConnectionIo>(KelConnectionIo::build(printer.uri()))));
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->open());
    }

    /// The codes of the requests received so far, as text.
    std::string codes() const
    {
        // E.g. a reservation, a user-set read, a write and a release give "=nm=".
        std::string s;
        for (const auto& r : printer.requests())
            s += r.code;
        return s;
    }

    KelPrinterSimulator printer;
    std::unique_ptr<KelConnection> connection;
};

/// Runs `body` in a child that logs at debug level into a file, with a printer
/// and an open connection of the child's own (a printer serving from this
/// process would run its threads beside the fork); answers the log text. The
/// body answers 0 when its checks hold.
std::string kelLogOf(const std::function<int(KelPrinterSimulator& printer, KelConnection& connection)>& body)
{
    // The log file lives in a temporary directory that is removed when this function returns,
    // after the log has been read.
    tavtest::TempDir dir;
    const std::string path = dir.file("kel.log");
    // The child's exit code is the body's answer, so any nonzero value marks a failed check; 100
    // means the child's own connection could not be built or opened.
    EXPECT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        KelPrinterSimulator printer;
        std::unique_ptr<KelConnection> connection(
            KelConnection::build(std::unique_ptr<KelConnectionIo>(KelConnectionIo::build(printer.uri()))));
        if (!connection || !connection->open())
            return 100;
        return body(printer, *connection);
    }));
    // Read after the child has ended, so the whole log is on disk.
    return tavtest::readAll(path);
}

bool has(const std::string& text, const std::string& part)
{
    // Plain substring search.
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(KelConnectionBuild, NeedsATransport)
{
    // No transport, no connection.
    EXPECT_EQ(KelConnection::build(nullptr), nullptr);
    std::unique_ptr<KelConnection> c(
        KelConnection::build(std::unique_ptr<KelConnectionIo>(KelConnectionIo::build("usb:///dev/usb/lp0"))));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type(), 2);
    EXPECT_EQ(c->mark(), TAVREL_MARK_TAVREL);
    EXPECT_EQ(c->model(), TAVREL_MODEL_TAVREL_KELVORA);
    // The family-specific transport accessor returns the same object as the generic one.
    EXPECT_EQ(c->kelIo(), c->io());
    EXPECT_FALSE(c->isOpen());
}

TEST_F(KelConnectionTest, GetRequestReadsTheBlockAndTheAnnouncedLength)
{
    KelStatusInfo2 info{};
    std::size_t announced = 0;
    // Asked for the whole record; the printer announces 60 bytes.
    ASSERT_TRUE(connection->getPrinterStatusInfo2(&info, sizeof info, &announced));
    EXPECT_EQ(announced, 60u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info), sizeof info), printer.block('T'));

    // The length asked for travels in the header; the printer answers it.
    KelStatusInfo2 first{};
    // Asked for one byte: only the status byte is filled, and the zeroed record keeps the
    // remaining bytes at 0.
    ASSERT_TRUE(connection->getPrinterStatusInfo2(&first, 1, &announced));
    EXPECT_EQ(announced, 1u);
    EXPECT_EQ(first.status, info.status);
    EXPECT_EQ(first.data1[0], 0);
    const auto requests = printer.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The asked length travels in each request's header.
    EXPECT_EQ(requests[0].length, 60u);
    EXPECT_EQ(requests[1].length, 1u);

    KelSystemInfo system{};
    ASSERT_TRUE(connection->getPrinterSystemInfo(&system));
    EXPECT_EQ(std::string(system.serialNumber, 8), "KV123456");
    // A null buffer or a null header is refused; a null pointer for the announced length is
    // allowed.
    EXPECT_FALSE(connection->getRequest(KelConnection::kGetSenseCmd, 22, nullptr, nullptr));
    EXPECT_FALSE(connection->getRequest(nullptr, 22, reinterpret_cast<char*>(&system), nullptr));
}

TEST_F(KelConnectionTest, GetRequestFailures)
{
    struct Case {
        const char* name;
        Fault fault;
        std::size_t announced;
    };
    // The announced length reports the header as received, even when the read is refused: 23 or
    // 0xFFFFFFFF here, the full 22 for wrong codes and short blocks, and 0 when nothing arrives.
    const Case cases[] = {
        {"wrong reply code", {Fault::WrongCode, 'S', 'X', 1}, 22},
        {"short block", {Fault::ShortBlock, 'S', 3, 1}, 22},
        {"announced above the asked length", {Fault::LongAnnouncement, 'S', 23, 1}, 23},
        {"announced 4 GiB", {Fault::LongAnnouncement, 'S', 0xFFFFFFFF, 1}, 0xFFFFFFFF},
        {"closed without reply", {Fault::CloseWithoutReply, 'S', 0, 1}, 0},
    };
    for (const Case& c : cases) {
        printer.addFault(c.fault);
        KelSenseInfo sense{};
        std::size_t announced = 0;
        EXPECT_FALSE(connection->getPrinterSense(&sense, sizeof sense, &announced)) << c.name;
        EXPECT_EQ(announced, c.announced) << c.name;
        // The connection serves the next request.
        EXPECT_TRUE(connection->isOpen() || connection->open()) << c.name;
        // The fault no longer applies, so the next read succeeds.
        EXPECT_TRUE(connection->getPrinterSense(&sense)) << c.name;
    }
}

TEST(KelConnectionLog, GetRequestLogsTheExchange)
{
    const std::string log = kelLogOf([](KelPrinterSimulator& printer, KelConnection& connection) {
        // Only the first status reply comes back with the wrong code.
        printer.addFault({Fault::WrongCode, 'T', 'X', 1});
        KelStatusInfo info{};
        if (connection.getPrinterStatusInfo(&info))
            return 1;
        // The second read must succeed, so the log holds both a failed and a successful exchange.
        return connection.getPrinterStatusInfo(&info) ? 0 : 2;
    });
    EXPECT_TRUE(has(log, "getRequest: header=")) << log;
    EXPECT_TRUE(has(log, "getRequest: expected data size is 32 bytes")) << log;
    EXPECT_TRUE(has(log, "getRequest: SUCCESS - printer replied 32 bytes")) << log;
    // The error line shows the two header bytes received and the zero bytes that followed.
    EXPECT_TRUE(has(log, "getRequest: ERROR - printer replied with header {1C 58} and 0 bytes")) << log;
}

TEST_F(KelConnectionTest, SetRequestPatchesOneByteInsideAReservation)
{
    const std::string before = printer.block('h');
    ASSERT_TRUE(connection->setRequest(KelConnection::kGetServiceSettingsCmd, KelConnection::kSetServiceSettingsCmd,
                                       8, '\x07'));
    // Reservation, read, write and release, in that order.
    EXPECT_EQ(codes(), "=hg=");
    const auto requests = printer.requests();
    // 0x01 takes the reservation and 0x02 gives it back.
    EXPECT_EQ(requests[0].payload, "\x01");
    // The read asks for length 0; the write then carries the 10 bytes read.
    EXPECT_EQ(requests[1].length, 0u);
    EXPECT_EQ(requests[2].length, 10u);
    std::string expected = before;
    expected[8] = '\x07';
    EXPECT_EQ(requests[2].payload, expected);
    EXPECT_EQ(requests[3].payload, "\x02");
    // The printer's block now holds the patched byte.
    EXPECT_EQ(printer.block('h'), expected);
}

TEST_F(KelConnectionTest, SetRequestFailures)
{
    const std::string before = printer.block('n');
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        int index;
        const char* codes;
    };
    // Refused indexes, refused reads and a refused reservation all end before the write; a refused
    // reservation sends no release.
    const Case cases[] = {
        {"index equal to the block length", {}, 24, "=n="},
        {"negative index", {}, -1, "=n="},
        {"announced above the block", {{Fault::LongAnnouncement, 'n', 25, 1}}, 3, "=n="},
        {"announced 4 GiB", {{Fault::LongAnnouncement, 'n', 0xFFFFFFFF, 1}}, 3, "=n="},
        {"short block", {{Fault::ShortBlock, 'n', 1, 1}}, 3, "=n="},
        {"wrong code on the read", {{Fault::WrongCode, 'n', 'p', 1}}, 3, "=n="},
        {"wrong code on the write", {{Fault::WrongCode, 'm', 'n', 1}}, 3, "=nm="},
        {"reservation refused", {{Fault::ReservationByte, '=', 1, 1}}, 3, "="},
    };
    for (const Case& c : cases) {
        printer.clearRequests();
        for (const Fault& f : c.faults)
            printer.addFault(f);
        ASSERT_TRUE(connection->isOpen() || connection->open());
        EXPECT_FALSE(connection->setRequest(KelConnection::kGetUserSetCmd, KelConnection::kSetUserSetCmd, c.index, 9))
            << c.name;
        EXPECT_EQ(codes(), c.codes) << c.name;
        // Cleared so no leftover fault reaches the next case.
        printer.clearFaults();
    }
    // Only the write with the wrong reply code reached the block.
    std::string written = before;
    // Only that case's write at index 3 landed in the block.
    written[3] = 9;
    EXPECT_EQ(printer.block('n'), written);
}

// A set request takes and ends a reservation of its own, unless the printer
// is already held (by a print job or the application): then it goes out under
// that reservation and leaves it held.
TEST_F(KelConnectionTest, SetRequestKeepsAHeldReservation)
{
    ASSERT_TRUE(connection->isOpen() || connection->open());
    printer.clearRequests();
    // With nothing held, the call takes and gives back its own reservation.
    EXPECT_TRUE(connection->setRequest(KelConnection::kGetUserSetCmd, KelConnection::kSetUserSetCmd, 3, 9));
    EXPECT_EQ(codes(), "=nm=");

    printer.clearRequests();
    // The application's reservation sends a single "=".
    ASSERT_EQ(connection->reservePrinter(0, 0, false), 0);
    EXPECT_TRUE(connection->setRequest(KelConnection::kGetUserSetCmd, KelConnection::kSetUserSetCmd, 3, 8));
    EXPECT_TRUE(connection->setRequest(KelConnection::kGetUserSetCmd, KelConnection::kSetUserSetCmd, 3, 7));
    // Both writes go out under the held reservation, with no "=" of their own.
    EXPECT_EQ(codes(), "=nmnm");
    EXPECT_EQ(connection->releasePrinter(false), 0);
    EXPECT_TRUE(connection->setRequest(KelConnection::kGetUserSetCmd, KelConnection::kSetUserSetCmd, 3, 6));
    // The release adds "=" and the next call takes its own again: "=nmnm" + "=" + "=nm=".
    EXPECT_EQ(codes(), "=nmnm==nm=");
    EXPECT_EQ(printer.block('n')[3], 6);
}

TEST_F(KelConnectionTest, MappedSettings)
{
    struct Case {
        const char* name;
        std::function<int()> call;
        char block;
        std::size_t index;
        unsigned char value;
    };
    // Each case names the block and byte it must change and the value written, e.g.
    // TAVREL_OUTTRAY_ERROR for the error tray stores 3 at byte 7 of 'h'.
    const Case cases[] = {
        {"error management printer", [&] { return connection->setErrorManagement(TAVREL_EM_PRINTER, 0); }, 'h', 8, 1},
        {"error management application",
         [&] { return connection->setErrorManagement(TAVREL_EM_APPLICATION, 0); }, 'h', 8, 0},
        {"input tray feeder", [&] { return connection->setInputTray(TAVREL_INTRAY_FEEDER, 0); }, 'h', 5, 0},
        {"input tray manual", [&] { return connection->setInputTray(TAVREL_INTRAY_MANUALANDCMD, 0); }, 'h', 5, 1},
        {"output tray 2", [&] { return connection->setOutputTray(TAVREL_OUTTRAY_STANDARDSTANDBY, false, 0); }, 'h',
         6, 2},
        {"error tray 8", [&] { return connection->setOutputTray(TAVREL_OUTTRAY_ERROR, true, 0); }, 'h', 7, 3},
        {"error tray 16", [&] { return connection->setOutputTray(TAVREL_OUTTRAY_ERRORSTANDBY, true, 0); }, 'h', 7, 4},
        {"debowing back", [&] { return connection->setDebowing(TAVREL_FACE_BACK, 10) ? 0 : -1; }, 'p', 6, 10},
        {"debowing front", [&] { return connection->setDebowing(TAVREL_FACE_FRONT, 0) ? 0 : -1; }, 'p', 5, 0},
        {"card side", [&] { return connection->setCardSide(KelConnection::CardSide(0xF0)) ? 0 : -1; }, 'p', 10, 0xF0},
        {"eject side", [&] { return connection->setEjectCardSide(KELVORA_CARD_SIDE_0) ? 0 : -1; }, 'p', 10, 0},
        {"power save mode", [&] { return connection->setPowerSaveMode(kelvora_power_save_mode_e(2)) ? 0 : -1; }, 'n',
         9, 2},
        {"power save time", [&] { return connection->setPowerSaveTime(30) ? 0 : -1; }, 'n', 10, 30},
    };
    for (const Case& c : cases) {
        // Expected: the block before the call with one byte replaced; any other byte changed
        // fails.
        std::string expected = printer.block(c.block);
        expected[c.index] = static_cast<char>(c.value);
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(printer.block(c.block), expected) << c.name;
    }
}

TEST_F(KelConnectionTest, MappedReads)
{
    // Raw bytes planted in the blocks; the reads below must map them as checked.
    printer.setByte('h', 8, 5);
    printer.setByte('h', 5, 1);
    printer.setByte('h', 6, 4);
    printer.setByte('h', 7, 2);
    printer.setByte('p', 5, 7);
    printer.setByte('p', 6, 0x85);
    printer.setByte('p', 10, 0xF0);
    printer.setByte('n', 9, 3);
    printer.setByte('n', 10, 0x90);

    tavrel_error_management_e em = TAVREL_EM_APPLICATION;
    EXPECT_EQ(connection->getErrorManagement(&em, 0), 0);
    EXPECT_EQ(em, TAVREL_EM_PRINTER);
    tavrel_intray_e in = TAVREL_INTRAY_FEEDER;
    EXPECT_EQ(connection->getInputTray(&in, 0), 0);
    EXPECT_EQ(in, TAVREL_INTRAY_MANUALANDCMD);
    tavrel_outtray_e out = TAVREL_OUTTRAY_STANDARD;
    EXPECT_EQ(connection->getOutputTray(&out, false, 0), 0);
    EXPECT_EQ(out, TAVREL_OUTTRAY_ERRORSTANDBY);
    EXPECT_EQ(connection->getOutputTray(&out, true, 0), 0);
    EXPECT_EQ(out, TAVREL_OUTTRAY_STANDARDSTANDBY);
    // Debowing bytes come back as signed values: 0x85 reads as -123 for face value 5, which reads
    // byte 6.
    EXPECT_EQ(connection->getDebowing(TAVREL_FACE_FRONT), 7);
    EXPECT_EQ(connection->getDebowing(tavrel_face_e(5)), -123); // bytes read as signed numbers
    KelConnection::CardSide side{};
    EXPECT_TRUE(connection->getCardSide(&side));
    // The card side keeps the raw byte 0xF0 as 240, while the eject side reads the same byte as
    // -16.
    EXPECT_EQ(static_cast<int>(side), 240); // except the card side
    kelvora_card_side_e eject = KELVORA_CARD_SIDE_0;
    EXPECT_TRUE(connection->getEjectCardSide(&eject));
    EXPECT_EQ(static_cast<int>(eject), -16);
    kelvora_power_save_mode_e mode = KELVORA_POWER_SAVE_MODE_0;
    EXPECT_TRUE(connection->getPowerSaveMode(&mode));
    EXPECT_EQ(static_cast<int>(mode), 3);
    // 0x90 read as a signed byte gives -112.
    EXPECT_EQ(connection->getPowerSaveTime(), -112);

    printer.setByte('h', 8, 0);
    // Byte 8 at zero maps to the application.
    EXPECT_EQ(connection->getErrorManagement(&em, 0), 0);
    EXPECT_EQ(em, TAVREL_EM_APPLICATION);
    // Null pointers are refused without an exchange.
    printer.clearRequests();
    EXPECT_EQ(connection->getErrorManagement(nullptr, 0), -1);
    EXPECT_EQ(connection->getInputTray(nullptr, 0), -1);
    EXPECT_EQ(connection->getOutputTray(nullptr, true, 0), -1);
    EXPECT_FALSE(connection->getCardSide(nullptr));
    // None of the null-pointer calls sent a request.
    EXPECT_EQ(printer.requestCount(), 0u);
}

TEST(KelConnectionLog, RefusedArgumentsSendNothing)
{
    const std::string log = kelLogOf([](KelPrinterSimulator& printer, KelConnection& connection) {
        const std::size_t before = printer.requestCount();
        int bad = 0;
        // Each accepted argument adds one to `bad`; a request reaching the printer adds 100, so
        // the child's result names both faults.
        bad += connection.setErrorManagement(tavrel_error_management_e(1), 0) == -1 ? 0 : 1;
        bad += connection.setErrorManagement(TAVREL_EM_REPORT, 0) == -1 ? 0 : 1;
        bad += connection.setInputTray(TAVREL_INTRAY_MANUAL, 0) == TAVREL_RC_EUNSUPPORTED ? 0 : 1;
        bad += connection.setOutputTray(TAVREL_OUTTRAY_MANUAL, false, 0) == TAVREL_RC_EUNSUPPORTED ? 0 : 1;
        bad += connection.setCardPosition(TAVREL_POS_INSERTBACK, 0) == TAVREL_RC_EUNSUPPORTED ? 0 : 1;
        // 11 and 0xFF are refused, while 10 is accepted elsewhere.
        bad += connection.setDebowing(TAVREL_FACE_FRONT, 11) ? 1 : 0;
        bad += connection.setDebowing(TAVREL_FACE_FRONT, '\xff') ? 1 : 0;
        bad += connection.setRibbonFilmCardSettings(KelRibbonFilmCardSettings{}) ? 1 : 0;
        return printer.requestCount() == before ? bad : 100 + bad;
    });
    EXPECT_TRUE(has(log, "unsupported input tray '2'")) << log;
    EXPECT_TRUE(has(log, "unsupported output tray '4'")) << log;
    EXPECT_TRUE(has(log, "unsupported card position (pos=1)")) << log;
}

TEST(KelConnectionLog, UnknownValuesFromThePrinter)
{
    const std::string log = kelLogOf([](KelPrinterSimulator& printer, KelConnection& connection) {
        // Byte 5 at 2 is no known input tray; byte 6 at 'A' is no known output tray.
        printer.setByte('h', 5, 2);
        printer.setByte('h', 6, 'A');
        tavrel_intray_e in = TAVREL_INTRAY_FEEDER;
        tavrel_outtray_e out = TAVREL_OUTTRAY_STANDARD;
        if (connection.getInputTray(&in, 0) != -1 || in != TAVREL_INTRAY_FEEDER)
            return 1;
        return connection.getOutputTray(&out, false, 0) == -1 && out == TAVREL_OUTTRAY_STANDARD ? 0 : 2;
    });
    EXPECT_TRUE(has(log, "unknown card insertion mode received by the printer")) << log;
    // The log lists the offending byte's value.
    EXPECT_TRUE(has(log, "  btCardFeed=2")) << log;
    EXPECT_TRUE(has(log, "invalid card insertion mode received by the printer")) << log;
    EXPECT_TRUE(has(log, "  onError=false v=A")) << log;

    // A byte that would break the line is escaped.
    const std::string escaped = kelLogOf([](KelPrinterSimulator& printer, KelConnection& connection) {
        printer.setByte('h', 5, 2);
        printer.setByte('h', 6, 'A');
        // A newline in the logged byte must not split the log line.
        printer.setByte('h', 7, '\n');
        tavrel_outtray_e out = TAVREL_OUTTRAY_STANDARD;
        return connection.getOutputTray(&out, true, 0) == -1 ? 0 : 1;
    });
    EXPECT_TRUE(has(escaped, "  onError=true v=\\x0A")) << escaped;
}

TEST_F(KelConnectionTest, CommandFrames)
{
    struct Case {
        const char* name;
        std::function<bool()> call;
        std::vector<std::string> payloads;
    };
    // Each command becomes 'P' requests whose length equals the payload size; the encoder move
    // sends two frames, and its first frame differs for positions 1 and 7.
    const Case cases[] = {
        {"SET button", [&] { return connection->pressSetButton(); }, {"\x1b#0."}},
        {"card position 0", [&] { return connection->setCardPosition(TAVREL_POS_INSERT, 0) == 0; }, {"\x1b#0."}},
        {"card position 3", [&] { return connection->setCardPosition(TAVREL_POS_EJECT, 0) == 0; }, {"\x1b#0."}},
        {"card position 4", [&] { return connection->setCardPosition(TAVREL_POS_REJECT, 0) == 0; }, {"\x1bZ"}},
        {"clear errors", [&] { return connection->clearPrinterErrors(); }, {"\x1bZ"}},
        {"eject", [&] { return connection->ejectWithoutPrint(); }, {"\x1b>"}},
        {"encoder 1", [&] { return connection->moveToIcEncoder(1); }, {"\x1b" "E5,1.", "\x1b>"}},
        {"encoder 7", [&] { return connection->moveToIcEncoder(7); }, {"\x1b" "E5,0.", "\x1b>"}},
        {"notify done", [&] { return connection->notifyIcEncoder(true); }, {"\x1b" "E2."}},
        {"notify", [&] { return connection->notifyIcEncoder(false); }, {"\x1b" "E1."}},
    };
    for (const Case& c : cases) {
        printer.clearRequests();
        EXPECT_TRUE(c.call()) << c.name;
        const auto requests = printer.requests();
        ASSERT_EQ(requests.size(), c.payloads.size()) << c.name;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].code, 'P') << c.name;
            EXPECT_EQ(requests[i].payload, c.payloads[i]) << c.name;
            EXPECT_EQ(requests[i].length, c.payloads[i].size()) << c.name;
        }
    }
}

TEST_F(KelConnectionTest, CommandAcceptance)
{
    // A reply of another code is refused where byte 1 is checked.
    printer.addFault({Fault::WrongCode, 'P', 'Q', 2});
    EXPECT_FALSE(connection->pressSetButton());
    EXPECT_TRUE(connection->notifyIcEncoder(true));
    printer.clearFaults();
    // No reply to the first frame of the encoder move: no second frame.
    printer.clearRequests();
    printer.addFault({Fault::CloseWithoutReply, 'P', 0, 1});
    // With no reply to its first frame, the move stops before the second.
    EXPECT_FALSE(connection->moveToIcEncoder(1));
    EXPECT_EQ(printer.requestCount(), 1u);
}

TEST_F(KelConnectionTest, ServiceSettingsWriteWholeBlockWithoutReservation)
{
    tavrel::KelServiceSettings settings{};
    // The whole block is read first, then one field is changed.
    ASSERT_TRUE(connection->getServiceSettings(&settings));
    settings.errorTray = 4;
    printer.clearRequests();
    // One 'g' request with the full 10-byte block, without a reservation around it.
    ASSERT_TRUE(connection->setServiceSettings(settings));
    const auto requests = printer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code, 'g');
    EXPECT_EQ(requests[0].length, 10u);
    // The errorTray field lands at byte 7 of the service settings.
    EXPECT_EQ(printer.byte('h', 7), 4);

    printer.addFault({Fault::WrongCode, 'g', 'h', 1});
    // A reply with the wrong code makes the write fail.
    EXPECT_FALSE(connection->setServiceSettings(settings));
}

TEST_F(KelConnectionTest, StatusAndItsRecord)
{
    tavrel::TavHwStatus other;
    // A status record of another family, or null, gets ENOCOM without any request.
    EXPECT_EQ(connection->getStatus(&other, tavrel::Connection::STATUS_READ), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(connection->getStatus(nullptr, tavrel::Connection::STATUS_READ), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(printer.requestCount(), 0u);

    printer.setByte('T', 0, KELVORA_STATUS_MERR | KELVORA_STATUS_MPRT);
    auto status = connection->allocStatusPtr();
    ASSERT_EQ(status->type(), TAVREL_TYPE_KELVORA);
    // Reads 'T' and then 'S', as codes() shows.
    ASSERT_EQ(connection->getStatus(status.get(), tavrel::Connection::STATUS_INTERNAL), 0);
    auto* kel = static_cast<tavrel::KelHwStatus*>(status.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&kel->sense()), 22), printer.block('S'));
    EXPECT_TRUE(kel->isInErrorState());
    EXPECT_TRUE(kel->isPrinting());
    EXPECT_FALSE(kel->isReadyToPrint());
    EXPECT_EQ(codes(), "TS");

    // A failed read leaves the record as it was.
    printer.setByte('T', 0, KELVORA_STATUS_MRDY | KELVORA_STATUS_IRDY);
    // The status byte has changed, but the 'S' read fails, so the record keeps the earlier flags.
    printer.addFault({Fault::ShortBlock, 'S', 1, 1});
    EXPECT_EQ(connection->getStatus(status.get(), tavrel::Connection::STATUS_INTERNAL), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_TRUE(kel->isPrinting());
}

TEST_F(KelConnectionTest, InfoFromTheSystemBlockAndTheFamilyFlags)
{
    EXPECT_EQ(connection->getInfo(nullptr, TAVREL_CACHE_REFRESH), -1);
    tavrel::PrinterInfo info;
    // Fields set beforehand are overwritten: hasWifi ends false and modelId ends 0.
    info.hasWifi = true;
    info.modelId = 9;
    ASSERT_EQ(connection->getInfo(&info, TAVREL_CACHE_ONLY), 0);
    // The system block first, then both status blocks.
    EXPECT_EQ(codes(), "YTS");
    EXPECT_EQ(info.name, printer.uri());
    EXPECT_EQ(info.type, TAVREL_TYPE_KELVORA);
    EXPECT_EQ(info.mark, TAVREL_MARK_TAVREL);
    EXPECT_EQ(info.model, TAVREL_MODEL_TAVREL_KELVORA);
    EXPECT_EQ(info.modelId, 0u);
    EXPECT_EQ(info.firmwareVersion, "V1.2.0345");
    EXPECT_EQ(info.serialNumber, "KV123456");
    // Whatever the printer reports: flip, Ethernet and lock.
    EXPECT_TRUE(info.hasFlip && info.hasEthernet && info.hasLock);
    EXPECT_FALSE(info.hasWifi || info.hasLcd || info.hasDravinet || info.hasMagEnc || info.hasLaminator ||
                 info.hasContactEnc || info.hasContactLessEnc || info.rw2In1Mode);
    EXPECT_EQ(info.insertionCaps, 5u);
    EXPECT_EQ(info.ejectionCaps, 27u);
    EXPECT_EQ(info.rejectionCaps, 27u);

    // The system block cannot be read, the status can: -1 with the flags set.
    tavrel::PrinterInfo partial;
    // The system block fails: -1, no name, but the flags from the status read are still set.
    printer.addFault({Fault::WrongCode, 'Y', 'Z', 1});
    EXPECT_EQ(connection->getInfo(&partial, TAVREL_CACHE_REFRESH), -1);
    EXPECT_TRUE(partial.name.empty());
    EXPECT_TRUE(partial.hasFlip);
    EXPECT_EQ(partial.ejectionCaps, 27u);

    // Neither can be read: the capabilities only.
    tavrel::PrinterInfo none;
    printer.addFault({Fault::WrongCode, 'Y', 'Z', 1});
    printer.addFault({Fault::WrongCode, 'T', 'Z', 1});
    // With both reads failing only the capability counts are set, and hasFlip stays false.
    EXPECT_EQ(connection->getInfo(&none, TAVREL_CACHE_REFRESH), -1);
    EXPECT_FALSE(none.hasFlip);
    EXPECT_EQ(none.insertionCaps, 5u);
    EXPECT_EQ(none.rejectionCaps, 27u);
}

TEST(KelHwStatus, OnlyTheFamilyFlagsAreOn)
{
    tavrel::KelHwStatus status;
    KelStatusInfo2 info{};
    // All six low status bits set; exactly ids 9, 11 and 23 come out on.
    info.status = 0x3F;
    status.setData(info, KelSenseInfo{});
    for (int id = 0; id < TAVREL_FLAG_COUNT; ++id) {
        const bool on = id == 9 || id == 11 || id == 23;
        EXPECT_EQ(status.isOn(static_cast<tavrel_flag_e>(id)), on) << id;
    }
    EXPECT_TRUE(status.isReadyToPrint());
    EXPECT_TRUE(status.isIBSY());
    EXPECT_TRUE(status.isMBSY());
}

TEST_F(KelConnectionTest, UnsupportedOperations)
{
    MajorState major = static_cast<MajorState>(3);
    MinorState minor = static_cast<MinorState>(3);
    // getState answers unsupported but still zeroes both outputs.
    EXPECT_EQ(connection->getState(&major, &minor), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(static_cast<int>(major), 0);
    EXPECT_EQ(static_cast<int>(minor), 0);
    EXPECT_EQ(connection->statusEnable(), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->getMagCoercivity(nullptr, 0), -1);
    EXPECT_EQ(connection->setMagCoercivity(TAVREL_MAG_COERCIVITY_HICO, 0), -1);
    EXPECT_EQ(connection->writeMagTracks(nullptr, 0), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->readMagTracks(nullptr, 0), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->firmwareUpdate("abc", 3, 0), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->getRibbonInfo(static_cast<tavrel::ColorRibbonInfo*>(nullptr), TAVREL_CACHE_ONLY), -1);
    EXPECT_EQ(connection->getCleaningInfo(nullptr, TAVREL_CACHE_ONLY), -1);
    EXPECT_EQ(connection->getRibbonType(), -1);
    EXPECT_EQ(connection->setFeeder(TAVREL_FEEDER_D), TAVREL_RC_EUNSUPPORTED);
    // No unsupported call reaches the printer.
    EXPECT_EQ(printer.requestCount(), 0u);
}

TEST_F(KelConnectionTest, SoftResetWaitsUntilThePrinterIsBack)
{
    // The printer comes back 700 ms after the reset.
    printer.setResetBehaviour(700, true);
    char timedOut = 5;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection->resetPrinterSeconds(false, 20, &timedOut));
    EXPECT_EQ(timedOut, 0);
    // The call waited until the printer was back, not just for the acknowledgement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    const auto requests = printer.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].payload, "\x1b@2,1.");
    // The last request is a status read: polling ended on a ready status.
    EXPECT_EQ(requests.back().code, 'T');
    EXPECT_TRUE(connection->isOpen());
}

TEST_F(KelConnectionTest, SoftResetNotAcknowledgedFailsAtOnce)
{
    printer.addFault({Fault::WrongCode, 'P', 'Q', 1});
    char timedOut = 5;
    EXPECT_FALSE(connection->resetPrinterSeconds(false, 20, &timedOut));
    // A refused acknowledgement is not a time-out, so `timedOut` is set to 0 and nothing is
    // polled.
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(printer.requestCount(), 1u);
}

TEST_F(KelConnectionTest, HardResetTimesOutOnAPrinterNeverReady)
{
    printer.setResetBehaviour(-1, false);
    char timedOut = 0;
    const auto start = std::chrono::steady_clock::now();
    // The exported reset's milliseconds become whole seconds, rounded up.
    EXPECT_FALSE(connection->resetPrinter(true, 1200, &timedOut));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(timedOut, 1);
    // Deadlines count whole milliseconds, so the wait may end within the last one.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1999));
    // Upper bound well under the 30 s reply wait.
    EXPECT_LT(elapsed, std::chrono::milliseconds(15000));
    // The hard reset's payload differs from the soft one's.
    EXPECT_EQ(printer.requests()[0].payload, "\x1b@2.");
}
