// UTF-8 helpers shared by the decoders and the scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace verbalint {

inline constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when the bytes at p
// do not begin one. When 0 is returned, *subpart receives the length of the
// maximal subpart there: the bytes that one U+FFFD stands for.
std::size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end, std::size_t* subpart);

// Appends the UTF-8 form of a code point; one that is no scalar value (a
// surrogate, or above U+10FFFF) becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Appends bytes to out with each maximal ill-formed subpart replaced by one
// U+FFFD, as Unicode recommends.
void AppendSanitizedUtf8(std::string& out, std::string_view bytes);

// Writes the same into [out, ...) and returns the end of what was written. The
// destination must have room for 3 bytes per input byte, or for
// SanitizedUtf8Size of them.
char* CopySanitizedUtf8(char* out, const char* begin, const char* end);

// The size of [begin, end) once mended so.
std::size_t SanitizedUtf8Size(const char* begin, const char* end);

// The start of the first ill-formed subpart in [begin, end), or end when
// the bytes are well-formed. Quick on what Chinese text is made of, ASCII
// and characters of three bytes.
const char* FindIllFormedUtf8(const char* begin, const char* end);

// The number of characters of well-formed UTF-8 in [p, end): the bytes that
// are not continuation bytes.
std::uint64_t CountUtf8Chars(const char* p, const char* end);

}  // namespace verbalint
