#include "OrderedOutput.h"

#include <utility>
#include <vector>

namespace verbalint::cli {

Output::Output(Sink sink)
    : sink_(std::move(sink))
{
    buffer_.reserve(kSize + 4096);
}

Output::Output(Console& console)
    : Output([&console](std::string_view data, std::string& error) { return console.WriteOut(data, error); })
{
}

void Output::Append(std::string_view text)
{
    if (failed_) return;
    if (buffer_.size() + text.size() <= kSize) {
        buffer_.append(text);
        return;
    }
    // A large piece goes out as it is rather than through the buffer, which
    // keeps its size.
    if (!Flush()) return;
    if (text.size() < kSize) {
        buffer_.append(text);
    } else {
        failed_ = !sink_(text, error_);
    }
}

void Output::Take(std::string& text)
{
    if (text.size() >= kSize / 2 && !failed_) {
        if (Flush()) failed_ = !sink_(text, error_);
    } else {
        Append(text);
    }
    text.clear();
}

bool Output::Flush()
{
    if (!failed_ && !buffer_.empty()) failed_ = !sink_(buffer_, error_);
    buffer_.clear();
    return !failed_;
}

namespace {

// Output as a TextOut, for results written in pieces.
class OutputText final : public TextOut {
public:
    explicit OutputText(Output& out)
        : out_(out)
    {
    }
    void Put(std::string_view text) override { out_.Append(text); }

private:
    Output& out_;
};

}  // namespace

OrderedOutput::OrderedOutput(Output& out, Console& console)
    : out_(out)
    , console_(console)
{
}

void OrderedOutput::Open(std::span<Slot*> slots)
{
    std::vector<std::unique_ptr<Slot>> made;
    made.reserve(slots.size());
    for (Slot*& slot : slots) {
        made.push_back(std::make_unique<Slot>());
        slot = made.back().get();
    }
    std::lock_guard lock(mutex_);
    for (std::unique_ptr<Slot>& slot : made) {
        slot->index = opened_++;
        slots_.push_back(std::move(slot));
    }
}

void OrderedOutput::Close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    WakeWriter();
}

void OrderedOutput::WakeWriter()
{
    if (writerWaiting_) writerWake_.notify_one();
}

void OrderedOutput::Cancel()
{
    {
        std::lock_guard lock(mutex_);
        CancelLocked();
    }
    Tell();
}

void OrderedOutput::CancelLocked()
{
    cancelled_ = true;
    workerWake_.notify_all();
    writerWake_.notify_all();
}

// The oldest slot's worker writes the output itself when none of it is
// waiting and nobody else is writing. With one large file the writer then
// sleeps, instead of waking for every chunk and taking a processor from the
// check at a time the check cannot foresee.
bool OrderedOutput::Publish(Slot& slot, std::string& local, bool final)
{
    return Hand(slot, local, final, nullptr);
}

bool OrderedOutput::Hand(Slot& slot, std::string& local, bool final, std::string* message)
{
    std::unique_lock lock(mutex_);
    if (message != nullptr) slot.message = std::move(*message);
    if (!final) {
        ++workersWaiting_;
        WakeWriterForHead();
        workerWake_.wait(lock, [&] {
            if (cancelled_) return true;
            if (slot.index == head_) return slot.pending.empty();
            return heldBytes_ + local.size() <= kAheadBytes;
        });
        --workersWaiting_;
    }
    if (cancelled_) return false;
    if (slot.index == head_ && slot.pending.empty() && !writing_ && !local.empty()) {
        writing_ = true;
        lock.unlock();
        out_.Take(local);
        const bool failed = out_.failed();
        lock.lock();
        writing_ = false;
        if (failed) {
            CancelLocked();
            lock.unlock();
            Tell();
            return false;
        }
    }
    heldBytes_ += local.size();
    // Usually the writer has taken everything before: hand the buffer over
    // instead of copying it, and go on in the one it left.
    if (slot.pending.empty()) {
        slot.pending.swap(local);
    } else {
        slot.pending += local;
    }
    local.clear();
    if (final) {
        slot.done = true;
        ++doneSlots_;
    }
    // The writer is woken when the head has output and writing it now is
    // worth a wake-up: a few small finished inputs are left to gather, so
    // that with thousands of them the writer and the workers do not take
    // turns on the processors for each one. Whoever waits for it, the
    // streaming output of a large input, a message for standard error and
    // the end of the run do not wait.
    const Slot& head = *slots_.front();
    const bool headReady = head.done || !head.pending.empty();
    if (headReady && (!head.done || workersWaiting_ > 0 || hurried_.load() > 0 || closed_ ||
                      !slot.message.empty() || doneSlots_ >= kWakeSlots || heldBytes_ >= kWakeBytes)) {
        WakeWriter();
    }
    return true;
}

// Output left to gather at the head is written now: somebody is about to
// wait for the writer. Under mutex_.
void OrderedOutput::WakeWriterForHead()
{
    if (!slots_.empty() && (slots_.front()->done || !slots_.front()->pending.empty())) WakeWriter();
}

