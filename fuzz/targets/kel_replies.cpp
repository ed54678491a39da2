// The second family's binary replies (a six-byte header: 0x1C, the code, the
// announced length big-endian; then the block), read by the library's own
// connection from a transport over memory: status and sense, system
// information, service settings, user set, ribbon, film and card settings,
// and the read-patch-write of one setting. The input holds the replies to the
// codes T, S, Y, h, n, p and m, cut at "\n%%\n" in that order, then a piece
// whose length picks the byte patched. Nothing is read past a block, results
// follow the bytes that arrived, and only an accepted block is written back.
#include "fuzz/FuzzTarget.h"
#include "peers/kel/KelMemoryIo.h"
#include "src/com/KelConnection.h"
#include "src/com/KelHwStatus.h"
#include "src/com/PrinterInfo.h"
#include "support/ReferenceReaders.h"
#include "tavrel/tavrel_rc.h"

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

using tavrel::KelConnection;

namespace {

constexpr char kCodes[] = {'T', 'S', 'Y', 'h', 'n', 'p', 'm'};

using tavtest::reference::kelAnnounced;
using tavtest::reference::kelBlock;

struct Printer {
    kelsim::KelMemoryIo* io = nullptr;
    std::unique_ptr<KelConnection> connection;

    Printer()
    {
        auto memory = std::make_unique<kelsim::KelMemoryIo>();
        io = memory.get();
        connection.reset(KelConnection::build(std::move(memory)));
        connection->open();
    }
};

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    static Printer printer;
    KelConnection& c = *printer.connection;
    const tavfuzz::Pieces pieces(data, size);
    std::map<char, std::string> replies;
    for (std::size_t i = 0; i < std::size(kCodes); ++i) {
        replies[kCodes[i]] = pieces[i];
        printer.io->script(kCodes[i], pieces[i]);
    }
    const auto block = [&](char code, std::size_t length) { return kelBlock(replies[code], code, length); };
    const auto t = block('T', 60);
    const auto s = block('S', 22);

    tavrel::KelHwStatus status;
    const int statusRc = c.getStatus(&status, tavrel::Connection::STATUS_FRESH);
    FUZZ_CHECK_EQ(statusRc, t && s ? TAVREL_RC_OK : TAVREL_RC_PRINTER_ENOCOM);
    if (statusRc == TAVREL_RC_OK) {
        FUZZ_CHECK_EQ(std::string(reinterpret_cast<const char*>(&status.statusInfo()), 60), *t);
        FUZZ_CHECK_EQ(std::string(reinterpret_cast<const char*>(&status.sense()), 22), *s);
    }

    tavrel::PrinterInfo info;
    const auto y = block('Y', 52);
    FUZZ_CHECK_EQ(c.getInfo(&info, TAVREL_CACHE_REFRESH), y && t && s ? 0 : -1);
    if (y) {
        FUZZ_CHECK_EQ(info.firmwareVersion, y->substr(34, 4) + "." + y->substr(38, 4));
        FUZZ_CHECK_EQ(info.serialNumber, y->substr(42, 8));
    }

    // Service settings: trays and error management.
    const auto h = block('h', 10);
    auto in = static_cast<tavrel_intray_e>(-7);
    const int inRc = c.getInputTray(&in, 0);
    const bool inKnown = h && ((*h)[5] == 0 || (*h)[5] == 1);
    FUZZ_CHECK_EQ(inRc, inKnown ? 0 : -1);
    FUZZ_CHECK_EQ(in, !inKnown                ? static_cast<tavrel_intray_e>(-7)
                      : (*h)[5] == 0          ? TAVREL_INTRAY_FEEDER
                                              : TAVREL_INTRAY_MANUALANDCMD);
    for (const bool onError : {false, true}) {
        static const tavrel_outtray_e kTrays[] = {TAVREL_OUTTRAY_STANDARD, TAVREL_OUTTRAY_STANDARDSTANDBY,
                                                  TAVREL_OUTTRAY_ERROR, TAVREL_OUTTRAY_ERRORSTANDBY};
        auto out = static_cast<tavrel_outtray_e>(-7);
        const int outRc = c.getOutputTray(&out, onError, 0);
        const int v = h ? static_cast<unsigned char>((*h)[onError ? 7 : 6]) : 0;
        FUZZ_CHECK_EQ(outRc, v >= 1 && v <= 4 ? 0 : -1);
        FUZZ_CHECK_EQ(out, v >= 1 && v <= 4 ? kTrays[v - 1] : static_cast<tavrel_outtray_e>(-7));
    }
    auto em = static_cast<tavrel_error_management_e>(-7);
    FUZZ_CHECK_EQ(c.getErrorManagement(&em, 0), h ? 0 : -1);
    if (h)
        FUZZ_CHECK_EQ(em, (*h)[8] != 0 ? TAVREL_EM_PRINTER : TAVREL_EM_APPLICATION);

    // User set and ribbon, film and card settings: signed bytes or -1.
    const auto n = block('n', 24);
    FUZZ_CHECK_EQ(c.getPowerSaveTime(), n ? static_cast<signed char>((*n)[10]) : -1);
    const auto p = block('p', 11);
    FUZZ_CHECK_EQ(c.getDebowing(TAVREL_FACE_FRONT), p ? static_cast<signed char>((*p)[5]) : -1);
    FUZZ_CHECK_EQ(c.getDebowing(TAVREL_FACE_BACK), p ? static_cast<signed char>((*p)[6]) : -1);
    auto side = static_cast<kelvora_card_side_e>(-7);
    FUZZ_CHECK_EQ(c.getEjectCardSide(&side), p.has_value());
    FUZZ_CHECK_EQ(static_cast<int>(side), p ? static_cast<signed char>((*p)[10]) : -7);

    // Read-patch-write of one byte of the user set: the bytes read, one
    // patched, written back with the length read; nothing written otherwise.
    static const int kIndexes[] = {0, 9, 10, 23};
    const int index = kIndexes[pieces[7].size() % 4];
    printer.io->clear();
    const bool written = c.setRequest(KelConnection::kGetUserSetCmd, KelConnection::kSetUserSetCmd, index, '\x5A');
    const std::string& get = replies['n'];
    const uint32_t announced = get.size() >= 6 ? kelAnnounced(get) : 0;
    const bool readOk = n && static_cast<uint32_t>(index) < announced;
    const std::string& ack = replies['m'];
    FUZZ_CHECK_EQ(written, readOk && ack.size() >= 6 && ack[0] == '\x1c' && ack[1] == 'm');
    const auto& writes = printer.io->writes();
    FUZZ_CHECK_EQ(writes.size(), readOk ? 2u : 1u);
    if (readOk) {
        std::string expected = get.substr(6, announced);
        expected[static_cast<std::size_t>(index)] = '\x5A';
        FUZZ_CHECK_EQ(writes[1], std::string(KelConnection::kSetUserSetCmd, 2) + get.substr(2, 4) + expected);
    }
}
