// The rows of the built-in list: each entry's word, category, suggestion and
// the condition under which it is allowed, in list order, with the legal
// basis of each category and the few bases that single entries need of
// their own. Data only; the catalogue (Catalogue.h) is made from it.
#pragma once

#include "Knowledge.h"

#include <initializer_list>
#include <span>
#include <string_view>

namespace verbalint::builtin {

// Where a rule comes from and what breaking it costs.
struct Basis {
    Severity severity;
    std::string_view basis;    // statute and article
    std::string_view penalty;  // penalty article and its range
    std::string_view rule;     // what the rule forbids, in one plain sentence
};

struct CategoryRow {
    std::string_view category;  // as written in the list
    const Basis* basis;
};

struct EntryRow {
    std::string_view word;          // the entry's word, as written in the list
    std::string_view suggestion;    // alternatives, or "删除"
    std::string_view allowedWhen;   // empty when the word is never allowed
    const Basis* ownBasis = nullptr;  // set where the category's basis does not fit
};

// A stretch of consecutive entries that share one category.
struct Run {
    std::string_view category;
    std::initializer_list<EntryRow> rows;
};

// One row per category of the built-in list.
std::span<const CategoryRow> CategoryRows();
// The entries, run by run, in list order.
std::span<const Run> Runs();
// For an entry whose category is unknown (a shop's own list).
const Basis& GenericBasis();

}  // namespace verbalint::builtin
