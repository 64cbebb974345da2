#include "Html.h"

#include "HtmlEntities.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace verbalint::formats {
namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiAlnum(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Elements whose start and end break the text into blocks; all others
// (span, b, a, font, em...) run on inside their block.
bool IsBlockElement(std::string_view name)
{
    // Sorted, for a binary search: this is asked for every tag of a page.
    static constexpr std::array<std::string_view, 58> kBlocks = {
        "address", "article", "aside", "blockquote", "body", "button", "caption", "center", "dd", "details",
        "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form",
        "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html",
        "iframe", "label", "legend", "li", "main", "menu", "nav", "noscript", "ol", "optgroup", "option", "p",
        "pre", "section", "select", "summary", "table", "tbody", "td", "textarea", "tfoot", "th", "thead",
        "title", "tr", "ul"};
    static_assert(std::is_sorted(kBlocks.begin(), kBlocks.end()));
    return std::binary_search(kBlocks.begin(), kBlocks.end(), name);
}

// Elements whose content is not text a reader sees.
bool IsSkippedElement(std::string_view name)
{
    return name == "script" || name == "style" || name == "template" || name == "svg" || name == "math" ||
           name == "object";
}

// What a browser puts for a numbered reference: NUL, a surrogate or a number
// beyond U+10FFFF stand for U+FFFD, and 0x80 to 0x9F for what they are in
// windows-1252, which pages that give them mean.
void AppendNumbered(std::string& out, std::uint32_t cp)
{
    static constexpr char16_t kC1[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += kReplacementUtf8;
        return;
    }
    if (cp >= 0x80 && cp <= 0x9F) cp = kC1[cp - 0x80];
    AppendUtf8(out, static_cast<char32_t>(cp));
}

const HtmlEntity* FindEntity(std::string_view name)
{
    const HtmlEntity* end = kHtmlEntities + kHtmlEntityCount;
    const HtmlEntity* at =
        std::lower_bound(kHtmlEntities, end, name, [](const HtmlEntity& e, std::string_view n) { return e.name < n; });
    return at != end && at->name == name ? at : nullptr;
}

// Decodes the character reference at text[at] == '&' into out, as a browser
// does, and returns the position after it; a "&" that starts none is copied
// as it is. In an attribute's value, a legacy name without ";" that runs on
// into a letter, a digit or "=" is left as written (a link's "&copy=1").
std::size_t DecodeReference(std::string_view text, std::size_t at, std::string& out, bool inAttribute)
{
    const std::size_t size = text.size();
    std::size_t i = at + 1;
    if (i < size && text[i] == '#') {
        std::size_t j = i + 1;
        const bool hex = j < size && (text[j] == 'x' || text[j] == 'X');
        if (hex) ++j;
        const std::size_t digits = j;
        std::uint32_t cp = 0;
        for (; j < size; ++j) {
            const char c = text[j];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) break;
            cp = std::min<std::uint32_t>(cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d), 0x110000);
        }
        if (j == digits) {
            out += '&';
            return at + 1;
        }
        if (j < size && text[j] == ';') ++j;
        AppendNumbered(out, cp);
        return j;
    }
    std::size_t run = i;
    while (run < size && run - i < kLongestHtmlEntityName && IsAsciiAlnum(text[run])) ++run;
    if (run < size && text[run] == ';') {
        if (const HtmlEntity* e = FindEntity(text.substr(i, run + 1 - i))) {
            out += e->text;
            return run + 1;
        }
    }
    // The longest name that a browser also takes without ";".
    for (std::size_t end = run; end > i; --end) {
        const HtmlEntity* e = FindEntity(text.substr(i, end - i));
        if (e == nullptr) continue;
        if (inAttribute && end < size && (IsAsciiAlnum(text[end]) || text[end] == '=')) {
            out.append(text, at, end - at);
        } else {
            out += e->text;
        }
        return end;
    }
    out += '&';
    return at + 1;
}

