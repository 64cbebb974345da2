// How variant matching sees a character: the one character it folds to
// (width and compatibility forms to the plain form, letters to lower case,
// traditional characters to simplified), and whether it carries no text, so
// that a word may be matched across it (spaces, punctuation other than a
// sentence end or a clause break such as ，、：, symbols, zero-width and other
// ignorable characters, emoji).
//
// The table behind it is generated when the program is built, from the
// Unicode Character Database, by fold/make_fold_table.py.
#pragma once

#include <cstdint>

namespace verbalint {

namespace fold_detail {
inline constexpr unsigned kBlockShift = 7;
extern const std::uint16_t kBlockOf[0x110000 >> kBlockShift];
extern const std::uint32_t kValues[];
inline constexpr std::uint32_t kNoText = 1;

inline std::uint32_t Value(char32_t cp)
{
    if (cp >= 0x110000) return 0;
    return kValues[(std::uint32_t{kBlockOf[cp >> kBlockShift]} << kBlockShift) | (cp & ((1u << kBlockShift) - 1))];
}

// The character cp folds to, from its Value.
inline char32_t Folded(char32_t cp, std::uint32_t value)
{
    const std::int32_t delta = static_cast<std::int32_t>(value) >> 8;
    return static_cast<char32_t>(static_cast<std::int32_t>(cp) + delta);
}
}  // namespace fold_detail

// The character cp folds to; cp itself for most.
inline char32_t FoldChar(char32_t cp)
{
    return fold_detail::Folded(cp, fold_detail::Value(cp));
}

// True when cp carries no text and may lie inside a word written as a
// variant. Never a line break, a sentence end or a clause break.
inline bool CarriesNoText(char32_t cp)
{
    return (fold_detail::Value(cp) & fold_detail::kNoText) != 0;
}

}  // namespace verbalint
