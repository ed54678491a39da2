/*
 * Builds printer connections and supplies the behaviour every printer family shares.
 * Connection::build first asks routeOf how a name is reached, then does a device search, a direct
 * family build or a probe of the printer. Every route hands back an unopened connection or null,
 * and any exception becomes null. Most transport calls forward to the owned ConnectionIo. Features
 * a family does not override answer TAVREL_RC_EUNSUPPORTED. Raw commands on a main-family
 * connection run inside a printer session held for that call only, with redacted tracing.
 */
#include "src/com/Connection.h"

#include "logging/LogSite.h"
#include "src/com/Device.h"
#include "src/com/DeviceFinder.h"
#include "src/com/KelConnection.h"
#include "src/com/SessionLocker.h"
#include "src/com/TavConnection.h"
#include "src/com/cups/CupsUtils.h"
#include "src/com/io/KelConnectionIo.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/com/io/TavDriverConnectionIo.h"
#include "src/com/io/TavRedact.h"
#include "src/utils/FileUtils.h"
#include "src/utils/LogText.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <Poco/URI.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

TAVREL_LOG_SOURCE("../../src/com/Connection")

namespace tavrel {

const char Connection::URI_TYPE[] = "type";
const char Connection::URI_MODEL_NAME[] = "model";
const char Connection::URI_MODEL_ID[] = "modelId";
const char Connection::URI_DISABLE_STATUS[] = "disableStatus";

namespace {

// Session id and wait that sendCommand passes to SessionLocker to reserve the printer around each
// main-family command.
constexpr int kCommandSession = 0;
constexpr int kCommandSessionWaitMs = 5000;
// Each family's probe command may wait up to 30 s. The reply goes into a zero-filled 128-byte
// buffer, so the text checks below never read uninitialised bytes.
constexpr int kProbeTimeoutMs = 30000;
constexpr std::size_t kProbeReplySize = 128;

/// The connection of the main family for a URI, or null.
Connection* buildTav(const std::string& uri)
{
    return TavConnection::build(TavConnectionIo::build(uri));
}

/// The connection of the second family for a URI, or null.
Connection* buildKel(const std::string& uri)
{
    // KelConnectionIo::build yields a raw pointer. It is wrapped at once so the transport is owned
    // by the unique_ptr handed to KelConnection::build.
    return KelConnection::build(std::unique_ptr<KelConnectionIo>(KelConnectionIo::build(uri)));
}

/// Tries each family on the printer: the one that answers its own probe,
/// closed; null when none does.
Connection* probe(const std::string& uri)
{
    // The second family is tried first. Its frame counts as answered only when more than five
    // bytes come back and the first two match the frame's first two bytes.
    std::unique_ptr<Connection> kel(buildKel(uri));
    if (kel && kel->open()) {
        static const char frame[] = {'\x1c', 'n', '\0', '\0', '\0', '\0'};
        char reply[kProbeReplySize] = {};
        const int rc = kel->sendCommand(frame, sizeof frame, reply, sizeof reply, kProbeTimeoutMs);
        if (rc > 5 && reply[0] == '\x1c' && reply[1] == 'n') {
            // Closed before release so the caller gets the connection unopened, like the other
            // build routes.
            kel->close();
            return kel.release();
        }
    }
    // Destroys the second-family attempt and its transport before the main family opens the same
    // URI.
    kel.reset();

    std::unique_ptr<Connection> tav(buildTav(uri));
    if (!tav || !tav->open())
        return nullptr;
    char reply[kProbeReplySize] = {};
    // rc > 1 makes sure the two characters compared were actually received, not just left over
    // from the zero fill.
    const int rc = tav->sendCommand("Rok", reply, sizeof reply, kProbeTimeoutMs);
    if (rc > 1 && std::strncmp(reply, "OK", 2) == 0) {
        tav->close();
        return tav.release();
    }
    // A main-family connection that opened but did not answer "OK" is destroyed here by its
    // unique_ptr.
    return nullptr;
}

} // namespace

// A null transport throws here, and the catch blocks of build turn that into a null result.
Connection::Connection(std::unique_ptr<ConnectionIo> io) : _io(std::move(io)), _laminator(*this)
{
    if (!_io)
        throw std::invalid_argument("_io can't be NULL");
}

Connection::~Connection() = default;

// The base knows no ribbon, so families that can read one override this.
int Connection::getRibbonType()
{
    return -1;
}

// Session id, wait and force go to the transport unchanged; the result is whatever the transport
// returns.
int Connection::reservePrinter(unsigned short session, int waitMs, bool force)
{
    return _io->ioReservePrinter(session, waitMs, force);
}

int Connection::releasePrinter(bool force)
{
    return _io->ioReleasePrinter(force);
}

int Connection::firmwareUpdate(const std::string& path, int timeoutMs)
{
    // Reading the image is part of the update: it counts against the time-out.
    const Timeout deadline(std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0));
    std::string image;
    // The read is capped at kMaxWholeFileBytes. errno is copied at once because the logging below
    // may change it. EINVAL means not a regular file, EFBIG means too large, and anything else is
    // described by strerror.
    if (!FileUtils::readRegularFile(path, image, FileUtils::kMaxWholeFileBytes, true)) {
        const int err = errno;
        TAV_LOG_ERROR << "Failed to read firmware file " << path << ": "
                      << (err == EINVAL  ? std::string("not a regular file")
                          : err == EFBIG ? "larger than " + std::to_string(FileUtils::kMaxWholeFileBytes) + " bytes"
                                         : std::string(std::strerror(err)));
        return TAVREL_RC_EUNDEFINED;
    }
    // A time-out of zero or less is passed on unchanged, and the deadline is not consulted.
    // Otherwise reading time is subtracted: 10000 ms with a 3000 ms read leaves 7000 ms for the
    // data form.
    if (timeoutMs > 0) {
        timeoutMs = deadline.remainingMs();
        if (timeoutMs <= 0) {
            TAV_LOG_ERROR << "Firmware file " << path << " read in " << deadline.elapsedMs() << "ms: no time left";
            return TAVREL_RC_ETIMEOUT;
        }
    }
    // The data form, implemented by each family, performs the update with whatever time remains.
    return firmwareUpdate(image.data(), image.size(), timeoutMs);
}

