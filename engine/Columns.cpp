#include "Columns.h"

#include "ScanResult.h"
#include "Utf8.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verbalint {
namespace {

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

#if defined(__SSE2__)
// As signed bytes, those that start a character are above 0xBF.
__m128i Starts(const char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xBF)));
}

// Bit i set when p[i] starts a character, for p[0, 16).
unsigned StartMask(const char* p) { return static_cast<unsigned>(_mm_movemask_epi8(Starts(p))); }

// The bytes of p[0, 16 * blocks) that start a character.
std::size_t StartsIn(const char* p, int blocks)
{
    __m128i count = _mm_setzero_si128();
    for (int i = 0; i < blocks; ++i) count = _mm_sub_epi8(count, Starts(p + 16 * i));
    const __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

}  // namespace

std::size_t ColumnSeeker::ByteOf(std::size_t index)
{
    if (index < passed_) at_ = passed_ = 0;  // backwards: from the start again
    std::size_t remaining = index - passed_;
    passed_ = index;
#if defined(__SSE2__)
    while (remaining >= 64 && line_.size() - at_ >= 64) {
        const std::size_t starts = StartsIn(line_.data() + at_, 4);
        if (starts > remaining) break;
        remaining -= starts;
        at_ += 64;
    }
    while (line_.size() - at_ >= 16) {
        if (remaining >= 16) {
            const std::size_t starts = StartsIn(line_.data() + at_, 1);
            if (starts <= remaining) {
                remaining -= starts;
                at_ += 16;
                continue;
            }
        }
        unsigned starts = StartMask(line_.data() + at_);
        for (; remaining > 0 && starts != 0; --remaining) starts &= starts - 1;
        if (starts != 0) {
            at_ += static_cast<std::size_t>(std::countr_zero(starts));
            return at_;
        }
        at_ += 16;
    }
#endif
    for (; at_ < line_.size(); ++at_) {
        if (IsContinuation(line_[at_])) continue;
        if (remaining == 0) break;
        --remaining;
    }
    return at_;
}

std::vector<std::pair<std::size_t, std::size_t>> OccurrenceBytes(const ScanResult& result)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    spans.reserve(result.columns.size());
    const std::size_t wordChars = CountUtf8Chars(result.word.data(), result.word.data() + result.word.size());
    ColumnSeeker starts(result.line);
    const bool bytesKnown = result.columnBytes.size() == result.columns.size();
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        const std::size_t column = result.columns[i];
        // Columns count from 1; a 0 names no character of the line.
        const std::size_t from = column == 0 ? result.line.size()
                                 : bytesKnown ? std::min<std::size_t>(result.columnBytes[i], result.line.size())
                                              : starts.ByteOf(column - 1);
        const std::size_t chars = i < result.lengths.size() ? result.lengths[i] : wordChars;
        spans.emplace_back(from, from + ColumnSeeker(result.line.substr(from)).ByteOf(chars));
    }
    return spans;
}

std::size_t Utf16Units(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80) n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

}  // namespace verbalint
