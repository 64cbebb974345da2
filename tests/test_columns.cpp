// The catalogue a check carries, and the one walk from a result's columns
// to the bytes and UTF-16 units of its line.
#include "Catalogue.h"
#include "Checker.h"
#include "Columns.h"
#include "Finding.h"
#include "UserLists.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace verbalint {
namespace {

// The byte where each character starts, by walking one byte at a time.
std::vector<std::size_t> Starts(const std::string& line)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    return starts;
}

TEST(ColumnSeeker, FindsEachCharacterAsAPlainWalkDoes)
{
    // ASCII, three-byte and four-byte characters, in runs that cross the
    // sixteen- and sixty-four-byte blocks the seeker counts in.
    const std::vector<std::string> pieces = {"a", "最", "\xF0\x9F\x94\xA5", "好好好好好好", std::string(70, 'x'), "，"};
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string line;
        const int count = static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) line += pieces[random() % pieces.size()];
        const std::vector<std::size_t> starts = Starts(line);
        ColumnSeeker seeker(line);
        std::size_t index = 0;
        while (index <= starts.size() + 2) {
            const std::size_t expected = index < starts.size() ? starts[index] : line.size();
            ASSERT_EQ(seeker.ByteOf(index), expected) << "round " << round << ", character " << index;
            index += random() % 40;
        }
        // Backwards, it walks again from the start.
        if (!starts.empty()) EXPECT_EQ(seeker.ByteOf(0), 0u);
    }
    EXPECT_EQ(ColumnSeeker("").ByteOf(3), 0u);
    EXPECT_EQ(Utf16Units("a最\xF0\x9F\x94\xA5"), 4u);
}

// Each occurrence's bytes as written: the word's length, or a variant's own,
// whatever the characters before it take.
TEST(ColumnSeeker, GivesEachOccurrenceItsBytesAsWritten)
{
    std::vector<std::string> matched;
    Checker checker(CheckSetup{{"最好=绝对化用语"}, {}, {}, true, "UTF-8"});
    checker.CheckBytes("\xF0\x9F\x94\xA5最 好，a最好，最\xF0\x9F\x94\xA5好\n", "x", [&](const ScanResult& r) {
        for (const auto& [from, to] : OccurrenceBytes(r)) matched.emplace_back(r.line.substr(from, to - from));
    });
    EXPECT_EQ(matched, (std::vector<std::string>{"最 好", "最好", "最\xF0\x9F\x94\xA5好"}));
}

TEST(Catalogue, TheBuiltInRowsAreTheListAndItsAdvice)
{
    const Catalogue& builtIn = *Catalogue::BuiltIn();
    ASSERT_EQ(builtIn.size(), kBuiltInEntryCount);
    for (std::size_t i = 0; i < builtIn.size(); ++i) {
        const CatalogueEntry& row = builtIn[i];
        EXPECT_EQ(row.text, BuiltInEntries()[i]);
        EXPECT_EQ(std::string(row.word) + "=" + std::string(row.category), row.text);
        EXPECT_TRUE(row.list.empty());
        EXPECT_EQ(row.advice.suggestion, AdviceFor(row.text).suggestion);
        EXPECT_EQ(row.advice.basis, AdviceFor(row.text).basis);
    }
}

// Each setup keeps what its own lists said of an entry, however another
// setup's list words the same entry, and its results carry that row.
TEST(Catalogue, EachSetupKeepsItsOwnListsAdvice)
{
    ListSetup first(false);
    first.AddWords("天花板=平台禁用词=高=删去\n", "a.txt");
    ListSetup second(false);
    second.AddWords("天花板=平台禁用词=中\n", "b.txt");
    const CheckSetup one = first.Setup("UTF-8");
    const CheckSetup two = second.Setup("UTF-8");
    ASSERT_EQ(one.catalogue->size(), 1u);
    EXPECT_EQ((*one.catalogue)[0].advice.severity, Severity::High);
    EXPECT_EQ((*one.catalogue)[0].advice.suggestion, "删去");
    EXPECT_EQ((*one.catalogue)[0].list, "a.txt");
    EXPECT_EQ((*two.catalogue)[0].advice.severity, Severity::Medium);
    EXPECT_EQ((*two.catalogue)[0].advice.basis, "自有词表（b.txt）");

    Checker checker(one);
    std::vector<Severity> found;
    checker.CheckBytes("天花板\n", "x", [&](const ScanResult& r) { found.push_back(AdviceOf(r).severity); });
    EXPECT_EQ(found, std::vector<Severity>{Severity::High});

    // A setup taken before more words were added keeps its rows as they were.
    first.AddWords("遥遥领先=夸张\n", "c.txt");
    EXPECT_EQ(one.catalogue->size(), 1u);
    EXPECT_EQ(first.Setup().catalogue->size(), 2u);
    EXPECT_EQ((*first.Setup().catalogue)[0].advice.suggestion, "删去");
}

