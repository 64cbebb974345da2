// The HTML reader on its own: which text of a page it reads, block by block,
// against what a browser shows for the same page.
#include "formats/Html.h"
#include "formats/HtmlEntities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace verbalint::formats {
namespace {

struct Case {
    const char* what;
    std::string html;
    std::string text;  // the blocks, one a line
};

void ExpectText(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HtmlToText(c.html), c.text) << c.html;
    }
}

TEST(HtmlReader, CharacterReferences)
{
    ExpectText({
        {"numbers without ';'", "&#26368&#20339 &#x6700&#x4F73;", "最佳 最佳"},
        {"names of the whole list", "&notin; &lang; &bigstar; &NotEqualTilde;", "∉ ⟨ ★ \u2242\u0338"},
        {"legacy names without ';'", "&AMP &pound 5&times2 &copy2024", "& £ 5×2 ©2024"},
        {"the longest legacy name is taken", "&notit; &notin", "¬it; ¬in"},
        {"names that are none stay as written", "&zz; &amp &ampx; &; &#; &#x; &#xG;", "&zz; & &x; &; &#; &#x; &#xG;"},
        {"0x80 to 0x9F as windows-1252", "&#x80; &#128; &#x9F; &#x81;", "€ € Ÿ \xC2\x81"},
        {"numbers that are no character", "&#0; &#xD800; &#x110000; &#99999999999999;",
         "\uFFFD \uFFFD \uFFFD \uFFFD"},
        {"in an attribute a legacy name before '=' or a letter stays",
         "<img alt=\"&copy=1 &copyx &copy; &copy &notin; &#26368&#20339\">", "&copy=1 &copyx © © ∉ 最佳"},
    });
}

TEST(HtmlReader, CommentsEndWhereABrowserEndsThem)
{
    ExpectText({
        {"<!--> is an empty comment", "<p>首选<!-->最佳</p>", "首选最佳"},
        {"<!---> is one too", "<p>首选<!--->最佳</p>", "首选最佳"},
        {"--!> ends a comment", "<p>首选<!-- 注 --!>最佳</p>", "首选最佳"},
        {"an end tag without a name is a comment up to '>'", "<p>首选</ 注释 >最佳</p>", "首选最佳"},
        {"'</>' is dropped", "首选</>最佳", "首选最佳"},
        {"'-- >' does not end a comment", "首选<!-- a -- > b -->最佳", "首选最佳"},
        {"a comment to the end of the page", "首选<!-- 最佳", "首选"},
        {"doctype and processing instructions", "<!DOCTYPE html><?xml version=\"1.0\"?>最佳", "最佳"},
    });
}

TEST(HtmlReader, TheNamedReferencesAreTheWholeSortedList)
{
    EXPECT_EQ(kHtmlEntityCount, 2231u);
    const HtmlEntity* end = kHtmlEntities + kHtmlEntityCount;
    EXPECT_TRUE(std::is_sorted(kHtmlEntities, end, [](const HtmlEntity& a, const HtmlEntity& b) { return a.name < b.name; }));
    EXPECT_EQ(std::max_element(kHtmlEntities, end, [](const HtmlEntity& a, const HtmlEntity& b) {
                  return a.name.size() < b.name.size();
              })->name.size(),
              kLongestHtmlEntityName);
}

}  // namespace
}  // namespace verbalint::formats
