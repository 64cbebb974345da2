#include "WindowPresenter.h"

#include "Report.h"
#include "ReportFile.h"
#include "Writer.h"
#include "Columns.h"
#include "ScanResult.h"
#include "SystemError.h"
#include "UserSettings.h"
#include "Utf8.h"
#include "WindowTexts.h"
#include "WordList.h"

#include "platform/FileSafety.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace verbalint::window {
namespace {

// The text is well-formed UTF-8 (the engine mends what is not), so a
// character starts at every byte that is not a continuation byte.
bool StartsCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t CountChars(std::string_view text)
{
    return CountUtf8Chars(text.data(), text.data() + text.size());
}

// Byte offset of the character count characters on from byte at.
std::size_t SkipChars(std::string_view text, std::size_t at, std::size_t count)
{
    return at + ColumnSeeker(text.substr(at)).ByteOf(count);
}

// Lines of ordinary size are kept in chunks of this size.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

std::string ResultPrefix(std::string_view entry)
{
    // The result line of an empty line is the prefix alone. Marks() measures it, while
    // AppendShown() writes its prefix by hand; both must have the same length in UTF-16 units, or
    // every mark is shifted.
    return MakeResultLine(entry, {});
}

// The list an entry comes from as the window names it: the settings page's
// box for the user's own words.
}  // namespace

std::uint32_t MarkColour(Severity severity, bool hinted)
{
    // A hint outranks the severity: even a critical word gets the hinted colour.
    if (hinted) return MarkColours::kHintedMark;
    switch (severity) {
    case Severity::Critical: return MarkColours::kCritical;
    case Severity::High: return MarkColours::kHigh;
    case Severity::Medium: break;
    }
    return MarkColours::kMedium;
}

void ResultRows::clear()
{
    rows_.clear();
    rows_.shrink_to_fit();
    text_.clear();
    places_.clear();
    longLines_.clear();
    longLines_.shrink_to_fit();
    columns_.clear();
    columns_.shrink_to_fit();

    lengths_.clear();
    lengths_.shrink_to_fit();
    variantAt_.clear();
    variantAt_.shrink_to_fit();
    hints_.clear();
    hints_.shrink_to_fit();
}

void ResultRows::Add(int check, Finding&& record, std::string* shown)
{
    Row row{};
    row.check = check;
    row.lineNumber = record.lineNumber;
    row.severity = record.severity();
    row.lineSize = record.line.size();
    row.lineChars = CountChars(record.line);
    row.variant = record.variant;
    row.dismissed = false;

    // Looked up by view: most rows are of entries already there.
    auto id = entryIds_.find(record.entry());
    const bool added = id == entryIds_.end();
    if (added) id = entryIds_.emplace(std::string(record.entry()), static_cast<std::uint32_t>(entryRows_.size())).first;
    // The latest check's row of an entry stands for all of its rows: what
    // the user's lists say of it now.
    if (added) {
        entryRows_.push_back(*record.row());
        entryRowSources_.push_back(record.row());
    } else if (entryRowSources_[id->second] != record.row()) {
        entryRows_[id->second] = *record.row();
        entryRowSources_[id->second] = record.row();
    }
    if (catalogues_.empty() || catalogues_.back() != record.catalogue()) catalogues_.push_back(record.catalogue());
    row.entry = id->second;

    // A document's places are short and many: they share chunks too.
    row.placeSize = 0;
    if (record.location) {
        const std::string place = record.Place();
        if (places_.empty() || places_.back().size() + place.size() > places_.back().capacity()) {
            places_.emplace_back();
            places_.back().reserve(std::max<std::size_t>(std::size_t{64} << 10, place.size()));
        }
        row.placeChunk = places_.size() - 1;
        row.placeAt = places_.back().size();
        row.placeSize = static_cast<std::uint32_t>(place.size());
        places_.back() += place;
    }

    row.columnsAt = columns_.size();
    row.columnsCount = static_cast<std::uint32_t>(record.columns.size());
    columns_.insert(columns_.end(), record.columns.begin(), record.columns.end());
    row.lengthsAt = kNoLengths;
    if (!record.lengths.empty()) {
        row.lengthsAt = lengths_.size();
        lengths_.insert(lengths_.end(), record.lengths.begin(), record.lengths.end());
        variantAt_.insert(variantAt_.end(), record.variantAt.begin(), record.variantAt.end());
    }

    row.hint = -1;
    if (record.hint) {
        row.hint = static_cast<std::int32_t>(hints_.size());
        hints_.emplace_back(std::string(record.hint->rule), std::move(record.hint->reason));
    }

    // Which part of the line is shown: all of it, or kShownChars characters
    // from the start, or from a little before the word when it lies further
    // on, so that the first occurrence is always in sight.
    row.shownBegin = 0;
    row.shownEnd = row.lineSize;
    row.shownFirstChar = 0;
    if (row.lineChars > kShownChars) {
        const std::size_t wordChars = CountChars(record.row()->word);
        const std::size_t first = record.columns.empty() ? 1 : record.columns.front();
        std::size_t startChar = 0;
        if (first - 1 + wordChars + kContextChars > kShownChars) startChar = first - 1 - std::min(first - 1, kContextChars);
        row.shownFirstChar = startChar;
        row.shownBegin = SkipChars(record.line, 0, startChar);
        row.shownEnd = SkipChars(record.line, row.shownBegin, kShownChars);
    }

    // Long lines are moved in rather than copied.
    row.longLine = record.line.size() >= (std::size_t{64} << 10);
    if (row.longLine) {
        row.lineAt = longLines_.size();
        longLines_.push_back(std::move(record.line));
    } else {
        if (text_.empty() || text_.back().size() + record.line.size() > text_.back().capacity()) {
            text_.emplace_back();
            text_.back().reserve(std::max(kChunkBytes, record.line.size()));
        }
        row.lineChunk = text_.size() - 1;
        row.lineAt = text_.back().size();
        text_.back() += record.line;
    }
    rows_.push_back(row);
    if (shown != nullptr) AppendShown(*shown, rows_.back());
}

