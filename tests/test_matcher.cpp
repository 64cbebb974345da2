// The word search against a plain one: every word looked for at every byte.
// Word lists are drawn from a few characters so that words share prefixes
// and texts are full of matches, with every kind of word the search treats
// apart: ASCII and Chinese, one or two bytes, three to five, six and more.
#include "WordMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace verbalint {
namespace {

using Found = std::vector<std::pair<std::size_t, std::uint32_t>>;

Found Plain(const std::string& text, const std::vector<std::string>& words)
{
    Found found;
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (std::uint32_t w = 0; w < words.size(); ++w) {
            if (!words[w].empty() && text.compare(at, words[w].size(), words[w]) == 0) found.emplace_back(at, w);
        }
    }
    return found;
}

Found Search(const WordMatcher& matcher, const std::string& text)
{
    // The padding the search may read holds bytes that would complete words.
    std::string padded = text + std::string(WordMatcher::kPadding, 'a');
    std::vector<WordMatcher::Match> matches;
    matcher.Find(padded.data(), padded.data() + text.size(), matches);
    Found found;
    for (const auto& m : matches) found.emplace_back(m.offset, m.word);
    return found;
}

std::string Draw(std::mt19937& rng, const std::vector<std::string>& alphabet, std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
}

TEST(WordMatcher, FindsWhatAPlainSearchFinds)
{
    const std::vector<std::string> alphabet = {"a", "b", "1", "%", "最", "新", "第", "一", "\xE4", "\x80"};
    // Which kinds of word a list has: each run of lists leaves some out, so
    // that every combination of the search's loops is taken.
    struct Kinds {
        bool tiny, shortAscii, longAscii, chinese1, chinese2;
    };
    const Kinds kinds[] = {
        {false, false, false, false, true}, {false, true, false, false, true}, {false, false, true, true, false},
        {true, true, true, true, true},     {false, true, false, false, false}, {false, false, false, true, true},
        {true, false, false, false, false}, {false, true, true, false, true},
    };
    std::mt19937 rng(7);
    for (const Kinds& k : kinds) {
        for (int list = 0; list < 20; ++list) {
            std::vector<std::string> words;
            const int n = 1 + static_cast<int>(rng() % 12);
            while (static_cast<int>(words.size()) < n) {
                switch (rng() % 5) {
                case 0: if (k.tiny) words.push_back(Draw(rng, {"a", "b", "1"}, 1 + rng() % 2)); break;
                case 1: if (k.shortAscii) words.push_back(Draw(rng, {"a", "b", "1", "%"}, 3 + rng() % 3)); break;
                case 2: if (k.longAscii) words.push_back(Draw(rng, {"a", "b", "1"}, 6 + rng() % 3)); break;
                case 3: if (k.chinese1) words.push_back(Draw(rng, {"最", "新", "第"}, 1)); break;
                case 4: if (k.chinese2) words.push_back(Draw(rng, {"最", "新", "第", "一", "a"}, 2 + rng() % 2)); break;
                }
            }
            words.push_back("");  // never matches
            std::vector<std::string_view> views(words.begin(), words.end());
            const WordMatcher matcher(views);
            for (int t = 0; t < 30; ++t) {
                // Lengths around the search's blocks of 16 and 64 bytes.
                const std::string text = Draw(rng, alphabet, rng() % 120);
                Found expected = Plain(text, words);
                Found got = Search(matcher, text);
                ASSERT_TRUE(std::is_sorted(got.begin(), got.end(),
                                           [](const auto& a, const auto& b) { return a.first < b.first; }))
                    << "not in order of offset";
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, expected) << "text of " << text.size() << " bytes";
            }
        }
    }
}

// An empty word is skipped before anything of it is read: a view with no
// bytes behind it at all must not be touched.
TEST(WordMatcher, EmptyWordsAreIgnored)
{
    const std::vector<std::string_view> words = {std::string_view(), "最新", std::string_view(), "a"};
    const WordMatcher matcher(words);
    EXPECT_EQ(Search(matcher, "a最新"), (Found{{0, 3}, {1, 1}}));
}

// Words longer than their key by up to eight bytes are told by one compare
// of what follows the key, longer ones by that and the rest: every length of
// what follows, ending at the text's end or just past it.
TEST(WordMatcher, LongWordsAreToldByWhatFollowsTheirKey)
{
    std::mt19937 rng(11);
    for (int list = 0; list < 200; ++list) {
        std::vector<std::string> words;
        const int n = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i) {
            std::string w = Draw(rng, {"a", "b", "最"}, 2 + rng() % 10);
            if (w.size() < 6) w += "aaaaaa";
            words.push_back(w);
        }
        std::vector<std::string_view> views(words.begin(), words.end());
        const WordMatcher matcher(views);
        for (int t = 0; t < 20; ++t) {
            std::string text = Draw(rng, {"a", "b", "最"}, rng() % 40);
            // A word, or a word cut short, at the end.
            const std::string& w = words[rng() % words.size()];
            text += w.substr(0, w.size() - rng() % 3);
            Found got = Search(matcher, text);
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, Plain(text, words)) << text;
        }
    }
}

