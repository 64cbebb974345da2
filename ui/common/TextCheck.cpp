/*
 * Holds an editable text as UTF-8 paragraphs and keeps the marks a checker finds in each. Edits go
 * through Replace, which makes paragraphs pending; CheckPending checks these in slices and hands
 * the results to SetFound, which drops the ignored places and updates the totals. Marks carry both
 * byte offsets, for cutting the text, and UTF-16 offsets, for an editor. The rest turns a mark's
 * advice into words and rewrites, and saves and loads the text with its ignored places. A checker
 * exists only after SetSetup, and until then paragraphs stay pending.
 */
#include "TextCheck.h"

#include "Checker.h"
#include "ScanError.h"
#include "SettingsFiles.h"
#include "UserSettings.h"
#include "WindowTexts.h"
#include "WordList.h"

#include <algorithm>
#include <utility>

namespace verbalint::window {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. In 中 (E4 B8 AD) only E4 passes.
bool StartsCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The byte after the character that starts at at.
std::size_t NextChar(std::string_view text, std::size_t at)
{
    // Steps off the current byte first, so the loop does not stop where it began. At the end of
    // the text the position stays put.
    if (at < text.size()) ++at;
    while (at < text.size() && !StartsCharacter(text[at])) ++at;
    return at;
}

// The mirror of NextChar: one byte back, then over continuation bytes to the character's first. At
// 0 it stays 0.
std::size_t PreviousChar(std::string_view text, std::size_t at)
{
    if (at > 0) --at;
    while (at > 0 && !StartsCharacter(text[at])) --at;
    return at;
}

// Characters beyond the Basic Multilingual Plane take two UTF-16 units.
std::size_t Units(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Only first bytes count, and one of F0 or more begins a four-byte character, so "A中😀"
        // gives 1 + 1 + 2 = 4.
        if ((b & 0xC0) != 0x80) n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Counts characters, where Units counts UTF-16 units: "A中😀" is 3 here and 4 there.
std::size_t CountChars(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text) n += StartsCharacter(c) ? 1 : 0;
    return n;
}

// Requires at to be inside text and on the first byte of a character.
char32_t CodePointAt(std::string_view text, std::size_t at)
{
    const auto b = static_cast<unsigned char>(text[at]);
    const std::size_t end = NextChar(text, at);
    if (b < 0x80) return b;
    // The first byte gives its low bits and each later byte six more. For 中 (E4 B8 AD): 4, then
    // 0x138, then 0x4E2D.
    char32_t cp = b >= 0xF0 ? (b & 0x07) : b >= 0xE0 ? (b & 0x0F) : (b & 0x1F);
    for (std::size_t i = at + 1; i < end; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return cp;
}

// Blanks and punctuation, which end the phrase offered to 总是允许.
bool EndsPhrase(char32_t c)
{
    // In ASCII, whatever is not a letter or digit ends the phrase. The full-width ranges below
    // likewise leave gaps at FF10-FF19, FF21-FF3A and FF41-FF5A, the full-width digits and
    // letters, so those carry the phrase on.
    if (c < 0x80) return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) ||
           c == 0x00A0 || c == 0xFEFF;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Each of these takes three bytes in UTF-8, so they are compared as strings and stepped over by
// size().
constexpr std::string_view kClauseBreak = "；";
constexpr std::string_view kListBreak = "、";
constexpr std::string_view kComma = "，";
constexpr std::string_view kOpenBracket = "（";
constexpr std::string_view kCloseBracket = "）";

// Splits text at sep where it stands outside brackets and quotes.
std::vector<std::string_view> SplitOutside(std::string_view text, std::string_view sep)
{
    // There is at least one part, even for empty text, so callers may take front(). "甲；乙（丙；丁）"
    // split at ； gives "甲" and "乙（丙；丁）". After a quote that is not closed, the rest stays in one
    // part.
    std::vector<std::string_view> parts;
    int depth = 0;
    bool quoted = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"') {
            quoted = !quoted;
            ++i;
        } else if (StartsWith(text.substr(i), kOpenBracket)) {
            ++depth;
            i += kOpenBracket.size();
        } else if (StartsWith(text.substr(i), kCloseBracket)) {
            // A closing bracket without an opening one is kept from taking the depth below 0,
            // which would stop later splits.
            depth = std::max(depth - 1, 0);
            i += kCloseBracket.size();
        } else if (depth == 0 && !quoted && StartsWith(text.substr(i), sep)) {
            parts.push_back(text.substr(from, i - from));
            i += sep.size();
            from = i;
        } else {
            // Going on by one byte is enough: the separators begin with a first byte of a
            // character, so none can match inside another character.
            ++i;
        }
    }
    parts.push_back(text.substr(from));
    return parts;
}

