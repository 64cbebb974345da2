// Finding and counting line breaks in bytes. A break is LF, CR, or CR LF,
// which is one break; CR and LF are single bytes in every text searched here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace verbalint {

inline bool IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The first CR or LF in [p, end), or end.
const char* FindBreak(const char* p, const char* end);

// The start of the line that holds p: just after the last CR or LF in
// [begin, p), or begin.
const char* FindLineStart(const char* begin, const char* p);

// The length of [begin, begin + len) up to and including its last CR or LF,
// or 0 when there is none; the first `from` bytes are known to hold none.
std::size_t CompleteLinesLength(const char* begin, std::size_t len, std::size_t from);

// The number of breaks that begin in [p, end): each CR, and each LF that does
// not follow a CR. afterCr says whether the byte before p is a CR. The line
// that starts at a position is 1 + the breaks that begin before it.
std::uint64_t CountBreaks(const char* p, const char* end, bool afterCr);

// The number of CR and LF bytes in [p, end), each counted.
std::uint64_t CountBreakBytes(const char* p, const char* end);

// Just after the n-th break (n from 1) that begins in [p, end), CR LF taken
// whole, or end when there are fewer; afterCr as for CountBreaks.
const char* SkipBreaks(const char* p, const char* end, std::uint64_t n, bool afterCr);

}  // namespace verbalint
