// The output of inputs checked side by side, written in the order of the
// inputs, exactly as checking them one by one would write it.
#pragma once

#include "Console.h"
#include "Format.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace verbalint::cli {

// Standard output (or a report's file) through one large buffer: results
// can run to millions of lines, and a write error must not go unnoticed.
class Output {
public:
    // Writes data whole; false with error set when the destination refused it.
    using Sink = std::function<bool(std::string_view data, std::string& error)>;

    explicit Output(Sink sink);

    // Standard output.
    explicit Output(Console& console);

    void Append(std::string_view text);

    // The same for text that its owner is done with: a large piece goes out
    // as it stands instead of through the buffer. Leaves text empty.
    void Take(std::string& text);

    // Returns false once the destination has refused data.
    bool Flush();

    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

    static constexpr std::size_t kSize = std::size_t{1} << 18;

private:
    Sink sink_;
    std::string buffer_;
    bool failed_ = false;
    std::string error_;
};

// Each input has a slot, opened in the inputs' order. Its worker hands the
// slot's output over piece by piece; the writer (the caller's thread, in
// Write) writes the output of the oldest slot not yet finished as it
// arrives, so a large file streams, and the finished ones after it in turn.
// Workers stay at most kAheadBytes of output ahead of the writer, besides a
// chunk of the oldest input's. A result of a very long line is not copied
// at all: its worker waits for its slot's turn and the writer writes it in
// pieces. A failed write cancels the run.
class OrderedOutput {
public:
    struct Slot {
        std::uint64_t index = 0;
        std::string pending;  // output not yet taken by the writer
        bool done = false;    // the worker has finished with it
        std::string message;  // for standard error, after the output
        // A result too long to copy, for the writer to write in pieces while
        // the worker waits inside the sink, where the result stays valid.
        const std::function<void(TextOut&)>* direct = nullptr;
        bool directTaken = false;  // the writer is writing it
    };

    OrderedOutput(Output& out, Console& console);

    // Opens the slots of the next slots.size() inputs at once, in order.
    // Slots are written in the order they are opened.
    void Open(std::span<Slot*> slots);

    // No slot is opened after this: Write returns once all are written.
    void Close();

    // Hands output to the writer. Unless final, it waits first: the oldest
    // slot until the writer has taken what it handed over before, so that a
    // slow reader of the output slows the check down instead of filling
    // memory; any other slot while the output held ahead is at its limit.
    // Returns false once the run is cancelled.
    bool Publish(Slot& slot, std::string& local, bool final);

    // Hands over local, then has the writer call write, in the slot's turn,
    // and waits until it has. Returns false once the run is cancelled.
    bool WriteInTurn(Slot& slot, std::string& local, const std::function<void(TextOut&)>& write);

    // Hands over the slot's last output and message; the slot is then the
    // writer's.
    void Finish(Slot& slot, std::string& local, std::string message);

    // The writer's loop, on the caller's thread, until every slot is written
    // or the run is cancelled.
    void Write();

    // For a worker about to wait until the head reaches an input of its
    // own: from Hurry to Unhurry, what gathers at the head is written at
    // once instead of being left to gather.
    void Hurry();
    void Unhurry() { hurried_.fetch_sub(1); }

    void Cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // Set when the run is cancelled: what a check watches to stop.
    const std::atomic<bool>& cancelFlag() const { return cancelled_; }

    // The index of the oldest slot not yet written. Sequentially consistent,
    // like its moves, so that a listener can tell whether somebody who read
    // it before it moved is waiting.
    std::uint64_t head() const { return head_.load(); }

    // Called, without any lock of this output held, after the head moved on
    // (once for the few slots written together) and when the run is
    // cancelled.
    void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    static constexpr std::size_t kAheadBytes = std::size_t{4} << 20;
    static constexpr std::size_t kChunk = std::size_t{64} << 10;
    // Finished inputs, or output held, at which the writer is woken for
    // what has gathered at the head.
    static constexpr std::size_t kWakeSlots = 32;
    static constexpr std::size_t kWakeBytes = std::size_t{128} << 10;

    bool Hand(Slot& slot, std::string& local, bool final, std::string* message);
    void CancelLocked();
    void WakeWriter();
    void WakeWriterForHead();
    void Tell() const
    {
        if (listener_) listener_();
    }
    void WriteDirect(Slot& slot, const std::function<void(TextOut&)>& write);

    Output& out_;
    Console& console_;
    std::function<void()> listener_;

    std::mutex mutex_;
    std::condition_variable workerWake_;
    std::condition_variable writerWake_;
    std::atomic<bool> cancelled_{false};
    bool closed_ = false;
    std::deque<std::unique_ptr<Slot>> slots_;  // from the oldest unwritten one on
    std::atomic<std::uint64_t> head_{0};       // index of slots_.front()
    std::uint64_t opened_ = 0;
    std::size_t heldBytes_ = 0;
    std::size_t doneSlots_ = 0;  // finished and not yet written
    std::atomic<unsigned> hurried_{0};
    bool writing_ = false;  // the writer or the oldest slot's worker is using out_
    // Wake-ups only for who waits: the writer is not woken for every slot
    // finished while it is writing, nor the workers for every slot written.
    bool writerWaiting_ = false;
    unsigned workersWaiting_ = 0;
};

// One input's output on its way to the ordered output: gathered here and
// handed over a chunk at a time.
class FileOutput final : public report::InputOutput {
public:
    FileOutput(OrderedOutput& output, OrderedOutput::Slot& slot)
        : output_(output)
        , slot_(slot)
    {
    }

    std::string& text() override { return local_; }

    // Hands the text over once a chunk of it has gathered. Returns false once
    // the run is cancelled.
    bool Flow() override { return local_.size() < kChunk || output_.Publish(slot_, local_, false); }

    // Writes what write puts, in pieces, in its place in the output, without
    // a copy of it in memory. Returns false once the run is cancelled.
    bool WriteInTurn(const std::function<void(TextOut&)>& write) override { return output_.WriteInTurn(slot_, local_, write); }

    // The input's last output, and its message for standard error.
    void Finish(std::string message) { output_.Finish(slot_, local_, std::move(message)); }

    bool cancelled() const { return output_.cancelled(); }

private:
    // As large as the output's buffer, so that a chunk handed over in its
    // turn is written as it stands, in one large write, without a copy.
    static constexpr std::size_t kChunk = Output::kSize;
    OrderedOutput& output_;
    OrderedOutput::Slot& slot_;
    std::string local_;
};

}  // namespace verbalint::cli
