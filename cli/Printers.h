// How each output mode of verbalint-scan writes a file's results: one
// printer per mode, told when a file begins, of each result, and when the
// file is finished.
#pragma once

#include "CheckOptions.h"
#include "Format.h"
#include "Knowledge.h"
#include "OrderedOutput.h"
#include "Report.h"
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
    report::Format reportFormat = report::Format::Html;  // for Mode::Report
    // With allowed phrases: what each allowed, added to by every worker.
    std::vector<std::atomic<std::uint64_t>>* allowedCounts = nullptr;
};

// A file as the output names it.
struct PrintedFile {
    std::string path;  // as given, or "(standard input)"
    bool standardInput = false;
    std::string decoded;  // path in UTF-8, decoded from the locale's code set
    // How the file was read, once it has been, when bytes did not decode.
    DecodeReport decode;
};

// Writes one worker's files, one at a time. A printer is used by one thread.
class Printer {
public:
    virtual ~Printer() = default;

    virtual void Begin(FileOutput& /*out*/, const PrintedFile& /*file*/) {}

    // One result that is to be shown; returns whether the file's check is to
    // go on.
    virtual SinkAction Matched(FileOutput& out, const ScanResult& result, const std::optional<Hint>& hint) = 0;

    // The file is done: checked when it was read to the end (or as far as
    // was needed), with results results shown.
    virtual void Finish(FileOutput& /*out*/, const PrintedFile& /*file*/, bool /*checked*/,
                        std::uint64_t /*results*/)
    {
    }

    // Adds what the printer counted over its files to the run's totals.
    virtual void AddTo(Totals& /*totals*/) const {}

    // True when the mode shows hints or has them decide what is shown.
    static bool NeedsHints(const Settings& settings)
    {
        return settings.mode == Mode::Json || settings.mode == Mode::Report || settings.explain ||
               settings.hideHinted || settings.failOn.has_value();
    }

    // True when the mode takes a very long line as a head read again from
    // the file (ScanResult::head) and the rest, never held whole: the text
    // output writes the line as it is, and -c and -l need none of it. Hints
    // and colours look at the words in the line, so they get it whole.
    static bool TakesLineHeads(const Settings& settings)
    {
        if (NeedsHints(settings)) return false;
        return settings.mode == Mode::Count || settings.mode == Mode::FilesWithMatches || settings.mode == Mode::Quiet ||
               (settings.mode == Mode::Results && !settings.colours.on);
    }
};

// A printer for settings' mode, for one worker; entries are the checked
// list's, which results index.
std::unique_ptr<Printer> MakePrinter(const Settings& settings, const Catalogue& catalogue);

}  // namespace verbalint::cli
