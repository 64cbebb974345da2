#include "CompiledCheck.h"

#include "ScanError.h"
#include "Utf8.h"
#include "WordList.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace verbalint {

namespace {

CodePageInfo Resolve(const std::string& codePage)
{
    const std::string name = codePage.empty() ? SystemCodePage() : codePage;
    std::optional<CodePageInfo> page = ResolveCodePage(name);
    if (!page) throw ScanError::UnknownCodePage(name);
    return std::move(*page);
}

}  // namespace

CompiledCheck::CompiledCheck(std::vector<std::string> entriesIn, const std::string& codePage)
    : CompiledCheck(CheckSetup{std::move(entriesIn), {}, {}, false, codePage})
{
}

CheckSetup CompiledCheck::SetupFor(std::string codePage) const
{
    CheckSetup other = setup;
    other.codePage = std::move(codePage);
    return other;
}

CompiledCheck::CompiledCheck(CheckSetup given)
    : setup(std::move(given))
    , page(Resolve(setup.codePage))
{
    const std::vector<std::string>& entries = setup.entries;
    const std::vector<std::string>& allowed = setup.allowed;
    if (!setup.entryLists.empty() && setup.entryLists.size() != entries.size())
        throw std::invalid_argument("CheckSetup: entryLists must be empty or one per entry");
    if (!setup.catalogue || setup.catalogue->size() != entries.size()) {
        setup.catalogue = setup.entryLists.empty() && entries == BuiltInEntries()
                              ? Catalogue::BuiltIn()
                              : Catalogue::FromEntries(entries, setup.entryLists);
    }
    const Catalogue& rows = *setup.catalogue;
    // Entries that share a word are reported each; the matcher sees each word
    // once.
    std::unordered_map<std::string_view, std::uint32_t> wordIndex;
    std::vector<std::string_view> matcherWords;
    bool wordsPlain = true;
    words.reserve(entries.size());
    categories.reserve(entries.size());
    wordOfEntry.reserve(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const CatalogueEntry& row = rows[e];
        const std::string_view word = row.word;
        words.push_back(word);
        categories.push_back(row.category);
        if (word.empty() || word.find_first_of("\r\n") != std::string_view::npos) {
            wordOfEntry.push_back(kNoWord);
            continue;
        }
        auto [it, added] = wordIndex.emplace(word, static_cast<std::uint32_t>(matcherWords.size()));
        if (added) {
            matcherWords.push_back(word);
            entriesOfWord.emplace_back();
            longestWord = std::max(longestWord, word.size());
            wordsPlain = wordsPlain && IsValidUtf8(word) && word.find(kReplacementUtf8) == std::string_view::npos;
        }
        entriesOfWord[it->second].push_back(static_cast<std::uint32_t>(e));
        wordOfEntry.push_back(it->second);
    }
    // Allowed phrases are searched with the words, so that one pass over the
    // text finds both; a phrase that is also a word shares its index.
    if (!allowed.empty()) {
        phraseOfWord.assign(matcherWords.size(), kNoWord);
        for (std::size_t p = 0; p < allowed.size(); ++p) {
            const std::string_view phrase = allowed[p];
            if (phrase.empty() || phrase.find_first_of("\r\n") != std::string_view::npos) continue;
            auto [it, added] = wordIndex.emplace(phrase, static_cast<std::uint32_t>(matcherWords.size()));
            if (added) {
                matcherWords.push_back(phrase);
                entriesOfWord.emplace_back();
                phraseOfWord.push_back(kNoWord);
                longestWord = std::max(longestWord, phrase.size());
                wordsPlain =
                    wordsPlain && IsValidUtf8(phrase) && phrase.find(kReplacementUtf8) == std::string_view::npos;
            }
            if (phraseOfWord[it->second] == kNoWord) phraseOfWord[it->second] = static_cast<std::uint32_t>(p);
        }
    }
    charsOfWord.reserve(matcherWords.size());
    for (const std::string_view word : matcherWords) {
        charsOfWord.push_back(static_cast<std::uint32_t>(
            std::count_if(word.begin(), word.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })));
    }
    if (!setup.variants) {
        matcher = std::make_unique<WordMatcher>(matcherWords);
    } else {
        variantMatcher = std::make_unique<VariantMatcher>(matcherWords);
        longestWord = std::max(longestWord, variantMatcher->longestSpan());
        // The words it cannot fold are looked for as they are; the others
        // stay in the list as empty words, which keeps the indices.
        std::vector<std::string_view> literal(matcherWords.size());
        bool anyLiteral = false;
        for (std::size_t w = 0; w < matcherWords.size(); ++w) {
            if (VariantMatcher::CanMatch(matcherWords[w])) continue;
            literal[w] = matcherWords[w];
            anyLiteral = true;
        }
        if (anyLiteral) matcher = std::make_unique<WordMatcher>(literal);
    }

    // UTF-8 input is searched as read: a well-formed word only matches whole
    // characters, and mending ill-formed bytes never joins or splits a
    // well-formed character, so the hits are the same as in the mended text
    // and only the reported lines need mending. A word that itself holds
    // U+FFFD or bad bytes needs the text mended first.
    searchAsRead = page.kind == CodePageKind::kUtf8 && wordsPlain;
    try {
        if (!searchAsRead) decoder = MakeDecoder(page);
    } catch (const std::invalid_argument&) {
        throw ScanError::UnknownCodePage(page.name);
    }
    switch (page.kind) {
    case CodePageKind::kUtf8:
        inPieces = true;
        break;
    case CodePageKind::kTable:
        // Unless some character of the code page ends in a byte that looks
        // like a break.
        inPieces = decoder->BreaksStandAlone();
        break;
    case CodePageKind::kUnits:
    case CodePageKind::kStream:
        inPieces = false;
        break;
    }
}

}  // namespace verbalint
