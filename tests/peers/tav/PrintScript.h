// The simulated printer's side of a print job. A job reaches the printer as
// one write (the whole job, often followed by "Rfv" in the same exchange), or
// as a head that holds "Pcla;1" and a tail that starts with "Pcla;0": the
// printer raises its claim flag (INF bit 31) once it has taken the card after
// the head, and lowers it once the tail is done. The script plays that flag,
// changes status bits when a job ends (an error, a warning that needs the
// user, the printer busy...), can make the reply to the part that ends a job
// wait (printing takes time), and keeps each job's head and tail.
//
// It uses the engine's print hook (the handler stays free) and works the same
// through the TCP simulator and through tavsim::EngineIo. Its timed changes
// are applied at the first request at or after their time, so a client that
// polls sees them on time; no thread runs.
//
//   tavsim::PrintScript print(sim.engine());                 // claim and release at once
//   tavsim::PrintOptions late;
//   late.claimMs = 300;                                      // the card is claimed 300 ms after the head
//   tavsim::PrintScript print(engine, late);
//   late.claimMs = tavsim::PrintScript::kNever;              // never claimed: the client's wait times out
//   late.afterJob = {tavsim::PrintScript::errorAfterJob()};  // the printer is in error after a job
//   late.afterHead = silentStep;                             // the printer goes silent once the head is in
#pragma once

#include "peers/tav/TavPrinterEngine.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavsim {

/// One status bit turned on or off.
struct BitChange {
    Word word = INF;
    int bit = 0;
    bool on = true;

    bool operator==(const BitChange&) const = default;
};

/// How the printer plays a print job (PrintScript::Options).
struct PrintOptions {
    /// INF bit 31 rises this long after a head holding "Pcla;1" (0: in
    /// the reply to the head itself; -1: it never rises).
    int claimMs = 0;
    /// The flag is already on before any job (and stays on until a
    /// "Pcla;0" lowers it).
    bool claimAlreadyOn = false;
    /// INF bit 31 falls this long after a part holding "Pcla;0" (0: in
    /// the reply to it; -1: it stays on).
    int releaseMs = 0;
    /// The reply to the part that ends a job waits this long (TCP front
    /// end only; EngineIo answers at once).
    int processingMs = 0;
    /// Bits changed when a job ends: with the claim's release, or at
    /// once for a job without claim (or whose release never comes).
    std::vector<BitChange> afterJob;
    /// Bits changed when a head arrives, before its reply is made (an error
    /// mid-job, a claim flag that another job left on...).
    std::vector<BitChange> atHead;
    /// How the printer answers from a head on (the head's own reply
    /// included): silent, dripping... It becomes the engine's knob for every
    /// request (kAll), which stays until the test clears the knobs.
    std::optional<Step> afterHead;
};

class PrintScript {
public:
    static constexpr int kNever = -1;
    /// The claim flag: INF bit 31.
    static constexpr int kClaimBit = 31;

    using Options = PrintOptions;

    /// One job as the printer received it. Bytes are the job's own: the NUL
    /// that the client's transport writes after each part, and any command
    /// written after it in the same exchange ("Rfv"), are not kept.
    struct Job {
        std::string head;    ///< the part that held "Pcla;1" (empty for a job in one part)
        std::string tail;    ///< the part that ended the job (from "Pcla;0" on), or the whole job
        bool claimed = false; ///< a head came and the flag was (to be) raised for it
        std::vector<std::string> commands; ///< every command of the job's parts, in order

        std::string prn() const { return head + tail; }
    };

    // After-job changes that the print session reacts to.
    static BitChange needsActionAfterJob() { return {WAR, 15, true}; } ///< the user must act
    static BitChange errorAfterJob() { return {ERR, 27, true}; }        ///< a mechanical error
    static BitChange busyAfterJob() { return {INF, 5, true}; }          ///< not ready: busy
    static BitChange updatingAfterJob() { return {INF, 1, true}; }      ///< not ready: updating
    static BitChange printedOnErrorAfterJob(int bit = 16) { return {WAR, bit, true}; } ///< bit 16 or 17

    /// Takes the engine's print hook (replacing any other).
    explicit PrintScript(TavPrinterEngine& engine, Options options = {});
    /// Gives the hook back and cancels nothing else: scheduled changes stay.
    ~PrintScript();
    PrintScript(const PrintScript&) = delete;
    PrintScript& operator=(const PrintScript&) = delete;

    /// Jobs ended so far, in order.
    std::vector<Job> jobs() const;
    /// How many; the last one (an empty job before any).
    std::size_t jobCount() const;
    Job lastJob() const;
    /// A head received whose job has not ended yet.
    bool inProgress() const;
    /// Waits until `n` jobs have ended; false after `timeoutMs`.
    bool waitForJobs(std::size_t n, int timeoutMs) const;

private:
    int onPrintData(TavPrinterEngine& engine, const PrintData& data);

    TavPrinterEngine& _engine;
    const Options _options;
    mutable std::mutex _mutex;
    mutable std::condition_variable _ended;
    Job _current;
    bool _open = false;
    std::vector<Job> _jobs;
};

} // namespace tavsim