std::string_view ResultRows::Line(std::size_t row) const
{
    const Row& r = rows_[row];
    if (r.longLine) return longLines_[r.lineAt];
    return std::string_view(text_[r.lineChunk]).substr(r.lineAt, r.lineSize);
}

std::string_view ResultRows::Entry(std::size_t row) const
{
    return entryRows_[rows_[row].entry].text;
}

const CatalogueEntry& ResultRows::EntryRow(std::size_t row) const
{
    return entryRows_[rows_[row].entry];
}

std::string_view ResultRows::Place(std::size_t row) const
{
    const Row& r = rows_[row];
    if (r.placeSize == 0) return {};
    return std::string_view(places_[r.placeChunk]).substr(r.placeAt, r.placeSize);
}

std::string_view ResultRows::List(std::size_t row) const
{
    return entryRows_[rows_[row].entry].list;
}

std::span<const std::uint32_t> ResultRows::Columns(std::size_t row) const
{
    const Row& r = rows_[row];
    return std::span<const std::uint32_t>(columns_.data() + r.columnsAt, r.columnsCount);
}

std::span<const std::uint32_t> ResultRows::Lengths(std::size_t row) const
{
    const Row& r = rows_[row];
    if (r.lengthsAt == kNoLengths) return {};
    return std::span<const std::uint32_t>(lengths_.data() + r.lengthsAt, r.columnsCount);
}

std::string_view ResultRows::HintRule(std::size_t row) const
{
    // A row without a hint has -1 here, which must be tested before the cast to an unsigned index.
    const std::int32_t h = rows_[row].hint;
    return h < 0 ? std::string_view() : std::string_view(hints_[static_cast<std::size_t>(h)].first);
}

std::string_view ResultRows::HintReason(std::size_t row) const
{
    const std::int32_t h = rows_[row].hint;
    return h < 0 ? std::string_view() : std::string_view(hints_[static_cast<std::size_t>(h)].second);
}

bool ResultRows::Cut(std::size_t row) const
{
    const Row& r = rows_[row];
    return r.shownBegin != 0 || r.shownEnd != r.lineSize;
}

std::string ResultRows::Text(std::size_t row) const
{
    return MakeResultLine(Entry(row), Line(row));
}

std::string ResultRows::ShownText(std::size_t row) const
{
    std::string shown;
    AppendShown(shown, rows_[row]);
    return shown;
}

