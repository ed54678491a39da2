/*
 * Implements the second family's base transport. build picks the TCP or USB subclass by URI
 * prefix. The mark and model are fixed. The long sendCommand is a plain write followed by a read.
 * ioBoundedMs trims a wait to an optional exchange deadline. Reservation and release do nothing
 * and return 0 unless a subclass overrides them.
 */
#include "src/com/io/KelConnectionIo.h"

#include "logging/LogSite.h"
#include "src/com/io/KelIpConnectionIo.h"
#include "src/com/io/KelUsbConnectionIo.h"
#include "src/utils/Timeout.h"

TAVREL_LOG_SOURCE("../../src/com/io/KelConnectionIo")

namespace tavrel {

KelConnectionIo* KelConnectionIo::build(const std::string& uri)
{
    if (uri.rfind("socket://", 0) == 0)
        return new KelIpConnectionIo(uri);
    if (uri.rfind("usb://", 0) == 0)
        return new KelUsbConnectionIo(uri);
    return nullptr;
}

tavrel_mark_e KelConnectionIo::mark()
{
    return TAVREL_MARK_TAVREL;
}

tavrel_model_e KelConnectionIo::model()
{
    return TAVREL_MODEL_TAVREL_KELVORA;
}

int KelConnectionIo::ioSendCommand(const char* /*cmd*/, char* /*reply*/, std::size_t /*replyMax*/, int /*ms*/)
{
    TAV_LOG_ERROR << "can't use the short form of sendCommand() with Kelvora printers";
    return -1;
}

int KelConnectionIo::ioSendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax, int ms)
{
    if (!reply || replyMax == 0) {
        TAV_LOG_ERROR << "sendCommand: bad arguments, rep=NULL or repMaxSize <= 0";
        return -1;
    }
    const int n = ioWrite(cmd, cmdSize, ms);
    // A short write counts as failure, and no reply is read.
    if (n != static_cast<int>(cmdSize)) {
        TAV_LOG_ERROR << "sendCommand: write error, cmdSize=" << static_cast<int>(cmdSize) << " n=" << n;
        return -1;
    }
    const int r = ioRead(reply, replyMax, ms);
    if (r < 0) {
        TAV_LOG_ERROR << "sendCommand: read error, n=" << r;
        return -1;
    }
    return r;
}

// For example, ms 5000 with 1200 ms left on the deadline gives 1200. With no deadline set, ms is
// returned unchanged.
int KelConnectionIo::ioBoundedMs(int ms) const
{
    if (_exchangeDeadline == nullptr)
        return ms;
    const int left = _exchangeDeadline->remainingMs();
    return left < ms ? left : ms;
}

int KelConnectionIo::ioReleasePrinter(bool /*force*/)
{
    return 0;
}

int KelConnectionIo::ioSupportedFeatures()
{
    return 256;
}

int KelConnectionIo::ioInternalReservePrinter(unsigned short /*session*/, bool /*force*/, bool /*retry*/)
{
    return 0;
}

} // namespace tavrel
