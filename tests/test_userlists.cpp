// The user's own lists: reading and taking apart a list of words or allowed
// phrases, and a check that counts an occurrence only outside the allowed
// phrases.
#include "Checker.h"
#include "ScanError.h"
#include "TestSupport.h"
#include "UserLists.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace verbalint {
namespace {

std::vector<std::string> Texts(const std::vector<ListProblem>& problems)
{
    std::vector<std::string> out;
    for (const ListProblem& p : problems) out.push_back(p.Text(Language::English));
    return out;
}

TEST(ListSetup, OwnEntriesFollowTheBuiltInListInListOrder)
{
    ListSetup lists;
    lists.AddWords("# a shop's list\n天花板=平台禁用词\n\n  yyds = 平台禁用词 \r\n", "a.txt");
    lists.AddWords("遥遥领先=品牌词\n", "b.txt");
    const CheckSetup setup = lists.Setup("UTF-8");
    ASSERT_EQ(setup.entries.size(), kBuiltInEntryCount + 3);
    EXPECT_EQ(std::vector<std::string>(setup.entries.begin() + kBuiltInEntryCount, setup.entries.end()),
              (std::vector<std::string>{"天花板=平台禁用词", "yyds=平台禁用词", "遥遥领先=品牌词"}));
    ASSERT_EQ(setup.entryLists.size(), setup.entries.size());
    EXPECT_EQ(setup.entryLists.front(), "");
    EXPECT_EQ(setup.entryLists[kBuiltInEntryCount], "a.txt");
    EXPECT_EQ(setup.entryLists.back(), "b.txt");
    EXPECT_TRUE(lists.errors().empty());
    EXPECT_TRUE(lists.warnings().empty());

    ListSetup own(false);
    own.AddWords("天花板=平台禁用词\n", "a.txt");
    EXPECT_EQ(own.Setup().entries, std::vector<std::string>{"天花板=平台禁用词"});

    // Without a list of the user's, the setup is the built-in list alone.
    const CheckSetup plain = ListSetup().Setup();
    EXPECT_EQ(plain.entries, BuiltInEntries());
    EXPECT_TRUE(plain.entryLists.empty());
    EXPECT_TRUE(plain.allowed.empty());
}

TEST(ListSetup, BadLinesAreErrorsAndRepeatsAreWarnings)
{
    const std::string longWord(kMaxListWordChars + 1, 'x');
    struct Case {
        std::string line;
        std::string error;    // empty: none
        std::string warning;  // empty: none
        bool kept;
    };
    const Case cases[] = {
        {"天花板", "w.txt:2: no \"=\": write an entry as word=category", "", false},
        {"=平台禁用词", "w.txt:2: the word before \"=\" is empty", "", false},
        {"  \t= x", "w.txt:2: the word before \"=\" is empty", "", false},
        {longWord + "=x", "w.txt:2: the word is 65 characters long; at most 64 are allowed", "", false},
        {std::string(kMaxListWordChars, 'x') + "=x", "", "", true},
        {"\xE5\xA4=x", "w.txt:2: the word is not valid UTF-8 (give the list's encoding)", "", false},
        {"第一=严禁使用极限用语", "", "w.txt:2: \"第一=严禁使用极限用语\" is already in the built-in list; left out",
         false},
        {"第一=平台禁用词", "", "w.txt:2: the word \"第一\" is also in the built-in list as \"第一=严禁使用极限用语\"",
         true},
        {"自有=x", "", "w.txt:2: \"自有=x\" is already in w.txt; left out", false},
        {"# 第一", "", "", false},
        {"空类别=", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ListSetup lists;
        lists.AddWords("自有=x\n" + c.line + "\n", "w.txt");
        EXPECT_EQ(Texts(lists.errors()), c.error.empty() ? std::vector<std::string>{} : std::vector{c.error});
        EXPECT_EQ(Texts(lists.warnings()), c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning});
        EXPECT_EQ(lists.Setup().entries.size(), kBuiltInEntryCount + 1 + (c.kept ? 1 : 0));
    }

    ListSetup allowed;
    allowed.AddAllowed("第一次\n# 注释\n\n第一次\n" + longWord + "\n 三黄片 \n", "a.txt");
    EXPECT_EQ(allowed.Setup().allowed, (std::vector<std::string>{"第一次", "三黄片"}));
    EXPECT_EQ(Texts(allowed.errors()),
              std::vector<std::string>{"a.txt:5: the phrase is 65 characters long; at most 64 are allowed"});
}

TEST(ReadListFile, MarksAndCodePages)
{
    test::TempDir dir;
    const std::string list = "天花板=平台禁用词\n";
    test::WriteFile(dir / "plain.txt", list);
    test::WriteFile(dir / "bom.txt", "\xEF\xBB\xBF" + list);
    test::WriteFile(dir / "gbk.txt", test::ToGbk(list));
    EXPECT_EQ(ReadListFile(dir / "plain.txt"), list);
    EXPECT_EQ(ReadListFile(dir / "bom.txt"), list);
    EXPECT_EQ(ReadListFile(dir / "bom.txt", "GBK"), list);  // the mark wins
    EXPECT_EQ(ReadListFile(dir / "gbk.txt", "GBK"), list);
    EXPECT_THROW(ReadListFile(dir / "missing.txt"), ScanError);
    EXPECT_THROW(ReadListFile(dir / "plain.txt", "NO-SUCH-CODE-PAGE"), ScanError);
}

// Each result as "line:entry:columns".
std::vector<std::string> Check(Checker& checker, const std::string& bytes,
                               std::vector<std::atomic<std::uint64_t>>* counts = nullptr)
{
    std::vector<std::string> out;
    CheckOptions options;
    options.allowedCounts = counts;
    checker.CheckBytes(bytes, "t", [&](const ScanResult& r) {
        std::string text = std::to_string(r.lineNumber) + ":" + std::string(r.entry) + ":";
        for (std::size_t i = 0; i < r.columns.size(); ++i) {
            if (i > 0) text += ',';
            text += std::to_string(r.columns[i]);
        }
        out.push_back(text);
    }, options);
    return out;
}

TEST(AllowedPhrases, OccurrencesInsideAnAllowedPhraseDoNotCount)
{
    struct Case {
        std::string text;
        std::vector<std::string> results;
        std::vector<std::uint64_t> allowed;  // per phrase of kAllowed
    };
    // 一次 overlaps 第一 without holding it; 最好 is both a word and a phrase.
    const std::vector<std::string> kAllowed = {"第一次", "第一次使用", "一次", "最好"};
    const Case cases[] = {
        {"第一次使用，行业第一\n", {"1:第一=A:9"}, {0, 1, 0, 0}},
        {"第一次来\n第一次\n", {}, {2, 0, 0, 0}},
        {"第一次\n行业第一\n", {"2:第一=A:3"}, {1, 0, 0, 0}},
        {"只有一次\n", {}, {0, 0, 0, 0}},
        {"最好的，最\n", {"1:最=C:5"}, {0, 0, 0, 2}},
        {"最最好\n", {"1:最=C:1"}, {0, 0, 0, 2}},
        {"第一第一次\r\n第一", {"1:第一=A:1", "2:第一=A:1"}, {1, 0, 0, 0}},
    };
    const std::vector<std::string> entries = {"第一=A", "最好=B", "最=C"};
    for (const char* codePage : {"UTF-8", "GBK"}) {
        for (std::size_t readSize : {std::size_t{2}, std::size_t{5}, Checker::kDefaultReadSize}) {
            Checker checker(CheckSetup{entries, {}, kAllowed, false, codePage}, readSize);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(codePage) + " " + std::to_string(readSize) + " " + c.text);
                std::vector<std::atomic<std::uint64_t>> counts(kAllowed.size());
                const std::string bytes = std::string(codePage) == "GBK" ? test::ToGbk(c.text) : c.text;
                EXPECT_EQ(Check(checker, bytes, &counts), c.results);
                std::vector<std::uint64_t> got;
                for (const auto& n : counts) got.push_back(n.load());
                EXPECT_EQ(got, c.allowed);
            }
        }
    }
}

