// The scan of text in any code page the system reads: the edge-case table,
// records, reuse and clones of a Checker, long lines. Everything here runs
// on every platform; tests/test_scan_posix.cpp has what needs POSIX.
#include "ByteSource.h"
#include "Checker.h"
#include "formats/Readers.h"
#include "CodePage.h"
#include "CodePageTable.h"
#include "TestSupport.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace verbalint {
namespace {

using test::Result;
using Results = std::vector<std::string>;

const std::string kFffd = kReplacementUtf8;

// One expected result: its text, and where it was found: the line number,
// the line's byte offset in the input, and the columns of the word.
struct Expected {
    std::string text;
    std::uint64_t line;
    std::uint64_t offset;
    std::vector<std::uint32_t> columns;

    bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    out << e.text << " @" << e.line << "+" << e.offset << " columns";
    for (std::uint32_t c : e.columns) out << ' ' << c;
    return out;
}

// The entry with the given number (from 1) found in line number lineNumber,
// which starts offset bytes into the input, at the given columns.
Expected At(std::size_t number, const std::string& line, std::uint64_t lineNumber, std::uint64_t offset,
            std::vector<std::uint32_t> columns)
{
    return {Result(number, line), lineNumber, offset, std::move(columns)};
}

// Checks bytes and turns each record into what it says, checking on the way
// that its parts agree with its entry.
std::vector<Expected> Records(Checker& checker, const std::string& bytes, const CheckOptions& options = {})
{
    std::vector<Expected> out;
    checker.CheckBytes(
        bytes, "bytes",
        [&](const ScanResult& r) {
            const std::string& entry = checker.entries().at(r.entryIndex);
            EXPECT_EQ(r.entry, entry);
            EXPECT_EQ(r.word, WordOfEntry(entry));
            const bool split = entry.find('=') != std::string::npos;
            EXPECT_EQ(std::string(r.word) + (split ? "=" : "") + std::string(r.category), entry);
            out.push_back({MakeResultLine(r), r.lineNumber, r.lineOffset, {r.columns.begin(), r.columns.end()}});
        },
        options);
    return out;
}

// One row of the edge-case table. codePage is the one the bytes are in:
// "UTF-8", "GBK" (code page 936 on Windows), "GB18030" (54936), "UTF-16LE",
// or "UTF-16" with a byte-order mark, which only iconv reads. Windows reads
// GBK with its own cp936 table, which takes some bytes glibc's GBK rejects;
// a row whose result differs there says what Windows gives in windows.
struct Case {
    const char* name;
    std::string bytes;
    const char* codePage;
    std::vector<Expected> expected;
    std::optional<std::vector<Expected>> windows = std::nullopt;

    // What this system gives.
    const std::vector<Expected>& Want() const { return test::kWindows && windows ? *windows : expected; }

