// Reading a check's input: one read at a time into a growing buffer, with
// the progress report, and a failed read kept to be raised once everything
// before it has been reported.
#pragma once

#include "ByteBuffer.h"
#include "ByteSource.h"
#include "CheckOptions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace verbalint {

class InputReader {
public:
    InputReader(ByteSource& source, const CheckOptions& options, std::size_t readSize)
        : source_(source)
        , options_(options)
        , readSize_(readSize)
        , size_(source.Size())
    {
    }

    // One read into buf after its first len bytes, growing buf as needed and
    // keeping WordMatcher::kPadding bytes after the data. A failed read ends
    // the input.
    void ReadMore(ByteBuffer& buf, std::size_t& len)
    {
        ReadQuietly(buf, len);
        ReportProgress();
    }
    // The same without the progress report, for a read on a thread other
    // than the check's, which reports the progress itself once that read
    // is waited for. Nothing else of the reader may be used meanwhile but
    // Stop(), stopped() and Cancelled().
    void ReadQuietly(ByteBuffer& buf, std::size_t& len);
    void ReportProgress()
    {
        if (options_.progress) options_.progress(bytesRead_, size_);
    }

    bool CanReadAgain() const { return source_.CanReadAgain(); }

    // Whether the check must count the input's lines.
    bool CountsLines() const { return options_.lineNumbers || options_.units != nullptr; }

    // The input's offset of the first byte read, past a byte-order mark that
    // was taken off before: where the offsets of lines count from.
    void SetStartOffset(std::uint64_t offset) { startOffset_ = offset; }
    std::uint64_t startOffset() const { return startOffset_; }

    // Reads again the n bytes that start `back` bytes before what has been
    // read into buf. A failure, or fewer bytes than there were, ends the
    // input as a failed read does.
    bool ReadAgain(std::uint64_t back, char* buf, std::size_t n);

    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    std::size_t readSize() const { return readSize_; }

    bool Cancelled() const
    {
        return stopped() || (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed));
    }

    // Ends the input here: the sink wants no more of it. Nothing more is
    // read, and the check stops as it does when cancelled.
    void Stop() { stopped_.store(true, std::memory_order_relaxed); }
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    std::uint64_t bytesRead() const { return bytesRead_; }
    // True when the input's last unit, of width bytes in order, is a line
    // break (LF or CR); with no order stated, in either.
    bool EndsWithBreak(std::size_t width, bool littleEndian, bool bigEndian) const;

private:
    // Ends the input as a failed read, for this reason.
    void Fail(std::string error);

    ByteSource& source_;
    const CheckOptions& options_;
    const std::size_t readSize_;
    const std::uint64_t size_;
    std::uint64_t bytesRead_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    std::atomic<bool> stopped_{false};  // set by the sink while a read may be under way
    std::uint64_t startOffset_ = 0;
    unsigned char tail_[4] = {};  // the last bytes read, the latest last
    std::string error_;
};

}  // namespace verbalint
