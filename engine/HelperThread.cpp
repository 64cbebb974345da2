#include "HelperThread.h"

#include <utility>

namespace verbalint {

HelperThread::HelperThread()
    : thread_([this] { Loop(); })
{
}

HelperThread::~HelperThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HelperThread::Start(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        busy_.store(true, std::memory_order_relaxed);
        error_ = nullptr;
    }
    wake_.notify_all();
}

bool HelperThread::Done()
{
    return !busy_.load(std::memory_order_acquire);
}

void HelperThread::Wait()
{
    // Asleep until the job is done: a thread that waits costs no processor
    // time, which the other thread of a machine with two can use.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void HelperThread::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_; });
        if (stop_) return;
        auto job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        busy_.store(false, std::memory_order_release);
        done_.notify_all();
    }
}

}  // namespace verbalint