// However many words, a lookup visits a few slots of its table, and few
// positions pass the bitmaps without starting a word's prefix.
TEST(WordMatcher, ManyWordsKeepLookupsShortAndBitmapsSparse)
{
    std::mt19937 rng(5);
    const auto chinese = [&rng](std::size_t chars) {
        std::string s;
        for (std::size_t i = 0; i < chars; ++i) {
            const std::uint32_t cp = 0x4E00 + rng() % 0x5000;
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return s;
    };
    for (const std::size_t count : {std::size_t{300}, std::size_t{5000}, std::size_t{120000}, std::size_t{200000}}) {
        SCOPED_TRACE(count);
        std::vector<std::string> words;
        words.reserve(count + count / 10);
        for (std::size_t i = 0; i < count; ++i) words.push_back(chinese(2 + rng() % 3));
        // Some of three to five bytes, for the short key's table.
        for (std::size_t i = 0; i < count / 10; ++i) words.push_back(chinese(1) + "a");
        const std::vector<std::string_view> views(words.begin(), words.end());
        const WordMatcher matcher(views);
        EXPECT_LE(matcher.LongestProbe(), 100u);
        EXPECT_LE(matcher.BitmapFill(), 0.05);
        // And each word is found where it stands.
        std::string text;
        Found expected;
        for (std::size_t i = 0; i < words.size(); i += words.size() / 50) {
            text += "，";
            expected.emplace_back(text.size(), static_cast<std::uint32_t>(i));
            text += words[i];
        }
        // (A word drawn twice is found under both indices.)
        const Found got = Search(matcher, text);
        for (const auto& e : expected) EXPECT_NE(std::find(got.begin(), got.end(), e), got.end()) << e.second;
    }
}

}  // namespace
}  // namespace verbalint

namespace verbalint {
namespace {

// Every way through the text that this processor has: the vector prefilter
// with each instruction set, the SSE2 loop and the byte loop.
std::vector<simd::Isa> IsasHere()
{
    std::vector<simd::Isa> isas;
    for (const simd::Isa isa :
         {simd::Isa::kAvx512, simd::Isa::kAvx2, simd::Isa::kSsse3, simd::Isa::kSse2, simd::Isa::kScalar}) {
        if (isa <= simd::BestIsa()) isas.push_back(isa);
    }
    return isas;
}

// Words that share the bytes the prefilter looks at with others, or differ
// from them only in a lead byte it does not look at, with ASCII and short
// ones that fit any byte at its later offsets.
const std::vector<std::string> kFilterWords = {
    "最新", "最高级", "第一", "第一品牌", "国家级", "\xE5\x9B\xBD\xE5\xAE\xB6", "\xE6\x9B\x80\xE6\x96\xB0",
    "NO1", "Top1", "首", "唯一", "全网首发", "\xC2\xA9\xE6\x9C\x80", "\xF0\x9F\x98\x80\xE6\x9C\x80",
};

TEST(WordMatcherPrefilter, EveryInstructionSetFindsWhatAPlainSearchFinds)
{
    const std::vector<std::string_view> views(kFilterWords.begin(), kFilterWords.end());
    // Every lead byte, continuation bytes on their own, ASCII, and the
    // words' own characters, so that near misses abound.
    std::vector<std::string> alphabet = {"a", "N", "O", "1", "\x80", "\xBF", "最", "新", "第", "一", "国", "家", "级"};
    for (int lead = 0xC2; lead <= 0xF4; ++lead) {
        std::string c(1, static_cast<char>(lead));
        c += lead < 0xE0 ? "\xA9" : lead < 0xF0 ? "\x9C\x80" : "\x9F\x98\x80";
        alphabet.push_back(c);
    }
    for (const simd::Isa isa : IsasHere()) {
        const WordMatcher matcher(views, isa);
        EXPECT_EQ(matcher.Prefiltered(), isa >= simd::Isa::kSsse3) << simd::IsaName(isa);
        std::mt19937 rng(11);
        for (int t = 0; t < 400; ++t) {
            const std::string text = Draw(rng, alphabet, rng() % 200);
            ASSERT_EQ(Search(matcher, text), Plain(text, kFilterWords)) << simd::IsaName(isa) << ", text " << t;
        }
    }
}

// A shop's own list of a thousand words fills the nibble tables, which the
// filter with byte permutes still takes: it must find what the plain search
// finds there too.
TEST(WordMatcherPrefilter, AThousandWordsAreFoundAsAPlainSearchFindsThem)
{
    std::mt19937 rng(5);
    // Characters from a few hundred of the common ones, so that words share
    // their bytes and texts hold words and near misses alike.
    std::vector<std::string> chars;
    for (int i = 0; i < 300; ++i) {
        const char32_t c = 0x4E00 + static_cast<char32_t>(rng() % 0x1000);
        chars.push_back({static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))});
    }
    std::vector<std::string> words;
    for (int i = 0; i < 1000; ++i) words.push_back(Draw(rng, chars, 2 + rng() % 3));
    for (int i = 0; i < 20; ++i) words.push_back(Draw(rng, {"a", "b", "1", "X"}, 3 + rng() % 3));
    const std::vector<std::string_view> views(words.begin(), words.end());
    std::vector<std::string> alphabet(chars.begin(), chars.begin() + 60);
    alphabet.insert(alphabet.end(), {"a", "b", "1", "X", "，"});
    for (const simd::Isa isa : IsasHere()) {
        const WordMatcher matcher(views, isa);
        if (isa == simd::Isa::kAvx512) EXPECT_TRUE(matcher.Prefiltered());
        std::mt19937 texts(17);
        for (int t = 0; t < 150; ++t) {
            std::string text = Draw(texts, alphabet, texts() % 120);
            text += words[texts() % words.size()];
            text += Draw(texts, alphabet, texts() % 40);
            ASSERT_EQ(Search(matcher, text), Plain(text, words)) << simd::IsaName(isa) << ", text " << t;
        }
    }
}

