/*
 * Works out a device's minor and major state from its status using rule tables. Each rule group (a
 * StateEvaluator) scans one constexpr table of Rule entries, built by chaining
 * on/off/esv/ev/io/sid onto to(). It returns the result of the first entry whose every condition
 * holds. DeviceState::_refresh asks the registered groups in order, keeps the first finding and
 * falls back to MINOR_PRINTER_READY. set() and TavDeviceState::setHwStatus re-evaluate, but
 * setIoStatus does not, so the I/O result must be recorded before the status is given.
 */
#include "src/com/DeviceState.h"

#include "src/Utils.h"
#include "tavrel/tavrel_rc.h"

#include <cstdint>
#include <iterator>

namespace tavrel {

namespace {

using tavcore::type::UnexpectedEventEnum;

/// One rule: every condition it names must hold. Unused slots are -1.
struct Rule {
    MinorState result = MINOR_PRINTER_UNKNOWN;
    int16_t flagsOn[2] = {-1, -1};      ///< status flags that must be on
    int16_t flagsOff[4] = {-1, -1, -1, -1}; ///< status flags that must be off
    int16_t esvOn = -1;                 ///< link-state flag that must be on
    int16_t esvOff = -1;                ///< link-state flag that must be off
    int16_t event = -1;                 ///< event of the device state that must be on
    bool testIo = false;
    int ioStatus = 0;                   ///< with testIo: the status read's result
    int session = -1;                   ///< printer-session id the status must report

