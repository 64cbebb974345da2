#include "LineBreaks.h"

#include "simd/Cpu.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace verbalint {
namespace {

#if defined(__SSE2__)
inline __m128i Load(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline int BreakMask(__m128i v)
{
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
}

// Adds up the 16 byte counters of acc into one number.
inline std::uint64_t Sum(__m128i acc)
{
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

}  // namespace

const char* FindBreak(const char* p, const char* end)
{
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const int hits = BreakMask(Load(p));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    return std::find_if(p, end, IsBreak);
}

const char* FindLineStart(const char* begin, const char* p)
{
#if defined(__SSE2__)
    // 64 bytes a step while there is no break: a line without one can be
    // hundreds of megabytes long, all of it looked through as it is read.
    for (; p - begin >= 64; p -= 64) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        __m128i any = _mm_setzero_si128();
        for (int i = 1; i <= 4; ++i) {
            const __m128i v = Load(p - 16 * i);
            any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        }
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; p - begin >= 16; p -= 16) {
        const int hits = BreakMask(Load(p - 16));
        if (hits != 0) return p - 16 + (32 - __builtin_clz(static_cast<unsigned>(hits)));
    }
#endif
    while (p > begin && !IsBreak(p[-1])) --p;
    return p;
}

std::size_t CompleteLinesLength(const char* begin, std::size_t len, std::size_t from)
{
    const char* start = FindLineStart(begin + from, begin + len);
    return start == begin + from ? 0 : static_cast<std::size_t>(start - begin);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Breaks counted 64 bytes a step from masks of the LFs and CRs among them:
// every CR is a break, and every LF not right after a CR (a block's first
// byte's CR before it carried over from the block before). With AVX-512
// the last bytes too, loaded under a mask, which reads none past end: most
// counts run between two reported lines, a few hundred bytes apart, where a
// tail counted byte by byte would cost as much as the rest.
__attribute__((target("avx512f,avx512bw,popcnt"))) std::uint64_t CountBreaksAvx512(const char* p, const char* end,
                                                                                    bool afterCr)
{
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i cr = _mm512_set1_epi8('\r');
    std::uint64_t total = 0;
    std::uint64_t carry = afterCr ? 1 : 0;
    // Most text has no CR: runs of up to 255 blocks are counted as LFs only,
    // in byte counters that cannot wrap, noting whether they hold a CR, and
    // counted again, CR LF taken as one, only if they do.
    const __m512i one = _mm512_set1_epi8(1);
    while (end - p >= 64) {
        const char* const run = p;
        __m512i lfs = _mm512_setzero_si512();
        __mmask64 crs = 0;
        for (int blocks = 0; blocks < 255 && end - p >= 64; ++blocks, p += 64) {
            const __m512i v = _mm512_loadu_si512(p);
            lfs = _mm512_mask_add_epi8(lfs, _mm512_cmpeq_epi8_mask(v, lf), lfs, one);
            crs = _kor_mask64(crs, _mm512_cmpeq_epi8_mask(v, cr));
        }
        if (crs == 0) {
            const __m512i sums = _mm512_sad_epu8(lfs, _mm512_setzero_si512());
            // The LF of a CR LF begun before the run is not a break of its own.
            total += static_cast<std::uint64_t>(_mm512_reduce_add_epi64(sums)) - (carry & (*run == '\n' ? 1 : 0));
            carry = 0;
            continue;
        }
        for (const char* q = run; q != p; q += 64) {
            const __m512i v = _mm512_loadu_si512(q);
            const std::uint64_t lfMask = _mm512_cmpeq_epi8_mask(v, lf);
            const std::uint64_t crMask = _mm512_cmpeq_epi8_mask(v, cr);
            total += static_cast<std::uint64_t>(__builtin_popcountll(crMask)) +
                     static_cast<std::uint64_t>(__builtin_popcountll(lfMask & ~(crMask << 1 | carry)));
            carry = crMask >> 63;
        }
    }
    if (p != end) {
        const __mmask64 held = (std::uint64_t{1} << (end - p)) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(held, p);
        const std::uint64_t lfs = _mm512_mask_cmpeq_epi8_mask(held, v, lf);
        const std::uint64_t crs = _mm512_mask_cmpeq_epi8_mask(held, v, cr);
        total += static_cast<std::uint64_t>(__builtin_popcountll(crs)) +
                 static_cast<std::uint64_t>(__builtin_popcountll(lfs & ~(crs << 1 | carry)));
    }
    return total;
}

__attribute__((target("avx2"))) inline std::uint64_t Mask32(__m256i v)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// The same with AVX2 for the whole blocks of [p, end): moves p past them
// and leaves afterCr for the byte before the new p.
__attribute__((target("avx2,popcnt"))) std::uint64_t CountBreakBlocksAvx2(const char*& p, const char* end,
                                                                          bool& afterCr)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    std::uint64_t count = 0;
    std::uint64_t carry = afterCr ? 1 : 0;
    for (; end - p >= 64; p += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const std::uint64_t lfs = Mask32(_mm256_cmpeq_epi8(a, lf)) | Mask32(_mm256_cmpeq_epi8(b, lf)) << 32;
        const std::uint64_t crs = Mask32(_mm256_cmpeq_epi8(a, cr)) | Mask32(_mm256_cmpeq_epi8(b, cr)) << 32;
        count += static_cast<std::uint64_t>(__builtin_popcountll(crs)) +
                 static_cast<std::uint64_t>(__builtin_popcountll(lfs & ~(crs << 1 | carry)));
        carry = crs >> 63;
    }
    afterCr = carry != 0;
    return count;
}

}  // namespace
#endif

