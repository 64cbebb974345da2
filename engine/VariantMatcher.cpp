#include "VariantMatcher.h"

#include "Fold.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verbalint {
namespace {

constexpr int kBitmapBits = 17;
// At most this many characters without text between two of a word's.
constexpr std::size_t kMaxSkipped = 2;

inline std::uint64_t Load64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first len bytes at p as one number, as Load64 reads them.
inline std::uint64_t Key(std::uint64_t loaded, std::size_t len)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return loaded >> (8 * (8 - len));
#else
    return loaded & ((std::uint64_t{1} << (8 * len)) - 1);
#endif
}

std::uint64_t KeyOf(std::string_view bytes, std::size_t len)
{
    char buf[8] = {};
    std::memcpy(buf, bytes.data(), std::min(len, bytes.size()));
    return Key(Load64(buf), len);
}

inline std::uint32_t Hash(std::uint64_t key)
{
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kBitmapBits));
}

inline bool TestBit(const std::uint64_t* bits, std::uint32_t i)
{
    return (bits[i >> 6] >> (i & 63)) & 1u;
}

inline void SetBit(std::vector<std::uint64_t>& bits, std::uint32_t i)
{
    bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}

std::string Utf8Of(char32_t cp)
{
    std::string s;
    AppendUtf8(s, cp);
    return s;
}

// The well-formed character at p, before end: its length, or 0 when the
// bytes there are not one.
inline std::size_t DecodeAt(const char* p, const char* end, char32_t& cp)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (p >= end) return 0;
    if (u[0] < 0x80) {
        cp = u[0];
        return 1;
    }
    if ((u[0] & 0xF0) == 0xE0 && end - p >= 3 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80) {
        // Most of Chinese text: three bytes, neither overlong nor a surrogate.
        cp = (char32_t{u[0] & 0x0Fu} << 12) | (char32_t{u[1] & 0x3Fu} << 6) | (u[2] & 0x3Fu);
        return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
    }
    std::size_t subpart = 0;
    const std::size_t n = Utf8SequenceAt(u, reinterpret_cast<const unsigned char*>(end), &subpart);
    switch (n) {
    case 2:
        cp = (char32_t{u[0] & 0x1Fu} << 6) | (u[1] & 0x3Fu);
        break;
    case 3:
        cp = (char32_t{u[0] & 0x0Fu} << 12) | (char32_t{u[1] & 0x3Fu} << 6) | (u[2] & 0x3Fu);
        break;
    case 4:
        cp = (char32_t{u[0] & 0x07u} << 18) | (char32_t{u[1] & 0x3Fu} << 12) | (char32_t{u[2] & 0x3Fu} << 6) |
             (u[3] & 0x3Fu);
        break;
    default:
        return 0;
    }
    return n;
}

std::u32string Decode(std::string_view word)
{
    std::u32string chars;
    const char* p = word.data();
    const char* end = p + word.size();
    while (p < end) {
        char32_t cp = 0;
        const std::size_t n = DecodeAt(p, end, cp);
        if (n == 0) return {};
        chars.push_back(cp);
        p += n;
    }
    return chars;
}

}  // namespace

bool VariantMatcher::CanMatch(std::string_view word)
{
    return !word.empty() && IsValidUtf8(word) && word.find(kReplacementUtf8) == std::string_view::npos;
}

