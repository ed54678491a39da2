// Main-family connection: the information reads (printer description,
// cleaning counters, network interface, colour ribbon and retransfer film)
// and their cache modes. Each printer read holds one printer session from
// its first command to its last.
#include "src/com/TavConnection.h"

#include "logging/LogSite.h"
#include "src/com/Cache.h"
#include "src/com/Device.h"
#include "src/com/HardwareStatus.h"
#include "src/com/PrinterInfo.h"
#include "src/com/SessionLocker.h"
#include "src/com/TavReplies.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/print/ScanSession.h"
#include "src/ribbons/Ribbons.h"
#include "src/utils/DateUtils.h"
#include "src/utils/LogText.h"
#include "tavrel/tavrel_rc.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

TAVREL_LOG_SOURCE("../../src/com/TavConnection")

namespace tavrel {

namespace {

// Session number and wait handed to every SessionLocker in this file; a read that cannot reserve
// the session within this wait returns the locker's error code and sends nothing.
constexpr int kInfoSession = 0;
constexpr int kInfoSessionWaitMs = 5000;
// Per-command time-out for the cleaning and ribbon exchanges; the printer-description and network
// reads send through tavreply helpers that take no time-out here.
constexpr int kInfoCommandMs = 30000;
// One buffer of this size is reused for every command of the fallback cleaning read, so each reply
// replaces the previous one.
constexpr std::size_t kCleaningReplySize = 64;
// Size of the ribbon reply buffers; their last byte is forced to '\0' after each exchange so the
// text is always terminated, even when a reply fills the buffer.
constexpr std::size_t kRibbonReplySize = 2048;

using KeyValues = std::map<std::string, std::string>;

// Status flags of the printer's options.
constexpr auto kFlagWifi = static_cast<tavrel_flag_e>(8);
constexpr auto kFlagEthernet = static_cast<tavrel_flag_e>(9);
constexpr auto kFlagFlip = static_cast<tavrel_flag_e>(11);
constexpr auto kFlagContactless = static_cast<tavrel_flag_e>(12);
constexpr auto kFlagContact = static_cast<tavrel_flag_e>(13);
constexpr auto kFlagMag = static_cast<tavrel_flag_e>(14);
constexpr auto kFlagRw2In1 = static_cast<tavrel_flag_e>(15);
constexpr auto kFlagLcd = static_cast<tavrel_flag_e>(22);
constexpr auto kFlagLock = static_cast<tavrel_flag_e>(23);
constexpr auto kFlagJisMag = static_cast<tavrel_flag_e>(25);
constexpr auto kFlagDravinet = static_cast<tavrel_flag_e>(30);
constexpr auto kFlagWifiOn = static_cast<tavrel_flag_e>(31);
constexpr auto kFlagScanner = static_cast<tavrel_flag_e>(38);
constexpr auto kFlagLaminator = static_cast<tavrel_flag_e>(43);
constexpr auto kFlagLaminator2 = static_cast<tavrel_flag_e>(46);
constexpr auto kFlagWarrantyLost = static_cast<tavrel_flag_e>(68);

// Accepts the values from 0 through TAVREL_CACHE_ONLY; anything else makes readThroughCache fail
// before the cache is opened.
bool isCacheMode(tavrel_cache_e cache)
{
    // Compared unsigned: negative modes are refused too.
    return static_cast<unsigned>(cache) <= static_cast<unsigned>(TAVREL_CACHE_ONLY);
}

/// The information cache of the connection's printer (none for a printer
/// opened by URI: it has no configuration folder).
Cache cacheOf(ConnectionIo& io)
{
    return Cache(io.name(), io.brand());
}

/// Sends each command in turn, its reply going into the text beside it, and
/// stops at the first failed exchange. `*rc` holds the last exchange's result;
/// nothing is sent when it is already negative.
void readTexts(Connection& connection, std::initializer_list<std::pair<const char*, std::string*>> texts, int* rc)
{
    for (const auto& [command, field] : texts) {
        // Checked before each send, so a failure from an earlier command, or one the caller
        // already had, skips the rest and their strings keep their values.
        if (*rc < 0)
            return;
        tavreply::sendCommandToString(connection, field, rc, command);
    }
}

/// A read through the printer's information cache: the cache alone, or the
/// printer (`ask`, handed the cache) with its answer kept, falling back on the
/// cache when the printer fails and the mode allows it.
template <typename T, typename Ask>
int readThroughCache(ConnectionIo& io, T* info, tavrel_cache_e cache, const char* caller, Ask&& ask)
{
    // An unknown mode fails here with TAVREL_RC_EUNDEFINED before the printer or the cache is
    // touched.
    if (!isCacheMode(cache))
        return TAVREL_RC_EUNDEFINED;

    Cache store = cacheOf(io);
    if (cache == TAVREL_CACHE_ONLY)
        return store.get(info) ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED;

    // Every accepted mode other than TAVREL_CACHE_ONLY asks the printer first; `ask` fills *info
    // and returns its code.
    const int rc = ask(store);
    if (rc == TAVREL_RC_OK) {
        // A failed store is only logged: the printer's answer is still returned as success.
        if (!store.set(*info)) {
            TAV_LOG_DEBUG << caller << ": error caching info";
        }
        return TAVREL_RC_OK;
    }
    // Only TAVREL_CACHE_FALLBACK reads the cache after a failure; with it, a stored entry turns a
    // printer error into TAVREL_RC_OK with the cached values in *info, while the other modes
    // return the printer's code.
    if (cache == TAVREL_CACHE_FALLBACK && store.get(info))
        return TAVREL_RC_OK;
    return rc;
}

/// Insertion, ejection and rejection trays by model; false for a model whose
/// masks stay as they are.
bool trayCaps(tavrel_model_e model, uint32_t* in, uint32_t* out, uint32_t* reject)
{
    switch (static_cast<int>(model)) {
    case 3:
        *in = 0x25, *out = 0x89, *reject = 0x89;
        return true;
    case 4:
        *in = 0x3D, *out = 0x89, *reject = 0x89;
        return true;
    case 7:
    case 35:
        *in = 0x27, *out = 9, *reject = 9;
        return true;
    case 15:
        *in = 0x26, *out = 9, *reject = 9;
        return true;
    case 17:
    case 49:
    case 50:
        *in = 0x37, *out = 0x2D, *reject = 13;
        return true;
    default:
        // Reached only by models not listed above; a model with ATTR_OBRISA gets this set of
        // masks, any other leaves the three fields untouched.
        if (Device::isModelAttributeOn(model, device::ATTR_OBRISA)) {
            *in = 0x57, *out = 13, *reject = 13;
            return true;
        }
        return false;
    }
}

// A missing key counts as 0; a present value is read by info::leadingNumber and narrowed to 32
// bits.
int32_t numberOf(const KeyValues& values, const char* key)
{
    const auto it = values.find(key);
    return it == values.end() ? 0 : static_cast<int32_t>(info::leadingNumber(it->second));
}

/// `a - b + c` in wrapping 32-bit arithmetic.
int32_t wrapAdd(int32_t a, int32_t b)
{
    // The sum goes through uint32_t so overflow wraps instead of being signed overflow; e.g.
    // wrapAdd(INT32_MAX, 1) gives INT32_MIN and wrapSub(0, 1) gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// Reads a run of digits at `*p` (at least one) into `*value` (low 32 bits).
bool digitRun(const char** p, uint32_t* value)
{
    const char* start = *p;
    uint32_t v = 0;
    // Stops at the first non-digit and leaves *p on it, so the caller can check the separator or
    // the tail that follows.
    while (isDigit(**p)) {
        v = v * 10u + static_cast<uint32_t>(**p - '0');
        ++*p;
    }
    *value = v;
    // No digit read means failure, although *value is still set to 0.
    return *p != start;
}

// Only spaces count as blanks: a tab or a newline makes the match fail.
bool trailingBlanksOnly(const char* p)
{
    while (*p == ' ')
        ++p;
    return *p == '\0';
}

/// The whole reply is "<digits> <digits>" followed by blanks.
bool matchTwoNumbers(const char* reply, uint32_t* first, uint32_t* second)
{
    // E.g. "12 34  " gives 12 and 34; "12  34" fails (a single space must separate them) and so
    // does "12 34\n".
    const char* p = reply;
    if (!digitRun(&p, first) || *p != ' ')
        return false;
    ++p;
    return digitRun(&p, second) && trailingBlanksOnly(p);
}

/// The whole reply is "<digits>" followed by blanks.
bool matchOneNumber(const char* reply, uint32_t* value)
{
    // E.g. "500 " gives 500; "500x" and " 500" fail.
    const char* p = reply;
    return digitRun(&p, value) && trailingBlanksOnly(p);
}

/// A field of digits only (or empty, read as 0) that fits 32 bits.
template <typename T>
bool setDigits(const KeyValues& values, const char* key, T* field)
{
    const auto it = values.find(key);
    uint32_t value = 0;
    // On a missing key or a value that is not all digits, the field keeps its prior value, and the
    // caller learns it only from the false return.
    if (it == values.end() || !info::digitsOnly(it->second, &value))
        return false;
    *field = static_cast<T>(value);
    return true;
}

void setText(const KeyValues& values, const char* key, std::string* field)
{
    // A missing key leaves the field as it was.
    const auto it = values.find(key);
    if (it != values.end())
        *field = it->second;
}

} // namespace

// ---- Printer description --------------------------------------------------

int TavConnection::getInfo(PrinterInfo* info, tavrel_cache_e cache)
{
    if (info == nullptr)
        return TAVREL_RC_EUNDEFINED;
    *info = PrinterInfo();
    info->name = io()->name();
    info->type = static_cast<tavrel_type_e>(type());
    // The description ignores the cache handed to `ask`: only readThroughCache reads or stores it.
    return readThroughCache(*io(), info, cache, "getInfo", [&](Cache&) { return _internalGetInfo(info); });
}

int TavConnection::_internalGetInfo(PrinterInfo* info)
{
    // Held from the status read to the last command, so no other session's commands come between
    // these replies.
    const SessionLocker locker(*this, kInfoSession, kInfoSessionWaitMs);
    if (!locker.isReserved())
        return locker.errorCode();

    int rc = TAVREL_RC_OK;
    TavHwStatus status;
    // A failed status read skips every printer command, but the tray masks below are still set.
    if (getStatus(&status, STATUS_INTERNAL) != 0) {
        rc = TAVREL_RC_EUNDEFINED;
    } else {
        info->hasFlip = status.isOn(kFlagFlip);
        info->hasEthernet = status.isOn(kFlagEthernet);
        info->hasWifi = status.isOn(kFlagWifi);
        info->hasLaminator = status.isOn(kFlagLaminator);
        info->hasLaminator2 = status.isOn(kFlagLaminator2);
        info->hasJisMagEnc = status.isOn(kFlagJisMag);
        // A JIS encoder also counts as a magnetic encoder, whatever the plain magnetic flag says.
        info->hasMagEnc = status.isOn(kFlagMag) || info->hasJisMagEnc;
        info->hasContactEnc = status.isOn(kFlagContact);
        info->hasContactLessEnc = status.isOn(kFlagContactless);
        info->hasLcd = status.isOn(kFlagLcd);
        info->hasDravinet = status.isOn(kFlagDravinet);
        info->hasLock = status.isOn(kFlagLock);
        info->hasScanner = status.isOn(kFlagScanner);
        info->rw2In1Mode = status.isOn(kFlagRw2In1);
        info->mark = io()->mark();
        info->model = io()->model();

        std::string modelId;
        // The model number is parsed only when a reply came back (rc > 0); rc of 0 leaves it at
        // its default but does not stop the reads that follow.
        tavreply::sendCommandToString(*this, &modelId, &rc, "Rtp;d");
        if (rc > 0)
            info->modelId = info::leadingNumber(modelId);
        // The four reads stop at the first failed exchange, and one that failed before (rc < 0)
        // skips them all.
        readTexts(*this,
                  {
                      {"Rfv", &info->firmwareVersion},
                      {"Rsn", &info->serialNumber},
                      {"Rkn", &info->printHeadKitNumber},
                      {"Rzp", &info->zone},
                  },
                  &rc);
        // The LCD versions are asked only when the LCD flag is on, and are skipped as well after
        // an earlier failure.
        if (info->hasLcd)
            readTexts(*this, {{"Clcd;Rfv", &info->lcdFwVersion}, {"Clcd;Rbmp", &info->lcdGraphVersion}}, &rc);
        // The scanner version is read whatever rc holds; when ScanSession::build returns null the
        // version stays empty, and the unique_ptr frees the session at the end of the block.
        if (info->hasScanner) {
            const std::unique_ptr<ScanSession> scanner(ScanSession::build(this));
            if (scanner)
                info->scannerFwVersion = scanner->firmwareVersion();
        }
    }

    // Runs on both branches, using info->model as it stands; it is set from the connection only
    // when the status read succeeded.
    trayCaps(info->model, &info->insertionCaps, &info->ejectionCaps, &info->rejectionCaps);
    // A positive count from the last exchange is not a result code: any non-negative rc becomes
    // TAVREL_RC_OK.
    return rc < 0 ? rc : TAVREL_RC_OK;
}

// ---- Cleaning counters ----------------------------------------------------

int TavConnection::getCleaningInfo(CleaningInfo* info, tavrel_cache_e cache)
{
    if (info == nullptr)
        return TAVREL_RC_EUNDEFINED;
    *info = CleaningInfo();
    // As for the description, the cache handed to `ask` is unused here; readThroughCache stores a
    // successful answer.
    return readThroughCache(*io(), info, cache, "getCleaningInfo",
                            [&](Cache&) { return _internalGetCleaningInfo(info); });
}

int TavConnection::_internalGetCleaningInfo(CleaningInfo* info)
{
    const SessionLocker locker(*this, kInfoSession, kInfoSessionWaitMs);
    if (!locker.isReserved())
        return locker.errorCode();

    std::vector<std::string> replies;
    // Both counters are asked in one call; rc of 0 or below is returned as it stands, before any
    // reply is looked at.
    const int rc = tavIo()->ioSendCommands({"Rco;clean", "Rco;card"}, replies, kInfoCommandMs);
    if (rc <= 0)
        return rc;
    if (replies.size() < 2)
        return TAVREL_RC_EUNDEFINED;
    // If either reply is an error text, the per-counter sequence is used instead, still under the
    // session reserved above.
    if (tavreply::isError(replies[0].c_str()) || tavreply::isError(replies[1].c_str()))
        return _internalGetCleaningInfoFallback(info);

    KeyValues clean;
    KeyValues card;
    if (!tavreply::parseKeyValueReply(replies[0].c_str(), &clean) ||
        !tavreply::parseKeyValueReply(replies[1].c_str(), &card))
        return rc;

    // Worked example: advised=1000, mandatory=1500, rem_advised=200, last_periodic=5000,
    // inserted_head=5300 give cardCountAtLastCleaning 4000, cardCountBeforeWarrantyLost
    // 1500-1000+200=700 and cardCount 5300-4000=1300.
    info->totalCardCount = numberOf(card, "inserted_head");
    info->cardCountBeforeWarning = numberOf(clean, "rem_advised");
    info->warningThreshold = numberOf(clean, "advised");
    info->warrantyLostThreshold = numberOf(clean, "mandatory");
    info->cardCountAtLastCleaning = wrapSub(numberOf(clean, "last_periodic"), info->warningThreshold);
    info->regularCleaningCount = numberOf(clean, "periodic_global");
    info->advancedCleaningCount = numberOf(clean, "advanced_global");
    info->cardCountBeforeWarrantyLost =
        wrapAdd(wrapSub(info->warrantyLostThreshold, info->warningThreshold), info->cardCountBeforeWarning);
    info->cardCount = wrapSub(info->totalCardCount, info->cardCountAtLastCleaning);

    TavHwStatus status;
    // The result is the status read's code, 0 on success; the warranty flag is set only then and
    // keeps its default otherwise.
    const int statusRc = getStatus(&status, STATUS_INTERNAL);
    if (statusRc == 0)
        info->printHeadUnderWarranty = !status.isOn(kFlagWarrantyLost);
    return statusRc;
}

int TavConnection::_internalGetCleaningInfoFallback(CleaningInfo* info)
{
    char reply[kCleaningReplySize] = {};
    // Clearing the first byte before each send means a failed exchange leaves an empty text, so
    // number() then reads from empty text rather than from the previous reply.
    const auto send = [&](const char* command) {
        reply[0] = '\0';
        return sendCommand(command, reply, sizeof reply, kInfoCommandMs);
    };
    // Always parses whatever the last send left in the shared buffer.
    const auto number = [&] { return static_cast<int32_t>(info::leadingNumber(reply)); };

    // The regular-cleaning count is asked only once the total count came back.
    int rc = send("Rco;c");
    if (rc > 0) {
        info->totalCardCount = number();
        rc = send("Rco;n");
        if (rc > 0)
            info->regularCleaningCount = number();
    }

    // Steps past this point stop early; the result is then the last one.
    [&] {
        PrinterInfo printer;
        // The model is needed to know whether the printer has the extended counters; a failed
        // description read replaces rc with its own code.
        const int infoRc = _internalGetInfo(&printer);
        if (infoRc != TAVREL_RC_OK) {
            rc = infoRc;
            return;
        }
        // Models with ATTR_NO_CLEANING_COUNTERS, or a failure of the first two counts, stop here,
        // and rc keeps the result of those counts.
        if (Device::isModelAttributeOn(printer.model, device::ATTR_NO_CLEANING_COUNTERS) || rc <= 0)
            return;

        rc = send("Rco;clp");
        if (rc <= 0)
            return;
        info->cardCountBeforeWarning = number();

        rc = send("Rco;s;1");
        if (rc <= 0)
            return;
        uint32_t warning = 0;
        uint32_t lost = 0;
        // The reply must be exactly two numbers; otherwise the thresholds keep their defaults, the
        // failure is only logged, and the sequence still goes on to the advanced count.
        if (matchTwoNumbers(reply, &warning, &lost)) {
            info->warningThreshold = static_cast<int32_t>(warning);
            info->warrantyLostThreshold = static_cast<int32_t>(lost);

            rc = send("Rco;r");
            uint32_t last = 0;
            if (rc > 0 && matchOneNumber(reply, &last)) {
                // Same arithmetic as the primary path, with "Rco;r" giving the periodic count that
                // last_periodic gives there.
                info->cardCountAtLastCleaning = wrapSub(static_cast<int32_t>(last), info->warningThreshold);
                info->cardCountBeforeWarrantyLost = wrapAdd(
                    wrapSub(info->warrantyLostThreshold, info->warningThreshold), info->cardCountBeforeWarning);
                info->cardCount = wrapSub(info->totalCardCount, info->cardCountAtLastCleaning);
            } else {
                TAV_LOG_ERROR << "Error while getting processing card count info. " << LogText::printable(reply);
                // A reply that does not match but came back without an exchange failure is only
                // logged, and the sequence still goes on.
                if (rc <= 0)
                    return;
            }
        } else {
            TAV_LOG_ERROR << "Error while processing cleaning info. " << LogText::printable(reply);
        }

        rc = send("Rco;cnac");
        if (rc <= 0)
            return;
        info->advancedCleaningCount = number();
        TavHwStatus status;
        // A failed status read here is ignored: rc keeps the result of "Rco;cnac" and the warranty
        // flag its default.
        if (getStatus(&status, STATUS_INTERNAL) == 0)
            info->printHeadUnderWarranty = !status.isOn(kFlagWarrantyLost);
    }();

    // A positive rc from the last send is a count, not a result code, so it is reported as
    // TAVREL_RC_OK.
    return rc <= 0 ? rc : TAVREL_RC_OK;
}

// ---- Network interface ----------------------------------------------------

int TavConnection::getNetworkInterfaceInfo(NetworkInterfaceInfo* info, tavrel_network_interface_type_e type)
{
    if (info == nullptr)
        return TAVREL_RC_EUNDEFINED;
    return _internalGetNetworkInterfaceInfo(info, type);
}

int TavConnection::_internalGetNetworkInterfaceInfo(NetworkInterfaceInfo* info, tavrel_network_interface_type_e type)
{
    *info = NetworkInterfaceInfo();
    const SessionLocker locker(*this, kInfoSession, kInfoSessionWaitMs);
    if (!locker.isReserved())
        return locker.errorCode();

    TavHwStatus status;
    if (getStatus(&status, STATUS_INTERNAL) != 0)
        return TAVREL_RC_OK;

    const bool ethernet = status.isOn(kFlagEthernet);
    int rc = TAVREL_RC_OK;
    switch (type) {
    // A wired interface is usable only when the Ethernet flag is on.
    case TAVREL_NETWORK_INTERFACE_WIRED:
        if (!ethernet)
            rc = TAVREL_RC_EDISABLED;
        break;
    // Wireless is unsupported without the Wi-Fi option flag; with it, both the Ethernet flag and
    // the Wi-Fi-on flag must be set, or it is reported disabled.
    case TAVREL_NETWORK_INTERFACE_WIRELESS:
        if (!status.isOn(kFlagWifi))
            rc = TAVREL_RC_EUNSUPPORTED;
        else if (!ethernet || !status.isOn(kFlagWifiOn))
            rc = TAVREL_RC_EDISABLED;
        break;
    default:
        rc = TAVREL_RC_EUNSUPPORTED;
        break;
    }
    if (rc == TAVREL_RC_OK) {
        // The type and the address reads are filled only for an accepted interface; the reads stop
        // at the first failed exchange.
        info->type = type;
        readTexts(*this,
                  {
                      {"Rip", &info->ip},
                      {"Renm", &info->mask},
                      {"Regw", &info->gateway},
                      {"Rmip", &info->mip},
                  },
                  &rc);
    }
    // Cleared on every path that got past the status read, whatever the outcome.
    info->reserved1.clear();
    info->reserved2.clear();
    info->reserved3.clear();
    // Any negative code, from the interface check or a failed read, is returned here and skips the
    // MAC read.
    if (rc < 0)
        return rc;

    // A reply (rc > 0) becomes TAVREL_RC_OK; otherwise the code from the MAC exchange is returned.
    tavreply::sendCommandToString(*this, &info->mac, &rc, "Rmac");
    return rc > 0 ? TAVREL_RC_OK : rc;
}

// ---- Ribbon and film ------------------------------------------------------

int TavConnection::getRibbonInfo(ColorRibbonInfo* info, tavrel_cache_e cache)
{
    // Vostral connections use another command, whose reply can be a single name rather than
    // key-value lines.
    return _internalGetRibbonInfo(info, cache, tavIo()->ioIsVostral() ? "Rr;a" : "Rrt;all");
}

int TavConnection::getRibbonInfo(RetransferFilmInfo* info, tavrel_cache_e cache)
{
    return _internalGetRibbonInfo(info, cache, "Rct;all");
}

template <typename T>
int TavConnection::_internalGetRibbonInfo(T* info, tavrel_cache_e cache, const char* command)
{
    if (info == nullptr)
        return TAVREL_RC_EUNDEFINED;
    *info = T();
    return readThroughCache(*io(), info, cache, "getRibbonInfo", [&](Cache& store) {
        const int rc = _internalAskRibbonInfo(info, command);
        // The printer refused: what the cache holds about the roll is stale.
        if (rc == TAVREL_RC_PRINTER_EREPLY)
            store.template clear<T>();
        return rc;
    });
}

// Explicit instantiations: the template is defined only in this file, so other files can call
// these two forms without seeing its body.
template int TavConnection::_internalGetRibbonInfo<ColorRibbonInfo>(ColorRibbonInfo*, tavrel_cache_e, const char*);
template int TavConnection::_internalGetRibbonInfo<RetransferFilmInfo>(RetransferFilmInfo*, tavrel_cache_e,
                                                                       const char*);

int TavConnection::_internalAskRibbonInfo(RibbonInfo* info, const char* command)
{
    const SessionLocker locker(*this, kInfoSession, kInfoSessionWaitMs);
    if (!locker.isReserved())
        return locker.errorCode();

    std::vector<char> reply(kRibbonReplySize, '\0');
    const int rc = sendCommand(command, reply.data(), reply.size(), kInfoCommandMs);
    // Only a negative rc stops here; an empty reply (rc 0) skips the error check and is read below
    // as an empty name.
    if (rc < 0)
        return rc;
    reply.back() = '\0';
    const char* text = reply.data();
    // TAVREL_RC_PRINTER_EREPLY is also what makes the caller's lambda clear the cached entry.
    if (rc > 0 && tavreply::isError(text))
        return TAVREL_RC_PRINTER_EREPLY;

    if (std::strchr(text, '\n') == nullptr) {
        // A single word: the ribbon name that Vostral printers report.
        info->type = Ribbons::vostralNameToType(text);
        // An unrecognised name is a failure, so nothing is cached for it.
        return info->type == Ribbon::UNKNOWN ? TAVREL_RC_EUNDEFINED : TAVREL_RC_OK;
    }

    KeyValues values;
    // An unparsable reply returns the same code as an error reply, so it also clears the cached
    // entry.
    if (!tavreply::parseKeyValueReply(text, &values))
        return TAVREL_RC_PRINTER_EREPLY;

    setText(values, "label", &info->description);
    setText(values, "zone", &info->zone);
    // Numeric fields that are missing or hold anything but digits keep the defaults set by the
    // caller.
    setDigits(values, "type", &info->type);
    setDigits(values, "qty", &info->capacity);
    setDigits(values, "count", &info->remaining);
    setText(values, "ref", &info->productCode);
    setDigits(values, "k7", &info->batchNumber);
    setText(values, "tavsn", &info->serialNumber);
    setText(values, "m3", &info->internalCode);

    // When the reply has no usable progress, it is asked separately in the same session; a failure
    // there leaves progress at its default and does not change the result.
    if (!setDigits(values, "progress", &info->progress)) {
        std::vector<char> progress(kRibbonReplySize, '\0');
        const int progressRc = sendCommand("Rrt;progress", progress.data(), progress.size(), kInfoCommandMs);
        progress.back() = '\0';
        if (progressRc > 0 && !tavreply::isError(progress.data()))
            info->progress = static_cast<int32_t>(info::leadingNumber(progress.data()));
    }

    // A count of seconds since 1970 (UTC). An empty value or one past the
    // formatter's range is no date: the field stays empty.
    const auto built = values.find("date");
    uint64_t seconds = 0;
    // At most 19 digits keeps the accumulation within uint64_t, since 10^19 - 1 is below 2^64.
    bool isDate = built != values.end() && !built->second.empty() && built->second.size() <= 19;
    if (isDate) {
        for (const char c : built->second) {
            if (!isDigit(c)) {
                isDate = false;
                break;
            }
            seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
        }
    }
    if (isDate && seconds <= static_cast<uint64_t>(date::kMaxUtcSeconds))
        info->buildAt = date::formatUtcSeconds(static_cast<int64_t>(seconds));
    // Success once the reply parsed, even if no field was found in it.
    return TAVREL_RC_OK;
}

} // namespace tavrel
