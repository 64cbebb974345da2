#include "PieceScan.h"

#include "CodePage.h"
#include "LineBreaks.h"
#include "Utf8.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

namespace verbalint {
namespace {

// Minimum size of a piece worth handing half of to a second thread.
constexpr std::size_t kParallelMin = kTwoThreadPieceMin;

constexpr char kBom[] = "\xEF\xBB\xBF";

}  // namespace

void PieceScan::Run()
{
    ByteBuffer* bufs = buffers_.pieces;
    std::size_t lens[2] = {0, 0};
    int cur = 0;
    std::size_t breakFreeUpTo = 0;  // bufs[cur][0, this) is known to hold no break
    buffers_.lineSoFar.clear();
    const bool searchAsRead = check_.searchAsRead;
    reader_.ReadMore(bufs[cur], lens[cur]);
    for (;;) {
        if (reader_.Cancelled()) return;
        ByteBuffer& buf = bufs[cur];
        std::size_t& len = lens[cur];
        if (!SkipBom(buf, len)) {
            reader_.ReadMore(buf, len);
            continue;
        }
        const bool last = reader_.atEnd();
        std::size_t cut = last ? len : CompleteLinesLength(buf.data(), len, breakFreeUpTo);
        if (cut == 0 && !last) {
            // One line so far, and it goes on. A line that has to be decoded
            // is decoded as it comes, and only the bytes of a character cut
            // off by the read are kept, so that the line is held once.
            if (searchAsRead) {
                // Nothing found yet in a line many reads long: its searched
                // start is let go of, and read again should a word turn up.
                if (len >= kLetGoFrom * reader_.readSize() && (buffers_.lineSoFar.empty() || keepHeads_) &&
                    reader_.CanReadAgain()) {
                    LetGoOfSearchedStart(buf, len);
                }
                breakFreeUpTo = len;
                SearchLineWhileReading(buf, len, buf, len);
                if (line_.letGo != 0 && !buffers_.lineSoFar.empty() && !keepHeads_) {
                    MakeRoomForStart(buf, len, breakFreeUpTo);
                }
                if (line_.startLost) {
                    ReportHelperPart();
                    return;
                }
            } else {
                DecodeLineSoFar(buf, len);
                breakFreeUpTo = len;
                SearchLineWhileReading(buffers_.lineText, line_.textLen, buf, len);
            }
            continue;
        }
        if ((line_.letGo != 0 || line_.refillTo != 0) && !FinishLineStart(buf, len, cut, breakFreeUpTo)) {
            ReportHelperPart();
            return;
        }
        const std::size_t headBreakFree = std::min(breakFreeUpTo, cut);
        const int next = 1 - cur;
        lens[next] = len - cut;
        breakFreeUpTo = lens[next];
        // The other buffer may hold the text of results still to be
        // reported: it takes the unfinished last line once they are.
        const auto carry = [&] {
            bufs[next].Reserve(lens[next] + reader_.readSize() + WordMatcher::kPadding);
            if (lens[next] != 0) std::memcpy(bufs[next].data(), buf.data() + cut, lens[next]);
        };
        ScanPiece(buf.data(), cut, headBreakFree, carry, last ? nullptr : &bufs[next], &lens[next]);
        if (reporter_.headLost()) return;  // the input ends there, as at a failed read
        if (cut != 0) afterCr_ = buf.data()[cut - 1] == '\r';
        inputBase_ += line_.decodedBytes + cut;
        line_.Reset();
        buffers_.lineSoFar.clear();
        if (last) {
            ReportHelperPart();
            return;
        }
        cur = next;
    }
}

// Lets go of the start of a line that goes on, as far as it is searched and
// known to be well-formed: buf keeps only the rest.
void PieceScan::LetGoOfSearchedStart(ByteBuffer& buf, std::size_t& len)
{
    std::size_t drop = std::min(line_.searchedFrom, line_.wellFormedUpTo);
    // At a character's start, so that what stays can be shown on its own.
    while (drop != 0 && drop < len && (static_cast<unsigned char>(buf.data()[drop]) & 0xC0) == 0x80) --drop;
    // Moving what is kept costs little once most of it goes.
    if (drop == 0 || drop < len / 2) return;
    if (keepHeads_) {
        // The words found in what goes are kept by their columns.
        auto& found = buffers_.lineSoFar;
        const char* data = buf.data();
        const char* counted = data;
        std::uint64_t chars = line_.headChars;
        std::size_t kept = 0;
        for (; kept < found.size() && found[kept].offset < drop; ++kept) {
            const char* at = data + found[kept].offset;
            chars += CountUtf8Chars(counted, at);
            counted = at;
            line_.headKeys.push_back(static_cast<std::uint64_t>(found[kept].word) << 32 |
                                static_cast<std::uint32_t>(chars + 1));
        }
        found.erase(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept));
        for (WordMatcher::Match& m : found) m.offset -= drop;
        line_.headChars = chars + CountUtf8Chars(counted, data + drop);
    }
    std::memmove(buf.data(), buf.data() + drop, len - drop);
    len -= drop;
    line_.searchedFrom -= drop;
    line_.wellFormedUpTo -= drop;
    line_.letGo += drop;
    inputBase_ += drop;
    afterCr_ = false;  // the byte before buf is one of the line's
}

