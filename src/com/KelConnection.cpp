/*
 * Drives a TAVREL_TYPE_KELVORA printer over a request/reply link where every exchange starts with
 * a header of two code bytes and a big-endian payload length, optionally followed by the payload.
 * Whole blocks are read with getRequest. Single settings bytes are changed by setRequest, which
 * reads the block, patches one byte and writes it back, taking a reservation first unless
 * `_reserved` says one is already held. Actions go out as 'P' command frames through
 * commandExchange and commandFrame, and a reset polls the status block until the printer reports
 * ready. Every write and read first asks the io for a bounded wait, and an ExchangeDeadline guard
 * installs a Timeout on the io for one scope.
 */
#include "src/com/KelConnection.h"

#include "logging/LogSite.h"
#include "src/com/KelHwStatus.h"
#include "src/com/PrinterInfo.h"
#include "src/com/io/KelConnectionIo.h"
#include "src/utils/LogText.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Both macros below build a log message only when logPasses lets the priority through, so
// arguments and dump buffers cost nothing when filtered out; the do/while(0) makes each expand to
// one statement after an unbraced if.
TAVREL_LOG_SOURCE("../../src/com/KelConnection")

#define KEL_LOGF(prio, ...)                                                                                            \
    do {                                                                                                               \
        if (::tavcore::logPasses(prio))                                                                                \
            ::tavcore::LogMessage("LibTavrel", (prio), kLogSource, __LINE__).log(__VA_ARGS__);                        \
    } while (0)

#define KEL_DUMP(prio, label, data, size)                                                                              \
    do {                                                                                                               \
        if (::tavcore::logPasses(prio))                                                                                \
            ::tavcore::LogMessage("LibTavrel", (prio), kLogSource, __LINE__).dump((label), (data), (size));           \
    } while (0)

namespace tavrel {

// A request header is the leading byte, a code letter, and a four-byte big-endian length.
// setRequest sends a get header as it stands, so its length bytes go out as zero. getRequest
// copies only the two code bytes and writes the caller's block size in place of the length.
const char KelConnection::kGetStatusInfoCmd[6] = {'\x1c', 'T', 0, 0, 0, 0};
const char KelConnection::kGetSenseCmd[6] = {'\x1c', 'S', 0, 0, 0, 0};
const char KelConnection::kGetSystemInfoCmd[6] = {'\x1c', 'Y', 0, 0, 0, 0};
const char KelConnection::kGetServiceSettingsCmd[6] = {'\x1c', 'h', 0, 0, 0, 0};
const char KelConnection::kSetServiceSettingsCmd[6] = {'\x1c', 'g', 0, 0, 0, 0};
const char KelConnection::kGetUserSetCmd[6] = {'\x1c', 'n', 0, 0, 0, 0};
const char KelConnection::kSetUserSetCmd[6] = {'\x1c', 'm', 0, 0, 0, 0};
const char KelConnection::kGetRibbonFilmCardSettingsCmd[6] = {'\x1c', 'p', 0, 0, 0, 0};
const char KelConnection::kSetRibbonFilmCardSettingsCmd[6] = {'\x1c', 'o', 0, 0, 0, 0};
// The reserve and release frames announce a payload of one byte and carry it after the header.
const char KelConnection::kReserveCmd[7] = {'\x1c', '=', 0, 0, 0, 1, 1};
const char KelConnection::kReserveSucceed[7] = {'\x1c', '=', 0, 0, 0, 1, 2};
const char KelConnection::kReleaseCmd[7] = {'\x1c', '=', 0, 0, 0, 1, 2};
const char KelConnection::kReleaseSucceed[7] = {'\x1c', '=', 0, 0, 0, 1, 1};

namespace {

// The reset loop sleeps this long after every step, including the one that sees the printer ready,
// so a reset always takes at least one pause.
constexpr int kResetPollMs = 500;
// How long setRequest lets reservePrinter wait when it has to take its own reservation.
constexpr int kReserveWaitMs = 5000;

// Command frames: header (code 'P', payload length), ESC, letter, arguments.
constexpr char kClearErrorsFrame[] = {'\x1c', 'P', 0, 0, 0, 2, '\x1b', 'Z'};
// The last header byte must equal the number of bytes after the header: kSetButtonFrame carries
// four ('\x1b', '#', '0', '.'), and kSoftResetFrame carries six.
constexpr char kSetButtonFrame[] = {'\x1c', 'P', 0, 0, 0, 4, '\x1b', '#', '0', '.'};
constexpr char kEjectFrame[] = {'\x1c', 'P', 0, 0, 0, 2, '\x1b', '>'};
constexpr char kHardResetFrame[] = {'\x1c', 'P', 0, 0, 0, 4, '\x1b', '@', '2', '.'};
constexpr char kSoftResetFrame[] = {'\x1c', 'P', 0, 0, 0, 6, '\x1b', '@', '2', ',', '1', '.'};

// Offsets in the blocks.
constexpr int kCardFeedByte = 5;
constexpr int kOutputTrayByte = 6;
constexpr int kErrorTrayByte = 7;
constexpr int kErrorManagementByte = 8;
// These indices count bytes of a block's data after the header, which is where setRequest patches
// them. Card feed, output tray, error tray and error management index the service-settings block.
// Debowing and card side index the ribbon/film/card block, and power save indexes the user-set
// block. So the same number, such as 5, points into different blocks.
constexpr int kDebowingFrontByte = 5;
constexpr int kDebowingBackByte = 6;
constexpr int kCardSideByte = 10;
constexpr int kPowerSaveModeByte = 9;
constexpr int kPowerSaveTimeByte = 10;
// Upper bound for setDebowing. The value is compared as unsigned, so the accepted range is 0 to
// 10.
constexpr unsigned char kMaxDebowing = 10;

// Reads four bytes as a big-endian number, for example 00 00 01 02 gives 258. Going through
// unsigned char keeps bytes of 0x80 and above from sign-extending into the higher bits.
uint32_t bigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | uint32_t{u[3]};
}

// Inverse of bigEndian32: 44 is written as 00 00 00 2C.
void putBigEndian32(char* p, uint32_t v)
{
    p[0] = static_cast<char>((v >> 24) & 0xFF);
    p[1] = static_cast<char>((v >> 16) & 0xFF);
    p[2] = static_cast<char>((v >> 8) & 0xFF);
    p[3] = static_cast<char>(v & 0xFF);
}

/// Size of the block a read code answers with; 0 for any other code.
std::size_t blockSize(char code)
{
    // setRequest rejects any announced size above this value. A code not listed gives 0, and then
    // every setRequest with it fails: a size above 0 is too big, and a size of 0 leaves no byte to
    // patch.
    switch (code) {
    case 'T': return sizeof(KelStatusInfo2);
    case 'S': return sizeof(KelSenseInfo);
    case 'Y': return sizeof(KelSystemInfo);
    case 'h': return sizeof(KelServiceSettings);
    case 'n': return sizeof(KelUserSet);
    case 'p': return sizeof(KelRibbonFilmCardSettings);
    default: return 0;
    }
}

/// A byte of a block read as a number.
int signedByte(unsigned char b)
{
    // Reinterprets the raw byte as signed, so 0xFF reads as -1 and 0x0A as 10.
    return static_cast<signed char>(b);
}

int outTrayCode(tavrel_outtray_e tray)
{
    // Gives the byte value 1 to 4 that the output and error tray settings hold; getOutputTray maps
    // them back through the same order. Returns 0 for any other tray, which callers treat as
    // unsupported.
    switch (static_cast<int>(tray)) {
    case TAVREL_OUTTRAY_STANDARD: return 1;
    case TAVREL_OUTTRAY_STANDARDSTANDBY: return 2;
    case TAVREL_OUTTRAY_ERROR: return 3;
    case TAVREL_OUTTRAY_ERRORSTANDBY: return 4;
    default: return 0;
    }
}

} // namespace

