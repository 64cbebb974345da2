#include "CheckSession.h"

#include "Checker.h"
#include "CheckFile.h"
#include "Knowledge.h"
#include "SystemError.h"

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
// most this many records or bytes.
constexpr std::chrono::milliseconds kBatchAge{20};
constexpr std::size_t kBatchRecords = 256;
constexpr std::size_t kBatchBytes = std::size_t{64} << 10;
// The most records, and about the most bytes, handed to the window in one
// call, so that each call of the results callback stays short however long
// the lines are.
constexpr std::size_t kAppendRecords = 1024;
constexpr std::size_t kAppendBytes = std::size_t{256} << 10;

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
        enum class Kind { Results, Progress, Finished };
        Update(Kind k, int c)
            : kind(k)
            , check(c)
        {
        }
        Kind kind;
        int check;
        std::vector<Finding> records;
        std::size_t weight = 0;  // bytes the update holds
        std::uint64_t bytesRead = 0;
        std::uint64_t fileSize = 0;
        std::string path;    // of a finished check
        std::string reason;  // why it failed; empty when it did not
        DecodeReport decoded;  // of a finished check
        std::uint64_t pictures = 0;             // pictures read by a finished check
        std::uint64_t picturesWithoutText = 0;  // of which held no text
    };

    // A compiled check kept for the checks that follow with the same setup.
    struct Compiled {
        CheckSetup setup;
        Checker checker;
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
    std::mutex compileMutex;
    std::vector<Compiled> compiled;

    // A checker of its own for one check: a clone of the one compiled for
    // this setup, compiled first if there is none. Throws ScanError when the
    // code page is unknown.
    Checker CheckerFor(const CheckSetup& setup)
    {
        std::lock_guard<std::mutex> lock(compileMutex);
        for (const Compiled& c : compiled) {
            if (c.setup.codePage == setup.codePage && c.setup.variants == setup.variants &&
                c.setup.entries == setup.entries && c.setup.entryLists == setup.entryLists &&
                c.setup.allowed == setup.allowed) {
                return c.checker.Clone();
            }
        }
        Checker checker(setup);
        Checker clone = checker.Clone();
        compiled.push_back({setup, std::move(checker)});
        return clone;
    }

    // Called by a check: waits while too much is queued. wait is false for
    // updates made on the window's thread, which must never block. The
    // update is dropped once the session is gone.
    void Push(Update update, bool wait = true)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (wait) drained.wait(lock, [&] { return !post || queuedBytes < kMaxQueuedBytes; });
        if (!post) return;
        queuedBytes += update.weight;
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

int CheckSession::Start(std::string path, CheckSetup setup, std::string shownPath)
{
    return Start(std::move(path), [setup = std::move(setup)]() mutable { return std::move(setup); },
                 std::move(shownPath));
}

int CheckSession::Start(std::string path, std::function<CheckSetup()> makeSetup, std::string shownPath)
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
    auto work = [state = state_, check, path = std::move(path), makeSetup = std::move(makeSetup),
                 shownPath = std::move(shownPath)]() {
        using Update = State::Update;
        std::vector<Finding> batch;
        std::size_t batchWeight = 0;
        auto batchStart = std::chrono::steady_clock::now();
        auto flush = [&] {
            if (batch.empty()) return;
            Update update{Update::Kind::Results, check};
            update.records = std::move(batch);
            update.weight = batchWeight;
            state->Push(std::move(update));
            batch.clear();
            batchWeight = 0;
        };
        CheckOptions options;
        options.cancel = &state->cancel;
        options.progress = [&](std::uint64_t bytesRead, std::uint64_t fileSize) {
            flush();
            Update update{Update::Kind::Progress, check};
            update.bytesRead = bytesRead;
            update.fileSize = fileSize;
            state->Push(std::move(update));
        };
        DecodeReport decoded;
        options.decodeReport = &decoded;
        ImageCounts images;
        options.images = &images;
        // The engine's reasons are UTF-8 already.
        std::string reason;
        try {
            const CheckSetup setup = makeSetup();
            if (setup.documentPictures) options.readers.emplace_back(kDocumentPictures);
            Checker checker = state->CheckerFor(setup);
            // The rows travel with the records: the catalogue stays while
            // the window holds them. A checker compiled for other lists of
            // the same entries has their rows, not this setup's, whose risk
            // and suggestion may differ: the setup's own are taken, unless
            // they say the same, so that checks after checks keep one.
            // The hints are worked out here, off the window's thread.
            std::shared_ptr<const Catalogue> catalogue = checker.catalogue();
            if (setup.catalogue && setup.catalogue->size() == setup.entries.size() &&
                !setup.catalogue->SameAs(*catalogue)) {
                catalogue = setup.catalogue;
            }
            HintFinder hints;
            verbalint::CheckFile(checker, path, [&](const ScanResult& result) {
                if (batch.empty()) batchStart = std::chrono::steady_clock::now();
                batch.emplace_back(result, catalogue, hints.Find(result));
                batchWeight += batch.back().Weight();
                if (batch.size() >= kBatchRecords || batchWeight >= kBatchBytes ||
                    std::chrono::steady_clock::now() - batchStart >= kBatchAge) {
                    flush();
                }
            }, options);
        } catch (const ScanError& e) {
            reason = e.reason();
        } catch (const std::exception& e) {
            reason = SystemTextToUtf8(e.what());
        } catch (...) {
            reason = "unknown error";
        }
        try {
            flush();
            Update update{Update::Kind::Finished, check};
            update.path = shownPath;
            update.reason = std::move(reason);
            update.decoded = std::move(decoded);
            update.pictures = images.images;
            update.picturesWithoutText = images.withoutText.size();
            update.weight = update.path.size() + update.reason.size();
            state->Push(std::move(update));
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
        State::Update update{State::Update::Kind::Finished, check};
        update.path = failurePath;
        update.reason = "cannot start the check: " + SystemTextToUtf8(e.code().message());
        update.weight = update.path.size() + update.reason.size();
        state_->Push(std::move(update), false);
    }
    return check;
}

void CheckSession::Deliver()
{
    using Update = State::Update;
    const auto sliceStart = std::chrono::steady_clock::now();
    for (;;) {
        // Results of one check that wait one after another are handed over
        // in one call, up to a size that keeps each call short; other
        // updates one by one.
        std::vector<Finding> records;
        std::size_t recordBytes = 0;
        int recordsCheck = 0;
        std::optional<Update> other;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            auto& queue = state_->queue;
            while (!queue.empty()) {
                Update& next = queue.front();
                const std::size_t weight = next.weight;
                if (next.kind == Update::Kind::Results) {
                    if (!records.empty() &&
                        (next.check != recordsCheck || records.size() + next.records.size() > kAppendRecords ||
                         recordBytes + weight > kAppendBytes)) {
                        break;
                    }
                    if (records.empty()) {
                        records = std::move(next.records);
                    } else {
                        records.insert(records.end(), std::make_move_iterator(next.records.begin()),
                                       std::make_move_iterator(next.records.end()));
                    }
                    recordBytes += weight;
                    recordsCheck = next.check;
                } else {
                    if (!records.empty()) break;
                    other = std::move(next);
                }
                state_->queuedBytes -= weight;
                queue.pop_front();
                if (other) break;
            }
            state_->drained.notify_all();
            if (records.empty() && !other) {
                state_->deliveryAsked = false;
                return;
            }
        }
        try {
            if (!records.empty()) {
                if (callbacks_.results) callbacks_.results(recordsCheck, records);
            } else if (other->kind == Update::Kind::Progress) {
                if (callbacks_.progress) callbacks_.progress(other->check, other->bytesRead, other->fileSize);
            } else {
                if (callbacks_.decoded) callbacks_.decoded(other->check, other->decoded);
                if (callbacks_.pictures && other->pictures != 0) {
                    callbacks_.pictures(other->check, other->picturesWithoutText);
                }
                if (callbacks_.finished) callbacks_.finished(other->check, other->path, other->reason);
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
