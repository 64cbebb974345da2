// The fast search against the plainest reading of the rule: split the text
// into lines, and for each line and each entry in order look for the word.
#include "Checker.h"
#include "formats/Readers.h"
#include "TestSupport.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace verbalint {
namespace {

std::vector<std::string> Reference(const std::string& utf8Text, const std::vector<std::string>& entries)
{
    std::vector<std::string> results;
    for (const std::string& line : SplitLines(utf8Text)) {
        for (const std::string& entry : entries) {
            const auto pieces = SplitByDelimiter(entry, "=");
            if (pieces.empty() || pieces[0].empty()) continue;
            if (line.find(pieces[0]) != std::string::npos) results.push_back(MakeResultLine(entry, line));
        }
    }
    return results;
}

// Text made of listed words, their pieces and neighbours, real reviews, odd
// ASCII and every kind of break; with bad bytes when asked.
std::string RandomText(std::mt19937& rng, const std::vector<std::string>& reviews, bool badBytes)
{
    const auto& entries = BuiltInEntries();
    const char* const breaks[] = {"\n", "\r", "\r\n", "\n\n"};
    const char* const bits[] = {" ", "a", "NO", "1", "Top", "%", "，", "最", "第", "全", "一", "。", "!", "\t"};
    std::uniform_int_distribution<int> kind(0, 9);
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 400)(rng);
    for (int i = 0; i < pieces; ++i) {
        switch (kind(rng)) {
        case 0:
        case 1:
        case 2: {
            const std::string word(WordOfEntry(entries[rng() % entries.size()]));
            // Sometimes only the start of the word, which must not match.
            std::size_t cut = rng() % 4 == 0 ? word.size() - (rng() % word.size()) : word.size();
            while (!badBytes && cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) ++cut;
            text += word.substr(0, cut);
            break;
        }
        case 3:
        case 4:
            if (!reviews.empty()) {
                const std::string& r = reviews[rng() % reviews.size()];
                std::size_t cut = rng() % (r.size() + 1);
                // Cutting inside a character makes bad bytes; keep them out
                // unless asked.
                while (!badBytes && cut < r.size() && (static_cast<unsigned char>(r[cut]) & 0xC0) == 0x80) ++cut;
                text += r.substr(0, cut);
            }
            break;
        case 5: text += breaks[rng() % 4]; break;
        case 6:
            if (badBytes) {
                const char bad[] = {'\xFF', '\xE6', '\x9C', '\x80', '\xF0', '\xC0'};
                text += bad[rng() % sizeof bad];
                break;
            }
            [[fallthrough]];
        default: text += bits[rng() % (sizeof bits / sizeof bits[0])]; break;
        }
    }
    return text;
}

class CrossCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Reviews made here, so that every clone has them: Chinese characters
        // (all of which GBK holds) and full-width punctuation, in lengths
        // like real ones.
        std::mt19937 rng(7);
        const char* const punctuation[] = {"，", "。", "！", "？", "、", "～"};
        for (int i = 0; i < 3000; ++i) {
            std::string review;
            const int length = std::uniform_int_distribution<int>(1, 80)(rng);
            for (int k = 0; k < length; ++k) {
                if (rng() % 8 == 0) {
                    review += punctuation[rng() % std::size(punctuation)];
                    continue;
                }
                // U+4E00 to U+9FA5: three bytes in UTF-8.
                const auto c = std::uniform_int_distribution<unsigned>(0x4E00, 0x9FA5)(rng);
                review += static_cast<char>(0xE0 | c >> 12);
                review += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                review += static_cast<char>(0x80 | (c & 0x3F));
            }
            reviews_.push_back(review);
        }
        // Real reviews besides, when the corpus is beside the project.
        if (!test::CorpusDir().empty()) {
            // Reviews that GBK can hold, so that every text converts.
            for (const std::string& r : test::CorpusReviews("waimai_10k.csv")) {
                try {
                    test::ToGbk(r);
                    reviews_.push_back(r);
                } catch (const std::exception&) {
                }
                if (reviews_.size() == 6000) break;
            }
        }
    }
    static std::vector<std::string> reviews_;
};
std::vector<std::string> CrossCheck::reviews_;

TEST_F(CrossCheck, Utf8AgainstReference)
{
    test::TempDir dir;
    const std::string path = dir / "random.txt";
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const bool badBytes = seed % 3 == 0;
        const std::string bytes = RandomText(rng, reviews_, badBytes);
        test::WriteFile(path, bytes);
        std::string mended;
        AppendSanitizedUtf8(mended, bytes);
        ScanOptions options;
        options.codePage = "UTF-8";
        options.readSize = 1 + rng() % 700;
        ASSERT_EQ(test::ScanFile(path, options), Reference(mended, BuiltInEntries()))
            << "seed " << seed << ", reads of " << options.readSize;
    }
}

TEST_F(CrossCheck, GbkAgainstReference)
{
    test::TempDir dir;
    const std::string path = dir / "random.txt";
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        std::string text = RandomText(rng, reviews_, false);
        test::WriteFile(path, test::ToGbk(text));
        ScanOptions options;
        options.codePage = "GBK";
        options.readSize = 1 + rng() % 700;
        ASSERT_EQ(test::ScanFile(path, options), Reference(text, BuiltInEntries()))
            << "seed " << seed << ", reads of " << options.readSize;
    }
}

// Pieces large enough to be searched on two threads.
// Each result with the number of its line and where the line starts in the
// input, whose code page converts each line on its own.
struct Placed {
    std::uint64_t lineNumber;
    std::uint64_t lineOffset;
    std::string result;
    bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placed& p)
{
    return os << p.lineNumber << "@" << p.lineOffset << " " << p.result;
}

std::vector<Placed> PlacedReference(const std::string& utf8Text, bool gbk)
{
    std::vector<Placed> placed;
    std::uint64_t number = 1;
    std::uint64_t offset = 0;
    for (std::size_t start = 0; start < utf8Text.size();) {
        std::size_t end = utf8Text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = utf8Text.size();
        std::size_t next = end;
        if (next < utf8Text.size()) next += utf8Text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        const std::string line = utf8Text.substr(start, end - start);
        for (const std::string& r : Reference(line, BuiltInEntries())) placed.push_back({number, offset, r});
        const std::string withBreak = utf8Text.substr(start, next - start);
        offset += gbk ? test::ToGbk(withBreak).size() : withBreak.size();
        ++number;
        start = next;
    }
    return placed;
}

// Large enough that each read is split between the two threads, whose parts
// are reported one piece late.
TEST_F(CrossCheck, LargeInputOnTwoThreads)
{
    test::TempDir dir;
    const std::string path = dir / "large.txt";
    std::mt19937 rng(42);
    std::string text;
    while (text.size() < (std::size_t{3} << 20)) text += RandomText(rng, reviews_, false) + "\n";
    for (const bool gbk : {false, true}) {
        const std::string codePage = gbk ? "GBK" : "UTF-8";
        test::WriteFile(path, gbk ? test::ToGbk(text) : text);
        Checker checker(BuiltInEntries(), codePage);
        std::vector<Placed> got;
        verbalint::CheckFile(checker, path, [&](const ScanResult& r) {
            got.push_back({r.lineNumber, r.lineOffset, MakeResultLine(r)});
        });
        EXPECT_EQ(got, PlacedReference(text, gbk)) << codePage;
    }
}

}  // namespace
}  // namespace verbalint
