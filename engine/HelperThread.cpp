#include "HelperThread.h"

#include <chrono>
#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace verbalint {
namespace {

// Waking a sleeping thread takes some ten microseconds or more, a good part
// of the time the helper takes for its part of a piece; so where the two
// threads each have a processor, each side first watches for the other for
// this long. On one processor that watching would only take time from the
// thread with work to do: each side then sleeps at once.
constexpr auto kWatch = std::chrono::microseconds(50);

// Reads the clock once per 64 tries. A false result only means that the time ran out, so callers
// go on to a condition variable.
template <typename Ready>
bool Watch(const Ready& ready)
{
    const auto until = std::chrono::steady_clock::now() + kWatch;
    do {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// The processors this process may run on (taskset and the like limit them).
unsigned Processors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace


HelperThread::HelperThread()
    : watch_(Processors() >= 2)
    , thread_([this] { Loop(); })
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
        hasJob_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

bool HelperThread::Done()
{
    return !busy_.load(std::memory_order_acquire);
}

void HelperThread::Wait()
{
    if (watch_) Watch([this] { return !busy_.load(std::memory_order_acquire); });
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void HelperThread::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (watch_ && !stop_ && !job_) {
            lock.unlock();
            Watch([this] { return hasJob_.load(std::memory_order_acquire); });
            lock.lock();
        }
        wake_.wait(lock, [this] { return stop_ || job_; });
        if (stop_) return;
        auto job = std::move(job_);
        job_ = nullptr;
        hasJob_.store(false, std::memory_order_relaxed);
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
