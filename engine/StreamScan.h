// Checking input in a code page whose line breaks cannot be told from the raw
// bytes (UTF-16, code pages with shift states): everything read is decoded as
// one stream and the complete lines of the decoded text are searched.
//
// Where a reported line starts in the input is found by a second decoder
// that follows the first through the same bytes in small steps, stopping
// exactly where the decoded text reaches the line's start. For units of
// fixed width in a known byte order (UTF-16LE and the like) a break is a unit
// of its own, and a line starts after as many break units in the input as
// there are breaks before it in the decoded text.
#pragma once

#include "CompiledCheck.h"
#include "InputReader.h"
#include "ResultReporter.h"
#include "ScanBuffers.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace verbalint {

class StreamScan {
public:
    StreamScan(const CompiledCheck& check, ScanBuffers& buffers, InputReader& reader, ResultReporter& reporter,
               const std::string& name)
        : check_(check)
        , buffers_(buffers)
        , reader_(reader)
        , reporter_(reporter)
        , name_(name)
    {
    }

    void Run();

private:
    void Take(bool atEnd);
    void ScanText(bool atEnd);

    // Decodes with the second decoder until the decoded text reaches
    // position `decoded` (counted from the start of the input's decoding) and
    // returns the input offset reached.
    std::uint64_t Locate(std::uint64_t decoded, bool atEnd);
    // Brings the second decoder to input offset `input`, where the decoded
    // text ends at `decoded`; nothing between holds a break.
    void CatchUp(std::uint64_t input, std::uint64_t decoded, bool atEnd);
    std::uint64_t LocateByUnits(std::uint64_t decoded);
    // Units of a width over one byte in an order the code page states: a
    // break is a unit of its own.
    bool BreaksAreUnits() const { return check_.page.order != ByteOrder::kNone; }
    std::uint64_t LineOffset(std::uint64_t decoded, bool atEnd);

    const CompiledCheck& check_;
    ScanBuffers& buffers_;
    InputReader& reader_;
    ResultReporter& reporter_;
    const std::string& name_;

    std::size_t inLen_ = 0;
    std::uint64_t inBase_ = 0;  // input offset of streamIn's first byte
    std::size_t textLen_ = 0;
    std::uint64_t textBase_ = 0;  // decoded offset of streamText's first byte
    std::size_t textBreakFreeUpTo_ = 0;
    bool afterCr_ = false;  // the decoded character before streamText is a CR

    std::uint64_t trackerIn_ = 0;   // input offset the second decoder has reached
    std::uint64_t trackerOut_ = 0;  // decoded offset it has reached
    std::uint64_t knownLineStart_ = ~std::uint64_t{0};  // decoded offset of a line start already located
    std::uint64_t knownLineOffset_ = 0;                 // its input offset
};

}  // namespace verbalint
