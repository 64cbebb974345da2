// The HTML report: one self-contained page, its own style and an inline SVG
// chart, no script and nothing fetched from anywhere. Each file with results
// gets a table; each entry's legal basis and penalty stand once, in a legend
// after the files; the summary, known only at the end, is written last and
// shown first.
#include "PictureCrop.h"
#include "Report.h"
#include "ReportParts.h"
#include "Writer.h"
#include "platform/ImageEncode.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace verbalint::report {
namespace {

using namespace parts;

// Rows shown in the tables of words and of files. The table of categories is given its own size as
// the limit, so it is not cut.
constexpr std::size_t kTop = 10;
// Spelled as UTF-8 bytes, so that the text does not hang on the encoding the compiler assumes for
// the source.
constexpr char kReportName[] = "Verbalint \xE6\xA3\x80\xE6\xB5\x8B\xE6\x8A\xA5\xE5\x91\x8A";  // 检测报告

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
td.text img{display:block;margin-top:4px;max-width:100%}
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

// An escaped copy, for cells built by joining strings. Where the output string is at hand,
// AppendHtmlEscaped writes straight into it instead.
std::string Html(std::string_view text)
{
    std::string out;
    AppendHtmlEscaped(out, text);
    return out;
}

// Turns each three bytes into one 24-bit number and writes it as four 6-bit digits: bytes 1, 2, 3
// make 0x010203, whose digits 0, 16, 8, 3 are "AQID". No line breaks are put in, as the result
// goes into a data URL.
void AppendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    // Written as a sum, since size() - 3 would wrap round for fewer than three bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        // Through unsigned char first: where char is signed, a byte of 0x80 or more would turn
        // negative and spill ones over its neighbours' bits, and the digit index could leave the
        // table.
        const auto v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                                  static_cast<unsigned char>(bytes[i + 2]));
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes are left over. Missing bits count as zero and '=' fills the group to four:
    // the byte 1 alone gives "AQ==", the bytes 1, 2 give "AQI=". An input of a whole number of
    // threes gets no padding.
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const auto v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                  (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0));
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

// The chart passes its int sizes through here too; they must not be negative, or they would come
// out as huge numbers.
std::string Number(std::uint64_t n)
{
    return std::to_string(n);
}

// The page is built by appending and nothing written is touched again, so the tags opened in one
// method are closed in another: BeginRun opens the main element and the files section, BeginFile
// and EndFile open and close a file's table round its rows, and EndRun closes the rest. The
// stylesheet's order values, not the order of writing, lift the header and the summary to the top.
class HtmlReport final : public ReportWriter {
public:
    explicit HtmlReport(const Metadata& metadata)
        : metadata_(metadata)
    {
    }

    // Writes everything up to the first file's table. The html, body, main and files section
    // elements stay open until EndRun closes them, so the page is whole only after both have run.
    void BeginRun(std::string& head) override
    {
        const std::vector<std::pair<std::string, std::string>> meta = MetadataRows(metadata_);
        head +=
            "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n"
            // Nothing but this page's own style may load or run: the report holds
            // text from the files checked, which must never reach out.
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
            "img-src data:; base-uri 'none'; form-action 'none'\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta name=\"referrer\" content=\"no-referrer\">\n"
            "<title>";
        // With a title, the title is the heading and the report's name moves to a smaller line
        // below it; without one, the report's name is the heading.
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
        // A title takes up one of the metadata rows but is already shown as the heading, and the
        // loop skips it. So a title alone gives size 1, not above 1, and no empty list is written;
        // a title and one more row give 2, and the list holds that one row.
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
        // This section is left open for the tables of the files; EndRun closes it.
        head += "</header>\n<section class=\"files\"><h2>\xE9\x80\x90\xE6\x96\x87\xE4\xBB\xB6\xE7\xBB\x93\xE6\x9E\x9C</h2>\n";  // 逐文件结果
    }

