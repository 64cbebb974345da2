// The CSV report: one row per result, in UTF-8 with a byte-order mark so
// that Excel on a Chinese system opens it right, after the metadata as
// name,value rows and a blank row. Each row keeps the legal basis and
// penalty, as a spreadsheet may filter or sort the rows apart.
#include "Report.h"
#include "ReportParts.h"
#include "Writer.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace verbalint::report {
namespace {

using namespace parts;

std::string CsvCell(std::string_view text)
{
    std::string out;
    AppendCsvCell(out, text);
    return out;
}

class CsvReport final : public ReportWriter {
public:
    explicit CsvReport(const Metadata& metadata)
        : metadata_(metadata)
    {
    }

    void BeginRun(std::string& head) override
    {
        const std::vector<std::pair<std::string, std::string>> meta = MetadataRows(metadata_);
        head += "\xEF\xBB\xBF";  // so that Excel reads UTF-8
        for (const auto& [name, value] : meta) {
            AppendCsvCell(head, name);
            head += ',';
            AppendCsvCell(head, value);
            head += "\r\n";
        }
        if (!meta.empty()) head += "\r\n";
        head += kFileColumn;
        for (const std::string_view column : kColumns) {
            head += ',';
            head += column;
        }
        head += "\r\n";
    }

private:
    void BeginFile(std::string&, std::string_view path) override
    {
        path_.clear();
        AppendCsvCell(path_, path);
        path_ += ',';
    }

    void Row(std::string& out, const ScanResult& item, std::string_view hint) override
    {
        MakeExcerpt(item, false, excerpt_);
        out += path_;
        place_.clear();
        AppendPlace(place_, item);
        AppendCsvCell(out, place_);
        out += ',';
        if (!excerpt_.cutBefore && !excerpt_.cutAfter) {
            AppendCsvLineCell(out, item.line);
        } else {
            line_.clear();
            if (excerpt_.cutBefore) line_ += kEllipsis;
            ForEachStretch(item, excerpt_, [&](std::string_view text, bool) { line_ += text; });
            if (excerpt_.cutAfter) line_ += kEllipsis;
            AppendCsvLineCell(out, line_);
        }
        out += ',';
        if (!hint.empty()) out += leads_.Of(hint);
        out += CellsOf(item.entryIndex, *item.row);
        out += "\r\n";
    }

    // The cells after the hint's, the same in every row of an entry, made
    // once and found by the entry's index. They are known by the catalogue
    // row they were made of, which outlives the writer's findings.
    const std::string& CellsOf(std::size_t index, const CatalogueEntry& row)
    {
        const std::string_view entry = row.text;
        if (index >= cells_.size()) cells_.resize(index + 1);
        Cells& known = cells_[index];
        if (known.row == &row) return known.cells;
        const Advice& advice = row.advice;
        known.cells = "," + CsvCell(entry) + "," + CsvCell(row.category) + "," +
                      CsvCell(SeverityLabel(advice.severity)) + "," + CsvCell(BasisWithPenalty(advice)) + "," +
                      CsvCell(SuggestionWithAllowed(advice));
        known.row = &row;
        return known.cells;
    }

    struct Cells {
        const CatalogueEntry* row = nullptr;  // what they were made for
        std::string cells;
    };

    Metadata metadata_;
    std::vector<Cells> cells_;  // by entry index
    Excerpt excerpt_;
    Leads leads_{AppendCsvCell};
    std::string path_;  // the file's cell, and the comma after it
    std::string place_;
    std::string line_;
};

}  // namespace

std::unique_ptr<Writer> MakeCsvReport(const Metadata& metadata)
{
    return std::make_unique<CsvReport>(metadata);
}

}  // namespace verbalint::report