    Results Texts() const
    {
        Results texts;
        for (const Expected& e : Want()) texts.push_back(e.text);
        return texts;
    }
};

// Read sizes that put the ends of reads everywhere, a page-sized 4096 among
// them.
const std::size_t kReadSizes[] = {1, 2, 3, 5, 4096, std::size_t{1} << 20};

std::vector<Case> Cases()
{
    const std::string gbkWord = test::ToGbk("最新");
    const std::string gbkOdd = test::Convert("\xEF\xBB", "GBK", "UTF-8");
    return {
        {"list order within a line", "国家级产品", "UTF-8",
         {At(1, "国家级产品", 1, 0, {1}), At(9, "国家级产品", 1, 0, {1})}},
        {"list order, not match position", "最高级", "UTF-8",
         {At(3, "最高级", 1, 0, {1}), At(38, "最高级", 1, 0, {1})}},
        {"prefixes are separate entries", "生发止脱", "UTF-8",
         {At(170, "生发止脱", 1, 0, {1}), At(196, "生发止脱", 1, 0, {3}), At(197, "生发止脱", 1, 0, {1})}},
        {"one result per entry however often", "最新最新，最新", "UTF-8", {At(13, "最新最新，最新", 1, 0, {1, 3, 6})}},
        {"example line", "采用最新技术", "UTF-8",
         {At(13, "采用最新技术", 1, 0, {3}), At(43, "采用最新技术", 1, 0, {3})}},
        {"case matters", "no1\ntop1\nNo1 TOP1\n", "UTF-8", {}},
        {"exact case matches once", "top1 Top1", "UTF-8", {At(29, "top1 Top1", 1, 0, {6})}},
        {"NO.1 is not NO1", "NO.1", "UTF-8", {At(28, "NO.1", 1, 0, {1})}},
        {"full-width digits are other text", "１００%", "UTF-8", {}},
        {"ASCII digits", "保证100%有效", "UTF-8", {At(65, "保证100%有效", 1, 0, {3})}},
        {"every kind of break", "最新\r\n最佳\r首选\n独家", "UTF-8",
         {At(13, "最新", 1, 0, {1}), At(45, "最佳", 2, 8, {1}), At(7, "首选", 3, 15, {1}), At(11, "独家", 4, 22, {1})}},
        {"final break adds no line", "最新\n", "UTF-8", {At(13, "最新", 1, 0, {1})}},
        {"CR CR is two breaks", "最新\r\r最佳", "UTF-8", {At(13, "最新", 1, 0, {1}), At(45, "最佳", 3, 8, {1})}},
        {"blank lines count", "\n\r\n\r\r\n\n 最新", "UTF-8", {At(13, " 最新", 6, 7, {2})}},
        {"empty file", "", "UTF-8", {}},
        {"blank lines only", "\n\r\n\r\n\n", "UTF-8", {}},
        {"no word", "很快，好吃，味道足，量大", "UTF-8", {}},
        {"line kept whole, blanks included", "  最新 款式  \t", "UTF-8", {At(13, "  最新 款式  \t", 1, 0, {3})}},
        {"BOM skipped at the start in UTF-8, and counted", "\xEF\xBB\xBF最新\nx最新", "UTF-8",
         {At(13, "最新", 1, 3, {1}), At(13, "x最新", 2, 10, {2})}},
        {"BOM alone", "\xEF\xBB\xBF", "UTF-8", {}},
        {"cut-off BOM kept", "\xEF\xBB", "UTF-8", {}},
        {"BOM later in the file stays", "最新\n\xEF\xBB\xBF最新", "UTF-8",
         {At(13, "最新", 1, 0, {1}), At(13, "\xEF\xBB\xBF最新", 2, 7, {2})}},
        {"invalid byte becomes U+FFFD", "最新\xFF", "UTF-8", {At(13, "最新" + kFffd, 1, 0, {1})}},
        {"truncated character is one U+FFFD", "\xE6\x9C最新", "UTF-8", {At(13, kFffd + "最新", 1, 0, {2})}},
        {"one U+FFFD per maximal subpart", "\xF0\x80\x80最新\xED\xA0\x80", "UTF-8",
         {At(13, kFffd + kFffd + kFffd + "最新" + kFffd + kFffd + kFffd, 1, 0, {4})}},
        {"U+FFFD between occurrences", "ab\n最新\xFF\xFE最新\xC3最新", "UTF-8",
         {At(13, "最新" + kFffd + kFffd + "最新" + kFffd + "最新", 2, 3, {1, 5, 8})}},
        {"truncated character at the end", "最新\xE6\x9C", "UTF-8", {At(13, "最新" + kFffd, 1, 0, {1})}},
        {"surrogate and overlong amid Chinese", "最新最新最新\xED\xA0\x80最新\xE0\x80\x80最新最新", "UTF-8",
         {At(13, "最新最新最新" + kFffd + kFffd + kFffd + "最新" + kFffd + kFffd + kFffd + "最新最新", 1, 0,
             {1, 3, 5, 10, 15, 17})}},
        {"GBK text", test::ToGbk("采用最新技术\r\n国家级产品\n"), "GBK",
         {At(13, "采用最新技术", 1, 0, {3}), At(43, "采用最新技术", 1, 0, {3}), At(1, "国家级产品", 2, 14, {1}),
          At(9, "国家级产品", 2, 14, {1})}},
        {"GBK: offsets count input bytes", test::ToGbk("最新\r\n\r\nx最新最新\rab最佳\n"), "GBK",
         {At(13, "最新", 1, 0, {1}), At(13, "x最新最新", 3, 8, {2, 4}), At(45, "ab最佳", 4, 18, {3})}},
        {"GBK: a BOM is ordinary bytes", "\xEF\xBB\xBF " + gbkWord, "GBK",
         {At(13, gbkOdd + kFffd + " 最新", 1, 0, {4})}},
        {"GBK: lead byte before a break", "\x81\n" + gbkWord, "GBK", {At(13, "最新", 2, 2, {1})}},
        {"GBK: bad pair is one U+FFFD and the rest", "\x81\x20" + gbkWord + "\xFF", "GBK",
         {At(13, kFffd + " 最新" + kFffd, 1, 0, {3})}},
        // A pair of the user-defined area: glibc rejects it, cp936 maps it to
        // the private-use character U+E000.
        {"GBK: user-defined pair", gbkWord + "\xAA\xA1", "GBK", {At(13, "最新" + kFffd + kFffd, 1, 0, {1})},
         std::vector{At(13, "最新\uE000", 1, 0, {1})}},
        {"GBK: truncated at the end", gbkWord + "\x81", "GBK", {At(13, "最新" + kFffd, 1, 0, {1})}},
        {"GB18030 four-byte character", test::ConvertIfPresent("最新\xF0\x9F\x98\x80", "UTF-8", "GB18030"), "GB18030",
         {At(13, "最新\xF0\x9F\x98\x80", 1, 0, {1})}},
        {"UTF-16LE text", test::Convert("最新\r\n最佳", "UTF-8", "UTF-16LE"), "UTF-16LE",
         {At(13, "最新", 1, 0, {1}), At(45, "最佳", 2, 8, {1})}},
        {"UTF-16LE: offsets count input bytes", test::Convert("\xF0\x9F\x98\x80最新\r\n\ra最新最新\n", "UTF-8", "UTF-16LE"),
         "UTF-16LE", {At(13, "\xF0\x9F\x98\x80最新", 1, 0, {2}), At(13, "a最新最新", 3, 14, {2, 4})}},
        {"UTF-16 with its byte-order mark", test::ConvertIfPresent("x\n最新", "UTF-8", "UTF-16"), "UTF-16",
         {At(13, "最新", 2, 6, {1})}},
        // The system's converter rejects a high surrogate only once it sees
        // the unit after it; each is followed to its line's offset.
        {"UTF-16: surrogate rejected by the unit after it",
         "\xFE\xFF\xD8\xD8\xD8\xD8" + test::Convert("最新\n", "UTF-8", "UTF-16BE") + "\xD8\xD8\xD8\xD8" +
             test::Convert("最佳", "UTF-8", "UTF-16BE"),
         "UTF-16", {At(13, kFffd + kFffd + "最新", 1, 0, {3}), At(45, kFffd + kFffd + "最佳", 2, 12, {3})}},
        {"UTF-8 text read as GBK is not the words", "最新", "GBK", {}},
    };
}

// The code pages the table is run in, one test each.
const char* const kCodePages[] = {"UTF-8", "GBK", "GB18030", "UTF-16LE", "UTF-16"};

// The table is run one code page at a time.
class EdgeCases : public test::CodePageTable<Case, Cases> {};

INSTANTIATE_TEST_SUITE_P(CodePages, EdgeCases, testing::ValuesIn(kCodePages), test::CodePageTestName);

TEST(EdgeCasesTable, EveryRowIsInACodePageRun)
{
    test::ExpectEveryRowInACodePageRun(Cases(), kCodePages);
}

TEST_P(EdgeCases, ScanTextFileAtEveryReadSize)
{
    test::TempDir dir;
    const std::string path = dir / "case.txt";
    for (const Case& c : Rows()) {
        test::WriteFile(path, c.bytes);
        for (std::size_t readSize : kReadSizes) {
            ScanOptions options;
            options.codePage = c.codePage;
            options.readSize = readSize;
            EXPECT_EQ(test::ScanFile(path, options), c.Texts()) << c.name << ", reads of " << readSize;
        }
    }
}

// The record of each result against what the text says: one Checker per
// read size checks every case of the code page in turn.
TEST_P(EdgeCases, CheckerRecordsSayWhereAtEveryReadSize)
{
    std::map<std::size_t, Checker> checkers;
    for (const Case& c : Rows()) {
        for (std::size_t readSize : kReadSizes) {
            auto it = checkers.find(readSize);
            if (it == checkers.end()) it = checkers.emplace(readSize, Checker(BuiltInEntries(), c.codePage, readSize)).first;
            EXPECT_EQ(Records(it->second, c.bytes), c.Want()) << c.name << ", reads of " << readSize;
        }
    }
}

TEST(ScanTextFile, CharacterAndCrLfAcrossTheReadBoundary)
{
    test::TempDir dir;
    const std::string path = dir / "boundary.txt";
    for (const char* codePage : {"UTF-8", "GBK"}) {
        const bool gbk = std::string(codePage) == "GBK";
        const auto enc = [&](const std::string& s) { return gbk ? test::ToGbk(s) : s; };
        for (std::size_t shift = 0; shift < 4; ++shift) {
            // "最新" starts 1 to 4 bytes before the 4096th byte, then a CR LF
            // lands on the boundary of the second read.
            const std::string head(4096 - shift - 1, 'a');
            std::string bytes = head + enc("最新");
            const std::size_t crAt = 8191;
            bytes += std::string(crAt - bytes.size(), 'b') + "\r\n" + enc("首选");
            test::WriteFile(path, bytes);
            ScanOptions options;
            options.codePage = codePage;
            options.readSize = 4096;
            const std::string line1 = head + "最新" + std::string(crAt - head.size() - enc("最新").size(), 'b');
            EXPECT_EQ(test::ScanFile(path, options), (Results{Result(13, line1), Result(7, "首选")}))
                << codePage << " shift " << shift;
        }
    }
}

TEST(ScanTextFile, EntriesComeFromTheCaller)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, "abc\nxyz abc\n");
    // Entries without "=", empty ones, and two entries with one word.
    const std::vector<std::string> entries = {"abc", "", "=none", "b=1", "b=2", "x", "a=b=c"};
    EXPECT_EQ(test::ScanFile(path, {}, entries),
              (Results{MakeResultLine("abc", "abc"), MakeResultLine("b=1", "abc"), MakeResultLine("b=2", "abc"),
                       MakeResultLine("a=b=c", "abc"), MakeResultLine("abc", "xyz abc"),
                       MakeResultLine("b=1", "xyz abc"), MakeResultLine("b=2", "xyz abc"),
                       MakeResultLine("x", "xyz abc"), MakeResultLine("a=b=c", "xyz abc")}));
}