TEST(WordMatcherPrefilter, WordsAtEveryOffsetOfABlockAndCutByTheEnd)
{
    const std::vector<std::string_view> views(kFilterWords.begin(), kFilterWords.end());
    for (const simd::Isa isa : IsasHere()) {
        const WordMatcher matcher(views, isa);
        for (const std::string& filler : {std::string("x"), std::string("好")}) {
            for (const std::string& word : kFilterWords) {
                // Each word at every offset of two blocks of 64 bytes, in
                // texts whose end falls before, inside and after it.
                for (std::size_t at = 0; at < 140; ++at) {
                    std::string text;
                    while (text.size() < at) text += filler;
                    text.resize(at, 'x');
                    text += word;
                    for (std::size_t tail : {0, 1, 5, 63, 64, 65}) {
                        std::string t = text;
                        while (t.size() < text.size() + tail) t += 'x';
                        for (std::size_t cut : {t.size(), t.size() - std::min<std::size_t>(t.size(), tail + 1)}) {
                            const std::string piece = t.substr(0, cut);
                            ASSERT_EQ(Search(matcher, piece), Plain(piece, kFilterWords))
                                << simd::IsaName(isa) << ", " << word << " at " << at << ", " << piece.size() << " bytes";
                        }
                    }
                }
            }
        }
    }
}

TEST(WordMatcherPrefilter, WordsAcrossTheFiltersBatchesOfBlocks)
{
    // The filter works through 64 blocks of 64 bytes at a time: each word
    // across the end of one such batch, and texts that end inside one.
    const std::vector<std::string_view> views(kFilterWords.begin(), kFilterWords.end());
    constexpr std::size_t kBatchBytes = 64 * 64;
    for (const simd::Isa isa : IsasHere()) {
        const WordMatcher matcher(views, isa);
        for (const std::size_t batchEnd : {kBatchBytes, 2 * kBatchBytes}) {
            for (const std::string& word : kFilterWords) {
                for (std::size_t back = 0; back <= word.size(); ++back) {
                    std::string text;
                    while (text.size() + 3 <= batchEnd - back) text += "好";
                    text.resize(batchEnd - back, 'x');
                    text += word;
                    for (const std::size_t tail : {std::size_t{0}, std::size_t{64}, 3 * kBatchBytes / 2}) {
                        const std::string t = text + std::string(tail, 'y');
                        ASSERT_EQ(Search(matcher, t), Plain(t, kFilterWords))
                            << simd::IsaName(isa) << ", " << word << " " << back << " before " << batchEnd;
                    }
                }
            }
        }
    }
}

void SetIsaVariable(const char* value)
{
#if defined(_WIN32)
    _putenv_s("VERBALINT_ISA", value != nullptr ? value : "");
#else
    if (value != nullptr) {
        ::setenv("VERBALINT_ISA", value, 1);
    } else {
        ::unsetenv("VERBALINT_ISA");
    }
#endif
}

// VERBALINT_ISA takes instruction sets away, never adds one; anything else
// leaves what the processor has.
TEST(WordMatcherPrefilter, TheEnvironmentCapsTheInstructionSet)
{
    // Run as the other tests are, under a cap of its own, it takes that cap
    // away to see what the processor has, and puts it back at the end.
    const char* outer = std::getenv("VERBALINT_ISA");
    const std::string given = outer != nullptr ? outer : "";
    SetIsaVariable(nullptr);
    const simd::Isa here = simd::BestIsa();
    struct Case {
        const char* value;
        simd::Isa expected;
    };
    const Case cases[] = {{"scalar", simd::Isa::kScalar}, {"sse2", std::min(here, simd::Isa::kSse2)},
                          {"ssse3", std::min(here, simd::Isa::kSsse3)}, {"avx2", std::min(here, simd::Isa::kAvx2)},
                          {"avx512", here}, {"other", here}};
    for (const Case& c : cases) {
        SetIsaVariable(c.value);
        EXPECT_EQ(simd::BestIsa(), c.expected) << c.value;
        EXPECT_EQ(WordMatcher({"最新"}).isa(), c.expected) << c.value;
    }
    SetIsaVariable(nullptr);
    EXPECT_EQ(simd::BestIsa(), here);
    SetIsaVariable(outer != nullptr ? given.c_str() : nullptr);
}

}  // namespace
}  // namespace verbalint