// Puts the line's bytes in buf back where they were, after room for its
// start, which was let go of: that is read again bit by bit while the rest of
// the line is read and searched (Refill), so that reading it again costs
// little time of its own.
void PieceScan::MakeRoomForStart(ByteBuffer& buf, std::size_t& len, std::size_t& breakFreeUpTo)
{
    const std::uint64_t letGo = line_.letGo;
    const auto n = static_cast<std::size_t>(letGo);
    ByteBuffer whole;
    whole.Reserve(n + len + reader_.readSize() + WordMatcher::kPadding);
    std::memcpy(whole.data() + n, buf.data(), len);
    buf = std::move(whole);
    len += n;
    breakFreeUpTo += n;
    line_.searchedFrom += n;
    line_.wellFormedUpTo += n;
    for (WordMatcher::Match& m : buffers_.lineSoFar) m.offset += n;
    inputBase_ -= letGo;
    line_.letGo = 0;
    line_.refilled = 0;
    line_.refillTo = n;
}

// Reads up to `most` more bytes of the line's start again into buf, where
// room was made for it; buf[0, len) is everything read since the line began.
// False when that fails, or finds fewer bytes than there were: the line is
// then not reported, and the input ends as at a failed read.
bool PieceScan::Refill(ByteBuffer& buf, std::size_t len, std::size_t most)
{
    const std::size_t n = std::min(most, line_.refillTo - line_.refilled);
    if (n != 0 && !reader_.ReadAgain(len - line_.refilled, buf.data() + line_.refilled, n)) {
        line_.startLost = true;
        return false;
    }
    line_.refilled += n;
    if (line_.refilled == line_.refillTo) line_.refilled = line_.refillTo = 0;
    return true;
}

// The line ends in buf[0, cut). If its start was let go of, the rest of it is
// searched, and should a word be there, room is made for the start, and cut
// moves with the line's bytes. Whatever of the start is still to be read
// again is read now. False when that fails.
bool PieceScan::FinishLineStart(ByteBuffer& buf, std::size_t& len, std::size_t& cut, std::size_t& breakFreeUpTo)
{
    if (line_.letGo != 0) {
        const char* data = buf.data();
        const auto lineLen =
            static_cast<std::size_t>(FindBreak(data + std::min(breakFreeUpTo, cut), data + cut) - data);
        SearchLineRange(check_, data, lineLen, line_.searchedFrom, lineLen, buffers_.lineSoFar, buffers_.scratch);
        line_.searchedFrom = std::max(line_.searchedFrom, lineLen);
        if (buffers_.lineSoFar.empty() && line_.headKeys.empty()) {
            // Nothing in it: the piece is searched from the line's end, and
            // its start is never needed.
            line_.letGo = 0;
            return true;
        }
        // Reported with its head, which is read again only when written.
        if (keepHeads_) return true;
        const std::uint64_t letGo = line_.letGo;
        MakeRoomForStart(buf, len, breakFreeUpTo);
        cut += static_cast<std::size_t>(letGo);
    }
    return !line_.startLost && Refill(buf, len, line_.refillTo - line_.refilled);
}