// A null io gives nullptr. Otherwise the caller owns the returned object, which was allocated with
// new.
KelConnection* KelConnection::build(std::unique_ptr<KelConnectionIo> io)
{
    if (!io)
        return nullptr;
    return new KelConnection(std::move(io));
}

KelConnection::KelConnection(std::unique_ptr<KelConnectionIo> io) : Connection(std::move(io)) {}

uint32_t KelConnection::announcedLength(const char* header)
{
    // Bytes 2 to 5 of a header are the payload length: a header ending 00 00 00 2C announces 44
    // bytes.
    return bigEndian32(header + 2);
}

KelConnection::~KelConnection() = default;

KelConnectionIo* KelConnection::kelIo() const
{
    // The static_cast relies on the io being a KelConnectionIo, which holds because the only
    // constructor shown takes one.
    return static_cast<KelConnectionIo*>(io());
}

// Saves the io's current exchange deadline and installs a pointer to `deadline`. The caller's
// Timeout must outlive the guard, because only its address is kept.
KelConnection::ExchangeDeadline::ExchangeDeadline(KelConnection& connection, const Timeout& deadline)
    : _io(connection.kelIo()), _previous(_io->ioExchangeDeadline())
{
    _io->ioSetExchangeDeadline(&deadline);
}

KelConnection::ExchangeDeadline::~ExchangeDeadline()
{
    // Puts back the deadline that was in place before, so nested guards unwind in order.
    _io->ioSetExchangeDeadline(_previous);
}

int KelConnection::exchangeWrite(const char* data, std::size_t size)
{
    // Asks the io how much of kExchangeMs is still allowed. When nothing is left, answers
    // TAVREL_RC_ETIMEOUT without touching the link; otherwise answers write's result (a byte count
    // on success).
    const int ms = kelIo()->ioBoundedMs(kExchangeMs);
    return ms > 0 ? write(data, size, ms) : TAVREL_RC_ETIMEOUT;
}

int KelConnection::exchangeRead(char* buf, std::size_t max)
{
    const int ms = kelIo()->ioBoundedMs(kExchangeMs);
    return ms > 0 ? read(buf, max, ms) : TAVREL_RC_ETIMEOUT;
}

int KelConnection::type() const
{
    return 2;
}

