#include "CompiledCheck.h"

#include "ScanError.h"
#include "Utf8.h"
#include "WordList.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>

namespace verbalint {

CompiledCheck::CompiledCheck(std::vector<std::string> entriesIn, std::string codePageIn, const std::string& name)
    : entries(std::move(entriesIn))
    , codePage(codePageIn.empty() ? SystemCodePage() : std::move(codePageIn))
{
    utf8 = IsUtf8Name(codePage);

    // Entries that share a word are reported each; the matcher sees each word
    // once.
    std::unordered_map<std::string_view, std::uint32_t> wordIndex;
    std::vector<std::string_view> matcherWords;
    bool wordsPlain = true;
    words.reserve(entries.size());
    categories.reserve(entries.size());
    wordOfEntry.reserve(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const std::string_view entry = entries[e];
        const std::string_view word = WordOfEntry(entry);
        words.push_back(word);
        categories.push_back(word.size() < entry.size() ? entry.substr(word.size() + 1) : std::string_view());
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
    matcher = std::make_unique<WordMatcher>(matcherWords);

    // UTF-8 input is searched as read: a well-formed word only matches whole
    // characters, and mending ill-formed bytes never joins or splits a
    // well-formed character, so the hits are the same as in the mended text
    // and only the reported lines need mending. A word that itself holds
    // U+FFFD or bad bytes needs the text mended first.
    try {
        if (!utf8) {
            decoder = MakeDecoder(codePage);
        } else if (!wordsPlain) {
            decoder = MakeUtf8Decoder();
        }
    } catch (const std::invalid_argument&) {
        throw ScanError(ScanError::Kind::Encoding, name, "unknown encoding: " + codePage);
    }
    mendOutput = !decoder;
    inPieces = !decoder || decoder->BreaksStandAlone();
    if (!inPieces) {
        // Without a byte-order suffix the order may come from a mark in the
        // input, so only these names fix it.
        std::string key;
        for (char c : codePage) {
            if (std::isalnum(static_cast<unsigned char>(c))) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        const struct {
            const char* name;
            std::size_t width;
            bool bigEndian;
        } units[] = {{"UTF16LE", 2, false}, {"UTF16BE", 2, true}, {"UCS2LE", 2, false}, {"UCS2BE", 2, true},
                     {"UTF32LE", 4, false}, {"UTF32BE", 4, true}, {"UCS4LE", 4, false}, {"UCS4BE", 4, true}};
        for (const auto& u : units) {
            if (key == u.name) {
                unitWidth = u.width;
                unitBigEndian = u.bigEndian;
            }
        }
    }
}

}  // namespace verbalint
