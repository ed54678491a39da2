/*
 * Supplies the shared parts of every printer transport. These are: keeping the URI; fixed answers
 * for link type and the server and HTTP casts; a brand derived from the subclass's model; the
 * stored session time-out and session-management switch; and the last-exchange state that
 * subclasses set. The reservation loop calls the subclass's single-attempt hook repeatedly under
 * one deadline. The unsafe-mode and unchecked-certificate settings only log here and report false.
 */
#include "src/com/io/ConnectionIo.h"

#include "logging/LogSite.h"
#include "src/com/Device.h"
#include "src/utils/RandomUtils.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <chrono>
#include <thread>

TAVREL_LOG_SOURCE("../../src/com/io/ConnectionIo");

namespace tavrel {

ConnectionIo::ConnectionIo(const std::string& uri) : _uri(uri) {}

ConnectionIo::~ConnectionIo() = default;

const std::string& ConnectionIo::uri() const { return _uri; }

// The brand comes from whatever model the subclass reports, so it changes only if model() does.
Brand ConnectionIo::brand() { return Device::findBrand(model()); }

int ConnectionIo::linkType() const { return 0; }

bool ConnectionIo::isSrvIo() const { return false; }

TavSrvConnectionIo* ConnectionIo::asSrvIo() { return nullptr; }

bool ConnectionIo::isHttpIo() const { return false; }

TavHttpConnectionIo* ConnectionIo::asHttpIo()
{
    TAV_LOG_WARN << "Couldn't get httpIo: ConnectionIo is not of type TavHttpConnectionIo";
    return nullptr;
}

// The deadline starts before the first attempt, so back-off sleeps count against waitMs. The first
// attempt passes `force` as its retry flag, and every later attempt passes true. Only the
// session-busy code leads to another attempt. With waitMs of 0 or less there is exactly one
// attempt. A positive rc is the reserved id, which can differ from the id that was asked for.
int ConnectionIo::ioReservePrinter(unsigned short session, int waitMs, bool force)
{
    const Timeout deadline(waitMs);
    if (session == 0)
        session = static_cast<unsigned short>(RandomUtils::randomSid());
    TAV_LOG_TRACE << "ioReservePrinter: trying to reserve session " << session;

    bool retry = force;
    int rc = 0;
    for (;;) {
        rc = ioInternalReservePrinter(session, force, retry);
        retry = true;
        if (waitMs <= 0 || deadline.remainingMs() <= 0)
            break;
        if (rc == TAVREL_RC_PRINTER_EBUSY || rc != TAVREL_RC_SESSION_EBUSY)
            break;
        // A random wait of 150 to 300 ms keeps competing clients from retrying in lockstep.
        std::this_thread::sleep_for(std::chrono::milliseconds(RandomUtils::randomRange(150, 300)));
    }

    if (rc > 0) {
        TAV_LOG_TRACE << "ioReservePrinter: session " << rc << " reserved in " << deadline.elapsedMs() << "ms";
        return rc;
    }
    TAV_LOG_DEBUG << "ioReservePrinter: failed to reserve session " << session << " in " << deadline.elapsedMs()
                  << "ms, rc=" << rc;
    return rc;
}

ConnectionIo::ExchangeEnd ConnectionIo::ioLastExchangeEnd() const { return _lastExchangeEnd; }

int ConnectionIo::ioSessionTimeout() const { return _sessionTimeout; }

// For example, -5 or 0 stores 45, while 30 stores 30.
void ConnectionIo::ioSetSessionTimeout(int seconds) { _sessionTimeout = seconds > 0 ? seconds : kDefaultSessionTimeout; }

bool ConnectionIo::ioIsSessionManagementOn() const { return _sessionManagement; }

void ConnectionIo::ioSetSessionManagementOn(bool on) { _sessionManagement = on; }

void ConnectionIo::ioSetAllowUnsafe(bool)
{
    TAV_LOG_DEBUG << "ioSetAllowUnsafe" << "Couldn't set unsafe mode: ConnectionIo is not of type TavHttpConnectionIo";
}

bool ConnectionIo::ioGetAllowUnsafe() const
{
    TAV_LOG_DEBUG << "ioGetAllowUnsafe" << "Couldn't get unsafe mode: ConnectionIo is not of type TavHttpConnectionIo";
    return false;
}

void ConnectionIo::ioSetAllowUncheckedCert(bool)
{
    TAV_LOG_DEBUG << "ioSetAllowUncheckedCert"
                  << "Couldn't set unchecked cert mode: ConnectionIo is not of type TavHttpConnectionIo";
}

bool ConnectionIo::ioGetAllowUncheckedCert() const
{
    TAV_LOG_DEBUG << "ioGetAllowUncheckedCert"
                  << "Couldn't get unchecked cert mode: ConnectionIo is not of type TavHttpConnectionIo";
    return false;
}

} // namespace tavrel
