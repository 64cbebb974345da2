// Finds the words of a list in UTF-8 text as they are written to dodge a
// plain search: each character folded (FoldChar: width, compatibility form,
// case, traditional to simplified), and up to two characters that carry no
// text (CarriesNoText) skipped between two characters of a word.
//
// Like WordMatcher, a position is looked at closely only when a hashed
// bitmap says it may start a word: for a Chinese character, the pair it
// makes with the next character must be the start of some word written in
// any of its forms, or it must start a word and the next character begin
// with a byte that a character without text can begin with (and then the
// one after that fit too). The common Chinese characters begin with bytes
// no character without text begins with, so only the characters before
// the others, punctuation mostly, are looked at for the second test. On
// plain Chinese text few positions get past that, at about the cost of
// the exact search's one test.
#pragma once

#include "PrefixKey.h"
#include "WordMatcher.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace verbalint {

class VariantMatcher {
public:
    // Bytes that must be readable after the end of any text handed to Find.
    static constexpr std::size_t kPadding = 16;

    // Words that are empty, or are not well-formed UTF-8, or hold U+FFFD,
    // are left out (their indices are kept); CanMatch tells them.
    explicit VariantMatcher(const std::vector<std::string_view>& words);

    // True when the word can be written in UTF-8 and so matched here.
    static bool CanMatch(std::string_view word);

    // Appends the occurrences of the words in [begin, end) to out, in order
    // of offset: at each position, for each word, the one that skips the
    // fewest characters earliest. Match::span is its length in bytes as
    // written. kPadding bytes after end must be readable.
    void Find(const char* begin, const char* end, std::vector<WordMatcher::Match>& out) const;

    // The most bytes an occurrence can take as written.
    std::size_t longestSpan() const { return longestSpan_; }

private:
    // A word folded, and the words given that fold to it.
    struct Pattern {
        std::u32string chars;
        std::vector<std::uint32_t> words;
    };

    void Verify(const char* p, const char* begin, const char* end, std::vector<WordMatcher::Match>& out) const;
    bool MatchFrom(const Pattern& pattern, std::size_t next, const char* p, const char* end,
                   const char** matchEnd) const;
    // The code point of the character of three bytes at u.
    static std::uint32_t CodePoint3(const unsigned char* u)
    {
        return (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
    }
    // Whether the character of three bytes at p and the next one may be the
    // first two of a word as written.
    unsigned PairAt3(const char* p) const
    {
        return prefix_key::TestBit(pairBits_.data(),
                                   prefix_key::Hash(prefix_key::Key(prefix_key::Load64(p), 6), pairBitmapBits_));
    }
    // For a character of three bytes at p that starts a word and is
    // followed by one that nextLead_ has: false when that one is of one or
    // three bytes and can only be skipped (a second character of three
    // bytes is PairAt3's), and the character after it is neither a word's
    // second with the one at p nor in nextLead_.
    bool AfterSkip(const char* p) const
    {
        const auto next = static_cast<unsigned char>(p[3]);
        const std::size_t length = next < 0x80 ? 1 : (next & 0xF0) == 0xE0 ? 3 : 0;
        if (length == 0 || secondLead_[next]) return true;
        const char* after = p + 3 + length;
        char pair[8] = {};
        std::memcpy(pair, p, 3);
        std::memcpy(pair + 3, after, 3);
        return (PairAt3(pair) | nextLead_[static_cast<unsigned char>(after[0])]) != 0;
    }
    // Whether a word may start at p, a character of three bytes.
    bool At3(const char* p) const
    {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        const std::uint32_t cp = CodePoint3(u);
        const unsigned first = prefix_key::TestBit(firstBits_.data(), cp);
        const unsigned next = nextLead_[u[3]] | (singles_ ? prefix_key::TestBit(singleBits_.data(), cp) : 0u);
        return (PairAt3(p) | (first & next)) != 0;
    }
    template <bool kOthers>
    const char* FindBlocks(const char* begin, const char* end, std::vector<WordMatcher::Match>& out) const;

    // The patterns that start with one folded character: by the folded
    // character that comes second in them, and the one of that character
    // alone.
    static constexpr std::uint32_t kNoPattern = 0xFFFFFFFFu;
    struct Start {
        // (second character, pattern), in order: a second's patterns are a
        // run found by halving, in the order they were made.
        std::vector<std::pair<char32_t, std::uint32_t>> bySecond;
        std::uint64_t secondBits = 0;  // bit c % 64 for each second c, for a quick no
        std::uint32_t single = kNoPattern;
    };

    std::vector<Pattern> patterns_;
    std::unordered_map<char32_t, Start> byFirst_;
    // The same as an open-addressing table, for the search.
    static constexpr char32_t kNoKey = 0xFFFFFFFFu;
    std::vector<char32_t> startKeys_;
    std::vector<const Start*> startAt_;
    int startBits_ = 0;  // log2 of the table's size
    const Start* FindStart(char32_t first) const;
    // Bitmaps over the bytes at a position that starts a character of three
    // bytes: the pair it makes with a next one of three bytes (hashed), and,
    // by code point, the character as the start of some word, or as a word of
    // its own.
    std::vector<std::uint64_t> pairBits_;
    int pairBitmapBits_ = prefix_key::kBitmapBits;  // log2 of its size in bits, from the number of pairs
    std::vector<std::uint64_t> firstBits_;
    std::vector<std::uint64_t> singleBits_;
    bool singles_ = false;
    // The first bytes of a character that may follow a word's first one
    // other than in pairBits_: one without text, or one not of three bytes.
    unsigned char nextLead_[256] = {};
    bool secondLead_[256] = {};  // of those, the first bytes of a word's second character
    // A run of lead bytes that nextLead_ has none of, [quietLo_, quietHi_]:
    // a character that begins with one carries text and is of three bytes.
    unsigned char quietLo_ = 0x80;
    unsigned char quietHi_ = 0x80;
    // And the characters that begin with quietLead_ and then a byte from
    // quietSecond_ on (none when that is 0x80, a byte that begins nothing).
    unsigned char quietLead_ = 0x80;
    unsigned char quietSecond_ = 0;
    std::vector<std::uint64_t> otherBits_;  // the first two bytes of any other character
    bool others_ = false;  // some word starts with a character that is not three bytes long
    // The ASCII characters that may start a word, with bit 5 set (so
    // standing for both cases of a letter).
    std::string asciiFirst_;
    static constexpr std::size_t kAsciiCompares = 4;  // at most so many compared at once
    std::size_t longestSpan_ = 0;
};

}  // namespace verbalint
