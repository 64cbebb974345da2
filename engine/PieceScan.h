// Checking input whose line breaks can be found in the raw bytes (UTF-8 and
// the common Chinese code pages): the input is cut after the last break of
// each read, so that each piece holds whole lines. Two buffers are read by
// turns: while the lines of one are searched, a large piece split near its
// middle and searched on two threads, the next read fills the other, which
// starts with the unfinished last line of the first.
//
// A line longer than a read stays in one buffer that grows, or, when it has
// to be decoded, is decoded as it comes into a buffer of its own; what there
// is of it is searched as it comes, so that at its end only the last read is
// left to search. In a file, which can be read again, a line many reads long
// in which nothing has been found is not held whole: what of it has been
// searched is let go of, and read again only should a word turn up in it. A
// line of hundreds of megabytes without a result then costs no more memory
// than a short one.
#pragma once

#include "CompiledCheck.h"
#include "InputReader.h"
#include "ResultReporter.h"
#include "ScanBuffers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace verbalint {

class PieceScan {
public:
    // With lineHeads, a line whose searched start was let go of keeps it let
    // go of even once a word turns up there: its results are reported with
    // a ScanResult::head. Only without variants and allowed phrases.
    PieceScan(const CompiledCheck& check, ScanBuffers& buffers, InputReader& reader, ResultReporter& reporter,
              bool lineHeads = false)
        : check_(check)
        , buffers_(buffers)
        , reader_(reader)
        , reporter_(reporter)
        , keepHeads_(lineHeads && check.searchAsRead && !check.setup.variants && check.phraseOfWord.empty())
    {
    }

    void Run();

    // Counts the bytes that are not well-formed UTF-8, in input searched as
    // read: each thread those of its part of a piece, after searching it.
    void CountIllFormedUtf8() { countIllFormed_ = true; }
    std::uint64_t illFormedUtf8() const { return illFormed_; }

private:
    // Reads after which a line's searched start is let go of.
    static constexpr std::size_t kLetGoFrom = 16;

    bool SkipBom(ByteBuffer& buf, std::size_t& len);
    void LetGoOfSearchedStart(ByteBuffer& buf, std::size_t& len);
    void MakeRoomForStart(ByteBuffer& buf, std::size_t& len, std::size_t& breakFreeUpTo);
    bool Refill(ByteBuffer& buf, std::size_t len, std::size_t most);
    bool FinishLineStart(ByteBuffer& buf, std::size_t& len, std::size_t& cut, std::size_t& breakFreeUpTo);
    void ReadOn(ByteBuffer& buf, std::size_t& len);
    void SearchLineWhileReading(ByteBuffer& line, std::size_t lineLen, ByteBuffer& buf, std::size_t& len);
    void CheckLineSoFar(const char* line, std::size_t upTo);
    void DecodeLineSoFar(ByteBuffer& buf, std::size_t& len);
    bool StartHelper();
    void ScanPiece(const char* data, std::size_t n, std::size_t breakFree, const std::function<void()>& beforeSearch,
                   ByteBuffer* ahead, std::size_t* aheadLen);
    void ReportHelperPart();

    const CompiledCheck& check_;
    ScanBuffers& buffers_;
    InputReader& reader_;
    ResultReporter& reporter_;
    const bool keepHeads_;
    bool bomDecided_ = false;
    std::uint64_t inputBase_ = 0;  // offset in the input of the current buffer's first byte
    bool afterCr_ = false;         // the byte before it is a CR
    // What is known of the line that the current buffer starts with, which
    // may have begun reads ago: all of it goes when the line ends.
    struct LineState {
        std::size_t searchedFrom = 0;  // matches before it are in lineSoFar
        // Of a line searched as read: its first bytes, let go of, not in the
        // buffer; inputBase_ is the offset of what is.
        std::uint64_t letGo = 0;
        // With keepHeads_: the characters of those bytes, and the words
        // found there, each as word << 32 | column.
        std::uint64_t headChars = 0;
        std::vector<std::uint64_t> headKeys;
        // Of a line whose start is being read again: buf[refilled,
        // refillTo) is still to be read, and everything after it is in place.
        std::size_t refilled = 0;
        std::size_t refillTo = 0;
        bool startLost = false;  // reading it again failed
        // Of a line searched as read: its first bytes, up to a character's
        // start, known to be well-formed, so that only the rest is looked
        // through when it is reported.
        std::size_t wellFormedUpTo = 0;
        // A line decoded as it comes: its text so far in lineText, and the
        // input bytes that made it, no longer in the read buffer.
        std::size_t textLen = 0;
        std::uint64_t decodedBytes = 0;

        // Back to a line that starts at the buffer's start; headKeys keeps
        // its memory for the next long line.
        void Reset()
        {
            std::vector<std::uint64_t> keys = std::move(headKeys);
            keys.clear();
            *this = LineState{};
            headKeys = std::move(keys);
        }
    };
    LineState line_;
    bool countIllFormed_ = false;
    std::uint64_t illFormed_ = 0;
    std::uint64_t counted_ = 0;  // by the helper, of its part of the piece
    // The helper's part of the last piece, searched and not yet reported:
    // in which of the helper's result slots, and its offset in the input.
    bool helperPartWaiting_ = false;
    int waitingSlot_ = 0;
    std::uint64_t waitingBase_ = 0;
};

}  // namespace verbalint