// An attribute's value with its references decoded.
std::string DecodeAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            i = DecodeReference(text, i, out, true);
        } else if (text[i] == '\0') {
            out += kReplacementUtf8;
            ++i;
        } else {
            const std::size_t stop = std::min(text.find_first_of(std::string_view("&\0", 2), i), text.size());
            out.append(text, i, stop - i);
            i = stop;
        }
    }
    return out;
}

// Gathers a block's text, making runs of white space one blank.
class BlockText {
public:
    explicit BlockText(const std::function<void(std::string_view)>& emit)
        : emit_(emit)
    {
    }

    void AddText(std::string_view raw) { Add(raw, true); }

    // Text whose references are already decoded, such as an attribute's.
    void AddDecoded(std::string_view text) { Add(text, false); }

    // <br>: the block goes on in a new line.
    void LineBreak()
    {
        pendingSpace_ = false;
        if (!text_.empty() && text_.back() != '\n') text_ += '\n';
    }

    void End()
    {
        while (!text_.empty() && (text_.back() == '\n' || text_.back() == ' ')) text_.pop_back();
        if (!text_.empty()) emit_(text_);
        text_.clear();
        pendingSpace_ = false;
    }

private:
    // Copies runs of ordinary bytes whole: most of a block's text is
    // Chinese, with no blank or reference in it.
    void Add(std::string_view raw, bool references)
    {
        for (std::size_t i = 0; i < raw.size();) {
            const char c = raw[i];
            if (IsSpace(c)) {
                pendingSpace_ = true;
                ++i;
                continue;
            }
            FlushSpace();
            if (c == '&' && references) {
                i = DecodeReference(raw, i, text_, false);
                continue;
            }
            std::size_t run = i + 1;
            while (run < raw.size() && !IsSpace(raw[run]) && !(raw[run] == '&' && references)) ++run;
            text_.append(raw, i, run - i);
            i = run;
        }
    }

    void FlushSpace()
    {
        if (pendingSpace_ && !text_.empty() && text_.back() != '\n') text_ += ' ';
        pendingSpace_ = false;
    }

    const std::function<void(std::string_view)>& emit_;
    std::string text_;
    bool pendingSpace_ = false;
};

