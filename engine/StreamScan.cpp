#include "StreamScan.h"

#include "LineBreaks.h"
#include "ScanError.h"

#include <algorithm>
#include <cstring>

namespace verbalint {
namespace {

constexpr std::size_t kTrackerRoom = std::size_t{64} << 10;

}  // namespace

void StreamScan::Run()
{
    // Decoders of a stream carry state from one call to the next: each input
    // starts with fresh ones.
    buffers_.decoder = check_.decoder->Clone();
    inBase_ = reader_.startOffset();
    trackerIn_ = inBase_;
    if (!BreaksAreUnits()) {
        buffers_.trackerDecoder = check_.decoder->Clone();
        buffers_.trackerOut.Reserve(kTrackerRoom);
    }
    while (!reader_.atEnd()) {
        if (reader_.Cancelled()) return;
        reader_.ReadMore(buffers_.streamIn, inLen_);
        Take(reader_.atEnd());
    }
}

// Decodes everything read so far and checks the complete lines of the decoded
// text.
void StreamScan::Take(bool atEnd)
{
    ByteBuffer& text = buffers_.streamText;
    const char* const inStart = buffers_.streamIn.data();
    const char* in = inStart;
    const char* const inEnd = in + inLen_;
    for (;;) {
        const auto left = static_cast<std::size_t>(inEnd - in);
        text.Reserve(textLen_ + Decoder::RoomFor(left) + WordMatcher::kPadding);
        char* out = text.data() + textLen_;
        const char* const inBefore = in;
        buffers_.decoder->Decode(in, inEnd, out, text.data() + text.capacity() - WordMatcher::kPadding, atEnd);
        textLen_ = static_cast<std::size_t>(out - text.data());
        if (in == inEnd || in == inBefore) break;  // all decoded, or an incomplete tail
        ScanText(false);                           // make room and go on
    }
    ScanText(atEnd);

    // The line still open starts after the last break: find its offset now,
    // then let the second decoder catch up so that the bytes read so far can
    // go.
    const auto consumed = static_cast<std::size_t>(in - inStart);
    if (!atEnd) LineOffset(textBase_, false);
    CatchUp(inBase_ + consumed, textBase_ + textLen_, atEnd);
    inLen_ -= consumed;
    std::memmove(buffers_.streamIn.data(), buffers_.streamIn.data() + consumed, inLen_);
    inBase_ += consumed;
    if (atEnd && inLen_ != 0) {
        throw ScanError(ScanError::Kind::Read, name_, "could not decode the end of the file");
    }
}

void StreamScan::ScanText(bool atEnd)
{
    ByteBuffer& text = buffers_.streamText;
    const std::size_t cut = atEnd ? textLen_ : CompleteLinesLength(text.data(), textLen_, textBreakFreeUpTo_);
    if (cut != 0) {
        PieceInput piece{text.data(), cut, afterCr_, nullptr, 0};
        SearchPiece(check_, piece, nullptr, buffers_.hits);
        reporter_.Report(buffers_.hits,
                         [this, atEnd](const PieceHits::Line& line) { return LineOffset(textBase_ + line.begin, atEnd); });
        afterCr_ = text.data()[cut - 1] == '\r';
        // The next line's offset while the text before it is still here.
        if (!atEnd) LineOffset(textBase_ + cut, false);
        textLen_ -= cut;
        textBase_ += cut;
        std::memmove(text.data(), text.data() + cut, textLen_);
    }
    textBreakFreeUpTo_ = textLen_;
}

std::uint64_t StreamScan::LineOffset(std::uint64_t decoded, bool atEnd)
{
    if (decoded != knownLineStart_) {
        knownLineOffset_ = Locate(decoded, atEnd);
        knownLineStart_ = decoded;
    }
    return knownLineOffset_;
}

std::uint64_t StreamScan::LocateByUnits(std::uint64_t decoded)
{
    const std::size_t width = check_.page.unitWidth;
    const char* text = buffers_.streamText.data();
    std::uint64_t breaks = CountBreakBytes(text + (trackerOut_ - textBase_), text + (decoded - textBase_));
    const auto* in = reinterpret_cast<const unsigned char*>(buffers_.streamIn.data());
    const std::uint64_t inEnd = inBase_ + inLen_;
    // The byte that holds a unit's value when it is below 0x100.
    const std::size_t low = check_.page.order == ByteOrder::kBig ? width - 1 : 0;
    while (breaks != 0 && trackerIn_ + width <= inEnd) {
        const unsigned char* u = in + (trackerIn_ - inBase_);
        trackerIn_ += width;
        const unsigned char c = u[low];
        if (c != '\n' && c != '\r') continue;
        bool zero = true;
        for (std::size_t i = 0; i < width; ++i) zero = zero && (i == low || u[i] == 0);
        if (zero) --breaks;
    }
    trackerOut_ = decoded;
    return trackerIn_;
}

std::uint64_t StreamScan::Locate(std::uint64_t decoded, bool atEnd)
{
    if (BreaksAreUnits()) return LocateByUnits(decoded);
    Decoder& tracker = *buffers_.trackerDecoder;
    char* const out = buffers_.trackerOut.data();
    char* const outEnd = out + buffers_.trackerOut.capacity();
    std::size_t extra = 0;  // bytes beyond the step that an incomplete character needs
    while (trackerOut_ < decoded) {
        const std::size_t avail = static_cast<std::size_t>(inBase_ + inLen_ - trackerIn_);
        // No input byte makes more than three bytes of text, so a step of a
        // quarter of the distance cannot pass the line start, and near it
        // the steps are single characters.
        const std::uint64_t step64 = std::max<std::uint64_t>(1, (decoded - trackerOut_) / 4) + extra;
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(avail, step64));
        if (step == 0) break;
        const char* from = buffers_.streamIn.data() + (trackerIn_ - inBase_);
        const char* p = from;
        char* o = out;
        tracker.Decode(p, from + step, o, outEnd, atEnd && step == avail);
        trackerIn_ += static_cast<std::uint64_t>(p - from);
        trackerOut_ += static_cast<std::uint64_t>(o - out);
        if (p != from) {
            extra = 0;
        } else if (step == avail) {
            break;  // nothing more can be decoded
        } else {
            ++extra;
        }
    }
    return trackerIn_;
}

void StreamScan::CatchUp(std::uint64_t input, std::uint64_t decoded, bool atEnd)
{
    if (BreaksAreUnits()) {
        trackerIn_ = input;
        trackerOut_ = decoded;
        return;
    }
    Decoder& tracker = *buffers_.trackerDecoder;
    char* const out = buffers_.trackerOut.data();
    char* const outEnd = out + buffers_.trackerOut.capacity();
    // The second decoder sees every byte read, as the first did: a converter
    // may need the bytes after a unit to tell whether the unit is valid (a
    // high surrogate is rejected only once the unit after it is seen), and
    // cut at `input` it would wait for them and fall behind bytes that are
    // about to go. With the same bytes it stops where the first one did.
    const char* const end = buffers_.streamIn.data() + inLen_;
    while (trackerIn_ < input) {
        const char* from = buffers_.streamIn.data() + (trackerIn_ - inBase_);
        const char* p = from;
        char* o = out;
        tracker.Decode(p, end, o, outEnd, atEnd);
        trackerIn_ += static_cast<std::uint64_t>(p - from);
        trackerOut_ += static_cast<std::uint64_t>(o - out);
        if (p == from) break;
    }
}

}  // namespace verbalint
