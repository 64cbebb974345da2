// verbalint-scan's outputs: each is a writer (Writer.h), one per worker,
// chosen by its option from one table; a report's writer comes from the
// reports' own table, by its file's extension.
#pragma once

#include "CheckOptions.h"
#include "Format.h"
#include "Knowledge.h"
#include "OrderedOutput.h"
#include "Report.h"
#include "Writer.h"
#include "ScanResult.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace verbalint::cli {

// Quiet writes nothing: the exit status alone tells what was found.
enum class Mode { Results, Json, Count, FilesWithMatches, Report, Quiet };

struct Settings {
    Mode mode = Mode::Results;
    bool prefixed = false;
    bool nullAfterName = false;  // -Z: a NUL after each name, written as it is
    bool lineNumbers = false;
    bool explain = false;     // advice lines under each result
    bool hideHinted = false;  // leave out results that carry a hint
    // --fail-on: only results of this severity or a graver one, without a
    // hint, decide the exit status.
    std::optional<Severity> failOn;
    Colours colours;
    const report::ReportFormat* report = nullptr;  // for Mode::Report
    report::Metadata metadata;                     // what the report says of itself
    // With allowed phrases: what each allowed, added to by every worker.
    std::vector<std::atomic<std::uint64_t>>* allowedCounts = nullptr;
    std::vector<std::string> readers;  // CheckOptions::readers
};

// An input as the output names it.
using PrintedFile = report::InputName;

// True when the mode shows hints or has them decide what is shown.
inline bool NeedsHints(const Settings& settings)
{
    return settings.mode == Mode::Json || settings.mode == Mode::Report || settings.explain || settings.hideHinted ||
           settings.failOn.has_value();
}

// True when the mode takes a very long line as a head read again from the
// file (ScanResult::head) and the rest, never held whole: the text output
// writes the line as it is, and -c and -l need none of it. Hints and
// colours look at the words in the line, so they get it whole.
inline bool TakesLineHeads(const Settings& settings)
{
    if (NeedsHints(settings)) return false;
    return settings.mode == Mode::Count || settings.mode == Mode::FilesWithMatches || settings.mode == Mode::Quiet ||
           (settings.mode == Mode::Results && !settings.colours.on);
}

struct Options;

// The output the options ask for.
Mode ModeFor(const Options& options);

// A writer for settings' mode, for one worker or for the run's beginning
// and end; catalogue is the checked list's, which results index.
std::unique_ptr<report::Writer> MakeWriter(const Settings& settings, const Catalogue& catalogue);

}  // namespace verbalint::cli