TEST(ScanTextFile, WordWithReplacementCharacterMatchesMendedText)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, "a\xFF" "b\n");
    const std::vector<std::string> entries = {"a" + kFffd + "b=mended"};
    EXPECT_EQ(test::ScanFile(path, {}, entries), Results{MakeResultLine(entries[0], "a" + kFffd + "b")});
}

TEST(ScanTextFile, ReportsResultsAsTheyAreFoundAndProgress)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += "第" + std::to_string(i) + "行 最新\n";
    test::WriteFile(path, bytes);
    ScanOptions options;
    options.codePage = "UTF-8";
    options.readSize = 1000;
    std::vector<std::uint64_t> progress;
    options.progress = [&](std::uint64_t n, std::uint64_t size) {
        progress.push_back(n);
        EXPECT_EQ(size, bytes.size());
    };
    EXPECT_EQ(test::ScanFile(path, options).size(), 1000u);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), bytes.size());
}

TEST(ScanTextFile, CancelStopsQuietly)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, std::string(100000, 'a') + "最新\n");
    std::atomic<bool> cancel{true};
    ScanOptions options;
    options.cancel = &cancel;
    EXPECT_TRUE(test::ScanFile(path, options).empty());
}

TEST(ScanTextFile, SinkErrorsPassThrough)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, "最新\n最新\n");
    // UTF-8 named: the system's code page may be another (936 under wine).
    ScanOptions options;
    options.codePage = "UTF-8";
    int calls = 0;
    EXPECT_THROW(ScanTextFile(
                     path, BuiltInEntries(),
                     [&](std::string_view) {
                         ++calls;
                         throw std::runtime_error("sink");
                     },
                     options),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
}

