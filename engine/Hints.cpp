// Applies the hint rules of HintRules.cpp to the occurrences of a result's
// word in its line. A result is hinted only when every occurrence fits some
// rule; the hint names the rule that fits the first one.
#include "HintRules.h"
#include "Catalogue.h"
#include "Columns.h"
#include "Knowledge.h"
#include "ScanResult.h"
#include "platform/WordBreaks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <atomic>
#include <charconv>
#include <unordered_map>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verbalint {

using hints::Rule;
using hints::Test;

namespace {

// Characters looked at on each side of a word for dates.
constexpr std::size_t kNearChars = 12;
// Characters the segmenter sees on each side of a word: enough for the words
// that hold its first and last characters, few enough to keep it quick.
constexpr std::size_t kSegmentChars = 6;
// How many segmenter answers a finder keeps before it starts afresh.
constexpr std::size_t kSegmentedLimit = 8192;
// How many list items a negation may reach through: 不含A、B、C、word.
constexpr int kListDepth = 4;
// The longest list item, in characters.
constexpr std::size_t kItemChars = 8;

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The byte offset count characters before at (or 0).
std::size_t CharsBack(std::string_view text, std::size_t at, std::size_t count)
{
    for (; count > 0 && at > 0; --count) {
        --at;
        while (at > 0 && IsContinuation(text[at])) --at;
    }
    return at;
}

// The byte offset count characters after at (or text.size()).
std::size_t CharsForward(std::string_view text, std::size_t at, std::size_t count)
{
    for (; count > 0 && at < text.size(); --count) {
        ++at;
        while (at < text.size() && IsContinuation(text[at])) ++at;
    }
    return at;
}

bool Holds(std::span<const std::string_view> list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The texts of a list by the two bytes at one end of each, longest first
// among those that share them, so that a look-up compares only the few
// that may fit: Chinese characters share few lead bytes, so that those two
// bytes tell most items apart. Texts of one byte are kept aside.
class AffixIndex {
public:
    AffixIndex(std::span<const std::string_view> list, bool atEnd)
        : atEnd_(atEnd)
    {
        for (const std::string_view item : list) {
            if (item.empty()) continue;
            if (item.size() == 1) {
                bytes_.push_back(item.front());
            } else {
                items_.push_back({KeyOf(item), item});
            }
        }
        std::sort(items_.begin(), items_.end(), [](const Keyed& a, const Keyed& b) {
            return a.key != b.key ? a.key < b.key : a.text.size() > b.text.size();
        });
    }

    // The longest text of the list at text's start (or end); empty when none is.
    std::string_view Longest(std::string_view text) const
    {
        if (text.empty()) return {};
        if (text.size() >= 2) {
            const std::uint16_t key = KeyOf(text);
            auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                       [](const Keyed& a, std::uint16_t k) { return a.key < k; });
            for (; it != items_.end() && it->key == key; ++it) {
                if (atEnd_ ? text.ends_with(it->text) : text.starts_with(it->text)) return it->text;
            }
        }
        const char edge = atEnd_ ? text.back() : text.front();
        if (std::find(bytes_.begin(), bytes_.end(), edge) != bytes_.end()) return atEnd_ ? text.substr(text.size() - 1) : text.substr(0, 1);
        return {};
    }

private:
    struct Keyed {
        std::uint16_t key;
        std::string_view text;
    };
    std::uint16_t KeyOf(std::string_view text) const
    {
        const auto a = static_cast<unsigned char>(atEnd_ ? text[text.size() - 2] : text[0]);
        const auto b = static_cast<unsigned char>(atEnd_ ? text[text.size() - 1] : text[1]);
        return static_cast<std::uint16_t>(a << 8 | b);
    }

    bool atEnd_;
    std::vector<Keyed> items_;  // by key, longest first for each
    std::vector<char> bytes_;   // the texts of one byte
};

// The index of a list (one of the rules' own, which live as long as the
// program), made once for the process. Looking one up takes no lock: the
// slots are filled in order and each is published whole, so a reader sees
// either nothing or a finished index. The rules hold far fewer lists than
// there are slots; those past them are looked up under the lock.
const AffixIndex& IndexOf(std::span<const std::string_view> list, bool atEnd)
{
    struct Known {
        const std::string_view* data;
        std::size_t size;
        bool atEnd;
        std::unique_ptr<const AffixIndex> index;
    };
    static constexpr std::size_t kSlots = 256;
    static std::mutex adding;
    static std::vector<Known> made = [] {
        std::vector<Known> v;
        v.reserve(kSlots);
        return v;
    }();
    static std::atomic<std::size_t> published{0};
    const auto find = [&](std::size_t count) -> const AffixIndex* {
        for (std::size_t i = 0; i < count; ++i) {
            const Known& k = made[i];
            if (k.data == list.data() && k.size == list.size() && k.atEnd == atEnd) return k.index.get();
        }
        return nullptr;
    };
    if (const AffixIndex* index = find(published.load(std::memory_order_acquire))) return *index;
    std::lock_guard<std::mutex> lock(adding);
    const std::size_t count = published.load(std::memory_order_relaxed);
    if (const AffixIndex* index = find(count)) return *index;
    if (count == kSlots) {
        // Past the slots, looked up under the lock.
        static std::vector<Known> more;
        for (const Known& k : more) {
            if (k.data == list.data() && k.size == list.size() && k.atEnd == atEnd) return *k.index;
        }
        more.push_back({list.data(), list.size(), atEnd, std::make_unique<const AffixIndex>(list, atEnd)});
        return *more.back().index;
    }
    made.push_back({list.data(), list.size(), atEnd, std::make_unique<const AffixIndex>(list, atEnd)});
    published.store(count + 1, std::memory_order_release);
    return *made.back().index;
}

// The longest text of list that text starts with; empty when none does.
std::string_view LongestPrefix(std::span<const std::string_view> list, std::string_view text)
{
    return IndexOf(list, false).Longest(text);
}

std::string_view LongestSuffix(std::span<const std::string_view> list, std::string_view text)
{
    return IndexOf(list, true).Longest(text);
}

// True when text states a year, a month or a season: 2024年, 24年, 3月,
// 2025款, 春季...
bool StatesTime(std::string_view text)
{
    for (std::string_view season : hints::Seasons()) {
        if (text.find(season) != std::string_view::npos) return true;
    }
    for (std::size_t i = 0; i < text.size();) {
        if (!IsAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && IsAsciiDigit(text[j])) ++j;
        const std::size_t digits = j - i;
        const std::string_view after = text.substr(j);
        if ((digits == 2 || digits == 4) && after.starts_with("年")) return true;
        if (digits <= 2 && after.starts_with("月")) return true;
        if (digits == 4 && text[i] == '2' && text[i + 1] == '0') return true;  // 2025款, 2025新款
        i = j;
    }
    return false;
}

// Where a negation starts that governs the text right after before: the
// negation itself ends before, or a list of items does, each ended by a
// separator, with the negation before its first item.
std::size_t NegationStart(std::string_view before, std::span<const std::string_view> negations, int depth)
{
    const std::string_view negation = LongestSuffix(negations, before);
    if (!negation.empty()) return before.size() - negation.size();
    if (depth == 0) return std::string_view::npos;
    const std::string_view separator = LongestSuffix(hints::ListSeparators(), before);
    if (separator.empty()) return std::string_view::npos;
    const std::string_view items = before.substr(0, before.size() - separator.size());
    std::size_t at = items.size();
    for (std::size_t k = 0; k < kItemChars && at > 0; ++k) {
        at = CharsBack(items, at, 1);
        const auto lead = static_cast<unsigned char>(items[at]);
        // An item is a run of letters, digits and Chinese characters.
        if (lead < 0x80 && !std::isalnum(lead)) return std::string_view::npos;
        if (items.substr(at).starts_with("，") || items.substr(at).starts_with("。") ||
            items.substr(at).starts_with("；")) {
            return std::string_view::npos;
        }
        const std::size_t found = NegationStart(items.substr(0, at), negations, depth - 1);
        if (found != std::string_view::npos) return found;
    }
    return std::string_view::npos;
}

// The length of a number with a unit of measure at the start of text, after
// at most two connectors such as 可达 or ：; 0 when there is none.
std::size_t NumberWithUnit(std::string_view text)
{
    std::size_t at = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string_view connector = LongestPrefix(hints::LimitConnectors(), text.substr(at));
        if (connector.empty()) break;
        at += connector.size();
    }
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::size_t digitsFrom = at;
    while (at < text.size() && (IsAsciiDigit(text[at]) || (text[at] == '.' && at > digitsFrom))) ++at;
    if (at == digitsFrom || !IsAsciiDigit(text[at - 1])) return 0;
    if (at < text.size() && text[at] == ' ') ++at;
    const std::string_view unit = LongestPrefix(hints::Units(), text.substr(at));
    return unit.empty() ? 0 : at + unit.size();
}