// The text of the quotes in text, each with what stands before it.
struct Quoted {
    std::string_view before;
    std::string_view text;
};
std::vector<Quoted> QuotesIn(std::string_view text)
{
    std::vector<Quoted> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find('"', from);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos) break;
        // before runs from the start of text, earlier quotes included. Rewrites relies on this to
        // tell the first quote of a clause from later ones.
        out.push_back({text.substr(0, open), text.substr(open + 1, close - open - 1)});
        from = close + 1;
    }
    return out;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A rewrite of text, with its first placeholder (a run of X), or else the
// part starting at noteAt, selected.
Rewrite MakeRewrite(std::string text, std::size_t noteAt = std::string::npos, std::size_t noteSize = 0)
{
    Rewrite r;
    // x is a byte offset and is converted to UTF-16 units; the run itself is ASCII, so its bytes
    // and units are equal in number. "含XX成分" selects 2 units from 1.
    const std::size_t x = text.find('X');
    if (x != std::string::npos) {
        std::size_t end = x;
        while (end < text.size() && text[end] == 'X') ++end;
        r.selectStart = Units(std::string_view(text).substr(0, x));
        r.selectLength = end - x;
    } else if (noteAt != std::string::npos) {
        r.selectStart = Units(std::string_view(text).substr(0, noteAt));
        r.selectLength = Units(std::string_view(text).substr(noteAt, noteSize));
    }
    r.text = std::move(text);
    return r;
}

// Clauses that say what to write rather than offer words.
bool IsInstruction(std::string_view clause)
{
    // Compared with the start of the clause only, so a one-character entry such as 不 takes in each
    // clause that begins with it.
    static constexpr std::string_view kStarts[] = {"写", "有", "如", "属实", "不", "比较", "改写", "经", "注明",
                                                   "须", "列出", "效果类", "服装", "化妆品", "食品", "美白类",
                                                   "清洁控油", "用于", "或"};
    for (std::string_view s : kStarts) {
        if (StartsWith(clause, s)) return true;
    }
    // "服装可写…" says what may be written; "清洁（经检测的可写…）" offers 清洁.
    const std::string_view head = clause.substr(0, clause.find(kOpenBracket));
    // Looks only before the first bracket; without a bracket find gives npos and head is the whole
    // clause.
    return head.find("可写") != std::string_view::npos || head.find("的写") != std::string_view::npos;
}

// One alternative of a clause of words: its notes in brackets dropped,
// but for one that asks for something to be written, which stays as what
// is to be written there.
void AddAlternative(std::string_view alt, std::vector<Rewrite>& out)
{
    // "甲（注明成分，乙）" becomes "甲（成分）": the asking word goes, the note is cut at its comma, and 成分 is
    // remembered as 6 bytes from byte 6, which MakeRewrite turns into 2 units from 2.
    static constexpr std::string_view kAsks[] = {"写明", "注明", "写出", "列出"};
    std::string text;
    std::size_t noteAt = std::string::npos;
    std::size_t noteSize = 0;
    std::size_t i = 0;
    while (i < alt.size()) {
        const std::size_t open = alt.find(kOpenBracket, i);
        text.append(alt.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i));
        if (open == std::string_view::npos) break;
        // The bracket that closes this one, past any inside it.
        std::size_t close = open + kOpenBracket.size();
        for (int depth = 1; close < alt.size(); ) {
            if (StartsWith(alt.substr(close), kOpenBracket)) {
                ++depth;
                close += kOpenBracket.size();
            } else if (StartsWith(alt.substr(close), kCloseBracket)) {
                // Leaves close on the bracket that ends the note, not after it. If none does,
                // close reaches the end and the note is the rest of alt.
                if (--depth == 0) break;
                close += kCloseBracket.size();
            } else {
                ++close;
            }
        }
        std::string_view note = alt.substr(open + kOpenBracket.size(), close - open - kOpenBracket.size());
        for (std::string_view ask : kAsks) {
            // One note at most is kept, as a rewrite has a single selection; once noteAt is set,
            // later notes are dropped like ordinary ones.
            if (!StartsWith(note, ask) || noteAt != std::string::npos) continue;
            note.remove_prefix(ask.size());
            note = note.substr(0, note.find(kComma));
            if (note.empty()) break;
            text += kOpenBracket;
            // Taken after the opening bracket is added, so the selection covers the note without
            // its brackets.
            noteAt = text.size();
            noteSize = note.size();
            text += note;
            text += kCloseBracket;
            break;
        }
        i = close == alt.size() ? close : close + kCloseBracket.size();
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // An alternative made only of dropped notes leaves no text and is not offered, since an empty
    // rewrite stands for deleting the word.
    if (!text.empty()) out.push_back(MakeRewrite(std::move(text), noteAt, noteSize));
}

}  // namespace