TEST(ScanTextFile, UnknownCodePage)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, "最新\n");
    ScanOptions options;
    options.codePage = "NO-SUCH-CODE-PAGE";
    EXPECT_FALSE(IsKnownCodePage(options.codePage));
    EXPECT_TRUE(IsKnownCodePage("GBK"));
    EXPECT_TRUE(IsKnownCodePage("utf8"));
    try {
        test::ScanFile(path, options);
        ADD_FAILURE() << "scanned in an unknown code page";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.kind(), ScanError::Kind::Encoding);
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.codePage(), options.codePage);
    }
    // Compiling names no file: the code page is not passed off as a path.
    try {
        Checker checker(BuiltInEntries(), options.codePage);
        ADD_FAILURE() << "compiled for an unknown code page";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.kind(), ScanError::Kind::Encoding);
        EXPECT_EQ(e.path(), "");
        EXPECT_EQ(e.codePage(), options.codePage);
        EXPECT_STREQ(e.what(), "unknown encoding: NO-SUCH-CODE-PAGE");
    }
}

// Overlapping occurrences each have a column, whichever way the matcher
// finds the word (one or two bytes, three to five, six and more).
TEST(Checker, OverlappingOccurrencesEachHaveAColumn)
{
    const std::vector<std::string> entries = {"aa=tiny", "aba=short", "哈哈=long", "a=b=c", "b"};
    const std::string line = "aaa ababa 哈哈哈";
    for (std::size_t readSize : kReadSizes) {
        Checker checker(entries, "UTF-8", readSize);
        EXPECT_EQ(Records(checker, "\r\n" + line),
                  (std::vector<Expected>{{MakeResultLine(entries[0], line), 2, 2, {1, 2}},
                                         {MakeResultLine(entries[1], line), 2, 2, {5, 7}},
                                         {MakeResultLine(entries[2], line), 2, 2, {11, 12}},
                                         {MakeResultLine(entries[3], line), 2, 2, {1, 2, 3, 5, 7, 9}},
                                         {MakeResultLine(entries[4], line), 2, 2, {6, 8}}}))
            << "reads of " << readSize;
    }
}