// Counted before the lock is taken: an input finished after this sees the
// count, and one finished before it is at the head now.
void OrderedOutput::Hurry()
{
    hurried_.fetch_add(1);
    std::lock_guard lock(mutex_);
    WakeWriterForHead();
}

bool OrderedOutput::WriteInTurn(Slot& slot, std::string& local, const std::function<void(TextOut&)>& write)
{
    if (!local.empty() && !Publish(slot, local, false)) return false;
    std::unique_lock lock(mutex_);
    ++workersWaiting_;
    WakeWriterForHead();
    workerWake_.wait(lock, [&] { return cancelled_ || (slot.index == head_ && slot.pending.empty()); });
    if (cancelled_) {
        --workersWaiting_;
        return false;
    }
    slot.direct = &write;
    WakeWriter();
    // Once taken, the writer is reading the result: wait for it even when
    // the run is cancelled meanwhile.
    workerWake_.wait(lock, [&] { return slot.direct == nullptr || (cancelled_ && !slot.directTaken); });
    --workersWaiting_;
    if (slot.direct != nullptr) {
        slot.direct = nullptr;
        return false;
    }
    return true;
}

void OrderedOutput::Finish(Slot& slot, std::string& local, std::string message)
{
    Hand(slot, local, true, &message);
}

// Writes a worker's result in pieces, then lets the worker go on, also when
// writing throws.
void OrderedOutput::WriteDirect(Slot& slot, const std::function<void(TextOut&)>& write)
{
    struct Release {
        OrderedOutput& output;
        Slot& slot;
        ~Release()
        {
            std::lock_guard lock(output.mutex_);
            slot.direct = nullptr;
            slot.directTaken = false;
            output.workerWake_.notify_all();
        }
    } release{*this, slot};
    OutputText text(out_);
    write(text);
}

// The writer takes every finished slot at the head in one round, up to
// one with a message and at most kBatch of them, and tells the listener
// once: with many small inputs it is not woken, nor wakes anybody, for each
// of them.
void OrderedOutput::Write()
{
    constexpr std::size_t kBatch = 64;
    std::string data;
    std::vector<std::unique_ptr<Slot>> written;
    written.reserve(kBatch);
    bool wrote = false;  // out_ is still marked as in use by the round before
    const auto ready = [&] {
        return cancelled_ || (closed_ && slots_.empty()) ||
               (!writing_ && !slots_.empty() &&
                (slots_.front()->done || !slots_.front()->pending.empty() ||
                 (slots_.front()->direct != nullptr && !slots_.front()->directTaken)));
    };
    for (;;) {
        bool moved = false;
        {
            std::unique_lock lock(mutex_);
            if (wrote) writing_ = false;
            wrote = false;
            if (!ready()) {
                writerWaiting_ = true;
                writerWake_.wait(lock, ready);
                writerWaiting_ = false;
            }
            if (cancelled_ || slots_.empty()) return;
            writing_ = true;
            wrote = true;
            if (Slot& head = *slots_.front(); head.direct != nullptr) {
                // The worker set it once all its earlier output was taken.
                head.directTaken = true;
                const std::function<void(TextOut&)>& write = *head.direct;
                lock.unlock();
                WriteDirect(head, write);
                if (out_.failed()) {
                    Cancel();
                    return;
                }
                continue;
            }
            data.clear();
            bool took = false;
            while (!slots_.empty() && written.size() < kBatch) {
                Slot& slot = *slots_.front();
                if (slot.direct != nullptr) break;
                if (!slot.done) {
                    // The oldest slot still being checked: its output so far.
                    heldBytes_ -= slot.pending.size();
                    data.swap(slot.pending);
                    took = !data.empty();
                    break;
                }
                // A finished slot is the writer's: its output is written
                // from where it lies.
                heldBytes_ -= slot.pending.size();
                --doneSlots_;
                written.push_back(std::move(slots_.front()));
                slots_.pop_front();
                if (!written.back()->message.empty()) break;
            }
            if (!written.empty()) {
                head_.store(head_.load(std::memory_order_relaxed) + written.size());
                moved = true;
            }
            if ((moved || took) && workersWaiting_ > 0) workerWake_.notify_all();
        }
        if (moved) Tell();
        for (const std::unique_ptr<Slot>& slot : written) out_.Take(slot->pending);
        if (moved && !written.back()->message.empty()) {
            // What was found so far goes before the message.
            out_.Flush();
            console_.WriteError(written.back()->message);
        }
        written.clear();
        out_.Take(data);
        // The output held ahead of the writer comes in one piece when its
        // input's turn comes; do not keep a buffer of that size around.
        if (data.capacity() > kChunk * 4) std::string().swap(data);
        if (out_.failed()) {
            Cancel();
            return;
        }
    }
}

}  // namespace verbalint::cli