std::uint64_t CountBreaks(const char* p, const char* end, bool afterCr)
{
    std::uint64_t count = 0;
#if defined(__x86_64__) || defined(__i386__)
    const simd::Wide wide = simd::WidestHere();
    if (wide == simd::Wide::kAvx512Bw) return CountBreaksAvx512(p, end, afterCr);
    if (wide == simd::Wide::kAvx2 && end - p >= 64) count += CountBreakBlocksAvx2(p, end, afterCr);
#endif
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    // Runs of up to 255 blocks of 16 bytes, so that byte counters, which
    // count down from zero, one per block at most, cannot wrap. Most text
    // has no CR: a run is first counted as LFs only, noting whether it
    // holds a CR, and counted again, CR LF taken as one, only if it does.
    while (end - p >= 16) {
        const char* const run = p;
        __m128i lfs = _mm_setzero_si128();
        __m128i crs = _mm_setzero_si128();
        int blocks = 0;
        for (; blocks < 255 && end - p >= 16; ++blocks, p += 16) {
            const __m128i v = Load(p);
            lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(v, lf));
            crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
        }
        if (_mm_movemask_epi8(crs) == 0) {
            // The LF of a CR LF begun before the run is not a break of its own.
            count += Sum(lfs) - (afterCr && *run == '\n' ? 1 : 0);
            afterCr = false;
            continue;
        }
        // Byte 15 of lastCr is set when the byte before the block is a CR.
        __m128i lastCr = afterCr ? _mm_set1_epi8(-1) : _mm_setzero_si128();
        __m128i acc = _mm_setzero_si128();
        for (const char* q = run; q != p; q += 16) {
            const __m128i v = Load(q);
            const __m128i isCr = _mm_cmpeq_epi8(v, cr);
            const __m128i isLf = _mm_cmpeq_epi8(v, lf);
            const __m128i crBefore = _mm_or_si128(_mm_slli_si128(isCr, 1), _mm_srli_si128(lastCr, 15));
            acc = _mm_sub_epi8(acc, _mm_or_si128(isCr, _mm_andnot_si128(crBefore, isLf)));
            lastCr = isCr;
        }
        count += Sum(acc);
        afterCr = p[-1] == '\r';
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r' || (*p == '\n' && !afterCr)) ++count;
        afterCr = *p == '\r';
    }
    return count;
}

std::uint64_t CountBreakBytes(const char* p, const char* end)
{
    std::uint64_t count = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        __m128i acc = _mm_setzero_si128();
        for (int blocks = 0; blocks < 255 && end - p >= 16; ++blocks, p += 16) {
            const __m128i v = Load(p);
            acc = _mm_sub_epi8(acc, _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        }
        count += Sum(acc);
    }
#endif
    return count + static_cast<std::uint64_t>(std::count_if(p, end, IsBreak));
}

const char* SkipBreaks(const char* p, const char* end, std::uint64_t n, bool afterCr)
{
    if (afterCr && p != end && *p == '\n') ++p;  // the end of a CR LF begun before p
    // Counted a block at a time, past the blocks that hold fewer breaks than
    // are left; lines are short, and one at a time that is a call per line.
    constexpr std::ptrdiff_t kBlock = 64;
    bool crBefore = false;  // the byte before p is a CR that the count has taken
    while (n != 0 && end - p >= kBlock) {
        const std::uint64_t inBlock = CountBreaks(p, p + kBlock, crBefore);
        if (inBlock >= n) break;
        n -= inBlock;
        crBefore = p[kBlock - 1] == '\r';
        p += kBlock;
    }
    if (crBefore && p != end && *p == '\n') ++p;
    for (; n != 0 && p != end; --n) {
        p = FindBreak(p, end);
        if (p == end) break;
        p += (*p == '\r' && end - p >= 2 && p[1] == '\n') ? 2 : 1;
    }
    return p;
}

}  // namespace verbalint