int KelConnection::getInfo(PrinterInfo* info, tavrel_cache_e /*cache*/)
{
    // The answer depends only on the system-info read: 0 when it succeeded, else -1. The tray
    // capabilities are filled in on both paths below. For example, a failed system-info read with
    // a good status read fills every capability but still answers -1.
    if (!info)
        return -1;
    int result = -1;
    KelSystemInfo system{};
    if (getPrinterSystemInfo(&system)) {
        info->name = io()->name();
        info->mark = io()->mark();
        info->model = io()->model();
        info->type = TAVREL_TYPE_KELVORA;
        info->modelId = 0;
        info->firmwareVersion = std::string(system.firmwareVersion1, sizeof system.firmwareVersion1) + "." +
                                std::string(system.firmwareVersion2, sizeof system.firmwareVersion2);
        info->serialNumber = std::string(system.serialNumber, sizeof system.serialNumber);
        result = 0;
    }

    // Card trays 1 and 4 in; 1, 2, 8 and 16 out.
    constexpr uint32_t kInsertionCaps = TAVREL_INTRAY_FEEDER | TAVREL_INTRAY_MANUALANDCMD;
    constexpr uint32_t kEjectionCaps = TAVREL_OUTTRAY_STANDARD | TAVREL_OUTTRAY_STANDARDSTANDBY |
                                       TAVREL_OUTTRAY_ERROR | TAVREL_OUTTRAY_ERRORSTANDBY;
    // A failed status read still publishes the fixed tray capabilities before answering -1, and
    // leaves the hardware flags untouched.
    KelHwStatus status;
    if (getStatus(&status, STATUS_INTERNAL) != TAVREL_RC_OK) {
        info->insertionCaps = kInsertionCaps;
        info->ejectionCaps = kEjectionCaps;
        info->rejectionCaps = kEjectionCaps;
        return -1;
    }
    // Each capability is one status bit looked up by its HardwareStatus flag id; ids 0 to 31 are
    // CFG bits 31 down to 0, per kFlagRuns.
    const auto on = [&status](int flag) { return status.isOn(static_cast<tavrel_flag_e>(flag)); };
    info->hasFlip = on(11);
    info->rw2In1Mode = on(15);
    info->hasEthernet = on(9);
    info->hasWifi = on(8);
    info->hasLaminator = on(43);
    info->hasLaminator2 = on(46);
    // The magnetic encoder counts as present when either of its two bits is on.
    info->hasMagEnc = on(14) || on(25);
    info->hasContactEnc = on(13);
    info->hasContactLessEnc = on(12);
    info->hasLcd = on(22);
    info->hasLock = on(23);
    info->hasDravinet = on(30);
    info->insertionCaps = kInsertionCaps;
    info->ejectionCaps = kEjectionCaps;
    info->rejectionCaps = kEjectionCaps;
    return result;
}

int KelConnection::getRibbonInfo(ColorRibbonInfo* /*info*/, tavrel_cache_e /*cache*/)
{
    return -1;
}

int KelConnection::getRibbonInfo(RetransferFilmInfo* /*info*/, tavrel_cache_e /*cache*/)
{
    return -1;
}

int KelConnection::getCleaningInfo(CleaningInfo* /*info*/, tavrel_cache_e /*cache*/)
{
    return -1;
}

int KelConnection::getNetworkInterfaceInfo(NetworkInterfaceInfo* /*info*/, tavrel_network_interface_type_e /*type*/)
{
    return -1;
}

int KelConnection::getStatus(HardwareStatus* status, StatusMode /*mode*/)
{
    // Only a status object of the same family can be filled. The mode argument is ignored: both
    // paths read fresh blocks from the printer.
    if (!status || status->type() != TAVREL_TYPE_KELVORA)
        return TAVREL_RC_PRINTER_ENOCOM;
    auto* kel = dynamic_cast<KelHwStatus*>(status);
    if (!kel)
        return TAVREL_RC_PRINTER_ENOCOM;
    KelStatusInfo2 info{};
    KelSenseInfo sense{};
    // Both the status-info block and the sense block must arrive. Either failure answers
    // TAVREL_RC_PRINTER_ENOCOM and leaves the status unchanged.
    if (!getPrinterStatusInfo2(&info, sizeof info, nullptr) || !getPrinterSense(&sense))
        return TAVREL_RC_PRINTER_ENOCOM;
    kel->setData(info, sense);
    return TAVREL_RC_OK;
}

int KelConnection::statusEnable()
{
    TAV_LOG_ERROR << "Kelvora: statusEnable not implemented";
    return TAVREL_RC_EUNSUPPORTED;
}

std::unique_ptr<HardwareStatus> KelConnection::allocStatusPtr()
{
    return std::make_unique<KelHwStatus>();
}

int KelConnection::getState(MajorState* major, MinorState* minor)
{
    // Both outputs are zeroed even though the call is unsupported, so callers never read stale
    // states.
    if (major)
        *major = static_cast<MajorState>(0);
    if (minor)
        *minor = static_cast<MinorState>(0);
    return TAVREL_RC_EUNSUPPORTED;
}

