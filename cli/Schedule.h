// Which input is checked when, and on which thread: the walk, the workers
// and the admission of large checks.
#pragma once

#include "OrderedOutput.h"
#include "Walk.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>

namespace verbalint::cli {

// One input on its way through a worker.
struct Job {
    Input input;
    OrderedOutput::Slot* slot = nullptr;
    std::uint64_t standardInputTurn = 0;  // for standard input: how many came before
};

// Checks one input at a time, on the thread the schedule gives it.
class Worker {
public:
    virtual ~Worker() = default;
    virtual void Check(Job& job) = 0;
};

// Hands the inputs of a walk to the workers, in order, each on a thread of
// its own, and runs the writer of the output on the caller's thread. The
// walk is read under the schedule's own lock, never the output's, so that a
// slow folder does not hold up the writer. Workers stay at most kAheadFiles
// inputs ahead of the writer.
class Schedule {
public:
    // usesTwoThreads tells an input whose check takes a second processor.
    Schedule(InputWalk& walk, OrderedOutput& output, std::function<bool(const Input&)> usesTwoThreads);

    // Runs the workers until the walk is done and all is written, or the run
    // is cancelled. Rethrows what a worker failed with (out of memory, say),
    // after cancelling the run.
    void Run(std::span<Worker* const> workers);

private:
    static constexpr std::uint64_t kAheadFiles = 256;

    class StandardInputTurn;
    class LargeCheck;

    void Work(Worker& worker);
    bool Next(Job& job);
    bool Cancelled() const { return output_.cancelled(); }

    InputWalk& walk_;
    OrderedOutput& output_;
    std::function<bool(const Input&)> usesTwoThreads_;
    unsigned workers_ = 1;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool walkDone_ = false;
    std::uint64_t nextIndex_ = 0;
    unsigned largeChecks_ = 0;             // checks of large files under way
    std::uint64_t standardInputJobs_ = 0;  // namings of standard input so far
    std::uint64_t standardInputDone_ = 0;  // of which checked
    std::exception_ptr failure_;
};

}  // namespace verbalint::cli
