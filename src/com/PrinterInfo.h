// Plain records of what a printer tells about itself: its description, its
// cleaning counters, one network interface, and its colour ribbon and
// retransfer film. The connections fill them, the information cache keeps
// them, the exported information functions copy them into their structures.
#pragma once

#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_printer_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

struct PrinterInfo {
    std::string name;                   ///< the transport's printer name (queue name or URI)
    tavrel_type_e type = TAVREL_TYPE_ANY; ///< printer family
    tavrel_mark_e mark = TAVREL_MARK_INVALID;
    tavrel_model_e model = TAVREL_MODEL_INVALID;
    uint32_t modelId = 0;               ///< the printer's own model number
    std::string firmwareVersion;
    std::string serialNumber;
    std::string printHeadKitNumber;
    bool hasFlip = false;
    bool hasEthernet = false;
    bool hasWifi = false;
    bool hasLaminator = false;
    bool hasLaminator2 = false;
    bool hasMagEnc = false;
    bool hasJisMagEnc = false;
    bool hasContactEnc = false;
    bool hasContactLessEnc = false;
    bool hasLcd = false;
    bool hasDravinet = false;
    bool hasLock = false;
    bool hasScanner = false;
    uint32_t insertionCaps = 0; ///< bit set of tavrel_intray_e values
    uint32_t ejectionCaps = 0;  ///< bit set of tavrel_outtray_e values
    uint32_t rejectionCaps = 0; ///< bit set of tavrel_outtray_e values
    std::string lcdFwVersion;
    std::string lcdGraphVersion;
    std::string zone;
    std::string scannerFwVersion;
    bool rw2In1Mode = false; ///< rewritable two-in-one printing mode

    bool operator==(const PrinterInfo&) const = default;
};

struct CleaningInfo {
    int32_t totalCardCount = 0;              ///< cards since the print head was fitted
    int32_t cardCount = 0;                   ///< cards since the last cleaning
    int32_t cardCountBeforeWarning = 0;      ///< cards left before a cleaning is advised
    int32_t cardCountBeforeWarrantyLost = 0; ///< cards left before the head's warranty is lost
    int32_t cardCountAtLastCleaning = 0;     ///< totalCardCount at the last cleaning
    int32_t regularCleaningCount = 0;
    int32_t advancedCleaningCount = 0;
    bool printHeadUnderWarranty = false;
    int32_t warningThreshold = 0;      ///< cards between two advised cleanings
    int32_t warrantyLostThreshold = 0; ///< cards after a cleaning beyond which the warranty is lost

    bool operator==(const CleaningInfo&) const = default;
};

struct NetworkInterfaceInfo {
    tavrel_network_interface_type_e type = TAVREL_NETWORK_INTERFACE_WIRED;
    std::string ip;
    std::string mask;
    std::string gateway;
    std::string mip;
    std::string reserved1;
    std::string reserved2;
    std::string reserved3;
    std::string mac;

    bool operator==(const NetworkInterfaceInfo&) const = default;
};

/// A consumable roll. Its two kinds are distinct types so that reads and the
/// cache pick their command and their section by overload.
struct RibbonInfo {
    std::string description;
    std::string zone;
    int32_t type = -1; ///< ribbon type of the ribbon catalogue; -1 unknown
    int32_t capacity = 0;
    int32_t remaining = 0;
    int32_t progress = 0;
    std::string productCode;
    uint32_t batchNumber = 0;
    std::string buildAt; ///< manufacturing date, "YYYY-MM-DDTHH:MM:SS GMT"
    std::string serialNumber;
    std::string internalCode;

    bool operator==(const RibbonInfo&) const = default;
};

struct ColorRibbonInfo : RibbonInfo {};
struct RetransferFilmInfo : RibbonInfo {};

namespace info {

/// The leading decimal number of `text` (blanks, then an optional sign, then
/// digits), kept in its low 32 bits; 0 when there is none. Never overflows.
uint32_t leadingNumber(std::string_view text);

/// True when `text` is made of decimal digits only (the empty text counts)
/// and its value fits 32 bits unsigned; the value (0 for the empty text) is
/// stored in `*value`.
bool digitsOnly(std::string_view text, uint32_t* value);

} // namespace info

} // namespace tavrel
