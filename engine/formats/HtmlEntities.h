// HTML's named character references, generated at build time by
// make_html_entities.py.
#pragma once

#include <cstddef>
#include <string_view>

namespace verbalint::formats {

struct HtmlEntity {
    std::string_view name;  // as matched after "&", with its ";" if it has one
    std::string_view text;  // UTF-8, one or two code points
};

inline constexpr std::size_t kLongestHtmlEntityName = 32;

// Sorted by name in byte order.
extern const HtmlEntity kHtmlEntities[];
extern const std::size_t kHtmlEntityCount;

}  // namespace verbalint::formats
