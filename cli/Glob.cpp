#include "Glob.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace verbalint::cli {
namespace {

constexpr std::size_t kNoMatch = std::string_view::npos;

char Fold(char c, bool foldCase)
{
    return foldCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
}

// Bytes of the UTF-8 character starting at s[i], at least 1.
std::size_t CharLength(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return std::min(n, s.size() - i);
}

// The code point of the n bytes at s[i], for the ranges of a set.
std::uint32_t CodePoint(std::string_view s, std::size_t i, std::size_t n, bool foldCase)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (n == 1) return static_cast<unsigned char>(Fold(static_cast<char>(b), foldCase));
    std::uint32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// Matches the character of name at n (len bytes) against the glob's item at
// g, which is not a star. Returns where the glob goes on, or kNoMatch.
std::size_t MatchItem(std::string_view glob, std::size_t g, std::string_view name, std::size_t n, std::size_t len,
                      bool foldCase)
{
    const char c = glob[g];
    if (c == '?') return g + 1;
    if (c == '[') {
        // A set: [abc], [a-z], negated by ! or ^; an unclosed [ is itself.
        std::size_t end = g + 1;
        if (end < glob.size() && (glob[end] == '!' || glob[end] == '^')) ++end;
        if (end < glob.size() && glob[end] == ']') ++end;
        while (end < glob.size() && glob[end] != ']') ++end;
        if (end < glob.size()) {
            std::size_t p = g + 1;
            const bool negate = glob[p] == '!' || glob[p] == '^';
            if (negate) ++p;
            const std::uint32_t ch = CodePoint(name, n, len, foldCase);
            bool in = false;
            while (p < end) {
                const std::size_t lo = CharLength(glob, p);
                const std::uint32_t from = CodePoint(glob, p, lo, foldCase);
                p += lo;
                std::uint32_t to = from;
                if (p + 1 < end && glob[p] == '-') {
                    const std::size_t hi = CharLength(glob, p + 1);
                    to = CodePoint(glob, p + 1, hi, foldCase);
                    p += 1 + hi;
                }
                if (ch >= from && ch <= to) in = true;
            }
            return in == negate ? kNoMatch : end + 1;
        }
    }
    const std::size_t own = CharLength(glob, g);
    if (own == len && glob.substr(g, own) == name.substr(n, len)) return g + own;
    if (own == 1 && len == 1 && Fold(c, foldCase) == Fold(name[n], foldCase)) return g + 1;
    return kNoMatch;
}

}  // namespace

bool MatchGlob(std::string_view glob, std::string_view name, bool foldCase)
{
    // Each item but a star matches exactly one character, so when the rest
    // fails after a star, only the last star needs to take one character
    // more: an earlier star's choice can never make a later one succeed
    // where the last star's cannot.
    std::size_t g = 0;
    std::size_t n = 0;
    std::size_t starGlob = kNoMatch;  // where the glob goes on after the last star
    std::size_t starName = 0;         // where the name stood when that star was reached
    while (n < name.size()) {
        if (g < glob.size() && glob[g] == '*') {
            while (g < glob.size() && glob[g] == '*') ++g;
            starGlob = g;
            starName = n;
            continue;
        }
        const std::size_t len = CharLength(name, n);
        const std::size_t next = g < glob.size() ? MatchItem(glob, g, name, n, len, foldCase) : kNoMatch;
        if (next != kNoMatch) {
            g = next;
            n += len;
            continue;
        }
        if (starGlob == kNoMatch) return false;
        starName += CharLength(name, starName);
        n = starName;
        g = starGlob;
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

}  // namespace verbalint::cli
