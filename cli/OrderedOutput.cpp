#include "OrderedOutput.h"

#include <utility>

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

OrderedOutput::Slot& OrderedOutput::Open()
{
    auto slot = std::make_unique<Slot>();
    std::lock_guard lock(mutex_);
    slot->index = opened_++;
    slots_.push_back(std::move(slot));
    return *slots_.back();
}

void OrderedOutput::Close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    writerWake_.notify_all();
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
    std::unique_lock lock(mutex_);
    if (!final) {
        workerWake_.wait(lock, [&] {
            if (cancelled_) return true;
            if (slot.index == head_) return slot.pending.empty();
            return heldBytes_ + local.size() <= kAheadBytes;
        });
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
    if (final) slot.done = true;
    if (slot.index == head_ && (slot.done || !slot.pending.empty())) writerWake_.notify_all();
    return true;
}

bool OrderedOutput::WriteInTurn(Slot& slot, std::string& local, const std::function<void(TextOut&)>& write)
{
    if (!local.empty() && !Publish(slot, local, false)) return false;
    std::unique_lock lock(mutex_);
    workerWake_.wait(lock, [&] { return cancelled_ || (slot.index == head_ && slot.pending.empty()); });
    if (cancelled_) return false;
    slot.direct = &write;
    writerWake_.notify_all();
    // Once taken, the writer is reading the result: wait for it even when
    // the run is cancelled meanwhile.
    workerWake_.wait(lock, [&] { return slot.direct == nullptr || (cancelled_ && !slot.directTaken); });
    if (slot.direct != nullptr) {
        slot.direct = nullptr;
        return false;
    }
    return true;
}

void OrderedOutput::Finish(Slot& slot, std::string& local, std::string message)
{
    {
        std::lock_guard lock(mutex_);
        slot.message = std::move(message);
    }
    Publish(slot, local, true);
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

void OrderedOutput::Write()
{
    std::string data;
    for (;;) {
        std::unique_ptr<Slot> finished;
        {
            std::unique_lock lock(mutex_);
            writerWake_.wait(lock, [&] {
                return cancelled_ || (closed_ && slots_.empty()) ||
                       (!writing_ && !slots_.empty() &&
                        (slots_.front()->done || !slots_.front()->pending.empty() ||
                         (slots_.front()->direct != nullptr && !slots_.front()->directTaken)));
            });
            if (cancelled_ || slots_.empty()) return;
            Slot& head = *slots_.front();
            writing_ = true;
            if (head.direct != nullptr) {
                // The worker set it once all its earlier output was taken.
                head.directTaken = true;
                const std::function<void(TextOut&)>& write = *head.direct;
                lock.unlock();
                WriteDirect(head, write);
                if (out_.failed()) {
                    Cancel();
                    return;
                }
                DoneWriting();
                continue;
            }
            data.clear();
            data.swap(head.pending);
            heldBytes_ -= data.size();
            if (head.done) {
                finished = std::move(slots_.front());
                slots_.pop_front();
                head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
            }
            workerWake_.notify_all();
        }
        if (finished) Tell();
        out_.Take(data);
        // The output held ahead of the writer comes in one piece when its
        // input's turn comes; do not keep a buffer of that size around.
        if (data.capacity() > kChunk * 4) std::string().swap(data);
        if (finished && !finished->message.empty()) {
            // What was found so far goes before the message.
            out_.Flush();
            console_.WriteError(finished->message);
        }
        if (out_.failed()) {
            Cancel();
            return;
        }
        DoneWriting();
    }
}

void OrderedOutput::DoneWriting()
{
    std::lock_guard lock(mutex_);
    writing_ = false;
}

}  // namespace verbalint::cli
