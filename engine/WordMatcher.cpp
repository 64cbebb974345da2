#include "WordMatcher.h"

#include "PrefixKey.h"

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

using prefix_key::Hash;
using prefix_key::Key;
using prefix_key::Load64;
using prefix_key::SetBit;
using prefix_key::TestBit;

bool ByOffset(const WordMatcher::Match& a, const WordMatcher::Match& b)
{
    return a.offset < b.offset;
}

}  // namespace

void WordMatcher::PrefixTable::Build(std::vector<std::pair<std::uint64_t, std::uint32_t>> entries,
                                     std::size_t keyLen, const std::vector<std::string>& all)
{
    bits = 4;
    while ((std::size_t{1} << bits) < entries.size() * 2) ++bits;
    slots.assign(std::size_t{1} << bits, Slot{});
    mask = slots.size() - 1;
    // By key, and for one key in the order of the words.
    std::sort(entries.begin(), entries.end());
    words.clear();
    words.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size();) {
        const std::uint64_t key = entries[i].first | (std::uint64_t{1} << 63);
        std::size_t slot = Hash(key, bits);
        while (slots[slot].key != 0) slot = (slot + 1) & mask;
        Slot& s = slots[slot];
        s.key = key;
        s.first = static_cast<std::uint32_t>(words.size());
        std::size_t j = i;
        for (; j < entries.size() && entries[j].first == entries[i].first; ++j) {
            const std::string& w = all[entries[j].second];
            const std::size_t rest = w.size() - keyLen;
            const std::uint64_t tail =
                rest == 0 ? 0 : prefix_key::KeyOf(w.substr(keyLen), std::min<std::size_t>(rest, 8));
            const std::uint64_t tail2 =
                rest <= 8 ? 0 : prefix_key::KeyOf(w.substr(keyLen + 8), std::min<std::size_t>(rest - 8, 8));
            words.push_back({tail, tail2, entries[j].second, static_cast<std::uint32_t>(w.size())});
        }
        s.count = static_cast<std::uint32_t>(j - i);
        i = j;
    }
}

const WordMatcher::PrefixTable::Slot* WordMatcher::PrefixTable::Lookup(std::uint64_t key) const
{
    key |= std::uint64_t{1} << 63;
    for (std::size_t slot = Hash(key, bits);; slot = (slot + 1) & mask) {
        const Slot& s = slots[slot];
        if (s.key == key) return &s;
        if (s.key == 0) return nullptr;
    }
}

std::size_t WordMatcher::PrefixTable::LongestProbe() const
{
    // A lookup visits the slots from its home to the first free one: at most
    // the longest run of taken slots and the free one after it.
    std::size_t longest = 1;
    std::size_t run = 0;
    // Start past a free slot, so that a run that wraps around is counted whole.
    std::size_t start = 0;
    while (start < slots.size() && slots[start].key != 0) ++start;
    if (start == slots.size()) return slots.size();
    for (std::size_t i = 1; i <= slots.size(); ++i) {
        if (slots[(start + i) & mask].key != 0) {
            longest = std::max(longest, ++run + 1);
        } else {
            run = 0;
        }
    }
    return longest;
}

std::size_t WordMatcher::LongestProbe() const
{
    return std::max(longTable_.LongestProbe(), shortTable_.LongestProbe());
}

double WordMatcher::BitmapFill() const
{
    const auto fill = [](const std::vector<std::uint64_t>& bits) {
        std::size_t set = 0;
        for (const std::uint64_t b : bits) set += static_cast<std::size_t>(__builtin_popcountll(b));
        return static_cast<double>(set) / static_cast<double>(bits.size() * 64);
    };
    return std::max(fill(longBits_), fill(shortBits_));
}

WordMatcher::WordMatcher(const std::vector<std::string_view>& words)
    : WordMatcher(words, simd::BestIsa())
{
}

