// The connection of the second printer family. The printer exchanges binary
// frames: a 6-byte header (0x1C, an operation code, a big-endian payload
// length) and a payload. Settings and status live in fixed-size blocks that
// are read whole, and changed by reading a block, patching one byte and
// writing the block back.
#pragma once

#include "src/com/Connection.h"
#include "tavrel/tavrel_kelvora.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavrel {

class KelConnectionIo;
class Timeout;

using ::KelRibbonFilmCardSettings;
using ::KelSenseInfo;
using ::KelStatusInfo;
using ::KelStatusInfo2;
using ::KelSystemInfo;

/// Service settings (10 bytes).
struct KelServiceSettings {
    unsigned char data[5];
    unsigned char cardFeed;        ///< 5: 0 the feeder, 1 manual and command
    unsigned char outputTray;      ///< 6: 1 to 4
    unsigned char errorTray;       ///< 7: 1 to 4
    unsigned char errorManagement; ///< 8: non-zero the printer, 0 the application
    unsigned char data2[1];
};
static_assert(sizeof(KelServiceSettings) == 10, "service settings");

/// User set (24 bytes).
struct KelUserSet {
    unsigned char data[9];
    unsigned char powerSaveMode; ///< 9
    unsigned char powerSaveTime; ///< 10
    unsigned char data2[13];
};
static_assert(sizeof(KelUserSet) == 24, "user set");

class KelConnection : public Connection {
public:
    /// The card side byte as the printer codes it.
    enum CardSide : int {};

    static constexpr std::size_t kHeaderSize = 6;
    /// Each write and each read of an exchange waits at most this long.
    static constexpr int kExchangeMs = 30000;
    /// A reset whose time-out is 0 or less waits at most this long.
    static constexpr int kDefaultResetSeconds = 240;

    // Block reads and writes (length 0) and the reservation frames.
    static const char kGetStatusInfoCmd[6];
    static const char kGetSenseCmd[6];
    static const char kGetSystemInfoCmd[6];
    static const char kGetServiceSettingsCmd[6];
    static const char kSetServiceSettingsCmd[6];
    static const char kGetUserSetCmd[6];
    static const char kSetUserSetCmd[6];
    static const char kGetRibbonFilmCardSettingsCmd[6];
    static const char kSetRibbonFilmCardSettingsCmd[6];
    static const char kReserveCmd[7];
    static const char kReserveSucceed[7];
    static const char kReleaseCmd[7];
    static const char kReleaseSucceed[7];

    /// The payload length a frame's 6-byte header announces.
    static uint32_t announcedLength(const char* header);

    /// A new connection owning the transport; null for a null transport.
    static KelConnection* build(std::unique_ptr<KelConnectionIo> io);
    explicit KelConnection(std::unique_ptr<KelConnectionIo> io);
    ~KelConnection() override;

    int type() const override;
    /// Reserves and releases as the transport does, remembering whether the
    /// printer is held: a set request inside a held reservation goes out
    /// under it instead of taking and ending one of its own.
    int reservePrinter(unsigned short session, int waitMs, bool force) override;
    int releasePrinter(bool force) override;
    int getInfo(PrinterInfo* info, tavrel_cache_e cache) override;
    int getRibbonInfo(ColorRibbonInfo* info, tavrel_cache_e cache) override;
    int getRibbonInfo(RetransferFilmInfo* info, tavrel_cache_e cache) override;
    int getCleaningInfo(CleaningInfo* info, tavrel_cache_e cache) override;
    int getNetworkInterfaceInfo(NetworkInterfaceInfo* info, tavrel_network_interface_type_e type) override;
    int getStatus(HardwareStatus* status, StatusMode mode) override;
    int statusEnable() override;
    std::unique_ptr<HardwareStatus> allocStatusPtr() override;
    int getState(MajorState* major, MinorState* minor) override;
    tavrel_mark_e mark() override;
    tavrel_model_e model() override;
    int getErrorManagement(tavrel_error_management_e* em, int timeoutMs) override;
    int setErrorManagement(tavrel_error_management_e em, int timeoutMs) override;
    bool clearPrinterErrors() override;
    /// The reset of the exported interface: the time-out in milliseconds,
    /// rounded up to whole seconds for the printer's reset.
    bool resetPrinter(bool hard, int timeoutMs, char* timedOut) override;
    int setInputTray(tavrel_intray_e tray, int timeoutMs) override;
    int getInputTray(tavrel_intray_e* tray, int timeoutMs) override;
    int setOutputTray(tavrel_outtray_e tray, bool onError, int timeoutMs) override;
    int getOutputTray(tavrel_outtray_e* tray, bool onError, int timeoutMs) override;
    int setCardPosition(tavrel_pos_e position, int timeoutMs) override;
    int getMagCoercivity(tavrel_mag_coercivity_e* coercivity, int timeoutMs) override;
    int setMagCoercivity(tavrel_mag_coercivity_e coercivity, int timeoutMs) override;
    int writeMagTracks(tavrel_mag_tracks_s* tracks, int timeoutMs) override;
    int readMagTracks(tavrel_mag_tracks_s* tracks, int timeoutMs) override;
    using Connection::firmwareUpdate;
    int firmwareUpdate(const char* data, std::size_t size, int timeoutMs) override;

