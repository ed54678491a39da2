// A printer's state pair worked out from its status. A device state holds the
// status and an ordered list of rules (state evaluators); it asks them in
// order and keeps the first minor state one of them finds, or "PRINTER_READY"
// when none does. Optional conditions (events) switch further rules on.
//
// The main-family transport builds a TavDeviceState for each state read:
// construct, setIoStatus(result of its status read), setHwStatus(its cached
// status), then majorState() and minorState().
#pragma once

#include "src/PrinterStates.h"
#include "src/com/HardwareStatus.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavcore::type {

/// Optional conditions that the owner of a device state may switch on; each
/// enables the rules that name it. Other numbers may be set as well.
enum UnexpectedEventEnum : int {
    EVENT_PRINTER_OFFLINE = 1,
    EVENT_SUPERVISION_UNINITIALIZED = 2,
    EVENT_BUSY = 6,
    EVENT_INTERNAL_ERROR = 7,
    EVENT_LAMINATE_LOW = 11,
    EVENT_LAMI_CLEANING = 13,
    EVENT_EXTENDED_RESOLUTION = 24,
    EVENT_FLIP = 25,
    EVENT_MAGNETIC = 26,
    EVENT_CLEAN_2ND_PASS = 27,
    EVENT_CLEANING = 29,
    EVENT_CLEANING_ADVANCED = 30,
    EVENT_FEEDER_NEAR_EMPTY = 32,
    EVENT_RIBBON_LOW = 34,
    EVENT_UNKNOWN_RIBBON1 = 36,
    EVENT_UNKNOWN_RIBBON2 = 37,
    EVENT_POWER_SUPPLY = 48,
    EVENT_CLEAR_UNKNOWN = 83,
    EVENT_CLEAR_LOW = 84,
};

} // namespace tavcore::type

namespace tavrel {

class DeviceState;

/// One group of rules: a minor state, or 0 (no finding).
class StateEvaluator {
public:
    StateEvaluator() = default;
    StateEvaluator(const StateEvaluator&) = delete;
    StateEvaluator& operator=(const StateEvaluator&) = delete;
    virtual ~StateEvaluator();
    virtual MinorState evaluate(const DeviceState& state) const = 0;
};

class DeviceState {
public:
    using Event = tavcore::type::UnexpectedEventEnum;

    DeviceState();
    DeviceState(const DeviceState&) = delete;
    DeviceState& operator=(const DeviceState&) = delete;
    virtual ~DeviceState();

    virtual int type() const = 0;
    /// The status the rules read.
    virtual const HardwareStatus& hwStatus() const = 0;
    virtual void setHwStatus(const HardwareStatus& status) = 0;

    /// The event's value; false for an event never set.
    bool isOn(Event event) const;
    /// Records the event's value and evaluates again.
    void set(Event event, bool on);

    MajorState majorState() const { return _major; }
    MinorState minorState() const { return _minor; }
    /// The names of the states; empty for a number without a name.
    std::string majorStateString() const;
    std::string minorStateString() const;
    /// Overwrite a state without evaluating.
    void setMajorState(MajorState state) { _major = state; }
    void setMinorState(MinorState state) { _minor = state; }

    /// Appends a rule group; the device state owns it from now on.
    void _registerEvaluator(StateEvaluator* evaluator);
    /// Asks the rule groups in order (see the file comment).
    void _refresh();

private:
    std::vector<std::unique_ptr<StateEvaluator>> _evaluators;
    std::map<Event, bool> _events;
    MajorState _major = MAJOR_OFF;
    MinorState _minor = MINOR_PRINTER_OFFLINE;
};

/// The device state of a main-family printer: its status and the result of
/// the transport's last status read.
class TavDeviceState : public DeviceState {
public:
    /// Registers the twelve rule groups of the main family.
    TavDeviceState();
    ~TavDeviceState() override;

    int type() const override { return 1; }
    const HardwareStatus& hwStatus() const override { return _status; }
    const TavHwStatus& tavHwStatus() const { return _status; }
    /// Takes a main-family status whole and evaluates; any other is ignored.
    void setHwStatus(const HardwareStatus& status) override;

    int ioStatus() const { return _ioStatus; }
    /// Records the status read's result (no evaluation).
    void setIoStatus(int rc) { _ioStatus = rc; }

private:
    TavHwStatus _status;
    int _ioStatus = 0;
};

// The rule groups, in the order TavDeviceState registers them.

/// Link state: reads in progress, supervision, sleep, unreachable printer.
class DevMgmtConnectivityStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Laminator errors and warnings.
class TavLamErrorWarningStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Laminator information.
class TavLamInformationStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Laminator cleaning and firmware update.
class TavLamMaintenanceActionsStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Printer errors and warnings, ribbon and film.
class TavPrinterErrorWarningRibbonStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Flipper activation.
class TavPrinterFlipOptActivationStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Printer cleaning and firmware update.
class TavPrinterMaintenanceActionsStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Printer options.
class TavPrinterOptStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// A job asked for a feature the printer lacks.
class TavUnsupportedFeatureStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Printer information (low ribbon, low film, power supply, feeder).
class TavPrinterInformationStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// No card inserted in time.
class TavCardInsertionTimeoutStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};
/// Heating, encoding and printing.
class TavPrintingStateEvaluator : public StateEvaluator {
public:
    MinorState evaluate(const DeviceState& state) const override;
};

} // namespace tavrel