// Searches what there is of a line that goes on, line[0, lineLen), and reads
// more of it into buf after len. When the read cannot move the line, the
// search is shared with the helper, as a piece's is: the helper takes the
// first part, this thread the rest and then reads, so that a very long line
// is searched on two threads as other input is.
void PieceScan::SearchLineWhileReading(ByteBuffer& line, std::size_t lineLen, ByteBuffer& buf, std::size_t& len)
{
    const bool stays = &line != &buf || buf.capacity() >= len + reader_.readSize() + WordMatcher::kPadding;
    if (!stays || lineLen - std::min(lineLen, line_.searchedFrom) < kParallelMin || !StartHelper()) {
        line_.searchedFrom =
            SearchLineSoFar(check_, line.data(), lineLen, line_.searchedFrom, buffers_.lineSoFar, buffers_.scratch);
        CheckLineSoFar(line.data(), &line == &buf ? lineLen : 0);
        ReadOn(buf, len);
        return;
    }
    const char* data = line.data();
    // The search reads a little past what it is given, where the read
    // writes when line and buf are one: it stops short of that.
    const std::size_t searchLen = &line == &buf ? lineLen - WordMatcher::kPadding : lineLen;
    const std::size_t from = line_.searchedFrom;
    const std::size_t safe = std::max(from, SafeLineEnd(check_, searchLen));
    const auto cut = from + static_cast<std::size_t>(static_cast<double>(safe - from) * buffers_.helperShare);
    buffers_.helper->Start([this, data, searchLen, from, cut] {
        SearchLineRange(check_, data, searchLen, from, cut, buffers_.lineSoFar, buffers_.scratch);
    });
    try {
        buffers_.lineRest.clear();
        SearchLineRange(check_, data, searchLen, cut, safe, buffers_.lineRest, buffers_.lineRestScratch);
        CheckLineSoFar(data, &line == &buf ? searchLen : 0);
        ReadOn(buf, len);
    } catch (...) {
        buffers_.helper->Wait();
        throw;
    }
    // Move the cut so that neither thread waits long for the other.
    buffers_.helperShare = std::clamp(buffers_.helperShare + (buffers_.helper->Done() ? 0.01 : -0.01), 0.2, 0.8);
    buffers_.helper->Wait();
    buffers_.lineSoFar.insert(buffers_.lineSoFar.end(), buffers_.lineRest.begin(), buffers_.lineRest.end());
    line_.searchedFrom = safe;
}

// Reads more of the line into buf after len, and more of its start again
// where that is being read again, which lies wholly before what is searched.
void PieceScan::ReadOn(ByteBuffer& buf, std::size_t& len)
{
    if (line_.refillTo == 0 || Refill(buf, len, 2 * reader_.readSize())) reader_.ReadMore(buf, len);
}

// Notes how much of a line searched as read is well-formed, looking through
// line[line_.wellFormedUpTo, upTo) now rather than all of it once it ends. It
// stops at the first bad byte, and at a character that upTo cuts off.
void PieceScan::CheckLineSoFar(const char* line, std::size_t upTo)
{
    if (!check_.searchAsRead || upTo <= line_.wellFormedUpTo) return;
    line_.wellFormedUpTo =
        static_cast<std::size_t>(FindIllFormedUtf8(line + line_.wellFormedUpTo, line + upTo) - line);
}

