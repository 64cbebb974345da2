// The system's texts in UTF-8, whatever code set the system writes them in.

// The text for an error number; in English where it cannot be converted.
#pragma once

#include <string>
#include <string_view>

namespace verbalint {

std::string SystemErrorText(int err);

// Text the C library or the system wrote in the code set it answers in (the
// locale's on POSIX, the ANSI code page on Windows), such as an exception's
// message, in UTF-8. Text that is valid UTF-8 already is kept as it is; text
// that cannot be converted is mended, with U+FFFD for what is ill-formed.
std::string SystemTextToUtf8(std::string_view text);

}  // namespace verbalint