void ResultRows::AppendShown(std::string& out, const Row& r) const
{
    const std::string_view line = r.longLine ? std::string_view(longLines_[r.lineAt])
                                             : std::string_view(text_[r.lineChunk]).substr(r.lineAt, r.lineSize);
    WriteResultLine(entryRows_[r.entry].text, line.substr(r.shownBegin, r.shownEnd - r.shownBegin),
                    [&](ResultLinePart part, std::string_view text) {
                        // A line shown cut says so at either end.
                        if (part == ResultLinePart::Line && r.shownBegin != 0) out += kCutBefore;
                        out += text;
                        if (part == ResultLinePart::Line && r.shownEnd != r.lineSize) out += CutAfter(r.lineChars);
                    });
}

std::vector<TextSpan> ResultRows::Marks(std::size_t row) const
{
    const Row& r = rows_[row];
    const std::string_view line = Line(row);
    const std::string_view entry = entryRows_[r.entry].text;
    const std::size_t wordChars = CountChars(entryRows_[r.entry].word);
    std::size_t base = Utf16Units(ResultPrefix(entry));
    if (r.shownBegin != 0) base += Utf16Units(kCutBefore);
    const std::string_view shown = line.substr(r.shownBegin, r.shownEnd - r.shownBegin);

    std::vector<TextSpan> marks;
    // Walks the shown part once, as columns ascend, counting the UTF-16
    // units up to each occurrence.
    ColumnSeeker seeker(shown);
    std::size_t at = 0;     // bytes of the shown part passed
    std::size_t units = 0;  // their UTF-16 units
    for (std::uint32_t i = 0; i < r.columnsCount; ++i) {
        const std::size_t column = columns_[r.columnsAt + i];
        if (column == 0 || column - 1 < r.shownFirstChar) continue;
        const std::size_t start = seeker.ByteOf(column - 1 - r.shownFirstChar);
        if (start >= shown.size()) break;
        units += Utf16Units(shown.substr(at, start - at));
        at = start;
        // The word may run past the end of what is shown; it is marked as
        // far as it is shown.
        const bool lengths = r.lengthsAt != kNoLengths;
        const std::size_t chars = lengths ? lengths_[r.lengthsAt + i] : wordChars;
        const std::size_t end = SkipChars(shown, start, chars);
        marks.push_back({base + units, Utf16Units(shown.substr(start, end - start)),
                         lengths && variantAt_[r.lengthsAt + i] != 0});
    }
    return marks;
}

std::string CountsText(const ResultCounts& counts)
{
    if (counts.total == 0) return {};
    std::string text;
    // A severity without results is still listed with 0; only a check with no results at all gives
    // an empty text. The enum's value is the index into bySeverity.
    for (Severity s : {Severity::Critical, Severity::High, Severity::Medium}) {
        if (!text.empty()) text += kSeparator;
        text += SeverityLabel(s);
        text += ' ';
        text += std::to_string(counts.bySeverity[static_cast<std::size_t>(s)]);
    }
    text += kSeparator;
    text += kHintedCount;
    text += ' ';
    text += std::to_string(counts.hinted);
    return text;
}

std::string DoneStatusText(const DecodeReport& decoded, std::uint64_t picturesWithoutText)
{
    // Bytes that did not decode are text the check could not read: the
    // status says so rather than pass the file as clean.
    std::string status = kDone;
    if (decoded.undecodableBytes != 0) status += UndecodedText(decoded.undecodableBytes, decoded.encoding);
    // Nor does a picture without text pass as checked text.
    if (picturesWithoutText != 0) status += BlankPicturesText(picturesWithoutText);
    return status;
}

std::string FailureStatusText(std::string_view path, std::string_view reason,
                              const std::function<bool(const std::string&)>& fits)
{
    auto make = [&](std::string_view shownPath) {
        std::string text = kFailedPrefix;
        text += shownPath;
        text += ": ";
        text += reason;
        return text;
    };
    // fits is the caller's test of whether a text has room. The reason is never shortened, only
    // the path.
    std::string whole = make(path);
    if (fits(whole)) return whole;
    // Character boundaries of the path, so that a cut never splits one.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (StartsCharacter(path[i])) starts.push_back(i);
    }
    const std::size_t chars = starts.size();
    auto shortened = [&](std::size_t keep) {
        // keep characters in all: the first half from the start, the rest
        // from the end, with an ellipsis between.
        const std::size_t head = (keep + 1) / 2;
        const std::size_t tail = keep - head;
        std::string shown(path.substr(0, head < chars ? starts[head] : path.size()));
        shown += "…";
        shown += path.substr(tail == 0 ? path.size() : starts[chars - tail]);
        return make(shown);
    };
    // The most characters that still fit, found by halving.
    std::size_t low = 0;
    // The whole path has already failed to fit, so at least one character must go.
    std::size_t high = chars == 0 ? 0 : chars - 1;
    while (low < high) {
        // Rounding up is what ends the loop: with low 4 and high 5, mid is 5 and either bound
        // moves. Rounded down it would be 4, and a fit would set low to 4 again for ever. The
        // search relies on a shorter path fitting whenever a longer one does.
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(shortened(mid))) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // low may be 0 without having been tested, so the result can still be too wide when the reason
    // alone fills the bar.
    return shortened(low);
}