// Reads rewrites for word out of the prose of a suggestion. The suggestion is split into clauses,
// and each may give a deletion, a list of words, or quoted phrases. A clause can give both words
// and quotes, so the quotes are looked at after the first choice.
std::vector<Rewrite> Rewrites(std::string_view word, std::string_view suggestion)
{
    std::vector<Rewrite> out;
    for (std::string_view clause : SplitOutside(suggestion, kClauseBreak)) {
        while (StartsWith(clause, " ")) clause.remove_prefix(1);
        if (clause.empty()) continue;
        // "删去"X"…写作…" pairs are examples of the rewrite, not rewrites.
        const bool examples = clause.find("写作") != std::string_view::npos;
        if (StartsWith(clause, "删除") || StartsWith(clause, "删去含")) {
            // An empty rewrite: the word goes and nothing takes its place.
            out.push_back({});
        } else if (StartsWith(clause, "删去\"")) {
            const std::vector<Quoted> quotes = QuotesIn(clause);
            const std::string_view part = quotes.empty() ? std::string_view{} : quotes.front().text;
            // With word 最佳选择 and the clause 删去"最佳", the rewrite is 选择. If the quoted part is the
            // whole word or does not occur in it, the word is deleted as a whole.
            const std::size_t at = word.find(part);
            if (part.empty() || part == word || at == std::string_view::npos) {
                out.push_back({});
            } else {
                std::string rest(word);
                rest.erase(at, part.size());
                out.push_back(MakeRewrite(std::move(rest)));
            }
        } else if (!IsInstruction(clause)) {
            // Words are offered only before the first comma outside brackets and quotes; what
            // follows it is explanation.
            std::string_view words = SplitOutside(clause, kComma).front();
            // A shop's own list may write its rewrite as "改为…" or "改成…".
            for (const std::string_view lead : {std::string_view("改为"), std::string_view("改成")}) {
                // The size test keeps a clause that is nothing but the lead from becoming empty.
                if (StartsWith(words, lead) && words.size() > lead.size()) words.remove_prefix(lead.size());
            }
            for (std::string_view alt : SplitOutside(words, kListBreak)) AddAlternative(alt, out);
        }
        // Templates to fill in, and what 可写 or 改写为 names.
        if (examples) continue;
        const bool rewrites = StartsWith(clause, "改写为");
        for (const Quoted& q : QuotesIn(clause)) {
            // In a 删去 clause the first quote names the part to take out, already used above. Later
            // quotes have a quote mark in before and go on.
            if (q.text.empty() || (StartsWith(clause, "删去\"") && q.before.find('"') == std::string_view::npos)) {
                continue;
            }
            // A quote is offered when it holds a placeholder, when 可写 or 的写 stands directly before
            // it, or when it follows 如 in a clause that starts with 改写为. Other quotes are only
            // mentioned and must not be offered.
            if (q.text.find('X') != std::string_view::npos || EndsWith(q.before, "可写") ||
                EndsWith(q.before, "的写") || (rewrites && q.before.find("如") != std::string_view::npos)) {
                out.push_back(MakeRewrite(std::string(q.text)));
            }
        }
    }
    // Each once, in the order offered.
    std::vector<Rewrite> unique;
    for (Rewrite& r : out) {
        // Compares the text alone, so of two equal rewrites the first stays, with its selection.
        if (std::none_of(unique.begin(), unique.end(), [&](const Rewrite& u) { return u.text == r.text; })) {
            unique.push_back(std::move(r));
        }
    }
    return unique;
}

// Complete only in this source file, so users of the class need not know HintFinder.
struct TextCheck::Hints {
    HintFinder finder;
};

TextCheck::TextCheck()
    : hints_(std::make_unique<Hints>())
{
    // There is at least one paragraph at all times, if only an empty one. pending_ is the number
    // of paragraphs whose pending flag is set, so the two must change together.
    paragraphs_.push_back({});
    pending_ = 1;
}

// Defined after Hints, because deleting what hints_ points to needs the complete type.
TextCheck::~TextCheck() = default;

