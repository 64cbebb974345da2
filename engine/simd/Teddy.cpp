#include "Teddy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VERBALINT_X86 1
#endif

namespace verbalint::simd {
namespace {

// The offsets into a word that the filter looks at: for a Chinese word the
// last two bytes of its first two characters. A character's lead byte says
// little (most of the common ones share a handful of values), its other two
// bytes most; that a position starts a character is tested apart. Words
// shorter than an offset fit any byte there.
constexpr int kUsedOffsets[] = {1, 2, 4, 5};
// With VBMI a look-up costs one permute, and a lead byte's six bits tell
// which block of characters it starts: the lead bytes of both characters
// are looked at too.
constexpr int kSixOffsets[] = {0, 1, 2, 3, 4, 5};
constexpr int kBuckets = 16;
// Past this many words most buckets fit most bytes, and the filter passes
// nearly every position: the bitmap alone then does better.
constexpr std::size_t kMostWords = 1024;
// A filter that passes more positions than this is worth less than it
// costs: with AVX2, which looks up both sets of tables in one register, and
// with SSSE3, which takes twice the instructions for them (on Chinese text
// the 312 built-in words, at about 0.23, gain with the one and lose with
// the other).
constexpr double kMostChanceAvx2 = 0.35;
constexpr double kMostChanceSsse3 = 0.12;
// With VBMI the tables of six bits pass far fewer positions than this
// estimate, made from the nibble tables, says: on Chinese text a list of
// 1000 words, estimated at 0.94, still checks in less than half the time
// of the bitmap alone. No estimate refuses the filter there.

#if defined(VERBALINT_X86)

// 16 buckets: buckets 0 to 7 from the first 16 bytes of each table, 8 to
// 15 from the second.
__attribute__((target("ssse3"))) inline __m128i Table16(const std::uint8_t* t)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
}

__attribute__((target("avx2"))) inline __m256i Table32(const std::uint8_t* t)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
}

template <int kCount>
__attribute__((target("ssse3"))) std::uint64_t ScanSsse3(const Teddy::Masks& m, const char* p, std::size_t blocks,
                                                        std::uint64_t* out)
{
    std::uint64_t nonzero = 0;
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0xBF));
    for (std::size_t b = 0; b < blocks; ++b, p += 64) {
        std::uint64_t bits64 = 0;
        for (int i = 0; i < 4; ++i) {
            const char* at = p + 16 * i;
            __m128i first = _mm_set1_epi8(-1);
            __m128i second = first;
            for (int j = 0; j < kCount; ++j) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + m.offsets[j]));
                const __m128i lo = _mm_and_si128(v, low);
                const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
                first = _mm_and_si128(first, _mm_and_si128(_mm_shuffle_epi8(Table16(m.lo[j]), lo),
                                                           _mm_shuffle_epi8(Table16(m.hi[j]), hi)));
                second = _mm_and_si128(second, _mm_and_si128(_mm_shuffle_epi8(Table16(m.lo[j] + 16), lo),
                                                             _mm_shuffle_epi8(Table16(m.hi[j] + 16), hi)));
            }
            // A continuation byte (10xxxxxx) starts no character, and so no
            // word: cmpgt is signed, and lead bytes and ASCII are both above
            // 0xBF.
            const __m128i starts = _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), limit);
            const __m128i none = _mm_cmpeq_epi8(_mm_or_si128(first, second), _mm_setzero_si128());
            const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_andnot_si128(none, starts)));
            bits64 |= std::uint64_t{bits} << (16 * i);
        }
        out[b] = bits64;
        nonzero |= std::uint64_t{bits64 != 0} << b;
    }
    return nonzero;
}

// The same with both sets of tables in one register: the 16 bytes are
// looked up in both of its halves at once. The tables stay in registers for
// all the blocks.
template <int kCount>
__attribute__((target("avx2"))) std::uint64_t ScanAvx2(const Teddy::Masks& m, const char* p, std::size_t blocks,
                                                      std::uint64_t* out)
{
    std::uint64_t nonzero = 0;
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0xBF));
    __m256i loT[kCount];
    __m256i hiT[kCount];
    int offsets[kCount];
    for (int j = 0; j < kCount; ++j) {
        loT[j] = Table32(m.lo[j]);
        hiT[j] = Table32(m.hi[j]);
        offsets[j] = m.offsets[j];
    }
    for (std::size_t b = 0; b < blocks; ++b, p += 64) {
        std::uint64_t bits64 = 0;
        for (int i = 0; i < 4; ++i) {
            const char* at = p + 16 * i;
            __m256i fit = _mm256_set1_epi8(-1);
            for (int j = 0; j < kCount; ++j) {
                const __m256i v =
                    _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offsets[j])));
                const __m256i lo = _mm256_and_si256(v, low);
                const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
                fit = _mm256_and_si256(fit, _mm256_and_si256(_mm256_shuffle_epi8(loT[j], lo),
                                                             _mm256_shuffle_epi8(hiT[j], hi)));
            }
            const __m128i any = _mm_or_si128(_mm256_castsi256_si128(fit), _mm256_extracti128_si256(fit, 1));
            const __m128i starts = _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), limit);
            const __m128i none = _mm_cmpeq_epi8(any, _mm_setzero_si128());
            const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_andnot_si128(none, starts)));
            bits64 |= std::uint64_t{bits} << (16 * i);
        }
        out[b] = bits64;
        nonzero |= std::uint64_t{bits64 != 0} << b;
    }
    return nonzero;
}

