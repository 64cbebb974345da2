// Text at the border with Windows: the engine and the programs hold UTF-8,
// the system's wide calls take and give UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace verbalint::win32 {

// UTF-8 to UTF-16. Ill-formed bytes become U+FFFD.
std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// The system's text for an error code (GetLastError), in UTF-8, without the
// line break the system ends it with.
std::string SystemErrorText(unsigned long code);

}  // namespace verbalint::win32