    // Ends the files section, then writes the legend, the summary and the closing tags. All counts
    // come from the totals handed in, so it has to run after the last result is tallied.
    void EndRun(std::string& out, const RunTotals& totals) override
    {
        const Tally& tally = totals.report;
        // Counts by category, in the order of the most results first.
        std::vector<std::pair<std::string, std::uint64_t>> categories;
        // Indexed by the number of the Severity value, so those values must be 0 to 2. A further
        // severity needs a larger array here and a place in the table by severity below.
        std::array<std::uint64_t, 3> bySeverity{};
        std::vector<std::pair<std::string, std::uint64_t>> words;
        // The position in perEntry() is the entry's index, which also finds its catalogue row.
        // Entries without results are passed over, so a category or word nobody used gets no line
        // at all.
        for (std::size_t i = 0; i < tally.perEntry().size(); ++i) {
            const std::uint64_t n = tally.perEntry()[i];
            if (n == 0) continue;
            const CatalogueEntry& row = tally.entry(i);
            const std::string_view category = row.category;
            // Entries of one category are added up: two entries with 3 and 4 results make a single
            // line of 7. The name is copied into the list only when it is first met.
            const auto c = std::find_if(categories.begin(), categories.end(),
                                        [&](const auto& item) { return item.first == category; });
            if (c == categories.end()) {
                categories.emplace_back(std::string(category), n);
            } else {
                c->second += n;
            }
            bySeverity[static_cast<std::size_t>(row.advice.severity)] += n;
            const std::string_view word = row.word;
            // Joined by the row's word and not by its text, so entries that share a word count as
            // one in the table of words.
            const auto w = std::find_if(words.begin(), words.end(), [&](const auto& item) { return item.first == word; });
            if (w == words.end()) {
                words.emplace_back(std::string(word), n);
            } else {
                w->second += n;
            }
        }
        // Larger counts first, equal counts by name in byte order. As a name stands only once in
        // the categories and words, this leaves no two of their lines tied.
        const auto byCount = [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        };
        std::stable_sort(categories.begin(), categories.end(), byCount);
        std::stable_sort(words.begin(), words.end(), byCount);
        // A copy, because the tally is const and its list has to be put in another order.
        std::vector<std::pair<std::string, std::uint64_t>> files = tally.files();
        // Files are tallied by whichever worker checked them: their names
        // break ties, so that a report does not change from run to run.
        std::sort(files.begin(), files.end(), byCount);

        if (tally.files().empty()) {
            out += "<p class=\"none\">\xE6\x9C\xAA\xE5\x8F\x91\xE7\x8E\xB0\xE7\xBB\x93\xE6\x9E\x9C\xE3\x80\x82</p>\n";  // 未发现结果。
        }
        // Closes the section BeginRun opened, whether or not a file had results.
        out += "</section>\n";
        // The legal basis and penalty of each entry found, once: the same long
        // text in every row would bury the rows.
        if (!tally.files().empty()) {
            out += "<section class=\"legend\"><h2>\xE4\xBE\x9D\xE6\x8D\xAE\xE4\xB8\x8E\xE5\xA4\x84\xE7\xBD\x9A</h2>\n"  // 依据与处罚
                   "<table><thead><tr><th>\xE8\xAF\x8D\xE6\x9D\xA1</th><th>\xE9\xA3\x8E\xE9\x99\xA9</th>"  // 词条 风险
                   "<th>\xE4\xBE\x9D\xE6\x8D\xAE</th><th>\xE5\xA4\x84\xE7\xBD\x9A</th>"                 // 依据 处罚
                   "<th>\xE8\xA7\x84\xE5\x88\x99</th></tr></thead><tbody>\n";                                // 规则
            // The legend follows the catalogue's index order, not the counts. An entry gets one
            // row here however many results it has, and the tables of the files leave the basis
            // column out in return.
            for (std::size_t i = 0; i < tally.perEntry().size(); ++i) {
                if (tally.perEntry()[i] == 0) continue;
                const CatalogueEntry& row = tally.entry(i);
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
        // The label goes out without escaping, so pass only fixed text without markup characters,
        // as the calls below do.
        const auto total = [&out](std::string_view label, std::uint64_t n) {
            out += "<div><dt>";
            out += label;
            out += "</dt><dd>";
            out += Number(n);
            out += "</dd></div>";
        };
        total("\xE6\xA3\x80\xE6\x9F\xA5\xE7\x9A\x84\xE6\x96\x87\xE4\xBB\xB6", totals.filesChecked);  // 检查的文件
        // Left out when units were not counted, as a zero would read as a count.
        if (totals.unitsCounted) total("\xE6\x96\x87\xE6\x9C\xAC\xE5\x8D\x95\xE5\x85\x83", totals.units);  // 文本单元
        total("\xE7\xBB\x93\xE6\x9E\x9C", tally.results());                        // 结果
        total("\xE6\x9C\x89\xE7\xBB\x93\xE6\x9E\x9C\xE7\x9A\x84\xE6\x96\x87\xE4\xBB\xB6", tally.files().size());  // 有结果的文件
        total("\xE5\x8F\xAF\xE8\x83\xBD\xE5\x85\x81\xE8\xAE\xB8\xEF\xBC\x88\xE6\x9C\x89\xE6\x8F\x90\xE7\xA4\xBA\xEF\xBC\x89",
              tally.hinted());  // 可能允许（有提示）
        // Shown only when something could not be read, so a run without errors has no such box.
        if (totals.errors > 0) total("\xE6\x97\xA0\xE6\xB3\x95\xE8\xAF\xBB\xE5\x8F\x96", totals.errors);  // 无法读取
        out += "</dl>\n<div class=\"grid\"><div>";

        out += "<h3>\xE6\x8C\x89\xE9\xA3\x8E\xE9\x99\xA9</h3>\n<table class=\"small\"><thead><tr><th>"  // 按风险
               "\xE9\xA3\x8E\xE9\x99\xA9</th><th>\xE7\xBB\x93\xE6\x9E\x9C</th></tr></thead><tbody>";  // 风险 结果
        // The order is fixed and a severity with no results still gets its row with 0, unlike the
        // categories, where the empty ones are missing.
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
        // Besides leaving out an empty chart, this check guards the front() call below, which is
        // undefined on an empty vector.
        if (!categories.empty()) {
            // A bar per category, drawn in place: no script, no image.
            constexpr int kLabel = 300;
            // In pixels, the labels take 300, the longest bar 420, and 70 more are kept on the
            // right for the count after the bar, which makes the drawing 790 wide.
            constexpr int kBar = 420;
            constexpr int kRow = 24;
            // The list is sorted by count, so its first line holds the largest one. Sorting it
            // otherwise would let bars run out of the drawing.
            const std::uint64_t most = categories.front().second;
            // Each category takes 24 pixels, and the 8 extra are split into 4 above the first row,
            // where y starts, and 4 below the last. Three categories give 80.
            const int height = static_cast<int>(categories.size()) * kRow + 8;
            out += "<svg class=\"chart\" width=\"" + Number(kLabel + kBar + 70) + "\" height=\"" + Number(height) +
                   "\" viewBox=\"0 0 " + Number(kLabel + kBar + 70) + " " + Number(height) +
                   "\" role=\"img\" aria-label=\"\xE6\x8C\x89\xE7\xB1\xBB\xE5\x88\xAB\xE7\x9A\x84\xE7\xBB\x93\xE6\x9E\x9C\xE6"
                   "\x95\xB0\">\n";  // 按类别的结果数
            int y = 4;
            for (const auto& [category, n] : categories) {
                // The longest bar gets the full 420 pixels and the others their share: with a
                // largest count of 1000, a count of 250 gives 105. A count of 1 would round down
                // to 0, so one pixel is the least and no bar vanishes. Multiplying before dividing
                // keeps the fraction.
                const auto width = static_cast<int>(std::max<std::uint64_t>(1, n * kBar / std::max<std::uint64_t>(most, 1)));
                // With text-anchor end, x is where the label stops, 6 pixels short of the bar, so
                // labels of different length line up on the right.
                out += "<text x=\"" + Number(kLabel - 6) + "\" y=\"" + Number(y + 16) + "\" text-anchor=\"end\">";
                AppendHtmlEscaped(out, category);
                // The bar is 18 high and starts 3 below the row's top, which leaves 6 pixels
                // between bars. The count stands 6 pixels after the bar's end and so moves with
                // its width.
                out += "</text><rect x=\"" + Number(kLabel) + "\" y=\"" + Number(y + 3) + "\" width=\"" + Number(width) +
                       "\" height=\"" + Number(kRow - 6) + "\"></rect><text x=\"" + Number(kLabel + width + 6) +
                       "\" y=\"" + Number(y + 16) + "\">" + Number(n) + "</text>\n";
                y += kRow;
            }
            out += "</svg>\n";
        }
        // Writes the first rows of a list that is already sorted. The names are escaped, since
        // they include paths; the heading is not and must be fixed text.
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
        // The same categories as in the chart, now in full as a table; the words and files below
        // stop at kTop.
        countTable("\xE7\xB1\xBB\xE5\x88\xAB", categories, categories.size());  // 类别
        out += "</div><div><h3>\xE6\x9C\x80\xE5\xB8\xB8\xE8\xA7\x81\xE7\x9A\x84\xE8\xAF\x8D</h3>\n";  // 最常见的词
        countTable("\xE8\xAF\x8D", words, kTop);  // 词
        out += "</div><div><h3>\xE7\xBB\x93\xE6\x9E\x9C\xE6\x9C\x80\xE5\xA4\x9A\xE7\x9A\x84\xE6\x96\x87\xE4\xBB\xB6</h3>\n";  // 结果最多的文件
        countTable(kFileColumn, files, kTop);
        // Closes the last column and grid, the summary, and then the main, body and html elements
        // BeginRun left open.
        out += "</div></div>\n</section>\n</main></body></html>\n";
    }

    // Forgets the picture of the input before, or AppendCrop would cut this input's lines out of
    // the wrong picture.
    void BeginInput(InputOutput& out, const InputName& input) override
    {
        ReportWriter::BeginInput(out, input);
        // Standard input cannot be read a second time; the empty path makes AppendCrop leave the
        // image out.
        input_ = input.standardInput ? std::string() : input.path;
        pictureRead_ = false;
        picture_ = {};
    }

    void EndInput(InputOutput& out, const InputName& input, bool checked, std::uint64_t results) override
    {
        ReportWriter::EndInput(out, input, checked, results);
        // A picture may hold hundreds of megabytes of pixels: not kept past its input.
        picture_ = {};
    }

private:
    // A result read from a picture file: its line cropped from the picture,
    // read again now, the word boxed, as a PNG in the page itself. Nothing
    // when the file no longer decodes or the line no longer lies in it.
    void AppendCrop(std::string& out, const ScanResult& item)
    {
#ifdef VERBALINT_HAVE_OCR
        window::PixelBox line, word;
        // ResultBoxes fails for a result that does not come from a picture. Once it succeeds,
        // item.location is known to be set, which the call to ReadPicture below relies on.
        if (input_.empty() || !window::ResultBoxes(item, line, word)) return;
        // The picture is read at most once for an input, at the first result that needs it, and
        // then serves all its rows. One is enough, as ReadPicture takes only the picture that is
        // the file itself.
        if (!pictureRead_) {
            std::string error;
            // Set before the read, so that a file that fails is not opened and decoded again for
            // each further row.
            pictureRead_ = true;
            // A failure is not reported: the picture is emptied, the check below sees that, and
            // the row keeps its text without an image.
            if (!window::ReadPicture(input_, item.location->image.name, picture_, error)) picture_ = {};
        }
        if (picture_.rgba.empty()) return;
        const platform::DecodedImage crop = window::CropWithBox(picture_, line, word);
        // The crop is empty when the line starts outside the picture, as it can if the file
        // changed after the check. Nothing has been written yet at this point, so leaving here
        // keeps the row's markup whole.
        if (crop.rgba.empty() || !platform::EncodePng(crop, png_)) return;
        out += "<img src=\"data:image/png;base64,";
        AppendBase64(out, png_);
        out += "\" width=\"" + Number(crop.width) + "\" height=\"" + Number(crop.height) + "\" alt=\"";
        // This lands inside a quoted attribute, so the escaping has to cover the double quote as
        // well as the angle brackets.
        AppendHtmlEscaped(out, item.word);
        out += "\">";
#else
        (void)out;
        (void)item;
#endif
    }

    // Opens the section and table that EndFile closes. The headings and the cells Row writes have
    // to agree in number and order.
    void BeginFile(std::string& out, std::string_view path) override
    {
        out += "<section class=\"file\"><h3 class=\"file\">";
        AppendHtmlEscaped(out, path);
        out += "</h3>\n<table><thead><tr>";
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            // The basis has no column here, as it stands in the legend. Row leaves its cell out to
            // match.
            if (i == kBasisColumn) continue;
            out += "<th>";
            out += kColumns[i];
            out += "</th>";
        }
        out += "</tr></thead><tbody>\n";
    }

    // Writes seven cells: place, text, hint, entry, category, severity and suggestion. The last
    // four come ready made from FieldsOf; only the first three differ between results of the same
    // entry.
    void Row(std::string& out, const ScanResult& item, std::string_view hint) override
    {
        const Fields& fields = FieldsOf(item.entryIndex, *item.row);
        MakeExcerpt(item, true, excerpt_);
        out += "<tr class=\"";
        out += fields.severity;
        // A second class beside the severity, as in "high hinted"; the stylesheet then greys the
        // row. The space in front separates the two.
        if (!hint.empty()) out += " hinted";
        out += "\"><td class=\"loc\">";
        // AppendPlace only adds to the string, so without this each row would also show the places
        // of the rows before it.
        place_.clear();
        AppendPlace(place_, item);
        AppendHtmlEscaped(out, place_);
        out += "</td><td class=\"text\">";
        if (excerpt_.cutBefore) out += kEllipsis;
        // The line comes in pieces, each marked or not. Each piece is escaped on its own and the
        // mark tags are put round it afterwards; escaping the finished line would turn the tags
        // into visible text.
        ForEachStretch(item, excerpt_, [&](std::string_view text, bool marked) {
            if (marked) out += "<mark>";
            AppendHtmlEscapedLine(out, text);
            if (marked) out += "</mark>";
        });
        if (excerpt_.cutAfter) out += kEllipsis;
        // Inside the text cell, after the line, where the stylesheet sets the image on its own
        // line and keeps it within the cell's width.
        AppendCrop(out, item);
        out += "</td><td>";
        if (!hint.empty()) out += leads_.Of(hint);
        out += "</td>";
        out += fields.cells;
        out += "</tr>\n";
    }

    void EndFile(std::string& out) override { out += "</tbody></table></section>\n"; }

    // What is the same in every row of an entry, made once.
    struct Fields {
        std::string_view severity;  // its name, the row's class
        std::string cells;          // the cells after the hint's, escaped
        const CatalogueEntry* row = nullptr;  // what they were made for
    };
    // Found by the entry's index, and known by the catalogue row they were
    // made of, which outlives the writer's findings.
    const Fields& FieldsOf(std::size_t index, const CatalogueEntry& row)
    {
        const std::string_view entry = row.text;
        // Growing the vector can move its elements, so a returned reference holds only until the
        // next call. Row is done with it before then.
        if (index >= fields_.size()) fields_.resize(index + 1);
        Fields& f = fields_[index];
        // A new slot has a null row and so cannot match. If another catalogue row turns up under
        // the same index, the addresses differ and the cells are made afresh.
        if (f.row == &row) return f;
        const Advice& advice = row.advice;
        f.severity = SeverityName(advice.severity);
        // The order must be that of the column headings with the basis left out. The severity's
        // label is the one part put in unescaped.
        f.cells = "<td>" + Html(entry) + "</td><td>" + Html(row.category) + "</td><td class=\"sev\">" +
                  std::string(SeverityLabel(advice.severity)) + "</td><td>" + Html(SuggestionWithAllowed(advice)) +
                  "</td>";
        // Set last, so that a first build cut short by an exception does not pass for a finished
        // one.
        f.row = &row;
        return f;
    }

    // Held by value, so the caller's object need not live as long as the writer.
    Metadata metadata_;
    std::vector<Fields> fields_;  // by entry index
    Excerpt excerpt_;
    // Given the HTML escaper, as Row adds what Of returns without escaping it again; the CSV
    // report gives its own cell writer here.
    Leads leads_{AppendHtmlEscaped};
    std::string place_;
    std::string input_;  // the input's path, to read its picture again
    // True once a read was tried, even if it failed; an empty picture_ alone could not tell a
    // failed read from one not yet made.
    bool pictureRead_ = false;
    platform::DecodedImage picture_;  // the input's picture, once read
    std::string png_;
};

}  // namespace

// The class is local to this file, so this is the one way to make it; callers hold it as a Writer.
std::unique_ptr<Writer> MakeHtmlReport(const Metadata& metadata)
{
    return std::make_unique<HtmlReport>(metadata);
}

}  // namespace verbalint::report