bool IsWideWord(std::string_view word)
{
    if (word.empty()) return false;
    std::size_t chars = 0;
    for (char c : word) {
        if (static_cast<unsigned char>(c) < 0x80) return false;
        if (!IsContinuation(c)) ++chars;
    }
    return chars >= 2;
}

std::string FormatReason(std::string_view pattern, std::string_view matched, std::string_view word)
{
    std::string out;
    out.reserve(pattern.size() + matched.size() + word.size());
    for (std::size_t i = 0;;) {
        const std::size_t mark = pattern.find('%', i);
        if (mark == std::string_view::npos || mark + 1 == pattern.size()) {
            out += pattern.substr(i);
            return out;
        }
        out += pattern.substr(i, mark - i);
        const char what = pattern[mark + 1];
        if (what == 's' || what == 'w') {
            out += what == 's' ? matched : word;
            i = mark + 2;
        } else {
            out += '%';
            i = mark + 1;
        }
    }
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

struct HintFinder::State {
    std::unique_ptr<platform::WordBreaks> breaks;  // opened when first needed
    std::vector<std::size_t> boundaries;
    // The rules that can apply to an entry, by its index in the list, with
    // the entry they were worked out for: most entries have none, and their
    // results are then settled without reading the line.
    struct EntryRules {
        std::string entry;
        bool known = false;
        std::vector<const Rule*> rules;
    };
    std::vector<EntryRules> rulesFor;
    // What the segmenter said about a word in its surroundings (the text
    // around it and where it starts there): the words it straddles, if any.
    std::unordered_map<std::string, std::optional<std::pair<std::size_t, std::size_t>>, TextHash, std::equal_to<>>
        segmented;
    std::string key;  // reused for each look-up in segmented

    const std::vector<const Rule*>& RulesFor(const ScanResult& result);

    // The text a rule matched around the word at [begin, end) of line, or
    // nothing when the rule does not fit there.
    std::optional<std::string_view> Match(const Rule& rule, std::string_view line, std::size_t begin,
                                          std::size_t end);

private:
    std::optional<std::string_view> CrossesBoundary(std::string_view line, std::size_t begin, std::size_t end);
};

std::optional<std::string_view> HintFinder::State::Match(const Rule& rule, std::string_view line,
                                                         std::size_t begin, std::size_t end)
{
    const std::string_view before = line.substr(0, begin);
    const std::string_view after = line.substr(end);
    const auto span = [&](std::size_t from, std::size_t to) { return line.substr(from, to - from); };

    switch (rule.test) {
    case Test::Follows: {
        const std::string_view next = LongestPrefix(rule.context, after);
        if (next.empty()) return std::nullopt;
        return span(begin, end + next.size());
    }
    case Test::Precedes: {
        const std::string_view previous = LongestSuffix(rule.context, before);
        if (previous.empty()) return std::nullopt;
        return span(begin - previous.size(), end);
    }
    case Test::DatedRelease: {
        const std::string_view next = LongestPrefix(rule.context, after);
        if (next.empty()) return std::nullopt;
        const std::size_t from = CharsBack(line, begin, kNearChars);
        const std::size_t to = CharsForward(line, end, kNearChars);
        if (!StatesTime(span(from, to))) return std::nullopt;
        return span(begin, end + next.size());
    }
    case Test::RatedLimit: {
        const std::string_view next = LongestPrefix(rule.context, after);
        if (!next.empty()) return span(begin, end + next.size());
        const std::size_t length = NumberWithUnit(after);
        if (length == 0) return std::nullopt;
        return span(begin, end + length);
    }
    case Test::Composition: {
        std::string_view rest = after;
        if (rest.starts_with(" ")) rest.remove_prefix(1);
        const std::string_view next = LongestPrefix(hints::Materials(), rest);
        if (!next.empty()) return span(begin, end + (after.size() - rest.size()) + next.size());
        std::string_view head = before;
        for (std::string_view filler : {"含量", "：", ":", " "}) {
            if (head.ends_with(filler)) head.remove_suffix(filler.size());
        }
        const std::string_view previous = LongestSuffix(hints::Materials(), head);
        if (previous.empty()) return std::nullopt;
        return span(head.size() - previous.size(), end);
    }
    case Test::Negated: {
        const std::size_t from = CharsBack(line, begin, kNearChars + kItemChars);
        const std::size_t start = NegationStart(span(from, begin), rule.context, kListDepth);
        if (start == std::string_view::npos) return std::nullopt;
        return span(from + start, end);
    }
    case Test::Boundary:
        return CrossesBoundary(line, begin, end);
    case Test::Enumeration: {
        // The item opens its clause: 销量第一，第二件半价 is no list.
        bool opens = before.empty();
        for (const std::string_view mark : {"，", "。", "；", "：", "、", "！", "？", ",", ";", ":", " ", "（", "("}) {
            opens = opens || before.ends_with(mark);
        }
        if (!opens) return std::nullopt;
        const std::string_view next = LongestPrefix(rule.context, after);
        if (next.empty() || after.find("\xE7\xAC\xAC\xE4\xBA\x8C", next.size()) == std::string_view::npos) {  // 第二
            return std::nullopt;
        }
        return span(begin, end + next.size());
    }
    }
    return std::nullopt;
}

std::optional<std::string_view> HintFinder::State::CrossesBoundary(std::string_view line, std::size_t begin,
                                                                   std::size_t end)
{
    if (!IsWideWord(line.substr(begin, end - begin))) return std::nullopt;
    // A few characters either side are enough for the segmenter to see the
    // words that hold the word's ends, however long the line.
    const std::size_t from = CharsBack(line, begin, kSegmentChars);
    const std::size_t to = CharsForward(line, end, kSegmentChars);
    const std::size_t start = begin - from;
    const std::size_t stop = end - from;
    // Listings repeat their boilerplate: the same text around the same word
    // is segmented once.
    key.assign(line.substr(from, to - from));
    key += '\0';
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, start);
    key.append(digits, written.ptr);
    if (const auto known = segmented.find(std::string_view(key)); known != segmented.end()) {
        if (!known->second) return std::nullopt;
        return line.substr(from + known->second->first, known->second->second - known->second->first);
    }
    if (segmented.size() >= kSegmentedLimit) segmented.clear();
    std::optional<std::pair<std::size_t, std::size_t>>& answer = segmented[key];

    if (breaks == nullptr) breaks = platform::OpenWordBreaks();
    if (!breaks->Find(line.substr(from, to - from), boundaries)) return std::nullopt;
    const auto isBoundary = [&](std::size_t at) {
        return std::binary_search(boundaries.begin(), boundaries.end(), at);
    };
    if (isBoundary(start) || isBoundary(stop)) return std::nullopt;
    const auto inside = std::upper_bound(boundaries.begin(), boundaries.end(), start);
    if (inside == boundaries.end() || *inside >= stop) return std::nullopt;
    // The words the word straddles, from the start of the first to the end
    // of the last.
    const auto first = std::lower_bound(boundaries.begin(), boundaries.end(), start);
    const std::size_t wordsFrom = first == boundaries.begin() ? 0 : *(first - 1);
    const auto last = std::upper_bound(boundaries.begin(), boundaries.end(), stop);
    const std::size_t wordsTo = last == boundaries.end() ? to - from : *last;
    answer = std::pair(wordsFrom, wordsTo);
    return line.substr(from + wordsFrom, wordsTo - wordsFrom);
}

}  // namespace verbalint

