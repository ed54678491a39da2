// The abstract printer connection: every printer feature of the exported
// interface is one virtual operation here, implemented per printer family over
// the connection's transport. The base answers what a family does not offer,
// sends raw commands under the printer-session lock, and builds connection
// objects (not yet opened) from a printer name or URI.
#pragma once

#include "src/com/TavLaminatorConnection.h"
#include "tavrel/tavrel_cards.h"
#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_mag.h"
#include "tavrel/tavrel_pcsc.h"
#include "tavrel/tavrel_printer_types.h"
#include "tavrel/tavrel_service.h"

#include <cstddef>
#include <memory>
#include <string>

enum MajorState : int;
enum MinorState : int;

struct tavrel_mag_tracks_s;
struct tavrel_pcsc_encoder_s;
struct tavrel_pcsc_status_s;

namespace tavrel {

class ConnectionIo;
class Device;
class HardwareStatus;
struct PrinterInfo;
struct CleaningInfo;
struct NetworkInterfaceInfo;
struct ColorRibbonInfo;
struct RetransferFilmInfo;

class Connection {
public:
    /// How `getStatus` obtains the status.
    enum StatusMode : int {
        STATUS_INTERNAL = 0, ///< cached when younger than 200 ms, else read (feature tests)
        STATUS_READ = 1,     ///< the exported status read
        STATUS_REQUEST = 2,  ///< ask the printer for its status words
        STATUS_FRESH = 3,    ///< always a fresh read
    };

    // Query keys of a printer URI.
    static const char URI_TYPE[];
    static const char URI_MODEL_NAME[];
    static const char URI_MODEL_ID[];
    static const char URI_DISABLE_STATUS[];

    /// Takes the transport; a null one throws std::invalid_argument.
    explicit Connection(std::unique_ptr<ConnectionIo> io);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual ~Connection();
    /// 1 for the main family, 2 for the second family.
    virtual int type() const = 0;
    virtual int getInfo(PrinterInfo* info, tavrel_cache_e cache) = 0;
    virtual int getRibbonInfo(ColorRibbonInfo* info, tavrel_cache_e cache) = 0;
    virtual int getRibbonInfo(RetransferFilmInfo* info, tavrel_cache_e cache) = 0;
    /// The ribbon type code; -1 for none or unknown.
    virtual int getRibbonType();
    virtual int getCleaningInfo(CleaningInfo* info, tavrel_cache_e cache) = 0;
    virtual int getNetworkInterfaceInfo(NetworkInterfaceInfo* info, tavrel_network_interface_type_e type) = 0;
    virtual int getStatus(HardwareStatus* status, StatusMode mode) = 0;
    virtual int statusEnable() = 0;
    virtual std::unique_ptr<HardwareStatus> allocStatusPtr() = 0;
    virtual int getState(MajorState* major, MinorState* minor) = 0;
    virtual tavrel_mark_e mark() = 0;
    virtual tavrel_model_e model() = 0;
    virtual int getErrorManagement(tavrel_error_management_e* em, int timeoutMs) = 0;
    virtual int setErrorManagement(tavrel_error_management_e em, int timeoutMs) = 0;
    /// The transport's reservation: the reserved session id or a negative code.
    virtual int reservePrinter(unsigned short session, int waitMs, bool force);
    virtual int releasePrinter(bool force);
    virtual bool clearPrinterErrors() = 0;
    virtual bool resetPrinter(bool hard, int timeoutMs, char* timeouted) = 0;
    virtual int setInputTray(tavrel_intray_e tray, int timeoutMs) = 0;
    virtual int getInputTray(tavrel_intray_e* tray, int timeoutMs) = 0;
    virtual int setOutputTray(tavrel_outtray_e tray, bool error, int timeoutMs) = 0;
    virtual int getOutputTray(tavrel_outtray_e* tray, bool error, int timeoutMs) = 0;
    virtual int setCardPosition(tavrel_pos_e position, int timeoutMs) = 0;
    virtual int getMagCoercivity(tavrel_mag_coercivity_e* coercivity, int timeoutMs) = 0;
    virtual int setMagCoercivity(tavrel_mag_coercivity_e coercivity, int timeoutMs) = 0;
    virtual int writeMagTracks(tavrel_mag_tracks_s* tracks, int timeoutMs) = 0;
    virtual int readMagTracks(tavrel_mag_tracks_s* tracks, int timeoutMs) = 0;
    /// Reads the whole file and runs the data form; -1 when it cannot be read.
    virtual int firmwareUpdate(const std::string& path, int timeoutMs);
    virtual int firmwareUpdate(const char* data, std::size_t size, int timeoutMs) = 0;
    virtual int setBezelBehavior(tavrel_bezel_behavior_e behavior);
    virtual int getBezelBehavior(tavrel_bezel_behavior_e* behavior);
    virtual int setBezelDelay(int seconds);
    virtual int getBezelDelay(int* seconds);
    virtual int setBezelOffset(int offset);
    virtual int getBezelOffset(int* offset);
    virtual int setFeeder(tavrel_feeder_e feeder);
    virtual int getFeeder(tavrel_feeder_e* feeder);
    virtual int getTimeToAutoShutdown();
    virtual int setTimeToAutoShutdown(unsigned short value);
    virtual int shutdown();
    virtual int getTimeToStandby();
    virtual int setTimeToStandby(unsigned short seconds);
    virtual int flipCard();
    virtual int getUnlockTime();
    virtual int setUnlockTime(unsigned short time);
    virtual int unlockPrinter();
    virtual int lockPrinter();
    virtual int lockEnable();
    virtual int lockDisable();
    virtual int lockIsEnabled(bool* enabled);
    virtual int dravinetEnable();
    virtual int dravinetDisable();
    virtual int dravinetSetPasses(unsigned char passes);
    virtual int dravinetGetPasses();
    virtual int dravinetIsEnabled(bool* enabled);
    virtual int cleanSequence(tavrel_clean_sequence_e sequence);
    virtual int getEvent(std::string* event);
    virtual int setEvent(const std::string& event, tavrel_service_action_e action);
    virtual int getPCSCList(tavrel_pcsc_encoder_s* encoders, std::size_t maxSize, int timeoutMs);
    virtual int getPCSCStatus(tavrel_pcsc_status_s* status, std::size_t maxSize, int timeoutMs);
    virtual int getPCSCEncoderStatus(unsigned short uid, tavrel_pcsc_status_s* status, int timeoutMs);
    virtual int getPCSCAtr(unsigned short uid, char (*atr)[33], int timeoutMs);
    virtual int waitCardPresent(unsigned short uid, int timeoutMs);
    virtual int waitCardAbsent(unsigned short uid, int timeoutMs);
    virtual int connectPCSC(unsigned short uid, tavrel_pcsc_protocol_e protocol, int timeoutMs);
    virtual int sendPCSCApdu(unsigned short uid, char* apdu, std::size_t apduSize, char* reply, std::size_t replyMax,
                             int timeoutMs);
    virtual int disconnectPCSC(unsigned short uid, tavrel_pcsc_disposition_e disposition, int timeoutMs);
    virtual int getParallelMode(bool* on, int timeoutMs);
    virtual int setParallelMode(bool on, int timeoutMs);
    virtual int login(const char* username, const char* password);
    virtual int logout();

