#include "WordMatcher.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verbalint {
namespace {

// Words of at least six bytes (two Chinese characters) are found through
// their first six bytes, words of three to five bytes through their first
// three, and the rare shorter ones by a plain search.
constexpr std::size_t kLongKey = 6;
constexpr std::size_t kShortKey = 3;
constexpr int kBitmapBits = 16;  // 8 KiB per bitmap, which stays in the L1 cache

inline std::uint64_t Load64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first len bytes of an 8-byte load, as one number.
inline std::uint64_t PrefixKey(std::uint64_t loaded, std::size_t len)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return loaded >> (8 * (8 - len));
#else
    return loaded & ((std::uint64_t{1} << (8 * len)) - 1);
#endif
}

std::uint64_t KeyOfWord(std::string_view word, std::size_t len)
{
    char buf[8] = {};
    std::memcpy(buf, word.data(), len);
    return PrefixKey(Load64(buf), len);
}

inline std::uint32_t Hash(std::uint64_t key)
{
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kBitmapBits));
}

inline bool TestBit(const std::uint64_t* bits, std::uint32_t i)
{
    return (bits[i >> 6] >> (i & 63)) & 1u;
}

bool ByOffset(const WordMatcher::Match& a, const WordMatcher::Match& b)
{
    return a.offset < b.offset;
}

inline void SetBit(std::vector<std::uint64_t>& bits, std::uint32_t i)
{
    bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}

}  // namespace

void WordMatcher::PrefixTable::Build(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& entries)
{
    std::size_t size = 16;
    while (size < entries.size() * 2) size *= 2;
    keys.assign(size, 0);
    first.assign(size, 0);
    count.assign(size, 0);
    mask = size - 1;
    auto sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    words.clear();
    for (std::size_t i = 0; i < sorted.size();) {
        const std::uint64_t key = sorted[i].first | (std::uint64_t{1} << 63);
        std::size_t slot = Hash(key) & mask;
        while (keys[slot] != 0) slot = (slot + 1) & mask;
        keys[slot] = key;
        first[slot] = static_cast<std::uint32_t>(words.size());
        std::size_t j = i;
        for (; j < sorted.size() && sorted[j].first == sorted[i].first; ++j) {
            words.push_back(sorted[j].second);
        }
        count[slot] = static_cast<std::uint32_t>(j - i);
        i = j;
    }
}

bool WordMatcher::PrefixTable::Lookup(std::uint64_t key, std::uint32_t* f, std::uint32_t* c) const
{
    key |= std::uint64_t{1} << 63;
    for (std::size_t slot = Hash(key) & mask; keys[slot] != 0; slot = (slot + 1) & mask) {
        if (keys[slot] == key) {
            *f = first[slot];
            *c = count[slot];
            return true;
        }
    }
    return false;
}

WordMatcher::WordMatcher(const std::vector<std::string_view>& words)
    : longBits_((std::size_t{1} << kBitmapBits) / 64, 0)
    , shortBits_((std::size_t{1} << kBitmapBits) / 64, 0)
{
    std::vector<std::pair<std::uint64_t, std::uint32_t>> longEntries;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> shortEntries;
    words_.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        words_.emplace_back(w);
        const auto index = static_cast<std::uint32_t>(i);
        const bool ascii = static_cast<unsigned char>(w[0]) < 0x80;
        if (w.size() >= kLongKey) {
            (ascii ? longFromAscii_ : longFromLead_) = true;
            const std::uint64_t key = KeyOfWord(w, kLongKey);
            longEntries.emplace_back(key, index);
            SetBit(longBits_, Hash(key));
        } else if (w.size() >= kShortKey) {
            (ascii ? shortFromAscii_ : shortFromLead_) = true;
            const std::uint64_t key = KeyOfWord(w, kShortKey);
            shortEntries.emplace_back(key, index);
            SetBit(shortBits_, Hash(key));
        } else if (!w.empty()) {
            tiny_.push_back(index);
        }
    }
    longTable_.Build(longEntries);
    shortTable_.Build(shortEntries);
}

