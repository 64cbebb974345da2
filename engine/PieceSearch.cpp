#include "PieceSearch.h"

#include "CodePage.h"
#include "LineBreaks.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace verbalint {
namespace {

// The same for bytes that may be ill-formed, counted as they are shown once
// mended: each maximal ill-formed subpart is one U+FFFD. Returns the end of
// what was counted, which is end unless end lies inside a sequence.
const char* CountMendedChars(const char* p, const char* end, std::uint64_t& count, const char* limit)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const auto* ue = reinterpret_cast<const unsigned char*>(end);
    const auto* ul = reinterpret_cast<const unsigned char*>(limit);
    while (u < ue) {
        std::size_t subpart = 0;
        const std::size_t n = Utf8SequenceAt(u, ul, &subpart);
        u += n != 0 ? n : subpart;
        ++count;
    }
    return reinterpret_cast<const char*>(u);
}

// The columns of a line's matches, counted along the line once for all of
// them: To() takes the matches' offsets in ascending order.
struct ColumnWalk {
    const char* p;  // counted up to here
    const char* lineEnd;
    bool wellFormed;
    std::uint64_t column = 1;

    std::uint64_t To(const char* at)
    {
        if (wellFormed) {
            column += CountUtf8Chars(p, at);
            p = at;
        } else {
            p = CountMendedChars(p, at, column, lineEnd);
        }
        return column;
    }
};

bool ByOffset(const WordMatcher::Match& a, const WordMatcher::Match& b)
{
    return a.offset < b.offset;
}

// Appends the matches of every word in [begin, end), in order of offset.
void FindWords(const CompiledCheck& check, const char* begin, const char* end, std::vector<WordMatcher::Match>& out)
{
    if (!check.variantMatcher) {
        check.matcher->Find(begin, end, out);
        return;
    }
    const std::size_t first = out.size();
    check.variantMatcher->Find(begin, end, out);
    if (check.matcher) {
        const std::size_t mid = out.size();
        check.matcher->Find(begin, end, out);
        std::inplace_merge(out.begin() + static_cast<std::ptrdiff_t>(first),
                           out.begin() + static_cast<std::ptrdiff_t>(mid), out.end(), ByOffset);
    }
}

class LineCollector {
public:
    LineCollector(const CompiledCheck& check, const PieceInput& piece, bool decoded, PieceHits& out)
        : check_(check)
        , piece_(piece)
        , decoded_(decoded)
        , out_(out)
        , rawCursor_(piece.data)
        , breakFree_(out.text + (decoded ? 0 : std::min(piece.breakFree, out.textLen)))
        , counting_(piece.countBreaks || decoded)
    {
    }

    void Collect()
    {
        const char* text = out_.text;
        const char* const end = text + out_.textLen;
        const char* lineEnd = nullptr;
        const auto& matches = out_.matches;
        if (piece_.headBytes != 0) {
            // The first line has results in its head, which come with it.
            lineEnd = FindBreak(breakFree_, end);
            Open(text, lineEnd, 0);
        }
        for (std::size_t i = 0; i < matches.size(); ++i) {
            const char* at = text + matches[i].offset;
            if (lineEnd != nullptr && at < lineEnd) continue;
            Close(i);
            const char* lineStart = at <= breakFree_ ? text : FindLineStart(text, at);
            lineEnd = FindBreak(std::max(at, breakFree_), end);
            Open(lineStart, lineEnd, i);
        }
        Close(matches.size());
        if (!counting_) return;
        const std::size_t from = std::max(counted_, static_cast<std::size_t>(breakFree_ - text));
        out_.breaks = breaks_ + CountBreaks(text + from, end, from == counted_ ? AfterCr(counted_) : false);
    }

private:
    bool AfterCr(std::size_t at) const { return at == 0 ? piece_.afterCr : out_.text[at - 1] == '\r'; }

    void Open(const char* lineStart, const char* lineEnd, std::size_t firstMatch)
    {
        const char* text = out_.text;
        const auto begin = static_cast<std::size_t>(lineStart - text);
        // Decoded text needs the count to find the line in the input.
        const std::uint64_t span = counting_ ? CountBreaks(text + counted_, lineStart, AfterCr(counted_)) : 0;
        breaks_ += span;
        PieceHits::Line line;
        line.begin = begin;
        line.end = static_cast<std::size_t>(lineEnd - text);
        line.breaksBefore = breaks_;
        line.firstMatch = static_cast<std::uint32_t>(firstMatch);
        if (begin == 0) line.headBytes = piece_.headBytes;
        if (decoded_) {
            // Each CR and LF of the decoded text is one of the input, in the
            // same order: the line starts after as many breaks in the input.
            rawCursor_ = SkipBreaks(rawCursor_, piece_.data + piece_.size, span, counted_ == 0 && piece_.afterCr);
            // The first line may have begun before the piece's input.
            line.inputBegin =
                begin == 0 ? 0 : piece_.decodedStartInput + static_cast<std::uint64_t>(rawCursor_ - piece_.data);
        } else {
            line.inputBegin = begin;
        }
        counted_ = begin;
        out_.lines.push_back(line);
        open_ = true;
    }