tavrel_mark_e KelConnection::mark()
{
    return io() ? io()->mark() : TAVREL_MARK_INVALID;
}

tavrel_model_e KelConnection::model()
{
    return io() ? io()->model() : TAVREL_MODEL_INVALID;
}

int KelConnection::getErrorManagement(tavrel_error_management_e* em, int /*timeoutMs*/)
{
    if (!em)
        return -1;
    // The whole service-settings block is read. Any non-zero error-management byte counts as
    // printer-managed, and zero as application-managed.
    KelServiceSettings settings{};
    if (!getServiceSettings(&settings))
        return -1;
    *em = settings.errorManagement != 0 ? TAVREL_EM_PRINTER : TAVREL_EM_APPLICATION;
    return 0;
}

int KelConnection::setErrorManagement(tavrel_error_management_e em, int /*timeoutMs*/)
{
    // Printer-managed is written as 1 and application-managed as 0. Any other value answers -1
    // before any I/O.
    char value = 0;
    if (em == TAVREL_EM_PRINTER)
        value = 1;
    else if (em != TAVREL_EM_APPLICATION)
        return -1;
    return setRequest(kGetServiceSettingsCmd, kSetServiceSettingsCmd, kErrorManagementByte, value) ? 0 : -1;
}

bool KelConnection::clearPrinterErrors()
{
    return _internalSetCmd(true);
}

int KelConnection::setInputTray(tavrel_intray_e tray, int /*timeoutMs*/)
{
    // The feeder is stored as 0 and manual-and-command as 1. getInputTray reads the byte back the
    // same way.
    char value = 0;
    if (tray == TAVREL_INTRAY_FEEDER) {
        value = 0;
    } else if (tray == TAVREL_INTRAY_MANUALANDCMD) {
        value = 1;
    } else {
        TAV_LOG_ERROR << "unsupported input tray '" << static_cast<int>(tray) << "'";
        return TAVREL_RC_EUNSUPPORTED;
    }
    return setRequest(kGetServiceSettingsCmd, kSetServiceSettingsCmd, kCardFeedByte, value) ? 0 : -1;
}

int KelConnection::getInputTray(tavrel_intray_e* tray, int /*timeoutMs*/)
{
    if (!tray)
        return -1;
    KelServiceSettings settings{};
    if (!getServiceSettings(&settings))
        return -1;
    // The byte is read signed, so a value such as 0xFF is logged as -1 and rejected.
    const int feed = signedByte(settings.cardFeed);
    if (feed == 0) {
        *tray = TAVREL_INTRAY_FEEDER;
    } else if (feed == 1) {
        *tray = TAVREL_INTRAY_MANUALANDCMD;
    } else {
        TAV_LOG_ERROR << "unknown card insertion mode received by the printer";
        TAV_LOG_ERROR << "  btCardFeed=" << feed;
        return -1;
    }
    return 0;
}

int KelConnection::setOutputTray(tavrel_outtray_e tray, bool onError, int /*timeoutMs*/)
{
    const int code = outTrayCode(tray);
    if (code == 0) {
        TAV_LOG_ERROR << "unsupported output tray '" << static_cast<int>(tray) << "'";
        return TAVREL_RC_EUNSUPPORTED;
    }
    // `onError` picks the error-tray byte instead of the output-tray byte; both take the same 1 to
    // 4 codes.
    return setRequest(kGetServiceSettingsCmd, kSetServiceSettingsCmd, onError ? kErrorTrayByte : kOutputTrayByte,
                      static_cast<char>(code))
               ? 0
               : -1;
}

int KelConnection::getOutputTray(tavrel_outtray_e* tray, bool onError, int /*timeoutMs*/)
{
    if (!tray)
        return -1;
    KelServiceSettings settings{};
    if (!getServiceSettings(&settings))
        return -1;
    // A stored 3 gives kTrays[2], TAVREL_OUTTRAY_ERROR. A 0 or anything above 4 is logged and
    // answers -1.
    const unsigned char v = onError ? settings.errorTray : settings.outputTray;
    static const tavrel_outtray_e kTrays[] = {TAVREL_OUTTRAY_STANDARD, TAVREL_OUTTRAY_STANDARDSTANDBY,
                                              TAVREL_OUTTRAY_ERROR, TAVREL_OUTTRAY_ERRORSTANDBY};
    if (v < 1 || v > 4) {
        TAV_LOG_ERROR << "invalid card insertion mode received by the printer";
        TAV_LOG_ERROR << "  onError=" << onError << " v=" << LogText::printable(std::string(1, static_cast<char>(v)));
        return -1;
    }
    *tray = kTrays[v - 1];
    return 0;
}

int KelConnection::setCardPosition(tavrel_pos_e position, int /*timeoutMs*/)
{
    // Insert and eject both press the set button; reject sends the clear-errors frame.
    switch (static_cast<int>(position)) {
    case TAVREL_POS_INSERT:
    case TAVREL_POS_EJECT: return _internalSetCmd(false) ? 0 : -1;
    case TAVREL_POS_REJECT: return _internalSetCmd(true) ? 0 : -1;
    default:
        TAV_LOG_ERROR << "unsupported card position (pos=" << static_cast<int>(position) << ")";
        return TAVREL_RC_EUNSUPPORTED;
    }
}

