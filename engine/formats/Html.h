// The text of HTML: a page's blocks, or the HTML held in a table's cell.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace verbalint::formats {

// Calls block once for each block of text of html (UTF-8), in order: the
// text of each block element (a paragraph, a list item, a table cell...),
// with inline elements joining their text rather than splitting it, and the
// alt and title text of each image as blocks of their own. The page is read
// as a browser reads it: what a browser does not show is left out (script,
// style, iframe, template, the drawing of an svg but for its <text>, what a
// frameset hides), comments end where a browser ends them, character
// references are decoded as a browser decodes them, and runs of white space
// are made one blank, except that <br> breaks the line. Blocks with no text
// are left out.
void ForEachHtmlBlock(std::string_view html, const std::function<void(std::string_view)>& block);

// The same, and pictures called with the src of each <img> shown, in order.
void ForEachHtmlBlock(std::string_view html, const std::function<void(std::string_view)>& block,
                      const std::function<void(std::string_view)>& pictures);

// The blocks of html, one per line.
std::string HtmlToText(std::string_view html);

// True when text holds something that looks like an HTML tag, such as a
// shop's description column: "<" and a letter or "/", and a ">" after it.
bool LooksLikeHtml(std::string_view text);

}  // namespace verbalint::formats