    // Finishes the open line, whose matches end before match index `end`:
    // columns, the entries in list order, and whether it needs mending.
    void Close(std::size_t end)
    {
        if (!open_) return;
        open_ = false;
        PieceHits::Line& line = out_.lines.back();
        line.matchCount = static_cast<std::uint32_t>(end - line.firstMatch);
        const char* text = out_.text;
        const char* lineStart = text + line.begin;
        const char* lineEnd = text + line.end;
        // The first line's start may have been looked through as it was read.
        const std::size_t known = line.begin == 0 ? std::min(piece_.wellFormedPrefix, line.end) : 0;
        line.wellFormed = !check_.searchAsRead || FindIllFormedUtf8(lineStart + known, lineEnd) == lineEnd;

        const bool allowing = !check_.phraseOfWord.empty();
        if (allowing) MarkCounted(line.firstMatch, end);

        if (check_.setup.variants) {
            CloseWithVariants(line, end, allowing);
            return;
        }
        // Columns, counted along the line once for all its matches.
        auto& keys = out_.sortKeys;
        keys.clear();
        ColumnWalk walk{lineStart, lineEnd, line.wellFormed};
        line.bytesKnown = BytesKnown(line);
        if (line.headBytes != 0) {
            keys.assign(piece_.headKeys->begin(), piece_.headKeys->end());
            walk.column += piece_.headChars;
        }
        // Where the bytes are known, a key holds the match's place in the
        // line's order instead of its column: a word's matches keep their
        // order either way, and the place finds both column and byte.
        columns_.clear();
        bytes_.clear();
        for (std::size_t i = line.firstMatch; i < end; ++i) {
            if (allowing && out_.counted[i - line.firstMatch] == 0) continue;
            const WordMatcher::Match& m = out_.matches[i];
            const std::uint64_t column = walk.To(text + m.offset);
            if (line.bytesKnown) {
                keys.push_back(static_cast<std::uint64_t>(m.word) << 32 | static_cast<std::uint32_t>(columns_.size()));
                columns_.push_back(static_cast<std::uint32_t>(column));
                bytes_.push_back(static_cast<std::uint32_t>(m.offset - line.begin));
            } else {
                keys.push_back(static_cast<std::uint64_t>(m.word) << 32 | static_cast<std::uint32_t>(column));
            }
        }
        std::sort(keys.begin(), keys.end());
        line.firstHit = static_cast<std::uint32_t>(out_.hits.size());
        std::uint32_t lastWord = CompiledCheck::kNoWord;
        for (const std::uint64_t key : keys) {
            const auto word = static_cast<std::uint32_t>(key >> 32);
            const auto low = static_cast<std::uint32_t>(key);
            out_.matchWords.push_back(word);
            out_.matchColumns.push_back(line.bytesKnown ? columns_[low] : low);
            out_.matchBytes.push_back(line.bytesKnown ? bytes_[low] : 0);
            if (word != lastWord) {
                const auto& owners = check_.entriesOfWord[word];
                out_.hits.insert(out_.hits.end(), owners.begin(), owners.end());
                lastWord = word;
            }
        }
        line.firstMatch = static_cast<std::uint32_t>(out_.matchWords.size() - keys.size());
        line.matchCount = static_cast<std::uint32_t>(keys.size());
        const auto first = out_.hits.begin() + line.firstHit;
        std::sort(first, out_.hits.end());
        line.hitCount = static_cast<std::uint32_t>(out_.hits.end() - first);
        // A line whose every occurrence was allowed is not reported.
        if (line.hitCount == 0) out_.lines.pop_back();
    }

    // Whether the line is shown as its bytes stand, all of them held, with
    // offsets that fit the match's record.
    static bool BytesKnown(const PieceHits::Line& line)
    {
        return line.wellFormed && line.headBytes == 0 && line.end - line.begin <= std::numeric_limits<std::uint32_t>::max();
    }