int KelConnection::getMagCoercivity(tavrel_mag_coercivity_e* /*coercivity*/, int /*timeoutMs*/)
{
    TAV_LOG_ERROR << "mag not implemented yet";
    return -1;
}

int KelConnection::setMagCoercivity(tavrel_mag_coercivity_e /*coercivity*/, int /*timeoutMs*/)
{
    TAV_LOG_ERROR << "mag not implemented yet";
    return -1;
}

int KelConnection::writeMagTracks(tavrel_mag_tracks_s* /*tracks*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int KelConnection::readMagTracks(tavrel_mag_tracks_s* /*tracks*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int KelConnection::firmwareUpdate(const char* /*data*/, std::size_t /*size*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

// ---------------------------------------------------------------------------
// Blocks

bool KelConnection::getRequest(const char* header, std::size_t length, char* data, std::size_t* replyLength)
{
    // Sends a header with the caller's code bytes and `length`, reads the reply header, then reads
    // exactly the announced number of bytes into `data`. When the printer announces fewer bytes
    // than asked, the rest of the caller's block keeps its prior contents, which callers here
    // zero-initialise. For example, asking for 64 and being announced 48 reads 48 bytes.
    if (!header || !data)
        return false;
    char frame[kHeaderSize];
    frame[0] = header[0];
    frame[1] = header[1];
    putBigEndian32(frame + 2, static_cast<uint32_t>(length));
    KEL_DUMP(7, "getRequest: header=", frame, sizeof frame);

    if (exchangeWrite(frame, sizeof frame) != static_cast<int>(kHeaderSize))
        return false;
    char reply[kHeaderSize] = {};
    if (exchangeRead(reply, sizeof reply) != static_cast<int>(kHeaderSize))
        return false;

    // `replyLength` receives the announced size as soon as the reply header is in, even when the
    // call fails afterwards.
    const uint32_t announced = bigEndian32(reply + 2);
    if (replyLength)
        *replyLength = announced;
    KEL_DUMP(7, "getRequest: printer replied with header", reply, sizeof reply);
    KEL_LOGF(7, "getRequest: expected data size is %?d bytes", announced);

    if (announced > length) {
        // The caller's block holds `length` bytes: never read past it.
        KEL_LOGF(3, "getRequest: ERROR - printer announced %?d bytes, more than the %?d bytes asked for", announced,
                 length);
        return false;
    }
    int count = 0;
    // The payload is read only when the reply repeats the request's two code bytes. A mismatch
    // fails without draining the payload.
    if (std::memcmp(reply, frame, 2) == 0)
        count = exchangeRead(data, announced);
    if (std::memcmp(reply, frame, 2) != 0 || count != static_cast<int>(announced)) {
        KEL_LOGF(3, "getRequest: ERROR - printer replied with header {%?X %?X} and %?d bytes",
                 static_cast<unsigned char>(reply[0]), static_cast<unsigned char>(reply[1]), count);
        return false;
    }
    KEL_LOGF(7, "getRequest: SUCCESS - printer replied %?d bytes", count);
    return true;
}

int KelConnection::reservePrinter(unsigned short session, int waitMs, bool force)
{
    // `_reserved` records only a reservation that succeeded.
    const int rc = Connection::reservePrinter(session, waitMs, force);
    if (rc == 0)
        _reserved = true;
    return rc;
}

int KelConnection::releasePrinter(bool force)
{
    // The flag is cleared before the release, so it is false even when the release itself fails.
    _reserved = false;
    return Connection::releasePrinter(force);
}

bool KelConnection::setRequest(const char* getHeader, const char* setHeader, int index, char value)
{
    if (!getHeader || !setHeader)
        return false;
    // Within a reservation already held (a print job's, an application's) the
    // block goes out under it: a release here would end it.
    const bool ownReservation = !_reserved;
    // A failed reservation answers false before any block I/O.
    if (ownReservation && reservePrinter(0, kReserveWaitMs, false) != 0) {
        TAV_LOG_DEBUG << "setRequest: " << "ERROR";
        return false;
    }

    bool ok = false;
    // The lambda lets each failure return early while the release below still runs for a
    // reservation taken here.
    [&] {
        TAV_LOG_DEBUG << "setRequest: get initial data buffer from the printer";
        KEL_DUMP(7, "setRequest: getHeader=", getHeader, kHeaderSize);

        char reply[kHeaderSize] = {};
        // The get header is sent unchanged, length bytes included. The reply must then come back
        // with the same two code bytes.
        int w = exchangeWrite(getHeader, kHeaderSize);
        int r = 0;
        if (w == static_cast<int>(kHeaderSize))
            r = exchangeRead(reply, sizeof reply);
        if (w != static_cast<int>(kHeaderSize) || r != static_cast<int>(kHeaderSize) ||
            std::memcmp(reply, getHeader, 2) != 0) {
            KEL_LOGF(7, "setRequest: getHeader failed w=%?d, r=%?d", w, r);
            KEL_DUMP(7, "setRequest: replyHeader=", reply, sizeof reply);
            return;
        }

        const uint32_t size = bigEndian32(reply + 2);
        const std::size_t block = blockSize(getHeader[1]);
        if (size > block) {
            // Never allocate or read more than the block the code stands for.
            KEL_DUMP(7, "setRequest: replyHeader=", reply, sizeof reply);
            KEL_LOGF(7, "setRequest: printer announced %?d bytes for a block of %?d bytes", size, block);
            return;
        }
        // Room for a header in front of the payload, so the patched block goes out as one write.
        std::vector<char> frame(size + kHeaderSize);
        r = 0;
        // The index must fall inside the announced payload. Otherwise nothing more is read and the
        // call fails.
        if (index >= 0 && static_cast<uint32_t>(index) < size)
            r = exchangeRead(frame.data() + kHeaderSize, size);
        if (index < 0 || static_cast<uint32_t>(index) >= size || r != static_cast<int>(size)) {
            KEL_DUMP(7, "setRequest: replyHeader=", reply, sizeof reply);
            KEL_LOGF(7, "setRequest: idx=%?d < dataSize=%?d && r=%?d == dataSize ?", index, size, r);
            return;
        }

        // The outgoing header takes the set command's code bytes and the length the printer
        // announced, so the block is written back at the size it was read.
        frame[0] = setHeader[0];
        frame[1] = setHeader[1];
        std::memcpy(frame.data() + 2, reply + 2, 4);
        // For setInputTray(TAVREL_INTRAY_MANUALANDCMD) with a 40-byte service block, the frame is
        // 46 bytes and data byte 5 (frame byte 11) becomes 1. Every other byte is written back as
        // read.
        frame[kHeaderSize + static_cast<std::size_t>(index)] = value;
        KEL_LOGF(7, "setRequest: update data buffer at [%?d] with value '%?d'", index, static_cast<int>(value));

        w = exchangeWrite(frame.data(), frame.size());
        std::memset(reply, 0, sizeof reply);
        if (w == static_cast<int>(frame.size()))
            r = exchangeRead(reply, sizeof reply);
        // Success needs the full frame written and a full reply header carrying the set command's
        // code bytes. The reply's length bytes are not checked.
        ok = w == static_cast<int>(frame.size()) && r == static_cast<int>(kHeaderSize) &&
             std::memcmp(reply, setHeader, 2) == 0;
        KEL_LOGF(7, "w=%?d r=%?d", w, r);
        KEL_DUMP(7, "replyHeader=", reply, sizeof reply);
    }();

    // Releases only what this call reserved, whether the exchange succeeded or not.
    if (ownReservation)
        releasePrinter(false);
    TAV_LOG_DEBUG << "setRequest: " << (ok ? "SUCCESS" : "ERROR");
    return ok;
}

bool KelConnection::getPrinterStatusInfo(KelStatusInfo* info)
{
    return getRequest(kGetStatusInfoCmd, sizeof(KelStatusInfo), reinterpret_cast<char*>(info), nullptr);
}

bool KelConnection::getPrinterStatusInfo2(KelStatusInfo2* info, std::size_t length, std::size_t* replyLength)
{
    // The caller chooses how many bytes it can take; the printer may announce fewer but never
    // more.
    return getRequest(kGetStatusInfoCmd, length, reinterpret_cast<char*>(info), replyLength);
}

bool KelConnection::getPrinterSense(KelSenseInfo* sense, std::size_t length, std::size_t* replyLength)
{
    return getRequest(kGetSenseCmd, length, reinterpret_cast<char*>(sense), replyLength);
}

bool KelConnection::getPrinterSense(KelSenseInfo* sense)
{
    // Asks for the full sense block and ignores the announced size.
    return getPrinterSense(sense, sizeof(KelSenseInfo), nullptr);
}

bool KelConnection::getPrinterSystemInfo(KelSystemInfo* info)
{
    return getRequest(kGetSystemInfoCmd, sizeof(KelSystemInfo), reinterpret_cast<char*>(info), nullptr);
}

bool KelConnection::getServiceSettings(KelServiceSettings* settings)
{
    return getRequest(kGetServiceSettingsCmd, sizeof(KelServiceSettings), reinterpret_cast<char*>(settings), nullptr);
}

bool KelConnection::setServiceSettings(const KelServiceSettings& settings)
{
    // Sends the whole settings block in two writes, header then data, without reserving the
    // printer. It succeeds only when the reply repeats the set command's code bytes.
    char header[kHeaderSize];
    std::memcpy(header, kSetServiceSettingsCmd, 2);
    putBigEndian32(header + 2, sizeof settings);
    int n = exchangeWrite(header, sizeof header);
    KEL_LOGF(7, "setServiceSettings: sending header, n=%?d", n);
    if (n != static_cast<int>(kHeaderSize))
        return false;
    n = exchangeWrite(reinterpret_cast<const char*>(&settings), sizeof settings);
    KEL_LOGF(7, "setServiceSettings: sending data, n=%?d", n);
    if (n != static_cast<int>(sizeof settings))
        return false;
    char reply[kHeaderSize] = {};
    n = exchangeRead(reply, sizeof reply);
    KEL_LOGF(7, "setServiceSettings: reading reply, n=%?d", n);
    KEL_DUMP(7, "kSetServiceSettingsCmd -> ", kSetServiceSettingsCmd, kHeaderSize);
    KEL_DUMP(7, "header                 -> ", reply, sizeof reply);
    return n == static_cast<int>(kHeaderSize) && std::memcmp(reply, kSetServiceSettingsCmd, 2) == 0;
}

bool KelConnection::getRibbonFilmCardSettings(KelRibbonFilmCardSettings* settings)
{
    return getRequest(kGetRibbonFilmCardSettingsCmd, sizeof(KelRibbonFilmCardSettings),
                      reinterpret_cast<char*>(settings), nullptr);
}

bool KelConnection::setRibbonFilmCardSettings(const KelRibbonFilmCardSettings& /*settings*/)
{
    // Always answers false without any I/O; card side and debowing are changed through setRequest
    // instead.
    return false;
}