// A finding outlives its check and gives back the result it was made from,
// with the row of the catalogue it was given.
TEST(Finding, OutlivesItsCheckAndViewsAsTheResultDid)
{
    std::vector<Finding> findings;
    std::vector<std::string> lines;
    ListSetup lists(false);
    lists.AddWords("最好=自定义=高\n", "w.txt");
    const CheckSetup setup = lists.Setup("UTF-8");
    {
        CheckSetup plain = setup;
        plain.catalogue = nullptr;  // the check makes its own, without the list's risk
        plain.variants = true;
        Checker checker(plain);
        checker.CheckBytes("质量最 好\n", "x", [&](const ScanResult& r) {
            lines.push_back(MakeResultLine(r));
            findings.emplace_back(r, setup.catalogue, Hint{"ordinal", "序数"});
        });
    }
    ASSERT_EQ(findings.size(), 1u);
    const Finding& f = findings[0];
    EXPECT_EQ(f.Text(), lines[0]);
    EXPECT_EQ(f.Place(), "第 1 行");
    EXPECT_EQ(f.severity(), Severity::High);
    EXPECT_EQ(f.row()->list, "w.txt");
    const ScanResult view = f.View();
    EXPECT_EQ(MakeResultLine(view), lines[0]);
    const auto spans = OccurrenceBytes(view);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(view.line.substr(spans[0].first, spans[0].second - spans[0].first), "最 好");
    EXPECT_TRUE(view.variant);
}

}  // namespace
}  // namespace verbalint

namespace verbalint {
namespace {

// Where the check hands each occurrence's byte along with its column, the
// two name the same place of the line; a line shown mended, whose bytes
// differ from the input's, has none handed along.
TEST(ColumnBytes, NameTheCharacterTheColumnDoes)
{
    struct Case {
        const char* name;
        std::string text;
        bool variants;
        std::vector<std::string> allowed;
        const char* codePage;
        std::size_t linesWithBytes;  // results' lines that get bytes
        std::size_t linesWithout;
    };
    const std::string gbk = "\xD7\xEE\xBA\xC3\xB5\xC4\xB5\xDA\xD2\xBB\r\n";  // 最好的第一 in GBK
    const std::vector<Case> cases = {
        {"several words and lines", "a最好，最好最好\r\n\xF0\x9F\x94\xA5第一，最好\rx\n第一", false, {}, "UTF-8", 3, 0},
        {"a mended line", "ok最好\n\xFF最好\n最\xE6\x9C好第一\n", false, {}, "UTF-8", 1, 2},
        {"variants", "最 好和最好，第 一\n", true, {}, "UTF-8", 1, 0},
        {"allowed phrases", "第一次就最好，第一\n", false, {"第一次"}, "UTF-8", 1, 0},
        {"decoded", gbk + gbk, false, {}, "GBK", 2, 0},
    };
    for (const Case& c : cases) {
        Checker checker(CheckSetup{{"最好=绝对化用语", "第一=绝对化用语", "好=x"}, {}, c.allowed, c.variants, c.codePage});
        std::size_t with = 0;
        std::size_t without = 0;
        std::uint64_t lastLine = 0;
        checker.CheckBytes(c.text, "x", [&](const ScanResult& r) {
            if (r.lineNumber != lastLine) ++(r.columnBytes.empty() ? without : with);
            lastLine = r.lineNumber;
            if (r.columnBytes.empty()) return SinkAction::Continue;
            EXPECT_EQ(r.columnBytes.size(), r.columns.size()) << c.name;
            ColumnSeeker seeker(r.line);
            for (std::size_t i = 0; i < r.columns.size() && i < r.columnBytes.size(); ++i) {
                EXPECT_EQ(r.columnBytes[i], seeker.ByteOf(r.columns[i] - 1)) << c.name << ", line " << r.lineNumber;
            }
            return SinkAction::Continue;
        });
        EXPECT_EQ(with, c.linesWithBytes) << c.name;
        EXPECT_EQ(without, c.linesWithout) << c.name;
    }
}

}  // namespace
}  // namespace verbalint