void TextCheck::SetSetup(CheckSetup setup)
{
    // The text is held as UTF-8, whatever files are read in.
    setup.codePage = "UTF-8";
    setup.encoding = EncodingChoice::kGiven;
    // Built before any member is touched: if the constructor throws, the old checker, catalogue
    // and severities stay together.
    auto checker = std::make_unique<Checker>(setup);
    catalogue_ = checker->catalogue();
    severities_.clear();
    severities_.reserve(catalogue_->size());
    // One severity per catalogue row in the same order, so that an entry index finds it directly
    // while marks are made.
    for (const CatalogueEntry& row : *catalogue_) severities_.push_back(row.advice.severity);
    setup_ = std::move(setup);
    checker_ = std::move(checker);
    // Entry indexes in existing marks belong to the old catalogue, so no mark may outlive the
    // change.
    MarkAllPending();
}

// Puts the whole text up for checking again. Paragraphs already pending are passed over: they hold
// no counted marks and are already in pending_.
void TextCheck::MarkAllPending()
{
    for (Para& p : paragraphs_) {
        if (!p.pending) {
            Count(p.marks, -1);
            p.marks.clear();
            p.found.clear();
            p.pending = true;
            ++pending_;
        }
    }
    nextPending_ = 0;
}

void TextCheck::SetText(std::string_view text)
{
    std::vector<std::string> lines = SplitLines(text);
    // A break at the end stands before an empty last line, as in an editor.
    if (lines.empty() || text.back() == '\n' || text.back() == '\r') lines.emplace_back();
    // Replaces the whole range, which also sets modified_; Load clears it again afterwards.
    Replace(0, paragraphs_.size(), std::move(lines));
}

// Breaks go between paragraphs only, so "a" and "" give "a\n", which SetText reads back as the
// same two.
std::string TextCheck::Text() const
{
    std::string out;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        if (i != 0) out += '\n';
        out += paragraphs_[i].text;
    }
    return out;
}

