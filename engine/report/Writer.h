// One interface for every output of a check: verbalint-scan's text, JSON,
// counts and file names, and the reports that the command line and the
// windows write alike. A writer is told when the run begins, when each
// input begins, of each finding, when the input ends and when the run
// ends. Inputs are written side by side, one writer per thread, each into
// its input's own output; what a writer counts over its inputs is added to
// the run's totals, which the writer of the run's end is then given.
#pragma once

#include "CheckOptions.h"
#include "DecodeReport.h"
#include "Knowledge.h"
#include "Report.h"
#include "ScanResult.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace verbalint::report {

// Where text goes piece by piece; a piece is valid only during the call. A
// result of a very long line is written in pieces straight to the output
// instead of being put together in memory first.
class TextOut {
public:
    virtual void Put(std::string_view text) = 0;

protected:
    ~TextOut() = default;
};

// One input's output on its way to where the run writes it.
class InputOutput {
public:
    // What the writer appends to.
    virtual std::string& text() = 0;
    // Hands the text on once a chunk of it has gathered. Returns false once
    // the run is cancelled.
    virtual bool Flow() = 0;
    // Writes what write puts, in pieces, in its place in the output, without
    // a copy of it in memory. Returns false once the run is cancelled.
    virtual bool WriteInTurn(const std::function<void(TextOut&)>& write) = 0;

protected:
    ~InputOutput() = default;
};

// An input as the outputs name it.
struct InputName {
    std::string path;  // as given (bytes on POSIX systems), or "(standard input)"
    bool standardInput = false;
    std::string decoded;  // path in UTF-8, decoded from the locale's code set
    // How the input was read, once it has been, when bytes did not decode.
    DecodeReport decode;
};

// What a run counted, added up from every thread's writer and check.
struct RunTotals {
    std::uint64_t filesChecked = 0;
    std::uint64_t filesWithResults = 0;
    std::uint64_t results = 0;
    std::uint64_t hinted = 0;        // results written that carry a hint
    std::uint64_t hiddenHinted = 0;  // hinted results left out (--hide-hinted)
    std::uint64_t errors = 0;
    std::map<std::string, std::uint64_t> perCategory;
    std::array<std::uint64_t, 3> perSeverity{};  // by Severity
    std::optional<Severity> failOn;              // --fail-on, for the summary
    std::uint64_t failing = 0;  // results that decide the exit status under --fail-on
    std::uint64_t units = 0;    // text units checked: lines, paragraphs, cells...
    bool unitsCounted = true;   // false where the checks did not count units
    std::uint64_t images = 0;             // pictures read for their text
    std::uint64_t imagesWithoutText = 0;  // of them, those with none found
    bool countImages = false;             // the summary counts them (pictures read, or --images)
    Tally report;               // what a report's summary shows
    // With allowed phrases: each phrase, in list order, and the occurrences
    // of words it allowed.
    std::optional<std::vector<std::pair<std::string, std::uint64_t>>> allowed;
};

// One output. A writer is used by one thread at a time.
class Writer {
public:
    virtual ~Writer() = default;

    // What comes before the first input.
    virtual void BeginRun(std::string& /*out*/) {}
    virtual void BeginInput(InputOutput& /*out*/, const InputName& /*input*/) {}
    // One finding that is to be written; returns whether the input's check
    // is to go on.
    virtual SinkAction Finding(InputOutput& out, const ScanResult& result, const std::optional<Hint>& hint) = 0;
    // The input is done: checked when it was read to the end (or as far as
    // was needed), with results findings written.
    virtual void EndInput(InputOutput& /*out*/, const InputName& /*input*/, bool /*checked*/,
                          std::uint64_t /*results*/)
    {
    }
    // Adds what the writer counted over its inputs to the run's totals.
    virtual void AddTo(RunTotals& /*totals*/) const {}
    // What comes after the last input, from the whole run's totals.
    virtual void EndRun(std::string& /*out*/, const RunTotals& /*totals*/) {}
};

// A report written to a file, told by the file's extension.
struct ReportFormat {
    std::string_view name;                     // "html", "csv"
    std::span<const std::string_view> extensions;  // without the dot; the first is added to a bare name
    std::string_view filter;                   // the save dialog's filter, "网页报告 (*.html)"
    std::string_view pattern;                  // its pattern, "*.html;*.htm"
    // A writer of the report, one per thread.
    std::unique_ptr<Writer> (*make)(const Metadata& metadata);
};

// Every report format, in the order a save dialog offers them.
std::span<const ReportFormat> ReportFormats();

// The format a report's file name asks for by its extension, in any case;
// null for any other name.
const ReportFormat* ReportFormatFor(std::string_view path);

// The extensions of every format, for a message: ".html, .htm or .csv".
std::string ReportExtensionsText();

}  // namespace verbalint::report
