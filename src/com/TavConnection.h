// The connection of the main printer family over its transport
// (TavConnectionIo): short ASCII commands and their text replies.
#pragma once

#include "src/com/Connection.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrel {

class TavConnectionIo;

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
    int getStatus(HardwareStatus* status, StatusMode mode) override;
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

    /// The transport, typed.
    TavConnectionIo* tavIo() const;
};

} // namespace tavrel
