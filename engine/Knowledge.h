// What the program knows about each category and entry of the list: the
// rule a category comes from, how serious a breach is, what to write
// instead, and when a word is allowed. Data only; the check itself never
// reads it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace verbalint {

struct ScanResult;

enum class Severity { Critical, High, Medium };

// "critical", "high", "medium": the names used in JSON and reports.
std::string_view SeverityName(Severity severity);
// "严重", "高", "中": the labels the windows show.
std::string_view SeverityLabel(Severity severity);

// Everything known about one entry, in UTF-8. The views point into static
// data and stay valid for the life of the program.
struct Advice {
    Severity severity = Severity::Medium;
    std::string_view basis;        // statute and article
    std::string_view penalty;      // penalty article and its range
    std::string_view rule;         // one plain sentence on what the rule forbids
    std::string_view suggestion;   // alternatives, or "删除"
    std::string_view allowedWhen;  // when the word is allowed; empty if never
};

// The advice for an entry found by its text ("word=category") alone: a
// built-in entry's, or a supplement or platform entry's. Any other entry
// gets the advice of its category when that category is known, else a
// generic one of medium severity. Every field but allowedWhen is filled. A
// user's own entry has its advice in the catalogue (Catalogue.h), from its
// list's line.
Advice AdviceFor(std::string_view entry);

// The labels of what is known about an entry, the same in every output
// (--explain, the reports, the windows).
inline constexpr char kBasisLabel[] = "\xE4\xBE\x9D\xE6\x8D\xAE\xEF\xBC\x9A";       // 依据：
inline constexpr char kPenaltyLabel[] = "\xE5\xA4\x84\xE7\xBD\x9A\xEF\xBC\x9A";     // 处罚：
inline constexpr char kRiskLabel[] = "\xE9\xA3\x8E\xE9\x99\xA9\xEF\xBC\x9A";        // 风险：
inline constexpr char kSuggestionLabel[] = "\xE5\xBB\xBA\xE8\xAE\xAE\xEF\xBC\x9A";  // 建议：
inline constexpr char kUsableLabel[] = "\xE5\x8F\xAF\xE7\x94\xA8\xEF\xBC\x9A";      // 可用：

// The basis with the penalty after it: "basis；处罚：penalty".
std::string BasisWithPenalty(const Advice& advice);
// The suggestion with when the word is allowed after it, if ever:
// "suggestion；可用：allowedWhen".
std::string SuggestionWithAllowed(const Advice& advice);

// The severity a list line names: "严重", "高", "中" or "critical", "high",
// "medium"; nothing for any other text.
std::optional<Severity> SeverityFromName(std::string_view name);

// The severity and suggestion a user's list line gives an entry, if either
// was given, for writing its line back ("word=category=risk=suggestion").
struct OwnEntryLine {
    std::optional<Severity> severity;
    std::string_view suggestion;
};

// What a category of the list stands for: its rule and how serious a breach is.
struct CategoryAdvice {
    std::string_view category;
    Severity severity = Severity::Medium;
    std::string_view basis;
    std::string_view penalty;
    std::string_view rule;
};

// Every category of the built-in list, in the order they first occur in it.
std::span<const CategoryAdvice> BuiltInCategories();

// A reason to think a result is a benign use of its word. Advisory only:
// a hint never removes or changes a result.
struct Hint {
    std::string_view rule;  // a short stable id, such as "ordinal"
    std::string reason;     // in Chinese, for people
};

// What a hinted result says first: that the use may stay, and why, then
// that the rule below applies only to the claim ("提示：可保留——…；如用作
// 宣传说法，适用以下规定").
std::string HintedLead(const Hint& hint);

// Decides, for one result, whether every occurrence of its word in its line
// sits in a context where the use is likely allowed. One finder per thread:
// it keeps the state of its word segmenter between calls.
class HintFinder {
public:
    HintFinder();
    ~HintFinder();
    HintFinder(HintFinder&&) noexcept;
    HintFinder& operator=(HintFinder&&) noexcept;

    std::optional<Hint> Find(const ScanResult& result);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace verbalint