// Features a family does not offer.
int Connection::setBezelBehavior(tavrel_bezel_behavior_e)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getBezelBehavior(tavrel_bezel_behavior_e*)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::setBezelDelay(int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getBezelDelay(int*)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::setBezelOffset(int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getBezelOffset(int*)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::setFeeder(tavrel_feeder_e)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getFeeder(tavrel_feeder_e*)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getTimeToAutoShutdown()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::setTimeToAutoShutdown(unsigned short)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::shutdown()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getTimeToStandby()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::setTimeToStandby(unsigned short)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::flipCard()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getUnlockTime()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::setUnlockTime(unsigned short)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::unlockPrinter()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::lockPrinter()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::lockEnable()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::lockDisable()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::lockIsEnabled(bool*)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::dravinetEnable()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::dravinetDisable()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::dravinetSetPasses(unsigned char)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::dravinetGetPasses()
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::dravinetIsEnabled(bool*)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::cleanSequence(tavrel_clean_sequence_e)
{
    return TAVREL_RC_EUNSUPPORTED;
}

// Unlike the silent defaults above, the two event calls log a warning before refusing.
int Connection::getEvent(std::string*)
{
    TAV_LOG_WARN << "getEvent" << " is not available for this connection";
    return TAVREL_RC_EUNSUPPORTED;
}

int Connection::setEvent(const std::string&, tavrel_service_action_e)
{
    TAV_LOG_WARN << "setEvent" << " is not available for this connection";
    return TAVREL_RC_EUNSUPPORTED;
}

int Connection::getPCSCList(tavrel_pcsc_encoder_s*, std::size_t, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getPCSCStatus(tavrel_pcsc_status_s*, std::size_t, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getPCSCEncoderStatus(unsigned short, tavrel_pcsc_status_s*, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getPCSCAtr(unsigned short, char (*)[33], int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::waitCardPresent(unsigned short, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::waitCardAbsent(unsigned short, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::connectPCSC(unsigned short, tavrel_pcsc_protocol_e, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::sendPCSCApdu(unsigned short, char*, std::size_t, char*, std::size_t, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::disconnectPCSC(unsigned short, tavrel_pcsc_disposition_e, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::getParallelMode(bool*, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::setParallelMode(bool, int)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::login(const char*, const char*)
{
    return TAVREL_RC_EUNSUPPORTED;
}
int Connection::logout()
{
    return TAVREL_RC_EUNSUPPORTED;
}

bool Connection::open()
{
    return _io->ioOpen();
}

bool Connection::isOpen() const
{
    return _io->ioIsOpen();
}

void Connection::close()
{
    _io->ioClose();
}

// Closes even when the connection is not open; the result is open's alone.
bool Connection::reopen()
{
    close();
    return open();
}

int Connection::read(char* buf, std::size_t max, int ms)
{
    return _io->ioRead(buf, max, ms);
}

int Connection::write(const char* data, std::size_t size, int ms)
{
    return _io->ioWrite(data, size, ms);
}

// A null pointer is rejected before the transport is consulted. Otherwise the transport alone
// decides supervised or direct.
int Connection::getOpenMode(tavrel_open_mode_e* mode)
{
    if (!mode)
        return TAVREL_RC_EPARAMS;
    *mode = _io->isSrvIo() ? TAVREL_OPEN_MODE_SUPERVISED : TAVREL_OPEN_MODE_DIRECT;
    return 0;
}

int Connection::sendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax, int ms)
{
    // The type check comes before dynamic_cast. An object reporting type 1 that is not a
    // TavConnection takes the unlocked path below.
    auto* tav = type() == 1 ? dynamic_cast<TavConnection*>(this) : nullptr;
    if (tav) {
        int rc = 0;
        {
            // The reservation lasts only for this block, covering the command and its trace, and
            // is released before the return.
            SessionLocker locker(*tav, kCommandSession, kCommandSessionWaitMs);
            if (locker.isReserved()) {
                rc = _io->ioSendCommand(cmd, cmdSize, reply, replyMax, ms);
            } else {
                // When the session cannot be reserved, the locker's code is returned and the reply
                // is made an empty string, so text readers see nothing stale.
                rc = locker.errorCode();
                if (reply && replyMax > 0)
                    reply[0] = '\0';
            }
            // Traced only at log level 8. The command text is redacted. When redact::readsTracks
            // flags the command, only the reply's length is logged, bounded by replyMax.
            if (tavcore::logPasses(8)) {
                TAV_LOG_TRACE << "sendCommand(cmd=" << redact::text(cmd, cmd ? cmdSize : 0) << ", timeout=" << ms
                              << ") -> " << rc;
                if (redact::readsTracks(cmd, cmdSize) && reply) {
                    TAV_LOG_TRACE << "  rep=" << redact::hidden(strnlen(reply, replyMax));
                } else {
                    TAV_LOG_TRACE << "  rep=" << LogText::printable(reply);
                }
            }
        }
        return rc;
    }

    // The other family sends without a session lock. Its trace dumps the command through redact
    // and the reply bytes capped at min(rc, replyMax), so a reported length beyond the buffer is
    // never read.
    const int rc = _io->ioSendCommand(cmd, cmdSize, reply, replyMax, ms);
    if (tavcore::logPasses(8)) {
        TAV_LOG_TRACE << "sendCommand(timeout=" << ms << ") -> " << rc;
        const tavcore::LogMessage at("LibTavrel", 8, kLogSource, __LINE__);
        if (cmdSize > 0 && cmd)
            redact::dump(at, "  cmd=", cmd, cmdSize);
        if (rc > 0 && reply)
            at.dump("  rep=", reply, std::min(static_cast<std::size_t>(rc), replyMax));
    }
    return rc;
}

int Connection::sendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms)
{
    // A null command is sent with size 0 rather than passed to strlen.
    return sendCommand(cmd, cmd ? std::strlen(cmd) : 0, reply, replyMax, ms);
}

bool Connection::nameIsUri(const std::string& name)
{
    // A scheme of lower-case letters, "://", then at least one character and
    // no line break. Checked by hand: a regular expression recurses once per
    // character and overflows the stack on a long name.
    const std::size_t scheme = name.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
    if (scheme == 0 || scheme == std::string::npos || name.compare(scheme, 3, "://") != 0)
        return false;
    const std::size_t rest = scheme + 3;
    return rest < name.size() && name.find_first_of("\r\n", rest) == std::string::npos;
}

Connection::OpenRoute Connection::routeOf(const std::string& name, tavrel_open_mode_e mode)
{
    // A plain queue name is routed to the device search in either mode; only URIs are checked
    // further.
    if (!nameIsUri(name))
        return OpenRoute::Queue;
    if (mode == TAVREL_OPEN_MODE_SUPERVISED) {
        TAV_LOG_ERROR << "open with uri and mode SUPERVISED is not supported";
        return OpenRoute::Refused;
    }
    try {
        const Poco::URI uri(name);
        std::string family;
        for (const auto& [key, value] : uri.getQueryParameters()) {
            if (key == URI_TYPE) {
                family = value;
                break;
            }
            if (key == URI_MODEL_NAME || key == URI_MODEL_ID) {
                family = "tavrel";
                break;
            }
        }

        const std::string& scheme = uri.getScheme();
        // HTTP schemes are refused before the family is looked at, even when a type is given.
        if (scheme == "http" || scheme == "https") {
            TAV_LOG_ERROR << "HTTP connections are not supported in this version of the libtavrel";
            return OpenRoute::Refused;
        }
        if (family == "tavrel" || scheme == "secure" || scheme == "model")
            return OpenRoute::MainFamily;
        if (family == "kelvora")
            return OpenRoute::SecondFamily;
        if (!family.empty()) {
            // An unknown type is logged and dropped, so the printer itself decides through the
            // probe.
            TAV_LOG_WARN << "unknown printer type \"" << family << "\" ignored: the printer is probed";
        }
        return OpenRoute::Probe;
    } catch (...) {
        // A URI that cannot be parsed cannot be opened.
        return OpenRoute::Refused;
    }
}

Connection* Connection::build(const std::string& name, tavrel_open_mode_e mode)
{
    try {
        switch (routeOf(name, mode)) {
        case OpenRoute::Queue: {
            // An empty search result gives null. Otherwise the device build runs with the same
            // mode, so supervised mode is refused there.
            const Device device = DeviceFinder::findOne(name);
            return device.isEmpty() ? nullptr : build(device, mode);
        }
        case OpenRoute::MainFamily: return buildTav(name);
        case OpenRoute::SecondFamily: return buildKel(name);
        case OpenRoute::Probe: return probe(name);
        // A refused route breaks out of the switch to the shared null return.
        case OpenRoute::Refused: break;
        }
        return nullptr;
    } catch (...) {
        // A transport that refused its arguments: the name cannot be opened.
        return nullptr;
    }
}

Connection* Connection::build(const Device& device, tavrel_open_mode_e mode)
{
    try {
        if (mode == TAVREL_OPEN_MODE_SUPERVISED) {
            TAV_LOG_ERROR << "open with mode SUPERVISED is not supported for this OS";
            return nullptr;
        }
        // For this model the device's URI is turned into a USB device path. An empty path, with no
        // node found, gives null.
        if (device.model() == TAVREL_MODEL_TAVREL_KELVORA) {
            // The second family's USB transport opens the device node named by
            // the path of a "usb://" URI: find the node of the queue's printer.
            const std::string node = CupsUtils::findUsbPath(device.uri());
            return node.empty() ? nullptr : buildKel("usb://" + node);
        }
        if (device.model() == TAVREL_MODEL_INVALID)
            return nullptr;
        // Every other valid model gets a driver transport built from the device and the mode.
        return TavConnection::build(std::make_unique<TavDriverConnectionIo>(device, mode));
    } catch (...) {
        return nullptr;
    }
}

} // namespace tavrel
