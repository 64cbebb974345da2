#include "Printers.h"

#include "Options.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace verbalint::cli {
namespace {

using report::InputOutput;
using report::RunTotals;
using report::Writer;

// A result of a line at least this long is not copied: the writer writes it
// in pieces from the engine's own line once its file's turn comes.
constexpr std::size_t kDirectLine = std::size_t{256} << 10;

SinkAction GoOnIf(bool ok)
{
    return ok ? SinkAction::Continue : SinkAction::Stop;
}

// The file's name as the text output writes it: after -Z the NUL tells where
// the name ends, whatever it holds, so it is written as it is.
std::string OutputName(const Settings& settings, const PrintedFile& file)
{
    return settings.nullAfterName ? file.decoded : ShownName(file.decoded);
}

std::string Prefix(const Settings& settings, const PrintedFile& file)
{
    return MakePrefix(OutputName(settings, file), settings.colours, settings.nullAfterName);
}

// Each result as its text line, with --explain's lines under it.
class TextWriter final : public Writer {
public:
    explicit TextWriter(const Settings& settings)
        : settings_(settings)
    {
    }

    void BeginInput(InputOutput&, const PrintedFile& file) override
    {
        prefix_ = settings_.prefixed ? Prefix(settings_, file) : "";
    }

    SinkAction Finding(InputOutput& out, const ScanResult& result, const std::optional<Hint>& hint) override
    {
        if (result.head != nullptr || result.line.size() >= kDirectLine) {
            return GoOnIf(out.WriteInTurn([&](TextOut& text) {
                WriteTextResult(text, prefix_, result, settings_.lineNumbers, settings_.colours);
                if (settings_.explain) {
                    std::string explanation;
                    explanations_.Append(explanation, result, hint);
                    text.Put(explanation);
                }
            }));
        }
        AppendTextResult(out.text(), prefix_, result, settings_.lineNumbers, settings_.colours);
        if (settings_.explain) explanations_.Append(out.text(), result, hint);
        return GoOnIf(out.Flow());
    }

private:
    const Settings& settings_;
    std::string prefix_;
    Explanations explanations_;
};

// -c: the number of results of each file.
class CountWriter final : public Writer {
public:
    explicit CountWriter(const Settings& settings)
        : settings_(settings)
    {
    }

    SinkAction Finding(InputOutput&, const ScanResult&, const std::optional<Hint>&) override
    {
        return SinkAction::Continue;
    }

    void EndInput(InputOutput& out, const PrintedFile& file, bool checked, std::uint64_t results) override
    {
        if (!checked && results == 0) return;
        if (settings_.prefixed) out.text() += Prefix(settings_, file);
        out.text() += std::to_string(results);
        out.text() += '\n';
    }

private:
    const Settings& settings_;
};

// -l: the names of the files with results.
class FilesWithMatchesWriter final : public Writer {
public:
    explicit FilesWithMatchesWriter(const Settings& settings)
        : settings_(settings)
    {
    }

    SinkAction Finding(InputOutput&, const ScanResult&, const std::optional<Hint>&) override
    {
        return SinkAction::Stop;  // one result is enough
    }

    void EndInput(InputOutput& out, const PrintedFile& file, bool, std::uint64_t results) override
    {
        if (results == 0) return;
        out.text() += settings_.colours.fileName();
        out.text() += OutputName(settings_, file);
        out.text() += settings_.colours.end();
        out.text() += settings_.nullAfterName ? '\0' : '\n';
    }

private:
    const Settings& settings_;
};

// -q: nothing at all.
class QuietWriter final : public Writer {
public:
    SinkAction Finding(InputOutput&, const ScanResult&, const std::optional<Hint>&) override
    {
        return SinkAction::Continue;
    }
};

// --json: one record per result; the run's summary counts results per
// category from what each worker counted per entry.
class JsonWriter final : public Writer {
public:
    explicit JsonWriter(const Catalogue& catalogue)
        : catalogue_(catalogue)
        , perEntry_(catalogue.size(), 0)
    {
    }

