#include "ocr/TextReader.h"

namespace verbalint::ocr {
namespace {

// The code point of the UTF-8 character that starts at s[at], or 0.
char32_t CodePointAt(std::string_view s, std::size_t at)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(at);
    if (c < 0x80) return c;
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || at + n > s.size()) return 0;
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(at + k) & 0x3F);
    return cp;
}

// The start of the UTF-8 character that ends just before s[end].
std::size_t StartBefore(std::string_view s, std::size_t end)
{
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

bool IsCjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

}  // namespace

std::string JoinCjk(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != ' ') {
            out += text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] == ' ') ++end;
        const bool between = at > 0 && end < text.size() && IsCjk(CodePointAt(text, StartBefore(text, at))) &&
                             IsCjk(CodePointAt(text, end));
        if (!between) out.append(text.substr(at, end - at));
        at = end;
    }
    return out;
}

}  // namespace verbalint::ocr
