/*
 * Builds the transport of a found device and the open mode it was asked for, picking one inner
 * transport in the constructor and forwarding nearly every operation to it. Name, mark, model and
 * link type come from the device, so they answer even when no inner transport exists. Without an
 * inner transport (a direct open of a link that is neither USB nor TCP), each forwarder falls
 * back: int results give kNoTransport, flags false, sessions 0, pointers null, ioReadStatus
 * ENOCOM, the exchange end LinkLost, and a few calls the base class's own answer.
 */
#include "src/com/io/TavDriverConnectionIo.h"

#include "logging/LogSite.h"
#include "src/com/DeviceFinder.h"
#include "src/com/TavService.h"
#include "src/com/io/TavIpConnectionIo.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "src/com/io/TavUsbConnectionIo.h"

TAVREL_LOG_SOURCE("../../src/com/io/TavDriverConnectionIo")

namespace tavrel {

namespace {

// The code every int-returning forwarder answers when there is no inner transport; ioReadStatus
// answers ENOCOM instead.
constexpr int kNoTransport = TAVREL_RC_EUNDEFINED;

} // namespace

// The base is built from an empty URI, so this outer object's own query options are those of an
// empty query; mark() and model() are overridden to read the device instead.
TavDriverConnectionIo::TavDriverConnectionIo(const Device& device, tavrel_open_mode_e mode)
    : TavConnectionIo(std::string()), _device(device)
{
    // Runs in the body, after _device is initialised, because the choice reads the device's link,
    // supervision flags and URI.
    _io = chooseTransport(mode);
    if (!_io) {
        TAV_LOG_ERROR << "new TavDriverConnectionIo(" << _device.name() << "): device not supported";
    }

    // The inner transport is told the device's mark and model only when both are known; otherwise
    // it keeps whatever it has.
    if (_io && _device.model() != TAVREL_MODEL_INVALID && _device.mark() != TAVREL_MARK_INVALID)
        _io->ioSetMarkModel(_device.mark(), _device.model());
    // In the constructor body this virtual call resolves to this class's override, so the flag
    // goes to the inner transport, and nothing happens when there is none.
    if (Device::isModelAttributeOn(_device.model(), device::ATTR_VOSTRAL))
        ioSetIsVostral(true);
}

TavDriverConnectionIo::~TavDriverConnectionIo() = default;

// SUPERVISED always gives the service transport, and any mode other than DEFAULT gives the direct
// one. DEFAULT takes the service transport only when the device is Ost2, is supervised and its
// service client reports running; any failed check falls back to direct. For example, an Ost2
// supervised printer whose service is stopped is opened directly.
std::unique_ptr<TavConnectionIo> TavDriverConnectionIo::chooseTransport(tavrel_open_mode_e mode) const
{
    if (mode == TAVREL_OPEN_MODE_SUPERVISED)
        return serviceTransport();
    if (mode != TAVREL_OPEN_MODE_DEFAULT)
        return directTransport();

    if (!_device.isOst2()) {
        TAV_LOG_INFO << "model does not support SUPERVISED mode, using DIRECT mode";
        return directTransport();
    }
    if (!_device.isSupervised()) {
        TAV_LOG_INFO << "printer not managed by the supervision service, using DIRECT mode";
        return directTransport();
    }
    // Checked once, when the object is built; the choice is not revisited if the service starts or
    // stops later.
    if (DeviceFinder::serviceClient(_device).isRunning()) {
        TAV_LOG_INFO << "using SUPERVISED mode";
        return serviceTransport();
    }
    TAV_LOG_INFO << "supervision service not running, using DIRECT mode";
    return directTransport();
}

// The inner transport gets the device's own URI; any link other than USB or TCP gives null and
// leaves this object without a transport.
std::unique_ptr<TavConnectionIo> TavDriverConnectionIo::directTransport() const
{
    switch (_device.link()) {
    case TAVREL_LINK_USB:
        return std::make_unique<TavUsbConnectionIo>(_device.uri());
    case TAVREL_LINK_TCP:
        return std::make_unique<TavIpConnectionIo>(_device.uri());
    default:
        return nullptr;
    }
}

// Never null, so a supervised choice always leaves an inner transport.
std::unique_ptr<TavConnectionIo> TavDriverConnectionIo::serviceTransport() const
{
    return std::make_unique<TavSrvConnectionIo>(_device);
}

std::string TavDriverConnectionIo::name()
{
    return _device.name();
}

tavrel_mark_e TavDriverConnectionIo::mark()
{
    return _device.mark();
}

tavrel_model_e TavDriverConnectionIo::model()
{
    return _device.model();
}

int TavDriverConnectionIo::linkType() const
{
    return _device.link();
}

const std::string& TavDriverConnectionIo::uri() const
{
    // Without a transport this is the base's URI, which the constructor built from an empty
    // string.
    return _io ? _io->uri() : TavConnectionIo::uri();
}

bool TavDriverConnectionIo::isSrvIo() const
{
    return _io ? _io->isSrvIo() : false;
}

TavSrvConnectionIo* TavDriverConnectionIo::asSrvIo()
{
    return _io ? _io->asSrvIo() : nullptr;
}

bool TavDriverConnectionIo::ioOpen()
{
    return _io ? _io->ioOpen() : false;
}

bool TavDriverConnectionIo::ioIsOpen() const
{
    return _io ? _io->ioIsOpen() : false;
}

void TavDriverConnectionIo::ioClose()
{
    if (_io)
        _io->ioClose();
}

int TavDriverConnectionIo::ioRead(char* buf, std::size_t max, int ms)
{
    return _io ? _io->ioRead(buf, max, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioWrite(const char* data, std::size_t size, int ms)
{
    return _io ? _io->ioWrite(data, size, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioWriteExt(const char* data, std::size_t size, bool appendNul, bool nulFailureAllowed,
                                      int ms)
{
    return _io ? _io->ioWriteExt(data, size, appendNul, nulFailureAllowed, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioSendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms)
{
    return _io ? _io->ioSendCommand(cmd, reply, replyMax, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioSendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax,
                                         int ms)
{
    return _io ? _io->ioSendCommand(cmd, cmdSize, reply, replyMax, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioReservePrinter(unsigned short session, int waitMs, bool force)
{
    return _io ? _io->ioReservePrinter(session, waitMs, force) : kNoTransport;
}

int TavDriverConnectionIo::ioReleasePrinter(bool force)
{
    return _io ? _io->ioReleasePrinter(force) : kNoTransport;
}

int TavDriverConnectionIo::ioReleasePrinterWithin(bool force, int ms)
{
    return _io ? _io->ioReleasePrinterWithin(force, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioSetStatus(const char* data, long size)
{
    return _io ? _io->ioSetStatus(data, size) : kNoTransport;
}

ConnectionIo::ExchangeEnd TavDriverConnectionIo::ioLastExchangeEnd() const
{
    // With no transport, exchanges are reported as ending with the link lost.
    return _io ? _io->ioLastExchangeEnd() : ExchangeEnd::LinkLost;
}

int TavDriverConnectionIo::ioReadState(MajorState* major, MinorState* minor, int ms)
{
    return _io ? _io->ioReadState(major, minor, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioInternalRead(char* buf, std::size_t size, int ms)
{
    return _io ? _io->ioInternalRead(buf, size, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioInternalWrite(const char* data, std::size_t size, int ms)
{
    return _io ? _io->ioInternalWrite(data, size, ms) : kNoTransport;
}

int TavDriverConnectionIo::ioSessionTimeout() const
{
    return _io ? _io->ioSessionTimeout() : kDefaultSessionTimeout;
}

void TavDriverConnectionIo::ioSetSessionTimeout(int seconds)
{
    if (_io)
        _io->ioSetSessionTimeout(seconds);
}

bool TavDriverConnectionIo::ioIsSessionManagementOn() const
{
    return _io ? _io->ioIsSessionManagementOn() : false;
}

void TavDriverConnectionIo::ioSetSessionManagementOn(bool on)
{
    if (_io)
        _io->ioSetSessionManagementOn(on);
}

bool TavDriverConnectionIo::ioIsVostral() const
{
    return _io ? _io->ioIsVostral() : false;
}

void TavDriverConnectionIo::ioSetIsVostral(bool vostral)
{
    if (_io)
        _io->ioSetIsVostral(vostral);
}

bool TavDriverConnectionIo::ioIsStatusUpToDate() const
{
    return _io ? _io->ioIsStatusUpToDate() : false;
}

bool TavDriverConnectionIo::ioSetStatusHex(const char* hex, const char* sid, int rc)
{
    return _io ? _io->ioSetStatusHex(hex, sid, rc) : false;
}

int TavDriverConnectionIo::ioReadStatus(int ms)
{
    return _io ? _io->ioReadStatus(ms) : TAVREL_RC_PRINTER_ENOCOM;
}

bool TavDriverConnectionIo::ioIsReadStatusEnabled() const
{
    return _io ? _io->ioIsReadStatusEnabled() : false;
}

void TavDriverConnectionIo::ioSetReadStatusEnabled(bool enabled)
{
    if (_io)
        _io->ioSetReadStatusEnabled(enabled);
}

bool TavDriverConnectionIo::ioIsReserved() const
{
    return _io ? _io->ioIsReserved() : false;
}

uint16_t TavDriverConnectionIo::ioCurrentSession() const
{
    return _io ? _io->ioCurrentSession() : 0;
}

uint16_t TavDriverConnectionIo::ioSessionToRelease() const
{
    return _io ? _io->ioSessionToRelease() : 0;
}

int TavDriverConnectionIo::ioSupportedFeatures()
{
    return _io ? _io->ioSupportedFeatures() : 0;
}

int TavDriverConnectionIo::ioGetSynchroMode() const
{
    return _io ? _io->ioGetSynchroMode() : 0;
}

bool TavDriverConnectionIo::ioIsUsb() const
{
    // ioSetStatus forwards rather than filling this object's own cache, so without a transport
    // these base-class fallbacks report a status cache that is never updated.
    return _io ? _io->ioIsUsb() : TavConnectionIo::ioIsUsb();
}

const TavHwStatus* TavDriverConnectionIo::ioGetCachedStatus() const
{
    // The pointer is into the inner transport's cache, so it is valid only while this object,
    // which owns that transport, lives.
    return _io ? _io->ioGetCachedStatus() : TavConnectionIo::ioGetCachedStatus();
}

int TavDriverConnectionIo::ioCopyCachedStatus(TavHwStatus* out) const
{
    return _io ? _io->ioCopyCachedStatus(out) : TavConnectionIo::ioCopyCachedStatus(out);
}

const int64_t& TavDriverConnectionIo::ioStatusUpdatedAt() const
{
    return _io ? _io->ioStatusUpdatedAt() : TavConnectionIo::ioStatusUpdatedAt();
}

} // namespace tavrel
