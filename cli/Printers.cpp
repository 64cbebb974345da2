#include "Printers.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace verbalint::cli {
namespace {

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
class LinesPrinter final : public Printer {
public:
    explicit LinesPrinter(const Settings& settings)
        : settings_(settings)
    {
    }

    void Begin(FileOutput&, const PrintedFile& file) override
    {
        prefix_ = settings_.prefixed ? Prefix(settings_, file) : "";
    }

    SinkAction Matched(FileOutput& out, const ScanResult& result, const std::optional<Hint>& hint) override
    {
        if (result.head != nullptr || result.line.size() >= kDirectLine) {
            return GoOnIf(out.WriteInTurn([&](TextOut& text) {
                WriteTextResult(text, prefix_, result, settings_.lineNumbers, settings_.colours);
                if (settings_.explain) {
                    std::string explanation;
                    AppendExplanation(explanation, result, hint);
                    text.Put(explanation);
                }
            }));
        }
        AppendTextResult(out.text(), prefix_, result, settings_.lineNumbers, settings_.colours);
        if (settings_.explain) AppendExplanation(out.text(), result, hint);
        return GoOnIf(out.Flow());
    }

private:
    const Settings& settings_;
    std::string prefix_;
};

// -c: the number of results of each file.
class CountPrinter final : public Printer {
public:
    explicit CountPrinter(const Settings& settings)
        : settings_(settings)
    {
    }

    SinkAction Matched(FileOutput&, const ScanResult&, const std::optional<Hint>&) override
    {
        return SinkAction::Continue;
    }

    void Finish(FileOutput& out, const PrintedFile& file, bool checked, std::uint64_t results) override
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
class FilesWithMatchesPrinter final : public Printer {
public:
    explicit FilesWithMatchesPrinter(const Settings& settings)
        : settings_(settings)
    {
    }

    SinkAction Matched(FileOutput&, const ScanResult&, const std::optional<Hint>&) override
    {
        return SinkAction::Stop;  // one result is enough
    }

    void Finish(FileOutput& out, const PrintedFile& file, bool, std::uint64_t results) override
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
class QuietPrinter final : public Printer {
public:
    SinkAction Matched(FileOutput&, const ScanResult&, const std::optional<Hint>&) override
    {
        return SinkAction::Continue;
    }
};

// --json: one record per result; the run's summary counts results per
// category from what each worker counted per entry.
class JsonPrinter final : public Printer {
public:
    explicit JsonPrinter(const Catalogue& catalogue)
        : catalogue_(catalogue)
        , perEntry_(catalogue.size(), 0)
    {
    }

    void Begin(FileOutput&, const PrintedFile& file) override
    {
        name_ = file.standardInput ? MakeJsonName("-") : MakeJsonName(file.path, file.decoded);
    }

    SinkAction Matched(FileOutput& out, const ScanResult& result, const std::optional<Hint>& hint) override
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
    void Finish(FileOutput& out, const PrintedFile& file, bool, std::uint64_t) override
    {
        if (file.decode.undecodableBytes == 0) return;
        std::string& text = out.text();
        text += "{\"type\":\"file\",";
        text += name_.fields;
        text += ",\"encoding\":";
        AppendJsonString(text, file.decode.encoding);
        text += ",\"undecodable_bytes\":" + std::to_string(file.decode.undecodableBytes) + "}\n";
    }

    void AddTo(Totals& totals) const override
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

// --report: a table row per result, a file's table once it has one; the
// summary counts as the rows go.
class ReportPrinter final : public Printer {
public:
    explicit ReportPrinter(const Settings& settings)
        : rows_(settings.reportFormat)
    {
    }

    void Begin(FileOutput&, const PrintedFile& file) override
    {
        path_ = file.path;
        began_ = false;
    }

    SinkAction Matched(FileOutput& out, const ScanResult& result, const std::optional<Hint>& hint) override
    {
        if (!began_) {
            rows_.BeginFile(out.text(), path_);
            began_ = true;
        }
        // Where a person finds the line: its number, or its place in a
        // document and its line there when it is not the first.
        location_ = ResultPlace(result.location, result.lineNumber);
        tally_.Count(result, hint.has_value());
        rows_.Add(out.text(), path_, location_, result, hint ? std::string_view(hint->reason) : std::string_view());
        return GoOnIf(out.Flow());
    }

    void Finish(FileOutput& out, const PrintedFile&, bool, std::uint64_t results) override
    {
        if (began_) rows_.EndFile(out.text());
        tally_.FileDone(path_, results);
    }

    void AddTo(Totals& totals) const override { totals.report.Add(tally_); }

private:
    report::Rows rows_;
    report::Tally tally_;
    std::string path_;
    std::string location_;
    bool began_ = false;
};

}  // namespace

std::unique_ptr<Printer> MakePrinter(const Settings& settings, const Catalogue& catalogue)
{
    switch (settings.mode) {
    case Mode::Json: return std::make_unique<JsonPrinter>(catalogue);
    case Mode::Count: return std::make_unique<CountPrinter>(settings);
    case Mode::FilesWithMatches: return std::make_unique<FilesWithMatchesPrinter>(settings);
    case Mode::Report: return std::make_unique<ReportPrinter>(settings);
    case Mode::Quiet: return std::make_unique<QuietPrinter>();
    case Mode::Results: break;
    }
    return std::make_unique<LinesPrinter>(settings);
}

}  // namespace verbalint::cli
