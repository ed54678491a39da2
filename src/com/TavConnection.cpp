#include "src/com/TavConnection.h"

#include "logging/LogSite.h"
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/io/TavConnectionIo.h"

TAVREL_LOG_SOURCE("../../src/com/TavConnection")

namespace tavrel {

TavConnection* TavConnection::build(std::unique_ptr<TavConnectionIo> io)
{
    if (!io)
        return nullptr;
    return new TavConnection(std::move(io));
}

TavConnection::TavConnection(std::unique_ptr<TavConnectionIo> io) : Connection(std::move(io)) {}

TavConnection::~TavConnection()
{
    try {
        TavConnectionIo* transport = tavIo();
        if (transport && transport->ioUseSessionManagement() && transport->ioIsReserved())
            transport->ioReleasePrinter(false);
    } catch (...) {
        // Giving the session back is a courtesy to the printer; nothing to report.
    }
}

TavConnectionIo* TavConnection::tavIo() const
{
    return static_cast<TavConnectionIo*>(io());
}

int TavConnection::type() const
{
    return 1;
}

tavrel_mark_e TavConnection::mark()
{
    TavConnectionIo* transport = tavIo();
    return transport ? transport->mark() : TAVREL_MARK_INVALID;
}

tavrel_model_e TavConnection::model()
{
    TavConnectionIo* transport = tavIo();
    return transport ? transport->model() : TAVREL_MODEL_INVALID;
}

std::unique_ptr<HardwareStatus> TavConnection::allocStatusPtr()
{
    return std::make_unique<TavHwStatus>();
}

// The printer commands of this family come with their own parts of the
// library; until then each operation answers "unsupported".

int TavConnection::getInfo(PrinterInfo* /*info*/, tavrel_cache_e /*cache*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getRibbonInfo(ColorRibbonInfo* /*info*/, tavrel_cache_e /*cache*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getRibbonInfo(RetransferFilmInfo* /*info*/, tavrel_cache_e /*cache*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getRibbonType()
{
    return -1;
}

int TavConnection::getCleaningInfo(CleaningInfo* /*info*/, tavrel_cache_e /*cache*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getNetworkInterfaceInfo(NetworkInterfaceInfo* /*info*/, tavrel_network_interface_type_e /*type*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getStatus(HardwareStatus* /*status*/, StatusMode /*mode*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::statusEnable()
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getState(MajorState* /*major*/, MinorState* /*minor*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getErrorManagement(tavrel_error_management_e* /*em*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::setErrorManagement(tavrel_error_management_e /*em*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

bool TavConnection::clearPrinterErrors()
{
    return false;
}

bool TavConnection::resetPrinter(bool /*hard*/, int /*timeoutMs*/, char* timeouted)
{
    if (timeouted)
        *timeouted = 0;
    return false;
}

int TavConnection::setInputTray(tavrel_intray_e /*tray*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getInputTray(tavrel_intray_e* /*tray*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::setOutputTray(tavrel_outtray_e /*tray*/, bool /*error*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getOutputTray(tavrel_outtray_e* /*tray*/, bool /*error*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::setCardPosition(tavrel_pos_e /*position*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::getMagCoercivity(tavrel_mag_coercivity_e* /*coercivity*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::setMagCoercivity(tavrel_mag_coercivity_e /*coercivity*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::writeMagTracks(tavrel_mag_tracks_s* /*tracks*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::readMagTracks(tavrel_mag_tracks_s* /*tracks*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

int TavConnection::firmwareUpdate(const char* /*data*/, std::size_t /*size*/, int /*timeoutMs*/)
{
    return TAVREL_RC_EUNSUPPORTED;
}

SessionLocker::SessionLocker(TavConnection& connection, int session, int waitMs)
    : SessionLocker(*connection.tavIo(), session, waitMs)
{
}

} // namespace tavrel