namespace verbalint::hints {

std::vector<const Rule*> RulesFor(std::string_view word, std::string_view category)
{
    // The rules by the words they name, and those that name none: an entry
    // is then matched with a look-up rather than with every rule's words,
    // which counts for a list of a million words.
    struct Index {
        std::unordered_map<std::string_view, std::vector<std::size_t>> byWord;
        std::vector<std::size_t> anyWord;
    };
    static const Index index = [] {
        Index made;
        const std::span<const Rule> rules = Rules();
        for (std::size_t r = 0; r < rules.size(); ++r) {
            if (rules[r].words.empty()) {
                made.anyWord.push_back(r);
            } else {
                for (const std::string_view w : rules[r].words) {
                    std::vector<std::size_t>& list = made.byWord[w];
                    if (list.empty() || list.back() != r) list.push_back(r);
                }
            }
        }
        return made;
    }();
    const std::span<const Rule> rules = Rules();
    const auto named = index.byWord.find(word);
    std::vector<const Rule*> found;
    const auto consider = [&](std::size_t r) {
        const Rule& rule = rules[r];
        if (!rule.categories.empty() && !Holds(rule.categories, category)) return;
        if (rule.test == Test::Boundary && !IsWideWord(word)) return;
        found.push_back(&rule);
    };
    // Both lists ascend: merged, the rules keep their order.
    std::size_t a = 0;
    std::size_t n = 0;
    const std::vector<std::size_t> none;
    const std::vector<std::size_t>& byWord = named != index.byWord.end() ? named->second : none;
    while (a < index.anyWord.size() || n < byWord.size()) {
        if (n == byWord.size() || (a < index.anyWord.size() && index.anyWord[a] < byWord[n])) {
            consider(index.anyWord[a++]);
        } else {
            consider(byWord[n++]);
        }
    }
    return found;
}

}  // namespace verbalint::hints

