// The fold table, generated from the Unicode Character Database, against
// ICU: NFKC (unorm2), lower case (u_tolower) and the "Traditional-Simplified"
// transliterator, over every CJK and full-width or compatibility code point.
// Every difference is printed; the test fails on one that is not accepted
// below with its reason.
#include "Fold.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace verbalint {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// The blocks compared: CJK ideographs of every extension and their
// compatibility forms, radicals, CJK symbols and punctuation, kana, enclosed
// and compatibility CJK, vertical and small forms, half- and full-width
// forms, and the letters, digits and marks of ASCII and Latin-1.
const Range kRanges[] = {
    {0x0000, 0x00FF},   {0x2E80, 0x2FDF},   {0x3000, 0x30FF},   {0x3190, 0x319F},   {0x3200, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xF900, 0xFAFF},   {0xFE10, 0xFE1F},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFFEF},   {0x1F100, 0x1F2FF}, {0x20000, 0x2A6DF}, {0x2A700, 0x2EBEF}, {0x2F800, 0x2FA1F},
    {0x30000, 0x323AF},
};

// Differences from ICU that the table keeps, with the reason.
struct Accepted {
    const char* chars;  // the code points that differ, as UTF-8
    const char* reason;
};
const Accepted kAccepted[] = {
    {"「」﹁﹂｢｣",
     "ICU's transform writes corner brackets as quotes; both are punctuation, which a match skips alike"},
    {"俱兇唸搆昇毬淨溼牀産癒眞瞭祕箇絶綫縴菓葯跤蹧週関陞"
     "\U0002F945",  // 眞, a compatibility ideograph
     "a variant form, not a traditional character: Unihan gives it no simplified variant, and 俱, 瞭 and 跤 are "
     "in everyday simplified use"},
    {"復著\uF966\uFA5F\U0002F99F",  // and the compatibility ideographs of 復 and 著
     "Unihan lists the character among its own simplified forms: it is written so in simplified text too"},
    {"奬濛矇閤", "Unihan's simplified form is another than ICU's (奬 to 奨, not 奖), or one that ICU lacks"},
};

// The characters of the built-in list's words: a difference that touches one
// of them changes what the check finds, and has to be accepted above.
std::u32string WordChars()
{
    std::u32string chars;
    for (const std::string& entry : BuiltInEntries()) {
        const icu::UnicodeString word = icu::UnicodeString::fromUTF8(std::string(WordOfEntry(entry)));
        for (int32_t i = 0; i < word.length(); i = word.moveIndex32(i, 1)) {
            chars.push_back(static_cast<char32_t>(word.char32At(i)));
        }
    }
    return chars;
}

const char* AcceptedReason(char32_t cp)
{
    for (const Accepted& a : kAccepted) {
        const icu::UnicodeString listed = icu::UnicodeString::fromUTF8(a.chars);
        if (listed.indexOf(static_cast<UChar32>(cp)) >= 0) return a.reason;
    }
    return nullptr;
}