bool KelConnection::getCardSide(CardSide* side)
{
    if (!side)
        return false;
    KelRibbonFilmCardSettings settings{};
    if (!getRibbonFilmCardSettings(&settings))
        return false;
    *side = static_cast<CardSide>(settings.cardSide);
    return true;
}

bool KelConnection::setCardSide(CardSide side)
{
    return setRequest(kGetRibbonFilmCardSettingsCmd, kSetRibbonFilmCardSettingsCmd, kCardSideByte,
                      static_cast<char>(side));
}

bool KelConnection::getEjectCardSide(kelvora_card_side_e* side)
{
    KelRibbonFilmCardSettings settings{};
    const bool ok = getRibbonFilmCardSettings(&settings);
    // Success is reported from the read alone, even when `side` is null.
    if (ok && side)
        *side = static_cast<kelvora_card_side_e>(signedByte(settings.cardSide));
    return ok;
}

bool KelConnection::setEjectCardSide(kelvora_card_side_e side)
{
    return setRequest(kGetRibbonFilmCardSettingsCmd, kSetRibbonFilmCardSettingsCmd, kCardSideByte,
                      static_cast<char>(side));
}

int KelConnection::getDebowing(tavrel_face_e face)
{
    KelRibbonFilmCardSettings settings{};
    if (!getRibbonFilmCardSettings(&settings))
        return -1;
    // -1 also means the read failed. Any face other than front reads the back byte.
    return signedByte(face == TAVREL_FACE_FRONT ? settings.debowingFront : settings.debowingBack);
}

