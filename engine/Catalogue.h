// The catalogue of a check: one row per entry, built-in and the user's
// alike, with everything known about it. A result names its entry by its
// index here; nothing takes "word=category" apart once the catalogue is
// made.
#pragma once

#include "HintRules.h"
#include "Knowledge.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace verbalint {

struct ScanResult;

struct CatalogueEntry {
    std::string_view text;      // "word=category", as a result line names it
    std::string_view word;      // the text before its first "="
    std::string_view category;  // the text after it; empty when there is none
    std::string_view list;      // the list it comes from; empty for the built-in one
    Advice advice;              // severity, basis, penalty, rule, suggestion, when allowed
    // What a user's list line gave besides word and category, so that the
    // line can be written back as it was meant ("word=category=risk=suggestion").
    OwnEntryLine own;
    // The hint rules that can apply to it, in the order they are tried.
    std::vector<const hints::Rule*> hintRules;
};

// Rows are added, never changed or taken away. The views of a row point
// into static data or into text the catalogue holds, which a copy shares:
// they stay valid as long as any copy of the catalogue lives.
class Catalogue {
public:
    Catalogue() = default;
    // A copy shares the text its rows view, and appends to its own.
    Catalogue(const Catalogue& other);
    Catalogue& operator=(const Catalogue&) = delete;

    // The built-in list, made once.
    static std::shared_ptr<const Catalogue> BuiltIn();
    // The rows for entries given as "word=category" (each with its list, or
    // none when lists is empty), each taken apart here, once: a built-in
    // entry gets its row's advice, a supplement or platform entry its own,
    // any other that of its category, if known, else a generic one.
    static std::shared_ptr<const Catalogue> FromEntries(const std::vector<std::string>& entries,
                                                        const std::vector<std::string>& lists);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const CatalogueEntry& operator[](std::size_t index) const { return rows_[index]; }
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }
    // Whether other says the same of every entry.
    bool SameAs(const Catalogue& other) const;

    // Appends an entry of a list named list (empty: the built-in list), with
    // the advice FromEntries would give it.
    void AddListed(std::string_view entry, std::string_view list);
    // Appends an entry of a user's own list, with the risk and suggestion its
    // line gives: its basis is then the list, with no legal penalty, unless
    // its category is one of the built-in list's, whose law it keeps.
    void AddOwn(std::string_view word, std::string_view category, std::string_view list,
                std::optional<Severity> severity, std::string_view suggestion);

private:
    std::string_view Keep(std::string text);
    void Append(std::string_view text, std::size_t wordSize, std::string_view list, const Advice& advice,
                const OwnEntryLine& own);

    std::vector<CatalogueEntry> rows_;
    // Text the rows' views point into, in chunks that never grow past the
    // room reserved for them, so that what they hold never moves: a copy
    // of the catalogue shares them, and only the last one, which only its
    // own catalogue appends to, is written.
    std::vector<std::shared_ptr<std::string>> texts_;
    bool lastIsMine_ = false;
    // Texts kept once for many rows: list names, an own list's basis and
    // its categories' rules.
    std::unordered_map<std::string, std::string_view> shared_;
};

// The advice of a result's entry: its catalogue row's, or for a result made
// without one, what AdviceFor its text gives.
Advice AdviceOf(const ScanResult& result);

}  // namespace verbalint