namespace verbalint {

const std::vector<const Rule*>& HintFinder::State::RulesFor(const ScanResult& result)
{
    // The catalogue has them for every entry of a check.
    if (result.row != nullptr) return result.row->hintRules;
    if (result.entryIndex >= rulesFor.size()) rulesFor.resize(result.entryIndex + 1);
    EntryRules& known = rulesFor[result.entryIndex];
    if (known.known && known.entry == result.entry) return known.rules;
    known.entry.assign(result.entry);
    known.known = true;
    known.rules = hints::RulesFor(result.word, result.category);
    return known.rules;
}

HintFinder::HintFinder()
    : state_(std::make_unique<State>())
{
}

HintFinder::~HintFinder() = default;
HintFinder::HintFinder(HintFinder&&) noexcept = default;
HintFinder& HintFinder::operator=(HintFinder&&) noexcept = default;

std::optional<Hint> HintFinder::Find(const ScanResult& result)
{
    const std::string_view word = result.word;
    const std::string_view line = result.line;
    if (word.empty() || state_ == nullptr) return std::nullopt;

    const std::vector<const Rule*>& rules = state_->RulesFor(result);
    if (rules.empty()) return std::nullopt;
    std::optional<Hint> hint;
    // Every occurrence, overlapping ones included, must fit some rule.
    const auto fitsAt = [&](std::size_t at) {
        for (const Rule* rule : rules) {
            const std::optional<std::string_view> matched = state_->Match(*rule, line, at, at + word.size());
            if (!matched) continue;
            if (!hint) hint = Hint{rule->id, FormatReason(rule->reason, *matched, word)};
            return true;
        }
        return false;
    };
    if (result.columns.empty()) {
        for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
            if (!fitsAt(at)) return std::nullopt;
        }
        return hint;
    }
    // The result says where its occurrences are, in characters: counting the
    // line's characters up to them is cheaper than searching it again.
    // Where the check handed the occurrences' bytes along, the line is not
    // walked at all.
    const bool bytesKnown = result.columnBytes.size() == result.columns.size();
    ColumnSeeker seeker(line);
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        const std::size_t at = bytesKnown ? std::min<std::size_t>(result.columnBytes[i], line.size())
                                          : seeker.ByteOf(result.columns[i] - 1);
        // An occurrence written otherwise than the word is not one these
        // rules know how to read. One the check found as it stands, where
        // it said where, is the word.
        const bool asWord = bytesKnown && result.lengths.empty();
        if (!asWord && !line.substr(at).starts_with(word)) return std::nullopt;
        if (!fitsAt(at)) return std::nullopt;
    }
    return hint;
}

}  // namespace verbalint