std::vector<FileFilter> OpenFilters()
{
    static const FileFilter formats[] = {
        {"Word(*.docx)", "*.docx"},
        {"Excel(*.xlsx)", "*.xlsx"},
        {"CSV(*.csv;*.tsv)", "*.csv;*.tsv"},
        {"HTML(*.html;*.htm)", "*.html;*.htm"},
        {kPictureFilterName, kPictureFilterPattern},
    };
    std::string all = kOpenFilterPattern;
    for (const FileFilter& f : formats) all += ";" + f.pattern;
    std::vector<FileFilter> filters{{std::string(kAllSupportedFilterName) + "(" + all + ")", all},
                                    {kOpenFilterName, kOpenFilterPattern}};
    filters.insert(filters.end(), std::begin(formats), std::end(formats));
    return filters;
}

const std::vector<std::string>& SupportedExtensions()
{
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> out;
        const std::string all = OpenFilters().front().pattern;
        std::size_t at = 0;
        while (at < all.size()) {
            std::size_t end = all.find(';', at);
            if (end == std::string::npos) end = all.size();
            const std::string_view pattern = std::string_view(all).substr(at, end - at);
            if (pattern.starts_with("*.")) out.emplace_back(pattern.substr(2));
            at = end + 1;
        }
        return out;
    }();
    return extensions;
}

namespace {

// Paths as the engine opens them: bytes on POSIX systems, UTF-8 on Windows.
std::filesystem::path FsPath(const std::string& path)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return std::filesystem::path(path);
#endif
}

std::string EnginePath(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return path.native();
#endif
}

// The last part of a path as the field shows it: after the last separator
// the system knows (a backslash is part of a name on POSIX systems).
std::string_view BaseName(std::string_view path)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Supported(const std::filesystem::path& name)
{
    std::string extension = EnginePath(name.extension());
    if (extension.empty()) return false;
    extension.erase(0, 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::vector<std::string>& known = SupportedExtensions();
    return std::find(known.begin(), known.end(), extension) != known.end();
}

void Walk(const std::filesystem::path& folder, std::vector<std::string>& out, int depth)
{
    // Deep enough for any real tree; a loop of bind mounts ends here.
    if (depth > 64) return;
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return EnginePath(a.path().filename()) < EnginePath(b.path().filename());
    });
    for (const auto& entry : entries) {
        // Links inside a folder are not followed, nor anything but files
        // and folders opened.
        std::error_code e;
        const std::filesystem::file_status status = entry.symlink_status(e);
        if (e) continue;
        if (std::filesystem::is_directory(status)) {
            Walk(entry.path(), out, depth + 1);
        } else if (std::filesystem::is_regular_file(status) && Supported(entry.path())) {
            out.push_back(EnginePath(entry.path()));
        }
    }
}

}  // namespace

std::vector<std::string> ExpandInputs(const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (std::filesystem::is_directory(FsPath(path), ec)) {
            Walk(FsPath(path), out, 0);
        } else {
            out.push_back(path);  // a file, or what the check will say is wrong
        }
    }
    return out;
}

std::string FieldOfFiles(const std::vector<std::string>& files)
{
    if (files.size() == 1) return files.front();
    std::string field;
    for (const std::string& file : files) {
        if (!field.empty()) field += ' ';
        field += '"' + file + '"';
    }
    return field;
}

std::vector<std::string> FilesOfField(const std::string& field)
{
    // Only a field that is quoted names throughout is a list: a path may
    // hold quotes and blanks of its own.
    std::vector<std::string> files;
    std::size_t at = 0;
    while (at < field.size()) {
        if (field[at] == ' ') {
            ++at;
            continue;
        }
        if (field[at] != '"') return {field};
        const std::size_t end = field.find('"', at + 1);
        if (end == std::string::npos || end == at + 1) return {field};
        files.push_back(field.substr(at + 1, end - at - 1));
        at = end + 1;
        if (at < field.size() && field[at] != ' ') return {field};
    }
    if (files.empty()) return {field};
    return files;
}