// GCC 12's permute intrinsic starts from an undefined register, which its
// own warning takes for an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// With VBMI: each offset's 64 bytes looked up by their low six bits in one
// permute per table, and the tests of a whole block kept in mask registers.
template <int kCount>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::uint64_t ScanAvx512(const Teddy::Masks& m, const char* p,
                                                                               std::size_t blocks, std::uint64_t* out)
{
    const __m512i limit = _mm512_set1_epi8(static_cast<char>(0xBF));
    __m512i first[kCount];
    __m512i second[kCount];
    for (int j = 0; j < kCount; ++j) {
        first[j] = _mm512_load_si512(m.six[j][0]);
        second[j] = _mm512_load_si512(m.six[j][1]);
    }
    std::uint64_t nonzero = 0;
    for (std::size_t b = 0; b < blocks; ++b, p += 64) {
        __m512i a = _mm512_set1_epi8(-1);
        __m512i c = a;
        for (int j = 0; j < kCount; ++j) {
            const __m512i v = _mm512_loadu_si512(p + kSixOffsets[j]);
            a = _mm512_and_si512(a, _mm512_permutexvar_epi8(v, first[j]));
            c = _mm512_and_si512(c, _mm512_permutexvar_epi8(v, second[j]));
        }
        // As above: lead bytes and ASCII are above 0xBF as signed bytes.
        const __mmask64 starts = _mm512_cmpgt_epi8_mask(_mm512_loadu_si512(p), limit);
        const __m512i any = _mm512_or_si512(a, c);
        const auto bits = static_cast<std::uint64_t>(starts & _mm512_test_epi8_mask(any, any));
        out[b] = bits;
        nonzero |= std::uint64_t{bits != 0} << b;
    }
    return nonzero;
}

#pragma GCC diagnostic pop

#endif

Isa Cpu()
{
#if defined(VERBALINT_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) return Isa::kAvx512;
    if (__builtin_cpu_supports("avx2")) return Isa::kAvx2;
    if (__builtin_cpu_supports("ssse3")) return Isa::kSsse3;
#if defined(__SSE2__)
    return Isa::kSse2;
#endif
#endif
    return Isa::kScalar;
}

}  // namespace

Isa BestIsa()
{
    static const Isa cpu = Cpu();
    Isa isa = cpu;
    // VERBALINT_ISA: a test's way to take each path in turn on one machine;
    // it can only take away what the processor has, never add to it.
    if (const char* forced = std::getenv("VERBALINT_ISA"); forced != nullptr) {
        Isa want = isa;
        if (std::strcmp(forced, "scalar") == 0) want = Isa::kScalar;
        if (std::strcmp(forced, "sse2") == 0) want = Isa::kSse2;
        if (std::strcmp(forced, "ssse3") == 0) want = Isa::kSsse3;
        if (std::strcmp(forced, "avx2") == 0) want = Isa::kAvx2;
        if (std::strcmp(forced, "avx512") == 0) want = Isa::kAvx512;
        isa = std::min(isa, want);
    }
    return isa;
}

const char* IsaName(Isa isa)
{
    switch (isa) {
    case Isa::kAvx512: return "avx512";
    case Isa::kAvx2: return "avx2";
    case Isa::kSsse3: return "ssse3";
    case Isa::kSse2: return "sse2";
    case Isa::kScalar: break;
    }
    return "scalar";
}

