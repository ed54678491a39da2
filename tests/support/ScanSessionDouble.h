// A scan session without a printer: default options, a fixed firmware
// version, and nothing it can scan or send.
#pragma once

#include "src/print/ScanSession.h"

#include <cstddef>
#include <string>
#include <utility>

namespace tavtest {

class ScanSessionDouble : public tavrel::ScanSession {
public:
    explicit ScanSessionDouble(std::string version = {}) : _version(std::move(version)) {}

    std::string firmwareVersion() const override { return _version; }
    bool firmwareUpdate(const std::string&) override { return false; }
    using ScanSession::sendCommand;
    int sendCommand(const char*, std::size_t, char*, std::size_t) override { return -1; }
    bool acquireImage() override { return false; }

private:
    std::string _version;
};

} // namespace tavtest