// The one way paragraphs change. It keeps three things true: counts_ covers just the marks held,
// pending_ equals the number of pending paragraphs, and no pending paragraph lies before
// nextPending_. Positions beyond the end are clamped.
void TextCheck::Replace(std::size_t first, std::size_t removed, std::vector<std::string> paragraphs)
{
    first = std::min(first, paragraphs_.size());
    removed = std::min(removed, paragraphs_.size() - first);
    const auto begin = paragraphs_.begin() + static_cast<std::ptrdiff_t>(first);
    for (auto it = begin; it != begin + static_cast<std::ptrdiff_t>(removed); ++it) {
        // Old paragraphs leave the totals before they are overwritten; a pending one has no marks
        // there, only its place in pending_.
        if (it->pending) {
            --pending_;
        } else {
            Count(it->marks, -1);
        }
    }
    // Paragraphs that stay in place are replaced where they are, so that
    // a keystroke moves nothing.
    const std::size_t kept = std::min(removed, paragraphs.size());
    for (std::size_t i = 0; i < kept; ++i) {
        paragraphs_[first + i] = Para{std::move(paragraphs[i]), {}, {}, true};
    }
    // Three paragraphs replaced by one: the first is overwritten above and the other two are
    // erased here.
    if (removed > kept) {
        paragraphs_.erase(begin + static_cast<std::ptrdiff_t>(kept), begin + static_cast<std::ptrdiff_t>(removed));
    } else if (paragraphs.size() > kept) {
        // Collected first and inserted in one call, so the paragraphs behind them move once, not
        // once per new one.
        std::vector<Para> added;
        added.reserve(paragraphs.size() - kept);
        for (std::size_t i = kept; i < paragraphs.size(); ++i) added.push_back({std::move(paragraphs[i]), {}, {}, true});
        paragraphs_.insert(paragraphs_.begin() + static_cast<std::ptrdiff_t>(first + kept),
                           std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    }
    // The strings have been moved out, but the vector's size is still the number of new
    // paragraphs, and each of them is pending.
    pending_ += paragraphs.size();
    if (paragraphs_.empty()) {
        paragraphs_.push_back({});
        ++pending_;
    }
    nextPending_ = std::min(nextPending_, first);
    modified_ = true;
}

// Checks pending paragraphs until the budget or maxParagraphs is used up and returns their indexes
// in ascending order. Work starts at first, so a caller can have one region done before the rest.
// Without a checker nothing is done.
std::vector<std::size_t> TextCheck::CheckPending(std::chrono::microseconds budget, std::size_t maxParagraphs,
                                                 std::size_t first)
{
    std::vector<std::size_t> done;
    if (!checker_ || pending_ == 0 || maxParagraphs == 0) return done;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    // Pieces of text checked in one call: large enough that a call's own
    // cost does not count, small enough to stay well inside a slice.
    constexpr std::size_t kPieceBytes = 16 << 10;
    constexpr std::size_t kPieceParagraphs = 256;
    std::string piece;
    std::vector<std::size_t> batch;
    std::vector<std::vector<TextMark>> found;
    // From first to the end, then from the first pending paragraph up to
    // first.
    if (first >= paragraphs_.size()) first = nextPending_;
    std::size_t at = first;
    std::size_t end = paragraphs_.size();
    // If nothing before first is pending, one pass is enough. Otherwise, with 100 paragraphs,
    // first 50 and nextPending_ 10, the order is 50 to 99, then 10 to 49.
    bool wrapped = first <= nextPending_;
    for (;;) {
        batch.clear();
        piece.clear();
        // Sizes are tested before a paragraph is added, so a piece may run over by its last one,
        // and a very long paragraph still goes in whole.
        while (batch.size() < kPieceParagraphs && piece.size() < kPieceBytes &&
               done.size() + batch.size() < maxParagraphs) {
            while (at < end && !paragraphs_[at].pending) ++at;
            if (at >= end) {
                if (wrapped) break;
                wrapped = true;
                at = nextPending_;
                end = first;
                continue;
            }
            // Paragraph batch[n - 1] becomes line n of the piece. batch is tested rather than
            // piece, as an empty paragraph adds no bytes but still needs its line.
            if (!batch.empty()) piece += '\n';
            const std::size_t from = piece.size();
            piece += paragraphs_[at].text;
            // A paragraph holds no break; should one come in, it must not
            // move the lines after it.
            for (std::size_t k = from; k < piece.size(); ++k) {
                // One byte for one byte, and only in the copy, so offsets still fit the
                // paragraph's own text.
                if (piece[k] == '\n' || piece[k] == '\r') piece[k] = ' ';
            }
            batch.push_back(at);
            ++at;
        }
        if (batch.empty()) break;
        found.assign(batch.size(), {});
        checker_->CheckBytes(piece, "text", [&](const ScanResult& result) {
            // The line number becomes an index into batch, so one outside it is dropped.
            if (result.lineNumber == 0 || result.lineNumber > batch.size()) return;
            const std::size_t index = static_cast<std::size_t>(result.lineNumber - 1);
            const std::string& text = paragraphs_[batch[index]].text;
            std::vector<TextMark>& marks = found[index];
            // Looked up once per result and given to each of its occurrences in the paragraph.
            std::optional<Hint> hint = hints_->finder.Find(result);
            const std::size_t wordChars = CountChars(result.word);
            // Columns ascend: one walk through the paragraph.
            std::size_t byte = 0;
            std::size_t chars = 0;
            std::size_t units = 0;
            for (std::size_t k = 0; k < result.columns.size(); ++k) {
                const std::size_t column = result.columns[k];
                if (column == 0) continue;
                // Walks to the column, counted from 1, keeping bytes, characters and units in
                // step. For 最佳 in "买最佳" the column is 2: the walk stops at byte 3, unit 1, and the
                // mark is 6 bytes or 2 units long.
                while (chars + 1 < column && byte < text.size()) {
                    units += static_cast<unsigned char>(text[byte]) >= 0xF0 ? 2 : 1;
                    byte = NextChar(text, byte);
                    ++chars;
                }
                // Later columns are larger still, so they would lie beyond the end too.
                if (byte >= text.size()) break;
                // Lengths are given only with variant matching; otherwise an occurrence is as long
                // as the word.
                const std::size_t length = k < result.lengths.size() ? result.lengths[k] : wordChars;
                // This end is local and hides the outer one, which bounds the sweep over
                // paragraphs and must not change here.
                std::size_t end = byte;
                for (std::size_t c = 0; c < length && end < text.size(); ++c) end = NextChar(text, end);
                TextMark mark;
                mark.byteStart = byte;
                mark.byteLength = end - byte;
                mark.start = units;
                mark.length = Units(std::string_view(text).substr(byte, end - byte));
                mark.entryIndex = result.entryIndex;
                mark.severity =
                    result.entryIndex < severities_.size() ? severities_[result.entryIndex] : Severity::Medium;
                mark.variant = k < result.variantAt.size() && result.variantAt[k] != 0;
                if (hint) {
                    mark.hinted = true;
                    mark.hintRule.assign(hint->rule);
                    mark.hintReason = hint->reason;
                }
                marks.push_back(std::move(mark));
            }
        });
        // Goes over the whole batch, not just paragraphs with results, since one with no marks has
        // been checked as well.
        for (std::size_t k = 0; k < batch.size(); ++k) {
            Para& p = paragraphs_[batch[k]];
            p.pending = false;
            --pending_;
            ++checkedCount_;
            SetFound(batch[k], std::move(found[k]));
            done.push_back(batch[k]);
        }
        // The clock is read only after a batch, so each call that finds work gets some done, even
        // with a budget of zero.
        if (pending_ == 0 || done.size() >= maxParagraphs || std::chrono::steady_clock::now() >= deadline) break;
    }
    while (nextPending_ < paragraphs_.size() && !paragraphs_[nextPending_].pending) ++nextPending_;
    // A sweep that wrapped has its later paragraphs first.
    std::sort(done.begin(), done.end());
    return done;
}

// Sets a paragraph's results: found keeps them all, marks only those not ignored. That lets Ignore
// and SetIgnored filter again without a new check, by moving p.found out and passing it back in.
void TextCheck::SetFound(std::size_t i, std::vector<TextMark> found)
{
    Para& p = paragraphs_[i];
    // Results come per entry; the marks are shown by place.
    std::stable_sort(found.begin(), found.end(), [](const TextMark& a, const TextMark& b) {
        // At the same start the longer mark comes first; equal ones keep the order in which they
        // were reported.
        return a.byteStart != b.byteStart ? a.byteStart < b.byteStart : a.byteLength > b.byteLength;
    });
    // The old marks must leave the totals before they are cleared, and the new ones enter once the
    // list is final.
    Count(p.marks, -1);
    p.marks.clear();
    for (const TextMark& m : found) {
        if (!IsIgnored(p.text, m)) p.marks.push_back(m);
    }
    p.found = std::move(found);
    p.drawn = false;
    Count(p.marks, 1);
}

void TextCheck::Count(const std::vector<TextMark>& marks, int sign)
{
    for (const TextMark& m : marks) {
        // The counters are unsigned, so marks may be taken out only if they were added before,
        // with the same severity and hint.
        const auto add = [sign](std::size_t& n) { n = sign > 0 ? n + 1 : n - 1; };
        add(counts_.bySeverity[static_cast<std::size_t>(m.severity)]);
        if (m.hinted) add(counts_.hinted);
        add(counts_.total);
    }
}

// at is in UTF-16 units. Both ends of a mark count, so a caret just behind a word still finds it.
// The pointer holds until the paragraph's marks change.
const TextMark* TextCheck::MarkAt(std::size_t paragraph, std::size_t at) const
{
    if (paragraph >= paragraphs_.size()) return nullptr;
    const TextMark* best = nullptr;
    for (const TextMark& m : paragraphs_[paragraph].marks) {
        if (at >= m.start && at <= m.start + m.length) {
            // Inside one beats touching its end.
            if (best == nullptr || (at < m.start + m.length && at == best->start + best->length)) best = &m;
        }
    }
    return best;
}

// Null before a setup is given or when the index is outside the catalogue; the accessors below
// then return empty text.
const CatalogueEntry* TextCheck::Row(const TextMark& mark) const
{
    return catalogue_ && mark.entryIndex < catalogue_->size() ? &(*catalogue_)[mark.entryIndex] : nullptr;
}

std::string_view TextCheck::Entry(const TextMark& mark) const
{
    const CatalogueEntry* row = Row(mark);
    return row != nullptr ? row->text : std::string_view{};
}

std::string_view TextCheck::Word(const TextMark& mark) const
{
    const CatalogueEntry* row = Row(mark);
    return row != nullptr ? row->word : std::string_view{};
}

std::string_view TextCheck::Category(const TextMark& mark) const
{
    const CatalogueEntry* row = Row(mark);
    return row != nullptr ? row->category : std::string_view{};
}

// Without a row it falls back to the advice for an empty category, so callers have no null to
// handle.
Advice TextCheck::AdviceOf(const TextMark& mark) const
{
    const CatalogueEntry* row = Row(mark);
    return row != nullptr ? row->advice : AdviceFor(std::string_view{});
}

// Everything on one line, with the separator between parts; MarkDetails gives the longer form, a
// line for each part.
std::string TextCheck::MarkSummary(const TextMark& mark) const
{
    const Advice advice = AdviceOf(mark);
    std::string text = "【" + std::string(Word(mark)) + "】";
    if (!Category(mark).empty()) text += std::string(Category(mark)) + kSeparator;
    if (mark.hinted) text += std::string(kHintedCount) + kSeparator;
    text += kRiskLabel;
    text += SeverityLabel(mark.severity);
    text += kSeparator;
    text += kBasisLabel;
    text += advice.basis;
    text += kSeparator;
    text += kSuggestionLabel;
    text += advice.suggestion;
    return text;
}

std::string TextCheck::MarkDetails(const TextMark& mark) const
{
    const Advice advice = AdviceOf(mark);
    std::string text = "【" + std::string(Entry(mark)) + "】\n";
    auto add = [&](const char* label, std::string_view value) {
        // A part the advice leaves empty gets no line, so no label stands alone.
        if (value.empty()) return;
        text += label;
        text += value;
        text += '\n';
    };
    if (mark.hinted) {
        text += HintedLead({mark.hintRule, mark.hintReason});
        text += '\n';
    }
    add(kRiskLabel, SeverityLabel(mark.severity));
    add(kBasisLabel, advice.basis);
    add(kPenaltyLabel, advice.penalty);
    add(kRuleLabel, advice.rule);
    add(kSuggestionLabel, advice.suggestion);
    add(kAllowedLabel, advice.allowedWhen);
    if (mark.variant) add(kVariantLabel, kVariantNote);
    // entryLists may be shorter than the catalogue, and an entry without a list name gets no line.
    if (mark.entryIndex < setup_.entryLists.size() && !setup_.entryLists[mark.entryIndex].empty()) {
        add(kListLabel, ListShownName(setup_.entryLists[mark.entryIndex]));
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::vector<Rewrite> TextCheck::RewritesFor(const TextMark& mark) const
{
    return Rewrites(Word(mark), AdviceOf(mark).suggestion);
}

std::string TextCheck::CountsText() const
{
    // Qualified because the member of the same name hides the free function.
    std::string text = window::CountsText(counts_);
    // Pending paragraphs count as being checked only when there is a checker; before that the text
    // falls through to the plain counts.
    if (pending_ != 0 && checker_) return text.empty() ? kTextChecking : text + kSeparator + kTextChecking;
    return text.empty() ? kTextNoMarks : text;
}

// Names a place by its entry and up to kContext characters on either side within the paragraph,
// not by position, so it is still recognised after edits elsewhere. It steps by whole characters,
// so none is cut.
IgnoredPlace TextCheck::PlaceOf(const std::string& text, const TextMark& mark) const
{
    IgnoredPlace place;
    place.entry = Entry(mark);
    std::size_t from = mark.byteStart;
    for (std::size_t i = 0; i < IgnoredPlace::kContext && from > 0; ++i) from = PreviousChar(text, from);
    place.before = text.substr(from, mark.byteStart - from);
    std::size_t to = mark.byteStart + mark.byteLength;
    for (std::size_t i = 0; i < IgnoredPlace::kContext && to < text.size(); ++i) to = NextChar(text, to);
    place.after = text.substr(mark.byteStart + mark.byteLength, to - mark.byteStart - mark.byteLength);
    return place;
}

bool TextCheck::IsIgnored(const std::string& text, const TextMark& mark) const
{
    // Spares building the strings of a place for each mark when nothing is ignored.
    if (ignored_.empty()) return false;
    const IgnoredPlace place = PlaceOf(text, mark);
    return std::find(ignored_.begin(), ignored_.end(), place) != ignored_.end();
}

// Ignores the mark's place, and so also any other place with the same entry and surroundings,
// although only this paragraph is filtered again at once.
void TextCheck::Ignore(std::size_t paragraph, const TextMark& mark)
{
    if (paragraph >= paragraphs_.size()) return;
    // Copied out first: mark may lie in the very list that SetFound clears below, so it is not
    // used after this.
    IgnoredPlace place = PlaceOf(paragraphs_[paragraph].text, mark);
    if (std::find(ignored_.begin(), ignored_.end(), place) == ignored_.end()) ignored_.push_back(std::move(place));
    modified_ = true;
    Para& p = paragraphs_[paragraph];
    // A pending paragraph needs nothing now, as its check will go through ignored_ anyway.
    if (!p.pending) SetFound(paragraph, std::move(p.found));
}

void TextCheck::SetIgnored(std::vector<IgnoredPlace> ignored)
{
    ignored_ = std::move(ignored);
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        // Filtering starts from found, not marks, so places no longer on the list get their marks
        // back.
        if (!paragraphs_[i].pending) SetFound(i, std::move(paragraphs_[i].found));
    }
}

// The marked word with up to two characters on each side, stopping at blanks and punctuation. In
// "选最佳，手机" the mark 最佳 gives "选最佳": the text starts before 选, and the comma stops the other side.
std::string TextCheck::PhraseAround(std::size_t paragraph, const TextMark& mark) const
{
    if (paragraph >= paragraphs_.size()) return {};
    const std::string& text = paragraphs_[paragraph].text;
    std::size_t from = mark.byteStart;
    for (int i = 0; i < 2 && from > 0; ++i) {
        const std::size_t before = PreviousChar(text, from);
        if (EndsPhrase(CodePointAt(text, before))) break;
        from = before;
    }
    std::size_t to = std::min(mark.byteStart + mark.byteLength, text.size());
    for (int i = 0; i < 2 && to < text.size(); ++i) {
        if (EndsPhrase(CodePointAt(text, to))) break;
        to = NextChar(text, to);
    }
    return text.substr(from, to - from);
}

namespace {

// A field of the ignored places' file: tabs, breaks and backslashes escaped.
void AppendField(std::string& out, std::string_view field)
{
    for (char c : field) {
        switch (c) {
        // The backslash has to be escaped too: a field of a backslash and a t is written with two
        // backslashes, and so reads back as those two characters, not as a tab.
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

std::string ReadField(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        // Any other escaped character stands for itself, which covers the doubled backslash.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

}  // namespace

// One line per place with its three fields between tabs. As fields are escaped, a raw tab or line
// break in the result is a separator.
std::string TextCheck::IgnoredText(const std::vector<IgnoredPlace>& ignored)
{
    std::string out;
    for (const IgnoredPlace& p : ignored) {
        AppendField(out, p.entry);
        out += '\t';
        AppendField(out, p.before);
        out += '\t';
        AppendField(out, p.after);
        out += '\n';
    }
    return out;
}

std::vector<IgnoredPlace> TextCheck::ReadIgnored(std::string_view text)
{
    std::vector<IgnoredPlace> out;
    for (const std::string& line : SplitLines(text)) {
        const std::vector<std::string> fields = SplitByDelimiter(line, "\t");
        if (fields.size() != 3 || fields[0].empty()) continue;  // not one of ours: left out
        // Unescaped only after the split, or a tab inside a field would be taken for a separator.
        out.push_back({ReadField(fields[0]), ReadField(fields[1]), ReadField(fields[2])});
    }
    return out;
}

// Returns an empty string or the first error. The text goes first, and the ignored places are
// written only once that has worked; an empty ignoredPath leaves them out. modified_ is not
// touched here.
std::string TextCheck::Save(const std::string& path, const std::string& ignoredPath) const
{
    if (std::string error = ReplaceFileAtomically(path, FileText()); !error.empty()) return error;
    if (!ignoredPath.empty()) return ReplaceFileAtomically(ignoredPath, IgnoredText(ignored_));
    return {};
}

std::string TextCheck::FileText() const
{
    // The added break ends the last line; ReadTextFile takes one off again, so repeated saving and
    // loading does not add lines.
    return Text() + '\n';
}

std::string TextCheck::ReadTextFile(const std::string& path, std::string& text)
{
    std::string warning;
    std::string read;
    if (std::string error = SettingsPage::ImportList(path, read, &warning); !error.empty()) return error;
    // Bytes that do not decode are an error here, not a warning, and text is left as it was.
    if (!warning.empty()) return kTextNotUtf8 + path + "（" + warning + "）";
    // A text file's last line ends in a break, which Save writes and the
    // editor does not hold.
    if (!read.empty() && read.back() == '\n') read.pop_back();
    text = std::move(read);
    return {};
}

// Both files are read into locals before a member changes, so an error leaves the current text and
// ignored places alone. A file that does not exist counts as empty.
std::string TextCheck::Load(const std::string& path, const std::string& ignoredPath)
{
    std::string text;
    if (FileExists(path)) {
        if (std::string error = ReadTextFile(path, text); !error.empty()) return error;
    }
    std::vector<IgnoredPlace> ignored;
    if (!ignoredPath.empty() && FileExists(ignoredPath)) {
        std::string ignoredText;
        if (std::string error = SettingsPage::ImportList(ignoredPath, ignoredText); !error.empty()) return error;
        ignored = ReadIgnored(ignoredText);
    }
    // Assigned directly, not through SetIgnored, since SetText makes every paragraph pending and
    // the coming check filters them.
    ignored_ = std::move(ignored);
    SetText(text);
    // Has to follow SetText, which sets it through Replace.
    modified_ = false;
    return {};
}

}  // namespace verbalint::window
