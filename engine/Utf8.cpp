#include "Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VERBALINT_UTF8_SSSE3 1
#endif

namespace verbalint {
namespace {

bool IsContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Bounds of the second byte for a lead byte, after the table of well-formed
// sequences in the Unicode standard; later bytes are always 80..BF.
bool SecondByteOk(unsigned char lead, unsigned char b)
{
    switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return IsContinuation(b);
    }
}

std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end, std::size_t* subpart)
{
    const std::size_t need = SequenceLength(p[0]);
    if (need == 1) {
        return 1;
    }
    std::size_t have = 1;
    if (need != 0) {
        if (p + 1 < end && SecondByteOk(p[0], p[1])) {
            have = 2;
            while (have < need && p + have < end && IsContinuation(p[have])) {
                ++have;
            }
        }
        if (have == need) {
            return need;
        }
    }
    if (subpart != nullptr) {
        *subpart = have;
    }
    return 0;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view bytes)
{
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if ((v & 0x8080808080808080ULL) != 0) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        // The common case in Chinese text: a three-byte character whose lead
        // byte puts no limits on the second byte.
        if (b >= 0xE1 && b <= 0xEC && end - p >= 3 && IsContinuation(p[1]) && IsContinuation(p[2])) {
            p += 3;
            continue;
        }
        const std::size_t n = Utf8SequenceAt(p, end, nullptr);
        if (n == 0) {
            return false;
        }
        p += n;
    }
    return true;
}

// One character at a time, with a fast step over runs of three-byte
// characters: where a block check has found a fault, and on processors
// without SSSE3.
const char* FindIllFormedUtf8Stepwise(const char* begin, const char* end)
{
    const auto* u = reinterpret_cast<const unsigned char*>(begin);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
#if defined(__SSE2__)
    // Bits of a 16-byte block that hold continuation bytes, and bits that
    // hold lead bytes, when it starts with five three-byte characters.
    constexpr int kRunConts = 0x6DB6;
    constexpr int kRunLeads = 0x1249;
    const __m128i contTop = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i contBits = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i belowLead = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i aboveLead = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i surrogateLead = _mm_set1_epi8(static_cast<char>(0xED));
#endif
    while (u < e) {
#if defined(__SSE2__)
        if (e - u >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
            if (_mm_movemask_epi8(v) == 0) {
                u += 16;
                continue;
            }
            // Five characters of three bytes, each led by E1..EF but not ED
            // (whose second byte is restricted), as most Chinese text is.
            const int conts = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, contTop), contBits));
            const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, belowLead), _mm_cmpgt_epi8(aboveLead, v));
            const int leads = _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(v, surrogateLead), lead));
            if ((conts & 0x7FFF) == kRunConts && (leads & kRunLeads) == kRunLeads) {
                u += 15;
                continue;
            }
        }
#endif
        const unsigned char b = *u;
        if (b < 0x80) {
            ++u;
        } else if (b >= 0xE1 && b != 0xED && b <= 0xEF && e - u >= 3 && (u[1] & 0xC0) == 0x80 &&
                   (u[2] & 0xC0) == 0x80) {
            u += 3;
        } else {
            const std::size_t n = Utf8SequenceAt(u, e, nullptr);
            if (n == 0) break;
            u += n;
        }
    }
    return reinterpret_cast<const char*>(u);
}
#if defined(VERBALINT_UTF8_SSSE3)
// Checks sixteen bytes a step with three table look-ups on their nibbles,
// the method of Keiser and Lemire ("Validating UTF-8 in less than one
// instruction per byte", 2021). Each look-up gives, per byte, the faults its
// pair of bytes could show; a fault is a bit set in all three. A block with
// a fault hands over to the stepwise check from the start of the character
// it may lie in, which finds the exact place.
namespace {

constexpr std::uint8_t kTooShort = 1 << 0;
constexpr std::uint8_t kTooLong = 1 << 1;
constexpr std::uint8_t kOverlong3 = 1 << 2;
constexpr std::uint8_t kTooLarge = 1 << 3;
constexpr std::uint8_t kSurrogate = 1 << 4;
constexpr std::uint8_t kOverlong2 = 1 << 5;
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;
constexpr std::uint8_t kTwoConts = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) inline __m128i Table(std::uint8_t t0, std::uint8_t t1, std::uint8_t t2,
                                                        std::uint8_t t3, std::uint8_t t4, std::uint8_t t5,
                                                        std::uint8_t t6, std::uint8_t t7, std::uint8_t t8,
                                                        std::uint8_t t9, std::uint8_t t10, std::uint8_t t11,
                                                        std::uint8_t t12, std::uint8_t t13, std::uint8_t t14,
                                                        std::uint8_t t15)
{
    return _mm_setr_epi8(static_cast<char>(t0), static_cast<char>(t1), static_cast<char>(t2),
                         static_cast<char>(t3), static_cast<char>(t4), static_cast<char>(t5),
                         static_cast<char>(t6), static_cast<char>(t7), static_cast<char>(t8),
                         static_cast<char>(t9), static_cast<char>(t10), static_cast<char>(t11),
                         static_cast<char>(t12), static_cast<char>(t13), static_cast<char>(t14),
                         static_cast<char>(t15));
}