VariantMatcher::VariantMatcher(const std::vector<std::string_view>& words)
    : pairBits_((std::size_t{1} << kBitmapBits) / 64, 0)
    , firstBits_(std::size_t{1} << 10, 0)
    , singleBits_(std::size_t{1} << 10, 0)
    , otherBits_(std::size_t{1} << 10, 0)
{
    std::map<std::u32string, std::uint32_t> patternOf;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!CanMatch(words[i])) continue;
        std::u32string folded = Decode(words[i]);
        for (char32_t& c : folded) c = FoldChar(c);
        auto [it, added] = patternOf.emplace(folded, static_cast<std::uint32_t>(patterns_.size()));
        if (added) {
            patterns_.push_back({folded, {}});
            Start& start = byFirst_[folded[0]];
            start.patterns.push_back(it->second);
            if (folded.size() == 1) {
                start.single = true;
            } else if (start.seconds.find(folded[1]) == std::u32string::npos) {
                start.seconds.push_back(folded[1]);
            }
            // Each character in up to four bytes, and up to two characters
            // skipped between two.
            longestSpan_ = std::max(longestSpan_, folded.size() * 4 + (folded.size() - 1) * kMaxSkipped * 4);
        }
        patterns_[it->second].words.push_back(static_cast<std::uint32_t>(i));
    }

    // Every way of writing the first two characters of each word: the
    // characters that fold to each, and the bytes that begin a character
    // without text.
    std::unordered_set<char32_t> needed;
    for (const Pattern& p : patterns_) {
        needed.insert(p.chars[0]);
        if (p.chars.size() > 1) needed.insert(p.chars[1]);
    }
    std::unordered_map<char32_t, std::vector<char32_t>> writtenAs;
    bool noTextLead[256] = {};
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
        if (cp == 0xD800) cp = 0xE000;
        const char32_t folded = FoldChar(cp);
        if (needed.count(folded) != 0) writtenAs[folded].push_back(cp);
        if (CarriesNoText(cp)) noTextLead[static_cast<unsigned char>(Utf8Of(cp)[0])] = true;
    }
    for (const Pattern& p : patterns_) {
        for (const char32_t first : writtenAs[p.chars[0]]) {
            const std::string a = Utf8Of(first);
            if (a.size() != 3) {
                // Rarer starts: the first two bytes of the character, any
                // byte after a one-byte one.
                others_ = true;
                if (a.size() == 1 && asciiFirst_.find(a[0]) == std::string::npos) asciiFirst_ += a[0];
                for (unsigned second = 0; second < 256; ++second) {
                    if (a.size() > 1 && second != static_cast<unsigned char>(a[1])) continue;
                    const unsigned i = static_cast<unsigned char>(a[0]) << 8 | second;
                    otherBits_[i >> 6] |= std::uint64_t{1} << (i & 63);
                }
                continue;
            }
            SetBit(firstBits_, static_cast<std::uint32_t>(first));
            if (p.chars.size() == 1) {
                SetBit(singleBits_, static_cast<std::uint32_t>(first));
                singles_ = true;
                continue;
            }
            for (const char32_t second : writtenAs[p.chars[1]]) {
                const std::string b = Utf8Of(second);
                if (b.size() == 3) {
                    SetBit(pairBits_, Hash(KeyOf(a + b, 6)));
                } else {
                    nextLead_[static_cast<unsigned char>(b[0])] = true;
                }
            }
        }
    }
    for (unsigned next = 0; next < 256; ++next) nextLead_[next] = nextLead_[next] || noTextLead[next];

    std::size_t size = 16;
    while (size < byFirst_.size() * 2) size *= 2;
    startKeys_.assign(size, kNoKey);
    startAt_.assign(size, nullptr);
    for (const auto& [first, start] : byFirst_) {
        std::size_t slot = Hash(first) & (size - 1);
        while (startKeys_[slot] != kNoKey) slot = (slot + 1) & (size - 1);
        startKeys_[slot] = first;
        startAt_[slot] = &start;
    }
}

const VariantMatcher::Start* VariantMatcher::FindStart(char32_t first) const
{
    const std::size_t mask = startKeys_.size() - 1;
    for (std::size_t slot = Hash(first) & mask; startKeys_[slot] != kNoKey; slot = (slot + 1) & mask) {
        if (startKeys_[slot] == first) return startAt_[slot];
    }
    return nullptr;
}

// Whether pattern's characters from `next` on follow at p, each after at
// most kMaxSkipped characters without text; the first way found, matching
// a character before skipping it, sets *matchEnd.
bool VariantMatcher::MatchFrom(const Pattern& pattern, std::size_t next, const char* p, const char* end,
                               const char** matchEnd) const
{
    if (next == pattern.chars.size()) {
        *matchEnd = p;
        return true;
    }
    for (std::size_t skipped = 0;; ++skipped) {
        char32_t cp = 0;
        const std::size_t n = DecodeAt(p, end, cp);
        if (n == 0) return false;
        if (FoldChar(cp) == pattern.chars[next] && MatchFrom(pattern, next + 1, p + n, end, matchEnd)) return true;
        if (skipped == kMaxSkipped || !CarriesNoText(cp)) return false;
        p += n;
    }
}