    // Marks which matches in [first, end) of a line count: not those of
    // allowed phrases alone, nor those of words that lie wholly inside an
    // occurrence of an allowed phrase, which are counted for the phrase
    // reaching furthest.
    void MarkCounted(std::size_t first, std::size_t end)
    {
        const auto& matches = out_.matches;
        auto& counted = out_.counted;
        counted.assign(end - first, 1);
        auto& spans = out_.phraseSpans;
        spans.clear();
        for (std::size_t i = first; i < end; ++i) {
            const WordMatcher::Match& m = matches[i];
            const std::uint32_t phrase = check_.phraseOfWord[m.word];
            if (phrase != CompiledCheck::kNoWord) {
                // A phrase found as a variant spans what is written.
                const std::size_t size = m.span != 0 ? m.span : check_.setup.allowed[phrase].size();
                spans.push_back({m.offset, m.offset + size, phrase});
            }
        }
        std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
        std::size_t next = 0;
        std::size_t reach = 0;
        std::uint32_t reachPhrase = CompiledCheck::kNoWord;
        for (std::size_t i = first; i < end; ++i) {
            const WordMatcher::Match& m = matches[i];
            const auto& owners = check_.entriesOfWord[m.word];
            if (owners.empty()) {
                counted[i - first] = 0;
                continue;
            }
            for (; next < spans.size() && spans[next].begin <= m.offset; ++next) {
                if (spans[next].end > reach) {
                    reach = spans[next].end;
                    reachPhrase = spans[next].phrase;
                }
            }
            const std::size_t size = m.span != 0 ? m.span : check_.words[owners.front()].size();
            if (reachPhrase != CompiledCheck::kNoWord && m.offset + size <= reach) {
                counted[i - first] = 0;
                out_.allowed[reachPhrase] += owners.size();
            }
        }
    }

    // The same with variants: each occurrence has a length as written and
    // may be a variant; one that overlaps an occurrence of its word as
    // written is left out, so that nothing is reported twice.
    void CloseWithVariants(PieceHits::Line& line, std::size_t end, bool allowing)
    {
        const char* text = out_.text;
        const char* lineStart = text + line.begin;
        const char* lineEnd = text + line.end;
        auto& occurrences = out_.occurrences;
        occurrences.clear();
        ColumnWalk walk{lineStart, lineEnd, line.wellFormed};
        line.bytesKnown = BytesKnown(line);
        for (std::size_t i = line.firstMatch; i < end; ++i) {
            if (allowing && out_.counted[i - line.firstMatch] == 0) continue;
            const WordMatcher::Match& m = out_.matches[i];
            const char* at = text + m.offset;
            const std::uint64_t column = walk.To(at);
            const std::string_view word = check_.words[check_.entriesOfWord[m.word].front()];
            PieceHits::Occurrence o{m.word, static_cast<std::uint32_t>(column), 0, false,
                                    line.bytesKnown ? static_cast<std::uint32_t>(m.offset - line.begin) : 0};
            if (m.span == 0) {
                // A word looked for as it stands, shown as the line shows it.
                std::uint64_t length = 0;
                CountMendedChars(word.data(), word.data() + word.size(), length, word.data() + word.size());
                o.length = static_cast<std::uint32_t>(length);
            } else {
                o.length = static_cast<std::uint32_t>(CountUtf8Chars(at, at + m.span));
                o.variant = m.span != word.size() || std::memcmp(at, word.data(), m.span) != 0;
            }
            occurrences.push_back(o);
        }
        std::sort(occurrences.begin(), occurrences.end(), [](const auto& a, const auto& b) {
            return a.word != b.word ? a.word < b.word : a.column < b.column;
        });
        const auto overlaps = [](const PieceHits::Occurrence& a, const PieceHits::Occurrence& b) {
            return a.column < b.column + b.length && b.column < a.column + a.length;
        };
        line.firstHit = static_cast<std::uint32_t>(out_.hits.size());
        const std::size_t firstKept = out_.matchWords.size();
        std::uint32_t lastWord = CompiledCheck::kNoWord;
        for (std::size_t i = 0; i < occurrences.size(); ++i) {
            const PieceHits::Occurrence& o = occurrences[i];
            if (o.variant) {
                bool covered = false;
                for (std::size_t j = i; !covered && j-- > 0 && occurrences[j].word == o.word;) {
                    covered = !occurrences[j].variant && overlaps(occurrences[j], o);
                }
                for (std::size_t j = i + 1; !covered && j < occurrences.size() && occurrences[j].word == o.word &&
                                            occurrences[j].column < o.column + o.length;
                     ++j) {
                    covered = !occurrences[j].variant;
                }
                if (covered) continue;
            }
            out_.matchWords.push_back(o.word);
            out_.matchColumns.push_back(o.column);
            out_.matchBytes.push_back(o.byte);
            out_.matchLengths.push_back(o.length);
            out_.matchVariants.push_back(o.variant ? 1 : 0);
            if (o.word != lastWord) {
                const auto& owners = check_.entriesOfWord[o.word];
                out_.hits.insert(out_.hits.end(), owners.begin(), owners.end());
                lastWord = o.word;
            }
        }
        line.firstMatch = static_cast<std::uint32_t>(firstKept);
        line.matchCount = static_cast<std::uint32_t>(out_.matchWords.size() - firstKept);
        const auto first = out_.hits.begin() + line.firstHit;
        std::sort(first, out_.hits.end());
        line.hitCount = static_cast<std::uint32_t>(out_.hits.end() - first);
        // A line whose every occurrence was allowed is not reported.
        if (line.hitCount == 0) out_.lines.pop_back();
    }

