// A second thread that runs one job at a time for the check that owns it, so
// that a large input does not start a thread for every piece.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace verbalint {

class HelperThread {
public:
    HelperThread();
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Starts job; the previous one must have been waited for.
    void Start(std::function<void()> job);

    // True when the job is done already, without waiting.
    bool Done();

    // Waits for the job and passes on what it threw.
    void Wait();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void()> job_;
    bool stop_ = false;
    // Whether each side watches for the other for a moment before it
    // sleeps: only where the process has two processors or more.
    const bool watch_;
    // Written under the lock; read without it too, for that watching, and
    // by Done(). hasJob_ is the same as job_ != nullptr.
    std::atomic<bool> busy_{false};
    std::atomic<bool> hasJob_{false};
    std::exception_ptr error_;
    std::thread thread_;  // last, so that it starts after the rest is ready
};

}  // namespace verbalint