std::string SuggestedReportName(std::string_view file, int year, int month, int day)
{
    std::string name = kReportNameStart;
    std::string stem;
    if (!file.empty()) {
        stem = std::string(BaseName(file));
        if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot != 0) stem.erase(dot);
    }
    name += stem.empty() ? std::string(kReportNoFile) : stem;
    char date[16];
    std::snprintf(date, sizeof date, "-%04d%02d%02d", year, month, day);
    name += date;
    name += ".html";
    return name;
}

WindowPresenter::WindowPresenter(WindowView& view, CheckSession::Post post)
    : view_(view)
{
    CheckSession::Callbacks callbacks;
    callbacks.results = [this](int check, std::vector<Finding>& records) { OnResults(check, records); };
    callbacks.progress = [this](int check, std::uint64_t bytesRead, std::uint64_t fileSize) {
        OnProgress(check, bytesRead, fileSize);
    };
    callbacks.decoded = [this](int check, const DecodeReport& report) { decoded_[check] = report; };
    callbacks.pictures = [this](int check, std::uint64_t withoutText) { blankPictures_[check] = withoutText; };
    callbacks.finished = [this](int check, std::string_view path, std::string_view reason) {
        OnFinished(check, path, reason);
    };
    session_ = std::make_unique<CheckSession>(std::move(post), std::move(callbacks));
}

WindowPresenter::~WindowPresenter()
{
    // Ends the session before any other member goes, whatever order they are declared in, as its
    // callbacks use the rows, the counts and the view.
    session_.reset();
}

std::string WindowPresenter::Title(std::string_view appName, std::string_view version)
{
    return std::string(appName) + std::string(version);
}

std::string WindowPresenter::Link(std::string_view host, std::string_view appCode, std::string_view version)
{
    return LinkAddress(host, appCode, version);
}

bool WindowPresenter::Start(const std::string& field, std::string enginePath, std::function<CheckSetup()> makeSetup)
{
    // Only an empty field is refused: blanks or a missing file are a path
    // like any other, and the check says what is wrong with it.
    if (field.empty()) {
        view_.ShowMessage(kLoadFirst);
        return false;
    }
    if (!session_) return false;
    view_.SetStatus(kChecking, kChecking);
    view_.SetInfo({});
    std::string opened = enginePath;
    latestCheck_ = session_->Start(std::move(enginePath), std::move(makeSetup), field);
    checkFiles_[latestCheck_] = field;
    checkPaths_[latestCheck_] = std::move(opened);
    counts_[latestCheck_];
    ++running_;
    view_.SetProgress(0);
    view_.ShowProgress(true);
    return true;
}

bool WindowPresenter::StartFiles(std::vector<FileToCheck> files,
                                 std::function<std::function<CheckSetup()>()> setups)
{
    if (files.empty()) {
        view_.ShowMessage(kLoadFirst);
        return false;
    }
    for (FileToCheck& file : files) queue_.push_back(std::move(file));
    queueSetups_ = std::move(setups);
    if (queuedCheck_ == 0) StartNext();
    return true;
}

void WindowPresenter::StartNext()
{
    queuedCheck_ = 0;
    while (!queue_.empty() && session_) {
        FileToCheck next = std::move(queue_.front());
        queue_.pop_front();
        if (next.field.empty()) continue;
        view_.ShowField(next.field);
        if (Start(next.field, std::move(next.enginePath), queueSetups_())) {
            queuedCheck_ = latestCheck_;
            return;
        }
    }
}

void WindowPresenter::Deliver()
{
    if (session_) session_->Deliver();
}

void WindowPresenter::Clear()
{
    rows_.clear();
    pictureRows_.clear();
    filesChecked_ = 0;
    boxCounts_ = {};
    firstRows_.clear();
    // The files the box no longer shows need not be kept from a report's
    // name; those of checks still running still are.
    for (auto it = checkPaths_.begin(); it != checkPaths_.end();) {
        it = counts_.contains(it->first) ? std::next(it) : checkPaths_.erase(it);
    }
}

