#include "Knowledge.h"

#include "AdviceTable.h"
#include "WordList.h"

#include "Supplement.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace verbalint {
namespace {

constexpr std::string_view kGenericSuggestion = "改写为可查证的具体描述（写明数据、出处和时间），或删除";

struct Index {
    // Built-in entry text ("word=category") to its row.
    std::unordered_map<std::string_view, const advice::EntryRow*> entries;
    std::unordered_map<std::string_view, const advice::Basis*> categories;
    std::vector<CategoryAdvice> categoryList;
};

const Index& TheIndex()
{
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
                    made.entries.emplace(entry, &row);
                    break;
                }
            }
            const std::string_view category =
                word.size() < entry.size() ? std::string_view(entry).substr(word.size() + 1) : std::string_view();
            bool seen = false;
            for (const CategoryAdvice& known : made.categoryList) seen = seen || known.category == category;
            const auto found = made.categories.find(category);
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

constexpr std::string_view kOwnPenalty = "无（自有词表的规定，不是法律条文，不涉及法定罚款）";

// What the user's own lists said of their entries. Texts are kept for the
// life of the program, so that the views handed out never dangle even when
// an entry is registered again.
struct OwnEntries {
    std::shared_mutex mutex;
    std::deque<std::string> texts;
    struct Said {
        Advice advice;
        OwnEntryLine line;
    };
    std::unordered_map<std::string, Said> entries;

    std::string_view Keep(std::string text)
    {
        for (auto it = texts.rbegin(); it != texts.rend() && it - texts.rbegin() < 64; ++it) {
            if (*it == text) return *it;
        }
        return texts.emplace_back(std::move(text));
    }
};

OwnEntries& TheOwnEntries()
{
    static OwnEntries own;
    return own;
}

}  // namespace

std::string_view SeverityName(Severity severity)
{
    switch (severity) {
    case Severity::Critical: return "critical";
    case Severity::High: return "high";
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

std::optional<Severity> SeverityFromName(std::string_view name)
{
    for (const Severity severity : {Severity::Critical, Severity::High, Severity::Medium}) {
        if (name == SeverityLabel(severity) || name == SeverityName(severity)) return severity;
    }
    return std::nullopt;
}

void RegisterOwnEntry(std::string_view entry, std::string_view list, std::optional<Severity> severity,
                      std::string_view suggestion)
{
    const Index& index = TheIndex();
    const std::string_view word = WordOfEntry(entry);
    const std::string_view category = word.size() < entry.size() ? entry.substr(word.size() + 1) : std::string_view();
    OwnEntries& own = TheOwnEntries();
    std::unique_lock lock(own.mutex);
    Advice advice;
    const auto known = index.categories.find(category);
    if (known != index.categories.end()) {
        // A category of the built-in list keeps that category's law.
        advice = FromBasis(*known->second, kGenericSuggestion, {});
    } else {
        advice.severity = Severity::Medium;
        // 依据：自有词表（list）
        advice.basis = own.Keep("\xE8\x87\xAA\xE6\x9C\x89\xE8\xAF\x8D\xE8\xA1\xA8\xEF\xBC\x88" + std::string(list) +
                                "\xEF\xBC\x89");
        advice.penalty = kOwnPenalty;
        // 列入自有词表的词语（类别：…）
        advice.rule = own.Keep(
            "\xE5\x88\x97\xE5\x85\xA5\xE8\x87\xAA\xE6\x9C\x89\xE8\xAF\x8D\xE8\xA1\xA8\xE7\x9A\x84\xE8\xAF\x8D\xE8\xAF\xAD" +
            (category.empty() ? std::string()
                              : "\xEF\xBC\x88\xE7\xB1\xBB\xE5\x88\xAB\xEF\xBC\x9A" + std::string(category) + "\xEF\xBC\x89") +
            "\xE3\x80\x82");
        advice.suggestion = kGenericSuggestion;
    }
    OwnEntryLine line;
    if (severity) advice.severity = *severity;
    line.severity = severity;
    if (!suggestion.empty()) {
        advice.suggestion = own.Keep(std::string(suggestion));
        line.suggestion = advice.suggestion;
    }
    own.entries.insert_or_assign(std::string(entry), OwnEntries::Said{advice, line});
}

OwnEntryLine OwnEntryLineOf(std::string_view entry)
{
    OwnEntries& own = TheOwnEntries();
    std::shared_lock lock(own.mutex);
    const auto found = own.entries.find(std::string(entry));
    return found == own.entries.end() ? OwnEntryLine{} : found->second.line;
}

Advice AdviceFor(std::string_view entry)
{
    const Index& index = TheIndex();
    const std::string_view word = WordOfEntry(entry);
    const std::string_view category = word.size() < entry.size() ? entry.substr(word.size() + 1) : std::string_view();
    const auto category_it = index.categories.find(category);
    const advice::Basis& categoryBasis =
        category_it != index.categories.end() ? *category_it->second : advice::GenericBasis();

    const auto row_it = index.entries.find(entry);
    if (row_it == index.entries.end()) {
        if (const SupplementEntry* supplement = FindSupplementEntry(entry)) return SupplementAdvice(*supplement);
        OwnEntries& own = TheOwnEntries();
        std::shared_lock lock(own.mutex);
        const auto found = own.entries.find(std::string(entry));
        if (found != own.entries.end()) return found->second.advice;
        return FromBasis(categoryBasis, kGenericSuggestion, {});
    }
    const advice::EntryRow& row = *row_it->second;
    return FromBasis(row.ownBasis != nullptr ? *row.ownBasis : categoryBasis, row.suggestion, row.allowedWhen);
}

std::string HintedLead(const Hint& hint)
{
    // 提示：可保留——
    std::string text = "\xE6\x8F\x90\xE7\xA4\xBA\xEF\xBC\x9A\xE5\x8F\xAF\xE4\xBF\x9D\xE7\x95\x99\xE2\x80\x94\xE2\x80\x94";
    text += hint.reason;
    // ；如用作宣传说法，适用以下规定
    text += "\xEF\xBC\x9B\xE5\xA6\x82\xE7\x94\xA8\xE4\xBD\x9C\xE5\xAE\xA3\xE4\xBC\xA0\xE8\xAF\xB4\xE6\xB3\x95\xEF\xBC\x8C"
            "\xE9\x80\x82\xE7\x94\xA8\xE4\xBB\xA5\xE4\xB8\x8B\xE8\xA7\x84\xE5\xAE\x9A";
    return text;
}

std::span<const CategoryAdvice> BuiltInCategories()
{
    return TheIndex().categoryList;
}

}  // namespace verbalint
