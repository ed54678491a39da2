// The card scanner of a printer: acquisition options, the images of the
// acquisitions, raw scanner commands and the scanner's firmware.
//
// A session starts with the default options (width, height, resolution) and
// asks the printer once, under a printer session of its own, for the card
// offset, length and speed ("Rscan"). Images accumulate by kind across
// acquisitions. Sessions take no lock: one thread works on one printer.
#pragma once

#include "tavrel/tavrel_scan.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

class Connection;
class TavConnection;
class TavService;

class ScanSession {
public:
    /// Makes the scan session of a connection, or null.
    using Builder = ScanSession* (*)(Connection* connection);
    using Image = std::vector<unsigned char>;

    /// Default options, then the card options the printer reports.
    explicit ScanSession(TavConnection& connection);
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;
    virtual ~ScanSession();

    virtual std::string firmwareVersion() const = 0;
    virtual bool firmwareUpdate(const std::string& path) = 0;
    /// A NUL-terminated command: -1 when `command` or `reply` is null.
    virtual int sendCommand(const char* command, char* reply, std::size_t replyMax);
    /// The reply's length copied into `reply` (NUL-terminated), or the
    /// scanner's code (0 or negative), or -1.
    virtual int sendCommand(const char* data, std::size_t length, char* reply, std::size_t replyMax) = 0;
    virtual bool acquireImage() = 0;
    /// "Sscan;<offset>;<length>;<speed>" when all three are non-zero, else "Sscan".
    virtual std::string _Sscan() const;

    /// The option's value; 0 when it has none.
    int option(tavrel_scan_opt_e key) const;
    bool hasOption(tavrel_scan_opt_e key) const;
    /// Stores a value (DPI: 0 means 300, 1 means 600, 2 is refused); false
    /// only when refused.
    bool setOption(tavrel_scan_opt_e key, int value);

    /// Points `*out` at the image of that kind (null and false when none).
    bool image(tavrel_scan_image_e kind, const Image** out) const;
    /// Copies the whole image into `buffer` and its size into `*size`, each
    /// when not null; false when there is no image of that kind.
    bool image(tavrel_scan_image_e kind, char* buffer, std::size_t* size) const;
    /// Writes the image to a file; false without image, for an empty path or
    /// when the file cannot be written.
    bool saveImage(tavrel_scan_image_e kind, const std::string& path) const;

    /// The connection the session was made for; null for a session made
    /// without a printer.
    TavConnection* connection() const { return _connection; }

    /// A new scan session for a printer with a card scanner, owned by the
    /// caller; null when there is none.
    static ScanSession* build(Connection* connection);
    /// Replaces the factory (null restores the library's own); answers the
    /// previous one. For tests that need a session of their own making.
    static Builder setBuilder(Builder builder);

protected:
    /// A session without a printer: the default options only (test doubles).
    ScanSession();

    void setImage(tavrel_scan_image_e kind, Image bytes);
    /// The stored options as "NAME=value" joined by ",", in key order.
    std::string optionsText() const;

private:
    void storeDefaults();
    void readCardOptions();

    TavConnection* _connection = nullptr;
    std::map<tavrel_scan_opt_e, int> _options;
    std::map<tavrel_scan_image_e, Image> _images;
};

/// The scanner driven through the local supervision service ("SCAN." requests).
class SrvScanSession : public ScanSession {
public:
    explicit SrvScanSession(TavConnection& connection);
    ~SrvScanSession() override;

    /// "SCAN.Version"; empty without service or when the request fails.
    std::string firmwareVersion() const override;
    /// "SCAN.FirmwareUpdate" with an absolute path to a regular, readable file.
    bool firmwareUpdate(const std::string& path) override;
    using ScanSession::sendCommand;
    /// "SCAN.SendCommand"; -1 for a null reply, a replyMax of 0 or null data with a length.
    int sendCommand(const char* data, std::size_t length, char* reply, std::size_t replyMax) override;
    /// "SCAN.Acquire": every image of the reply replaces the stored one of its kind.
    bool acquireImage() override;

    const std::string& deviceName() const { return _device; }

private:
    std::string _device;
    std::unique_ptr<TavService> _service;
};

/// The session of a scanner module loaded from a library: none is ever
/// loaded, so every operation fails or answers nothing.
class SkarnelScanSession : public ScanSession {
public:
    explicit SkarnelScanSession(TavConnection& connection);

    /// The module library path.
    std::string firmwareVersion() const override;
    bool firmwareUpdate(const std::string& path) override;
    using ScanSession::sendCommand;
    int sendCommand(const char* data, std::size_t length, char* reply, std::size_t replyMax) override;
    bool acquireImage() override;

    /// The module library path: empty.
    static const std::string& libraryPath();
    /// Always false; the path stays empty.
    static bool setLibraryPath(const std::string& path);
};

/// The scanner's answer to "Rscan": the card offset, length and speed when
/// the whole reply is "E" or "D" and three decimal numbers that fit 32 bits,
/// each after one blank.
bool parseCardOptions(const std::string& reply, int (&values)[3]);

} // namespace tavrel
