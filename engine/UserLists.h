// A user's own lists: words to check besides the built-in ones ("word=category"
// a line, as in the built-in list) and phrases inside which a word does not
// count (one a line). Both the command line and the windows read them here,
// so a list means the same wherever it is used.
//
// In either list a line whose first character other than blanks is "#" is a
// comment, and blank lines are skipped. Blanks (spaces and tabs) at either
// end of a line, and around the "=" of an entry, are not part of the word.
#pragma once

#include "Catalogue.h"
#include "CheckSetup.h"
#include "DecodeReport.h"
#include "OwnMessages.h"
#include "Supplement.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace verbalint {

// The longest word or phrase a list may hold, in characters.
inline constexpr std::size_t kMaxListWordChars = 64;

// Something wrong, or worth knowing, about one line of a list.
struct ListProblem {
    std::string list;        // the list's name, as given (a file name, say)
    std::uint64_t line = 0;  // from 1
    OwnMessage what = OwnMessage::ListNoEquals;
    // What fills its places; an empty list name there is the built-in list.
    std::vector<std::string> details;

    // What is wrong, in language (in English starting in lower case).
    std::string What(Language language) const;
    // With the list and the line: "list:line: what" in English.
    std::string Text(Language language) const;
};

// Reads a list file as UTF-8 text. A byte-order mark names the encoding
// (and is dropped); otherwise the file is in codePage, or, when that is
// empty, in what its bytes show as a checked file's do (UTF-16 by its NUL
// bytes, UTF-8 when valid, else the system's code page or GB18030). Bytes of UTF-8 text are kept as they are, so that bad ones can be
// told by line. Throws ScanError when the file cannot be opened or read, is
// larger than kMaxListFileBytes, or codePage is unknown.
// When report is set, it is filled with the encoding used and the count of
// bytes that did not decode.
std::string ReadListFile(const std::string& path, const std::string& codePage = {},
                         DecodeReport* report = nullptr);
inline constexpr std::uint64_t kMaxListFileBytes = std::uint64_t{16} << 20;

// Builds the entries and allowed phrases of a check from the built-in list
// and any number of the user's lists, in the order they are added.
class ListSetup {
public:
    // builtIn: start from the built-in list.
    explicit ListSetup(bool builtIn = true);
    // Starts from entries instead (a window's own copy of the built-in list).
    explicit ListSetup(std::vector<std::string> entries);

    // Adds the entries of a words list's text (UTF-8), named name. A line
    // is word=category, optionally followed by =risk (严重, 高 or 中) and
    // =suggestion, each part optional ("词==高=" gives a risk and no
    // category); what it gives goes into the entry's catalogue row. A bad
    // line (no "=", an empty word, a word longer than kMaxListWordChars, an
    // unknown risk, bad UTF-8) is an error and is left out. A word that an earlier entry
    // already has gets a warning; an entry that repeats an earlier one whole
    // is left out, one with another category is kept.
    void AddWords(std::string_view text, const std::string& name);

    // Adds the supplement list (Supplement.h) after what is there so far,
    // with its phrases that make an occurrence harmless. A word that an
    // earlier entry has is left out. Adding it twice adds it once.
    void AddSupplement();

    // Adds a platform's list (Supplement.h) in the same way, its entries
    // named by the platform's id as their list. Adding one twice adds it once.
    void AddPlatform(const PlatformList& platform);

    // Adds the phrases of an allowed list's text (UTF-8), named name. A
    // phrase longer than kMaxListWordChars, or with bad UTF-8, is an error
    // and is left out; a repeated one is taken once.
    void AddAllowed(std::string_view text, const std::string& name);

    const std::vector<ListProblem>& errors() const { return errors_; }
    const std::vector<ListProblem>& warnings() const { return warnings_; }

    // The setup so far, for inputs in codePage (empty: the system's), with
    // the catalogue of its entries.
    CheckSetup Setup(std::string codePage = {}) const;
    // How many entries and allowed phrases it holds, without a copy of it.
    std::size_t entryCount() const { return setup_.entries.size(); }
    std::size_t allowedCount() const { return setup_.allowed.size(); }

private:
    // Appends entries of a built-in list named name, leaving out any whose
    // word an earlier entry has.
    void AddListed(const std::vector<std::string>& entries, std::string_view name);

    Catalogue& Writable();

    CheckSetup setup_;
    std::shared_ptr<const Catalogue> catalogue_;  // of setup_'s entries
    bool anyList_ = false;
    bool supplement_ = false;
    std::vector<std::string> platforms_;  // the ids added
    std::unordered_map<std::string, std::size_t> firstOfWord_;  // a word's first entry
    std::unordered_map<std::string, std::size_t> entries_;      // an entry's place
    std::unordered_set<std::string> allowed_;                   // the phrases taken
    std::vector<ListProblem> errors_;
    std::vector<ListProblem> warnings_;
};

// One line of a list, without its blanks at either end; empty for a blank
// line or a comment.
std::string_view ListLineText(std::string_view line);

}  // namespace verbalint