bool KelConnection::setDebowing(tavrel_face_e face, char value)
{
    // Compared as unsigned, so a negative char such as -1 becomes 255 and is refused.
    if (static_cast<unsigned char>(value) > kMaxDebowing)
        return false;
    return setRequest(kGetRibbonFilmCardSettingsCmd, kSetRibbonFilmCardSettingsCmd,
                      face == TAVREL_FACE_FRONT ? kDebowingFrontByte : kDebowingBackByte, value);
}

bool KelConnection::getPowerSaveMode(kelvora_power_save_mode_e* mode)
{
    KelUserSet set{};
    // Success is reported from the read alone; a null `mode` is allowed.
    const bool ok = getRequest(kGetUserSetCmd, sizeof set, reinterpret_cast<char*>(&set), nullptr);
    if (ok && mode)
        *mode = static_cast<kelvora_power_save_mode_e>(signedByte(set.powerSaveMode));
    return ok;
}

bool KelConnection::setPowerSaveMode(kelvora_power_save_mode_e mode)
{
    return setRequest(kGetUserSetCmd, kSetUserSetCmd, kPowerSaveModeByte, static_cast<char>(mode));
}

int KelConnection::getPowerSaveTime()
{
    KelUserSet set{};
    if (!getRequest(kGetUserSetCmd, sizeof set, reinterpret_cast<char*>(&set), nullptr))
        return -1;
    return signedByte(set.powerSaveTime);
}

bool KelConnection::setPowerSaveTime(char time)
{
    return setRequest(kGetUserSetCmd, kSetUserSetCmd, kPowerSaveTimeByte, time);
}

// ---------------------------------------------------------------------------
// Commands

int KelConnection::commandExchange(const char* frame, std::size_t size, char* reply)
{
    // The wait is bounded like exchangeWrite. The reply buffer must hold kHeaderSize bytes, since
    // sendCommand is asked for that many.
    const int ms = kelIo()->ioBoundedMs(kExchangeMs);
    if (ms <= 0)
        return TAVREL_RC_ETIMEOUT;
    return sendCommand(frame, size, reply, kHeaderSize, ms);
}

int KelConnection::commandFrame(const char* frame, std::size_t size)
{
    char reply[kHeaderSize] = {};
    const int n = commandExchange(frame, size, reply);
    // Returns the byte count from commandExchange unless the reply is a full header whose code
    // byte is not 'P'. Callers compare the result with kHeaderSize, so a negative error code or a
    // short reply also counts as failure.
    if (n == static_cast<int>(kHeaderSize) && reply[1] != 'P')
        return 0; // six bytes, but not the answer to a command frame
    return n;
}

