// Searching one piece of input: whole lines, from a line start to just after
// a break or to the end of the input. Finds the lines that hold words, which
// entries they yield, their line numbers within the piece, where they start
// in the input, and the columns of every occurrence.
//
// Touches nothing but the PieceHits it fills, so that two pieces can be
// searched on two threads at once.
#pragma once

#include "ByteBuffer.h"
#include "CompiledCheck.h"
#include "WordMatcher.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace verbalint {

class Decoder;

struct PieceHits {
    struct Line {
        std::size_t begin = 0;  // offsets into text
        std::size_t end = 0;
        std::uint64_t inputBegin = 0;    // offset of its first byte in the piece's input
        std::uint64_t breaksBefore = 0;  // breaks that begin in the piece before it
        std::uint32_t firstMatch = 0;    // its matches' columns, by word and then column
        std::uint32_t matchCount = 0;
        std::uint32_t firstHit = 0;  // its entries, ascending
        std::uint32_t hitCount = 0;
        bool wellFormed = true;  // false: shown mended
        // matchBytes holds where its matches start in the line as it is
        // shown: a well-formed line whose bytes are all held, and of fewer
        // than 2^32 of them.
        bool bytesKnown = false;
        // Of the piece's first line: its first bytes, before the piece's
        // text, not held (PieceInput::headBytes).
        std::uint64_t headBytes = 0;
    };

    const char* text = nullptr;  // the text searched: the input, or its decoding
    std::size_t textLen = 0;
    std::vector<Line> lines;
    std::vector<std::uint32_t> hits;
    std::vector<std::uint32_t> matchWords;    // per match of a line, by word and then column
    std::vector<std::uint32_t> matchColumns;  // the same matches' columns, from 1
    // The same matches' byte offsets in their line, where the line's
    // bytesKnown (else anything).
    std::vector<std::uint32_t> matchBytes;
    // With variants: the same matches' lengths in characters as written, and
    // whether each is a variant.
    std::vector<std::uint32_t> matchLengths;
    std::vector<std::uint8_t> matchVariants;
    std::uint64_t breaks = 0;                 // breaks that begin in the piece
    // Per allowed phrase: the occurrences of entries' words in the piece that
    // did not count because they lie inside one of its occurrences, once for
    // each entry of the word. Empty when no phrase is allowed.
    std::vector<std::uint64_t> allowed;

    // Scratch, kept for its memory.
    ByteBuffer decoded;
    std::vector<WordMatcher::Match> matches;
    std::vector<std::uint64_t> sortKeys;
    std::vector<std::uint8_t> counted;  // per match of a line: not allowed away
    struct Span {
        std::size_t begin, end;
        std::uint32_t phrase;
    };
    std::vector<Span> phraseSpans;
    struct Occurrence {
        std::uint32_t word;
        std::uint32_t column;
        std::uint32_t length;
        bool variant;
        std::uint32_t byte;  // where it starts in its line
    };
    std::vector<Occurrence> occurrences;
};

struct PieceInput {
    const char* data = nullptr;
    std::size_t size = 0;
    bool afterCr = false;  // the byte before the piece is a CR
    // Matches already found in the piece's first line as it was read, each
    // before searchedFrom; the search goes on from there.
    const std::vector<WordMatcher::Match>* found = nullptr;
    std::size_t searchedFrom = 0;
    // Input searched as read: the first bytes of the first line, up to a
    // character's start, already known to be well-formed.
    std::size_t wellFormedPrefix = 0;
    // Input searched as read: its first bytes known to hold no line break,
    // which then need no second look when a line there is reported.
    std::size_t breakFree = 0;
    // The decoded start of the piece's first line, whose input came before
    // data; the buffer is taken over by the search.
    ByteBuffer* decodedStart = nullptr;
    std::size_t decodedStartLen = 0;
    std::uint64_t decodedStartInput = 0;  // the input bytes it was decoded from
    // Input searched as read, without variants or allowed phrases: the first
    // line began headBytes before data, and those bytes, let go of, are
    // well-formed, hold no break and make headChars characters. Its words
    // there are in headKeys, each as word << 32 | column.
    std::uint64_t headBytes = 0;
    std::uint64_t headChars = 0;
    const std::vector<std::uint64_t>* headKeys = nullptr;
    // False: the piece's breaks are not counted, where that can be left out
    // (text searched as read), and its lines' breaksBefore and its breaks
    // are 0.
    bool countBreaks = true;
};

// Searches piece, decoding it first with decoder when one is given. kPadding
// bytes after the piece must be readable.
void SearchPiece(const CompiledCheck& check, const PieceInput& piece, Decoder* decoder, PieceHits& out);

// Where the matches of a line still being read, [0, len) so far, can be
// taken up to: a word starting later could still run past what has been
// read.
std::size_t SafeLineEnd(const CompiledCheck& check, std::size_t len);

// Appends the matches that start in [from, to) of a line of which [0, len)
// has been read, to <= SafeLineEnd(check, len). Reads no further than a word
// starting before `to` can reach, and kPadding bytes after that.
void SearchLineRange(const CompiledCheck& check, const char* line, std::size_t len, std::size_t from, std::size_t to,
                     std::vector<WordMatcher::Match>& found, std::vector<WordMatcher::Match>& scratch);

// Appends the matches that start in [from, safe) of a line that is still
// being read, [0, len) so far, and returns the new from: safe is where a word
// starting later could still run past what has been read.
std::size_t SearchLineSoFar(const CompiledCheck& check, const char* line, std::size_t len, std::size_t from,
                            std::vector<WordMatcher::Match>& found, std::vector<WordMatcher::Match>& scratch);

}  // namespace verbalint