WordMatcher::WordMatcher(const std::vector<std::string_view>& words, simd::Isa isa)
    : isa_(std::min(isa, simd::BestIsa()))
{
    std::size_t longCount = 0;
    std::size_t shortCount = 0;
    for (const std::string_view w : words) {
        if (w.size() >= kLongKey) {
            ++longCount;
        } else if (w.size() >= kShortKey) {
            ++shortCount;
        }
    }
    longBitmapBits_ = prefix_key::BitmapBitsFor(longCount);
    shortBitmapBits_ = prefix_key::BitmapBitsFor(shortCount);
    longBits_.assign((std::size_t{1} << longBitmapBits_) / 64, 0);
    shortBits_.assign((std::size_t{1} << shortBitmapBits_) / 64, 0);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> longEntries;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> shortEntries;
    longEntries.reserve(longCount);
    shortEntries.reserve(shortCount);
    words_.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        words_.emplace_back(w);
        if (w.empty()) continue;  // kept for its index; never matches
        const auto index = static_cast<std::uint32_t>(i);
        const bool ascii = static_cast<unsigned char>(w[0]) < 0x80;
        if (w.size() >= kLongKey) {
            (ascii ? longFromAscii_ : longFromLead_) = true;
            const std::uint64_t key = prefix_key::KeyOf(w, kLongKey);
            longEntries.emplace_back(key, index);
            SetBit(longBits_, Hash(key, longBitmapBits_));
        } else if (w.size() >= kShortKey) {
            (ascii ? shortFromAscii_ : shortFromLead_) = true;
            const std::uint64_t key = prefix_key::KeyOf(w, kShortKey);
            shortEntries.emplace_back(key, index);
            SetBit(shortBits_, Hash(key, shortBitmapBits_));
        } else {
            tiny_.push_back(index);
        }
    }
    longTable_.Build(std::move(longEntries), kLongKey, words_);
    shortTable_.Build(std::move(shortEntries), kShortKey, words_);

    std::vector<const std::string*> keyed;
    for (const std::string& w : words_) {
        if (w.size() >= kShortKey) keyed.push_back(&w);
    }
    static_assert(kShortKey >= simd::Teddy::kMinWord);
    static_assert(simd::Teddy::kReadPast <= kPadding);
    teddy_.Build(keyed, isa_);
}

void WordMatcher::Verify(const PrefixTable& table, std::uint64_t key, std::size_t keyLen, const char* p,
                         const char* begin, const char* end, std::vector<Match>& out) const
{
    const PrefixTable::Slot* slot = table.Lookup(key);
    if (slot == nullptr) return;
    const auto room = static_cast<std::size_t>(end - p);
    // The bytes after the key, read once for every word of the key: the
    // padding after end makes the read safe, and a word that does not fit
    // before end is not compared.
    const std::uint64_t after = Load64(p + keyLen);
    for (std::uint32_t i = slot->first; i < slot->first + slot->count; ++i) {
        const PrefixTable::Word& word = table.words[i];
        if (word.size > room) continue;
        const std::size_t rest = word.size - keyLen;
        bool same = false;
        if (rest <= 8) {
            same = rest == 0 || Key(after, rest) == word.tail;
        } else if (Key(after, 8) == word.tail) {
            // The word fits before end and is over 8 bytes past the key: the
            // second load ends at most 7 bytes past end, in the padding.
            const std::uint64_t next = Load64(p + keyLen + 8);
            if (rest <= 16) {
                same = Key(next, rest - 8) == word.tail2;
            } else {
                same = next == word.tail2 &&
                       std::memcmp(p + keyLen + 16, words_[word.index].data() + keyLen + 16, rest - 16) == 0;
            }
        }
        if (same) out.push_back({static_cast<std::size_t>(p - begin), word.index});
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

namespace {

// The positions of a block of at most 64 bytes that may start a word of each
// key length, as bits: bit i stands for the block's byte i.
struct Candidates {
    std::uint64_t shortAt = 0;
    std::uint64_t longAt = 0;
};

// The bitmaps with the number of bits each is hashed to.
struct Bitmaps {
    const std::uint64_t* shortBits;
    const std::uint64_t* longBits;
    int shortHashBits;
    int longHashBits;
};

// Tests position i of the block at `at` against the bitmaps of the key
// lengths asked for, and notes a hit as a bit.
inline void Mark(const char* at, unsigned i, bool testShort, bool testLong, const Bitmaps& maps, Candidates& c)
{
    const std::uint64_t loaded = Load64(at + i);
    if (testShort) {
        c.shortAt |= std::uint64_t{TestBit(maps.shortBits, Hash(Key(loaded, kShortKey), maps.shortHashBits))} << i;
    }
    if (testLong) {
        c.longAt |= std::uint64_t{TestBit(maps.longBits, Hash(Key(loaded, kLongKey), maps.longHashBits))} << i;
    }
}

}  // namespace

#if defined(__SSE2__)
namespace {

// Tests every position of the block of 16 * chunks bytes at `at` that can
// start a word against the bitmaps. Continuation bytes (10xxxxxx) never
// start one, which skips two of every three bytes of Chinese text, and lead
// and ASCII bytes are each tested only for the words that start with their
// kind.
//
// Nothing here calls out or branches on a test, so that the loops keep
// their state in registers: a bitmap hit only sets a bit, and the rare
// block with one is verified afterwards. Blocks of 64 bytes make the
// loops' ends, which cannot be foretold, rarer.
// Bit i set when byte i of the 64 at `at` is not ASCII.
inline std::uint64_t HighBits64(const char* at)
{
    std::uint64_t high = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
        high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << (16 * i);
    }
    return high;
}

template <bool kShortLead, bool kLongLead, bool kShortAscii, bool kLongAscii>
inline Candidates MarkBlock(const char* at, int chunks, const Bitmaps& maps)
{
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0xBF));
    std::uint64_t starts = 0;
    std::uint64_t high = 0;
    for (int i = 0; i < chunks; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
        // cmpgt is signed: lead bytes (0xC0 and up) are above 0xBF, and so
        // is ASCII, which is positive.
        starts |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, limit)))} << (16 * i);
        high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << (16 * i);
    }
    const std::uint64_t all = chunks == 4 ? ~std::uint64_t{0} : (std::uint64_t{1} << (16 * chunks)) - 1;
    Candidates c;
    auto mark = [&](std::uint64_t positions, bool testShort, bool testLong) {
        for (; positions != 0; positions &= positions - 1) {
            Mark(at, static_cast<unsigned>(__builtin_ctzll(positions)), testShort, testLong, maps, c);
        }
    };
    if constexpr (kShortLead || kLongLead) mark(starts & high, kShortLead, kLongLead);
    if constexpr (kShortAscii || kLongAscii) mark(~high & all, kShortAscii, kLongAscii);
    return c;
}

}  // namespace

