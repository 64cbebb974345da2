/*
 * Joins the built-in word list with the advice tables into one index, built at the first lookup
 * and only read afterwards. A lookup splits the entry into word and category, takes the category's
 * basis or a generic one, and then lets the entry's own row refine it. The results are views, so
 * nothing is copied but pointers and lengths.
 */
#include "Knowledge.h"

#include "AdviceTable.h"
#include "WordList.h"

#include <unordered_map>
#include <vector>

namespace verbalint {
namespace {

// Stands in for an entry that has no row of its own.
constexpr std::string_view kGenericSuggestion = "改写为可查证的具体描述（写明数据、出处和时间），或删除";

// The keys are views into the built-in entries and the category rows, so those texts must outlive
// the index.
struct Index {
    // Built-in entry text ("word=category") to its row.
    std::unordered_map<std::string_view, const advice::EntryRow*> entries;
    std::unordered_map<std::string_view, const advice::Basis*> categories;
    std::vector<CategoryAdvice> categoryList;
};

const Index& TheIndex()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const Index index = [] {
        Index made;
        for (const advice::CategoryRow& row : advice::CategoryRows()) {
            made.categories.emplace(row.category, row.basis);
        }
        // The rows follow the list's order; a word is matched by its text so
        // that a row out of place is still found.
        const auto rows = advice::EntryRows();
        for (const std::string& entry : BuiltInEntries()) {
            const std::string_view word = WordOfEntry(entry);
            for (const advice::EntryRow& row : rows) {
                if (row.word == word) {
                    // emplace keeps the first row stored under a key, so a repeated entry text
                    // changes nothing.
                    made.entries.emplace(entry, &row);
                    break;
                }
            }
            // The + 1 steps over the separator: a 6-byte word in a 13-byte entry leaves the
            // category from byte 7 on. An entry that is all word gets an empty category.
            const std::string_view category =
                word.size() < entry.size() ? std::string_view(entry).substr(word.size() + 1) : std::string_view();
            bool seen = false;
            for (const CategoryAdvice& known : made.categoryList) seen = seen || known.category == category;
            const auto found = made.categories.find(category);
            // A category is listed once, at its first occurrence, and only if it has a basis.
            if (!seen && found != made.categories.end()) {
                const advice::Basis& basis = *found->second;
                made.categoryList.push_back({category, basis.severity, basis.basis, basis.penalty, basis.rule});
            }
        }
        return made;
    }();
    return index;
}

Advice FromBasis(const advice::Basis& basis, std::string_view suggestion, std::string_view allowedWhen)
{
    return Advice{basis.severity, basis.basis, basis.penalty, basis.rule, suggestion, allowedWhen};
}

}  // namespace

std::string_view SeverityName(Severity severity)
{
    switch (severity) {
    case Severity::Critical: return "critical";
    case Severity::High: return "high";
    // Medium shares the return after the switch, which also gives any value outside the enum a
    // result.
    case Severity::Medium: break;
    }
    return "medium";
}

std::string_view SeverityLabel(Severity severity)
{
    switch (severity) {
    case Severity::Critical: return "\xE4\xB8\xA5\xE9\x87\x8D";  // 严重
    case Severity::High: return "\xE9\xAB\x98";                // 高
    case Severity::Medium: break;
    }
    return "\xE4\xB8\xAD";  // 中
}

Advice AdviceFor(std::string_view entry)
{
    const Index& index = TheIndex();
    const std::string_view word = WordOfEntry(entry);
    const std::string_view category = word.size() < entry.size() ? entry.substr(word.size() + 1) : std::string_view();
    const auto category_it = index.categories.find(category);
    const advice::Basis& categoryBasis =
        category_it != index.categories.end() ? *category_it->second : advice::GenericBasis();

    // The lookup takes the whole entry text, not just the word. A built-in word put under another
    // category therefore misses here and gets that category's basis with the generic suggestion.
    const auto row_it = index.entries.find(entry);
    if (row_it == index.entries.end()) return FromBasis(categoryBasis, kGenericSuggestion, {});
    const advice::EntryRow& row = *row_it->second;
    // A row's own basis replaces the category's as a whole; the two are never mixed field by
    // field.
    return FromBasis(row.ownBasis != nullptr ? *row.ownBasis : categoryBasis, row.suggestion, row.allowedWhen);
}

std::span<const CategoryAdvice> BuiltInCategories()
{
    return TheIndex().categoryList;
}

}  // namespace verbalint
