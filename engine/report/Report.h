// Reports of a check for people to hand on: one self-contained HTML page,
// or a CSV table that Excel opens as it is. Written as the results come, a
// file at a time, so that a report of any size is never held in memory;
// what the summary needs is counted meanwhile. No window toolkit: the
// command line and both windows write the same reports through this.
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

enum class Format { Html, Csv };

// The format a report's file name asks for: .html or .htm, or .csv, in any
// case; nothing for any other name.
std::optional<Format> FormatFor(std::string_view path);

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

private:
    friend class Document;
    std::vector<std::uint64_t> perEntry_;  // by entry index
    std::vector<CatalogueEntry> entries_;  // the row of each index counted
    std::uint64_t results_ = 0;
    std::uint64_t hinted_ = 0;
    std::vector<std::pair<std::string, std::uint64_t>> files_;
};

// What was checked, for the summary.
struct Checked {
    std::uint64_t files = 0;
    std::uint64_t units = 0;   // lines of text files; paragraphs, cells, blocks of documents
    std::uint64_t errors = 0;  // inputs that could not be read
    bool unitsKnown = true;    // false leaves units out
};

// Writes a file's rows. One per thread: it keeps what it made of each entry.
class Rows {
public:
    explicit Rows(Format format);

    // Appends the start of a file's results (its heading and table, in HTML).
    void BeginFile(std::string& out, std::string_view path);
    // Appends one result of the file: place is where a person finds it
    // ("第 12 行", "商品!B12"...), hint the reason its use may stay, which the
    // row gives first (empty without a hint). The result's row
    // (ScanResult::row) gives its entry and advice, and must be set.
    void Add(std::string& out, std::string_view path, std::string_view place, const ScanResult& result,
             std::string_view hint);
    // Appends the end of the file's results.
    void EndFile(std::string& out);

private:
    struct Fields {
        std::string_view severity;  // its name, the row's class in HTML
        std::string html;  // the cells after the line's, escaped
        std::string csv;   // the same as CSV cells, each after a comma
    };
    const Fields& FieldsOf(const CatalogueEntry& row);

    Format format_;
    std::map<std::string, Fields, std::less<>> fields_;  // by entry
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

// The report's opening and closing text. The HTML page names each entry's
// legal basis and penalty once, in a legend after the files, rather than in
// every row; the CSV table keeps them in each row, which a spreadsheet may
// filter or sort apart from the rest, and starts with the metadata, each a
// name and a value, before a blank row and the table's head.
class Document {
public:
    explicit Document(Format format, Metadata metadata = {});

    // What comes before the first file.
    std::string Head() const;
    // What comes after the last: the summary, with a chart by category,
    // the most frequent words and the files with the most results.
    std::string Tail(const Tally& tally, const Checked& checked) const;

private:
    Format format_;
    Metadata metadata_;
};

// The local time t as Metadata::made writes it, with its offset from UTC.
std::string LocalTimeText(std::int64_t t);

// HTML text with &, <, >, " and ' escaped; ill-formed UTF-8 is shown as
// U+FFFD, and control characters other than tab as U+FFFD too.
void AppendHtmlEscaped(std::string& out, std::string_view text);

// One CSV cell, quoted when it holds a comma, a quote, a line break or
// blanks at its ends, and with a leading apostrophe when it starts with
// =, +, -, @, a tab or a CR, so that a spreadsheet takes it as text rather
// than a formula.
void AppendCsvCell(std::string& out, std::string_view text);

}  // namespace verbalint::report