__attribute__((target("ssse3"))) inline __m128i HighNibbles(__m128i v)
{
    return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

// The faults of a block, given the block before it: zero when the bytes
// so far are well-formed, except perhaps for a character the block's end
// cuts off.
__attribute__((target("ssse3"))) inline __m128i BlockFaults(__m128i input, __m128i previous)
{
    const __m128i byte1High = Table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                                    kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                                    kTooShort | kOverlong3 | kSurrogate,
                                    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
    const __m128i byte1Low = Table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                                   kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                                   kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge);
    constexpr std::uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
    const __m128i byte2High = Table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                                    kTooShort, kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                                    kCont | kOverlong3 | kTooLarge, kCont | kSurrogate | kTooLarge,
                                    kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort);

    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i special =
        _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(byte1High, HighNibbles(prev1)),
                                    _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, _mm_set1_epi8(0x0F)))),
                      _mm_shuffle_epi8(byte2High, HighNibbles(input)));
    // The third and fourth bytes of a character: continuations that the
    // pair look-up above flags as two in a row, rightly here.
    const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
    const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
    const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m128i must = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_xor_si128(must, special);
}

__attribute__((target("ssse3"))) const char* FindIllFormedUtf8Blocks(const char* begin, const char* end)
{
    const char* p = begin;
    __m128i previous = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i faults = BlockFaults(input, previous);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(faults, _mm_setzero_si128())) != 0xFFFF) break;
        previous = input;
        p += 16;
    }
    // Everything before p is well-formed but for a character that the last
    // block may cut off: the rest, or the block with a fault, goes the
    // stepwise way from that character's lead, if there is one.
    const char* from = p;
    for (std::ptrdiff_t back = 1; back <= 3 && back <= p - begin; ++back) {
        const auto b = static_cast<unsigned char>(p[-back]);
        if (IsContinuation(b)) continue;
        if (b >= 0xC0) from = p - back;
        break;
    }
    return FindIllFormedUtf8Stepwise(from, end);
}

}  // namespace
#endif

const char* FindIllFormedUtf8(const char* begin, const char* end)
{
#if defined(VERBALINT_UTF8_SSSE3)
    static const bool haveSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    if (haveSsse3) return FindIllFormedUtf8Blocks(begin, end);
#endif
    return FindIllFormedUtf8Stepwise(begin, end);
}

std::size_t SanitizedUtf8Size(const char* begin, const char* end)
{
    std::size_t size = 0;
    for (const char* p = begin;;) {
        const char* bad = FindIllFormedUtf8(p, end);
        size += static_cast<std::size_t>(bad - p);
        if (bad == end) return size;
        std::size_t subpart = 1;
        Utf8SequenceAt(reinterpret_cast<const unsigned char*>(bad), reinterpret_cast<const unsigned char*>(end),
                       &subpart);
        size += 3;
        p = bad + subpart;
    }
}

char* CopySanitizedUtf8(char* out, const char* begin, const char* end)
{
    // Well-formed runs are copied whole.
    for (const char* p = begin;;) {
        const char* bad = FindIllFormedUtf8(p, end);
        if (bad != p) std::memcpy(out, p, static_cast<std::size_t>(bad - p));
        out += bad - p;
        if (bad == end) return out;
        std::size_t subpart = 1;
        Utf8SequenceAt(reinterpret_cast<const unsigned char*>(bad), reinterpret_cast<const unsigned char*>(end),
                       &subpart);
        std::memcpy(out, kReplacementUtf8, 3);
        out += 3;
        p = bad + subpart;
    }
}

void AppendSanitizedUtf8(std::string& out, std::string_view bytes)
{
    if (IsValidUtf8(bytes)) {
        out.append(bytes);
        return;
    }
    const std::size_t old = out.size();
    out.resize(old + SanitizedUtf8Size(bytes.data(), bytes.data() + bytes.size()));
    CopySanitizedUtf8(out.data() + old, bytes.data(), bytes.data() + bytes.size());
}

std::uint64_t CountUtf8Chars(const char* p, const char* end)
{
    std::uint64_t count = 0;
#if defined(__SSE2__)
    // Signed compare: ASCII and lead bytes are above 0xBF as signed bytes.
    // Byte counters count down, one per block at most, and are added up
    // before they could wrap.
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0xBF));
    while (end - p >= 16) {
        __m128i acc = _mm_setzero_si128();
        for (int blocks = 0; blocks < 255 && end - p >= 16; ++blocks, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            acc = _mm_sub_epi8(acc, _mm_cmpgt_epi8(v, limit));
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; p < end; ++p) count += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    return count;
}

}  // namespace verbalint