// Hands out its bytes, then fails, as a disk can part way through a file.
class FailingSource : public ByteSource {
public:
    FailingSource(std::string bytes, std::size_t failAt)
        : bytes_(std::move(bytes))
        , failAt_(failAt)
    {
    }
    ReadResult Read(char* buf, std::size_t n) override
    {
        ReadResult r;
        if (at_ >= failAt_) {
            r.failed = true;
            r.error = "Input/output error";
            return r;
        }
        r.bytes = std::min(n, failAt_ - at_);
        std::memcpy(buf, bytes_.data() + at_, r.bytes);
        at_ += r.bytes;
        return r;
    }
    std::uint64_t Size() const override { return bytes_.size(); }

private:
    std::string bytes_;
    std::size_t failAt_;
    std::size_t at_ = 0;
};

std::string Encode(const std::string& utf8, const std::string& codePage)
{
    return codePage == "UTF-8" ? utf8 : test::Convert(utf8, "UTF-8", codePage.c_str());
}

// One Checker over many inputs gives what a fresh one gives each, also after
// an input whose read failed inside a character, one whose sink threw while
// the helper thread was busy, and a file that could not be opened.
TEST(Checker, ReuseAfterFailuresGivesWhatAFreshOneGives)
{
    std::string lines;
    for (int i = 0; i < 30000; ++i) lines += "第" + std::to_string(i) + "行 最新最\n";
    for (const std::string codePage : {"UTF-8", "GBK", "UTF-16LE"}) {
        const std::string big = Encode(lines, codePage);
        for (std::size_t readSize : {std::size_t{3}, Checker::kDefaultReadSize}) {
            Checker checker(BuiltInEntries(), codePage, readSize);
            for (const Case& c : Cases()) {
                if (c.codePage != codePage) continue;

                // Inside the last character, before the last break.
                FailingSource failing(big, big.size() - Encode("\n", codePage).size() - 1);
                std::size_t found = 0;
                EXPECT_THROW(checker.CheckSource(failing, "failing", [&](const ScanResult&) { ++found; }), ScanError);
                EXPECT_EQ(found, 30000u) << codePage;

                int calls = 0;
                EXPECT_THROW(checker.CheckBytes(big, "throwing",
                                                [&](const ScanResult&) {
                                                    if (++calls == 20000) throw std::runtime_error("sink");
                                                }),
                             std::runtime_error);

                EXPECT_THROW(verbalint::CheckFile(checker, "/nonexistent/verbalint/file.txt", [](const ScanResult&) {}), ScanError);

                EXPECT_EQ(Records(checker, c.bytes), c.Want()) << c.name << ", reads of " << readSize;
            }
        }
    }
}