void WordMatcher::Verify(const PrefixTable& table, std::uint64_t key, std::size_t keyLen, const char* p,
                         const char* begin, const char* end, std::vector<Match>& out) const
{
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    if (!table.Lookup(key, &first, &count)) {
        return;
    }
    const auto room = static_cast<std::size_t>(end - p);
    for (std::uint32_t i = first; i < first + count; ++i) {
        const std::uint32_t w = table.words[i];
        const std::string& word = words_[w];
        if (word.size() <= room && std::memcmp(p + keyLen, word.data() + keyLen, word.size() - keyLen) == 0) {
            out.push_back({static_cast<std::size_t>(p - begin), w});
        }
    }
}

void WordMatcher::FindTiny(const char* begin, const char* end, std::vector<Match>& out) const
{
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    const std::size_t before = out.size();
    for (std::uint32_t w : tiny_) {
        for (std::size_t at = text.find(words_[w]); at != std::string_view::npos; at = text.find(words_[w], at + 1)) {
            out.push_back({at, w});
        }
    }
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(), ByOffset);
}

void WordMatcher::Find(const char* begin, const char* end, std::vector<Match>& out) const
{
    const std::uint64_t* longBits = longBits_.data();
    const std::uint64_t* shortBits = shortBits_.data();
    const char* const base = begin;
    const std::size_t firstNew = out.size();

    // Tests one position for words of each key length. A bitmap hit is only
    // a maybe; Verify decides.
    auto probeLong = [&](const char* p) {
        const std::uint64_t key = PrefixKey(Load64(p), kLongKey);
        if (__builtin_expect(TestBit(longBits, Hash(key)), 0)) Verify(longTable_, key, kLongKey, p, base, end, out);
    };
    auto probeShort = [&](const char* p) {
        const std::uint64_t key = PrefixKey(Load64(p), kShortKey);
        if (__builtin_expect(TestBit(shortBits, Hash(key)), 0)) Verify(shortTable_, key, kShortKey, p, base, end, out);
    };
    const bool anyFromAscii = longFromAscii_ || shortFromAscii_;
    const bool anyFromLead = longFromLead_ || shortFromLead_;
    auto probe = [&](const char* p) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            if (shortFromAscii_) probeShort(p);
            if (longFromAscii_) probeLong(p);
        } else {
            if (shortFromLead_) probeShort(p);
            if (longFromLead_) probeLong(p);
        }
    };

    const char* p = begin;
#if defined(__SSE2__)
    // Continuation bytes (10xxxxxx) never start a word, which skips two of
    // every three bytes of Chinese text; ASCII and lead bytes are probed
    // in separate loops, each only for the words that can start there. One
    // loop that asks each position which kind it is measured some 15%
    // slower, so the rare block where both kinds match is sorted instead.
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0xBF));
    bool outOfOrder = false;
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // cmpgt is signed: lead bytes (0xC0 and up) are above 0xBF, and so
        // is ASCII, which is positive.
        const auto starts = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, limit)));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        unsigned lead = anyFromLead ? (starts & high) : 0;
        unsigned ascii = anyFromAscii ? (~high & 0xFFFFu) : 0;
        const std::size_t before = out.size();
        while (lead != 0) {
            const char* q = p + __builtin_ctz(lead);
            if (shortFromLead_) probeShort(q);
            if (longFromLead_) probeLong(q);
            lead &= lead - 1;
        }
        const std::size_t afterLead = out.size();
        while (ascii != 0) {
            const char* q = p + __builtin_ctz(ascii);
            if (shortFromAscii_) probeShort(q);
            if (longFromAscii_) probeLong(q);
            ascii &= ascii - 1;
        }
        outOfOrder |= afterLead != before && out.size() != afterLead;
    }
    if (outOfOrder) {
        std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(firstNew), out.end(), ByOffset);
    }
#endif
    for (; p < end; ++p) {
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
            probe(p);
        }
    }

    if (!tiny_.empty()) {
        const std::size_t mid = out.size();
        FindTiny(begin, end, out);
        std::inplace_merge(out.begin() + static_cast<std::ptrdiff_t>(firstNew),
                           out.begin() + static_cast<std::ptrdiff_t>(mid), out.end(), ByOffset);
    }
}

}  // namespace verbalint