bool KelConnection::ejectWithoutPrint()
{
    return commandFrame(kEjectFrame, sizeof kEjectFrame) == static_cast<int>(kHeaderSize);
}

bool KelConnection::moveToIcEncoder(int position)
{
    // Position 1 sends '1' and any other value sends '0'. The eject frame is sent only after the
    // first frame got a full reply.
    const char frame[] = {'\x1c', 'P', 0, 0, 0, 6, '\x1b', 'E', '5', ',', position == 1 ? '1' : '0', '.'};
    char reply[kHeaderSize] = {};
    if (commandExchange(frame, sizeof frame, reply) != static_cast<int>(kHeaderSize))
        return false;
    return commandExchange(kEjectFrame, sizeof kEjectFrame, reply) == static_cast<int>(kHeaderSize);
}

bool KelConnection::notifyIcEncoder(bool done)
{
    // `done` selects '2', otherwise '1'; the payload stays four bytes either way.
    const char frame[] = {'\x1c', 'P', 0, 0, 0, 4, '\x1b', 'E', done ? '2' : '1', '.'};
    char reply[kHeaderSize] = {};
    return commandExchange(frame, sizeof frame, reply) == static_cast<int>(kHeaderSize);
}

bool KelConnection::pressSetButton()
{
    return _internalSetCmd(false);
}

// Both frames count as done only when commandFrame returns a full header answering the 'P' code.
bool KelConnection::_internalSetCmd(bool clear)
{
    if (clear)
        return commandFrame(kClearErrorsFrame, sizeof kClearErrorsFrame) == static_cast<int>(kHeaderSize);
    return commandFrame(kSetButtonFrame, sizeof kSetButtonFrame) == static_cast<int>(kHeaderSize);
}

// ---------------------------------------------------------------------------
// Reset

bool KelConnection::resetPrinter(bool hard, int timeoutMs, char* timedOut)
{
    // Whole seconds, rounded up; 0 or less keeps the reset's own bound.
    const int seconds = timeoutMs <= 0 ? 0 : static_cast<int>((static_cast<int64_t>(timeoutMs) + 999) / 1000);
    // For example, 1500 ms becomes 2 seconds and 1 ms becomes 1. The 64-bit sum keeps values near
    // INT_MAX from overflowing before the division.
    return resetPrinterSeconds(hard, seconds, timedOut);
}

bool KelConnection::resetPrinterSeconds(bool hard, int timeoutSeconds, char* timedOut)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Zero or negative seconds fall back to kDefaultResetSeconds. `timedOut` is cleared before any
    // I/O.
    if (timeoutSeconds <= 0)
        timeoutSeconds = kDefaultResetSeconds;
    if (timedOut)
        *timedOut = 0;

    // A hard reset ignores the command's reply, since the printer may drop the link while handling
    // it. A soft reset fails at once without a proper reply.
    if (hard) {
        commandFrame(kHardResetFrame, sizeof kHardResetFrame);
    } else if (commandFrame(kSoftResetFrame, sizeof kSoftResetFrame) != static_cast<int>(kHeaderSize)) {
        return false;
    }
    TAV_LOG_DEBUG << "reset command sent";
    // The link is closed after the command, so the loop must reopen it before reading status
    // again.
    close();

    enum class State { WaitForStop, WaitForPrinterOn, WaitForPrinterReady };
    // A hard reset first waits for the status reads to stop working; a soft reset goes straight to
    // reopening.
    State state = hard ? State::WaitForStop : State::WaitForPrinterOn;
    bool ready = false;
    bool expired = false;
    for (;;) {
        KelStatusInfo info{};
        switch (state) {
        case State::WaitForStop:
            TAV_LOG_DEBUG << "wait for stop";
            // A status read that fails marks the printer as gone; the link is closed and the loop
            // waits to reopen it.
            if (!getPrinterStatusInfo(&info)) {
                close();
                state = State::WaitForPrinterOn;
            }
            break;
        case State::WaitForPrinterOn:
            TAV_LOG_DEBUG << "wait for printer on";
            if (open())
                state = State::WaitForPrinterReady;
            break;
        case State::WaitForPrinterReady:
            TAV_LOG_DEBUG << "wait for printer ready";
            // A failed read here sends the loop back to waiting for a stop. Ready means MRDY is
            // set and MBSY is clear in the status byte.
            if (!getPrinterStatusInfo(&info))
                state = State::WaitForStop;
            else if ((info.status & KELVORA_STATUS_MRDY) && !(info.status & KELVORA_STATUS_MBSY))
                ready = true;
            break;
        }
        // The deadline is checked after every step. When it passes in the same step that saw
        // ready, the reset still answers false and sets `timedOut` to 1.
        if (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() >=
            static_cast<int64_t>(timeoutSeconds) * 1000) {
            expired = true;
            if (timedOut)
                *timedOut = 1;
        }
        // The pause comes before the exit test, so the call returns only after one more
        // kResetPollMs.
        std::this_thread::sleep_for(std::chrono::milliseconds(kResetPollMs));
        if (ready || expired)
            break;
    }
    return ready && !expired;
}

} // namespace tavrel
