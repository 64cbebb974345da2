// The table of hint rules: narrow patterns under which a word of the list is
// likely used in an allowed way. Data only; Hints.cpp applies it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace verbalint::hints {

// How a rule looks at the text around one occurrence of a word.
enum class Test {
    Follows,       // the word is followed at once by one of the texts
    Precedes,      // the word is preceded at once by one of the texts
    DatedRelease,  // followed by one of the texts (款, 版...), a date or season stated nearby
    RatedLimit,    // followed by one of the texts (承重, 功率...) or by a number with a unit
    Composition,   // a material follows (100%棉) or precedes (棉100%) the word
    Negated,       // a negation (one of the texts) comes before it, perhaps through a list "A、B、"
    Boundary,      // the word's first and last characters belong to two different words
    Enumeration,   // followed by one of the texts, and 第二 comes later in the line
};

struct Rule {
    std::string_view id;
    // The reason shown, in Chinese: %s stands for the text the rule matched
    // (such as 第一次), %w for the word.
    std::string_view reason;
    Test test;
    std::span<const std::string_view> words;    // the words it applies to; empty for any word
    std::span<const std::string_view> context;  // the texts the test looks for
    // The categories whose words it applies to; empty for any category.
    std::span<const std::string_view> categories = {};
};

// In the order they are tried; the first that fits an occurrence names it.
std::span<const Rule> Rules();

// The rules that can apply to an entry of word and category, in that
// order; most entries have none.
std::vector<const Rule*> RulesFor(std::string_view word, std::string_view category);

// Materials for Test::Composition.
std::span<const std::string_view> Materials();
// Units of measure for Test::RatedLimit, longest first where one starts another.
std::span<const std::string_view> Units();
// What may stand between a word and its number in Test::RatedLimit ("可达", "：").
std::span<const std::string_view> LimitConnectors();
// Seasons and similar words that state a time for Test::DatedRelease.
std::span<const std::string_view> Seasons();
// What may separate the items of a list in Test::Negated.
std::span<const std::string_view> ListSeparators();

}  // namespace verbalint::hints