std::string WindowPresenter::SuggestedReportName() const
{
    // The file of the box's first check that has a row, else the latest.
    std::string file;
    if (!rows_.empty()) {
        file = CheckFile(0);
    } else if (const auto named = checkFiles_.find(latestCheck_); named != checkFiles_.end()) {
        file = named->second;
    }
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return window::SuggestedReportName(file, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string WindowPresenter::ReportPath(std::string path, std::size_t filter)
{
    const std::span<const report::ReportFormat> formats = report::ReportFormats();
    if (report::ReportFormatFor(path) == nullptr) {
        path += '.';
        path += formats[std::min(filter, formats.size() - 1)].extensions.front();
    }
    return path;
}

namespace {

// A report's file as an input's output: the writer's text goes to the file
// a megabyte at a time, and the first error is kept.
class ReportFileOutput final : public report::InputOutput {
public:
    explicit ReportFileOutput(report::File& file)
        : file_(file)
    {
    }

    std::string& text() override { return text_; }
    bool Flow() override
    {
        if (text_.size() >= (std::size_t{1} << 20)) Flush();
        return !failed_;
    }
    bool WriteInTurn(const std::function<void(report::TextOut&)>& write) override
    {
        struct Append final : report::TextOut {
            std::string& text;
            explicit Append(std::string& t)
                : text(t)
            {
            }
            void Put(std::string_view piece) override { text += piece; }
        } append(text_);
        write(append);
        return Flow();
    }
    void Flush()
    {
        if (!failed_ && !text_.empty()) failed_ = file_.Write(text_);
        text_.clear();
    }
    std::error_code failed() const { return failed_; }

private:
    report::File& file_;
    std::string text_;
    std::error_code failed_;
};

}  // namespace

std::string WindowPresenter::ExportReport(const std::string& path) const
{
    const report::ReportFormat* format = report::ReportFormatFor(path);
    if (format == nullptr) return kReportNameWrong;
    // The report must not take the place of a file it reports on, under
    // whatever name it is reached.
    if (const std::optional<FileIdentity> target = IdentityOf(path)) {
        for (const auto& [check, input] : checkPaths_) {
            if (IdentityOf(input) == target) return kReportIsInput;
        }
    }
    report::File file;
    if (const std::error_code ec = file.Open(path)) return SystemTextToUtf8(ec.message());
    // Each check's rows together, in the order the checks began.
    std::map<int, std::vector<std::size_t>> byCheck;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (!rows_.Dismissed(row)) byCheck[rows_.Check(row)].push_back(row);
    }
    // Each of the box's entries counted under one number, in the order
    // verbalint-scan's catalogue gives them, so that the legend lists them
    // as its report does: built-in entries by their place in the built-in
    // list, the others after them in the order they were first found.
    std::map<std::string_view, std::size_t> builtIn;
    const std::shared_ptr<const Catalogue> listed = Catalogue::BuiltIn();
    for (std::size_t i = 0; i < listed->size(); ++i) builtIn.emplace((*listed)[i].text, i);
    std::map<std::size_t, std::size_t> order;  // the box's number of an entry, and where it goes
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const CatalogueEntry& entry = rows_.EntryRow(row);
        const auto known = entry.list.empty() ? builtIn.find(entry.text) : builtIn.end();
        order.emplace(rows_.EntryId(row), known != builtIn.end() ? known->second : listed->size() + rows_.EntryId(row));
    }
    std::vector<std::pair<std::size_t, std::size_t>> sorted;  // where it goes, the box's number
    for (const auto& [id, at] : order) sorted.emplace_back(at, id);
    std::sort(sorted.begin(), sorted.end());
    std::map<std::size_t, std::size_t> numberOf;  // the box's number, the report's
    for (std::size_t i = 0; i < sorted.size(); ++i) numberOf[sorted[i].second] = i;
    // The same writer as verbalint-scan --report's, given each row as the
    // result it was.
    const std::unique_ptr<report::Writer> writer = format->make({});
    ReportFileOutput out(file);
    writer->BeginRun(out.text());
    DocumentLocation location;
    std::optional<Hint> hint;
    for (const auto& [check, list] : byCheck) {
        const auto named = checkFiles_.find(check);
        report::InputName input;
        input.path = named == checkFiles_.end() ? std::string() : named->second;
        input.decoded = input.path;
        writer->BeginInput(out, input);
        for (const std::size_t row : list) {
            ScanResult result;
            result.entryIndex = numberOf[rows_.EntryId(row)];
            result.row = &rows_.EntryRow(row);
            result.entry = result.row->text;
            result.word = result.row->word;
            result.category = result.row->category;
            result.list = result.row->list;
            result.lineNumber = rows_.LineNumber(row);
            result.line = rows_.Line(row);
            result.columns = rows_.Columns(row);
            result.lengths = rows_.Lengths(row);
            // A document's row keeps its place whole, its line there
            // included: it stands as the place of the text's first line.
            if (const std::string_view place = rows_.Place(row); !place.empty()) {
                location.text.assign(place);
                result.location = &location;
                result.lineNumber = 1;
            }
            hint.reset();
            if (rows_.Hinted(row)) hint = Hint{rows_.HintRule(row), std::string(rows_.HintReason(row))};
            writer->Finding(out, result, hint);
        }
        writer->EndInput(out, input, true, list.size());
    }
    report::RunTotals totals;
    writer->AddTo(totals);
    totals.filesChecked = std::max<std::uint64_t>(filesChecked_, byCheck.size());
    totals.unitsCounted = false;  // the window's checks do not count them
    writer->EndRun(out.text(), totals);
    out.Flush();
    const std::error_code closed = file.Close();
    if (out.failed() || closed) return SystemTextToUtf8((out.failed() ? out.failed() : closed).message());
    return {};
}

