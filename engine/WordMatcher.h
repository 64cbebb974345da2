// Finds every occurrence of a fixed set of words in UTF-8 text.
//
// A position can only start a word if the bytes there begin one of the words'
// prefixes, so the search tests each position that starts a character against
// a small hashed bitmap of those prefixes (two characters' worth for most
// words) and compares the words themselves only where the bitmap says maybe.
// On Chinese text very few positions pass the bitmap, which is what makes the
// scan fast.
#pragma once

#include "simd/Teddy.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint {

class WordMatcher {
public:
    // Bytes that must be readable after the end of any text handed to Find.
    static constexpr std::size_t kPadding = 16;

    struct Match {
        std::size_t offset;  // from the start of the text
        std::uint32_t word;  // index into the words given to the constructor
        // Its length in bytes as written when it was found as a variant
        // (VariantMatcher); 0: the word itself.
        std::uint32_t span = 0;
    };

    // Empty words are ignored and never match.
    explicit WordMatcher(const std::vector<std::string_view>& words);
    // The same with the instructions of isa at the most (for tests that
    // compare the ways the text is gone through).
    WordMatcher(const std::vector<std::string_view>& words, simd::Isa isa);

    // Appends every occurrence of every word in [begin, end) to out, in order
    // of offset. kPadding bytes after end must be readable; their values do
    // not matter.
    void Find(const char* begin, const char* end, std::vector<Match>& out) const;

    // How the lookup structures came out, for tests and benchmarks: the most
    // slots a lookup of a prefix visits in either table (however many words,
    // it stays a few dozen), and the share of bits set in the fuller of the
    // two bitmaps (the share of positions that pass them by chance).
    std::size_t LongestProbe() const;
    double BitmapFill() const;
    // Whether the vector prefilter runs ahead of the bitmaps, and with which
    // instructions.
    bool Prefiltered() const { return teddy_.active(); }
    simd::Isa isa() const { return isa_; }

private:
    // An open-addressing table from a prefix key to the words that share it.
    // Its size is a power of two at least twice the number of keys, and a
    // key's home slot is taken from as many bits of its hash, so that runs of
    // taken slots stay short however many keys there are.
    struct PrefixTable {
        struct Slot {
            std::uint64_t key = 0;  // 0 marks a free slot; keys have bit 63 set
            std::uint32_t first = 0;
            std::uint32_t count = 0;
        };
        // A word of a key: its bytes past the key, up to 8 of them, as one
        // number, and the 8 after those as another, so that words of up to
        // 16 bytes past their key are told by compares next to the lookup,
        // without reading the word itself.
        struct Word {
            std::uint64_t tail = 0;
            std::uint64_t tail2 = 0;
            std::uint32_t index = 0;  // into the words given
            std::uint32_t size = 0;   // its length in bytes
        };
        std::vector<Slot> slots;
        std::vector<Word> words;  // grouped by key
        std::uint64_t mask = 0;
        int bits = 0;  // log2 of the size

        // entries: (key, word); words: all the words, for their tails.
        void Build(std::vector<std::pair<std::uint64_t, std::uint32_t>> entries, std::size_t keyLen,
                   const std::vector<std::string>& all);
        const Slot* Lookup(std::uint64_t key) const;
        std::size_t LongestProbe() const;
    };

    void Verify(const PrefixTable& table, std::uint64_t key, std::size_t keyLen, const char* p,
                const char* begin, const char* end, std::vector<Match>& out) const;
    void VerifyBlock(const char* at, std::uint64_t shortAt, std::uint64_t longAt, const char* begin,
                     const char* end, std::vector<Match>& out) const;
    template <bool kShortLead, bool kLongLead, bool kShortAscii, bool kLongAscii>
    const char* FindBlocks(const char* begin, const char* end, std::vector<Match>& out) const;
    template <bool kShortLead, bool kLongLead, bool kShortAscii, bool kLongAscii>
    const char* FindFiltered(const char* begin, const char* end, std::vector<Match>& out) const;
    void FindTiny(const char* begin, const char* end, std::vector<Match>& out) const;

    std::vector<std::string> words_;
    std::vector<std::uint64_t> longBits_;   // bitmap over 6-byte prefixes
    std::vector<std::uint64_t> shortBits_;  // bitmap over 3-byte prefixes
    int longBitmapBits_ = 0;                // log2 of each bitmap's size in bits
    int shortBitmapBits_ = 0;
    PrefixTable longTable_;
    PrefixTable shortTable_;
    std::vector<std::uint32_t> tiny_;  // words of one or two bytes
    // Which kind of position each length of key has words for: Chinese words
    // start with a lead byte, and most short words with an ASCII byte.
    bool longFromAscii_ = false;
    bool longFromLead_ = false;
    bool shortFromAscii_ = false;
    bool shortFromLead_ = false;
    simd::Isa isa_ = simd::Isa::kScalar;
    simd::Teddy teddy_;
};

}  // namespace verbalint