    const CompiledCheck& check_;
    const PieceInput& piece_;
    const bool decoded_;
    PieceHits& out_;
    const char* rawCursor_;
    const char* breakFree_;  // the text before it holds no break
    const bool counting_;    // breaks are counted
    std::vector<std::uint32_t> columns_;  // of the line's matches in its order, where bytesKnown
    std::vector<std::uint32_t> bytes_;
    std::size_t counted_ = 0;  // breaks before this offset of the text are in breaks_
    std::uint64_t breaks_ = 0;
    bool open_ = false;
};

}  // namespace

void SearchPiece(const CompiledCheck& check, const PieceInput& piece, Decoder* decoder, PieceHits& out)
{
    out.lines.clear();
    out.hits.clear();
    out.matchWords.clear();
    out.matchColumns.clear();
    out.matchBytes.clear();
    out.matchLengths.clear();
    out.matchVariants.clear();
    out.matches.clear();
    out.breaks = 0;
    if (!check.phraseOfWord.empty()) out.allowed.assign(check.setup.allowed.size(), 0);
    if (decoder != nullptr) {
        std::size_t start = 0;
        if (piece.decodedStart != nullptr) {
            std::swap(out.decoded, *piece.decodedStart);
            start = piece.decodedStartLen;
        }
        out.decoded.Reserve(start + Decoder::RoomFor(piece.size) + WordMatcher::kPadding);
        char* o = out.decoded.data() + start;
        const char* in = piece.data;
        decoder->Decode(in, piece.data + piece.size, o, out.decoded.data() + out.decoded.capacity() - WordMatcher::kPadding,
                        true);
        out.text = out.decoded.data();
        out.textLen = static_cast<std::size_t>(o - out.decoded.data());
    } else {
        out.text = piece.data;
        out.textLen = piece.size;
    }
    std::size_t from = 0;
    if (piece.found != nullptr) {
        out.matches.assign(piece.found->begin(), piece.found->end());
        from = piece.searchedFrom;
    }
    const std::size_t before = out.matches.size();
    FindWords(check, out.text + from, out.text + out.textLen, out.matches);
    for (std::size_t i = before; i < out.matches.size(); ++i) out.matches[i].offset += from;

    LineCollector(check, piece, decoder != nullptr, out).Collect();
}

void SearchLineRange(const CompiledCheck& check, const char* line, std::size_t len, std::size_t from, std::size_t to,
                     std::vector<WordMatcher::Match>& found, std::vector<WordMatcher::Match>& scratch)
{
    if (to <= from) return;
    // A word that starts before `to` ends by here.
    const std::size_t end = std::min(len, to + std::max<std::size_t>(check.longestWord, 1) - 1);
    scratch.clear();
    FindWords(check, line + from, line + end, scratch);
    for (const WordMatcher::Match& m : scratch) {
        if (m.offset + from < to) found.push_back({m.offset + from, m.word, m.span});
    }
}

std::size_t SafeLineEnd(const CompiledCheck& check, std::size_t len)
{
    if (len < check.longestWord) return 0;
    return std::min(len, len - check.longestWord + 1);
}

std::size_t SearchLineSoFar(const CompiledCheck& check, const char* line, std::size_t len, std::size_t from,
                            std::vector<WordMatcher::Match>& found, std::vector<WordMatcher::Match>& scratch)
{
    const std::size_t safe = SafeLineEnd(check, len);
    if (safe <= from) return from;
    SearchLineRange(check, line, len, from, safe, found, scratch);
    return safe;
}

}  // namespace verbalint