template <bool kShortLead, bool kLongLead, bool kShortAscii, bool kLongAscii>
const char* WordMatcher::FindBlocks(const char* begin, const char* end, std::vector<Match>& out) const
{
    const Bitmaps maps{shortBits_.data(), longBits_.data(), shortBitmapBits_, longBitmapBits_};
    const char* p = begin;
    for (; end - p >= 64; p += 64) {
        const Candidates c = MarkBlock<kShortLead, kLongLead, kShortAscii, kLongAscii>(p, 4, maps);
        if ((c.shortAt | c.longAt) != 0) VerifyBlock(p, c.shortAt, c.longAt, begin, end, out);
    }
    for (; end - p >= 16; p += 16) {
        const Candidates c = MarkBlock<kShortLead, kLongLead, kShortAscii, kLongAscii>(p, 1, maps);
        if ((c.shortAt | c.longAt) != 0) VerifyBlock(p, c.shortAt, c.longAt, begin, end, out);
    }
    return p;
}

// The positions that the prefilter lets through are tested against the
// bitmaps as in MarkBlock, each for the key lengths that words of its kind
// (ASCII or lead byte) have: the kinds are told apart for all 64 at once, by
// the bytes' high bits, so that no test is chosen position by position.
template <bool kShortLead, bool kLongLead, bool kShortAscii, bool kLongAscii>
const char* WordMatcher::FindFiltered(const char* begin, const char* end, std::vector<Match>& out) const
{
    const Bitmaps maps{shortBits_.data(), longBits_.data(), shortBitmapBits_, longBitmapBits_};
    // The filter's bits for up to this many blocks at a time.
    constexpr std::size_t kBatch = 64;
    std::uint64_t batch[kBatch];
    const char* p = begin;
    while (end - p >= 64) {
        const std::size_t blocks = std::min(kBatch, static_cast<std::size_t>(end - p) / 64);
        // Only the blocks with a bit set, which on Chinese text are too
        // nearly half of them for a test of each to be foretold.
        for (std::uint64_t some = teddy_.Candidates(p, blocks, batch); some != 0; some &= some - 1) {
            const auto b = static_cast<unsigned>(__builtin_ctzll(some));
            const std::uint64_t maybe = batch[b];
            const char* at = p + 64 * b;
            std::uint64_t high = 0;
            if constexpr ((kShortLead || kLongLead) && (kShortAscii || kLongAscii)) high = HighBits64(at);
            Candidates c;
            const auto mark = [&](std::uint64_t positions, bool testShort, bool testLong) {
                for (; positions != 0; positions &= positions - 1) {
                    Mark(at, static_cast<unsigned>(__builtin_ctzll(positions)), testShort, testLong, maps, c);
                }
            };
            if constexpr (!(kShortAscii || kLongAscii)) {
                // Only lead bytes start a word; the filter passes ASCII too.
                mark(maybe & HighBits64(at), kShortLead, kLongLead);
            } else if constexpr (!(kShortLead || kLongLead)) {
                mark(maybe & ~HighBits64(at), kShortAscii, kLongAscii);
            } else {
                mark(maybe & high, kShortLead, kLongLead);
                mark(maybe & ~high, kShortAscii, kLongAscii);
            }
            if ((c.shortAt | c.longAt) != 0) VerifyBlock(at, c.shortAt, c.longAt, begin, end, out);
        }
        p += 64 * blocks;
    }
    return p;
}

#endif

