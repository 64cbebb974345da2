// A vector prefilter over the first bytes of a set of words: it tells, for
// 64 bytes of text at a time, which positions may start one of them, with a
// few table look-ups per 16 bytes and nothing done position by position.
//
// Each word is put in one of 16 buckets, one bit of a table byte each. For
// each of a few chosen offsets into a word, tables say, for every value of
// a byte's low and of its high half, which buckets have a word with such a
// half at that offset; a byte's halves looked up with a shuffle and the two
// results and-ed give the buckets its value fits. A position that starts a
// character passes when one bucket fits at every offset. Every position
// where a word starts passes, and some others: the positions that pass are
// then tested and compared as before. Each word goes to the bucket whose
// chance of passing a position it raises least, so that the tables stay
// sparse.
//
// Which instructions are used is chosen when the filter is built: AVX-512
// with byte permutes (VBMI) where the processor has them, else AVX2, else
// SSSE3; without any (or on a processor that is not x86) the filter is not
// used. With VBMI a byte's low six bits are looked up in a table of 64, one
// permute for 64 positions: a continuation byte's six bits are all it
// holds, so those tables are exact where the halves' are not, and fewer
// positions pass. VERBALINT_ISA=avx512|avx2|ssse3|sse2|scalar in the
// environment caps that choice, for tests that compare the ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace verbalint::simd {

enum class Isa { kScalar, kSse2, kSsse3, kAvx2, kAvx512 };

// What this processor offers, capped by VERBALINT_ISA when that is set.
Isa BestIsa();
const char* IsaName(Isa isa);

class Teddy {
public:
    // Bytes past the end of a block of text that the filter reads.
    static constexpr std::size_t kReadPast = 8;

    // Builds the filter for words (of at least kMinWord bytes each) with the
    // instructions of isa. False, and the filter is not used, when it cannot
    // help: no vector shuffles, or so many words, or words so unlike, that
    // too many positions would pass for it to pay.
    bool Build(const std::vector<const std::string*>& words, Isa isa);

    bool active() const { return scan_ != nullptr; }

    // For each of the `blocks` blocks of 64 bytes from p, out[b] has bit i
    // set when position i of block b may start a word; reads up to kReadPast
    // bytes after the last block. Many blocks at once keep the tables in
    // registers. Returns which of the blocks (at most 64) have a bit set.
    std::uint64_t Candidates(const char* p, std::size_t blocks, std::uint64_t* out) const
    {
        return scan_(masks_, p, blocks, out);
    }
    std::uint64_t Candidates64(const char* p) const
    {
        std::uint64_t bits;
        scan_(masks_, p, 1, &bits);
        return bits;
    }

    static constexpr std::size_t kMinWord = 3;
    static constexpr int kOffsets = 4;

    Isa isa() const { return isa_; }

    struct Masks {
        // For each offset: which buckets fit each value of a byte's low and
        // high half, 0 to 7 in the first 16 bytes and 8 to 15 in the
        // second, so that a 256-bit register looks up both at once.
        alignas(32) std::uint8_t lo[kOffsets][32];
        alignas(32) std::uint8_t hi[kOffsets][32];
        // For each offset, with VBMI: which buckets fit each value of a
        // byte's low six bits, buckets 0 to 7 in the first table and 8 to 15
        // in the second.
        static constexpr int kSixOffsets = 6;
        alignas(64) std::uint8_t six[kSixOffsets][2][64];
        int offsets[kOffsets];
        int count;  // offsets used
    };

private:
    using Scan = std::uint64_t (*)(const Masks&, const char*, std::size_t, std::uint64_t*);
    Masks masks_{};
    Scan scan_ = nullptr;
    Isa isa_ = Isa::kScalar;
};

}  // namespace verbalint::simd