    // Fills the first empty flagsOn slot, else the second. A third call overwrites the second
    // slot, so a rule can require at most two flags, as MINOR_DEF_FEEDER_OPEN does with
    // on(169).on(18).
    constexpr Rule on(int flag) const
    {
        Rule r = *this;
        (r.flagsOn[0] < 0 ? r.flagsOn[0] : r.flagsOn[1]) = static_cast<int16_t>(flag);
        return r;
    }
    // Replaces all four slots on each call, so a later off() drops the flags of an earlier one;
    // the defaults of -1 leave unused slots unchecked.
    constexpr Rule off(int a, int b = -1, int c = -1, int d = -1) const
    {
        Rule r = *this;
        r.flagsOff[0] = static_cast<int16_t>(a);
        r.flagsOff[1] = static_cast<int16_t>(b);
        r.flagsOff[2] = static_cast<int16_t>(c);
        r.flagsOff[3] = static_cast<int16_t>(d);
        return r;
    }
    constexpr Rule esv(int flag) const
    {
        Rule r = *this;
        r.esvOn = static_cast<int16_t>(flag);
        return r;
    }
    constexpr Rule esvNot(int flag) const
    {
        Rule r = *this;
        r.esvOff = static_cast<int16_t>(flag);
        return r;
    }
    constexpr Rule ev(int e) const
    {
        Rule r = *this;
        r.event = static_cast<int16_t>(e);
        return r;
    }
    // testIo is needed because 0 is a possible read result: without it the rule ignores ioStatus
    // entirely rather than requiring it to be 0.
    constexpr Rule io(int rc) const
    {
        Rule r = *this;
        r.testIo = true;
        r.ioStatus = rc;
        return r;
    }
    // A negative session means no condition; any other value must equal the status's session
    // exactly.
    constexpr Rule sid(int s) const
    {
        Rule r = *this;
        r.session = s;
        return r;
    }
};

/// A rule giving `state`.
constexpr Rule to(MinorState state)
{
    Rule r;
    r.result = state;
    return r;
}

bool flagOn(const HardwareStatus& s, int id)
{
    return s.isOn(static_cast<tavrel_flag_e>(id));
}

// Each condition is tested in turn, and the first failing one ends the check. Slots and fields
// left at -1, and ioStatus when testIo is false, are skipped. For example,
// to(MINOR_DEF_FEEDER_EMPTY).on(157).off(55, 56, 57, 58) holds only when flag 157 is on and all
// four of 55 to 58 are off.
bool holds(const Rule& rule, const TavDeviceState& state)
{
    const TavHwStatus& s = state.tavHwStatus();
    if (rule.testIo && state.ioStatus() != rule.ioStatus)
        return false;
    for (const int16_t id : rule.flagsOn)
        if (id >= 0 && !flagOn(s, id))
            return false;
    for (const int16_t id : rule.flagsOff)
        if (id >= 0 && flagOn(s, id))
            return false;
    if (rule.esvOn >= 0 && !s.isOn(static_cast<tavrel_esv_flag_e>(rule.esvOn)))
        return false;
    if (rule.esvOff >= 0 && s.isOn(static_cast<tavrel_esv_flag_e>(rule.esvOff)))
        return false;
    if (rule.event >= 0 && !state.isOn(static_cast<UnexpectedEventEnum>(rule.event)))
        return false;
    if (rule.session >= 0 && s.session() != rule.session)
        return false;
    return true;
}

// Table order is priority: when several rules hold, the earliest wins. So in kConnectivity, a
// status read that returned TAVREL_RC_PRINTER_EBUSY gives MINOR_INF_PRINTING_RUNNING before any
// link-state flag is looked at.
template <std::size_t N>
MinorState firstHolding(const DeviceState& state, const Rule (&rules)[N])
{
    // A state of another type, or one whose object is not a TavDeviceState, gives no finding, so
    // _refresh goes on to the next group.
    if (state.type() != 1)
        return MINOR_PRINTER_UNKNOWN;
    const auto* tav = dynamic_cast<const TavDeviceState*>(&state);
    if (tav == nullptr)
        return MINOR_PRINTER_UNKNOWN;
    for (const Rule& rule : rules)
        if (holds(rule, *tav))
            return rule.result;
    return MINOR_PRINTER_UNKNOWN;
}

// Numbers are status flags (tavrel_flag_e), link-state flags
// (tavrel_esv_flag_e) and events (UnexpectedEventEnum).

constexpr Rule kConnectivity[] = {
    to(MINOR_INF_PRINTING_RUNNING).io(TAVREL_RC_PRINTER_EBUSY),
    to(MINOR_BUSY).io(TAVREL_RC_PRINTER_EOTHER),
    to(MINOR_PRINTER_NOT_SUPERVISED).esv(259).esvNot(257),
    to(MINOR_PRINTER_STATUS_DISABLED).esv(256),
    to(MINOR_INF_SLEEP_MODE_FULL).esv(261),
    to(MINOR_PRINTER_OFFLINE).esv(260),
    to(MINOR_PRINTER_OFFLINE).ev(1),
    to(MINOR_INTERNALERROR).ev(7),
    to(MINOR_INF_SLEEP_MODE).on(62),
    to(MINOR_PRINTER_SUPERVISION_UNINITIALIZED).ev(2),
    to(MINOR_PRINTER_SUPERVISION_INITIALIZING).esv(258),
    to(MINOR_BUSY).on(83).ev(6),
};

// Laminator errors come before the DEF entries; the entries with off(85) hold only while flag 85
// is off.
constexpr Rule kLamErrorWarning[] = {
    to(MINOR_ERR_LAMI_MECHANICAL).on(206),
    to(MINOR_ERR_LAMINATE_END).on(207),
    to(MINOR_ERR_LAMINATE).on(205),
    to(MINOR_ERR_LAMI_COVER_OPEN).on(208),
    to(MINOR_ERR_LAMI_TEMPERATURE).on(204),
    to(MINOR_DEF_LAMI_HOPPER_FULL).on(174),
    to(MINOR_DEF_LAMI_COVER_OPEN).on(172),
    to(MINOR_DEF_LAMINATE_UNSUPPORTED).on(175).off(85),
    to(MINOR_DEF_LAMINATE_END).on(173).off(85),
    to(MINOR_DEF_NO_LAMINATE).on(171).off(85),
    to(MINOR_INF_LAMINATE_UNKNOWN).on(111).off(85),
    to(MINOR_INF_LAMI_TEMP_NOT_READY).on(89),
};

// The low-laminate rule needs flag 112, flag 85 off and EVENT_LAMINATE_LOW switched on through
// set(); while that event is off, this group never reports low laminate.
constexpr Rule kLamInformation[] = {
    to(MINOR_INF_LAMINATE_LOW).on(112).off(85).ev(11),
    to(MINOR_INF_LAMINATING_RUNNING).on(87),
};

// The cleaning rule needs EVENT_LAMI_CLEANING besides flag 134.
constexpr Rule kLamMaintenance[] = {
    to(MINOR_INF_LAMI_CLEANING_RUNNING).on(114),
    to(MINOR_INF_LAMI_UPDATING_FIRMWARE).on(115),
    to(MINOR_INF_LAMI_CLEANING).on(134).ev(13),
};

// When several flags are on, the earlier entry is reported: with 181 and 183 both on, the result
// is MINOR_ERR_FEEDER_ERROR. The two unknown-ribbon entries share flag 63 and differ only in the
// event, 36 or 37.
constexpr Rule kPrinterErrorWarningRibbon[] = {
    to(MINOR_ERR_FEEDER_ERROR).on(181),
    to(MINOR_ERR_FEEDER_OPEN).on(201),
    to(MINOR_DEF_REMOVE_RIBBON).on(152),
    to(MINOR_ERR_MECHANICAL).on(184),
    to(MINOR_ERR_RIBBON_ENDED).on(187),
    to(MINOR_ERR_CLEAR_ENDED).on(196),
    to(MINOR_ERR_RIBBON_ERROR).on(182),
    to(MINOR_ERR_CLEAR_ERROR).on(195),
    to(MINOR_ERR_COVER_OPEN).on(183),
    to(MINOR_ERR_HEAD_TEMP).on(179),
    to(MINOR_ERR_RET_TEMPERATURE).on(194),
    to(MINOR_ERR_HOPPER_FULL).on(188),
    to(MINOR_ERR_REJECT_BOX_FULL).on(185),
    to(MINOR_ERR_CARD_ON_EJECT).on(199),
    to(MINOR_ERR_REJECT_BOX_COVER_OPEN).on(198),
    to(MINOR_ERR_BLANK_TRACK).on(189),
    to(MINOR_ERR_MAGNETIC_DATA).on(190),
    to(MINOR_ERR_READ_MAGNETIC).on(191),
    to(MINOR_ERR_WRITE_MAGNETIC).on(192),
    to(MINOR_DEF_HOPPER_FULL).on(159),
    to(MINOR_DEF_REJECT_BOX_FULL).on(154),
    to(MINOR_DEF_REJECT_BOX_COVER_OPEN).on(168),
    to(MINOR_DEF_CARD_ON_EJECT).on(155),
    to(MINOR_DEF_COOLING).on(158),
    to(MINOR_DEF_COVER_OPEN).on(162),
    to(MINOR_DEF_UNSUPPORTED_RIBBON).on(164),
    to(MINOR_DEF_CLEAR_UNSUPPORTED).on(167),
    to(MINOR_DEF_NO_RIBBON).on(163),
    to(MINOR_DEF_NO_CLEAR).on(165),
    to(MINOR_DEF_RIBBON_ENDED).on(160),
    to(MINOR_DEF_CLEAR_ENDED).on(166),
    to(MINOR_DEF_WAIT_CARD).on(156),
    to(MINOR_DEF_FEEDER_EMPTY).on(157).off(55, 56, 57, 58),
    to(MINOR_DEF_FEEDER_OPEN).on(169).on(18).off(55, 56, 57, 58),
    to(MINOR_DEF_PRINTER_LOCKED).on(161),
    to(MINOR_INF_UNKNOWN_RIBBON1).on(63).ev(36),
    to(MINOR_INF_UNKNOWN_RIBBON2).on(63).ev(37),
    to(MINOR_INF_CLEAR_UNKNOWN).on(118).ev(83),
    to(MINOR_INF_WRONG_ZONE_ALERT).on(79),
    to(MINOR_INF_WRONG_ZONE_CLEAR_ALERT).on(122),
    to(MINOR_INF_WRONG_ZONE_RIBBON).on(73).off(55, 56, 57, 58),
    to(MINOR_INF_WRONG_ZONE_CLEAR).on(120),
    to(MINOR_INF_WRONG_ZONE_EXPIRED).on(80),
    to(MINOR_INF_WRONG_ZONE_CLEAR_EXPIRED).on(123),
    to(MINOR_ERR_BAD_RIBBON).on(186),
    to(MINOR_ERR_BAD_CLEAR).on(197),
};

constexpr Rule kFlipOptActivation[] = {
    to(MINOR_CFG_FLIP).ev(25).off(11),
};

// The last three entries also need their events: EVENT_CLEANING_ADVANCED, EVENT_CLEAN_2ND_PASS and
// EVENT_CLEANING.
constexpr Rule kPrinterMaintenance[] = {
    to(MINOR_INF_CLEANING_RUNNING).on(78),
    to(MINOR_INF_UPDATING_FIRMWARE).on(82),
    to(MINOR_INF_CLEANING_REQUIRED).on(75),
    to(MINOR_INF_CLEAN_LAST_OUTWARRANTY).on(69).off(68),
    to(MINOR_INF_CLEANING_ADVANCED).on(72).ev(30),
    to(MINOR_INF_CLEAN_2ND_PASS).on(70).ev(27),
    to(MINOR_INF_CLEANING).on(66).ev(29),
};

// Both entries depend on events, with flag 14 off for the magnetic one, so nothing is found here
// until the owner switches EVENT_EXTENDED_RESOLUTION or EVENT_MAGNETIC on.
constexpr Rule kPrinterOpt[] = {
    to(MINOR_CFG_EXTENDED_RESOLUTION).ev(24),
    to(MINOR_CFG_MAGNETIC).ev(26).off(14),
};

constexpr Rule kUnsupportedFeature[] = {
    to(MINOR_ERR_FEATURE).on(193),
};

// Each entry pairs a flag with an event; the flag alone finds nothing.
constexpr Rule kPrinterInformation[] = {
    to(MINOR_INF_RIBBON_LOW).on(64).ev(34),
    to(MINOR_INF_CLEAR_LOW).on(119).ev(84),
    to(MINOR_DEF_POWER_SUPPLY).on(151).ev(48),
    to(MINOR_INF_FEEDER_NEAR_EMPTY).on(95).ev(32),
};

constexpr Rule kCardInsertionTimeout[] = {
    to(MINOR_ERR_NO_CARD_INSERTED).on(200),
};

// A session of 2 counts as printing even with flags 76 and 124 off; heating and encoding are
// checked first and so win over it.
constexpr Rule kPrinting[] = {
    to(MINOR_INF_HEATING).on(125),
    to(MINOR_INF_ENCODING_RUNNING).on(77),
    to(MINOR_INF_PRINTING_RUNNING).sid(2),
    to(MINOR_INF_PRINTING_RUNNING).on(76),
    to(MINOR_INF_PRINTING_RUNNING).on(124),
};

} // namespace

StateEvaluator::~StateEvaluator() = default;

// ---- DeviceState ----------------------------------------------------------

DeviceState::DeviceState() = default;

DeviceState::~DeviceState() = default;

// find() keeps a const lookup from inserting; an event never set reads as off.
bool DeviceState::isOn(Event event) const
{
    const auto it = _events.find(event);
    return it != _events.end() && it->second;
}

// Every call re-runs all rule groups, so setting several events evaluates once per event.
void DeviceState::set(Event event, bool on)
{
    _events[event] = on;
    _refresh();
}

// Utils may return null for an unnamed number, and building a std::string from a null pointer is
// undefined, hence the empty string.
std::string DeviceState::majorStateString() const
{
    const char* name = Utils::majorToString(_major);
    return name ? name : "";
}

std::string DeviceState::minorStateString() const
{
    const char* name = Utils::minorToString(_minor);
    return name ? name : "";
}

// The vector's unique_ptr takes ownership, so the caller must pass a heap object it will not
// delete itself; null is dropped.
void DeviceState::_registerEvaluator(StateEvaluator* evaluator)
{
    if (evaluator != nullptr)
        _evaluators.emplace_back(evaluator);
}

// Starting from unknown, each group is asked in registration order. The first that finds something
// sets the minor state and the major state derived from it, and later groups are not asked. When
// none finds anything, or no group is registered, the pair becomes ready.
void DeviceState::_refresh()
{
    _minor = MINOR_PRINTER_UNKNOWN;
    for (const auto& evaluator : _evaluators) {
        _minor = evaluator->evaluate(*this);
        if (_minor != MINOR_PRINTER_UNKNOWN) {
            _major = Utils::majorFromMinor(_minor);
            return;
        }
    }
    _minor = MINOR_PRINTER_READY;
    _major = Utils::majorFromMinor(MINOR_PRINTER_READY);
}

// ---- TavDeviceState -------------------------------------------------------

TavDeviceState::TavDeviceState()
{
    // Registration order is the priority of the groups: a status with flag 183 on and session 2
    // reports MINOR_ERR_COVER_OPEN from the fifth group before the last group can report printing.
    // Nothing is evaluated here, so the state stays MAJOR_OFF and MINOR_PRINTER_OFFLINE until
    // setHwStatus or set is called.
    _registerEvaluator(new DevMgmtConnectivityStateEvaluator);
    _registerEvaluator(new TavLamErrorWarningStateEvaluator);
    _registerEvaluator(new TavLamInformationStateEvaluator);
    _registerEvaluator(new TavLamMaintenanceActionsStateEvaluator);
    _registerEvaluator(new TavPrinterErrorWarningRibbonStateEvaluator);
    _registerEvaluator(new TavPrinterFlipOptActivationStateEvaluator);
    _registerEvaluator(new TavPrinterMaintenanceActionsStateEvaluator);
    _registerEvaluator(new TavPrinterOptStateEvaluator);
    _registerEvaluator(new TavUnsupportedFeatureStateEvaluator);
    _registerEvaluator(new TavPrinterInformationStateEvaluator);
    _registerEvaluator(new TavCardInsertionTimeoutStateEvaluator);
    _registerEvaluator(new TavPrintingStateEvaluator);
}

TavDeviceState::~TavDeviceState() = default;

// A status of another type is dropped without re-evaluating. A main-family status is copied whole,
// session included, and the rules run on the copy.
void TavDeviceState::setHwStatus(const HardwareStatus& status)
{
    if (status.type() != TAVREL_TYPE_TAVREL)
        return;
    const auto* tav = dynamic_cast<const TavHwStatus*>(&status);
    if (tav == nullptr)
        return;
    _status = *tav;
    _refresh();
}

// ---- Rule groups ----------------------------------------------------------

MinorState DevMgmtConnectivityStateEvaluator::evaluate(const DeviceState& state) const
{
    // Each group's evaluate only hands its own table to firstHolding.
    return firstHolding(state, kConnectivity);
}

MinorState TavLamErrorWarningStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kLamErrorWarning);
}

MinorState TavLamInformationStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kLamInformation);
}

MinorState TavLamMaintenanceActionsStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kLamMaintenance);
}

MinorState TavPrinterErrorWarningRibbonStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kPrinterErrorWarningRibbon);
}

MinorState TavPrinterFlipOptActivationStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kFlipOptActivation);
}

MinorState TavPrinterMaintenanceActionsStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kPrinterMaintenance);
}

MinorState TavPrinterOptStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kPrinterOpt);
}

MinorState TavUnsupportedFeatureStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kUnsupportedFeature);
}

MinorState TavPrinterInformationStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kPrinterInformation);
}

MinorState TavCardInsertionTimeoutStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kCardInsertionTimeout);
}

MinorState TavPrintingStateEvaluator::evaluate(const DeviceState& state) const
{
    return firstHolding(state, kPrinting);
}

} // namespace tavrel
