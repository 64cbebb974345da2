// Hands the results of searched pieces to the sink as records, in input
// order and then in list order, keeping count of lines across pieces.
#pragma once

#include "ByteBuffer.h"
#include "CheckOptions.h"
#include "CompiledCheck.h"
#include "InputReader.h"
#include "PieceSearch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace verbalint {

class ResultReporter {
public:
    // When the sink says stop, nothing more is reported and reader stops.
    ResultReporter(const CompiledCheck& check, const RecordSink& sink, InputReader& reader,
                   std::vector<std::atomic<std::uint64_t>>* allowedCounts = nullptr)
        : check_(check)
        , sink_(sink)
        , reader_(reader)
        , allowedCounts_(allowedCounts)
    {
    }

    // Reports the lines of hits, whose piece begins linesBefore lines into
    // the input; inputOffset gives each line's offset in the input. Then
    // counts the piece's lines.
    template <typename InputOffset>
    void Report(const PieceHits& hits, const InputOffset& inputOffset)
    {
        for (const PieceHits::Line& line : hits.lines) {
            if (reader_.stopped() || headLost_) break;
            ReportLine(hits, line, inputOffset(line));
        }
        linesBefore_ += hits.breaks;
        if (allowedCounts_ != nullptr) {
            for (std::size_t p = 0; p < hits.allowed.size() && p < allowedCounts_->size(); ++p) {
                if (hits.allowed[p] != 0) (*allowedCounts_)[p].fetch_add(hits.allowed[p], std::memory_order_relaxed);
            }
        }
    }

    // Lines that began before the piece being searched now.
    std::uint64_t linesBefore() const { return linesBefore_; }

    void Restart() { linesBefore_ = 0; }

    // A line's head could not be read again: the input has ended as at a
    // failed read, and nothing after that line is reported.
    bool headLost() const { return headLost_; }

private:
    void ReportLine(const PieceHits& hits, const PieceHits::Line& line, std::uint64_t offset);

    const CompiledCheck& check_;
    const RecordSink& sink_;
    InputReader& reader_;
    std::vector<std::atomic<std::uint64_t>>* allowedCounts_;
    std::uint64_t linesBefore_ = 0;
    ByteBuffer mended_;
    ByteBuffer headPiece_;  // a line's head, read again a piece at a time
    bool headLost_ = false;
    // With CheckSetup::longest, for the line being reported: its
    // occurrences' spans of columns, and the furthest end before each.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;
    std::vector<std::uint32_t> furthestBefore_;
};

}  // namespace verbalint