// Verifies the candidates of one block in order of position, and at one
// position the short key before the long, so that matches come out in order
// of offset.
void WordMatcher::VerifyBlock(const char* at, std::uint64_t shortAt, std::uint64_t longAt, const char* begin,
                              const char* end, std::vector<Match>& out) const
{
    for (std::uint64_t any = shortAt | longAt; any != 0; any &= any - 1) {
        const int i = __builtin_ctzll(any);
        const char* p = at + i;
        const std::uint64_t loaded = Load64(p);
        if ((shortAt >> i) & 1) Verify(shortTable_, Key(loaded, kShortKey), kShortKey, p, begin, end, out);
        if ((longAt >> i) & 1) Verify(longTable_, Key(loaded, kLongKey), kLongKey, p, begin, end, out);
    }
}

void WordMatcher::Find(const char* begin, const char* end, std::vector<Match>& out) const
{
    const std::size_t firstNew = out.size();
    const char* p = begin;
#if defined(__SSE2__)
    // One loop for each set of tests, chosen once here.
    using Blocks = const char* (WordMatcher::*)(const char*, const char*, std::vector<Match>&) const;
    static constexpr Blocks kBlocks[16] = {
        &WordMatcher::FindBlocks<false, false, false, false>, &WordMatcher::FindBlocks<true, false, false, false>,
        &WordMatcher::FindBlocks<false, true, false, false>,  &WordMatcher::FindBlocks<true, true, false, false>,
        &WordMatcher::FindBlocks<false, false, true, false>,  &WordMatcher::FindBlocks<true, false, true, false>,
        &WordMatcher::FindBlocks<false, true, true, false>,   &WordMatcher::FindBlocks<true, true, true, false>,
        &WordMatcher::FindBlocks<false, false, false, true>,  &WordMatcher::FindBlocks<true, false, false, true>,
        &WordMatcher::FindBlocks<false, true, false, true>,   &WordMatcher::FindBlocks<true, true, false, true>,
        &WordMatcher::FindBlocks<false, false, true, true>,   &WordMatcher::FindBlocks<true, false, true, true>,
        &WordMatcher::FindBlocks<false, true, true, true>,    &WordMatcher::FindBlocks<true, true, true, true>,
    };
    const int which = (shortFromLead_ ? 1 : 0) | (longFromLead_ ? 2 : 0) | (shortFromAscii_ ? 4 : 0) |
                      (longFromAscii_ ? 8 : 0);
    static constexpr Blocks kFiltered[16] = {
        &WordMatcher::FindFiltered<false, false, false, false>, &WordMatcher::FindFiltered<true, false, false, false>,
        &WordMatcher::FindFiltered<false, true, false, false>,  &WordMatcher::FindFiltered<true, true, false, false>,
        &WordMatcher::FindFiltered<false, false, true, false>,  &WordMatcher::FindFiltered<true, false, true, false>,
        &WordMatcher::FindFiltered<false, true, true, false>,   &WordMatcher::FindFiltered<true, true, true, false>,
        &WordMatcher::FindFiltered<false, false, false, true>,  &WordMatcher::FindFiltered<true, false, false, true>,
        &WordMatcher::FindFiltered<false, true, false, true>,   &WordMatcher::FindFiltered<true, true, false, true>,
        &WordMatcher::FindFiltered<false, false, true, true>,   &WordMatcher::FindFiltered<true, false, true, true>,
        &WordMatcher::FindFiltered<false, true, true, true>,    &WordMatcher::FindFiltered<true, true, true, true>,
    };
    if (teddy_.active()) {
        p = (this->*kFiltered[which])(begin, end, out);
    } else if (isa_ >= simd::Isa::kSse2) {
        p = (this->*kBlocks[which])(begin, end, out);
    }
#endif
    // What is left, and everything where there is no SSE2: the same marks,
    // a byte at a time.
    const Bitmaps maps{shortBits_.data(), longBits_.data(), shortBitmapBits_, longBitmapBits_};
    while (p < end) {
        const auto n = static_cast<unsigned>(std::min<std::ptrdiff_t>(end - p, 64));
        Candidates c;
        for (unsigned i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            if ((b & 0xC0) == 0x80) continue;  // a continuation byte starts nothing
            const bool ascii = b < 0x80;
            Mark(p, i, ascii ? shortFromAscii_ : shortFromLead_, ascii ? longFromAscii_ : longFromLead_, maps, c);
        }
        if ((c.shortAt | c.longAt) != 0) VerifyBlock(p, c.shortAt, c.longAt, begin, end, out);
        p += n;
    }

    if (!tiny_.empty()) {
        const std::size_t mid = out.size();
        FindTiny(begin, end, out);
        std::inplace_merge(out.begin() + static_cast<std::ptrdiff_t>(firstNew),
                           out.begin() + static_cast<std::ptrdiff_t>(mid), out.end(), ByOffset);
    }
}

}  // namespace verbalint
