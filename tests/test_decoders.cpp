// The code-page decoders on bad and cut-off input, and their agreement when
// the same bytes arrive in two pieces.
#include "CodePage.h"
#include "CodePageTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace verbalint {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Decodes bytes handed over as [0, split) and then the rest, carrying an
// undecoded tail over as the scan does.
std::string Decode(Decoder& decoder, const std::string& bytes, std::size_t split)
{
    std::string text;
    std::string pending;
    auto feed = [&](const std::string& piece, bool atEnd) {
        pending += piece;
        const char* in = pending.data();
        const char* const inEnd = in + pending.size();
        for (;;) {
            std::string out(Decoder::RoomFor(static_cast<std::size_t>(inEnd - in)), '\0');
            char* o = out.data();
            const char* const before = in;
            decoder.Decode(in, inEnd, o, out.data() + out.size(), atEnd);
            text.append(out.data(), o);
            if (in == inEnd || in == before) break;
        }
        pending.erase(0, static_cast<std::size_t>(in - pending.data()));
    };
    feed(bytes.substr(0, split), false);
    feed(bytes.substr(split), true);
    EXPECT_TRUE(pending.empty()) << "bytes left undecoded at the end";
    return text;
}

std::string DecodeWhole(const std::string& codePage, const std::string& bytes)
{
    auto decoder = MakeDecoder(codePage);
    return Decode(*decoder, bytes, 0);
}

// codePage is the one the bytes are in. UTF-16 and UTF-32 with the byte
// order named are decoded by the engine itself on every system; "UTF-16"
// with a byte-order mark and "UCS-2LE" only iconv reads; GBK, GB18030, BIG5
// and SHIFT_JIS are the system's tables (936, 54936, 950 and 932 on Windows).
struct Case {
    const char* name;
    const char* codePage;
    std::string bytes;
    std::string expected;  // UTF-8
};

std::vector<Case> Cases()
{
    const std::string le = test::Convert("最新\n", "UTF-8", "UTF-16LE");
    const std::string be = test::Convert("最新\n", "UTF-8", "UTF-16BE");
    const std::string gbk = test::ToGbk("最新");
    const std::string gb18030 = test::ConvertIfPresent("最新", "UTF-8", "GB18030");
    const std::string big5 = test::ConvertIfPresent("最新", "UTF-8", "BIG5");
    const std::string sjis = test::ConvertIfPresent("最新", "UTF-8", "SHIFT_JIS");
    return {
        // A code unit that is not valid costs that unit only; the units after
        // it are read at their own offsets.
        {"UTF-16LE lone high surrogate", "UTF-16LE", std::string("\x00\xD8", 2) + le, kFffd + "最新\n"},
        {"UTF-16BE lone high surrogate", "UTF-16BE", std::string("\xD8\x00", 2) + be, kFffd + "最新\n"},
        {"UTF-16LE lone low surrogate", "UTF-16LE", std::string("\x00\xDC", 2) + le, kFffd + "最新\n"},
        {"UTF-16BE lone low surrogate", "UTF-16BE", std::string("\xDC\x00", 2) + be, kFffd + "最新\n"},
        {"UTF-16LE two high surrogates", "UTF-16LE", std::string("\x00\xD8\x01\xD8", 4) + le,
         kFffd + kFffd + "最新\n"},
        {"UTF-16LE surrogate pair still whole", "UTF-16LE", std::string("\x3D\xD8\x00\xDE", 4) + le,
         "\xF0\x9F\x98\x80最新\n"},
        {"UTF-16 after a byte-order mark, lone surrogate", "UTF-16", std::string("\xFF\xFE\x00\xD8", 4) + le,
         kFffd + "最新\n"},
        {"UCS-2LE lone surrogate", "UCS-2LE", std::string("\x00\xD8", 2) + le, kFffd + "最新\n"},
        {"UTF-32BE surrogate code point", "UTF-32BE",
         std::string("\x00\x00\xD8\x00", 4) + test::Convert("最新", "UTF-8", "UTF-32BE"), kFffd + "最新"},
        {"UTF-32LE code point out of range", "UTF-32LE",
         std::string("\x00\x00\x11\x00", 4) + test::Convert("最新", "UTF-8", "UTF-32LE"), kFffd + "最新"},
        // Cut off by the end of the input: one U+FFFD for what is left.
        {"UTF-16LE odd byte at the end", "UTF-16LE", le + "A", "最新\n" + kFffd},
        {"UTF-16BE high surrogate at the end", "UTF-16BE", be + std::string("\xD8\x00", 2), "最新\n" + kFffd},
        {"UTF-16LE high surrogate and one byte", "UTF-16LE", le + std::string("\x00\xD8\x00", 3), "最新\n" + kFffd},
        {"UTF-16BE high surrogate and a byte no low one begins with", "UTF-16BE", be + std::string("\xD8\x00\x41", 3),
         "最新\n" + kFffd + kFffd},
        {"UTF-32LE three bytes at the end", "UTF-32LE", std::string("\x41\x00\x00\x00\x41\x00\x00", 7), "A" + kFffd},
        {"GB18030 three of four bytes", "GB18030", gb18030 + "\x81\x30\x81", "最新" + kFffd},
        {"GB18030 two of four bytes", "GB18030", gb18030 + "\x81\x30", "最新" + kFffd},
        {"GB18030 lead byte", "GB18030", gb18030 + "\x81", "最新" + kFffd},
        {"GB18030 no four-byte start before a break at the end", "GB18030", gb18030 + "\xA6\x31\n",
         "最新" + kFffd + "1\n"},
        {"GBK lead byte", "GBK", gbk + "\xDF", "最新" + kFffd},
        {"BIG5 lead byte", "BIG5", big5 + "\xA4", "最新" + kFffd},
        {"SHIFT_JIS lead byte", "SHIFT_JIS", sjis + "\x82", "最新" + kFffd},
        // Inside the input an invalid sequence costs its first byte, and what
        // follows is read again on its own.
        {"GB18030 broken four-byte sequence", "GB18030", "\x81\x30" + std::string("A") + gb18030,
         kFffd + "0A最新"},
        {"GB18030 three of four bytes then a break", "GB18030", "\x81\x30\x81\n" + gb18030, kFffd + "0" + kFffd + "\n最新"},
        {"GBK lead byte then a digit", "GBK", "\xDF\x33" + gbk, kFffd + "3最新"},
        {"GBK lead byte then a digit at the end", "GBK", gbk + "\xDF\x33", "最新" + kFffd + "3"},
        {"BIG5 lead byte then a digit", "BIG5", "\xA4\x30" + big5, kFffd + "0最新"},
        {"SHIFT_JIS lead byte then a digit", "SHIFT_JIS", "\x82\x30" + sjis, kFffd + "0最新"},
    };
}

