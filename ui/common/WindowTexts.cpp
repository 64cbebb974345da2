#include "WindowTexts.h"

#include "Utf8.h"

#include <cwchar>

namespace verbalint::window {
namespace {

void AppendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

std::string LinkAddress(std::string_view host, std::string_view appCode, std::string_view version)
{
    std::string address = "https://";
    address += host;
    address += "/?v=";
    address += appCode;
    address += version;
    return address;
}

std::string FailureStatus(std::string_view failure)
{
    return kFailedPrefix + std::string(failure);
}

std::string SystemTextUtf8(std::string_view text)
{
    if (IsValidUtf8(text)) return std::string(text);
    // Decoded through the C library, which knows the locale's code set
    // whatever it is. wchar_t is UTF-32 on Linux and UTF-16 on Windows.
    std::string out;
    std::mbstate_t state{};
    char32_t high = 0;  // a pending high surrogate (UTF-16 wchar_t only)
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            if (high != 0) out += kReplacementUtf8;
            high = 0;
            out += kReplacementUtf8;
            state = std::mbstate_t{};
            if (n == static_cast<std::size_t>(-2)) break;  // cut off at the end
            ++i;
            continue;
        }
        i += n == 0 ? 1 : n;  // 0: an embedded NUL, one byte
        const auto c = static_cast<char32_t>(wc);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (high != 0) out += kReplacementUtf8;
            high = c;
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            if (high != 0) {
                AppendCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
            } else {
                out += kReplacementUtf8;
            }
            high = 0;
            continue;
        }
        if (high != 0) out += kReplacementUtf8;
        high = 0;
        if (c > 0x10FFFF || IsSurrogate(c)) {
            out += kReplacementUtf8;
        } else {
            AppendCodePoint(out, c);
        }
    }
    if (high != 0) out += kReplacementUtf8;
    return out;
}

}  // namespace verbalint::window