// Decodes the whole characters of buf[0, len), the continuation of the line
// in lineText, and keeps in buf only a character that the read cut off.
void PieceScan::DecodeLineSoFar(ByteBuffer& buf, std::size_t& len)
{
    ByteBuffer& text = buffers_.lineText;
    text.Reserve(line_.textLen + Decoder::RoomFor(len) + WordMatcher::kPadding);
    const char* in = buf.data();
    char* out = text.data() + line_.textLen;
    buffers_.decoder->Decode(in, buf.data() + len, out, text.data() + text.capacity() - WordMatcher::kPadding, false);
    line_.textLen = static_cast<std::size_t>(out - text.data());
    const auto used = static_cast<std::size_t>(in - buf.data());
    line_.decodedBytes += used;
    len -= used;
    std::memmove(buf.data(), buf.data() + used, len);
}

bool PieceScan::StartHelper()
{
    if (buffers_.helper) return true;
    try {
        buffers_.helper = std::make_unique<HelperThread>();
    } catch (const std::system_error&) {
        return false;  // no second thread to be had: all of it here
    }
    return true;
}

// Drops a UTF-8 byte-order mark at the very start of the input. Returns false
// while too few bytes are in to tell.
bool PieceScan::SkipBom(ByteBuffer& buf, std::size_t& len)
{
    if (bomDecided_) return true;
    if (check_.page.kind != CodePageKind::kUtf8) {
        bomDecided_ = true;
        return true;
    }
    const std::size_t have = std::min<std::size_t>(len, 3);
    if (have != 0 && std::memcmp(buf.data(), kBom, have) != 0) {
        bomDecided_ = true;
    } else if (have == 3) {
        std::memmove(buf.data(), buf.data() + 3, len - 3);
        len -= 3;
        inputBase_ += 3;
        bomDecided_ = true;
    } else if (reader_.atEnd()) {
        bomDecided_ = true;  // the whole input is a cut-off mark, or nothing
    }
    return bomDecided_;
}

