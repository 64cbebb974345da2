#include "CheckSession.h"

#include "SystemError.h"
#include "TextScan.h"
#include "WindowTexts.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace verbalint::window {
namespace {

// How much text may wait for the window before a check pauses.
constexpr std::size_t kMaxQueuedBytes = std::size_t{8} << 20;
// A check hands over what it found at least this often, and in batches of at
// most this many lines.
constexpr std::chrono::milliseconds kBatchAge{20};
constexpr std::size_t kBatchLines = 256;
// The most lines handed to the window in one call, so that each call of the
// results callback stays short.
constexpr std::size_t kAppendLines = 1024;

// Counts running checks across the process, so that the program can tell at
// exit whether any is still busy.
std::mutex gRunningMutex;
std::condition_variable gRunningChanged;
int gRunning = 0;

void CheckEnded()
{
    std::lock_guard<std::mutex> lock(gRunningMutex);
    --gRunning;
    gRunningChanged.notify_all();
}

}  // namespace

struct CheckSession::State {
    struct Update {
        enum class Kind { Results, Progress, Finished } kind;
        int check;
        std::string text;  // result lines joined by LF, or the failure
        std::size_t lines = 0;
        std::uint64_t bytesRead = 0;
        std::uint64_t fileSize = 0;
    };

    explicit State(Post p)
        : post(std::move(p))
    {
    }

    std::mutex mutex;
    std::condition_variable drained;
    std::deque<Update> queue;
    std::size_t queuedBytes = 0;
    bool deliveryAsked = false;
    Post post;  // emptied when the session goes away
    std::atomic<bool> cancel{false};

    // Called by a check: waits while too much is queued. wait is false for
    // updates made on the window's thread, which must never block. The
    // update is dropped once the session is gone.
    void Push(Update update, bool wait = true)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (wait) drained.wait(lock, [&] { return !post || queuedBytes < kMaxQueuedBytes; });
        if (!post) return;
        queuedBytes += update.text.size();
        queue.push_back(std::move(update));
        if (!deliveryAsked) {
            deliveryAsked = true;
            // Posting under the lock: the session cannot go away meanwhile,
            // as its destructor takes the lock to empty post.
            post();
        }
    }
};

CheckSession::CheckSession(Post post, Callbacks callbacks, std::chrono::milliseconds slice)
    : state_(std::make_shared<State>(std::move(post)))
    , callbacks_(std::move(callbacks))
    , slice_(slice)
{
}

CheckSession::~CheckSession()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->post = nullptr;
    state_->cancel = true;
    state_->queue.clear();
    state_->queuedBytes = 0;
    state_->drained.notify_all();
}

int CheckSession::Running()
{
    std::lock_guard<std::mutex> lock(gRunningMutex);
    return gRunning;
}

bool CheckSession::WaitForAll(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(gRunningMutex);
    return gRunningChanged.wait_for(lock, limit, [] { return gRunning == 0; });
}

std::size_t CheckSession::QueuedBytes() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->queuedBytes;
}

int CheckSession::Start(std::string path, std::vector<std::string> entries, std::string codePage,
                        std::string shownPath)
{
    const int check = ++lastCheck_;
    if (shownPath.empty()) shownPath = path;
    {
        std::lock_guard<std::mutex> lock(gRunningMutex);
        ++gRunning;
    }
    // Kept here too: if the thread cannot be made, the work below and what
    // it holds are gone.
    const std::string failurePath = shownPath;
    auto work = [state = state_, check, path = std::move(path), entries = std::move(entries),
                 codePage = std::move(codePage), shownPath = std::move(shownPath)]() {
        using Update = State::Update;
        std::string batch;
        std::size_t batchLines = 0;
        auto batchStart = std::chrono::steady_clock::now();
        auto flush = [&] {
            if (batchLines == 0) return;
            state->Push({Update::Kind::Results, check, std::move(batch), batchLines});
            batch.clear();
            batchLines = 0;
        };
        ScanOptions options;
        options.codePage = codePage;
        options.cancel = &state->cancel;
        options.progress = [&](std::uint64_t bytesRead, std::uint64_t fileSize) {
            flush();
            state->Push({Update::Kind::Progress, check, {}, 0, bytesRead, fileSize});
        };
        // The failure names the path as the window shows it; the text goes
        // out in UTF-8, which the engine's reasons are already.
        std::string failure;
        try {
            ScanTextFile(path, entries, [&](std::string_view result) {
                if (batchLines == 0) batchStart = std::chrono::steady_clock::now();
                if (batchLines != 0) batch += '\n';
                batch += result;
                ++batchLines;
                if (batchLines >= kBatchLines || std::chrono::steady_clock::now() - batchStart >= kBatchAge) flush();
            }, options);
        } catch (const ScanError& e) {
            failure = shownPath + ": " + e.reason();
        } catch (const std::exception& e) {
            failure = shownPath + ": " + SystemTextToUtf8(e.what());
        } catch (...) {
            failure = shownPath + ": unknown error";
        }
        try {
            flush();
            state->Push({Update::Kind::Finished, check, std::move(failure)});
        } catch (...) {
            // Out of memory for the last batch: the window is told nothing
            // more, but the count of running checks must still go down.
        }
        CheckEnded();
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& e) {
        CheckEnded();
        // Report it as the check's end, through the same road as any other.
        state_->Push({State::Update::Kind::Finished, check,
                      failurePath + ": cannot start the check: " + SystemTextToUtf8(e.code().message())},
                     false);
    }
    return check;
}

void CheckSession::Deliver()
{
    using Update = State::Update;
    const auto sliceStart = std::chrono::steady_clock::now();
    for (;;) {
        // Result lines of one check that wait one after another are handed
        // over in one call, up to a size that keeps each call short; other
        // updates one by one.
        std::string lines;
        std::size_t lineCount = 0;
        int linesCheck = 0;
        std::optional<Update> other;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            auto& queue = state_->queue;
            while (!queue.empty()) {
                Update& next = queue.front();
                // Taken before the text may be moved out below.
                const std::size_t size = next.text.size();
                if (next.kind == Update::Kind::Results) {
                    if (lineCount != 0 && (next.check != linesCheck || lineCount + next.lines > kAppendLines)) break;
                    if (lineCount != 0) lines += '\n';
                    lines += next.text;
                    lineCount += next.lines;
                    linesCheck = next.check;
                } else {
                    if (lineCount != 0) break;
                    other = std::move(next);
                }
                state_->queuedBytes -= size;
                queue.pop_front();
                if (other) break;
            }
            state_->drained.notify_all();
            if (lineCount == 0 && !other) {
                state_->deliveryAsked = false;
                return;
            }
        }
        try {
            if (lineCount != 0) {
                if (callbacks_.results) callbacks_.results(linesCheck, lines, lineCount);
            } else if (other->kind == Update::Kind::Progress) {
                if (callbacks_.progress) callbacks_.progress(other->check, other->bytesRead, other->fileSize);
            } else if (callbacks_.finished) {
                callbacks_.finished(other->check, other->text);
            }
        } catch (...) {
            // The window's error handling takes it from here; what is still
            // queued must not be stranded, so ask for the next delivery.
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->post) state_->post();
            throw;
        }
        if (std::chrono::steady_clock::now() - sliceStart >= slice_) {
            // Let the window answer input and paint, then go on.
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->post) state_->post();
            return;
        }
    }
}

}  // namespace verbalint::window
