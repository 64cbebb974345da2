// Case folding for the names markup uses (tags, part names, content types,
// charset labels, file extensions): they compare without regard to ASCII
// case, whatever other characters the document holds.
#pragma once

#include <string>
#include <string_view>

namespace verbalint::formats {

inline char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

}  // namespace verbalint::formats
