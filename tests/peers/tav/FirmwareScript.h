// The simulated printer's firmware update. A download ("Df;<size>;<image>;
// <xor>" and CR; the image may hold any byte, CR included) is checked for its
// size and its exclusive-or byte. A good one is answered "OK" with the
// updating flag (INF bit 1) on; the printer then keeps answering for a while,
// refuses connections while it restarts, and comes back with the flag off,
// its session free, and the new image's check reply ready for the check
// commands ("Rfv", "Rck", "Clam;1;Rck", "Clcd;Rck", "Clcd;Rbmp"). A bad one is
// answered "ERROR CDE" and changes nothing.
//
// Knobs (Options): the update never starts, never comes back, answers "OK" to
// every check, or answers a check reply of the test's choosing (a wrong one);
// a foreign session can hold the printer from the start.
#pragma once

#include "peers/tav/TavPrinterSimulator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavsim {

/// Where a download frame that starts at `at` (just after its ESC) ends: the
/// index of its closing CR. A frame whose declared size does not fit the
/// bytes ends at the last CR of the request; npos for a frame that is not a
/// download.
std::size_t downloadFrameEnd(const std::string& bytes, std::size_t at);

/// Synthetic update images, filled with a byte pattern that holds CR and NUL
/// bytes, with the header fields at the offsets the library reads.
namespace images {
/// Printer firmware with the new header: version (little-endian) at 15, 17, 19.
std::string printer(uint16_t major, uint16_t minor, uint16_t patch, std::size_t size = 4096);
/// An image with the old header (";VEZ" at byte 3): `prefix` ("L01;" for the
/// laminator, "lcd;"/"LCD;" for the panel, anything else for the printer) and
/// the check value (big-endian) at 14.
std::string oldHeader(const std::string& prefix, uint16_t check, std::size_t size = 4096);
/// An LCD package ("pkg;LCD;VEZ"): check values at 18 and at (size - 4) / 2 + 18.
std::string lcdPackage(uint16_t first, uint16_t second, std::size_t size = 4096);
/// An LCD picture ("img;VEZ"): the nine-character version at 36.
std::string lcdPicture(const std::string& version, std::size_t size = 4096);
/// LCD accessory data ("acc;"): no check.
std::string lcdAccessory(std::size_t size = 4096);
/// The exclusive-or of every byte.
unsigned char xorOf(const std::string& image);
} // namespace images

class FirmwareScript {
public:
    struct Options {
        int updatingMs = 150;     ///< answering with the updating flag on after a download
        int restartingMs = 350;   ///< then refusing connections
        bool neverStarts = false; ///< a good download is answered "OK" and nothing follows
        bool neverReturns = false;
        bool okToChecks = false;     ///< every check command gets "OK"
        std::string checkReply;      ///< the reply to the check commands after a restart
        uint16_t foreignSession = 0; ///< held by another application from the start
    };

    /// One download as the printer received it.
    struct Download {
        std::size_t declared = 0; ///< the size after "Df;"
        std::size_t received = 0; ///< image bytes found before ";", the check byte and CR
        bool sizeOk = false;
        bool xorOk = false;
    };

    FirmwareScript(TavPrinterSimulator& simulator, Options options);
    /// Stops the printer's update, if one runs, and takes the handler back.
    ~FirmwareScript();
    FirmwareScript(const FirmwareScript&) = delete;
    FirmwareScript& operator=(const FirmwareScript&) = delete;

    std::vector<Download> downloads() const;
    /// Check commands received, in order.
    std::vector<std::string> checks() const;
    /// Whether the printer has restarted after a download.
    bool restarted() const { return _restarted; }

private:
    std::optional<std::string> handle(TavPrinterEngine& engine, const std::string& cmd);
    std::string download(TavPrinterEngine& engine, const std::string& cmd);
    void update();
    bool pause(int ms);

    TavPrinterSimulator& _simulator;
    const Options _options;
    mutable std::mutex _mutex;
    std::vector<Download> _downloads;
    std::vector<std::string> _checks;
    std::atomic<bool> _restarted{false};
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _running{false};
    std::thread _update;
};

} // namespace tavsim