    /// The transport, typed.
    KelConnectionIo* kelIo() const;

    /// While it lives, every exchange of the connection (blocks, command
    /// frames, the reservation and its release) waits what is left of
    /// `deadline`, at most its own 30 s, and none is tried once it has
    /// passed. Guards nest: the previous bound comes back at the end.
    class ExchangeDeadline {
    public:
        ExchangeDeadline(KelConnection& connection, const Timeout& deadline);
        ~ExchangeDeadline();
        ExchangeDeadline(const ExchangeDeadline&) = delete;
        ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;

    private:
        KelConnectionIo* _io;
        const Timeout* _previous;
    };

    /// One write or read of an exchange, at most kExchangeMs within the
    /// exchange deadline: the byte count or a negative code (-7 untried once
    /// the deadline has passed).
    int exchangeWrite(const char* data, std::size_t size);
    int exchangeRead(char* buf, std::size_t max);

    /// Reads a block: asks for `length` bytes with `header`'s code and reads
    /// the reply into `data`, which holds `length` bytes. `*replyLength`
    /// (when given) receives the length the printer announced.
    bool getRequest(const char* header, std::size_t length, char* data, std::size_t* replyLength);
    /// Reads the block of `getHeader`, sets its byte `index` to `value` and
    /// writes it back with `setHeader`, inside a reservation of the printer.
    bool setRequest(const char* getHeader, const char* setHeader, int index, char value);

    bool getPrinterStatusInfo(KelStatusInfo* info);
    bool getPrinterStatusInfo2(KelStatusInfo2* info, std::size_t length, std::size_t* replyLength);
    bool getPrinterSense(KelSenseInfo* sense, std::size_t length, std::size_t* replyLength);
    bool getPrinterSense(KelSenseInfo* sense);
    bool getPrinterSystemInfo(KelSystemInfo* info);
    bool getServiceSettings(KelServiceSettings* settings);
    /// Writes the whole service-settings block (no reservation).
    bool setServiceSettings(const KelServiceSettings& settings);
    bool getRibbonFilmCardSettings(KelRibbonFilmCardSettings* settings);
    /// The printer has no whole-block write for these settings: false.
    bool setRibbonFilmCardSettings(const KelRibbonFilmCardSettings& settings);
    bool getCardSide(CardSide* side);
    bool setCardSide(CardSide side);
    bool getEjectCardSide(kelvora_card_side_e* side);
    bool setEjectCardSide(kelvora_card_side_e side);
    /// The debowing byte of a face, or -1.
    int getDebowing(tavrel_face_e face);
    /// A value above 10 (read as unsigned) is refused without an exchange.
    bool setDebowing(tavrel_face_e face, char value);
    bool getPowerSaveMode(kelvora_power_save_mode_e* mode);
    bool setPowerSaveMode(kelvora_power_save_mode_e mode);
    /// The power-save time byte, or -1.
    int getPowerSaveTime();
    bool setPowerSaveTime(char time);
    bool ejectWithoutPrint();
    bool moveToIcEncoder(int position);
    bool notifyIcEncoder(bool done);
    bool pressSetButton();
    bool _internalSetCmd(bool clear);
    /// Resets the printer and waits until it is ready again, at most
    /// `timeoutSeconds` (0 or less: 240 s); `*timedOut` (when given) becomes 1
    /// when that wait ran out.
    bool resetPrinterSeconds(bool hard, int timeoutSeconds, char* timedOut);

private:
    /// Sends one command frame and reads its reply into the 6 bytes of
    /// `reply`: the reply's length, -1, or -7 untried.
    int commandExchange(const char* frame, std::size_t size, char* reply);
    /// Sends one command frame and reads the 6-byte reply: its length, or -1.
    int commandFrame(const char* frame, std::size_t size);

    bool _reserved = false;
};

} // namespace tavrel
