#include "VariantMatcher.h"

#include "Fold.h"
#include "PrefixKey.h"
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

// At most this many characters without text between two of a word's.
constexpr std::size_t kMaxSkipped = 2;

using prefix_key::Hash;
using prefix_key::KeyOf;
using prefix_key::SetBit;
using prefix_key::TestBit;

// The first byte of cp in UTF-8.
inline unsigned LeadByteOf(char32_t cp)
{
    if (cp < 0x80) return cp;
    if (cp < 0x800) return 0xC0 | (cp >> 6);
    if (cp < 0x10000) return 0xE0 | (cp >> 12);
    return 0xF0 | (cp >> 18);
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
    : firstBits_(std::size_t{1} << 10, 0)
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
            if (folded.size() == 1) {
                start.single = it->second;
            } else {
                start.bySecond.emplace_back(folded[1], it->second);
                start.secondBits |= std::uint64_t{1} << (folded[1] & 63);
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
    // Per lead byte of three: the highest second byte of a character without
    // text that starts with it.
    unsigned char noTextSecondTop[16] = {};
    // Most blocks of the fold table leave every character as it is, with
    // text: there only the needed characters themselves are written as
    // themselves, and the other blocks are gone through character by
    // character.
    using fold_detail::kBlockShift;
    constexpr std::uint32_t kBlockSize = 1u << kBlockShift;
    std::vector<signed char> plainBlock;  // per stored block: -1 not looked at yet
    const auto isPlain = [&plainBlock](std::uint32_t block) {
        const std::uint16_t stored = fold_detail::kBlockOf[block];
        if (stored >= plainBlock.size()) plainBlock.resize(stored + std::size_t{1}, -1);
        if (plainBlock[stored] < 0) {
            const std::uint32_t* values = fold_detail::kValues + (std::size_t{stored} << kBlockShift);
            plainBlock[stored] = std::all_of(values, values + kBlockSize, [](std::uint32_t v) { return v == 0; });
        }
        return plainBlock[stored] != 0;
    };
    for (std::uint32_t block = 0; block < (0x110000u >> kBlockShift); ++block) {
        if (isPlain(block)) continue;
        for (char32_t cp = block << kBlockShift; cp < (block + 1) << kBlockShift; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            const char32_t folded = FoldChar(cp);
            if (needed.count(folded) != 0) writtenAs[folded].push_back(cp);
            if (CarriesNoText(cp)) {
                noTextLead[LeadByteOf(cp)] = true;
                if (cp >= 0x800 && cp < 0x10000) {
                    auto& top = noTextSecondTop[cp >> 12];
                    top = std::max(top, static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
                }
            }
        }
    }
    for (const char32_t c : needed) {
        if (c < 0x110000 && (c < 0xD800 || c > 0xDFFF) && isPlain(c >> kBlockShift)) writtenAs[c].push_back(c);
    }
    for (auto& [first, start] : byFirst_) std::sort(start.bySecond.begin(), start.bySecond.end());
    // The pairs' keys are gathered first, for a bitmap sized from their number.
    std::vector<std::uint64_t> pairKeys;
    for (const Pattern& p : patterns_) {
        for (const char32_t first : writtenAs[p.chars[0]]) {
            const std::string a = Utf8Of(first);
            if (a.size() != 3) {
                // Rarer starts: the first two bytes of the character, or
                // after a one-byte one, only the first bytes of what can
                // follow it in a word: a second character, or one without
                // text.
                others_ = true;
                const auto set = [this](unsigned byte0, unsigned byte1) {
                    const unsigned i = byte0 << 8 | byte1;
                    otherBits_[i >> 6] |= std::uint64_t{1} << (i & 63);
                };
                const auto lead = static_cast<unsigned char>(a[0]);
                if (a.size() > 1) {
                    set(lead, static_cast<unsigned char>(a[1]));
                    continue;
                }
                const char folded = static_cast<char>(a[0] | 0x20);
                if (asciiFirst_.find(folded) == std::string::npos) asciiFirst_ += folded;
                for (unsigned second = 0; second < 256; ++second) {
                    if (p.chars.size() == 1 || noTextLead[second]) set(lead, second);
                }
                if (p.chars.size() > 1) {
                    for (const char32_t second : writtenAs[p.chars[1]]) set(lead, LeadByteOf(second));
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
                    pairKeys.push_back(KeyOf(a + b, 6));
                } else {
                    nextLead_[static_cast<unsigned char>(b[0])] = true;
                    secondLead_[static_cast<unsigned char>(b[0])] = true;
                }
            }
        }
    }
    std::sort(pairKeys.begin(), pairKeys.end());
    pairKeys.erase(std::unique(pairKeys.begin(), pairKeys.end()), pairKeys.end());
    pairBitmapBits_ = prefix_key::BitmapBitsFor(pairKeys.size());
    pairBits_.assign((std::size_t{1} << pairBitmapBits_) / 64, 0);
    for (const std::uint64_t key : pairKeys) SetBit(pairBits_, Hash(key, pairBitmapBits_));
    for (unsigned next = 0; next < 256; ++next) nextLead_[next] = nextLead_[next] || noTextLead[next];
    // The run of lead bytes around 0xE7 that nextLead_ has none of: the
    // bytes that begin the common Chinese characters (U+5000 to U+9FFF when
    // nothing there is without text).
    if (!nextLead_[0xE7]) {
        unsigned lo = 0xE7;
        unsigned hi = 0xE7;
        while (lo > 0xC0 && !nextLead_[lo - 1]) --lo;
        while (hi < 0xFF && !nextLead_[hi + 1]) ++hi;
        quietLo_ = static_cast<unsigned char>(lo);
        quietHi_ = static_cast<unsigned char>(hi);
        // Below the run, the lead byte of U+4000 to U+4FFF has symbols
        // without text at its start and the common characters from U+4E00
        // on: those past the last symbol are quiet too.
        const unsigned below = lo - 1;
        if ((below & 0xF0) == 0xE0) {
            quietLead_ = static_cast<unsigned char>(below);
            quietSecond_ = static_cast<unsigned char>(noTextSecondTop[below & 0x0F] + 1);
        }
    }

    startBits_ = 4;
    while ((std::size_t{1} << startBits_) < byFirst_.size() * 2) ++startBits_;
    const std::size_t size = std::size_t{1} << startBits_;
    startKeys_.assign(size, kNoKey);
    startAt_.assign(size, nullptr);
    for (const auto& [first, start] : byFirst_) {
        std::size_t slot = Hash(first, startBits_);
        while (startKeys_[slot] != kNoKey) slot = (slot + 1) & (size - 1);
        startKeys_[slot] = first;
        startAt_[slot] = &start;
    }
}

const VariantMatcher::Start* VariantMatcher::FindStart(char32_t first) const
{
    const std::size_t mask = startKeys_.size() - 1;
    for (std::size_t slot = Hash(first, startBits_); startKeys_[slot] != kNoKey; slot = (slot + 1) & mask) {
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
    // The characters that may be a word's second here: the next one, and
    // those after one or two without text, folded. Most positions get no
    // further: none of them is the second character of a word.
    char32_t next[kMaxSkipped + 1];
    std::size_t nextCount = 0;
    bool seen = false;
    const char* q = p + n;
    for (;;) {
        char32_t cp2 = 0;
        const std::size_t m = DecodeAt(q, end, cp2);
        if (m == 0) break;
        const std::uint32_t value = fold_detail::Value(cp2);
        const char32_t folded = fold_detail::Folded(cp2, value);
        next[nextCount++] = folded;
        seen = seen || ((start.secondBits >> (folded & 63)) & 1) != 0;
        if (nextCount == kMaxSkipped + 1 || (value & fold_detail::kNoText) == 0) break;
        q += m;
    }
    if (!seen && start.single == kNoPattern) return;
    // The patterns whose second character is one of those, each a run of
    // bySecond, and the one of the first character alone: taken in the
    // order they were made, smallest first, as the runs are each in order.
    using Entry = std::pair<char32_t, std::uint32_t>;
    const Entry* from[kMaxSkipped + 1];
    const Entry* to[kMaxSkipped + 1];
    std::size_t runs = 0;
    for (std::size_t i = 0; i < nextCount; ++i) {
        if (std::find(next, next + i, next[i]) != next + i) continue;  // the same character twice
        const auto [lo, hi] = std::equal_range(
            start.bySecond.data(), start.bySecond.data() + start.bySecond.size(), Entry{next[i], 0},
            [](const Entry& a, const Entry& b) { return a.first < b.first; });
        if (lo == hi) continue;
        from[runs] = lo;
        to[runs] = hi;
        ++runs;
    }
    std::uint32_t single = start.single;
    for (;;) {
        std::uint32_t index = single;
        std::size_t run = runs;
        for (std::size_t r = 0; r < runs; ++r) {
            if (from[r] != to[r] && from[r]->second < index) {
                index = from[r]->second;
                run = r;
            }
        }
        if (index == kNoPattern) break;
        if (run == runs) {
            single = kNoPattern;
        } else {
            ++from[run];
        }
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
    const std::uint64_t* firstBits = firstBits_.data();
    const std::uint64_t* otherBits = otherBits_.data();
    const __m128i highNibble = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i threeByteLead = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i leadLow = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i quietLo = _mm_set1_epi8(static_cast<char>(quietLo_));
    const __m128i quietSpan = _mm_set1_epi8(static_cast<char>(quietHi_ - quietLo_));
    const __m128i quietLead = _mm_set1_epi8(static_cast<char>(quietLead_));
    const __m128i quietSecond = _mm_set1_epi8(static_cast<char>(quietSecond_));
    // The ASCII characters that may start a word, each in every byte; a
    // zero byte, which no byte with bit 5 set equals, where there are fewer.
    __m128i asciiFirst[kAsciiCompares];
    const bool fewAscii = asciiFirst_.size() <= kAsciiCompares;
    for (std::size_t i = 0; i < kAsciiCompares; ++i) {
        asciiFirst[i] = _mm_set1_epi8(fewAscii && i < asciiFirst_.size() ? asciiFirst_[i] : '\0');
    }
    const char* p = begin;
    // Reads up to 8 bytes past the block, which the padding allows.
    for (; end - p >= 64; p += 64) {
        std::uint64_t lead3 = 0;
        std::uint64_t quietAt = 0;  // bit i: the byte at i + 3 begins no character that nextLead_ has
        // Starts of characters of two or four bytes, and ASCII bytes that
        // may start a word.
        std::uint64_t others = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i is3 = _mm_cmpeq_epi8(_mm_and_si128(v, highNibble), threeByteLead);
            lead3 |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(is3))} << (16 * i);
            // The first byte of the next character is not of the quiet run
            // (after a character of three bytes, that byte starts one unless
            // the text is not UTF-8, and then a test too many does no harm).
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 + 16 * i));
            const __m128i offset = _mm_sub_epi8(w, quietLo);
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 + 16 * i));
            const __m128i quietPair = _mm_and_si128(_mm_cmpeq_epi8(w, quietLead),
                                                    _mm_cmpeq_epi8(_mm_max_epu8(second, quietSecond), second));
            const __m128i quiet =
                _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(offset, quietSpan), offset), quietPair);
            quietAt |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(quiet))} << (16 * i);
            if constexpr (kOthers) {
                // Lead bytes: 0xC0 and up.
                const __m128i lead = _mm_andnot_si128(is3, _mm_cmpeq_epi8(_mm_max_epu8(v, leadLow), v));
                __m128i hit;
                if (fewAscii) {
                    // Either case of a letter: the bytes with bit 5 set.
                    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
                    hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, asciiFirst[0]),
                                                    _mm_cmpeq_epi8(folded, asciiFirst[1])),
                                       _mm_or_si128(_mm_cmpeq_epi8(folded, asciiFirst[2]),
                                                    _mm_cmpeq_epi8(folded, asciiFirst[3])));
                } else {
                    hit = _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));  // every ASCII byte
                }
                others |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(lead, hit)))}
                          << (16 * i);
            }
        }
        // Every character of three bytes: the pair it makes with the next.
        std::uint64_t candidates = 0;
        // A hit is rare: a branch costs less than folding each test in.
        for (std::uint64_t bits = lead3; bits != 0; bits &= bits - 1) {
            const unsigned i = static_cast<unsigned>(__builtin_ctzll(bits));
            if (__builtin_expect(PairAt3(p + i) != 0, 0)) candidates |= std::uint64_t{1} << i;
        }
        // Those followed by a character that may carry no text or is not of
        // three bytes: whether a word starts with them, and then what may
        // come after that character.
        for (std::uint64_t bits = lead3 & ~quietAt; bits != 0; bits &= bits - 1) {
            const unsigned i = static_cast<unsigned>(__builtin_ctzll(bits));
            const auto* u = reinterpret_cast<const unsigned char*>(p + i);
            if ((TestBit(firstBits, CodePoint3(u)) & nextLead_[u[3]]) != 0 && AfterSkip(p + i)) {
                candidates |= std::uint64_t{1} << i;
            }
        }
        if (singles_) {
            for (std::uint64_t bits = lead3; bits != 0; bits &= bits - 1) {
                const unsigned i = static_cast<unsigned>(__builtin_ctzll(bits));
                candidates |=
                    std::uint64_t{TestBit(singleBits_.data(), CodePoint3(reinterpret_cast<const unsigned char*>(p + i)))}
                    << i;
            }
        }
        if constexpr (kOthers) {
            for (std::uint64_t bits = others; bits != 0; bits &= bits - 1) {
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