    void BeginInput(InputOutput&, const PrintedFile& file) override
    {
        name_ = file.standardInput ? MakeJsonName("-") : MakeJsonName(file.path, file.decoded);
    }

    SinkAction Finding(InputOutput& out, const ScanResult& result, const std::optional<Hint>& hint) override
    {
        ++perEntry_[result.entryIndex];
        if (result.line.size() >= kDirectLine) {
            return GoOnIf(out.WriteInTurn([&](TextOut& text) { json_.Write(text, name_, result, hint); }));
        }
        json_.Append(out.text(), name_, result, hint);
        return GoOnIf(out.Flow());
    }

    // A file with bytes that did not decode gets a record of its own after
    // its results, saying in what encoding it was read.
    void EndInput(InputOutput& out, const PrintedFile& file, bool, std::uint64_t) override
    {
        if (file.decode.undecodableBytes == 0) return;
        std::string& text = out.text();
        text += "{\"type\":\"file\",";
        text += name_.fields;
        text += ",\"encoding\":";
        AppendJsonString(text, file.decode.encoding);
        text += ",\"undecodable_bytes\":" + std::to_string(file.decode.undecodableBytes) + "}\n";
    }

    void EndRun(std::string& out, const RunTotals& totals) override { out += MakeJsonSummary(totals); }

    void AddTo(RunTotals& totals) const override
    {
        for (std::size_t i = 0; i < perEntry_.size(); ++i) {
            if (perEntry_[i] == 0) continue;
            const CatalogueEntry& row = catalogue_[i];
            totals.perCategory[std::string(row.category)] += perEntry_[i];
            totals.perSeverity[static_cast<std::size_t>(row.advice.severity)] += perEntry_[i];
        }
    }

private:
    const Catalogue& catalogue_;
    std::vector<std::uint64_t> perEntry_;  // results by entry index
    JsonResults json_;
    JsonName name_;
};

// Each output, one row, in the order in which they win when several are
// asked for: its mode, the option that asks for it, and how its writer is
// made. A report's writer is its format's, told by the report file's
// extension; the text output is what is left when nothing else is asked for.
struct WriterRow {
    Mode mode;
    bool (*asked)(const Options&);
    std::unique_ptr<Writer> (*make)(const Settings&, const Catalogue&);
};
constexpr WriterRow kWriters[] = {
    {Mode::Report, [](const Options& o) { return o.report.has_value(); },
     [](const Settings& s, const Catalogue&) { return s.report->make(s.metadata); }},
    {Mode::Quiet, [](const Options& o) { return o.quiet; },
     [](const Settings&, const Catalogue&) -> std::unique_ptr<Writer> { return std::make_unique<QuietWriter>(); }},
    {Mode::Json, [](const Options& o) { return o.json; },
     [](const Settings&, const Catalogue& c) -> std::unique_ptr<Writer> { return std::make_unique<JsonWriter>(c); }},
    {Mode::FilesWithMatches, [](const Options& o) { return o.filesWithMatches; },
     [](const Settings& s, const Catalogue&) -> std::unique_ptr<Writer> {
         return std::make_unique<FilesWithMatchesWriter>(s);
     }},
    {Mode::Count, [](const Options& o) { return o.count; },
     [](const Settings& s, const Catalogue&) -> std::unique_ptr<Writer> { return std::make_unique<CountWriter>(s); }},
    {Mode::Results, [](const Options&) { return true; },
     [](const Settings& s, const Catalogue&) -> std::unique_ptr<Writer> { return std::make_unique<TextWriter>(s); }},
};

}  // namespace

Mode ModeFor(const Options& options)
{
    for (const WriterRow& row : kWriters) {
        if (row.asked(options)) return row.mode;
    }
    return Mode::Results;
}

std::unique_ptr<Writer> MakeWriter(const Settings& settings, const Catalogue& catalogue)
{
    for (const WriterRow& row : kWriters) {
        if (row.mode == settings.mode) return row.make(settings, catalogue);
    }
    return std::make_unique<TextWriter>(settings);
}

}  // namespace verbalint::cli
