#include "Html.h"

#include "Ascii.h"
#include "HtmlEntities.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace verbalint::formats {
namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiAlnum(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// What an HTML element is to the reader, as bits: one look-up for each tag
// of a page.
enum Kind : std::uint32_t {
    kBlock = 1u << 0,            // its start and end break the text into blocks
    kVoid = 1u << 1,             // no content, no end
    kBreakout = 1u << 2,         // its start tag ends an <svg> or <math> left open
    kClosesParagraph = 1u << 3,  // its start tag ends an open <p>
    kKeepsFramesOut = 1u << 4,   // after it a <frameset> no longer replaces the body
    kRawHidden = 1u << 5,        // raw text that is not shown: <script>, <style>...
    kRawLiteral = 1u << 6,       // raw text shown as written: <xmp>, <plaintext>
    kRawReferences = 1u << 7,    // raw text with references: <textarea>, <title>
    kScript = 1u << 8,
    kPlaintext = 1u << 9,
    kSvg = 1u << 10,
    kMath = 1u << 11,
    kTemplate = 1u << 12,
    kBr = 1u << 13,
    kImage = 1u << 14,           // alt and title are text: <img>, <image>, <area>
    kInput = 1u << 15,
    kFrameset = 1u << 16,
    kFont = 1u << 17,
};

struct ElementKind {
    std::string_view name;
    std::uint32_t kinds;
};

constexpr ElementKind kElementKinds[] = {
        {"address", kBlock | kClosesParagraph},
        {"applet", kKeepsFramesOut},
        {"area", kVoid | kKeepsFramesOut | kImage},
        {"article", kBlock | kClosesParagraph},
        {"aside", kBlock | kClosesParagraph},
        {"b", kBreakout},
        {"base", kVoid},
        {"basefont", kVoid},
        {"bgsound", kVoid},
        {"big", kBreakout},
        {"blockquote", kBlock | kBreakout | kClosesParagraph},
        {"body", kBlock | kBreakout},
        {"br", kVoid | kBreakout | kKeepsFramesOut | kBr},
        {"button", kBlock | kKeepsFramesOut},
        {"caption", kBlock},
        {"center", kBlock | kBreakout | kClosesParagraph},
        {"code", kBreakout},
        {"col", kVoid},
        {"dd", kBlock | kBreakout | kKeepsFramesOut},
        {"details", kBlock | kClosesParagraph},
        {"dialog", kBlock | kClosesParagraph},
        {"dir", kBlock | kClosesParagraph},
        {"div", kBlock | kBreakout | kClosesParagraph},
        {"dl", kBlock | kBreakout | kClosesParagraph},
        {"dt", kBlock | kBreakout | kKeepsFramesOut},
        {"em", kBreakout},
        {"embed", kVoid | kBreakout | kKeepsFramesOut},
        {"fieldset", kBlock | kClosesParagraph},
        {"figcaption", kBlock | kClosesParagraph},
        {"figure", kBlock | kClosesParagraph},
        {"font", kFont},
        {"footer", kBlock | kClosesParagraph},
        {"form", kBlock | kClosesParagraph},
        {"frame", kVoid},
        {"frameset", kBlock | kFrameset},
        {"h1", kBlock | kBreakout | kClosesParagraph},
        {"h2", kBlock | kBreakout | kClosesParagraph},
        {"h3", kBlock | kBreakout | kClosesParagraph},
        {"h4", kBlock | kBreakout | kClosesParagraph},
        {"h5", kBlock | kBreakout | kClosesParagraph},
        {"h6", kBlock | kBreakout | kClosesParagraph},
        {"head", kBlock | kBreakout},
        {"header", kBlock | kClosesParagraph},
        {"hgroup", kBlock | kClosesParagraph},
        {"hr", kBlock | kVoid | kBreakout | kClosesParagraph | kKeepsFramesOut},
        {"html", kBlock},
        {"i", kBreakout},
        {"iframe", kBlock | kKeepsFramesOut | kRawHidden},
        {"image", kVoid | kKeepsFramesOut | kImage},
        {"img", kVoid | kBreakout | kKeepsFramesOut | kImage},
        {"input", kVoid | kKeepsFramesOut | kInput},
        {"keygen", kVoid | kKeepsFramesOut},
        {"label", kBlock},
        {"legend", kBlock},
        {"li", kBlock | kBreakout | kKeepsFramesOut},
        {"link", kVoid},
        {"listing", kBlock | kBreakout | kClosesParagraph | kKeepsFramesOut},
        {"main", kBlock | kClosesParagraph},
        {"marquee", kKeepsFramesOut},
        {"math", kMath},
        {"menu", kBlock | kBreakout | kClosesParagraph},
        {"meta", kVoid | kBreakout},
        {"nav", kBlock | kClosesParagraph},
        {"nobr", kBreakout},
        {"noembed", kRawHidden},
        {"noframes", kRawHidden},
        {"noscript", kBlock},
        {"object", kKeepsFramesOut},
        {"ol", kBlock | kBreakout | kClosesParagraph},
        {"optgroup", kBlock},
        {"option", kBlock},
        {"p", kBlock | kBreakout | kClosesParagraph},
        {"param", kVoid},
        {"plaintext", kBlock | kClosesParagraph | kRawLiteral | kPlaintext},
        {"pre", kBlock | kBreakout | kClosesParagraph | kKeepsFramesOut},
        {"ruby", kBreakout},
        {"s", kBreakout},
        {"script", kRawHidden | kScript},
        {"search", kBlock | kClosesParagraph},
        {"section", kBlock | kClosesParagraph},
        {"select", kBlock | kKeepsFramesOut},
        {"small", kBreakout},
        {"source", kVoid},
        {"span", kBreakout},
        {"strike", kBreakout},
        {"strong", kBreakout},
        {"style", kRawHidden},
        {"sub", kBreakout},
        {"summary", kBlock | kClosesParagraph},
        {"sup", kBreakout},
        {"svg", kSvg},
        {"table", kBlock | kBreakout | kClosesParagraph | kKeepsFramesOut},
        {"tbody", kBlock},
        {"td", kBlock},
        {"template", kTemplate},
        {"textarea", kBlock | kKeepsFramesOut | kRawReferences},
        {"tfoot", kBlock},
        {"th", kBlock},
        {"thead", kBlock},
        {"title", kBlock | kRawReferences},
        {"tr", kBlock},
        {"track", kVoid},
        {"tt", kBreakout},
        {"u", kBreakout},
        {"ul", kBlock | kBreakout | kClosesParagraph},
        {"var", kBreakout},
        {"wbr", kVoid | kKeepsFramesOut},
        {"xmp", kBlock | kClosesParagraph | kKeepsFramesOut | kRawLiteral},
};

constexpr std::size_t kLongestKnownName = 10;

std::uint32_t HashName(std::string_view name)
{
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The kinds of an element by its name in lower case; 0 for any other.
std::uint32_t KindsOf(std::string_view name)
{
    // Open addressing, at most half full, so that a look-up is a hash and
    // mostly one comparison.
    constexpr std::size_t kSlots = 256;
    static_assert(std::size(kElementKinds) * 2 <= kSlots);
    static const std::array<const ElementKind*, kSlots> table = [] {
        std::array<const ElementKind*, kSlots> t{};
        for (const ElementKind& e : kElementKinds) {
            std::size_t slot = HashName(e.name) % kSlots;
            while (t[slot] != nullptr) slot = (slot + 1) % kSlots;
            t[slot] = &e;
        }
        return t;
    }();
    if (name.empty() || name.size() > kLongestKnownName) return 0;
    for (std::size_t slot = HashName(name) % kSlots; table[slot] != nullptr; slot = (slot + 1) % kSlots) {
        if (table[slot]->name == name) return table[slot]->kinds;
    }
    return 0;
}

// --- Character references -------------------------------------------------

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

// --- Text -----------------------------------------------------------------

// What text does with NUL: dropped in a page's body, as a browser drops it,
// but U+FFFD inside <svg> or <math> and in the text of <textarea> or <title>.
enum class Nul { Drop, Replace };

// Gathers a block's text, making runs of white space one blank.
class BlockText {
public:
    explicit BlockText(const std::function<void(std::string_view)>& emit)
        : emit_(emit)
    {
    }

    void AddText(std::string_view raw, Nul nul) { Add(raw, true, nul); }

    // Text with no references in it: that of <xmp> or <plaintext>, or an
    // attribute's, whose references are already decoded.
    void AddLiteral(std::string_view text, Nul nul) { Add(text, false, nul); }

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
    void Add(std::string_view raw, bool references, Nul nul)
    {
        for (std::size_t i = 0; i < raw.size();) {
            const char c = raw[i];
            if (IsSpace(c)) {
                pendingSpace_ = true;
                ++i;
                continue;
            }
            if (c == '\0') {
                if (nul == Nul::Replace) {
                    FlushSpace();
                    text_ += kReplacementUtf8;
                }
                ++i;
                continue;
            }
            if (c == '&' && references) {
                // A reference to white space is white space, as in a browser.
                reference_.clear();
                i = DecodeReference(raw, i, reference_, false);
                if (reference_.size() == 1 && IsSpace(reference_[0])) {
                    pendingSpace_ = true;
                } else {
                    FlushSpace();
                    text_ += reference_;
                }
                continue;
            }
            FlushSpace();
            std::size_t run = i + 1;
            while (run < raw.size() && !IsSpace(raw[run]) && raw[run] != '\0' && !(raw[run] == '&' && references)) {
                ++run;
            }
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
    std::string reference_;  // the reference being decoded
    bool pendingSpace_ = false;
};

void EmitAttributeText(const std::string& text, const std::function<void(std::string_view)>& block)
{
    BlockText one(block);
    one.AddLiteral(text, Nul::Drop);
    one.End();
}

// --- Tags -----------------------------------------------------------------

struct Tag {
    std::string name;  // ASCII letters in lower case
    bool end = false;
    bool selfClosing = false;
    bool complete = false;  // false when the page ends inside the tag
    bool hasAlt = false;
    bool hasTitle = false;
    bool hasSrc = false;
    std::string alt;
    std::string title;
    std::string src;
    bool hasEncoding = false;
    std::string encoding;           // of <annotation-xml>, in lower case
    bool hasFontAttribute = false;  // color, face or size
};

// True when name is lower, with ASCII letters in any case.
bool EqualsNoCase(std::string_view name, std::string_view lower)
{
    if (name.size() != lower.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (LowerAscii(name[k]) != lower[k]) return false;
    }
    return true;
}

// Reads the tag at html[at] == '<' whose name starts right after it (or
// after "</"), attribute by attribute as a browser does, and returns the
// position after its ">". Of an attribute given twice the first counts.
std::size_t ReadTag(std::string_view html, std::size_t at, Tag& tag)
{
    const std::size_t size = html.size();
    std::size_t i = at + 1;
    if (html[i] == '/') {
        tag.end = true;
        ++i;
    }
    while (i < size && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>') {
        if (html[i] == '\0') {
            tag.name += kReplacementUtf8;
        } else {
            tag.name += LowerAscii(html[i]);
        }
        ++i;
    }
    for (;;) {
        while (i < size && IsSpace(html[i])) ++i;
        if (i >= size) return size;
        if (html[i] == '>') break;
        if (html[i] == '/') {
            ++i;
            if (i < size && html[i] == '>') {
                tag.selfClosing = true;
                break;
            }
            continue;
        }
        // The name: its first character may be "=".
        const std::size_t nameStart = i++;
        while (i < size && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
        const std::string_view attr = html.substr(nameStart, i - nameStart);
        while (i < size && IsSpace(html[i])) ++i;
        std::string_view value;
        if (i < size && html[i] == '=') {
            ++i;
            while (i < size && IsSpace(html[i])) ++i;
            if (i >= size) return size;
            if (html[i] == '"' || html[i] == '\'') {
                const std::size_t close = html.find(html[i], i + 1);
                if (close == std::string_view::npos) return size;
                value = html.substr(i + 1, close - i - 1);
                i = close + 1;
            } else if (html[i] != '>') {
                const std::size_t start = i;
                while (i < size && !IsSpace(html[i]) && html[i] != '>') ++i;
                value = html.substr(start, i - start);
            }
        }
        if (EqualsNoCase(attr, "alt")) {
            if (!tag.hasAlt) tag.alt = DecodeAttribute(value);
            tag.hasAlt = true;
        } else if (EqualsNoCase(attr, "title")) {
            if (!tag.hasTitle) tag.title = DecodeAttribute(value);
            tag.hasTitle = true;
        } else if (EqualsNoCase(attr, "src")) {
            if (!tag.hasSrc) tag.src = DecodeAttribute(value);
            tag.hasSrc = true;
        } else if (EqualsNoCase(attr, "encoding")) {
            if (!tag.hasEncoding) {
                tag.encoding = DecodeAttribute(value);
                for (char& c : tag.encoding) c = LowerAscii(c);
            }
            tag.hasEncoding = true;
        } else if (EqualsNoCase(attr, "color") || EqualsNoCase(attr, "face") || EqualsNoCase(attr, "size")) {
            tag.hasFontAttribute = true;
        }
    }
    tag.complete = true;
    return i + 1;
}

// True when html[at] starts "</name" followed by what may end a tag's name:
// the end tag of an element whose content is raw text.
bool IsEndTagOf(std::string_view html, std::size_t at, std::string_view name)
{
    if (html.size() - at < name.size() + 3 || html[at] != '<' || html[at + 1] != '/') return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (LowerAscii(html[at + 2 + k]) != name[k]) return false;
    }
    const char after = html[at + 2 + name.size()];
    return IsSpace(after) || after == '/' || after == '>';
}

// Where the raw text of <style>, <textarea>, <title>... that starts at from
// ends: at the "<" of its end tag, or at the end of the page.
std::size_t EndOfRawText(std::string_view html, std::size_t from, std::string_view name)
{
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 1)) {
        if (IsEndTagOf(html, at, name)) return at;
    }
    return html.size();
}

// The same for <script>, whose content a browser reads with the escapes of
// old pages in mind: inside "<!--" a "<script>" must have its own
// "</script>" before one ends the element.
std::size_t EndOfScript(std::string_view html, std::size_t from)
{
    enum class State { Data, Escaped, EscapedDash, EscapedDashDash, Double, DoubleDash, DoubleDashDash };
    State state = State::Data;
    const std::size_t size = html.size();
    auto startsScript = [&](std::size_t k) {
        if (size - k < 7) return false;
        for (std::size_t n = 0; n < 6; ++n) {
            if (LowerAscii(html[k + n]) != "script"[n]) return false;
        }
        const char after = html[k + 6];
        return IsSpace(after) || after == '/' || after == '>';
    };
    for (std::size_t k = from; k < size; ++k) {
        const char c = html[k];
        switch (state) {
        case State::Data: {
            const std::size_t lt = html.find('<', k);
            if (lt == std::string_view::npos) return size;
            k = lt;
            if (IsEndTagOf(html, k, "script")) return k;
            if (html.compare(k, 4, "<!--") == 0) {
                state = State::EscapedDashDash;
                k += 3;
            }
            break;
        }
        case State::Escaped:
        case State::EscapedDash:
        case State::EscapedDashDash:
            if (c == '-') {
                state = state == State::Escaped ? State::EscapedDash : State::EscapedDashDash;
            } else if (c == '<') {
                if (IsEndTagOf(html, k, "script")) return k;
                state = State::Escaped;
                if (k + 1 < size && startsScript(k + 1)) {
                    state = State::Double;
                    k += 6;
                }
            } else if (c == '>' && state == State::EscapedDashDash) {
                state = State::Data;
            } else {
                state = State::Escaped;
            }
            break;
        case State::Double:
        case State::DoubleDash:
        case State::DoubleDashDash:
            if (c == '-') {
                state = state == State::Double ? State::DoubleDash : State::DoubleDashDash;
            } else if (c == '<') {
                state = State::Double;
                if (k + 2 < size && html[k + 1] == '/' && startsScript(k + 2)) {
                    state = State::Escaped;
                    k += 7;
                }
            } else if (c == '>' && state == State::DoubleDashDash) {
                state = State::Data;
            } else {
                state = State::Double;
            }
            break;
        }
    }
    return size;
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

// --- The page ---------------------------------------------------------------

enum class Space { Html, Svg, MathMl };

// An element open inside <svg> or <math>, or an HTML element inside one of
// their places for HTML (<foreignObject>, MathML's <mi>...).
struct Open {
    std::string name;  // lower case
    Space space;
    bool shown;        // whether text in it is drawn
    bool htmlInside;   // HTML goes on inside it: <foreignObject>, <desc>, <title>, <annotation-xml> for HTML
    bool mathText;     // MathML's <mi>, <mo>, <mn>, <ms>, <mtext>
};

class PageReader {
public:
    PageReader(std::string_view html, const std::function<void(std::string_view)>& block,
               const std::function<void(std::string_view)>* pictures = nullptr)
        : html_(html)
        , block_(block)
        , text_(block)
        , pictures_(pictures)
    {
    }

    void Read()
    {
        while (at_ < html_.size()) {
            const std::size_t lt = html_.find('<', at_);
            const std::size_t stop = lt == std::string_view::npos ? html_.size() : lt;
            AddText(html_.substr(at_, stop - at_));
            if (lt == std::string_view::npos) break;
            at_ = lt;
            ReadMarkup();
        }
        text_.End();
    }

private:
    bool InForeign() const { return !open_.empty() && open_.back().space != Space::Html; }

    bool Shown() const { return templates_ == 0 && (open_.empty() || open_.back().shown); }

    // Text goes by HTML's rules where HTML may go on inside <svg> or <math>.
    bool TextIsForeign() const { return InForeign() && !open_.back().htmlInside && !open_.back().mathText; }

    void AddText(std::string_view raw)
    {
        if (framesetOk_ && raw.find_first_not_of(std::string_view(" \t\n\r\f\0", 6)) != std::string_view::npos) {
            framesetOk_ = false;
        }
        if (Shown()) text_.AddText(raw, TextIsForeign() ? Nul::Replace : Nul::Drop);
    }

    // At html_[at_] == '<'.
    void ReadMarkup()
    {
        const std::size_t size = html_.size();
        const char next = at_ + 1 < size ? html_[at_ + 1] : '\0';
        if (next == '!') {
            ReadDeclaration();
        } else if (next == '?') {
            at_ = AfterNextGreater(html_, at_ + 2);
        } else if (IsAsciiLetter(next) || (next == '/' && at_ + 2 < size && IsAsciiLetter(html_[at_ + 2]))) {
            Tag tag;
            at_ = ReadTag(html_, at_, tag);
            if (!tag.complete) return;
            if (tag.end) EndTag(tag);
            else StartTag(tag);
        } else if (next == '/' && at_ + 2 < size) {
            // "</>" is dropped, "</ x>" a comment that ends at the first ">".
            at_ = AfterNextGreater(html_, at_ + 2);
        } else {
            if (Shown()) text_.AddLiteral(html_.substr(at_, next == '/' ? 2 : 1), Nul::Drop);
            at_ += next == '/' ? 2 : 1;
        }
    }

    // At "<!": a comment, a doctype, CDATA inside <svg> or <math>, or
    // something a browser takes for a comment up to the next ">".
    void ReadDeclaration()
    {
        if (html_.compare(at_, 4, "<!--") == 0) {
            at_ = EndOfComment(html_, at_ + 4);
            return;
        }
        if (InForeign() && html_.compare(at_, 9, "<![CDATA[") == 0) {
            const std::size_t close = html_.find("]]>", at_ + 9);
            const std::size_t stop = close == std::string_view::npos ? html_.size() : close;
            if (Shown()) text_.AddLiteral(html_.substr(at_ + 9, stop - at_ - 9), Nul::Replace);
            at_ = close == std::string_view::npos ? html_.size() : close + 3;
            return;
        }
        at_ = AfterNextGreater(html_, at_ + 2);
    }

    bool StartTagIsForeign(const Tag& tag) const
    {
        if (!InForeign()) return false;
        const Open& current = open_.back();
        if (current.mathText && tag.name != "mglyph" && tag.name != "malignmark") return false;
        if (current.space == Space::MathMl && current.name == "annotation-xml" && tag.name == "svg") return false;
        return !current.htmlInside;
    }

    void PopForeignForHtml()
    {
        while (InForeign() && !open_.back().htmlInside && !open_.back().mathText) open_.pop_back();
    }

    void PushForeign(const Tag& tag, Space space)
    {
        const bool parentShown = open_.empty() || open_.back().shown;
        Open e{tag.name, space, parentShown, false, false};
        if (space == Space::Svg) {
            if (tag.name == "svg" || tag.name == "title" || tag.name == "desc" || tag.name == "script" ||
                tag.name == "style" || tag.name == "metadata") {
                e.shown = false;
            } else if (tag.name == "text" || tag.name == "foreignobject") {
                e.shown = true;
            }
            e.htmlInside = tag.name == "foreignobject" || tag.name == "desc" || tag.name == "title";
        } else {
            e.htmlInside = tag.name == "annotation-xml" &&
                           (tag.encoding == "text/html" || tag.encoding == "application/xhtml+xml");
            e.mathText = tag.name == "mi" || tag.name == "mo" || tag.name == "mn" || tag.name == "ms" ||
                         tag.name == "mtext";
        }
        if (!tag.selfClosing && open_.size() < kDeepest) open_.push_back(std::move(e));
    }

    static bool IsForeignBlock(const std::string& name) { return name == "text" || name == "foreignobject"; }

    void StartTag(const Tag& tag)
    {
        const std::uint32_t kinds = KindsOf(tag.name);
        if (StartTagIsForeign(tag)) {
            if (!(kinds & kBreakout) && !((kinds & kFont) && tag.hasFontAttribute)) {
                if (IsForeignBlock(tag.name)) text_.End();
                PushForeign(tag, open_.back().space);
                return;
            }
            PopForeignForHtml();
        }
        if (kinds & (kSvg | kMath)) {
            PushForeign(tag, (kinds & kSvg) ? Space::Svg : Space::MathMl);
            return;
        }
        if (kinds & kKeepsFramesOut) framesetOk_ = false;
        if (kinds & kBr) {
            text_.LineBreak();
            return;
        }
        if ((kinds & kImage) || ((kinds & kInput) && !tag.alt.empty())) {
            if (!Shown()) return;
            if (pictures_ != nullptr && tag.name == "img" && !tag.src.empty()) (*pictures_)(tag.src);
            if (!tag.alt.empty()) EmitAttributeText(tag.alt, block_);
            if (!tag.title.empty() && tag.title != tag.alt) EmitAttributeText(tag.title, block_);
            return;
        }
        if ((kinds & kClosesParagraph) && !open_.empty()) {
            for (std::size_t k = open_.size(); k-- > 0 && open_[k].space == Space::Html;) {
                if (open_[k].name == "p") {
                    open_.resize(k);
                    break;
                }
            }
        }
        if ((kinds & kFrameset) && framesetOk_ && open_.empty() && templates_ == 0) {
            // A page of frames shows its frames, none of the text after.
            text_.End();
            at_ = html_.size();
            return;
        }
        if (kinds & kBlock) text_.End();
        if (kinds & (kRawHidden | kRawLiteral | kRawReferences)) {
            ReadRawText(tag.name, kinds);
            return;
        }
        if (kinds & kTemplate) ++templates_;
        if (!open_.empty() && !(kinds & kVoid) && open_.size() < kDeepest) {
            open_.push_back(Open{tag.name, Space::Html, open_.back().shown, false, false});
        }
    }

    // The content of an element of raw text, read or skipped up to its end
    // tag.
    void ReadRawText(const std::string& name, std::uint32_t kinds)
    {
        const std::size_t stop = (kinds & kPlaintext) ? html_.size()
                                 : (kinds & kScript)  ? EndOfScript(html_, at_)
                                                      : EndOfRawText(html_, at_, name);
        const std::string_view content = html_.substr(at_, stop - at_);
        if (!(kinds & kRawHidden) && Shown()) {
            if (kinds & kRawLiteral) text_.AddLiteral(content, Nul::Replace);
            else text_.AddText(content, Nul::Replace);
        }
        at_ = stop;
        if (stop < html_.size()) {
            Tag end;
            at_ = ReadTag(html_, at_, end);
        }
        if (kinds & kBlock) text_.End();
    }

    void EndTag(const Tag& tag)
    {
        const std::uint32_t kinds = KindsOf(tag.name);
        if (InForeign() && tag.name != "br" && tag.name != "p") {
            // The innermost open element of that name ends, with all inside
            // it; once an HTML element is met, HTML's rules hold.
            for (std::size_t k = open_.size(); k-- > 0 && open_[k].space != Space::Html;) {
                if (open_[k].name == tag.name) {
                    const bool block = IsForeignBlock(open_[k].name);
                    open_.resize(k);
                    if (block) text_.End();
                    return;
                }
                if (k == 0) {
                    // Not inside the <svg> or <math>: it ends an HTML element
                    // around them, and so them too.
                    open_.clear();
                }
            }
        } else if (InForeign()) {
            PopForeignForHtml();
        }
        // HTML inside <foreignObject> and the like: an end tag closes an HTML
        // element opened there, never the element around it.
        for (std::size_t k = open_.size(); k-- > 0 && open_[k].space == Space::Html;) {
            if (open_[k].name == tag.name) {
                open_.resize(k);
                break;
            }
        }
        if (kinds & kBr) {
            text_.LineBreak();
        } else if (kinds & kTemplate) {
            if (templates_ > 0) --templates_;
        } else if (kinds & kBlock) {
            text_.End();
        }
    }

    std::string_view html_;
    const std::function<void(std::string_view)>& block_;
    BlockText text_;
    const std::function<void(std::string_view)>* pictures_;
    std::size_t at_ = 0;
    // Elements open deeper than this are not followed: every tag looks
    // through the open elements, and a page of nothing but unclosed tags
    // must not make that slow.
    static constexpr std::size_t kDeepest = 128;
    std::vector<Open> open_;  // from the outermost open <svg> or <math> in
    int templates_ = 0;       // open <template>s, whose content is not shown
    bool framesetOk_ = true;  // nothing yet that a <frameset> would hide
};

}  // namespace

void ForEachHtmlBlock(std::string_view html, const std::function<void(std::string_view)>& block)
{
    PageReader(html, block).Read();
}

void ForEachHtmlBlock(std::string_view html, const std::function<void(std::string_view)>& block,
                      const std::function<void(std::string_view)>& pictures)
{
    PageReader(html, block, &pictures).Read();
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