std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from)
{
    if (needle.size() > haystack.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && Lower(haystack[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

struct Tag {
    std::string name;  // lower case
    bool end = false;
    std::string alt;
    std::string title;
};

// Reads the tag starting at html[at] == '<' whose name starts right after it
// (or after "</"); returns the position after its ">".
std::size_t ReadTag(std::string_view html, std::size_t at, Tag& tag)
{
    std::size_t i = at + 1;
    if (html[i] == '/') {
        tag.end = true;
        ++i;
    }
    while (i < html.size() && (IsAsciiLetter(html[i]) || (html[i] >= '0' && html[i] <= '9') ||
                               html[i] == '-' || html[i] == ':')) {
        tag.name += Lower(html[i++]);
    }
    // Attributes, up to the ">" that is not inside quotes.
    while (i < html.size() && html[i] != '>') {
        if (IsSpace(html[i]) || html[i] == '/') {
            ++i;
            continue;
        }
        std::string attr;
        while (i < html.size() && !IsSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') {
            attr += Lower(html[i++]);
        }
        while (i < html.size() && IsSpace(html[i])) ++i;
        std::string_view value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && IsSpace(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                const std::size_t close = html.find(quote, i);
                const std::size_t stop = close == std::string_view::npos ? html.size() : close;
                value = html.substr(i, stop - i);
                i = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                const std::size_t start = i;
                while (i < html.size() && !IsSpace(html[i]) && html[i] != '>') ++i;
                value = html.substr(start, i - start);
            }
        }
        if (attr == "alt") tag.alt = DecodeAttribute(value);
        if (attr == "title") tag.title = DecodeAttribute(value);
    }
    return i < html.size() ? i + 1 : html.size();
}

// The position after the comment whose "<!--" ends at from: a browser closes
// it at "-->" or "--!>", and at once for "<!-->" and "<!--->".
std::size_t EndOfComment(std::string_view html, std::size_t from)
{
    const std::size_t size = html.size();
    enum class State { Comment, EndDash, End, EndBang };
    State state = State::Comment;
    std::size_t k = from;
    if (k < size && html[k] == '>') return k + 1;
    if (k < size && html[k] == '-') {
        if (k + 1 < size && html[k + 1] == '>') return k + 2;
        state = State::EndDash;
        ++k;
    }
    for (; k < size; ++k) {
        const char c = html[k];
        switch (state) {
        case State::Comment: {
            const std::size_t dash = html.find('-', k);
            if (dash == std::string_view::npos) return size;
            k = dash;
            state = State::EndDash;
            break;
        }
        case State::EndDash:
            state = c == '-' ? State::End : State::Comment;
            break;
        case State::End:
            if (c == '>') return k + 1;
            if (c == '!') state = State::EndBang;
            else if (c != '-') state = State::Comment;
            break;
        case State::EndBang:
            if (c == '>') return k + 1;
            state = c == '-' ? State::EndDash : State::Comment;
            break;
        }
    }
    return size;
}

// The position after the first ">" from from on, or the end of the page:
// how a browser ends "<!DOCTYPE ...>", "<?...>" and other markup it skips.
std::size_t AfterNextGreater(std::string_view html, std::size_t from)
{
    const std::size_t gt = html.find('>', from);
    return gt == std::string_view::npos ? html.size() : gt + 1;
}

void EmitAttributeText(const std::string& text, const std::function<void(std::string_view)>& block)
{
    BlockText one(block);
    one.AddDecoded(text);
    one.End();
}

}  // namespace

void ForEachHtmlBlock(std::string_view html, const std::function<void(std::string_view)>& block)
{
    BlockText text(block);
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        const std::size_t stop = lt == std::string_view::npos ? html.size() : lt;
        text.AddText(html.substr(i, stop - i));
        if (lt == std::string_view::npos) break;
        i = lt;
        if (html.compare(i, 4, "<!--") == 0) {
            i = EndOfComment(html, i + 4);
            continue;
        }
        const char next = i + 1 < html.size() ? html[i + 1] : '\0';
        if (next == '!' || next == '?') {
            i = AfterNextGreater(html, i + 2);
            continue;
        }
        const bool isTag = IsAsciiLetter(next) || (next == '/' && i + 2 < html.size() && IsAsciiLetter(html[i + 2]));
        if (next == '/' && !isTag && i + 2 < html.size()) {
            // "</>" is dropped, "</ x>" a comment that ends at the first ">".
            i = AfterNextGreater(html, i + 2);
            continue;
        }
        if (!isTag) {
            text.AddText("&lt;");
            ++i;
            continue;
        }
        Tag tag;
        i = ReadTag(html, i, tag);
        if (tag.name == "br") {
            text.LineBreak();
        } else if (tag.name == "img" || tag.name == "area" || (tag.name == "input" && !tag.alt.empty())) {
            if (!tag.alt.empty()) EmitAttributeText(tag.alt, block);
            if (!tag.title.empty() && tag.title != tag.alt) EmitAttributeText(tag.title, block);
        } else if (!tag.end && IsSkippedElement(tag.name)) {
            // Its content runs to its end tag, whatever it holds.
            const std::size_t close = FindNoCase(html, "</" + tag.name, i);
            if (close == std::string_view::npos) break;
            const std::size_t gt = html.find('>', close);
            i = gt == std::string_view::npos ? html.size() : gt + 1;
        } else if (IsBlockElement(tag.name)) {
            text.End();
        }
    }
    text.End();
}

std::string HtmlToText(std::string_view html)
{
    std::string out;
    ForEachHtmlBlock(html, [&](std::string_view b) {
        if (!out.empty()) out += '\n';
        out += b;
    });
    return out;
}

bool LooksLikeHtml(std::string_view text)
{
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 >= text.size()) return false;
        const char next = text[at + 1];
        if ((IsAsciiLetter(next) || next == '/') && text.find('>', at + 2) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace verbalint::formats
