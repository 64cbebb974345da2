// The supplement list: claims the built-in list lacks, each with the
// statute and article it breaks. Opt-in: a check uses it only when asked
// (ListSetup::AddSupplement). Data only, like the advice table.
#pragma once

#include "Knowledge.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint {

// The name results of the supplement carry as their list.
inline constexpr std::string_view kSupplementListName = "supplement";

struct SupplementCategory {
    std::string_view name;  // as it appears in "word=category"
    Severity severity;
    std::string_view basis;    // statute and article
    std::string_view penalty;  // penalty article and its range
    std::string_view rule;     // what the rule forbids, in one plain sentence
};

// How the suggestion of an entry is applied to a line.
enum class Rewrite {
    Replace,      // the word gives way to replacement
    DeleteWord,   // the word is taken out
    DeleteClause  // the clause that holds it (up to the punctuation around it) goes
};

struct SupplementEntry {
    std::string_view word;
    const SupplementCategory* category;
    Rewrite rewrite;
    std::string_view replacement;  // for Rewrite::Replace
    std::string_view note;         // what else to write, or empty
    std::string_view allowedWhen;  // when the word may stay; empty if never
};

std::span<const SupplementCategory> SupplementCategories();
std::span<const SupplementEntry> SupplementEntries();
// The entries as "word=category", in the supplement's order.
const std::vector<std::string>& SupplementListEntries();
// Phrases inside which a supplement word does not count (治愈系).
std::span<const std::string_view> SupplementAllowed();

// A platform's own list: words its published rules forbid, each entry's
// category naming the rule. Opt-in by id (ListSetup::AddPlatform).
struct PlatformList {
    std::string_view id;    // as --platform takes it: "xiaohongshu"
    std::string_view name;  // for people: "小红书"
    std::span<const SupplementEntry> entries;
};
std::span<const PlatformList> PlatformLists();
const PlatformList* FindPlatformList(std::string_view id);
// A platform list's entries as "word=category", in its order.
std::vector<std::string> PlatformListEntries(const PlatformList& list);

// The supplement or platform entry of an entry text, or nothing.
const SupplementEntry* FindSupplementEntry(std::string_view entry);
// What AdviceFor gives for a supplement entry.
Advice SupplementAdvice(const SupplementEntry& entry);
// The suggestion's text: "改为“…”", "删去“…”" or "删去含“…”的整句", then the note.
std::string_view SupplementSuggestion(const SupplementEntry& entry);

}  // namespace verbalint
