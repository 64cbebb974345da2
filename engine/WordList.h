// The built-in list of restricted advertising words and the helper that takes
// an entry apart. It needs nothing but the standard library, so that the
// window, the command line and the tests share one definition.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint {

inline constexpr std::size_t kBuiltInEntryCount = 312;

// The entries, each "word=category" in UTF-8, in the order results are
// reported for one line.
const std::vector<std::string>& BuiltInEntries();

// The same entries as one text, one entry per line, each line ended by LF.
// This is what the window keeps in its hidden list box.
std::string BuiltInListText();

// Splits text at every occurrence of delimiter. An empty text gives no pieces
// at all; otherwise there is one piece more than there are delimiters, so
// "a==b" gives "a", "" and "b". A delimiter of several characters is removed
// whole. An empty delimiter does not split.
std::vector<std::string> SplitByDelimiter(std::string_view text, std::string_view delimiter);

// The word of an entry: the text before its first "=", or the whole entry when
// it has none. An empty entry has no word and yields an empty view.
std::string_view WordOfEntry(std::string_view entry);

// Splits a block of text into lines at CR LF, CR or LF. A break at the very end
// adds no empty line after it, and an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace verbalint