void WindowPresenter::OnResults(int check, std::vector<Finding>& records)
{
    const std::size_t first = rows_.size();
    const bool wantsText = view_.WantsText();
    std::string shown;
    ResultCounts& counts = counts_[check];
    if (!records.empty() && !firstRows_.contains(check)) firstRows_[check] = first;
    for (Finding& record : records) {
        ++counts.total;
        ++counts.bySeverity[static_cast<std::size_t>(record.severity())];
        if (record.hint) ++counts.hinted;
        if (wantsText && rows_.size() != first) shown += '\n';
        if (PixelBox line, word; FindingBoxes(record, line, word)) {
            pictureRows_[rows_.size()] = {checkPaths_[check], record.location->image.name, line, word};
        }
        rows_.Add(check, std::move(record), wantsText ? &shown : nullptr);
        Count(rows_.size() - 1, 1);
    }
    view_.AppendRows(first, records.size(), shown);
}

void WindowPresenter::OnProgress(int check, std::uint64_t bytesRead, std::uint64_t fileSize)
{
    // The bar follows the newest check only, so two checks cannot pull it back and forth. With the
    // size unknown it stays where it is.
    if (check != latestCheck_ || fileSize == 0) return;
    // The cap covers a file that grew while it was read. The scale runs from 0 to 1000: 300 of
    // 1200 bytes give 250.
    const double share = std::min(1.0, static_cast<double>(bytesRead) / static_cast<double>(fileSize));
    view_.SetProgress(static_cast<int>(share * 1000));
}

void WindowPresenter::OnFinished(int check, std::string_view path, std::string_view reason)
{
    --running_;
    counts_.erase(check);
    const DecodeReport decoded = decoded_[check];
    decoded_.erase(check);
    const std::uint64_t blankPictures = blankPictures_[check];
    blankPictures_.erase(check);
    if (reason.empty()) {
        ++filesChecked_;
        // The counts are of the box as it stands: every check in it.
        lastCounts_ = CountsText(boxCounts_);
        const std::string status = DoneStatusText(decoded, blankPictures);
        view_.SetStatus(status, status);
        view_.SetInfo(lastCounts_);
        // The check's results are read from its first.
        if (const auto first = firstRows_.find(check); first != firstRows_.end() && first->second < rows_.size()) {
            view_.ShowRow(first->second);
        }
    } else {
        // The panel has the whole bar for the reason, and a tip with all.
        lastCounts_.clear();
        view_.SetInfo({});
        const std::string whole = kFailedPrefix + std::string(path) + ": " + std::string(reason);
        view_.SetStatus(FailureStatusText(path, reason, [this](const std::string& t) { return view_.StatusFits(t); }),
                        whole);
    }
    if (check == latestCheck_) view_.ShowProgress(false);
    if (check == queuedCheck_) StartNext();
}

void WindowPresenter::Count(std::size_t row, int sign)
{
    const auto add = [sign](std::size_t& n) { n = sign > 0 ? n + 1 : n - 1; };
    add(boxCounts_.total);
    add(boxCounts_.bySeverity[static_cast<std::size_t>(rows_.SeverityOf(row))]);
    if (rows_.Hinted(row)) add(boxCounts_.hinted);
}

