// Where the characters of a line stand, found by their index: every output
// that turns a result's columns into bytes of its line, or into the UTF-16
// units the window toolkits count, walks the line through this.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace verbalint {

struct ScanResult;

// Finds the byte offsets of characters of a line by their index from 0 (a
// result's column less one), for indexes that never go backwards. The line
// is well-formed UTF-8, as every line the engine hands out is, so a byte
// starts a character unless it is 10xxxxxx: where the processor allows,
// those are counted sixty-four bytes at a time, then sixteen, and the block
// that holds the character is looked through by its mask of starts.
class ColumnSeeker {
public:
    explicit ColumnSeeker(std::string_view line)
        : line_(line)
    {
    }

    // The offset of the character with index from 0, or the line's size.
    // An index before the last one asked for walks from the start again.
    std::size_t ByteOf(std::size_t index);

private:
    std::string_view line_;
    std::size_t at_ = 0;      // at or before the next character asked for
    std::size_t passed_ = 0;  // characters that start before at_, once ByteOf returns
};

// The bytes of its line that each occurrence of a result takes as it is
// written there, [begin, end), in the order of its columns: the word's
// length, or with variant matching the occurrence's own.
std::vector<std::pair<std::size_t, std::size_t>> OccurrenceBytes(const ScanResult& result);

// The UTF-16 units of well-formed UTF-8 text: one per character, two for
// one beyond the Basic Multilingual Plane.
std::size_t Utf16Units(std::string_view text);

}  // namespace verbalint
