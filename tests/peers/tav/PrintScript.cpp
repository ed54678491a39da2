/*
 * Plays a print job through the engine's print hook: each part's commands are added to the current
 * job, a part whose last "Pcla;" command is "Pcla;1" opens the job as its head, and any other part
 * closes it as its tail. Flag and bit changes happen at once or through engine.schedule. Ended
 * jobs are stored under the mutex, and _ended wakes whoever waits in waitForJobs.
 */
#include "peers/tav/PrintScript.h"

#include <chrono>

namespace tavsim {

namespace {

/// Runs `action` now (0), after `ms`, or never (kNever).
void at(TavPrinterEngine& engine, int ms, const TavPrinterEngine::Action& action)
{
    // Any negative time drops the action, not only kNever.
    if (ms == 0)
        action(engine);
    else if (ms > 0)
        engine.schedule(ms, action);
}

void apply(TavPrinterEngine& engine, const std::vector<BitChange>& changes)
{
    for (const BitChange& c : changes)
        engine.setBit(c.word, c.bit, c.on);
}

} // namespace

PrintScript::PrintScript(TavPrinterEngine& engine, Options options) : _engine(engine), _options(std::move(options))
{
    if (_options.claimAlreadyOn)
        _engine.setBit(INF, kClaimBit, true);
    _engine.setPrintHook([this](TavPrinterEngine& e, const PrintData& data) { return onPrintData(e, data); });
}

PrintScript::~PrintScript()
{
    _engine.setPrintHook(nullptr);
}

std::vector<PrintScript::Job> PrintScript::jobs() const
{
    std::lock_guard lock(_mutex);
    return _jobs;
}

std::size_t PrintScript::jobCount() const
{
    std::lock_guard lock(_mutex);
    return _jobs.size();
}

PrintScript::Job PrintScript::lastJob() const
{
    std::lock_guard lock(_mutex);
    return _jobs.empty() ? Job{} : _jobs.back();
}

bool PrintScript::inProgress() const
{
    std::lock_guard lock(_mutex);
    return _open;
}

bool PrintScript::waitForJobs(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(_mutex);
    // The predicate is checked before waiting, so enough jobs already ended return true at once.
    return _ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _jobs.size() >= n; });
}

int PrintScript::onPrintData(TavPrinterEngine& engine, const PrintData& data)
{
    std::string lastClaim;
    bool released = false;
    // A part holding "Pcla;1" then "Pcla;0" counts by its last claim and ends the job; released is
    // true if "Pcla;0" appears anywhere.
    for (const std::string& cmd : data.commands) {
        if (cmd.rfind("Pcla;", 0) == 0)
            lastClaim = cmd;
        released = released || cmd == "Pcla;0";
    }

    std::lock_guard lock(_mutex);
    // A part that comes with no head open starts a fresh job.
    if (!_open)
        _current = Job{};
    _current.commands.insert(_current.commands.end(), data.commands.begin(), data.commands.end());

    if (lastClaim == "Pcla;1") {
        // The head: the printer takes the card, then shows it has.
        _current.head = data.job();
        _current.claimed = true;
        _open = true;
        apply(engine, _options.atHead);
        if (_options.afterHead)
            engine.setStep(TavPrinterEngine::kAll, *_options.afterHead);
        // claimMs 0 raises the flag now, so the head's own reply shows it; 300 schedules the rise
        // and -1 never raises it.
        at(engine, _options.claimMs, [](TavPrinterEngine& e) { e.setBit(INF, kClaimBit, true); });
        return 0;
    }

    _current.tail = data.job();
    // Copied into the scheduled action by value, because the script may be gone when that action
    // runs.
    const std::vector<BitChange> changes = _options.afterJob;
    // A job without "Pcla;0", or with releaseMs kNever, gets its bit changes at once and keeps the
    // flag as it is.
    if (released && _options.releaseMs != kNever) {
        at(engine, _options.releaseMs, [changes](TavPrinterEngine& e) {
            e.setBit(INF, kClaimBit, false);
            apply(e, changes);
        });
    } else {
        apply(engine, changes);
    }
    _jobs.push_back(std::move(_current));
    _current = Job{};
    _open = false;
    _ended.notify_all();
    return _options.processingMs;
}

} // namespace tavsim