class IcuFold {
public:
    IcuFold()
    {
        UErrorCode status = U_ZERO_ERROR;
        nfkc_ = icu::Normalizer2::getNFKCInstance(status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        status = U_ZERO_ERROR;
        t2s_.reset(icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    }

    bool ready() const { return nfkc_ != nullptr && t2s_ != nullptr; }

    // NFKC where it gives one code point, then lower case, then simplified
    // where the transliterator gives one code point; again until it settles.
    char32_t operator()(char32_t cp) const
    {
        for (int round = 0; round < 8; ++round) {
            char32_t next = cp;
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString normal = nfkc_->normalize(icu::UnicodeString(static_cast<UChar32>(cp)), status);
            if (U_SUCCESS(status) && normal.countChar32() == 1) next = static_cast<char32_t>(normal.char32At(0));
            next = static_cast<char32_t>(u_tolower(static_cast<UChar32>(next)));
            icu::UnicodeString simplified(static_cast<UChar32>(next));
            t2s_->transliterate(simplified);
            if (simplified.countChar32() == 1) next = static_cast<char32_t>(simplified.char32At(0));
            if (next == cp) break;
            cp = next;
        }
        return cp;
    }

private:
    const icu::Normalizer2* nfkc_ = nullptr;
    std::unique_ptr<icu::Transliterator> t2s_;
};

std::string Show(char32_t cp)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    std::string s = buf;
    if (cp >= 0x20 && cp != 0x7F) {
        icu::UnicodeString u(static_cast<UChar32>(cp));
        std::string utf8;
        u.toUTF8String(utf8);
        s += " " + utf8;
    }
    return s;
}

// Differences in the folding of ideographs between characters that no
// built-in word uses are listed and counted; Unihan's simplified variants and
// ICU's transform disagree on a few hundred rare characters (mostly forms
// that ICU leaves as they are). Every other difference fails unless it is
// accepted above.
TEST(FoldTable, AgreesWithIcu)
{
    const IcuFold icu;
    ASSERT_TRUE(icu.ready());
    const std::u32string wordChars = WordChars();
    const auto inWords = [&](char32_t cp) { return wordChars.find(cp) != std::u32string::npos; };
    std::size_t compared = 0;
    std::size_t accepted = 0;
    std::size_t rare = 0;
    std::vector<std::string> refused;
    for (const Range& r : kRanges) {
        for (char32_t cp = r.first; cp <= r.last; ++cp) {
            ++compared;
            const char32_t ours = FoldChar(cp);
            const char32_t theirs = icu(cp);
            if (ours == theirs) continue;
            const std::string line = Show(cp) + ": table " + Show(ours) + ", ICU " + Show(theirs);
            const bool ideographs = u_hasBinaryProperty(static_cast<UChar32>(ours), UCHAR_IDEOGRAPHIC) &&
                                    u_hasBinaryProperty(static_cast<UChar32>(theirs), UCHAR_IDEOGRAPHIC);
            if (const char* reason = AcceptedReason(cp)) {
                ++accepted;
                std::printf("accepted  %s: %s\n", line.c_str(), reason);
            } else if (ideographs && !inWords(cp) && !inWords(ours) && !inWords(theirs)) {
                ++rare;
                std::printf("rare      %s\n", line.c_str());
            } else {
                refused.push_back(line);
                std::printf("DIFFERENT %s\n", line.c_str());
            }
        }
    }
    std::printf("%zu code points compared; differences: %zu accepted, %zu in rare ideographs, %zu others\n",
                compared, accepted, rare, refused.size());
    EXPECT_TRUE(refused.empty()) << refused.size() << " differences from ICU, the first " << refused.front();
}

TEST(FoldTable, FoldingTwiceIsFoldingOnce)
{
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        ASSERT_EQ(FoldChar(FoldChar(cp)), FoldChar(cp)) << Show(cp);
    }
}

// Which characters a word may be matched across.
TEST(FoldTable, CharactersThatCarryNoText)
{
    const struct {
        char32_t cp;
        bool noText;
    } cases[] = {
        {U' ', true},     {U'\t', true},    {0x3000, true},   {U'*', true},     {U'.', true},     {U'，', false},
        {U'、', false},   {0x200B, true},   {0x200D, true},   {0xFE0F, true},   {0xE0100, true},  {0x1F525, true},
        {0x1F3FB, true},  {0x2605, true},   {U'。', false},   {U'！', false},   {U'？', false},   {U'；', false},
        {U'!', false},    {U'?', false},    {U';', false},    {0xFF61, false},  {0xFE12, false},  {U'\n', false},
        {U'\r', false},   {0x2028, false},  {0x2029, false},  {0x85, false},    {0xFFFD, false},  {U'a', false},
        {U'1', false},    {U'最', false},   {0x24C3, false},  {0x2460, false},  {U'_', true},     {U'%', true},
        {U'：', false},   {U',', false},    {U':', false},    {0xFE50, false},  {0xFF64, false},  {U'·', true},
    };
    for (const auto& c : cases) EXPECT_EQ(CarriesNoText(c.cp), c.noText) << Show(c.cp);
}

}  // namespace
}  // namespace verbalint