TEST(AllowedPhrases, EachEntryOfAWordCountsAndClonesShareThePhrases)
{
    Checker checker(CheckSetup{{"第一=A", "第一=B"}, {}, {"第一次"}, false, "UTF-8"});
    Checker clone = checker.Clone();
    std::vector<std::atomic<std::uint64_t>> counts(1);
    EXPECT_EQ(Check(clone, "第一次，第一\n", &counts), (std::vector<std::string>{"1:第一=A:5", "1:第一=B:5"}));
    EXPECT_EQ(counts[0].load(), 2u);
    // No phrases: what the built-in list alone finds.
    Checker plain(CheckSetup{{"第一=A"}, {}, {}, false, "UTF-8"});
    EXPECT_EQ(Check(plain, "第一次，第一\n"), std::vector<std::string>{"1:第一=A:1,5"});
}

// Lists of a few hundred thousand lines: repeats are taken once or warned
// about in the order of their lines, and a check compiled from them finds
// what a small list finds.
TEST(ListSetup, LongListsKeepTheirOrderAndRepeats)
{
    constexpr std::size_t kLines = 200000;
    const auto phrase = [](std::size_t i) { return "短语" + std::to_string(i); };
    std::string allowedText;
    std::string wordsText;
    for (std::size_t i = 0; i < kLines; ++i) {
        // Every tenth line repeats one of the lines before it.
        const std::size_t n = i % 10 == 9 ? i - 9 : i;
        allowedText += phrase(n) + "\n";
        wordsText += "自有词" + std::to_string(n) + "=类" + (n == i ? "" : "二") + "\n";
    }
    allowedText += "第一次\n";
    ListSetup lists;
    lists.AddAllowed(allowedText, "a.txt");
    lists.AddWords(wordsText, "w.txt");
    const CheckSetup setup = lists.Setup("UTF-8");
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < kLines; ++i) {
        if (i % 10 != 9) expected.push_back(phrase(i));
    }
    expected.push_back("第一次");
    EXPECT_EQ(setup.allowed, expected);
    EXPECT_TRUE(lists.errors().empty());
    // A repeated word with another category is kept, with a warning at its
    // line, in line order.
    ASSERT_EQ(lists.warnings().size(), kLines / 10);
    EXPECT_EQ(setup.entries.size(), kBuiltInEntryCount + kLines);
    for (std::size_t k = 0; k < lists.warnings().size(); ++k) {
        const ListProblem& w = lists.warnings()[k];
        const std::size_t i = 10 * k + 9;
        ASSERT_EQ(w.line, i + 1);
        ASSERT_EQ(w.what, OwnMessage::ListWordRepeated);
        ASSERT_EQ(w.details.front(), "自有词" + std::to_string(i - 9));
    }

    Checker checker(setup);
    const std::string text = "自有词123=\n第一次\n行业第一，短语7\n";
    EXPECT_EQ(Check(checker, text), (std::vector<std::string>{"1:自有词1=类:1", "1:自有词12=类:1",
                                                              "1:自有词123=类:1", "3:第一=严禁使用极限用语:3"}));
}

}  // namespace
}  // namespace verbalint
