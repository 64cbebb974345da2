#include "Schedule.h"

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
        std::unique_lock lock(schedule_.mutex_);
        schedule_.wake_.wait(lock, [&] {
            return schedule_.Cancelled() || schedule_.standardInputDone_ == job.standardInputTurn;
        });
        counted_ = true;
    }
    ~StandardInputTurn()
    {
        if (!counted_) return;
        std::lock_guard lock(schedule_.mutex_);
        ++schedule_.standardInputDone_;
        schedule_.wake_.notify_all();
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
// it took the processors from the oldest file's check while only a little
// of its output could be held: on two processors, four 100 MB files went a
// quarter slower side by side than one by one. Small files still go side by
// side, one per worker.
class Schedule::LargeCheck {
public:
    LargeCheck(Schedule& schedule, const Job& job)
        : schedule_(schedule)
    {
        if (job.input.kind != Input::Kind::File || !schedule_.usesTwoThreads_(job.input)) return;
        std::unique_lock lock(schedule_.mutex_);
        schedule_.wake_.wait(lock, [&] {
            return schedule_.Cancelled() || job.slot->index == schedule_.output_.head() ||
                   (schedule_.largeChecks_ + 2) * 2 <= schedule_.workers_;
        });
        ++schedule_.largeChecks_;
        counted_ = true;
    }
    ~LargeCheck()
    {
        if (!counted_) return;
        std::lock_guard lock(schedule_.mutex_);
        --schedule_.largeChecks_;
        schedule_.wake_.notify_all();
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
    output_.SetListener([this] {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    });
}

void Schedule::Run(std::span<Worker* const> workers)
{
    workers_ = static_cast<unsigned>(workers.size());
    std::vector<std::thread> threads;
    try {
        for (Worker* worker : workers) threads.emplace_back([this, worker] { Work(*worker); });
        output_.Write();
    } catch (...) {
        output_.Cancel();
        for (std::thread& t : threads) t.join();
        throw;
    }
    for (std::thread& t : threads) t.join();
    if (failure_) std::rethrow_exception(failure_);
}

bool Schedule::Next(Job& job)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return Cancelled() || nextIndex_ < output_.head() + kAheadFiles; });
    if (Cancelled() || walkDone_) return false;
    Input input;
    if (!walk_.Next(input)) {
        walkDone_ = true;
        output_.Close();
        wake_.notify_all();
        return false;
    }
    job = Job{};
    job.input = std::move(input);
    if (job.input.kind == Input::Kind::StandardInput) job.standardInputTurn = standardInputJobs_++;
    // Opened under this lock, so that slots follow the walk's order.
    job.slot = &output_.Open();
    ++nextIndex_;
    return true;
}

void Schedule::Work(Worker& worker)
{
    try {
        Job job;
        while (Next(job)) {
            StandardInputTurn turn(*this, job);
            LargeCheck large(*this, job);
            worker.Check(job);
        }
    } catch (...) {
        // Out of memory, say: stop everything and let the caller report it.
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        output_.Cancel();
    }
}

}  // namespace verbalint::cli
