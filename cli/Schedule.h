// Which input is checked when, and on which thread: the walk, the workers
// and the admission of large checks.
#pragma once

#include "OrderedOutput.h"
#include "Walk.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace verbalint::cli {

// One input on its way through a worker.
struct Job {
    Input input;
    OrderedOutput::Slot* slot = nullptr;
    std::uint64_t standardInputTurn = 0;  // for standard input: how many came before
    // Set by Worker::Open: the input opened ahead of its check, or why it
    // could not be, which its check then reports.
    bool opened = false;
    int fd = -1;
    std::int64_t regularSize = -1;
    std::string openError;
};

// Checks one input at a time, on the thread the schedule gives it.
class Worker {
public:
    virtual ~Worker() = default;
    // Opens an input whose size the walk left unknown, so that its size is
    // known before its check is admitted; Check then takes the descriptor.
    virtual void Open(Job&) {}
    virtual void Check(Job& job) = 0;
};

// Hands the inputs of a walk to the workers, in order, each on a thread of
// its own, and runs the writer of the output on the caller's thread. The
// walk is read under the schedule's own lock, never the output's, so that a
// slow folder does not hold up the writer. Workers stay at most kAheadFiles
// inputs ahead of the writer. A worker takes a few small inputs at a time,
// so that with many small files the workers do not queue for the walk.
class Schedule {
public:
    // usesTwoThreads tells an input whose check takes a second processor.
    Schedule(InputWalk& walk, OrderedOutput& output, std::function<bool(const Input&)> usesTwoThreads);

    // Runs the workers until the walk is done and all is written, or the run
    // is cancelled. The first worker starts at once and each of the others
    // only when a take leaves more of the walk than the running workers
    // have in hand, so that a short run does not pay for a thread per
    // processor. Rethrows what a worker failed with (out of memory, say),
    // after cancelling the run.
    void Run(std::span<Worker* const> workers);

private:
    static constexpr std::uint64_t kAheadFiles = 256;
    // At most this many inputs, or until this many bytes, at a time: the
    // bytes bound keeps each take short to check, so that a file of some
    // size goes alone and the last inputs of a walk stay spread over the
    // workers.
    static constexpr std::size_t kBatchFiles = 16;
    static constexpr std::uintmax_t kBatchBytes = std::uintmax_t{32} << 10;
    // What a file whose size the walk did not look up counts for in a take:
    // a short listing's, so that a take holds kBatchFiles of them.
    static constexpr std::uintmax_t kUnknownFileBytes = std::uintmax_t{2} << 10;

    class StandardInputTurn;
    class LargeCheck;

    void Work(Worker& worker);
    // startAnother tells whether more of the walk is left than the worker
    // has taken in hand.
    bool Next(std::vector<Job>& jobs, bool& startAnother);
    // Starts the next worker's thread if there is one.
    void StartWorker();
    bool Cancelled() const { return output_.cancelled(); }

    void HeadMoved();
    bool HasRoom() const;

    InputWalk& walk_;
    OrderedOutput& output_;
    std::function<bool(const Input&)> usesTwoThreads_;
    unsigned workers_ = 1;

    // Each reason to wait has a lock of its own, so that taking the next
    // input, the writer moving on and the turns of large checks and of
    // standard input do not hold one another up.

    // The walk: one worker at a time reads it and opens the input's slot.
    std::mutex walkMutex_;
    bool walkDone_ = false;
    std::uint64_t nextIndex_ = 0;
    std::uint64_t standardInputJobs_ = 0;  // namings of standard input so far
    std::atomic<unsigned> walkWaiters_{0};  // workers waiting for walkMutex_

    // Room ahead of the writer. Only the worker holding walkMutex_ waits
    // for it, so one wake-up is enough; the writer takes roomMutex_ only
    // while that worker waits.
    std::mutex roomMutex_;
    std::condition_variable room_;
    std::atomic<bool> roomWaiting_{false};

    // The turns of large checks and of standard input, which are rare.
    std::mutex turnMutex_;
    std::condition_variable turn_;
    std::atomic<unsigned> turnWaiters_{0};  // of which wait for the head
    unsigned largeChecks_ = 0;              // checks of large files under way
    std::uint64_t standardInputDone_ = 0;   // namings of standard input checked

    // The workers' threads, started one at a time as the walk shows there
    // is work for them.
    std::mutex startMutex_;
    std::span<Worker* const> pool_;      // all the workers there may be
    std::vector<std::thread> threads_;  // those started, in pool_'s order
    bool noMoreStarts_ = false;         // set before the threads are joined

    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

}  // namespace verbalint::cli