void WindowPresenter::Dismiss(std::size_t row, bool dismissed)
{
    if (row >= rows_.size() || rows_.Dismissed(row) == dismissed) return;
    rows_.SetDismissed(row, dismissed);
    Count(row, dismissed ? -1 : 1);
    if (!running_) lastCounts_ = CountsText(boxCounts_);
    view_.RowChanged(row);
    view_.SetInfo(SelectionText(row));
}

std::string WindowPresenter::CheckFile(std::size_t row) const
{
    const auto named = checkFiles_.find(rows_.Check(row));
    return named == checkFiles_.end() ? std::string() : named->second;
}

std::string WindowPresenter::MarginPlace(std::size_t row) const
{
    if (const std::string_view place = rows_.Place(row); !place.empty()) return std::string(place);
    return ResultPlace(nullptr, rows_.LineNumber(row));
}

std::string WindowPresenter::MarginFile(std::size_t row) const
{
    const auto first = firstRows_.find(rows_.Check(row));
    if (first == firstRows_.end() || first->second != row) return {};
    return std::string(BaseName(CheckFile(row)));
}

std::string WindowPresenter::MarginTip(std::size_t row) const
{
    std::string tip = CheckFile(row);
    if (!tip.empty()) tip += "\n";
    tip += MarginPlace(row);
    if (rows_.Dismissed(row)) {
        tip += kSeparator;
        tip += kDismissedNote;
    }
    return tip;
}

void WindowPresenter::Select(std::optional<std::size_t> row)
{
    if (row && *row < rows_.size()) {
        view_.SetInfo(SelectionText(*row));
    } else {
        view_.SetInfo(CountsText(boxCounts_));
    }
}

void WindowPresenter::OpenDetails(std::size_t row)
{
    if (row >= rows_.size()) return;
    if (const auto spot = pictureRows_.find(row); spot != pictureRows_.end()) {
        platform::DecodedImage crop;
        std::string error;
        // A picture gone or changed since the check: the text alone.
        if (PictureCrop(spot->second.path, spot->second.imageName, spot->second.line, spot->second.word, crop, error)) {
            view_.ShowPictureDetails(DetailsText(row), crop);
            return;
        }
    }
    view_.ShowDetails(DetailsText(row));
}

std::string WindowPresenter::PlaceText(std::size_t row) const
{
    if (const std::string_view place = rows_.Place(row); !place.empty()) return std::string(place);
    return kLineNumberBefore + std::to_string(rows_.LineNumber(row)) + kLineNumberAfter;
}

std::string WindowPresenter::SelectionText(std::size_t row) const
{
    const CatalogueEntry& entry = rows_.EntryRow(row);
    const Advice& advice = entry.advice;
    std::string text = PlaceText(row);
    if (entry.word.size() < entry.text.size()) {
        text += kSeparator;
        text += entry.category;
    }
    text += kSeparator;
    text += kRiskLabel;
    text += SeverityLabel(rows_.SeverityOf(row));
    text += kSeparator;
    text += kSuggestionLabel;
    text += advice.suggestion;
    if (rows_.Dismissed(row)) {
        text += kSeparator;
        text += kDismissedNote;
    }
    return text;
}

std::string WindowPresenter::DetailsText(std::size_t row) const
{
    const Advice& advice = rows_.EntryRow(row).advice;
    std::string text = PlaceText(row) + "：";
    text += rows_.Cut(row) ? rows_.ShownText(row) : rows_.Text(row);
    text += "\n\n";
    auto add = [&](const char* label, std::string_view value) {
        if (value.empty()) return;
        text += label;
        text += value;
        text += '\n';
    };
    // A hinted use may well stay: that comes first, and the rule after it
    // is what applies should the use be the claim after all.
    if (rows_.Hinted(row)) {
        text += HintedLead({rows_.HintRule(row), std::string(rows_.HintReason(row))});
        text += '\n';
    }
    add(kRiskLabel, SeverityLabel(rows_.SeverityOf(row)));
    add(kBasisLabel, advice.basis);
    add(kPenaltyLabel, advice.penalty);
    add(kRuleLabel, advice.rule);
    add(kSuggestionLabel, advice.suggestion);
    add(kAllowedLabel, advice.allowedWhen);
    if (rows_.Variant(row)) add(kVariantLabel, kVariantNote);
    if (!rows_.List(row).empty()) add(kListLabel, ListShownName(rows_.List(row)));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace verbalint::window
