// Inputs read in the encoding they are in when none is given: each encoding
// a shop's files come in, under a UTF-8 and a GBK system code page, as a
// text file, a table and a page; and the bytes that did not decode counted.
#include "ByteSource.h"
#include "Checker.h"
#include "formats/Readers.h"
#include "CodePage.h"
#include "DecodeReport.h"
#include "ScanError.h"
#include "TestSupport.h"
#include "UserLists.h"
#include "WordList.h"
#include "formats/Decode.h"

#include "Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace verbalint {
namespace {

const std::string kMark8 = "\xEF\xBB\xBF";

struct Encoded {
    const char* label;
    std::string bytes;
    std::size_t mark = 0;      // bytes of a byte-order mark before the text
    const char* page = "";     // the text's code page, for the offsets of lines
    // The encoding a check without one given reads it in; empty: the system's.
    std::string expected;
};

std::vector<Encoded> Encodings(const std::string& utf8)
{
    const std::string le = test::Convert(utf8, "UTF-8", "UTF-16LE");
    const std::string be = test::Convert(utf8, "UTF-8", "UTF-16BE");
    return {
        {"UTF-8", utf8, 0, "UTF-8", "UTF-8"},
        {"UTF-8 with a mark", kMark8 + utf8, 3, "UTF-8", "UTF-8"},
        {"UTF-16LE with a mark", "\xFF\xFE" + le, 2, "UTF-16LE", "UTF-16LE"},
        {"UTF-16BE with a mark", "\xFE\xFF" + be, 2, "UTF-16BE", "UTF-16BE"},
        {"UTF-16LE without a mark", le, 0, "UTF-16LE", "UTF-16LE"},
        {"GBK", test::ToGbk(utf8), 0, "GBK", ""},
    };
}

// Each record as text with its line, offset and columns.
RecordSink Collect(std::vector<std::string>& records)
{
    return [&records](const ScanResult& r) {
        std::string s = MakeResultLine(r);
        s += " @";
        s += std::to_string(r.lineNumber);
        s += '+';
        s += std::to_string(r.lineOffset);
        for (std::uint32_t c : r.columns) {
            s += ' ';
            s += std::to_string(c);
        }
        records.push_back(std::move(s));
    };
}

// The records of a check, with the encoding it reports.
struct Checked {
    std::vector<std::string> records;
    DecodeReport report;
};

Checked CheckPath(Checker& checker, const std::string& path)
{
    Checked out;
    CheckOptions options;
    options.decodeReport = &out.report;
    verbalint::CheckFile(checker, path, Collect(out.records), options);
    return out;
}

CheckSetup Detecting(const std::string& systemPage)
{
    CheckSetup setup{BuiltInEntries(), {}, {}, false, systemPage};
    setup.encoding = EncodingChoice::kDetect;
    return setup;
}

// The encoding a GBK input is read in under systemPage.
std::string GbkReadAs(const std::string& systemPage)
{
    return systemPage == "UTF-8" ? formats::Gb18030Name() : systemPage;
}

// A text file, a table and a page in each encoding, under each system code
// page: the results of the same text in UTF-8, each line at its own offset.
TEST(Encoding, EachInputIsReadAsWhatItIs)
{
    test::TempDir dir;
    const std::string text = "很好\n采用最新技术\n国家级产品\n";
    const std::string table = "商品,描述\n1,采用最新技术\n";
    const std::string page = "<p>很好</p><p>采用最新技术</p>";
    for (const std::string& system : {std::string("UTF-8"), std::string("GBK")}) {
        Checker checker(Detecting(system), 5);
        Checker utf8(CheckSetup{BuiltInEntries(), {}, {}, false, "UTF-8"});
        for (const auto& [name, utf8Bytes] : {std::pair<std::string, std::string>{"t.txt", text},
                                              {"t.csv", table},
                                              {"t.html", page}}) {
            test::WriteFile(dir / ("utf8-" + name), utf8Bytes);
            const Checked reference = CheckPath(utf8, dir / ("utf8-" + name));
            ASSERT_FALSE(reference.records.empty());
            for (const Encoded& e : Encodings(utf8Bytes)) {
                SCOPED_TRACE(system + ", " + name + ", " + e.label);
                test::WriteFile(dir / name, e.bytes);
                const Checked got = CheckPath(checker, dir / name);
                const std::string expected = e.expected.empty() ? GbkReadAs(system) : e.expected;
                EXPECT_EQ(got.report.encoding, expected);
                EXPECT_EQ(got.report.undecodableBytes, 0u);
                if (name != "t.txt") {
                    // A document's results carry its places, not offsets.
                    EXPECT_EQ(got.records, reference.records);
                    continue;
                }
                ASSERT_EQ(got.records.size(), reference.records.size());
                // Each line starts after the mark and the lines before it.
                for (std::size_t i = 0; i < got.records.size(); ++i) {
                    std::string want = reference.records[i];
                    const std::size_t plus = want.find('+', want.find(" @"));
                    const std::size_t end = want.find(' ', plus);
                    const std::size_t offset = std::stoul(want.substr(plus + 1, end - plus - 1));
                    const std::string before = test::Convert(utf8Bytes.substr(0, offset), "UTF-8", e.page);
                    want.replace(plus + 1, end - plus - 1, std::to_string(e.mark + before.size()));
                    EXPECT_EQ(got.records[i], want);
                }
            }
        }
    }
}

// Plain ASCII says nothing: the system's code page reads it. With the code
// page given, every input is read in it byte for byte, a mark included.
TEST(Encoding, AsciiAndAGivenCodePage)
{
    test::TempDir dir;
    test::WriteFile(dir / "a.txt", "NO.1 100%\n");
    for (const std::string& system : {std::string("UTF-8"), std::string("GBK")}) {
        Checker checker(Detecting(system));
        const Checked got = CheckPath(checker, dir / "a.txt");
        EXPECT_EQ(got.report.encoding, system);
        EXPECT_FALSE(got.report.detected);
        EXPECT_EQ(got.records.size(), 2u);
    }
    test::WriteFile(dir / "u.txt", "采用最新技术\n");
    Checker gbk(CheckSetup{BuiltInEntries(), {}, {}, false, "GBK"});
    const Checked given = CheckPath(gbk, dir / "u.txt");
    EXPECT_TRUE(given.records.empty());
    EXPECT_EQ(given.report.encoding, "GBK");
    EXPECT_FALSE(given.report.detected);
    test::WriteFile(dir / "m.txt", kMark8 + "最新\n");
    EXPECT_EQ(CheckPath(gbk, dir / "m.txt").records.size(), 0u);
}

// A page's declared charset counts unless a mark says otherwise.
TEST(Encoding, APageSaysItsCharset)
{
    test::TempDir dir;
    const std::string body = "<p>采用最新技术</p>";
    Checker checker(Detecting("GBK"));
    for (const char* meta : {"<meta charset=\"gbk\">", "<META HTTP-EQUIV=\"Content-Type\" "
                                                      "CONTENT=\"text/html; charset=GB2312\">"}) {
        SCOPED_TRACE(meta);
        test::WriteFile(dir / "p.html", std::string(meta) + test::ToGbk("<p>最新</p>"));
        const Checked got = CheckPath(checker, dir / "p.html");
        EXPECT_EQ(got.report.encoding, formats::Gb18030Name());
        EXPECT_EQ(got.report.undecodableBytes, 0u);
        EXPECT_EQ(got.records.size(), 1u);
    }
    // Declared, the charset wins over what the bytes look like.
    test::WriteFile(dir / "d.html", "<meta charset=utf-8>" + test::ToGbk("<p>最新</p>"));
    const Checked declared = CheckPath(checker, dir / "d.html");
    EXPECT_EQ(declared.report.encoding, "UTF-8");
    EXPECT_EQ(declared.report.undecodableBytes, 4u);
    test::WriteFile(dir / "m.html", kMark8 + "<meta charset=\"gbk\">" + body);
    EXPECT_EQ(CheckPath(checker, dir / "m.html").report.encoding, "UTF-8");
    EXPECT_EQ(formats::DeclaredCharset("<meta charset='utf-16'>"), "UTF-8");
    EXPECT_EQ(formats::DeclaredCharset("<meta name=\"charset\" content=\"x\"><p>charset=gbk</p>"), "");
}

// Whatever the encoding, bytes that did not decode are counted, however the
// reads cut them, and past the part the encoding was told from.
TEST(Encoding, BytesThatDidNotDecodeAreCounted)
{
    test::TempDir dir;
    const std::string filler(formats::kDetectHead + 100, 'a');
    struct Case {
        const char* label;
        std::string bytes;
        const char* system;
        std::string encoding;
        std::uint64_t bad;
        bool found = true;
    } cases[] = {
        {"UTF-8, a bad byte", "采用\xFF最新\n", "UTF-8", "UTF-8", 1},
        {"UTF-8, a cut character at the end", "最新\xE6\x9C", "UTF-8", "UTF-8", 2},
        {"UTF-8, bad bytes after the head", "最新" + filler + "\xC0\x80\n\xE6\x9C", "GBK", "UTF-8", 4},
        {"GBK, a lone lead byte", test::ToGbk("采用最新技术\n") + "\x81", "GBK", "GBK", 1},
        {"GBK under UTF-8, after the head", test::ToGbk("最新") + filler + "\xFF", "UTF-8",
         formats::Gb18030Name(), 1},
        {"neither UTF-8 nor GB18030", test::ToGbk("最新") + "\xFF", "UTF-8", "UTF-8", 5, false},
        {"UTF-16LE, a lone surrogate",
         "\xFF\xFE" + test::Convert("最新\n", "UTF-8", "UTF-16LE") + std::string("\x00\xD8\n", 3), "GBK",
         "UTF-16LE", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::WriteFile(dir / "f.txt", c.bytes);
        for (std::size_t readSize : {std::size_t{1}, std::size_t{3}, std::size_t{7}, Checker::kDefaultReadSize}) {
            Checker checker(Detecting(c.system), readSize);
            const Checked got = CheckPath(checker, dir / "f.txt");
            EXPECT_EQ(got.report.encoding, c.encoding) << readSize;
            EXPECT_EQ(got.report.undecodableBytes, c.bad) << readSize;
            EXPECT_EQ(!got.records.empty(), c.found) << readSize;
        }
    }
}

// Ill-formed UTF-8 is counted by its maximal subparts' bytes.
TEST(Encoding, IllFormedUtf8IsCountedByTheByte)
{
    for (const auto& [bytes, bad] : {std::pair<std::string, std::uint64_t>{"a\xE6\x9C\x80\xF0\x9F\x98\x80z", 0},
                                     {"\xE6\x9C\xE6\x9C\x80", 2},
                                     {"\xF0\x9F\x98", 3},
                                     {"\xC0\x80\xED\xA0\x80\xFF\x80", 7}}) {
        EXPECT_EQ(CountIllFormedUtf8(bytes.data(), bytes.data() + bytes.size()), bad) << bytes;
    }
}

// The same against a count one character at a time, on text made of what
// the quick step takes and of what it must leave: other characters, faults,
// and characters cut off, at every place in and across its blocks.
TEST(Encoding, IllFormedUtf8CountAgreesWithAStepwiseCount)
{
    const std::vector<std::string> parts = {"a",    "\n",   "最",   "新", "\xEF\xBC\x8C", "\xC2\xB7", "\xE0\xA4\x85",
                                            "\xED\x9F\xBF", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xE6\x9C",
                                            "\xED\xA0\x80", "\xE0\x80\x80", "\xC0\xAF", "\xF4\x90\x80\x80"};
    std::mt19937 random(7);
    const auto stepwise = [](const std::string& bytes) {
        std::uint64_t bad = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = p + bytes.size();
        while (p < end) {
            std::size_t subpart = 1;
            const std::size_t n = Utf8SequenceAt(p, end, &subpart);
            if (n == 0) bad += std::max<std::size_t>(subpart, 1);
            p += n != 0 ? n : std::max<std::size_t>(subpart, 1);
        }
        return bad;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 200);
        const bool rare = round % 3 == 0;  // mostly what the quick step takes
        while (static_cast<int>(bytes.size()) < length) {
            const std::size_t pick = rare ? random() % parts.size() : random() % 4;
            bytes += parts[pick];
        }
        if (round % 5 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = static_cast<char>(random());
        EXPECT_EQ(CountIllFormedUtf8(bytes.data(), bytes.data() + bytes.size()), stepwise(bytes)) << round;
    }
}

// NUL bytes that do not fall as UTF-16's do are not text, whatever the
// file's name; nor is a file read as UTF-8 when it is UTF-16.
TEST(Encoding, NulBytesThatAreNotUtf16AreRefused)
{
    test::TempDir dir;
    const std::string binary("\x01\x00\x00\x00\x02\x00\xFF\x00", 8);
    for (const char* name : {"b.txt", "b.csv", "b.tsv", "b.html"}) {
        SCOPED_TRACE(name);
        test::WriteFile(dir / name, "最新" + binary);
        for (const EncodingChoice choice : {EncodingChoice::kGiven, EncodingChoice::kDetect}) {
            CheckSetup setup = Detecting("UTF-8");
            setup.encoding = choice;
            Checker checker(setup);
            try {
                CheckPath(checker, dir / name);
                ADD_FAILURE() << "not refused";
            } catch (const ScanError& e) {
                EXPECT_EQ(e.kind(), ScanError::Kind::Format);
            }
        }
    }
    // UTF-16BE without a mark, its NUL bytes first in each unit.
    test::WriteFile(dir / "be.csv", test::Convert("描述\n最新\n", "UTF-8", "UTF-16BE"));
    Checker checker(Detecting("GBK"));
    const Checked got = CheckPath(checker, dir / "be.csv");
    EXPECT_EQ(got.report.encoding, "UTF-16BE");
    EXPECT_EQ(got.records.size(), 1u);
}

// Standard input and bytes in memory are told as files are.
TEST(Encoding, StreamsAndBytesAreToldToo)
{
    Checker checker(Detecting("GBK"));
    for (const std::string& bytes :
         {std::string("采用最新技术\n"), "\xFF\xFE" + test::Convert("采用最新技术\n", "UTF-8", "UTF-16LE")}) {
        std::vector<std::string> records;
        DecodeReport report;
        CheckOptions options;
        options.decodeReport = &report;
        checker.CheckBytes(bytes, "mem", Collect(records), options);
        EXPECT_EQ(records.size(), 2u);
        EXPECT_TRUE(report.detected);
        const std::unique_ptr<ByteSource> source = MemorySource(bytes);
        std::vector<std::string> streamed;
        verbalint::CheckStream(checker, *source, "-", Collect(streamed), options);
        EXPECT_EQ(streamed, records);
    }
}

// A list without an encoding given is read as what it is.
TEST(Encoding, ListsAreReadAsWhatTheyAre)
{
    test::TempDir dir;
    const std::string list = "遥遥领先=平台禁用词\n";
    for (const Encoded& e : Encodings(list)) {
        SCOPED_TRACE(e.label);
        test::WriteFile(dir / "l.txt", e.bytes);
        DecodeReport report;
        EXPECT_EQ(ReadListFile(dir / "l.txt", {}, &report), list);
        EXPECT_EQ(report.undecodableBytes, 0u);
    }
    // Not valid UTF-8 as a whole: the system's code page, or UTF-8 where
    // that is the system's and GB18030 cannot read it either.
    test::WriteFile(dir / "bad.txt", "遥遥领先=平台\xFF禁用词\n");
    DecodeReport report;
    ReadListFile(dir / "bad.txt", {}, &report);
    const std::string system = SystemCodePage();
    EXPECT_EQ(report.encoding, IsUtf8Name(system) ? "UTF-8" : system);
    EXPECT_GT(report.undecodableBytes, 0u);
}

}  // namespace
}  // namespace verbalint