bool Teddy::Build(const std::vector<const std::string*>& words, Isa isa)
{
    scan_ = nullptr;
    isa_ = isa;
#if defined(VERBALINT_X86)
    if (isa < Isa::kSsse3 || words.empty() || words.size() > kMostWords) return false;
    constexpr int count = static_cast<int>(sizeof kUsedOffsets / sizeof kUsedOffsets[0]);
    static_assert(count <= kOffsets);
    masks_ = Masks{};
    masks_.count = count;
    for (int j = 0; j < count; ++j) masks_.offsets[j] = kUsedOffsets[j];
    static_assert(kUsedOffsets[count - 1] < static_cast<int>(kReadPast));
    constexpr int sixCount = static_cast<int>(sizeof kSixOffsets / sizeof kSixOffsets[0]);
    static_assert(sixCount <= Masks::kSixOffsets);
    static_assert(kSixOffsets[sixCount - 1] < static_cast<int>(kReadPast));

    // Each word goes to the bucket whose chance of passing a position it
    // raises least, that chance taken as the product over the offsets of the
    // share of byte values the bucket's tables fit, each value as likely as
    // any other of its kind (ASCII, continuation or lead byte).
    struct Sets {
        std::uint16_t lo[kOffsets] = {};
        std::uint16_t hi[kOffsets] = {};
        bool any[kOffsets] = {};
    };
    // The weight of each of the 16 values a byte with a given high half can
    // take: the likelihood depends on the high half alone.
    const auto weight = [](int hi) { return hi < 8 ? 1.0 / 128 : 1.0 / 64; };
    const auto chance = [&](const Sets& s) {
        double p = 1;
        for (int j = 0; j < count; ++j) {
            if (s.any[j]) continue;
            double share = 0;
            for (int hi = 0; hi < 16; ++hi) {
                if (((s.hi[j] >> hi) & 1) != 0) share += weight(hi);
            }
            p *= std::min(share * __builtin_popcount(s.lo[j]), 1.0);
        }
        return p;
    };
    const auto with = [&](Sets s, const std::string& w) {
        for (int j = 0; j < count; ++j) {
            const auto at = static_cast<std::size_t>(kUsedOffsets[j]);
            if (at >= w.size()) {
                s.any[j] = true;
            } else {
                const auto b = static_cast<unsigned char>(w[at]);
                s.lo[j] = static_cast<std::uint16_t>(s.lo[j] | 1u << (b & 15));
                s.hi[j] = static_cast<std::uint16_t>(s.hi[j] | 1u << (b >> 4));
            }
        }
        return s;
    };
    Sets buckets[kBuckets];
    double chances[kBuckets] = {};
    std::vector<int> bucketOf;
    bucketOf.reserve(words.size());
    for (const std::string* w : words) {
        int best = 0;
        double bestGain = 2;
        Sets bestSets;
        for (int k = 0; k < kBuckets; ++k) {
            const Sets s = with(buckets[k], *w);
            const double gain = chance(s) - chances[k];
            if (gain < bestGain) {
                bestGain = gain;
                best = k;
                bestSets = s;
            }
        }
        buckets[best] = bestSets;
        chances[best] += bestGain;
        bucketOf.push_back(best);
    }
    for (int k = 0; k < kBuckets; ++k) {
        const auto bit = static_cast<std::uint8_t>(1u << (k % 8));
        const int half = k < 8 ? 0 : 16;
        for (int j = 0; j < count; ++j) {
            for (int n = 0; n < 16; ++n) {
                if (buckets[k].any[j] || ((buckets[k].lo[j] >> n) & 1) != 0) masks_.lo[j][half + n] |= bit;
                if (buckets[k].any[j] || ((buckets[k].hi[j] >> n) & 1) != 0) masks_.hi[j][half + n] |= bit;
            }
        }
    }
    // The tables of six bits, from the words themselves: a word's byte at
    // an offset marks its bucket at that byte's low six bits, and a word
    // too short for the offset every value.
    for (std::size_t w = 0; w < words.size(); ++w) {
        const int k = bucketOf[w];
        const auto bit = static_cast<std::uint8_t>(1u << (k % 8));
        for (int j = 0; j < sixCount; ++j) {
            const auto at = static_cast<std::size_t>(kSixOffsets[j]);
            if (at >= words[w]->size()) {
                for (int n = 0; n < 64; ++n) masks_.six[j][k / 8][n] |= bit;
            } else {
                masks_.six[j][k / 8][static_cast<unsigned char>((*words[w])[at]) & 63] |= bit;
            }
        }
    }
    double total = 0;
    for (const double c : chances) total += c;
    if (isa < Isa::kAvx512 && total > (isa >= Isa::kAvx2 ? kMostChanceAvx2 : kMostChanceSsse3)) return false;
    scan_ = isa >= Isa::kAvx512 ? &ScanAvx512<sixCount> : isa >= Isa::kAvx2 ? &ScanAvx2<count> : &ScanSsse3<count>;
    return true;
#else
    (void)words;
    return false;
#endif
}

}  // namespace verbalint::simd