// Clones share the compiled words and tables and check on two threads at
// once, each with its own buffers and helper thread.
TEST(Checker, ClonesCheckOnTwoThreadsAtOnce)
{
    std::string text;
    for (int i = 0; i < 6000; ++i) text += "第" + std::to_string(i) + "行，采用最新技术，国家级产品\r\n";
    for (const char* codePage : {"UTF-8", "GBK", "UTF-16LE"}) {
        const std::string bytes = Encode(text, codePage);
        Checker original(BuiltInEntries(), codePage);
        const std::vector<Expected> expected = Records(original, bytes);
        ASSERT_EQ(expected.size(), 24000u);
        std::vector<Expected> got[2];
        std::thread threads[2];
        for (int t = 0; t < 2; ++t) {
            threads[t] = std::thread([&, t] {
                Checker clone = original.Clone();
                for (int round = 0; round < 3; ++round) got[t] = Records(clone, bytes);
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(got[0], expected) << codePage;
        EXPECT_EQ(got[1], expected) << codePage;
    }
}

// Large pieces are searched in two parts, cut at a break near the middle,
// which may fall between the CR and the LF of a break. Every line and
// offset must come out as one part would give them.
TEST(Checker, LinesAndOffsetsAcrossTheCutBetweenThreads)
{
    for (const std::string codePage : {"UTF-8", "GBK", "UTF-16LE"}) {
        std::string bytes;
        std::vector<Expected> expected;
        for (int i = 0; i < 8000; ++i) {
            const std::string line = "第" + std::to_string(i) + "行 最新";
            const auto column = static_cast<std::uint32_t>(line.size() - 9);  // after 第, the digits, 行 and a blank
            expected.push_back(At(13, line, static_cast<std::uint64_t>(i) + 1, bytes.size(), {column}));
            bytes += Encode(line + (i % 3 == 0 ? "\n" : "\r\n"), codePage);
        }
        // Several runs of one Checker move the cut between the threads.
        Checker checker(BuiltInEntries(), codePage);
        for (int run = 0; run < 5; ++run) {
            EXPECT_EQ(Records(checker, bytes), expected) << codePage << ", run " << run;
        }
    }
}

// A line many reads long is held whole and reported once per entry, with
// the words found in its early part, across read boundaries and at its end.
TEST(Checker, LineLongerThanManyReads)
{
    std::string filler;
    for (int i = 0; i < 40000; ++i) filler += "很快a";
    const std::string line = "最新" + filler + "首选" + filler + "首选最新";
    const std::uint32_t fillerChars = 120000;
    const std::vector<std::uint32_t> newest = {1, 2 * fillerChars + 7};
    const std::vector<std::uint32_t> first = {fillerChars + 3, 2 * fillerChars + 5};
    for (const std::string codePage : {"UTF-8", "GBK", "UTF-16LE"}) {
        const std::string head = Encode("x\n", codePage);
        const std::string body = Encode(line, codePage);
        const std::string bytes = head + body + Encode("\n最佳", codePage);
        const std::uint64_t lastOffset = head.size() + body.size() + Encode("\n", codePage).size();
        // Reads of 64 KiB have the helper search the line while the next
        // read comes in.
        for (std::size_t readSize : {std::size_t{7}, std::size_t{4096}, std::size_t{65536}, Checker::kDefaultReadSize}) {
            Checker checker(BuiltInEntries(), codePage, readSize);
            EXPECT_EQ(Records(checker, bytes), (std::vector<Expected>{At(7, line, 2, head.size(), first),
                                                                      At(13, line, 2, head.size(), newest),
                                                                      At(45, "最佳", 3, lastOffset, {1})}))
                << codePage << ", reads of " << readSize;
        }
    }
}

// The lines after a line many reads long count from its end, whichever
// break ends it: the long line's start is known to hold none and is not
// looked through again.
TEST(Checker, LinesAfterALongLineCountFromItsEnd)
{
    std::string filler;
    for (int i = 0; i < 40000; ++i) filler += "很快a";
    const std::string line = "最新" + filler;
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        const std::string bytes = "x" + end + line + end + "最佳" + end + end + "首选";
        const std::uint64_t best = 1 + 2 * end.size() + line.size();
        for (std::size_t readSize : {std::size_t{4096}, std::size_t{65536}, Checker::kDefaultReadSize}) {
            Checker checker(BuiltInEntries(), "UTF-8", readSize);
            EXPECT_EQ(Records(checker, bytes),
                      (std::vector<Expected>{At(13, line, 2, 1 + end.size(), {1}), At(45, "最佳", 3, best, {1}),
                                             At(7, "首选", 5, best + 6 + 2 * end.size(), {1})}))
                << "ends " << (end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF") << ", reads of " << readSize;
        }
    }
}

// A line many reads long in which nothing is found early is not held whole:
// its searched start is let go of and read again once a word turns up. A sink
// that takes heads gets it without the line ever held whole: the words early
// on are kept by their columns and the start is read again only as the result
// is written. Read a few bytes at a time, each case must give, either way,
// what reads large enough to hold every line give, wherever the words fall;
// with heads, the long lines must come with them.
TEST(Checker, LongLineLetGoOfAndReadAgain)
{
    std::string filler;
    for (int i = 0; i < 20000; ++i) filler += "很快a";
    const struct {
        const char* name;
        std::string bytes;
        std::size_t records;
        std::size_t headed;  // records with a head, reading 7 bytes at a time
    } cases[] = {
        {"no word, then a line with one", "x\n" + filler + filler + "\n最新\n", 1, 0},
        {"a word half way", "x\n" + filler + "最新" + filler + "首选\n最佳", 3, 2},
        {"a word at the very end", filler + filler + "最新\r\n最佳", 2, 1},
        {"a word at the very end of the input", filler + filler + "最新", 1, 1},
        {"a word cut by a read, at the end of the input", filler + filler + "第一", 1, 1},
        {"words early, half way and at the end", "最新" + filler + "首选最新" + filler + "最佳\n短 最新\n", 4, 3},
        {"a word only at the very start", "x\n万能" + filler + filler + "\r\n最佳", 2, 1},
        {"a bad byte early", "\xFF" + filler + "最新" + filler + "\n", 1, 0},
        {"a bad byte late", filler + "\xFF" + filler + "最新\n", 1, 1},
        {"a bad byte after the words", "最新" + filler + "\xFF" + filler + "最佳\r", 2, 2},
        {"two long lines", filler + filler + "\r\n" + filler + "首选" + filler + "\r" + filler + "\n", 1, 1},
        {"two long lines with words", filler + "首选" + filler + "\r" + filler + "最佳" + filler + "\n", 2, 2},
    };
    Checker whole(BuiltInEntries(), "UTF-8", Checker::kDefaultReadSize);
    CheckOptions heads;
    heads.lineHeads = true;
    for (const auto& c : cases) {
        const std::vector<Expected> want = Records(whole, c.bytes);
        EXPECT_EQ(want.size(), c.records) << c.name;
        for (std::size_t readSize : {std::size_t{7}, std::size_t{1000}, std::size_t{4096}}) {
            Checker checker(BuiltInEntries(), "UTF-8", readSize);
            EXPECT_EQ(Records(checker, c.bytes), want) << c.name << ", reads of " << readSize;
            EXPECT_EQ(Records(checker, c.bytes, heads), want) << c.name << ", reads of " << readSize << ", with heads";
        }
        Checker small(BuiltInEntries(), "UTF-8", 7);
        std::size_t headed = 0;
        small.CheckBytes(c.bytes, "bytes", [&](const ScanResult& r) { headed += r.head != nullptr ? 1 : 0; }, heads);
        EXPECT_EQ(headed, c.headed) << c.name;
    }
}

// The same, from a file, whose line is read again from the file.
TEST(Checker, LongLineIsReadAgainFromItsFile)
{
    std::string filler;
    for (int i = 0; i < 20000; ++i) filler += "很快a";
    const std::string bytes = "x\n" + filler + filler + "最新" + filler + "\n最佳\n";
    test::TempDir dir;
    const std::string path = dir / "long.txt";
    test::WriteFile(path, bytes);
    Checker whole(BuiltInEntries(), "UTF-8");
    test::Collected want;
    whole.CheckBytes(bytes, "bytes", want.Sink());
    ASSERT_EQ(want.records.size(), 2u);
    Checker small(BuiltInEntries(), "UTF-8", 4096);
    test::Collected got;
    verbalint::CheckFile(small, path, got.Sink());
    EXPECT_EQ(got.records, want.records);
}

// A bad byte at the start or the end of a line longer than many reads: the
// start is looked through as it is read, the rest when the line ends, and
// either way the line is shown mended and its columns count the U+FFFD.
TEST(Checker, LongLineWithABadByteIsMended)
{
    std::string filler;
    for (int i = 0; i < 40000; ++i) filler += "很快a";
    const std::uint32_t fillerChars = 120000;
    const std::string early = "\xFF最新" + filler + "首选";
    const std::string late = "最新" + filler + "首选\xFF";
    const std::string bytes = early + "\n" + late;
    for (std::size_t readSize : {std::size_t{4096}, std::size_t{65536}, Checker::kDefaultReadSize}) {
        Checker checker(BuiltInEntries(), "UTF-8", readSize);
        EXPECT_EQ(Records(checker, bytes),
                  (std::vector<Expected>{At(7, kFffd + "最新" + filler + "首选", 1, 0, {fillerChars + 4}),
                                         At(13, kFffd + "最新" + filler + "首选", 1, 0, {2}),
                                         At(7, "最新" + filler + "首选" + kFffd, 2, early.size() + 1, {fillerChars + 3}),
                                         At(13, "最新" + filler + "首选" + kFffd, 2, early.size() + 1, {1})}))
            << "reads of " << readSize;
    }
}

TEST(Utf8, MendingFollowsMaximalSubparts)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"abc", "abc"},
        {"\xC0\xAF", kFffd + kFffd},                        // C0 is never a lead byte
        {"\xE0\x80\xAF", kFffd + kFffd + kFffd},            // overlong
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},            // surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        {"\xE6\x9C", kFffd},                                 // cut short: one
        {"\xF0\x9F\x98", kFffd},
        {"\xE6\x9Cx", kFffd + "x"},
        {"\x80\xBF", kFffd + kFffd},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendSanitizedUtf8(out, c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out);
    }
}


