#include "src/print/TavPrintSession.h"

#include "logging/LogSite.h"
#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "src/Utils.h"
#include "src/com/ErrorManagementLocker.h"
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/PrintRestores.h"
#include "src/print/PrnFile.h"
#include "src/ribbons/Ribbons.h"
#include "src/settings/SettingIo/PrnValueFormattor.h"
#include "src/settings/SettingsUtils.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_flags.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

TAVREL_LOG_SOURCE("../../src/print/TavPrintSession")

namespace tavrel {

namespace {

constexpr int kPrintSessionId = 2;
constexpr int kSessionWaitMs = 5000;
constexpr int kErrorManagementMs = 30000;
constexpr int kStatusReadMs = 30000;
constexpr int kPsidLifetimeS = 180;
constexpr int kPpmodeMs = 30000;
constexpr int kTestCardMs = 300000;
constexpr std::size_t kReplySize = 64;
constexpr int kClaimPollMs = 250;
constexpr int kRfvCycleMs = 100;
/// "Rfv" goes out again every this many cycles; the ones between only read.
constexpr int kRfvEvery = 21;

constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';

bool passed(const Timeout& deadline)
{
    return deadline.remainingMs() <= 0;
}

/// A step's wait inside the job: its own, or what is left of the job's
/// budget when that is less (-1 once the budget is spent).
int within(const Timeout& deadline, int stepMs)
{
    return std::min(stepMs, deadline.handedOn());
}

/// A status read within what is left of `deadline`; -7 unread once it has passed.
int readStatus(Connection& connection, TavHwStatus* status, Connection::StatusMode mode, const Timeout& deadline)
{
    if (passed(deadline))
        return TAVREL_RC_ETIMEOUT;
    auto* tav = dynamic_cast<TavConnection*>(&connection);
    return tav ? tav->getStatus(status, mode, within(deadline, kStatusReadMs)) : connection.getStatus(status, mode);
}

void appendFramed(std::string* batch, const std::string& cmd)
{
    batch->append(1, kEsc).append(cmd).append(1, kCr);
}

/// One command within what remains of `deadline`; -7 unsent once it has passed.
int sendWithin(Connection& connection, const char* cmd, char* reply, const Timeout& deadline)
{
    if (passed(deadline)) {
        reply[0] = '\0';
        return TAVREL_RC_ETIMEOUT;
    }
    return connection.sendCommand(cmd, reply, kReplySize, deadline.handedOn());
}

int writeWithin(Connection& connection, const unsigned char* data, std::size_t size, const Timeout& deadline)
{
    if (passed(deadline))
        return TAVREL_RC_ETIMEOUT;
    return connection.write(reinterpret_cast<const char*>(data), size, deadline.handedOn());
}

void sleepMs(int ms)
{
    // Resumed for the time left when a signal cuts it short.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TavPrintSession::TavPrintSession(TavConnection& connection) : PrintSession(connection) {}

TavPrintSession::~TavPrintSession() = default;

TavConnection& TavPrintSession::tavConnection() const
{
    return static_cast<TavConnection&>(_connection);
}

tavprn::processor::IJobProcessor* TavPrintSession::getJobProcessor() const
{
    using tavprn::processor::JobProcessorFactory;
    return JobProcessorFactory::build(JobProcessorFactory::Raw, tavprn::processor::raw::PrinterFamily::Tav);
}

int TavPrintSession::printTestCard(int type)
{
    char reply[kReplySize] = {};
    const int rc = _connection.sendCommand(type == 0 ? "St" : "Stt", reply, sizeof reply, kTestCardMs);
    return rc == 2 && std::memcmp(reply, "OK", 2) == 0 ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED;
}

int TavPrintSession::printExec(int timeoutMs)
{
    const Timeout deadline(timeoutMs);
    TavConnection& connection = tavConnection();
    const auto failed = [](int rc) {
        TAV_LOG_ERROR << "TavPrintSession::printExec() => " << Utils::rcCodeToString(rc);
        return rc;
    };

    // A budget spent before the printer session is reserved tries nothing;
    // the reservation itself keeps its own fixed wait.
    if (passed(deadline))
        return failed(TAVREL_RC_ETIMEOUT);
    SessionLocker session(connection, kPrintSessionId, kSessionWaitMs);
    if (!session.isReserved())
        return session.errorCode();
    std::optional<ErrorManagementLocker> errorManagement;
    const int result = [&] {
        if (passed(deadline))
            return failed(TAVREL_RC_ETIMEOUT);
        errorManagement.emplace(connection, within(deadline, kErrorManagementMs));
        if (!errorManagement->isLocked()) {
            TAV_LOG_ERROR << "printExec(): Couldn't set ErrorManagement mode";
            return errorManagement->errorCode();
        }

        // The second read refills the status that the job is decided on; a
        // failed first read says nothing about the printer.
        TavHwStatus status;
        Connection::StatusMode again = Connection::STATUS_INTERNAL;
        if (readStatus(connection, &status, Connection::STATUS_INTERNAL, deadline) == 0 &&
            _syncPrinter(deadline.handedOn(), status) == 0 && !connection.tavIo()->ioIsReadStatusEnabled())
            again = Connection::STATUS_REQUEST;
        const int read = readStatus(connection, &status, again, deadline);
        if (read != 0)
            return failed(read);

        TAV_LOG_DEBUG << "printExec: Current session: " << status.session();
        TAV_LOG_DEBUG << "printExec: Current status: " << status.toString(true);

        int rc = TAVREL_RC_OK;
        if (status.isReadyToPrint()) {
            const std::shared_ptr<PrintExecutionData> job = executionData();
            const PrnFile* prn = job->wholePrn(rc);
            if (prn != nullptr)
                rc = _processPrn(*prn, deadline.handedOn());
        } else if (status.needUserAction()) {
            rc = TAVREL_RC_PRINT_NEEDACTION;
        } else if (status.isInErrorState()) {
            rc = TAVREL_RC_PRINT_EMECHANICAL;
        } else {
            // Busy or updating: nothing was printed, which is no success.
            rc = TAVREL_RC_PRINTER_EBUSY;
        }
        return rc == TAVREL_RC_OK ? rc : failed(rc);
    }();

    // The restores (the error management, then the printer session) are
    // sent whatever the outcome, each within its own wait, or a short one
    // once the printer has stopped answering. A job that never reached the
    // printer after its reservation (the reservation's fixed wait spent the
    // budget) leaves a printer that answered that reservation.
    const bool quiet =
        errorManagement && restores::printerStoppedAnswering(result, connection.tavIo()->ioLastExchangeEnd());
    // Each exchange opens a connection of its own: a fresh link is the next one.
    const auto freshLink = [&connection] { return connection.isOpen() || connection.open(); };
    if (errorManagement) {
        const Timeout wait(quiet ? kRestoreMs : ErrorManagementLocker::kRestoreMs);
        const int restored = restores::tryOnceMore(
            connection, wait, "printExec: error management",
            [&errorManagement](int ms) { return errorManagement->restore(ms); }, freshLink);
        if (restored < 0) {
            TAV_LOG_WARN << "printExec: the printer's own error management was not given back: the printer stays "
                            "in the application's error management";
        }
        errorManagement.reset();
    }
    // The release is sent again only while the session is still the
    // transport's to release (its link was lost before the command went
    // out): every job reserves session 2, so once the command may have been
    // carried out, the session the printer shows may be the next client's.
    const Timeout wait(quiet ? kRestoreMs : TavConnectionIo::kReleaseMs);
    const auto releaseAgain = [&connection, &freshLink] {
        return connection.tavIo()->ioSessionToRelease() != 0 && freshLink();
    };
    const int released = restores::tryOnceMore(
        connection, wait, "printExec: printer session", [&session](int ms) { return session.release(ms); },
        releaseAgain);
    // A session that the printer gave to another client is no longer ours.
    if (released < 0 && released != TAVREL_RC_SESSION_ETIMEOUT) {
        TAV_LOG_WARN << "printExec: printer session " << kPrintSessionId
                     << " was not released: the printer may stay reserved until the session expires";
    }
    return result;
}

int TavPrintSession::_syncPrinter(int timeoutMs, const TavHwStatus& status)
{
    const Timeout deadline(timeoutMs);
    std::string batch;
    _updatePsid(&batch, status);
    _updatePpmode(status.isOn(TAVREL_FLAG_CFG_16), within(deadline, kPpmodeMs));
    _updateInputTray(&batch);
    if (tavConnection().tavIo()->ioIsVostral()) {
        const int rc = _updateVx2Ribbon(&batch);
        if (rc != TAVREL_RC_OK)
            return rc;
    }
    if (batch.empty())
        return TAVREL_RC_OK;
    if (passed(deadline))
        return TAVREL_RC_ETIMEOUT;
    const int rc = tavConnection().blockingWrite(batch.data(), batch.size(), deadline.handedOn());
    return rc < 0 ? rc : TAVREL_RC_OK;
}

int TavPrintSession::_updatePsid(std::string* batch, const TavHwStatus& status)
{
    if (status.isSessionFree())
        return TAVREL_RC_OK;
    char cmd[16] = {};
    std::snprintf(cmd, sizeof cmd, "Psid;%d;%d", static_cast<int>(status.session()), kPsidLifetimeS);
    appendFramed(batch, cmd);
    return TAVREL_RC_OK;
}

int TavPrintSession::_updatePpmode(bool current, int timeoutMs)
{
    const bool wanted = _jobValue(TAVSETTINGS_KEY_GPrintingMode) == AllSettings::toString(GPrintingMode_RW_2IN1);
    if (wanted == current)
        return TAVREL_RC_OK;
    // The printer's answer changes nothing here.
    char reply[kReplySize] = {};
    _connection.sendCommand(wanted ? "Ppmode;1" : "Ppmode;0", reply, sizeof reply, timeoutMs);
    return TAVREL_RC_OK;
}

int TavPrintSession::_updateInputTray(std::string* batch)
{
    const std::string value = _jobValue(TAVSETTINGS_KEY_GInputTray);
    const Setting& record = printSettings().getModelSetting(TAVSETTINGS_KEY_GInputTray);
    // A model without the setting has no tray command: the formatter would
    // hand the job's text on unchanged, and a forced text would go to the
    // printer as a command of its own.
    if (value.empty() || record.GetKey() != TAVSETTINGS_KEY_GInputTray)
        return TAVREL_RC_OK;
    const std::string cmd = PrnValueFormattor(false).Format(record, value);
    if (!cmd.empty())
        appendFramed(batch, cmd);
    return TAVREL_RC_OK;
}

int TavPrintSession::_updateVx2Ribbon(std::string* batch)
{
    const std::string gpdCode = executionData()->getSetting(TAVSETTINGS_KEY_GRibbonType);
    const std::string& word = Ribbons::vostralRibbonCmdName(Ribbons::findByGpdCode(gpdCode).type);
    if (word.empty())
        return TAVREL_RC_PRINT_EUNKNOWNRIBBON;
    appendFramed(batch, "Pr;" + word);
    return TAVREL_RC_OK;
}

int TavPrintSession::_processPrn(const PrnFile& prn, int timeoutMs)
{
    const Timeout deadline(timeoutMs);
    TavConnection& connection = tavConnection();
    TavConnectionIo* io = connection.tavIo();
    const int release = prn.indexOfPcla0();
    const bool readsStatus = io->ioIsReadStatusEnabled();
    const unsigned char* bytes = prn.constData();
    const std::size_t size = prn.size();

    if (release > 0 && readsStatus) {
        // The claim hand-shake: the head up to the claim release, the printer
        // claims the card, then the rest, and the printer lets the card go.
        const auto head = static_cast<std::size_t>(release);
        int rc = writeWithin(connection, bytes, head, deadline);
        if (rc < 0)
            return rc;
        TAV_LOG_DEBUG << "First part of the PRN sent, waiting for Claim flag";
        rc = waitClaimFlag(connection, true, deadline.handedOn());
        if (rc < 0)
            return rc;
        TAV_LOG_DEBUG << "Sending second part of the PRN to the printer";
        rc = writeWithin(connection, bytes + head, size - head, deadline);
        if (rc < 0)
            return rc;
        TAV_LOG_DEBUG << "Waiting for the claim flag to be released";
        rc = waitClaimFlag(connection, false, deadline.handedOn());
        if (rc < 0)
            return rc;
    } else {
        // The whole PRN, then "Rfv" until the printer answers the one
        // queued behind it as it answered the one before.
        char before[kReplySize] = {};
        int rc = sendWithin(connection, "Rfv", before, deadline);
        if (readsStatus)
            TAV_LOG_WARN << "Expecting claim flag handling but the command was not found in the PRN";
        if (rc < 0)
            return rc;
        rc = writeWithin(connection, bytes, size, deadline);
        TAV_LOG_DEBUG << "PRN sent to printer";
        if (rc < 0)
            return rc;
        TAV_LOG_DEBUG << "Waiting for end of processing";
        char latest[kReplySize] = {};
        for (int cycle = 0;;) {
            if (cycle == 0) {
                rc = sendWithin(connection, "Rfv", latest, deadline);
                cycle = 1;
            } else {
                rc = passed(deadline) ? TAVREL_RC_ETIMEOUT : connection.read(latest, sizeof latest, deadline.handedOn());
                cycle = cycle == kRfvEvery - 1 ? 0 : cycle + 1;
            }
            sleepMs(kRfvCycleMs);
            if (rc < 0)
                return rc;
            if (std::strncmp(before, latest, sizeof latest) == 0)
                break;
        }
        TAV_LOG_DEBUG << "PRN processing done";
        rc = passed(deadline) ? TAVREL_RC_ETIMEOUT : io->ioSendStatusRequest(deadline.handedOn());
        if (rc < 0)
            return rc;
    }

    const TavHwStatus* status = io->ioGetCachedStatus();
    TAV_LOG_DEBUG << "printExec: Current status: " << status->toString(true);
    return status->isInErrorState() || status->isPrintOnError() ? TAVREL_RC_PRINT_EMECHANICAL : TAVREL_RC_OK;
}

int TavPrintSession::waitClaimFlag(Connection& connection, bool wanted, int timeoutMs)
{
    const Timeout deadline(timeoutMs);
    TavHwStatus status;
    // The first read goes to the printer: a status kept from before the part
    // just written says nothing of it.
    Connection::StatusMode mode = Connection::STATUS_FRESH;
    for (;;) {
        if (deadline.remainingMs() < 1)
            return TAVREL_RC_ETIMEOUT;
        const int rc = readStatus(connection, &status, mode, deadline);
        if (rc != 0)
            return rc;
        if (status.isOn(TAVREL_FLAG_INF_31) == wanted)
            return TAVREL_RC_OK;
        // A printer in error, or waiting for its user, does not move the card
        // on by itself: its state is the job's answer, as before the job.
        if (status.needUserAction())
            return TAVREL_RC_PRINT_NEEDACTION;
        if (status.isInErrorState())
            return TAVREL_RC_PRINT_EMECHANICAL;
        mode = Connection::STATUS_INTERNAL;
        sleepMs(kClaimPollMs);
    }
}

std::string TavPrintSession::_jobValue(tavsettings_key_e key)
{
    PrintSettings& job = settings();
    const std::string name = SettingsUtils::keyToString(key);
    return job.hasForcedSetting(name) ? job.forcedSetting(name) : job.value(key);
}

} // namespace tavrel
