// Variant matching: words written with spaces, symbols, invisible characters
// or emoji inside, in full-width, compatibility or upper-case forms, or in
// traditional characters, found and reported on the line as written; and the
// sentence ends, clause breaks and line breaks that a match never crosses.
#include "Checker.h"
#include "TestSupport.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace verbalint {
namespace {

// One occurrence as reported: its column, its length as written, and
// whether it is a variant.
struct Occurrence {
    std::uint32_t column;
    std::uint32_t length;
    bool variant;
    bool operator==(const Occurrence&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Occurrence& o)
{
    return out << o.column << "+" << o.length << (o.variant ? " variant" : "");
}

struct Found {
    std::uint64_t line;
    std::vector<Occurrence> occurrences;
    bool variant;  // the result as a whole
    std::string text;  // the line as reported
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f)
{
    out << "line " << f.line << " \"" << f.text << "\"" << (f.variant ? " variant:" : ":");
    for (const Occurrence& o : f.occurrences) out << ' ' << o;
    return out;
}

// The results of bytes, by word.
std::multimap<std::string, Found> Check(const std::string& bytes, const std::string& codePage = "UTF-8",
                                        bool variants = true)
{
    Checker checker(CheckSetup{BuiltInEntries(), {}, {}, variants, codePage});
    std::multimap<std::string, Found> found;
    checker.CheckBytes(bytes, "bytes", [&](const ScanResult& r) {
        Found f{r.lineNumber, {}, r.variant, std::string(r.line)};
        EXPECT_EQ(r.lengths.size(), variants ? r.columns.size() : 0);
        EXPECT_EQ(r.variantAt.size(), r.lengths.size());
        for (std::size_t i = 0; i < r.columns.size(); ++i) {
            f.occurrences.push_back({r.columns[i], variants ? r.lengths[i] : 0, variants && r.variantAt[i] != 0});
        }
        found.emplace(std::string(r.word), std::move(f));
    });
    return found;
}

struct Case {
    const char* text;  // one line
    const char* word;  // the entry's word
    std::vector<Occurrence> occurrences;  // empty: the word is not found
};

const Case kCases[] = {
    // Characters without text inside the word.
    {"最 好", "最好", {{1, 3, true}}},
    {"最*好", "最好", {{1, 3, true}}},
    {"最\u200B好", "最好", {{1, 3, true}}},
    {"最\U0001F525好", "最好", {{1, 3, true}}},
    {"最\u3000\u200D好", "最好", {{1, 4, true}}},
    {"买它！顶 级 工 艺好物", "顶级工艺", {{4, 7, true}}},
    {"买它！顶 级 工 艺好物", "顶级", {{4, 3, true}}},
    // Full-width and compatibility forms, and lower case.
    {"ＮＯ．１", "NO.1", {{1, 4, true}}},
    {"100％", "100%", {{1, 4, true}}},
    {"no.1", "NO.1", {{1, 4, true}}},
    {"top1", "Top1", {{1, 4, true}}},
    {"TOP1 Top1", "Top1", {{1, 4, true}, {6, 4, false}}},
    // Traditional characters.
    {"頂級工藝", "顶级工艺", {{1, 4, true}}},
    {"國家級", "国家级", {{1, 3, true}}},
    {"銷量冠軍", "销量冠军", {{1, 4, true}}},
    {"絕對", "绝对", {{1, 2, true}}},
    {"殺菌", "杀菌", {{1, 2, true}}},
    {"增強免疫力", "增强免疫力", {{1, 5, true}}},
    {"增強免疫力", "免疫力", {{3, 3, false}}},
    // Never across a sentence end, nor more than two characters.
    {"质量最。好评返现", "最好", {}},
    {"你猜哪款卖得最？高端款", "最高", {}},
    {"最！好", "最好", {}},
    {"最;好", "最好", {}},
    {"最 * 好", "最好", {}},
    {"最a好", "最好", {}},
    // Nor across a clause break, in any of its forms.
    {"不行，气味", "行气", {}},
    {"最，好", "最好", {}},
    {"最、好", "最好", {}},
    {"最：好", "最好", {}},
    {"最,好", "最好", {}},
    {"最:好", "最好", {}},
    {"最\uFE50好", "最好", {}},  // small comma
    {"最\uFF64好", "最好", {}},  // half-width ideographic comma
    {"最\uFE13好", "最好", {}},  // vertical colon
    {"最 ，好", "最好", {}},
    // Other punctuation still lies inside a word.
    {"最·好", "最好", {{1, 3, true}}},
    {"最…好", "最好", {{1, 3, true}}},
    // An occurrence as written and a variant of it in one line.
    {"最好，最 好", "最好", {{1, 2, false}, {4, 3, true}}},
};

TEST(Variants, EachKindIsFoundWhereItIsWritten)
{
    for (const Case& c : kCases) {
        const auto found = Check(std::string(c.text) + "\n");
        const auto [from, to] = found.equal_range(c.word);
        if (c.occurrences.empty()) {
            EXPECT_EQ(from, to) << c.text << ": " << c.word << " found, " << from->second;
            continue;
        }
        ASSERT_EQ(std::distance(from, to), 1) << c.text << ": " << c.word;
        bool allVariants = true;
        for (const Occurrence& o : c.occurrences) allVariants = allVariants && o.variant;
        EXPECT_EQ(from->second, (Found{1, c.occurrences, allVariants, c.text})) << c.word;
    }
}

TEST(Variants, NeverAcrossALineBreak)
{
    for (const char* text : {"最\n好\n", "最 \r\n好\n", "最\r好", "国家\n级"}) {
        const auto found = Check(text);
        EXPECT_EQ(found.count("最好") + found.count("国家级"), 0u) << text;
    }
}

// An occurrence as written is reported once, as it is, whatever variant of
// it the search also sees; and with no variant, the result is not one.
TEST(Variants, AnOccurrenceAsWrittenIsReportedOnce)
{
    const auto found = Check("国家级产品\n最好\n");
    ASSERT_EQ(found.count("国家级"), 1u);
    EXPECT_EQ(found.find("国家级")->second, (Found{1, {{1, 3, false}}, false, "国家级产品"}));
    EXPECT_EQ(found.find("国家级产品")->second, (Found{1, {{1, 5, false}}, false, "国家级产品"}));
    EXPECT_EQ(found.find("最好")->second, (Found{2, {{1, 2, false}}, false, "最好"}));
}

// Decoded input: the columns and lengths count the decoded line's characters.
TEST(Variants, GbkInputIsReportedAsWritten)
{
    const std::string text = "買它！頂 級 工 藝\n100％純\n质量最。好评\n";
    const auto found = Check(test::ToGbk(text), "GBK");
    const auto level = found.find("顶级工艺");
    ASSERT_NE(level, found.end());
    EXPECT_EQ(level->second, (Found{1, {{4, 7, true}}, true, "買它！頂 級 工 藝"}));
    const auto percent = found.find("100%");
    ASSERT_NE(percent, found.end());
    EXPECT_EQ(percent->second, (Found{2, {{1, 4, true}}, true, "100％純"}));
    EXPECT_EQ(found.count("最好"), 0u);
}

// Without variants the check is the plain one: no lengths, no variants.
TEST(Variants, OffByDefault)
{
    const auto found = Check("頂級工藝 最 好 最好\n", "UTF-8", false);
    EXPECT_EQ(found.count("顶级工艺"), 0u);
    ASSERT_EQ(found.count("最好"), 1u);
    EXPECT_EQ(found.find("最好")->second, (Found{1, {{10, 0, false}}, false, "頂級工藝 最 好 最好"}));
}

// A line longer than a read is searched as it comes: a variant that a read
// cuts is still found whole.
TEST(Variants, AcrossReadsOfALongLine)
{
    std::string line(300000, 'x');
    line += "頂 級工藝";
    line += std::string(300000, 'y');
    for (const std::size_t readSize : {std::size_t{7}, std::size_t{4096}, std::size_t{65536}}) {
        Checker checker(CheckSetup{BuiltInEntries(), {}, {}, true, "UTF-8"}, readSize);
        std::vector<std::uint32_t> columns;
        std::vector<std::uint32_t> lengths;
        checker.CheckBytes(line + "\n", "bytes", [&](const ScanResult& r) {
            if (r.word != "顶级工艺") return;
            columns.assign(r.columns.begin(), r.columns.end());
            lengths.assign(r.lengths.begin(), r.lengths.end());
        });
        EXPECT_EQ(columns, std::vector<std::uint32_t>{300001}) << readSize;
        EXPECT_EQ(lengths, std::vector<std::uint32_t>{5}) << readSize;
    }
}

// Many words that share their first character: those whose second follows,
// directly or after a character without text, are each found, and a word
// of the first character alone too.
TEST(Variants, ManyWordsWithOneFirstCharacter)
{
    std::vector<std::string> entries = {"最=单", "最好=甲", "最好用=乙", "最佳=丙"};
    for (std::uint32_t cp = 0x4E00; cp < 0x4E00 + 20000; ++cp) {
        std::string w = "最";
        w += static_cast<char>(0xE0 | (cp >> 12));
        w += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        w += static_cast<char>(0x80 | (cp & 0x3F));
        w += "灬";
        entries.push_back(w + "=多");
    }
    Checker checker(CheckSetup{entries, {}, {}, true, "UTF-8"});
    std::vector<std::string> got;
    checker.CheckBytes(std::string("最 好用，最佳\n最丁灬\n"), "t", [&](const ScanResult& r) {
        got.push_back(std::to_string(r.lineNumber) + ":" + std::string(r.entry));
    });
    EXPECT_EQ(got, (std::vector<std::string>{"1:最=单", "1:最好=甲", "1:最好用=乙", "1:最佳=丙", "2:最=单",
                                             "2:最丁灬=多"}));
}

}  // namespace
}  // namespace verbalint
