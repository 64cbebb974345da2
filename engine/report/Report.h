// What the reports of a check share: the tally their summary is made from,
// what they say of themselves and how their cells are escaped. The reports
// themselves (an HTML page, a CSV table) are writers (Writer.h), written as
// the results come, a file at a time, so that a report of any size is never
// held in memory. No window toolkit: the command line and both windows
// write the same reports through them.
#pragma once

#include "Catalogue.h"
#include "Knowledge.h"
#include "ScanResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint::report {

// What the summary counts, gathered per thread and added up at the end.
class Tally {
public:
    // One result; hinted when it has a hint. Its row (ScanResult::row) must
    // outlive the tally.
    void Count(const ScanResult& result, bool hinted);
    // A file's results are done; files without results are not listed.
    void FileDone(std::string_view path, std::uint64_t results);
    void Add(const Tally& other);

    std::uint64_t results() const { return results_; }

    std::uint64_t hinted() const { return hinted_; }
    // By entry index: how many results, and the entry's row where any.
    std::span<const std::uint64_t> perEntry() const { return perEntry_; }
    const CatalogueEntry& entry(std::size_t index) const { return entries_[index]; }
    // Each file with results and how many, in the order tallied.
    const std::vector<std::pair<std::string, std::uint64_t>>& files() const { return files_; }

private:
    std::vector<std::uint64_t> perEntry_;  // by entry index
    std::vector<CatalogueEntry> entries_;  // the row of each index counted
    std::uint64_t results_ = 0;
    std::uint64_t hinted_ = 0;
    std::vector<std::pair<std::string, std::uint64_t>> files_;
};

// What a report says of itself, in UTF-8: for whom, when, by which program,
// and with which settings and lists. Empty fields are left out.
struct Metadata {
    std::string title;    // a client's or a project's name, say
    std::string made;     // when, as people read it: "2027-01-02 08:15:40 +0800"
    std::string version;  // the program and its version
    std::vector<std::pair<std::string, std::string>> settings;  // name and value, in order
    std::vector<std::string> lists;  // each list checked against, with its size
};

// The local time t as Metadata::made writes it, with its offset from UTC.
std::string LocalTimeText(std::int64_t t);

// HTML text with &, <, >, " and ' escaped; ill-formed UTF-8 is shown as
// U+FFFD, and control characters other than tab as U+FFFD too.
void AppendHtmlEscaped(std::string& out, std::string_view text);

// The same for a line from the engine, which is valid UTF-8 already.
void AppendHtmlEscapedLine(std::string& out, std::string_view line);

// One CSV cell, quoted when it holds a comma, a quote, a line break or
// blanks at its ends, and with a leading apostrophe when it starts with
// =, +, -, @, a tab or a CR, so that a spreadsheet takes it as text rather
// than a formula.
void AppendCsvCell(std::string& out, std::string_view text);
// The same for a line from the engine, which is valid UTF-8 already.
void AppendCsvLineCell(std::string& out, std::string_view line);

}  // namespace verbalint::report