// Searches data[0, n), whose first breakFree bytes hold no line break, and
// reports its results; beforeSearch runs once the results of the previous
// piece are all reported, and then the next read goes into ahead after
// aheadLen (none when ahead is null) alongside the search.
//
// A large piece is cut at a break: the helper searches the second part
// while this thread searches the first, reads and reports the first part.
// The helper's part is reported while the helper searches the next piece,
// so that it does not wait for that; its text, in the previous read buffer
// or in its own decoded buffer, stays until then. Whichever thread is done
// searching first makes the read, so that neither waits for the other while
// there is reading to do: the helper only once beforeSearch has run, and
// not when results of this thread's part may read the input again as they
// are reported (a line's start let go of), which would move under a read.
void PieceScan::ScanPiece(const char* data, std::size_t n, std::size_t breakFree,
                          const std::function<void()>& beforeSearch, ByteBuffer* ahead, std::size_t* aheadLen)
{
    std::size_t first = n;  // this thread's share, a whole number of lines
    if (n >= kParallelMin) {
        const auto at = static_cast<std::size_t>(static_cast<double>(n) * (1.0 - buffers_.helperShare));
        const char* cut = FindBreak(data + at, data + n);
        if (cut != data + n && cut + 1 != data + n) first = static_cast<std::size_t>(cut + 1 - data);
    }
    const bool split = first != n && StartHelper();
    if (!split) first = n;

    // The line read so far, when there was one, is the piece's first line.
    const bool found = !buffers_.lineSoFar.empty() || line_.searchedFrom != 0;
    PieceInput head{data, first, afterCr_, found ? &buffers_.lineSoFar : nullptr, line_.searchedFrom};
    head.wellFormedPrefix = line_.wellFormedUpTo;
    head.breakFree = std::min(breakFree, first);
    head.countBreaks = reader_.CountsLines();
    if (keepHeads_ && line_.letGo != 0) {
        head.headBytes = line_.letGo;
        head.headChars = line_.headChars;
        head.headKeys = &line_.headKeys;
    }
    if (line_.textLen != 0 || line_.decodedBytes != 0) {
        head.decodedStart = &buffers_.lineText;
        head.decodedStartLen = line_.textLen;
        head.decodedStartInput = line_.decodedBytes;
    }
    PieceInput rest{data + first, n - first, first != 0 && data[first - 1] == '\r', nullptr, 0};
    rest.countBreaks = head.countBreaks;

    // The helper's results go to the slot that is not waiting to be reported.
    const int slot = 1 - waitingSlot_;
    // Who makes the read: kNotYet until beforeSearch has run, then the
    // first to take it.
    enum Turn { kNotYet, kOpen, kTaken };
    std::atomic<int> readTurn{kNotYet};
    bool readByHelper = false;
    const bool helperMayRead = split && ahead != nullptr && head.headBytes == 0;
    if (split) {
        if (!check_.searchAsRead && !buffers_.helperDecoder) buffers_.helperDecoder = check_.decoder->Clone();
        PieceHits& restHits = buffers_.helperHits[slot];
        buffers_.helper->Start([this, &rest, &restHits, &readTurn, &readByHelper, helperMayRead, ahead, aheadLen] {
            SearchPiece(check_, rest, buffers_.helperDecoder.get(), restHits);
            // Pieces and their parts end after a break, so no character
            // spans two.
            if (countIllFormed_) counted_ = verbalint::CountIllFormedUtf8(rest.data, rest.data + rest.size);
            int open = kOpen;
            if (helperMayRead && readTurn.compare_exchange_strong(open, kTaken, std::memory_order_acq_rel)) {
                reader_.ReadQuietly(*ahead, *aheadLen);
                readByHelper = true;
            }
        });
    }
    const std::uint64_t base = inputBase_;
    try {
        ReportHelperPart();
        beforeSearch();
        readTurn.store(kOpen, std::memory_order_release);
        SearchPiece(check_, head, buffers_.decoder.get(), buffers_.hits);
        // What of the first line was let go of before is known to be
        // well-formed.
        if (countIllFormed_) illFormed_ += verbalint::CountIllFormedUtf8(data, data + first);
        int open = kOpen;
        if (ahead != nullptr && readTurn.compare_exchange_strong(open, kTaken, std::memory_order_acq_rel)) {
            reader_.ReadMore(*ahead, *aheadLen);
        }
        reporter_.Report(buffers_.hits, [base](const PieceHits::Line& line) { return base + line.inputBegin; });
    } catch (...) {
        // The helper reads data: let it finish before anything unwinds.
        if (split) buffers_.helper->Wait();
        throw;
    }
    if (split) {
        // Move the cut so that neither thread waits long for the other. This
        // thread also reports every result, which for long records with
        // advice and hints can take as long as searching most of a piece:
        // the helper may take up to nine tenths.
        buffers_.helperShare =
            std::clamp(buffers_.helperShare + (buffers_.helper->Done() ? 0.01 : -0.01), 0.2, 0.9);
        buffers_.helper->Wait();
        if (readByHelper) reader_.ReportProgress();
        illFormed_ += counted_;
        counted_ = 0;
        // The second part starts after the bytes of a line decoded as it came.
        helperPartWaiting_ = true;
        waitingSlot_ = slot;
        waitingBase_ = base + line_.decodedBytes + first;
    }
}

// Reports the helper's part of the previous piece, if it is waiting.
void PieceScan::ReportHelperPart()
{
    if (!helperPartWaiting_) return;
    helperPartWaiting_ = false;
    const std::uint64_t restBase = waitingBase_;
    reporter_.Report(buffers_.helperHits[waitingSlot_],
                     [restBase](const PieceHits::Line& line) { return restBase + line.inputBegin; });
}

}  // namespace verbalint