void VariantMatcher::Verify(const char* p, const char* begin, const char* end,
                            std::vector<WordMatcher::Match>& out) const
{
    char32_t cp = 0;
    const std::size_t n = DecodeAt(p, end, cp);
    if (n == 0) return;
    const Start* found = FindStart(FoldChar(cp));
    if (found == nullptr) return;
    const Start& start = *found;
    if (!start.single) {
        // Most positions get no further: no second character of a word
        // follows, as it is or after characters without text.
        bool seen = false;
        const char* q = p + n;
        for (std::size_t skipped = 0; !seen; ++skipped) {
            char32_t next = 0;
            const std::size_t m = DecodeAt(q, end, next);
            if (m == 0) break;
            seen = start.seconds.find(FoldChar(next)) != std::u32string::npos;
            if (skipped == kMaxSkipped || !CarriesNoText(next)) break;
            q += m;
        }
        if (!seen) return;
    }
    for (const std::uint32_t index : start.patterns) {
        const Pattern& pattern = patterns_[index];
        const char* matchEnd = nullptr;
        if (!MatchFrom(pattern, 1, p + n, end, &matchEnd)) continue;
        for (const std::uint32_t word : pattern.words) {
            out.push_back({static_cast<std::size_t>(p - begin), word, static_cast<std::uint32_t>(matchEnd - p)});
        }
    }
}

#if defined(__SSE2__)
template <bool kOthers>
const char* VariantMatcher::FindBlocks(const char* begin, const char* end, std::vector<WordMatcher::Match>& out) const
{
    const std::uint64_t* otherBits = otherBits_.data();
    const __m128i highNibble = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i threeByteLead = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0xBF));
    // The ASCII characters that may start a word, each in every byte.
    __m128i asciiFirst[kAsciiCompares];
    const std::size_t asciiCount = asciiFirst_.size() <= kAsciiCompares ? asciiFirst_.size() : 0;
    for (std::size_t i = 0; i < asciiCount; ++i) asciiFirst[i] = _mm_set1_epi8(asciiFirst_[i]);
    const char* p = begin;
    for (; end - p >= 64; p += 64) {
        std::uint64_t lead3 = 0;
        std::uint64_t others = 0;  // starts of characters of two or four bytes
        std::uint64_t ascii = 0;   // ASCII bytes that may start a word
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i is3 = _mm_cmpeq_epi8(_mm_and_si128(v, highNibble), threeByteLead);
            lead3 |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(is3))} << (16 * i);
            if constexpr (kOthers) {
                // Lead bytes are above 0xBF, as signed bytes only when high.
                const __m128i lead = _mm_andnot_si128(is3, _mm_cmpgt_epi8(v, limit));
                const auto high = static_cast<std::uint16_t>(_mm_movemask_epi8(v));
                others |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lead) & high)} << (16 * i);
                __m128i hit = _mm_setzero_si128();
                if (asciiCount == asciiFirst_.size()) {
                    for (std::size_t c = 0; c < asciiCount; ++c) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, asciiFirst[c]));
                } else {
                    hit = _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));  // every ASCII byte
                }
                ascii |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << (16 * i);
            }
        }
        std::uint64_t candidates = 0;
        for (std::uint64_t bits = lead3; bits != 0; bits &= bits - 1) {
            const unsigned i = static_cast<unsigned>(__builtin_ctzll(bits));
            candidates |= std::uint64_t{At3(p + i)} << i;
        }
        if constexpr (kOthers) {
            for (std::uint64_t bits = others | ascii; bits != 0; bits &= bits - 1) {
                const unsigned i = static_cast<unsigned>(__builtin_ctzll(bits));
                const unsigned key = static_cast<unsigned char>(p[i]) << 8 | static_cast<unsigned char>(p[i + 1]);
                candidates |= std::uint64_t{TestBit(otherBits, key)} << i;
            }
        }
        for (; candidates != 0; candidates &= candidates - 1) {
            Verify(p + __builtin_ctzll(candidates), begin, end, out);
        }
    }
    return p;
}
#endif

void VariantMatcher::Find(const char* begin, const char* end, std::vector<WordMatcher::Match>& out) const
{
    if (patterns_.empty()) return;
    const char* p = begin;
#if defined(__SSE2__)
    p = others_ ? FindBlocks<true>(begin, end, out) : FindBlocks<false>(begin, end, out);
#endif
    // What is left, and everything where there is no SSE2, a byte at a time.
    for (; p < end; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        bool candidate = false;
        if ((b & 0xF0) == 0xE0) {
            candidate = At3(p);
        } else if (others_ && (b & 0xC0) != 0x80) {
            candidate = TestBit(otherBits_.data(), b << 8 | static_cast<unsigned char>(p[1]));
        }
        if (candidate) Verify(p, begin, end, out);
    }
}

}  // namespace verbalint
