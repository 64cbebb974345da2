#include "CheckRunner.h"

#include "TextScan.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// How much may wait for the window before a check pauses.
constexpr std::size_t kMaxQueuedBytes = std::size_t{8} << 20;
// A check hands over what it found at least this often, and in batches of at
// most this many lines.
constexpr std::chrono::milliseconds kBatchAge{20};
constexpr std::size_t kBatchLines = 256;
// The most lines the window adds to the result box in one call.
constexpr std::size_t kAppendLines = 1024;

// Counts running checks across the process, so that the program can tell
// at exit whether any is still busy.
std::mutex gRunningMutex;
std::condition_variable gRunningChanged;
int gRunning = 0;

}  // namespace

struct CheckRunner::Shared {
    struct Update {
        enum class Kind { Results, Progress, Finished } kind;
        int check;
        std::string text;  // result lines joined by LF, or the failure
        std::size_t lines = 0;
        std::uint64_t bytesRead = 0;
        std::uint64_t fileSize = 0;
    };

    std::mutex mutex;
    std::condition_variable drained;
    std::deque<Update> queue;
    std::size_t queuedBytes = 0;
    bool deliveryAsked = false;
    CheckRunner* runner = nullptr;  // cleared when the runner goes away
    std::atomic<bool> cancel{false};

    // Called by a check. Waits while too much is queued; drops the update
    // when nobody is left to take it.
    void Push(Update update)
    {
        std::unique_lock<std::mutex> lock(mutex);
        drained.wait(lock, [&] { return runner == nullptr || queuedBytes < kMaxQueuedBytes; });
        if (runner == nullptr) return;
        queuedBytes += update.text.size();
        queue.push_back(std::move(update));
        if (!deliveryAsked) {
            deliveryAsked = true;
            // Posting while holding the lock: the runner cannot be deleted
            // meanwhile, since its destructor takes the lock first, and Qt
            // drops events posted to an object that is later deleted.
            QMetaObject::invokeMethod(runner, &CheckRunner::Deliver, Qt::QueuedConnection);
        }
    }
};

CheckRunner::CheckRunner(QObject* parent)
    : QObject(parent)
    , shared_(std::make_shared<Shared>())
{
    shared_->runner = this;
}

CheckRunner::~CheckRunner()
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->runner = nullptr;
    shared_->cancel = true;
    shared_->queue.clear();
    shared_->drained.notify_all();
}

int CheckRunner::Running()
{
    std::lock_guard<std::mutex> lock(gRunningMutex);
    return gRunning;
}

bool CheckRunner::WaitForAll(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(gRunningMutex);
    return gRunningChanged.wait_for(lock, limit, [] { return gRunning == 0; });
}

int CheckRunner::Start(std::string path, std::vector<std::string> entries, std::string codePage)
{
    const int check = ++lastCheck_;
    {
        std::lock_guard<std::mutex> lock(gRunningMutex);
        ++gRunning;
    }
    auto shared = shared_;
    auto work = [shared, check, path = std::move(path), entries = std::move(entries),
                 codePage = std::move(codePage)]() {
        using Update = Shared::Update;
        std::string batch;
        std::size_t batchLines = 0;
        auto batchStart = std::chrono::steady_clock::now();
        auto flush = [&] {
            if (batchLines == 0) return;
            shared->Push({Update::Kind::Results, check, std::move(batch), batchLines});
            batch.clear();
            batchLines = 0;
        };
        verbalint::ScanOptions options;
        options.codePage = codePage;
        options.cancel = &shared->cancel;
        options.progress = [&](std::uint64_t bytesRead, std::uint64_t fileSize) {
            flush();
            shared->Push({Update::Kind::Progress, check, {}, 0, bytesRead, fileSize});
        };
        std::string failure;
        try {
            verbalint::ScanTextFile(path, entries, [&](std::string_view result) {
                if (batchLines == 0) batchStart = std::chrono::steady_clock::now();
                if (batchLines != 0) batch += '\n';
                batch += result;
                ++batchLines;
                if (batchLines >= kBatchLines || std::chrono::steady_clock::now() - batchStart >= kBatchAge) flush();
            }, options);
        } catch (const std::exception& e) {
            failure = e.what();
            if (failure.empty()) failure = "unknown error";
        }
        flush();
        shared->Push({Update::Kind::Finished, check, std::move(failure)});
        std::lock_guard<std::mutex> lock(gRunningMutex);
        --gRunning;
        gRunningChanged.notify_all();
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& e) {
        {
            std::lock_guard<std::mutex> lock(gRunningMutex);
            --gRunning;
        }
        // Report it as the check's end, through the same road as any other.
        QMetaObject::invokeMethod(
            this, [this, check, what = QString::fromLocal8Bit(e.what())] { emit Finished(check, what); },
            Qt::QueuedConnection);
    }
    return check;
}

void CheckRunner::Deliver()
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        // Result lines that wait one after another are shown with one call,
        // up to a size that keeps each call short; other updates one by one.
        std::string lines;
        std::size_t lineCount = 0;
        int linesCheck = 0;
        std::optional<Shared::Update> other;
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            while (!shared_->queue.empty()) {
                Shared::Update& next = shared_->queue.front();
                if (next.kind == Shared::Update::Kind::Results) {
                    if (lineCount != 0 && lineCount + next.lines > kAppendLines) break;
                    if (!lines.empty()) lines += '\n';
                    lines += next.text;
                    lineCount += next.lines;
                    linesCheck = next.check;
                } else {
                    if (lineCount != 0) break;
                    other = std::move(next);
                }
                shared_->queuedBytes -= shared_->queue.front().text.size();
                shared_->queue.pop_front();
                if (other) break;
            }
            shared_->drained.notify_all();
            if (lineCount == 0 && !other) {
                shared_->deliveryAsked = false;
                return;
            }
        }
        if (lineCount != 0) {
            emit ResultsReady(linesCheck, QString::fromUtf8(lines));
        } else if (other->kind == Shared::Update::Kind::Progress) {
            emit Progress(other->check, other->bytesRead, other->fileSize);
        } else {
            emit Finished(other->check, QString::fromUtf8(other->text));
        }
        if (slice.elapsed() >= kSlice.count()) {
            // Let the window answer input and paint, then go on.
            QMetaObject::invokeMethod(this, &CheckRunner::Deliver, Qt::QueuedConnection);
            return;
        }
    }
}
