/*
 * Cuts text at a delimiter, at the first "=" of an entry, or at line breaks. The functions share
 * no state; the two splitters return copies, while WordOfEntry returns a view that lives only as
 * long as its argument's text.
 */
#include "WordList.h"

namespace verbalint {

std::vector<std::string> SplitByDelimiter(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t hit = text.find(delimiter); hit != std::string_view::npos;
         hit = text.find(delimiter, start)) {
        pieces.emplace_back(text.substr(start, hit - start));
        start = hit + delimiter.size();
    }
    // Reached even when the text ends in a delimiter: "a=" split at "=" gives "a" and "".
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string_view WordOfEntry(std::string_view entry)
{
    // Piece 0 of SplitByDelimiter(entry, "="), without building the pieces.
    return entry.substr(0, entry.find('='));
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, brk - start));
        start = brk + 1;
        // CR LF is one break, but LF CR is two: "a\n\rb" gives "a", "" and "b".
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

}  // namespace verbalint
