/*
 * Builds catalogue rows, made of views and advice, from entry texts. An index of the built-in
 * tables, made on first use and only read after that, is asked first for an entry's advice; the
 * supplement, the entry's category and a generic basis follow in that order. Both factories and
 * both adding methods end in Append, which stores views and copies no entry text, so a text must
 * be static or have gone through Keep before it gets there. Texts common to many rows are kept
 * once in shared_, under keys whose prefix tells their sorts apart.
 */
#include "Catalogue.h"

#include "BuiltInList.h"
#include "ScanResult.h"
#include "Supplement.h"
#include "WordList.h"

#include <unordered_map>

namespace verbalint {
namespace {

constexpr std::string_view kGenericSuggestion = "改写为可查证的具体描述（写明数据、出处和时间），或删除";
constexpr std::string_view kOwnPenalty = "无（自有词表的规定，不是法律条文，不涉及法定罚款）";

Advice FromBasis(const builtin::Basis& basis, std::string_view suggestion, std::string_view allowedWhen)
{
    return Advice{basis.severity, basis.basis, basis.penalty, basis.rule, suggestion, allowedWhen};
}

// The built-in list's rows by entry text, and its categories' bases.
struct Index {
    // Keyed by views of the strings BuiltInEntries returns, so those strings must stay where they
    // are as long as the index lives.
    std::unordered_map<std::string_view, Advice> entries;
    std::unordered_map<std::string_view, const builtin::Basis*> categories;
    // Only categories that occur in a run and have a basis of their own, in the order of their
    // first run.
    std::vector<CategoryAdvice> categoryList;
};

const Index& TheIndex()
{
    // A local static is initialised once even when several threads come here together: the others
    // wait until the index is complete.
    static const Index index = [] {
        Index made;
        for (const builtin::CategoryRow& row : builtin::CategoryRows()) made.categories.emplace(row.category, row.basis);
        const std::vector<std::string>& texts = BuiltInEntries();
        // e counts on across the runs, so BuiltInEntries must list its texts in exactly the order
        // of the runs' rows. After a first run of 3 rows, the second run's first row takes
        // texts[3]; a different order would give entries the advice of others.
        std::size_t e = 0;
        for (const builtin::Run& run : builtin::Runs()) {
            const auto found = made.categories.find(run.category);
            const builtin::Basis& categoryBasis = found != made.categories.end() ? *found->second : builtin::GenericBasis();
            bool seen = false;
            // A category may come in more than one run, but is listed once.
            for (const CategoryAdvice& known : made.categoryList) seen = seen || known.category == run.category;
            if (!seen && found != made.categories.end()) {
                made.categoryList.push_back({found->first, categoryBasis.severity, categoryBasis.basis,
                                             categoryBasis.penalty, categoryBasis.rule});
            }
            for (const builtin::EntryRow& row : run.rows) {
                // A row's own basis goes before its category's.
                const builtin::Basis& basis = row.ownBasis != nullptr ? *row.ownBasis : categoryBasis;
                // If a text comes twice, emplace keeps the first row's advice, but e still moves
                // on, so later rows stay in step.
                made.entries.emplace(texts[e++], FromBasis(basis, row.suggestion, row.allowedWhen));
            }
        }
        return made;
    }();
    return index;
}

std::size_t WordSize(std::string_view entry)
{
    return WordOfEntry(entry).size();
}

}  // namespace

// Goes from the most specific source to the least and returns at the first hit, so there is an
// answer for any text, even one without a category.
Advice AdviceFor(std::string_view entry)
{
    const Index& index = TheIndex();
    if (const auto row = index.entries.find(entry); row != index.entries.end()) return row->second;
    if (const SupplementEntry* supplement = FindSupplementEntry(entry)) return SupplementAdvice(*supplement);
    const std::size_t word = WordSize(entry);
    // For "ab=c" the word takes 2 of 4 bytes and the category starts at byte 3, after the "=".
    // Without a "=" the word is the whole entry, and the test keeps substr from being asked for a
    // position past the end.
    const std::string_view category = word < entry.size() ? entry.substr(word + 1) : std::string_view();
    const auto known = index.categories.find(category);
    return FromBasis(known != index.categories.end() ? *known->second : builtin::GenericBasis(), kGenericSuggestion, {});
}

Advice AdviceOf(const ScanResult& result)
{
    return result.row != nullptr ? result.row->advice : AdviceFor(result.entry);
}

std::span<const CategoryAdvice> BuiltInCategories()
{
    return TheIndex().categoryList;
}

std::shared_ptr<const Catalogue> Catalogue::BuiltIn()
{
    static const std::shared_ptr<const Catalogue> builtIn = [] {
        auto made = std::make_shared<Catalogue>();
        const Index& index = TheIndex();
        made->rows_.reserve(kBuiltInEntryCount);
        // The list's own strings live as long as the program: no copy.
        for (const std::string& entry : BuiltInEntries()) {
            // The index was built from these same strings, so at() finds each of them.
            made->Append(entry, WordSize(entry), {}, index.entries.at(entry), {});
        }
        return std::shared_ptr<const Catalogue>(std::move(made));
    }();
    return builtIn;
}

std::shared_ptr<const Catalogue> Catalogue::FromEntries(const std::vector<std::string>& entries,
                                                        const std::vector<std::string>& lists)
{
    auto made = std::make_shared<Catalogue>();
    made->rows_.reserve(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        // lists may be shorter than entries: an entry past its end gets an empty list name, which
        // stands for the built-in list.
        made->AddListed(entries[e], e < lists.size() ? std::string_view(lists[e]) : std::string_view());
    }
    return made;
}

// Compares row by row, so the same entries in another order count as different. The hint rules are
// left out, since Append derives them from word and category.
bool Catalogue::SameAs(const Catalogue& other) const
{
    if (&other == this) return true;
    if (other.size() != size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        const CatalogueEntry& a = rows_[i];
        const CatalogueEntry& b = other.rows_[i];
        if (a.text != b.text || a.list != b.list || a.advice.severity != b.advice.severity ||
            a.advice.basis != b.advice.basis || a.advice.penalty != b.advice.penalty || a.advice.rule != b.advice.rule ||
            a.advice.suggestion != b.advice.suggestion || a.advice.allowedWhen != b.advice.allowedWhen ||
            a.own.severity != b.own.severity || a.own.suggestion != b.own.suggestion) {
            return false;
        }
    }
    return true;
}

// lastIsMine_ is not copied and stays false, so the copy's first short text opens a new chunk.
// Otherwise both catalogues would append to the same string and could together outgrow its
// reserved room.
Catalogue::Catalogue(const Catalogue& other)
    : rows_(other.rows_)
    , texts_(other.texts_)
    , shared_(other.shared_)
{
}

std::string_view Catalogue::Keep(std::string text)
{
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    // Texts over 16 KiB, a quarter of a chunk, go their own way, so that they don't leave a large
    // part of a chunk unused.
    if (text.size() > kChunk / 4) {
        // A long text has a chunk of its own, which is never appended to.
        auto kept = std::make_shared<std::string>(std::move(text));
        const std::string_view view = *kept;
        // The long text goes in before the open chunk, so that texts_.back() is still the one
        // being filled. When no chunk is open it goes last, and lastIsMine_ stays false so that
        // nothing is appended to it.
        texts_.insert(lastIsMine_ ? texts_.end() - 1 : texts_.end(), std::move(kept));
        return view;
    }
    // lastIsMine_ is tested first because texts_ may be empty. A text must fit whole: with 10
    // bytes left, one of 12 bytes opens a new chunk and the 10 stay unused.
    if (!lastIsMine_ || texts_.back()->capacity() - texts_.back()->size() < text.size()) {
        texts_.push_back(std::make_shared<std::string>());
        texts_.back()->reserve(kChunk);
        lastIsMine_ = true;
    }
    std::string& chunk = *texts_.back();
    const std::size_t at = chunk.size();
    // The room was checked above, so this does not reallocate, and views given out earlier stay
    // valid.
    chunk += text;
    return std::string_view(chunk).substr(at, text.size());
}

// The caller says where the word ends, and the byte after it is taken for the "=" and skipped. The
// views in advice and own must live as long as the rows, like text.
void Catalogue::Append(std::string_view text, std::size_t wordSize, std::string_view list, const Advice& advice,
                       const OwnEntryLine& own)
{
    CatalogueEntry row;
    row.text = text;
    row.word = text.substr(0, wordSize);
    row.category = wordSize < text.size() ? text.substr(wordSize + 1) : std::string_view();
    if (!list.empty()) {
        // The prefix keeps a list name apart from the basis ("b:") and the category rule ("r:")
        // stored in the same map, which may be made from the same name.
        const auto [it, added] = shared_.try_emplace("l:" + std::string(list));
        if (added) it->second = Keep(std::string(list));
        row.list = it->second;
    }
    row.advice = advice;
    row.own = own;
    row.hintRules = hints::RulesFor(row.word, row.category);
    rows_.push_back(std::move(row));
}

void Catalogue::AddListed(std::string_view entry, std::string_view list)
{
    // Kept before anything else, because the row must view the catalogue's copy and not the
    // caller's string.
    const std::string_view text = Keep(std::string(entry));
    Append(text, WordSize(text), list, AdviceFor(text), {});
}

void Catalogue::AddOwn(std::string_view word, std::string_view category, std::string_view list,
                       std::optional<Severity> severity, std::string_view suggestion)
{
    std::string entry(word);
    entry += '=';
    entry += category;
    const std::string_view text = Keep(std::move(entry));
    OwnEntryLine line;
    // The line's own values are recorded whichever advice is chosen below, so a row can carry a
    // risk here that its advice does not follow.
    line.severity = severity;
    if (!suggestion.empty()) line.suggestion = Keep(std::string(suggestion));

    const Index& index = TheIndex();
    Advice advice;
    if (const auto row = index.entries.find(text); row != index.entries.end()) {
        // The entry of a list that has its own advice keeps it.
        advice = row->second;
    } else if (const SupplementEntry* supplement = FindSupplementEntry(text)) {
        advice = SupplementAdvice(*supplement);
    } else {
        if (const auto known = index.categories.find(category); known != index.categories.end()) {
            // A category of the built-in list keeps that category's law.
            advice = FromBasis(*known->second, kGenericSuggestion, {});
        } else {
            advice.severity = Severity::Medium;
            // 依据：自有词表（list）
            const auto [basis, newBasis] = shared_.try_emplace("b:" + std::string(list));
            // Only the first entry of a list builds this text; later ones share the view. The rule
            // below is shared in the same way by category.
            if (newBasis) {
                basis->second = Keep("\xE8\x87\xAA\xE6\x9C\x89\xE8\xAF\x8D\xE8\xA1\xA8\xEF\xBC\x88" + std::string(list) +
                                     "\xEF\xBC\x89");
            }
            advice.basis = basis->second;
            advice.penalty = kOwnPenalty;
            // 列入自有词表的词语（类别：…）
            const auto [rule, newRule] = shared_.try_emplace("r:" + std::string(category));
            if (newRule) {
                rule->second = Keep(
                    "\xE5\x88\x97\xE5\x85\xA5\xE8\x87\xAA\xE6\x9C\x89\xE8\xAF\x8D\xE8\xA1\xA8\xE7\x9A\x84\xE8\xAF\x8D"
                    "\xE8\xAF\xAD" +
                    (category.empty() ? std::string()
                                      : "\xEF\xBC\x88\xE7\xB1\xBB\xE5\x88\xAB\xEF\xBC\x9A" + std::string(category) +
                                            "\xEF\xBC\x89") +
                    "\xE3\x80\x82");
            }
            advice.rule = rule->second;
            advice.suggestion = kGenericSuggestion;
        }
        // The line's risk and suggestion override the category's or the default ones, but not the
        // advice of a built-in or supplement entry, which the branches above have settled.
        if (severity) advice.severity = *severity;
        if (!line.suggestion.empty()) advice.suggestion = line.suggestion;
    }
    // Passes the caller's word length instead of searching for "=", so the word ends where the
    // caller said even if it contains a "=" itself.
    Append(text, word.size(), list, advice, line);
}

}  // namespace verbalint