    bool open();
    bool isOpen() const;
    void close();
    bool reopen();
    int read(char* buf, std::size_t max, int ms);
    int write(const char* data, std::size_t size, int ms);
    /// The transport, still owned by the connection.
    ConnectionIo* io() const { return _io.get(); }
    /// The access to the lamination modules (index 0 until `withIndex`).
    TavLaminatorConnection& laminator() { return _laminator; }
    /// 2 when the transport goes through the local service, else 1; -6 for null.
    int getOpenMode(tavrel_open_mode_e* mode);

    /// One raw command: the main family takes a printer session around it;
    /// the reply's length or a negative code.
    int sendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax, int ms);
    /// The same with a NUL-terminated command.
    int sendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms);

    /// Whether a printer name is a URI ("scheme://rest", lower-case scheme).
    static bool nameIsUri(const std::string& name);
    /// How a name given to open is reached: a print queue found by a device
    /// search, a URI of either family (its "type" query, or "model"/"modelId"
    /// for the main family, or the "secure" and "model" schemes), a URI whose
    /// family is found by asking the printer, or refused (an HTTP URI, a URI in
    /// supervised mode, a URI that cannot be parsed).
    enum class OpenRoute { Queue, MainFamily, SecondFamily, Probe, Refused };
    static OpenRoute routeOf(const std::string& name, tavrel_open_mode_e mode);
    /// A new connection (not opened) for a printer name or URI, owned by the
    /// caller; null when the name cannot be opened in that mode.
    static Connection* build(const std::string& name, tavrel_open_mode_e mode);
    /// A new connection (not opened) for a printer found by a device search.
    static Connection* build(const Device& device, tavrel_open_mode_e mode);

private:
    std::unique_ptr<ConnectionIo> _io;
    TavLaminatorConnection _laminator;
};

} // namespace tavrel
