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
        {"a reference to white space is white space", "<p>最&#10;&#10;佳&#x20; &#9;好&nbsp;</p>", "最 佳 好\xC2\xA0"},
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

TEST(HtmlReader, SvgAndMath)
{
    ExpectText({
        {"a self-closing <svg/> does not end the page", "<p>首选</p><svg/><p>最佳</p>", "首选\n最佳"},
        {"nor <math/>", "<math/>最佳", "最佳"},
        {"<svg><text> is drawn, the rest of <svg> is not",
         "<svg viewBox=\"0 0 9 9\"><title>提示</title><desc>说明</desc><g>图<text>最佳<tspan>之选</tspan></text></g>"
         "<style>.a{}</style></svg>后",
         "最佳之选\n后"},
        {"CDATA inside <svg>", "<svg><text><![CDATA[最<b>佳]]></text></svg>", "最<b>佳"},
        {"<foreignObject> holds HTML", "<svg><foreignObject><div>最佳</div><p>首选</p></foreignObject></svg>",
         "最佳\n首选"},
        {"an HTML tag ends an <svg> left open", "<svg><g>图<p>最佳", "最佳"},
        {"so does the end tag of an element around it", "<div><svg><g>图</div>最佳", "最佳"},
        {"MathML's text", "<math><mi>x</mi><mo>=</mo><mtext>最佳</mtext></math>", "x=最佳"},
        {"<svg> inside <template> stays hidden", "<template><svg><text>隐</text></svg></template>最佳", "最佳"},
    });
}

TEST(HtmlReader, ElementsOfRawText)
{
    ExpectText({
        {"<textarea> shows its tags as text", "<textarea><b>最佳</b>&amp;</textarea>", "<b>最佳</b>&"},
        {"<title> too", "<title>店<p>最佳</title>", "店<p>最佳"},
        {"<xmp> decodes nothing", "<xmp><i>&amp;</i></xmp>", "<i>&amp;</i>"},
        {"<plaintext> runs to the end", "<plaintext></plaintext>最佳", "</plaintext>最佳"},
        {"a <script> inside an old comment escape needs its own end",
         "<script><!--<script>var a='x';</script>document.write('最佳')</script>首选", "首选"},
        {"'</scriptx' does not end a script", "<script>a</scriptx>b</script>最佳", "最佳"},
        {"<style>, <iframe>, <noembed> are not shown", "<style>p{}</style><iframe>隐</iframe><noembed>隐</noembed>最佳",
         "最佳"},
        {"an <object> left open shows what it holds", "<object data=\"a.swf\"><p>最佳</p>", "最佳"},
    });
}

TEST(HtmlReader, TagsAsABrowserReadsThem)
{
    ExpectText({
        {"the first of two alt counts", "<img alt=\"最佳\" alt=\"首选\">", "最佳"},
        {"NUL is dropped from the text", std::string("最\0佳", 7), "最佳"},
        {"<image> is an <img>", "<image alt=\"最佳\">", "最佳"},
        {"a tag the page ends in is dropped", "最佳<p class=\"a", "最佳"},
        {"a frameset page shows no text after the frameset", "<title>店</title><frameset><frame src=\"a\">隐</frameset>",
         "店"},
        {"after text a frameset is ignored", "<p>首选</p><frameset>最佳", "首选\n最佳"},
        {"<p> ends inside <foreignObject> at a block",
         "<svg><foreignObject><p>最佳<div>首选</div></foreignObject><g>图</g></svg>", "最佳\n首选"},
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
