// A printer connection without a printer, for frame and context tests: its
// transport opens or refuses to, counts the calls it gets, and answers what
// the test tells it to. Its family is 0 (neither printer family), so nothing
// takes it for a main-family or second-family connection.
#pragma once

#include "src/com/Connection.h"
#include "src/com/HardwareStatus.h"
#include "src/com/io/ConnectionIo.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavtest {

/// What the double does; shared by the connection and its transport.
struct DoubleScript {
    bool openSucceeds = true;
    bool isOpen = false;
    int opens = 0;
    int closes = 0;
    int reads = 0;
    int writes = 0;
    int commands = 0;
    /// Results of read, write and command (negative codes or byte counts).
    int readResult = 0;
    int writeResult = 0;
    int commandResult = 0;
    /// Reply text copied into the reply buffer of a command.
    std::string reply;
    /// Result of every other operation the tests reach.
    int result = 0;
    /// When set, every operation that reaches the printer throws this text.
    std::string throwText;
    /// The transport's feature mask (256: face-specific colour profiles).
    int features = 256;

    void maybeThrow() const
    {
        if (!throwText.empty())
            throw std::runtime_error(throwText);
    }
};

class TransportDouble : public tavrel::ConnectionIo {
public:
    explicit TransportDouble(DoubleScript& script) : ConnectionIo("double://printer"), _s(script) {}

    std::string name() override { return "double"; }
    tavrel_mark_e mark() override { return TAVREL_MARK_TAVREL; }
    tavrel_model_e model() override { return TAVREL_MODEL_TAVREL_NORVANE; }
    bool ioOpen() override
    {
        ++_s.opens;
        _s.maybeThrow();
        _s.isOpen = _s.openSucceeds;
        return _s.isOpen;
    }
    bool ioIsOpen() const override { return _s.isOpen; }
    void ioClose() override
    {
        ++_s.closes;
        _s.isOpen = false;
    }
    int ioRead(char* /*buf*/, std::size_t /*max*/, int /*ms*/) override
    {
        ++_s.reads;
        _s.maybeThrow();
        return _s.readResult;
    }
    int ioWrite(const char* /*data*/, std::size_t /*size*/, int /*ms*/) override
    {
        ++_s.writes;
        _s.maybeThrow();
        return _s.writeResult;
    }
    int ioSendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms) override
    {
        return ioSendCommand(cmd, std::char_traits<char>::length(cmd), reply, replyMax, ms);
    }
    int ioSendCommand(const char* /*cmd*/, std::size_t /*cmdSize*/, char* reply, std::size_t replyMax,
                      int /*ms*/) override
    {
        ++_s.commands;
        _s.maybeThrow();
        if (reply && replyMax > 0) {
            const std::size_t n = std::min(_s.reply.size(), replyMax - 1);
            _s.reply.copy(reply, n);
            reply[n] = '\0';
        }
        return _s.commandResult;
    }
    int ioReleasePrinter(bool /*force*/) override
    {
        _s.maybeThrow();
        return _s.result;
    }
    int ioSupportedFeatures() override { return _s.features; }
    int ioInternalReservePrinter(unsigned short /*session*/, bool /*force*/, bool /*retry*/) override
    {
        _s.maybeThrow();
        return _s.result;
    }

private:
    DoubleScript& _s;
};

class ConnectionDouble : public tavrel::Connection {
public:
    explicit ConnectionDouble(DoubleScript& script)
        : Connection(std::make_unique<TransportDouble>(script)), _s(script)
    {
    }

    int type() const override { return 0; }
    int getInfo(tavrel::PrinterInfo*, tavrel_cache_e) override { return answer(); }
    int getRibbonInfo(tavrel::ColorRibbonInfo*, tavrel_cache_e) override { return answer(); }
    int getRibbonInfo(tavrel::RetransferFilmInfo*, tavrel_cache_e) override { return answer(); }
    int getCleaningInfo(tavrel::CleaningInfo*, tavrel_cache_e) override { return answer(); }
    int getNetworkInterfaceInfo(tavrel::NetworkInterfaceInfo*, tavrel_network_interface_type_e) override
    {
        return answer();
    }
    int getStatus(tavrel::HardwareStatus*, StatusMode) override { return answer(); }
    int statusEnable() override { return answer(); }
    std::unique_ptr<tavrel::HardwareStatus> allocStatusPtr() override { return nullptr; }
    int getState(MajorState*, MinorState*) override { return answer(); }
    tavrel_mark_e mark() override { return TAVREL_MARK_TAVREL; }
    tavrel_model_e model() override { return TAVREL_MODEL_TAVREL_NORVANE; }
    int getErrorManagement(tavrel_error_management_e* em, int) override
    {
        const int rc = answer();
        if (rc == 0 && em)
            *em = TAVREL_EM_APPLICATION;
        return rc;
    }
    int setErrorManagement(tavrel_error_management_e, int) override { return answer(); }
    bool clearPrinterErrors() override { return answer() == 0; }
    bool resetPrinter(bool, int, char* timeouted) override
    {
        const int rc = answer();
        if (timeouted)
            *timeouted = rc == TAVREL_RC_ETIMEOUT ? 1 : 0;
        return rc == 0;
    }
    int setInputTray(tavrel_intray_e, int) override { return answer(); }
    int getInputTray(tavrel_intray_e*, int) override { return answer(); }
    int setOutputTray(tavrel_outtray_e, bool, int) override { return answer(); }
    int getOutputTray(tavrel_outtray_e*, bool, int) override { return answer(); }
    int setCardPosition(tavrel_pos_e, int) override { return answer(); }
    int getMagCoercivity(tavrel_mag_coercivity_e*, int) override { return answer(); }
    int setMagCoercivity(tavrel_mag_coercivity_e, int) override { return answer(); }
    int writeMagTracks(tavrel_mag_tracks_s*, int) override { return answer(); }
    int readMagTracks(tavrel_mag_tracks_s*, int) override { return answer(); }
    using Connection::firmwareUpdate;
    int firmwareUpdate(const char*, std::size_t size, int) override
    {
        lastFirmwareSize = size;
        return answer();
    }

    std::size_t lastFirmwareSize = 0;

private:
    int answer() const
    {
        _s.maybeThrow();
        return _s.result;
    }

    DoubleScript& _s;
};

} // namespace tavtest
