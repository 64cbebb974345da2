#include "Report.h"

#include "Columns.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>

namespace verbalint::report {
namespace {

// A line longer than this many characters is shown cut around the word, as
// the windows show it: a description exported as one line can run to
// megabytes, which neither a page nor a spreadsheet cell should carry.
constexpr std::size_t kShownChars = kShownLineChars;
constexpr std::size_t kContextChars = kShownContextChars;
constexpr std::size_t kTop = 10;

constexpr char kEllipsis[] = "\xE2\x80\xA6";  // …

std::size_t CharacterCount(std::string_view text)
{
    return CountUtf8Chars(text.data(), text.data() + text.size());
}

// The part of a line a report shows, in characters from 0, and the
// stretches of it to mark.
struct Excerpt {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool cutBefore = false;
    bool cutAfter = false;
    std::vector<std::pair<std::size_t, std::size_t>> marks;  // [from, to), ascending, apart
};

Excerpt MakeExcerpt(const ScanResult& item)
{
    Excerpt x;
    const std::size_t chars = CharacterCount(item.line);
    x.end = chars;
    if (chars > kShownChars) {
        const std::size_t first = item.columns.empty() ? 0 : item.columns.front() - 1;
        x.begin = first > kContextChars ? std::min(first - kContextChars, chars - kShownChars) : 0;
        x.end = x.begin + kShownChars;
        x.cutBefore = x.begin > 0;
        x.cutAfter = x.end < chars;
    }
    const std::size_t wordLength = CharacterCount(item.row->word);
    for (std::size_t i = 0; i < item.columns.size(); ++i) {
        const std::uint32_t column = item.columns[i];
        if (column == 0) continue;
        const std::size_t from = column - 1;
        const std::size_t to = from + (i < item.lengths.size() ? item.lengths[i] : wordLength);
        if (!x.marks.empty() && from <= x.marks.back().second) {
            x.marks.back().second = std::max(x.marks.back().second, to);
        } else {
            x.marks.emplace_back(from, to);
        }
    }
    return x;
}

// Calls put(text, marked) for the stretches of the excerpt, in order.
template <typename Put>
void ForEachStretch(const ScanResult& item, const Excerpt& x, Put&& put)
{
    const std::string_view line = item.line;
    ColumnSeeker seeker(line);
    std::size_t at = 0;  // byte
    const auto advanceTo = [&](std::size_t target) { return at = seeker.ByteOf(target); };
    advanceTo(x.begin);
    std::size_t position = x.begin;
    for (const auto& [from, to] : x.marks) {
        if (to <= position) continue;
        if (from >= x.end) break;
        const std::size_t markFrom = std::max(from, position);
        const std::size_t markTo = std::min(to, x.end);
        const std::size_t plainStart = at;
        const std::size_t plainEnd = advanceTo(markFrom);
        if (plainEnd > plainStart) put(line.substr(plainStart, plainEnd - plainStart), false);
        const std::size_t markEnd = advanceTo(markTo);
        if (markEnd > plainEnd) put(line.substr(plainEnd, markEnd - plainEnd), true);
        position = markTo;
    }
    const std::size_t restStart = at;
    const std::size_t restEnd = advanceTo(x.end);
    if (restEnd > restStart) put(line.substr(restStart, restEnd - restStart), false);
}

std::string CsvCell(std::string_view text)
{
    std::string out;
    AppendCsvCell(out, text);
    return out;
}

std::string Html(std::string_view text)
{
    std::string out;
    AppendHtmlEscaped(out, text);
    return out;
}

std::string Number(std::uint64_t n)
{
    return std::to_string(n);
}

// The column heads, the same in the page's tables and the CSV file.
constexpr std::array<std::string_view, 8> kColumns = {
    "\xE4\xBD\x8D\xE7\xBD\xAE",  // 位置
    "\xE5\x86\x85\xE5\xAE\xB9",  // 内容
    "\xE6\x8F\x90\xE7\xA4\xBA",  // 提示
    "\xE8\xAF\x8D\xE6\x9D\xA1",  // 词条
    "\xE7\xB1\xBB\xE5\x88\xAB",  // 类别
    "\xE9\xA3\x8E\xE9\x99\xA9",  // 风险
    "\xE4\xBE\x9D\xE6\x8D\xAE",  // 依据
    "\xE5\xBB\xBA\xE8\xAE\xAE",  // 建议
};
constexpr std::string_view kFileColumn = "\xE6\x96\x87\xE4\xBB\xB6";  // 文件
// The page leaves the basis (column 6) to its legend.
constexpr std::size_t kBasisColumn = 6;

constexpr char kReportName[] = "Verbalint \xE6\xA3\x80\xE6\xB5\x8B\xE6\x8A\xA5\xE5\x91\x8A";  // 检测报告

// The metadata's names, in the page's and the table's order.
constexpr char kTitleLabel[] = "\xE6\x8A\xA5\xE5\x91\x8A";                                   // 报告
constexpr char kMadeLabel[] = "\xE7\x94\x9F\xE6\x88\x90\xE6\x97\xB6\xE9\x97\xB4";      // 生成时间
constexpr char kVersionLabel[] = "\xE7\xA8\x8B\xE5\xBA\x8F";                                // 程序
constexpr char kSettingsLabel[] = "\xE8\xAE\xBE\xE7\xBD\xAE";                               // 设置
constexpr char kListsLabel[] = "\xE8\xAF\x8D\xE8\xA1\xA8";                                  // 词表
constexpr char kListSeparator[] = "\xEF\xBC\x9B";                                            // ；

// The page's style: no fonts, images or anything else from outside.
constexpr char kStyle[] = R"(
:root{color-scheme:light;--critical:#c62828;--high:#ef6c00;--medium:#c9a400;--line:#d9d9d9}
body{margin:0;font-family:"Noto Sans CJK SC","WenQuanYi Zen Hei","AR PL UMing CN","Microsoft YaHei","SimSun",sans-serif;color:#222;background:#fafafa;font-size:14px;line-height:1.5}
main{display:flex;flex-direction:column;max-width:1200px;margin:0 auto;padding:16px 24px}
header{order:-2}
header h1{font-size:22px;margin:8px 0}
.summary{order:-1}
.grid{display:flex;flex-wrap:wrap;gap:0 32px;align-items:flex-start}
h2{font-size:18px;border-bottom:2px solid #333;padding-bottom:2px;margin:24px 0 8px}
h3{font-size:15px;margin:18px 0 6px}
h3.file{font-family:monospace;word-break:break-all}
dl.totals{display:flex;flex-wrap:wrap;gap:8px 24px;margin:8px 0}
dl.totals div{background:#fff;border:1px solid var(--line);padding:6px 12px;border-radius:4px}
dl.totals dt{font-size:12px;color:#555}
dl.totals dd{margin:0;font-size:20px;font-weight:bold}
table{border-collapse:collapse;background:#fff;margin:4px 0 12px;width:100%}
th,td{border:1px solid var(--line);padding:4px 6px;text-align:left;vertical-align:top}
th{background:#f0f0f0;white-space:nowrap}
td.n{text-align:right;white-space:nowrap}
td.loc{white-space:nowrap}
td.text{min-width:16em;word-break:break-all}
table.small{width:auto;min-width:24em}
mark{background:#ffd38a;padding:0 1px}
tr.critical mark{background:#ffb0b0}
tr.medium mark{background:#fff08a}
tr.hinted{color:#777}
tr.hinted mark{background:#e4e4e4}
.sev{font-weight:bold;white-space:nowrap}
tr.critical .sev{color:var(--critical)}
tr.high .sev{color:var(--high)}
tr.medium .sev{color:var(--medium)}
svg text{font-size:13px;fill:#222}
svg rect{fill:#4a7fc1}
p.none{color:#555}
header p.kind{margin:0 0 4px;color:#555}
dl.meta{display:grid;grid-template-columns:max-content 1fr;gap:2px 12px;margin:8px 0 0;font-size:13px;color:#333}
dl.meta div{display:contents}
dl.meta dt{color:#666}
dl.meta dd{margin:0;word-break:break-all}
section.legend td{font-size:13px}
)";

}  // namespace

std::optional<Format> FormatFor(std::string_view path)
{
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string_view::npos || path[dot] != '.') return std::nullopt;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "html" || ext == "htm") return Format::Html;
    if (ext == "csv") return Format::Csv;
    return std::nullopt;
}

void AppendHtmlEscaped(std::string& out, std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            std::size_t subpart = 1;
            const std::size_t len = Utf8SequenceAt(p, end, &subpart);
            if (len == 0) {
                out += kReplacementUtf8;
                p += std::max<std::size_t>(subpart, 1);
            } else {
                out.append(reinterpret_cast<const char*>(p), len);
                p += len;
            }
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\t': out += '\t'; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += kReplacementUtf8;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++p;
    }
}

void AppendCsvCell(std::string& out, std::string_view text)
{
    std::string cell;
    AppendSanitizedUtf8(cell, text);
    if (!cell.empty() && (cell.front() == '=' || cell.front() == '+' || cell.front() == '-' || cell.front() == '@' ||
                          cell.front() == '\t' || cell.front() == '\r')) {
        cell.insert(cell.begin(), '\'');
    }
    const bool quoted = cell.find_first_of(",\"\r\n") != std::string::npos ||
                        (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quoted) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void Tally::Count(const ScanResult& item, bool hinted)
{
    if (item.entryIndex >= perEntry_.size()) {
        perEntry_.resize(item.entryIndex + 1, 0);
        entries_.resize(item.entryIndex + 1);
    }
    if (perEntry_[item.entryIndex]++ == 0) entries_[item.entryIndex] = *item.row;
    ++results_;
    if (hinted) ++hinted_;
}

void Tally::FileDone(std::string_view path, std::uint64_t results)
{
    if (results > 0) files_.emplace_back(std::string(path), results);
}

void Tally::Add(const Tally& other)
{
    if (other.perEntry_.size() > perEntry_.size()) {
        perEntry_.resize(other.perEntry_.size(), 0);
        entries_.resize(other.perEntry_.size());
    }
    for (std::size_t i = 0; i < other.perEntry_.size(); ++i) {
        if (other.perEntry_[i] == 0) continue;
        if (perEntry_[i] == 0) entries_[i] = other.entries_[i];
        perEntry_[i] += other.perEntry_[i];
    }
    results_ += other.results_;
    hinted_ += other.hinted_;
    files_.insert(files_.end(), other.files_.begin(), other.files_.end());
}

namespace {

// What a hinted row says right after its line, before the rule: that the
// use may stay, and why, as verbalint-scan --explain says it first.
std::string Lead(std::string_view hint)
{
    return HintedLead({{}, std::string(hint)});
}

}  // namespace

Rows::Rows(Format format)
    : format_(format)
{
}

const Rows::Fields& Rows::FieldsOf(const CatalogueEntry& row)
{
    const std::string_view entry = row.text;
    const auto found = fields_.find(entry);
    if (found != fields_.end()) return found->second;
    const Advice& advice = row.advice;
    const std::string basis = BasisWithPenalty(advice);
    const std::string suggestion = SuggestionWithAllowed(advice);
    Fields f;
    f.severity = SeverityName(advice.severity);
    f.html = "<td>" + Html(entry) + "</td><td>" + Html(row.category) + "</td><td class=\"sev\">" +
             std::string(SeverityLabel(advice.severity)) + "</td><td>" + Html(suggestion) + "</td>";
    f.csv = "," + CsvCell(entry) + "," + CsvCell(row.category) + "," + CsvCell(SeverityLabel(advice.severity)) +
            "," + CsvCell(basis) + "," + CsvCell(suggestion);
    return fields_.emplace(std::string(entry), std::move(f)).first->second;
}

void Rows::BeginFile(std::string& out, std::string_view path)
{
    if (format_ == Format::Csv) return;
    out += "<section class=\"file\"><h3 class=\"file\">";
    AppendHtmlEscaped(out, path);
    out += "</h3>\n<table><thead><tr>";
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (i == kBasisColumn) continue;
        const std::string_view column = kColumns[i];
        out += "<th>";
        out += column;
        out += "</th>";
    }
    out += "</tr></thead><tbody>\n";
}

void Rows::Add(std::string& out, std::string_view path, std::string_view place, const ScanResult& item,
               std::string_view hint)
{
    const Fields& fields = FieldsOf(*item.row);
    const Excerpt x = MakeExcerpt(item);
    if (format_ == Format::Csv) {
        AppendCsvCell(out, path);
        out += ',';
        AppendCsvCell(out, place);
        out += ',';
        std::string line;
        if (x.cutBefore) line += kEllipsis;
        ForEachStretch(item, x, [&](std::string_view text, bool) { line += text; });
        if (x.cutAfter) line += kEllipsis;
        AppendCsvCell(out, line);
        out += ',';
        if (!hint.empty()) AppendCsvCell(out, Lead(hint));
        out += fields.csv;
        out += "\r\n";
        return;
    }
    out += "<tr class=\"";
    out += fields.severity;
    if (!hint.empty()) out += " hinted";
    out += "\"><td class=\"loc\">";
    AppendHtmlEscaped(out, place);
    out += "</td><td class=\"text\">";
    if (x.cutBefore) out += kEllipsis;
    ForEachStretch(item, x, [&](std::string_view text, bool marked) {
        if (marked) out += "<mark>";
        AppendHtmlEscaped(out, text);
        if (marked) out += "</mark>";
    });
    if (x.cutAfter) out += kEllipsis;
    out += "</td><td>";
    if (!hint.empty()) AppendHtmlEscaped(out, Lead(hint));
    out += "</td>";
    out += fields.html;
    out += "</tr>\n";
}

void Rows::EndFile(std::string& out)
{
    if (format_ == Format::Html) out += "</tbody></table></section>\n";
}

Document::Document(Format format, Metadata metadata)
    : format_(format)
    , metadata_(std::move(metadata))
{
}

namespace {

// The metadata as names and values, those that are there, in order.
std::vector<std::pair<std::string, std::string>> MetadataRows(const Metadata& m)
{
    std::vector<std::pair<std::string, std::string>> rows;
    if (!m.title.empty()) rows.emplace_back(kTitleLabel, m.title);
    if (!m.made.empty()) rows.emplace_back(kMadeLabel, m.made);
    if (!m.version.empty()) rows.emplace_back(kVersionLabel, m.version);
    std::string settings;
    for (const auto& [name, value] : m.settings) {
        if (!settings.empty()) settings += kListSeparator;
        settings += name;
        if (!value.empty()) settings += " " + value;
    }
    if (!settings.empty()) rows.emplace_back(kSettingsLabel, settings);
    std::string lists;
    for (const std::string& list : m.lists) {
        if (!lists.empty()) lists += kListSeparator;
        lists += list;
    }
    if (!lists.empty()) rows.emplace_back(kListsLabel, lists);
    return rows;
}

}  // namespace

std::string Document::Head() const
{
    const std::vector<std::pair<std::string, std::string>> meta = MetadataRows(metadata_);
    if (format_ == Format::Csv) {
        std::string head = "\xEF\xBB\xBF";  // so that Excel reads UTF-8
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
        return head;
    }
    std::string head =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n"
        // Nothing but this page's own style may load or run: the report holds
        // text from the files checked, which must never reach out.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "img-src 'none'; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"referrer\" content=\"no-referrer\">\n"
        "<title>";
    if (!metadata_.title.empty()) {
        AppendHtmlEscaped(head, metadata_.title);
        head += " \xE2\x80\x94 ";  // —
    }
    head += kReportName;
    head += "</title>\n<style>";
    head += kStyle;
    head += "</style></head>\n<body><main>\n<header><h1>";
    if (!metadata_.title.empty()) {
        AppendHtmlEscaped(head, metadata_.title);
        head += "</h1><p class=\"kind\">";
        head += kReportName;
        head += "</p>";
    } else {
        head += kReportName;
        head += "</h1>";
    }
    if (meta.size() > (metadata_.title.empty() ? 0u : 1u)) {
        head += "<dl class=\"meta\">";
        for (const auto& [name, value] : meta) {
            if (name == kTitleLabel) continue;
            head += "<div><dt>";
            head += name;
            head += "</dt><dd>";
            AppendHtmlEscaped(head, value);
            head += "</dd></div>";
        }
        head += "</dl>";
    }
    head += "</header>\n<section class=\"files\"><h2>\xE9\x80\x90\xE6\x96\x87\xE4\xBB\xB6\xE7\xBB\x93\xE6\x9E\x9C</h2>\n";  // 逐文件结果
    return head;
}

std::string Document::Tail(const Tally& tally, const Checked& checked) const
{
    if (format_ == Format::Csv) return {};

    // Counts by category, in the order of the most results first.
    std::vector<std::pair<std::string, std::uint64_t>> categories;
    std::array<std::uint64_t, 3> bySeverity{};
    std::vector<std::pair<std::string, std::uint64_t>> words;
    for (std::size_t i = 0; i < tally.perEntry_.size(); ++i) {
        const std::uint64_t n = tally.perEntry_[i];
        if (n == 0) continue;
        const CatalogueEntry& row = tally.entries_[i];
        const std::string_view category = row.category;
        const auto c = std::find_if(categories.begin(), categories.end(),
                                    [&](const auto& item) { return item.first == category; });
        if (c == categories.end()) {
            categories.emplace_back(std::string(category), n);
        } else {
            c->second += n;
        }
        bySeverity[static_cast<std::size_t>(row.advice.severity)] += n;
        const std::string_view word = row.word;
        const auto w = std::find_if(words.begin(), words.end(), [&](const auto& item) { return item.first == word; });
        if (w == words.end()) {
            words.emplace_back(std::string(word), n);
        } else {
            w->second += n;
        }
    }
    const auto byCount = [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    std::stable_sort(categories.begin(), categories.end(), byCount);
    std::stable_sort(words.begin(), words.end(), byCount);
    std::vector<std::pair<std::string, std::uint64_t>> files = tally.files_;
    // Files are tallied by whichever worker checked them: their names
    // break ties, so that a report does not change from run to run.
    std::sort(files.begin(), files.end(), byCount);

    std::string out;
    if (tally.files_.empty()) {
        out += "<p class=\"none\">\xE6\x9C\xAA\xE5\x8F\x91\xE7\x8E\xB0\xE7\xBB\x93\xE6\x9E\x9C\xE3\x80\x82</p>\n";  // 未发现结果。
    }
    out += "</section>\n";
    // The legal basis and penalty of each entry found, once: the same long
    // text in every row would bury the rows.
    if (!tally.files_.empty()) {
        out += "<section class=\"legend\"><h2>\xE4\xBE\x9D\xE6\x8D\xAE\xE4\xB8\x8E\xE5\xA4\x84\xE7\xBD\x9A</h2>\n"  // 依据与处罚
               "<table><thead><tr><th>\xE8\xAF\x8D\xE6\x9D\xA1</th><th>\xE9\xA3\x8E\xE9\x99\xA9</th>"  // 词条 风险
               "<th>\xE4\xBE\x9D\xE6\x8D\xAE</th><th>\xE5\xA4\x84\xE7\xBD\x9A</th>"                 // 依据 处罚
               "<th>\xE8\xA7\x84\xE5\x88\x99</th></tr></thead><tbody>\n";                                // 规则
        for (std::size_t i = 0; i < tally.perEntry_.size(); ++i) {
            if (tally.perEntry_[i] == 0) continue;
            const CatalogueEntry& row = tally.entries_[i];
            const std::string_view entry = row.text;
            const Advice& advice = row.advice;
            out += "<tr class=\"";
            out += SeverityName(advice.severity);
            out += "\"><td>";
            AppendHtmlEscaped(out, entry);
            out += "</td><td class=\"sev\">";
            out += SeverityLabel(advice.severity);
            out += "</td><td>";
            AppendHtmlEscaped(out, advice.basis);
            out += "</td><td>";
            AppendHtmlEscaped(out, advice.penalty);
            out += "</td><td>";
            AppendHtmlEscaped(out, advice.rule);
            out += "</td></tr>\n";
        }
        out += "</tbody></table></section>\n";
    }
    // The summary is known only once every file is written, and comes last
    // so that the report streams; the page shows it first.
    out += "<section class=\"summary\"><h2>\xE6\xA6\x82\xE8\xA6\x81</h2>\n<dl class=\"totals\">";  // 概要
    const auto total = [&out](std::string_view label, std::uint64_t n) {
        out += "<div><dt>";
        out += label;
        out += "</dt><dd>";
        out += Number(n);
        out += "</dd></div>";
    };
    total("\xE6\xA3\x80\xE6\x9F\xA5\xE7\x9A\x84\xE6\x96\x87\xE4\xBB\xB6", checked.files);  // 检查的文件
    if (checked.unitsKnown) total("\xE6\x96\x87\xE6\x9C\xAC\xE5\x8D\x95\xE5\x85\x83", checked.units);  // 文本单元
    total("\xE7\xBB\x93\xE6\x9E\x9C", tally.results_);                        // 结果
    total("\xE6\x9C\x89\xE7\xBB\x93\xE6\x9E\x9C\xE7\x9A\x84\xE6\x96\x87\xE4\xBB\xB6", tally.files_.size());  // 有结果的文件
    total("\xE5\x8F\xAF\xE8\x83\xBD\xE5\x85\x81\xE8\xAE\xB8\xEF\xBC\x88\xE6\x9C\x89\xE6\x8F\x90\xE7\xA4\xBA\xEF\xBC\x89",
          tally.hinted_);  // 可能允许（有提示）
    if (checked.errors > 0) total("\xE6\x97\xA0\xE6\xB3\x95\xE8\xAF\xBB\xE5\x8F\x96", checked.errors);  // 无法读取
    out += "</dl>\n<div class=\"grid\"><div>";

    out += "<h3>\xE6\x8C\x89\xE9\xA3\x8E\xE9\x99\xA9</h3>\n<table class=\"small\"><thead><tr><th>"  // 按风险
           "\xE9\xA3\x8E\xE9\x99\xA9</th><th>\xE7\xBB\x93\xE6\x9E\x9C</th></tr></thead><tbody>";  // 风险 结果
    for (const Severity s : {Severity::Critical, Severity::High, Severity::Medium}) {
        out += "<tr class=\"";
        out += SeverityName(s);
        out += "\"><td class=\"sev\">";
        out += SeverityLabel(s);
        out += "</td><td class=\"n\">";
        out += Number(bySeverity[static_cast<std::size_t>(s)]);
        out += "</td></tr>";
    }
    out += "</tbody></table>\n</div><div>";

    out += "<h3>\xE6\x8C\x89\xE7\xB1\xBB\xE5\x88\xAB</h3>\n";  // 按类别
    if (!categories.empty()) {
        // A bar per category, drawn in place: no script, no image.
        constexpr int kLabel = 300;
        constexpr int kBar = 420;
        constexpr int kRow = 24;
        const std::uint64_t most = categories.front().second;
        const int height = static_cast<int>(categories.size()) * kRow + 8;
        out += "<svg class=\"chart\" width=\"" + Number(kLabel + kBar + 70) + "\" height=\"" + Number(height) +
               "\" viewBox=\"0 0 " + Number(kLabel + kBar + 70) + " " + Number(height) +
               "\" role=\"img\" aria-label=\"\xE6\x8C\x89\xE7\xB1\xBB\xE5\x88\xAB\xE7\x9A\x84\xE7\xBB\x93\xE6\x9E\x9C\xE6"
               "\x95\xB0\">\n";  // 按类别的结果数
        int y = 4;
        for (const auto& [category, n] : categories) {
            const auto width = static_cast<int>(std::max<std::uint64_t>(1, n * kBar / std::max<std::uint64_t>(most, 1)));
            out += "<text x=\"" + Number(kLabel - 6) + "\" y=\"" + Number(y + 16) + "\" text-anchor=\"end\">";
            AppendHtmlEscaped(out, category);
            out += "</text><rect x=\"" + Number(kLabel) + "\" y=\"" + Number(y + 3) + "\" width=\"" + Number(width) +
                   "\" height=\"" + Number(kRow - 6) + "\"></rect><text x=\"" + Number(kLabel + width + 6) +
                   "\" y=\"" + Number(y + 16) + "\">" + Number(n) + "</text>\n";
            y += kRow;
        }
        out += "</svg>\n";
    }
    const auto countTable = [&out](std::string_view head, const std::vector<std::pair<std::string, std::uint64_t>>& rows,
                                   std::size_t limit) {
        out += "<table class=\"small\"><thead><tr><th>";
        out += head;
        out += "</th><th>\xE7\xBB\x93\xE6\x9E\x9C</th></tr></thead><tbody>";  // 结果
        for (std::size_t i = 0; i < rows.size() && i < limit; ++i) {
            out += "<tr><td>";
            AppendHtmlEscaped(out, rows[i].first);
            out += "</td><td class=\"n\">";
            out += Number(rows[i].second);
            out += "</td></tr>";
        }
        out += "</tbody></table>\n";
    };
    out += "</div></div>\n<div class=\"grid\"><div>";
    countTable("\xE7\xB1\xBB\xE5\x88\xAB", categories, categories.size());  // 类别
    out += "</div><div><h3>\xE6\x9C\x80\xE5\xB8\xB8\xE8\xA7\x81\xE7\x9A\x84\xE8\xAF\x8D</h3>\n";  // 最常见的词
    countTable("\xE8\xAF\x8D", words, kTop);  // 词
    out += "</div><div><h3>\xE7\xBB\x93\xE6\x9E\x9C\xE6\x9C\x80\xE5\xA4\x9A\xE7\x9A\x84\xE6\x96\x87\xE4\xBB\xB6</h3>\n";  // 结果最多的文件
    countTable(kFileColumn, files, kTop);
    out += "</div></div>\n</section>\n</main></body></html>\n";
    return out;
}

std::string LocalTimeText(std::int64_t t)
{
    const auto time = static_cast<std::time_t>(t);
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    if (::localtime_s(&local, &time) != 0 || ::gmtime_s(&utc, &time) != 0) return {};
#else
    if (::localtime_r(&time, &local) == nullptr || ::gmtime_r(&time, &utc) == nullptr) return {};
#endif
    // The offset from UTC, worked out rather than taken from %z, which not
    // every C library writes as a number.
    std::tm utcAsLocal = utc;
    utcAsLocal.tm_isdst = local.tm_isdst;
    const std::int64_t offset = static_cast<std::int64_t>(time - std::mktime(&utcAsLocal)) / 60;
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    if (n == 0) return {};
    const std::int64_t minutes = offset < 0 ? -offset : offset;
    char zone[16];
    std::snprintf(zone, sizeof zone, " %c%02d%02d", offset < 0 ? '-' : '+', static_cast<int>(minutes / 60),
                  static_cast<int>(minutes % 60));
    return std::string(text, n) + zone;
}

}  // namespace verbalint::report
