// What the report writers share: the part of a line they show and where
// it is marked, the column heads, the metadata's rows and the lead of a
// hinted row. Not seen outside the reports.
#pragma once

#include "Columns.h"
#include "Report.h"
#include "ScanResult.h"
#include "Utf8.h"
#include "Writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace verbalint::report::parts {

inline constexpr char kEllipsis[] = "\xE2\x80\xA6";  // …

// The part of a line a report shows, in characters from 0, and the
// stretches of it to mark. A line longer than kShownLineChars is shown cut
// around the word, as the windows show it: a description exported as one
// line can run to megabytes, which neither a page nor a spreadsheet cell
// should carry.
struct Excerpt {
    std::size_t begin = 0;
    std::size_t end = 0;  // when not cut after, anywhere from the line's end on
    bool cutBefore = false;
    bool cutAfter = false;
    std::vector<std::pair<std::size_t, std::size_t>> marks;  // [from, to), ascending, apart
    // The line is shown whole and marks count its bytes, known from the
    // check, rather than characters.
    bool inBytes = false;
};

// The excerpt of item's line; marks only when withMarks.
void MakeExcerpt(const ScanResult& item, bool withMarks, Excerpt& x);

// Calls put(text, marked) for the stretches of the excerpt, in order.
template <typename Put>
void ForEachStretch(const ScanResult& item, const Excerpt& x, Put&& put)
{
    const std::string_view line = item.line;
    if (x.begin == 0 && x.marks.empty() && !x.cutAfter) {
        put(line, false);
        return;
    }
    if (x.inBytes) {
        std::size_t at = 0;
        for (const auto& [from, to] : x.marks) {
            if (from > at) put(line.substr(at, from - at), false);
            put(line.substr(from, to - from), true);
            at = to;
        }
        if (at < line.size()) put(line.substr(at), false);
        return;
    }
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
    const std::size_t restEnd = x.cutAfter ? advanceTo(x.end) : line.size();
    if (restEnd > restStart) put(line.substr(restStart, restEnd - restStart), false);
}

// The column heads, the same in the page's tables and the CSV file.
inline constexpr std::array<std::string_view, 8> kColumns = {
    "\xE4\xBD\x8D\xE7\xBD\xAE",  // 位置
    "\xE5\x86\x85\xE5\xAE\xB9",  // 内容
    "\xE6\x8F\x90\xE7\xA4\xBA",  // 提示
    "\xE8\xAF\x8D\xE6\x9D\xA1",  // 词条
    "\xE7\xB1\xBB\xE5\x88\xAB",  // 类别
    "\xE9\xA3\x8E\xE9\x99\xA9",  // 风险
    "\xE4\xBE\x9D\xE6\x8D\xAE",  // 依据
    "\xE5\xBB\xBA\xE8\xAE\xAE",  // 建议
};
inline constexpr std::string_view kFileColumn = "\xE6\x96\x87\xE4\xBB\xB6";  // 文件
// The page leaves the basis (column 6) to its legend.
inline constexpr std::size_t kBasisColumn = 6;
inline constexpr char kTitleLabel[] = "\xE6\x8A\xA5\xE5\x91\x8A";  // 报告

// The metadata as names and values, those that are there, in order.
std::vector<std::pair<std::string, std::string>> MetadataRows(const Metadata& m);

// What a hinted row says right after its line, before the rule: that the
// use may stay, and why, as verbalint-scan --explain says it first.
std::string Lead(std::string_view hint);

// The same as a report writes it (escaped for its format by write), made
// once for each reason: a few reasons stand for many rows.
class Leads {
public:
    explicit Leads(void (*write)(std::string& out, std::string_view text))
        : write_(write)
    {
    }

    const std::string& Of(std::string_view hint)
    {
        const auto found = leads_.find(hint);
        if (found != leads_.end()) return found->second;
        std::string written;
        write_(written, Lead(hint));
        return leads_.emplace(std::string(hint), std::move(written)).first->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    void (*write_)(std::string& out, std::string_view text);
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> leads_;
};

// Where a person finds a result: its line's number, or its place in a
// document and its line there when it is not the first.
inline void AppendPlace(std::string& out, const ScanResult& result)
{
    out += ResultPlace(result.location, result.lineNumber);
}

// What a report writer does with each input whatever its format: a file's
// table begins with its first finding, and the tally counts as the rows go.
class ReportWriter : public Writer {
public:
    void BeginInput(InputOutput&, const InputName& input) override
    {
        path_ = input.path;
        began_ = false;
    }

    SinkAction Finding(InputOutput& out, const ScanResult& result, const std::optional<Hint>& hint) override
    {
        if (!began_) {
            BeginFile(out.text(), path_);
            began_ = true;
        }
        tally_.Count(result, hint.has_value());
        Row(out.text(), result, hint ? std::string_view(hint->reason) : std::string_view());
        return out.Flow() ? SinkAction::Continue : SinkAction::Stop;
    }

    void EndInput(InputOutput& out, const InputName&, bool, std::uint64_t results) override
    {
        if (began_) EndFile(out.text());
        tally_.FileDone(path_, results);
    }

    void AddTo(RunTotals& totals) const override { totals.report.Add(tally_); }

protected:
    // The start of a file's results, one result (hint: the reason its use
    // may stay, or empty) and the end of the file's results.
    virtual void BeginFile(std::string& out, std::string_view path) = 0;
    virtual void Row(std::string& out, const ScanResult& result, std::string_view hint) = 0;
    virtual void EndFile(std::string& /*out*/) {}

private:
    Tally tally_;
    std::string path_;
    bool began_ = false;
};

}  // namespace verbalint::report::parts
