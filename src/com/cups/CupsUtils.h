// Queries over the local CUPS installation and the USB device-node look-up.
#pragma once

#include <string>

namespace tavrel {

class CupsUtils {
public:
    /// Path of the first printer-class device node ("/dev/usblpN",
    /// "/dev/usb/lpN", "/dev/usb/usblpN", N = 0..15) whose USB identity
    /// matches the CUPS "usb://" device URI; "" when none does.
    static std::string findUsbPath(const std::string& uri);

    /// Name of the first CUPS destination whose "device-uri" equals `uri`
    /// exactly; "" when none does.
    static std::string findName(const std::string& uri);

    /// The state of the named queue from its "printer-state" (3 idle, 4
    /// processing, 5 stopped; 0 when absent), -1 when it is busy or stopped and
    /// its "printer-state-reasons" hold "offline-report". True when the queue
    /// exists and has a state; `*state` is left alone for an unknown queue.
    static bool getState(const std::string& name, int* state);
    /// The same reading over a queue's "printer-state" (null when absent) and
    /// "printer-state-reasons" values.
    static bool stateOf(const std::string* printerState, const std::string& reasons, int* state);

    /// True only when the queue exists and is processing a job.
    static bool hasRunningJob(const std::string& queue);
};

/// Whether the USB identity of a device matches a CUPS "usb://" URI (tries
/// manufacturer/product, a product naming its maker, and the catalogue's names).
bool checkUsbInfo(const std::string& cupsUri, const std::string& manufacturer, const std::string& product,
                  unsigned short vid, unsigned short pid, const std::string& serial, const std::string& location);

/// Whether `cupsUri` names `candidate` ("Maker/Model"), bare, with the serial
/// or with the location query, ignoring ASCII letter case.
bool matchCupsUsbUri(const std::string& cupsUri, const std::string& serial, const std::string& location,
                     const std::string& candidate);

/// `text` without outer white space and with runs of blanks reduced to one.
std::string collapseSpaces(const std::string& text);

} // namespace tavrel