// The code pages the table is run in, one test each.
const char* const kCodePages[] = {"UTF-16LE", "UTF-16BE", "UTF-16", "UCS-2LE", "UTF-32LE",
                                  "UTF-32BE", "GB18030",  "GBK",    "BIG5",    "SHIFT_JIS"};

// The table is run one code page at a time.
class DecoderCases : public test::CodePageTable<Case, Cases> {};

INSTANTIATE_TEST_SUITE_P(CodePages, DecoderCases, testing::ValuesIn(kCodePages), test::CodePageTestName);

TEST(DecoderCasesTable, EveryRowIsInACodePageRun)
{
    test::ExpectEveryRowInACodePageRun(Cases(), kCodePages);
}

TEST_P(DecoderCases, BadAndCutOffInput)
{
    for (const Case& c : Rows()) {
        EXPECT_EQ(DecodeWhole(c.codePage, c.bytes), c.expected) << c.name;
    }
}

// A character split between two pieces of input is decoded whole, wherever
// the split falls, and a copy made for another thread decodes the same.
TEST_P(DecoderCases, SameResultAtEverySplit)
{
    for (const Case& c : Rows()) {
        auto original = MakeDecoder(c.codePage);
        const std::string whole = Decode(*original, c.bytes, 0);
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            auto decoder = original->Clone();
            EXPECT_EQ(Decode(*decoder, c.bytes, split), whole) << c.name << ", split at " << split;
        }
    }
}

TEST(Decoder, UnknownCodePage)
{
    EXPECT_THROW(MakeDecoder("NO-SUCH-CODE-PAGE"), std::invalid_argument);
    EXPECT_FALSE(IsKnownCodePage("NO-SUCH-CODE-PAGE"));
}

// One bad unit at the start of a large UTF-16 file costs one character, not
// every line after it, whatever the size of the reads.
TEST(ScanTextFile, Utf16LoneSurrogateLosesOnlyItself)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "最新\n";
    test::TempDir dir;
    const std::string path = dir / "utf16.txt";
    const struct {
        const char* codePage;
        std::string surrogate;
    } kinds[] = {{"UTF-16LE", std::string("\x00\xD8", 2)}, {"UTF-16BE", std::string("\xD8\x00", 2)}};
    for (const auto& kind : kinds) {
        test::WriteFile(path, kind.surrogate + test::Convert(text, "UTF-8", kind.codePage));
        for (std::size_t readSize : {std::size_t{7}, std::size_t{4096}, ScanOptions{}.readSize}) {
            ScanOptions options;
            options.codePage = kind.codePage;
            options.readSize = readSize;
            const std::vector<std::string> results = test::ScanFile(path, options);
            ASSERT_EQ(results.size(), 1000u) << kind.codePage << ", reads of " << readSize;
            EXPECT_EQ(results.front(), test::Result(13, kFffd + "最新"));
            EXPECT_EQ(results.back(), test::Result(13, "最新"));
        }
    }
}

}  // namespace
}  // namespace verbalint