// The quick search for the first ill-formed byte looks at sixteen bytes at a
// time: a fault must be found at its exact place wherever it falls against
// those blocks, including in a character that a block boundary cuts.
TEST(Utf8, FirstIllFormedByteMatchesACharacterByCharacterWalk)
{
    const auto reference = [](const std::string& s) {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const auto* end = p + s.size();
        while (p < end) {
            const std::size_t n = Utf8SequenceAt(p, end, nullptr);
            if (n == 0) break;
            p += n;
        }
        return static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(s.data()));
    };
    // Pieces that text is made of, well-formed and not, of every length.
    const std::vector<std::string> pieces = {
        "a", " ", "\xC3\xA9", "\xE6\x9C\x80", "\xE5\xA5\xBD", "\xEF\xBC\x81", "\xF0\x9F\x98\x80",
        "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF", "\xEE\x80\x80",
        // ill-formed
        "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80", "\xFF", "\xE6\x9C", "\xF0\x9F\x98", "\xC3",
    };
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        const int count = static_cast<int>(random() % 40);
        // Mostly well-formed text with now and then a fault.
        for (int i = 0; i < count; ++i) {
            const bool bad = random() % 16 == 0;
            s += pieces[bad ? 11 + random() % (pieces.size() - 11) : random() % 11];
        }
        const std::size_t at = FindIllFormedUtf8(s.data(), s.data() + s.size()) - s.data();
        ASSERT_EQ(at, reference(s)) << "in a text of " << s.size() << " bytes, round " << round;
        ASSERT_EQ(IsValidUtf8(s), reference(s) == s.size());
    }
}

