/*
 * Pins down the built-in word list and the string helpers that take it apart. The list tests fix
 * its size, some entries by position and the number of words per category, so adding or moving an
 * entry means updating the figures here. They read the list through SplitByDelimiter and
 * SplitLines, so a broken helper can fail them too; the helpers' own cases below tell the two
 * apart.
 */
#include "WordList.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace verbalint {
namespace {

TEST(WordList, HasTheEntriesInOrder)
{
    const auto& entries = BuiltInEntries();
    // Stops the test on a wrong size, so the indexing below stays in range: the keys count from 1,
    // and 312 reads entries[311].
    ASSERT_EQ(entries.size(), 312u);
    const std::map<std::size_t, std::string> known = {
        {1, "国家级=虚假或无法判断真伪的夸张性表述词语"},
        {13, "最新=绝对化用语"},
        {43, "最新技术=绝对化用语"},
        {134, "减肥=化妆品虚假宣传用语"},
        {196, "止脱=化妆品虚假宣传用语"},
        {312, "舒眠=化妆品虚假宣传用语"},
        {27, "NO1=严禁使用极限用语"},
        {28, "NO.1=严禁使用极限用语"},
        {29, "Top1=严禁使用极限用语"},
        {65, "100%=虚假或无法判断真伪的夸张性表述词语"},
        {128, "治愈（治愈系除外）=疑似医疗用语"},
    };
    for (const auto& [number, text] : known) {
        EXPECT_EQ(entries[number - 1], text) << "entry " << number;
    }
}

TEST(WordList, EveryEntryIsOneWordAndOneCategory)
{
    const std::map<std::string, int> expectedCounts = {
        {"虚假或无法判断真伪的夸张性表述词语", 9},
        {"严禁使用极限用语", 32},
        {"绝对化用语", 16},
        {"无法考证的词语", 12},
        {"无法确定时限的词语", 5},
        {"违禁权威性词语", 8},
        {"严禁使用疑似欺骗消费者的词语", 7},
        {"严禁使用激发消费者抢购心理词语", 7},
        {"迷信用语", 19},
        {"疑似医疗用语", 149},
        {"化妆品虚假宣传用语", 48},
    };
    std::map<std::string, int> counts;
    std::set<std::string> words;
    for (const std::string& entry : BuiltInEntries()) {
        const auto pieces = SplitByDelimiter(entry, "=");
        ASSERT_EQ(pieces.size(), 2u) << entry;
        EXPECT_FALSE(pieces[0].empty()) << entry;
        EXPECT_EQ(entry.find(' '), std::string::npos) << entry;
        EXPECT_TRUE(words.insert(pieces[0]).second) << "repeated word " << pieces[0];
        ++counts[pieces[1]];
    }
    // Comparing whole maps also catches a misspelt category, which would appear as an extra key.
    // The expected counts add up to 312.
    EXPECT_EQ(counts, expectedCounts);
}

TEST(WordList, ListTextHoldsTheEntriesOnePerLine)
{
    EXPECT_EQ(SplitLines(BuiltInListText()), BuiltInEntries());
}

TEST(SplitByDelimiter, Cases)
{
    using Pieces = std::vector<std::string>;
    const struct {
        std::string text;
        std::string delimiter;
        Pieces pieces;
    } cases[] = {
        {"国家级=虚假或无法判断真伪的夸张性表述词语", "=", {"国家级", "虚假或无法判断真伪的夸张性表述词语"}},
        {"a=b", "=", {"a", "b"}},
        {"a", "=", {"a"}},
        {"a=", "=", {"a", ""}},
        {"=b", "=", {"", "b"}},
        {"a==b", "=", {"a", "", "b"}},
        {"", "=", {}},
        {"x--y", "--", {"x", "y"}},
        {"a===b", "==", {"a", "=b"}},
        {"无等号", "=", {"无等号"}},
    };
    // Matching runs left to right without overlap: "a===b" at "==" uses the first two signs and
    // leaves "=b".
    for (const auto& c : cases) {
        EXPECT_EQ(SplitByDelimiter(c.text, c.delimiter), c.pieces) << c.text << " at " << c.delimiter;
    }
}

TEST(SplitLines, EveryKindOfBreak)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitLines(""), Lines{});
    EXPECT_EQ(SplitLines("a"), Lines{"a"});
    EXPECT_EQ(SplitLines("a\n"), Lines{"a"});
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("\n\n"), (Lines{"", ""}));
    EXPECT_EQ(SplitLines("a\n\r\nb"), (Lines{"a", "", "b"}));
}

TEST(WordOfEntry, IsPieceZero)
{
    for (const std::string entry : {"最新=绝对化用语", "a==b", "=b", "plain", "x="}) {
        EXPECT_EQ(WordOfEntry(entry), SplitByDelimiter(entry, "=").at(0)) << entry;
    }
    // Kept out of the loop because an empty text splits into no pieces, so at(0) would throw.
    EXPECT_EQ(WordOfEntry(""), "");
}

}  // namespace
}  // namespace verbalint
