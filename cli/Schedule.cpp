#include "Schedule.h"

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace verbalint::cli {

// Standard input can be named more than once. It is one stream: each naming
// reads on from where the one before stopped (after the first, usually
// nothing is left), so they take their turns, in order.
class Schedule::StandardInputTurn {
public:
    StandardInputTurn(Schedule& schedule, const Job& job)
        : schedule_(schedule)
    {
        if (job.input.kind != Input::Kind::StandardInput) return;
        std::unique_lock lock(schedule_.turnMutex_);
        schedule_.turn_.wait(lock, [&] {
            return schedule_.Cancelled() || schedule_.standardInputDone_ == job.standardInputTurn;
        });
        counted_ = true;
    }
    ~StandardInputTurn()
    {
        if (!counted_) return;
        std::lock_guard lock(schedule_.turnMutex_);
        ++schedule_.standardInputDone_;
        // The waiters wait for different turns.
        schedule_.turn_.notify_all();
    }
    StandardInputTurn(const StandardInputTurn&) = delete;
    StandardInputTurn& operator=(const StandardInputTurn&) = delete;

private:
    Schedule& schedule_;
    bool counted_ = false;
};

// The check of a large file runs on two threads, its worker and the engine's
// helper. Such a check starts once its file is the oldest not yet written,
// or before that only while there is a pair of processors for it, for each
// such check under way and for the oldest file's. Started ahead on fewer,
// it would take the processors from the oldest file's check while only a
// little of its output can be held: on two processors, four 100 MB files
// take a quarter longer side by side than one by one. Small files go side
// by side, one per worker.
class Schedule::LargeCheck {
public:
    LargeCheck(Schedule& schedule, const Job& job)
        : schedule_(schedule)
    {
        if (job.input.kind != Input::Kind::File || !schedule_.usesTwoThreads_(job.input)) return;
        // The writer leaves small finished inputs to gather: it is to write
        // them now, as this check may wait for them to be written.
        schedule_.output_.Hurry();
        std::unique_lock lock(schedule_.turnMutex_);
        // Counted before the head is read, so that the writer, which moves
        // the head on before it reads the count, cannot miss this wait.
        schedule_.turnWaiters_.fetch_add(1);
        schedule_.turn_.wait(lock, [&] {
            return schedule_.Cancelled() || job.slot->index == schedule_.output_.head() ||
                   (schedule_.largeChecks_ + 2) * 2 <= schedule_.workers_;
        });
        schedule_.turnWaiters_.fetch_sub(1);
        schedule_.output_.Unhurry();
        ++schedule_.largeChecks_;
        counted_ = true;
    }
    ~LargeCheck()
    {
        if (!counted_) return;
        std::lock_guard lock(schedule_.turnMutex_);
        --schedule_.largeChecks_;
        // Of the waiters, the oldest file's may go on whatever the count.
        schedule_.turn_.notify_all();
    }
    LargeCheck(const LargeCheck&) = delete;
    LargeCheck& operator=(const LargeCheck&) = delete;

private:
    Schedule& schedule_;
    bool counted_ = false;
};

Schedule::Schedule(InputWalk& walk, OrderedOutput& output, std::function<bool(const Input&)> usesTwoThreads)
    : walk_(walk)
    , output_(output)
    , usesTwoThreads_(std::move(usesTwoThreads))
{
    // The output moving on or being cancelled is what the waits here wait for.
    output_.SetListener([this] { HeadMoved(); });
}

// Called by the writer for every few files it writes: it takes a lock only
// when somebody waits. The counts are read after the head moved on, and
// each waiter counts itself before it reads the head (both in the one
// order of sequentially consistent operations), so either the waiter sees
// the new head or the writer sees the waiter.
void Schedule::HeadMoved()
{
    if (Cancelled()) {
        {
            std::lock_guard lock(roomMutex_);
            room_.notify_all();
        }
        std::lock_guard lock(turnMutex_);
        turn_.notify_all();
        return;
    }
    if (roomWaiting_.load()) {
        std::lock_guard lock(roomMutex_);
        room_.notify_one();
    }
    if (turnWaiters_.load() > 0) {
        std::lock_guard lock(turnMutex_);
        turn_.notify_all();
    }
}

using Slot = OrderedOutput::Slot;

bool Schedule::HasRoom() const
{
    return nextIndex_ < output_.head() + kAheadFiles;
}

void Schedule::StartWorker()
{
    std::lock_guard lock(startMutex_);
    if (noMoreStarts_ || threads_.size() >= pool_.size()) return;
    Worker* worker = pool_[threads_.size()];
    try {
        threads_.emplace_back([this, worker] { Work(*worker); });
    } catch (const std::system_error&) {
        // Out of threads: the workers already running do the rest.
        if (threads_.empty()) throw;
        noMoreStarts_ = true;
    }
}

void Schedule::Run(std::span<Worker* const> workers)
{
    // The count of processors, which the turns of large checks go by
    // however many workers have started.
    workers_ = static_cast<unsigned>(workers.size());
    pool_ = workers;
    threads_.reserve(workers.size());
    // Joins the threads once no worker can start another.
    const auto join = [this] {
        {
            std::lock_guard lock(startMutex_);
            noMoreStarts_ = true;
        }
        for (std::thread& t : threads_) t.join();
    };
    try {
        StartWorker();
        output_.Write();
    } catch (...) {
        output_.Cancel();
        join();
        throw;
    }
    join();
    if (failure_) std::rethrow_exception(failure_);
}

// The next few inputs, in the walk's order; false when there are no more
// or the run is cancelled.
bool Schedule::Next(std::vector<Job>& jobs, bool& startAnother)
{
    jobs.clear();
    startAnother = false;
    walkWaiters_.fetch_add(1);
    std::lock_guard walkLock(walkMutex_);
    walkWaiters_.fetch_sub(1);
    if (Cancelled() || walkDone_) return false;
    if (!HasRoom()) {
        // The other workers wait for walkMutex_ meanwhile: this is the only
        // wait for room.
        output_.Hurry();
        std::unique_lock lock(roomMutex_);
        roomWaiting_.store(true);
        room_.wait(lock, [&] { return Cancelled() || HasRoom(); });
        roomWaiting_.store(false);
        lock.unlock();
        output_.Unhurry();
        if (Cancelled()) return false;
    }
    std::uintmax_t bytes = 0;
    while (jobs.size() < kBatchFiles && HasRoom()) {
        Input input;
        if (!walk_.Next(input)) {
            walkDone_ = true;
            break;
        }
        Job& job = jobs.emplace_back();
        job.input = std::move(input);
        // Standard input can keep its reader waiting, and a large check
        // takes long: the inputs after them go to other workers.
        bool alone = false;
        if (job.input.kind == Input::Kind::StandardInput) {
            job.standardInputTurn = standardInputJobs_++;
            alone = true;
        } else if (job.input.kind == Input::Kind::File) {
            bytes += job.input.sizeKnown ? job.input.size : kUnknownFileBytes;
            alone = job.input.sizeKnown && usesTwoThreads_(job.input);
        }
        ++nextIndex_;
        if (alone || bytes >= kBatchBytes) break;
    }
    // Opened under this lock, so that slots follow the walk's order; all at
    // once, so that the writer's lock is taken once.
    Slot* slots[kBatchFiles];
    output_.Open(std::span<Slot*>(slots, jobs.size()));
    for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].slot = slots[i];
    // Only after the last slots are open, or the writer could stop before
    // writing them.
    if (walkDone_) output_.Close();
    // More of the walk is left than this worker has taken in hand, and no
    // other worker waits for it: another worker is worth its start. Workers
    // come one a take, so a short run starts few; and while workers queue
    // for the walk, one more would only queue too.
    else startAnother = !Cancelled() && HasRoom() && walkWaiters_.load() == 0;
    return !jobs.empty();
}

void Schedule::Work(Worker& worker)
{
    try {
        std::vector<Job> jobs;
        bool startAnother = false;
        while (Next(jobs, startAnother)) {
            // Out of the walk's lock: a thread takes a while to start.
            if (startAnother) StartWorker();
            // Each input waits only for older ones (of other workers, or
            // taken before it here), so taking several does not deadlock.
            for (Job& job : jobs) {
                if (Cancelled()) break;
                worker.Open(job);
                StandardInputTurn turn(*this, job);
                LargeCheck large(*this, job);
                worker.Check(job);
            }
        }
    } catch (...) {
        // Out of memory, say: stop everything and let the caller report it.
        {
            std::lock_guard lock(failureMutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        output_.Cancel();
    }
}

}  // namespace verbalint::cli
