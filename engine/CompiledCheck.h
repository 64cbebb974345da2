// What a check compiles once from its entries and code page, and then only
// reads: shared by every clone of a Checker, on any thread.
#pragma once

#include "Catalogue.h"
#include "CheckSetup.h"
#include "CodePage.h"
#include "VariantMatcher.h"
#include "WordMatcher.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint {

struct CompiledCheck {
    // Throws ScanError::UnknownCodePage for an unknown code page; an empty
    // one means SystemCodePage().
    CompiledCheck(std::vector<std::string> entries, const std::string& codePage);
    explicit CompiledCheck(CheckSetup setup);

    // The setup this was compiled from, for another code page.
    CheckSetup SetupFor(std::string codePage) const;

    // What it was compiled from: the entries, their lists, the allowed
    // phrases, whether written variants match, the code page as given and
    // the encoding choice. Its catalogue (one row per entry, which results
    // point into) is always set.
    CheckSetup setup;
    const Catalogue& catalogue() const { return *setup.catalogue; }
    CodePageInfo page;
    // Per entry: its word and category, views into the catalogue.
    std::vector<std::string_view> words;
    std::vector<std::string_view> categories;
    // Per entry: the matcher's index of its word, or kNoWord when the word is
    // empty or holds a line break and so can never lie inside a line.
    static constexpr std::uint32_t kNoWord = 0xFFFFFFFFu;
    std::vector<std::uint32_t> wordOfEntry;
    // Per matcher word: its length in characters (for CheckSetup::longest).
    std::vector<std::uint32_t> charsOfWord;
    // Per matcher word: the entries that have it, in list order.
    std::vector<std::vector<std::uint32_t>> entriesOfWord;
    // Per matcher word: the allowed phrase it is, or kNoWord. Empty when no
    // phrase is allowed; the matcher's words past the entries' are phrases
    // only, with no entries.
    std::vector<std::uint32_t> phraseOfWord;
    std::unique_ptr<WordMatcher> matcher;
    // The longest word in bytes; with variants, the most bytes an occurrence
    // can take as written.
    std::size_t longestWord = 0;
    // With variants: the words are found in all their forms by
    // variantMatcher, and matcher holds only the words it cannot take (not
    // UTF-8, say), or is null when there are none.
    std::unique_ptr<VariantMatcher> variantMatcher;

    // UTF-8 input whose words are plain UTF-8 is searched as read, and only
    // the lines reported are mended; all other input is decoded first.
    bool searchAsRead = false;
    // The decoder that new scans clone, or null when the input is searched as
    // read. Never used itself.
    std::unique_ptr<const Decoder> decoder;
    // Line breaks can be found in the raw bytes, so that input can be cut
    // into pieces of whole lines; otherwise it is decoded as one stream.
    bool inPieces = true;
};

}  // namespace verbalint
