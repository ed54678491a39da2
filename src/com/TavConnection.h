// The connection of the main printer family over its transport
// (TavConnectionIo): short ASCII commands and their text replies.
#pragma once

#include "src/PrinterStates.h"
#include "src/com/Connection.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrel {

class TavConnectionIo;
class TavFirmware;
struct RibbonInfo;

class TavConnection : public Connection {
public:
    /// Null for a null transport; else a new connection owning it.
    static TavConnection* build(std::unique_ptr<TavConnectionIo> io);

    explicit TavConnection(std::unique_ptr<TavConnectionIo> io);
    /// Gives back a printer session the transport still holds.
    ~TavConnection() override;

    int type() const override;
    int getInfo(PrinterInfo* info, tavrel_cache_e cache) override;
    int getRibbonInfo(ColorRibbonInfo* info, tavrel_cache_e cache) override;
    int getRibbonInfo(RetransferFilmInfo* info, tavrel_cache_e cache) override;
    int getRibbonType() override;
    int getCleaningInfo(CleaningInfo* info, tavrel_cache_e cache) override;
    int getNetworkInterfaceInfo(NetworkInterfaceInfo* info, tavrel_network_interface_type_e type) override;
    /// The status read with a wait of 30 s.
    int getStatus(HardwareStatus* status, StatusMode mode) override;
    /// The same with a read or request that waits at most `timeoutMs`.
    int getStatus(HardwareStatus* status, StatusMode mode, int timeoutMs);
    int statusEnable() override;
    std::unique_ptr<HardwareStatus> allocStatusPtr() override;
    int getState(MajorState* major, MinorState* minor) override;
    tavrel_mark_e mark() override;
    tavrel_model_e model() override;
    int getErrorManagement(tavrel_error_management_e* em, int timeoutMs) override;
    int setErrorManagement(tavrel_error_management_e em, int timeoutMs) override;
    bool clearPrinterErrors() override;
    bool resetPrinter(bool hard, int timeoutMs, char* timeouted) override;
    int setInputTray(tavrel_intray_e tray, int timeoutMs) override;
    int getInputTray(tavrel_intray_e* tray, int timeoutMs) override;
    int setOutputTray(tavrel_outtray_e tray, bool error, int timeoutMs) override;
    int getOutputTray(tavrel_outtray_e* tray, bool error, int timeoutMs) override;
    int setCardPosition(tavrel_pos_e position, int timeoutMs) override;
    int getMagCoercivity(tavrel_mag_coercivity_e* coercivity, int timeoutMs) override;
    int setMagCoercivity(tavrel_mag_coercivity_e coercivity, int timeoutMs) override;
    int writeMagTracks(tavrel_mag_tracks_s* tracks, int timeoutMs) override;
    int readMagTracks(tavrel_mag_tracks_s* tracks, int timeoutMs) override;
    using Connection::firmwareUpdate;
    int firmwareUpdate(const char* data, std::size_t size, int timeoutMs) override;
    int getEvent(std::string* event) override;
    int setEvent(const std::string& event, tavrel_service_action_e action) override;
    int getParallelMode(bool* on, int timeoutMs) override;
    int setParallelMode(bool on, int timeoutMs) override;
    int login(const char* username, const char* password) override;
    int logout() override;

    // Card handling; see TavConnection_cards.cpp.
    int setBezelBehavior(tavrel_bezel_behavior_e behavior) override;
    int getBezelBehavior(tavrel_bezel_behavior_e* behavior) override;
    int setBezelDelay(int seconds) override;
    int getBezelDelay(int* seconds) override;
    int setBezelOffset(int millimetres) override;
    int getBezelOffset(int* millimetres) override;
    int setFeeder(tavrel_feeder_e feeder) override;
    int getFeeder(tavrel_feeder_e* feeder) override;
    int flipCard() override;

    // Maintenance; see TavConnection_maintenance.cpp.
    int getTimeToAutoShutdown() override;
    int setTimeToAutoShutdown(unsigned short value) override;
    int shutdown() override;
    int getTimeToStandby() override;
    int setTimeToStandby(unsigned short seconds) override;
    int getUnlockTime() override;
    int setUnlockTime(unsigned short time) override;
    int unlockPrinter() override;
    int lockPrinter() override;
    int lockEnable() override;
    int lockDisable() override;
    int lockIsEnabled(bool* enabled) override;
    int dravinetEnable() override;
    int dravinetDisable() override;
    int dravinetSetPasses(unsigned char passes) override;
    int dravinetGetPasses() override;
    int dravinetIsEnabled(bool* enabled) override;
    int cleanSequence(tavrel_clean_sequence_e sequence) override;

    /// Writes `data` and waits for the printer's acknowledgement, inside a
    /// printer session.
    virtual int blockingWrite(const char* data, std::size_t size, int timeoutMs);
    /// Sends the commands in order inside one printer session; the number of
    /// commands answered or a negative code.
    virtual int sendCommands(const std::vector<std::string>& commands, std::vector<std::string>* replies,
                             int timeoutMs);

    /// The transport, typed.
    TavConnectionIo* tavIo() const;
    /// Whether the transport expects a status block with every reply.
    bool isReadStatusEnabled() const;

private:
    // Information reads (one printer session each); see TavConnection_info.cpp.
    int _internalGetInfo(PrinterInfo* info);
    int _internalGetCleaningInfo(CleaningInfo* info);
    int _internalGetCleaningInfoFallback(CleaningInfo* info);
    int _internalGetNetworkInterfaceInfo(NetworkInterfaceInfo* info, tavrel_network_interface_type_e type);
    int _internalAskRibbonInfo(RibbonInfo* info, const char* command);
    template <typename T>
    int _internalGetRibbonInfo(T* info, tavrel_cache_e cache, const char* command);

    // The bezel's feature gate: the status read's failure, -5 without a bezel, else 0.
    int _isBezelAvailable();
    // "Clock;<name>[;<value>]" behind the printer-lock gate; 0 or a negative code.
    int _sendLockCommand(const char* name, const char* value, char* reply, std::size_t replySize);

    // Magnetic stripe; see TavConnection_mag.cpp.
    int _setMagFormat(int trackIndex, tavrel_mag_format_e format, int timeout);
    int _readWriteMagTracks(tavrel_mag_tracks_s* read, tavrel_mag_tracks_s* write, int timeout);
    // The update of an LCD image; see TavConnection_firmware.cpp.
    int _lcdFirmwareUpdate(const TavFirmware& image, int timeoutMs);

    // The state pair last logged by getState.
    MajorState _loggedMajor;
    MinorState _loggedMinor;
};

} // namespace tavrel
