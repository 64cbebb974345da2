// How verbalint-scan writes a result, a file name and the JSON records.
#pragma once

#include "Catalogue.h"
#include "Knowledge.h"
#include "Report.h"
#include "Writer.h"
#include "ScanResult.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint::cli {

// A file name as it appears in front of a result, in -c and -l output and in
// messages. A name holding a control character (a line break, say), or one
// that starts with a double quote, is written in double quotes with C escapes
// (\n, \t, \\, \", \xHH...), so that it can never pass for another name or
// end a line; any other name is written as it is.
std::string ShownName(std::string_view name);

// The escape sequences of grep's default colours.
struct Colours {
    bool on = false;
    std::string_view fileName() const { return on ? "\x1b[35m\x1b[K" : ""; }
    std::string_view lineNumber() const { return on ? "\x1b[32m\x1b[K" : ""; }
    std::string_view separator() const { return on ? "\x1b[36m\x1b[K" : ""; }
    std::string_view match() const { return on ? "\x1b[01;31m\x1b[K" : ""; }
    std::string_view end() const { return on ? "\x1b[m\x1b[K" : ""; }
};

// Where a result's text goes, piece by piece (a very long line's result is
// written in pieces straight to the output).
using TextOut = report::TextOut;

// The text line for one result, with its line break: the prefix made by
// AppendPrefix, the line number and ":" when asked for, then the result line.
// Without colours the result line is exactly AppendResultLine's.
void WriteTextResult(TextOut& out, std::string_view prefix, const ScanResult& result, bool lineNumber,
                     const Colours& colours);
void AppendTextResult(std::string& out, std::string_view prefix, const ScanResult& result, bool lineNumber,
                      const Colours& colours);

// Writes the lines --explain writes under a result, each indented and ended
// by a line break: 依据 (basis and penalty), 风险 (severity), 建议
// (suggestion, and when the word is allowed) and, with a hint, 提示. It
// keeps each entry's lines once made, as they repeat in every result of the
// entry; one writer per thread.
class Explanations {
public:
    void Append(std::string& out, const ScanResult& result, const std::optional<Hint>& hint);

private:
    // By entry index: the entry they were made for (and its row, when the
    // result had one), and its lines.
    struct Known {
        std::string entry;
        const CatalogueEntry* row = nullptr;
        std::string text;
    };
    std::vector<Known> known_;
};

// "name:" as it starts each result of a file when several are checked,
// coloured as grep colours it; with nullAfterName, "name" and a NUL, which
// no name can hold, as grep -Z writes it.
std::string MakePrefix(std::string_view shownName, const Colours& colours, bool nullAfterName = false);

// Appends text as a JSON string, quotes included, exactly as the JSON library
// writes it: quotes, backslashes and control characters escaped, and U+FFFD
// for what is not valid UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

// The JSON text of a file name: "path" and, when the name is not valid UTF-8,
// "path_bytes" too.
struct JsonName {
    std::string fields;  // "\"path\":...[,\"path_bytes\":[...]]"
    // What every result record of the file starts with, up to the value of
    // its line number.
    std::string recordStart;
};
JsonName MakeJsonName(std::string_view name);
// The same where the name was decoded from the locale's code set: "path" is
// decoded (U+FFFD for what is still not UTF-8), and "path_bytes" is there
// whenever name itself is not valid UTF-8.
JsonName MakeJsonName(std::string_view name, std::string_view decoded);

// Writes JSON Lines records for results. It keeps the JSON text of each
// entry's fields once made, as they repeat in every result of the entry; one
// writer per thread.
class JsonResults {
public:
    // One record for a result, with its line break; "hint" is null without one.
    void Append(std::string& out, const JsonName& name, const ScanResult& result, const std::optional<Hint>& hint);
    void Write(TextOut& out, const JsonName& name, const ScanResult& result, const std::optional<Hint>& hint);

private:
    void AppendHead(std::string& head, const JsonName& name, const ScanResult& result,
                    const std::optional<Hint>& hint);

    // By entry index, empty until used: the entry's fields, and the same
    // with the end of a record without a hint up to its line's text.
    struct EntryFields {
        std::string fields;
        std::string unhinted;
    };
    std::vector<EntryFields> entryFields_;
    std::string head_;                      // reused by Write
};

// What a run counted.
using Totals = report::RunTotals;

// The closing JSON Lines record, with its line break.
std::string MakeJsonSummary(const Totals& totals);

// The whole advice table as JSON Lines: one "category" record per category,
// then one "entry" record per entry of the built-in list, in list order.
std::string MakeJsonList();
// The same for the entries of a check (in its order, with the lists they
// come from): the categories of the supplement and of each platform list
// among them follow the built-in ones, and an entry of a list has a "list"
// field.
std::string MakeJsonList(const Catalogue& catalogue);
// The entries of a check as list lines: built-in and supplement ones as
// word=category, a user's own with =risk=suggestion where its line gave them.
std::string MakeListLines(const Catalogue& catalogue);

}  // namespace verbalint::cli
