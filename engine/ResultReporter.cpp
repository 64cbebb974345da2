#include "ResultReporter.h"

#include "Utf8.h"

#include <algorithm>
#include <cstring>

namespace verbalint {
namespace {

// How much of a line's head is read again at a time.
constexpr std::size_t kHeadPiece = std::size_t{256} << 10;

// The head of a line, at [start, start + size) of the input, read again
// from it through reader.
class InputLineHead final : public LineHead {
public:
    InputLineHead(InputReader& reader, std::uint64_t start, std::uint64_t size, ByteBuffer& piece, bool& lost)
        : LineHead(size)
        , reader_(reader)
        , start_(start)
        , piece_(piece)
        , lost_(lost)
    {
    }

    bool Read(const std::function<void(std::string_view)>& put) const override
    {
        if (lost_) return false;
        piece_.Reserve(kHeadPiece + 4);
        char* data = piece_.data();
        std::size_t held = 0;  // the start of a character cut off by the last read
        for (std::uint64_t at = start_, end = start_ + size(); at < end;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kHeadPiece, end - at));
            if (!reader_.ReadAgain(reader_.bytesRead() - at, data + held, n)) {
                lost_ = true;
                return false;
            }
            at += n;
            std::size_t whole = held + n;
            if (at < end) {
                // The last character waits for the next piece, whole or not:
                // the head is well-formed, so it starts at most three bytes
                // back.
                std::size_t last = whole;
                while (last > 0 && (static_cast<unsigned char>(data[last - 1]) & 0xC0) == 0x80) --last;
                if (last > 1) whole = last - 1;
            }
            put(std::string_view(data, whole));
            held = held + n - whole;
            std::memmove(data, data + whole, held);
        }
        return true;
    }

private:
    InputReader& reader_;
    const std::uint64_t start_;
    ByteBuffer& piece_;
    bool& lost_;
};

}  // namespace

void ResultReporter::ReportLine(const PieceHits& hits, const PieceHits::Line& line, std::uint64_t offset)
{
    std::string_view text(hits.text + line.begin, line.end - line.begin);
    if (!line.wellFormed) {
        // Exactly the room needed, never filled in advance: a line can be
        // hundreds of megabytes long.
        const std::size_t size = SanitizedUtf8Size(text.data(), text.data() + text.size());
        mended_.Reserve(size);
        CopySanitizedUtf8(mended_.data(), text.data(), text.data() + text.size());
        text = std::string_view(mended_.data(), size);
    }
    ScanResult result;
    result.lineNumber = linesBefore_ + line.breaksBefore + 1;
    result.lineOffset = offset - line.headBytes;
    result.line = text;
    const InputLineHead head(reader_, result.lineOffset, line.headBytes, headPiece_, headLost_);
    if (line.headBytes != 0) result.head = &head;
    const auto wordsBegin = hits.matchWords.begin() + line.firstMatch;
    const auto wordsEnd = wordsBegin + line.matchCount;
    // The characters an occurrence of the line takes, as written.
    const auto charsAt = [&](std::size_t match) {
        return check_.setup.variants ? hits.matchLengths[match] : check_.charsOfWord[hits.matchWords[match]];
    };
    // With CheckSetup::longest: the line's occurrences of listed words as
    // spans of columns, by start and then longest first, and per place the
    // furthest end of those before it, so that each occurrence is looked up
    // in log time however many a long line holds.
    if (check_.setup.longest) {
        spans_.clear();
        for (std::size_t m = line.firstMatch; m < line.firstMatch + line.matchCount; ++m) {
            if (check_.entriesOfWord[hits.matchWords[m]].empty()) continue;  // an allowed phrase
            spans_.push_back({hits.matchColumns[m], hits.matchColumns[m] + charsAt(m)});
        }
        std::sort(spans_.begin(), spans_.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        furthestBefore_.resize(spans_.size() + 1);
        furthestBefore_[0] = 0;
        for (std::size_t i = 0; i < spans_.size(); ++i) {
            furthestBefore_[i + 1] = std::max(furthestBefore_[i], spans_[i].second);
        }
    }
    // Whether every occurrence of a word lies inside a longer occurrence:
    // one that starts before it and ends no sooner, or starts with it and
    // ends later.
    const auto covered = [&](std::size_t first, std::size_t count) {
        for (std::size_t m = first; m < first + count; ++m) {
            const std::uint32_t begin = hits.matchColumns[m];
            const std::uint32_t end = begin + charsAt(m);
            const auto at = std::lower_bound(spans_.begin(), spans_.end(), begin,
                                             [](const auto& span, std::uint32_t b) { return span.first < b; });
            const std::size_t i = static_cast<std::size_t>(at - spans_.begin());
            const bool inside = furthestBefore_[i] >= end || (at != spans_.end() && at->first == begin && at->second > end);
            if (!inside) return false;
        }
        return count > 0;
    };
    for (std::uint32_t h = line.firstHit; h < line.firstHit + line.hitCount; ++h) {
        const std::uint32_t entry = hits.hits[h];
        const auto [from, to] = std::equal_range(wordsBegin, wordsEnd, check_.wordOfEntry[entry]);
        if (check_.setup.longest && covered(static_cast<std::size_t>(from - hits.matchWords.begin()),
                                      static_cast<std::size_t>(to - from))) {
            continue;
        }
        result.entryIndex = entry;
        const CatalogueEntry& row = check_.catalogue()[entry];
        result.row = &row;
        result.entry = row.text;
        result.word = row.word;
        result.category = row.category;
        result.list = row.list;
        const auto first = static_cast<std::size_t>(from - hits.matchWords.begin());
        const auto count = static_cast<std::size_t>(to - from);
        result.columns = std::span<const std::uint32_t>(hits.matchColumns.data() + first, count);
        if (line.bytesKnown) result.columnBytes = std::span<const std::uint32_t>(hits.matchBytes.data() + first, count);
        if (check_.setup.variants) {
            result.lengths = std::span<const std::uint32_t>(hits.matchLengths.data() + first, count);
            result.variantAt = std::span<const std::uint8_t>(hits.matchVariants.data() + first, count);
            result.variant = std::all_of(result.variantAt.begin(), result.variantAt.end(),
                                         [](std::uint8_t v) { return v != 0; });
        }
        const SinkAction action = sink_(result);
        if (headLost_) return;  // the check ends with the failed read, not quietly
        if (action == SinkAction::Stop) {
            reader_.Stop();
            return;
        }
    }
}

}  // namespace verbalint
