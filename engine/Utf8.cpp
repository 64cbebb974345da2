#include "Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

const char* FindIllFormedUtf8(const char* begin, const char* end)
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

}  // namespace verbalint