// A row that another row shadows, or whose extension is written so that no
// file's name matches it, would never read anything.
TEST(Readers, EachExtensionHasOneRowAndIsMatchable)
{
    std::vector<std::string_view> seen;
    for (const formats::Reader* row : formats::Readers()) {
        SCOPED_TRACE(std::string(row->name));
        EXPECT_FALSE(row->name.empty());
        if (row->read == nullptr) {
            EXPECT_TRUE(row->extensions.empty()) << "a refused format goes by its signature";
        }
        for (const std::string_view extension : row->extensions) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), extension), 0) << extension;
            seen.push_back(extension);
            EXPECT_TRUE(std::all_of(extension.begin(), extension.end(), [](char c) {
                return c != '.' && c != '/' && c != '\\' && !(c >= 'A' && c <= 'Z');
            })) << extension;
        }
    }
}

// A sink that reads no line numbers gets the same results, lines and
// offsets, over pieces large enough to be searched on two threads, with CR,
// LF and CR LF; what the lines are counted for still gets them.
TEST(Checker, ResultsWithoutLineNumbersAreTheSame)
{
    std::string text;
    for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
        text += i % 7 == 0 ? "采用最新技术" : "普通的一行";
        text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    }
    for (const char* page : {"UTF-8", "GBK"}) {
        const std::string bytes = std::string(page) == "GBK" ? test::ToGbk(text) : text;
        Checker checker(BuiltInEntries(), page);
        const std::vector<Expected> numbered = Records(checker, bytes);
        ASSERT_FALSE(numbered.empty());
        CheckOptions quiet;
        quiet.lineNumbers = false;
        std::vector<Expected> plain = Records(checker, bytes, quiet);
        std::vector<Expected> expected = numbered;
        for (auto* list : {&plain, &expected}) {
            for (Expected& e : *list) e.line = 0;
        }
        EXPECT_EQ(plain, expected) << page;
        std::uint64_t units = 0;
        quiet.units = &units;
        EXPECT_EQ(Records(checker, bytes, quiet), numbered) << page;
    }
}

// With reads large enough for the pieces to be searched on two threads,
// the next read is made by whichever thread is done first: each read's end
// falls inside a character, a word and a line break in turn, and the
// results are those of small reads, which one thread searches and reads.
TEST(Checker, ReadsAheadOnEitherThreadEndInsideACharacterWordOrBreak)
{
    constexpr std::size_t kRead = std::size_t{64} << 10;
    for (const char* page : {"UTF-8", "GBK"}) {
        const bool gbk = std::string(page) == "GBK";
        const auto enc = [&](const std::string& s) { return gbk ? test::ToGbk(s) : s; };
        const std::string filler = enc("普通的一行\n");
        const std::string word = enc("采用最新技术\r\n");
        std::string bytes;
        for (std::size_t k = 1; k <= 40; ++k) {
            // The k-th read ends `back` bytes into the line with the word:
            // inside its characters, inside 最新, on the CR or the LF.
            const std::size_t back = 1 + k % (word.size() - 1);
            const std::size_t from = k * kRead - back;
            while (bytes.size() + filler.size() < from) bytes += filler;
            bytes.append(from - bytes.size(), 'a');
            bytes += word;
        }
        Checker small(BuiltInEntries(), page, 4096);
        const std::vector<Expected> want = Records(small, bytes);
        ASSERT_GE(want.size(), 40u) << page;
        for (const std::size_t readSize : {kRead, 2 * kRead}) {
            Checker large(BuiltInEntries(), page, readSize);
            for (int run = 0; run < 3; ++run) EXPECT_EQ(Records(large, bytes), want) << page << ", reads of " << readSize;
        }
    }
}
}  // namespace
}  // namespace verbalint
