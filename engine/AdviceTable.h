// The rows behind AdviceFor: the legal basis of each category of the list,
// the few bases that single entries need of their own, and a suggestion for
// every entry. Data only; Knowledge.cpp looks things up in it.
#pragma once

#include "Knowledge.h"

#include <span>
#include <string_view>

namespace verbalint::advice {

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

// One row per category of the built-in list.
std::span<const CategoryRow> CategoryRows();
// One row per entry of the built-in list, in list order.
std::span<const EntryRow> EntryRows();
// For an entry whose category is unknown (a shop's own list).
const Basis& GenericBasis();

}  // namespace verbalint::advice
