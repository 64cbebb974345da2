// What both windows do above the check session, written once: checking the
// file field, starting a check, progress, the end of a check with its
// counts, the title and the web links, and the result rows with what is
// known about each. A window implements WindowView with its own controls and
// forwards its handlers here; everything it is handed is UTF-8.
#pragma once

#include "CheckSession.h"
#include "PictureCrop.h"
#include "Knowledge.h"
#include "Finding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint::window {

class WindowView {
public:
    virtual ~WindowView() = default;
    // A modal message with one OK button, titled with the program's name.
    virtual void ShowMessage(const std::string& text) = 0;
    // The status panel's text, and the whole of it for the panel's tip.
    virtual void SetStatus(const std::string& text, const std::string& whole) = 0;
    // True when text fits in the status panel as it is shown after a check
    // failed (the panel alone, with nothing beside it).
    virtual bool StatusFits(const std::string& text) const = 0;
    // The short text beside the status: a check's counts, or the selected
    // result. Empty hides it.
    virtual void SetInfo(const std::string& text) = 0;
    // The progress bar: shown or not, and how far, in thousandths.
    virtual void ShowProgress(bool shown) = 0;
    virtual void SetProgress(int permille) = 0;
    // Rows first .. first+count-1 were added at the end of the result box;
    // shownText is their shown texts joined by LF, when WantsText().
    virtual void AppendRows(std::size_t first, std::size_t count, const std::string& shownText) = 0;
    // False for a box that draws its rows itself and needs no text.
    virtual bool WantsText() const { return true; }
    // A box with everything known about one result.
    virtual void ShowDetails(const std::string& text) = 0;
    // Scrolls the box so that row is the first in sight, leaving the caret
    // where it is.
    virtual void ShowRow(std::size_t row) { (void)row; }
    // A row was dismissed or restored: it is drawn again.
    virtual void RowChanged(std::size_t row) { (void)row; }
    // A queued check of several files begins the next one: the file field
    // shows it.
    virtual void ShowField(const std::string& field) { (void)field; }
    // The same for a result read from a picture, with the part of the
    // picture around its line, the word boxed (PictureCrop.h).
    virtual void ShowPictureDetails(const std::string& text, const platform::DecodedImage&) { ShowDetails(text); }
};

// A stretch of a row's shown text, in UTF-16 code units from its start,
// which is how both toolkits count characters.
struct TextSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    bool variant = false;  // an occurrence found through folding or skipping
    bool operator==(const TextSpan&) const = default;
};

// Colours of the marks, as 0xRRGGBB: the background of a marked word by
// severity, and the text and marks of a result that is likely allowed.
struct MarkColours {
    static constexpr std::uint32_t kCritical = 0xFFB0B0;
    static constexpr std::uint32_t kHigh = 0xFFD38A;
    static constexpr std::uint32_t kMedium = 0xFFF08A;
    static constexpr std::uint32_t kHintedText = 0x8A8A8A;
    static constexpr std::uint32_t kHintedMark = 0xE4E4E4;
    static constexpr std::uint32_t kVariantLine = 0x7A3E00;  // the dashed line under a variant
};
std::uint32_t MarkColour(Severity severity, bool hinted);

// The result rows of the box, in the order shown. A row keeps the whole
// line; a very long line is shown cut, with a mark saying so, so that the
// box stays quick, while copying, the details and the row's Text() still
// have all of it.
class ResultRows {
public:
    // Lines with more characters than this are shown cut.
    static constexpr std::size_t kShownChars = kShownLineChars;
    // How many characters before the word a cut line keeps, when the word
    // lies beyond the start.
    static constexpr std::size_t kContextChars = kShownContextChars;

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear();

    // Adds a row; appends its shown text to shown when that is given.
    void Add(int check, Finding&& record, std::string* shown = nullptr);

    std::string_view Line(std::size_t row) const;
    std::string_view Entry(std::size_t row) const;
    // The entry's catalogue row, with its advice.
    const CatalogueEntry& EntryRow(std::size_t row) const;
    // The entry's number among the box's entries, the same for every row of
    // one entry.
    std::size_t EntryId(std::size_t row) const { return rows_[row].entry; }
    // The word's columns in the whole line, in characters from 1.
    std::span<const std::uint32_t> Columns(std::size_t row) const;
    // Per column, the occurrence's length in characters as written; empty
    // without variant matching, where each is its word.
    std::span<const std::uint32_t> Lengths(std::size_t row) const;
    std::uint64_t LineNumber(std::size_t row) const { return rows_[row].lineNumber; }
    // A document's place, as verbalint-scan -n writes it ("商品!B4"); empty
    // for a line of plain text.
    std::string_view Place(std::size_t row) const;
    // The user's list the entry comes from; empty for the built-in list.
    std::string_view List(std::size_t row) const;
    // Every occurrence in the row is a variant.
    bool Variant(std::size_t row) const { return rows_[row].variant; }
    Severity SeverityOf(std::size_t row) const { return rows_[row].severity; }
    bool Hinted(std::size_t row) const { return rows_[row].hint >= 0; }
    std::string_view HintReason(std::size_t row) const;
    std::string_view HintRule(std::size_t row) const;
    bool Cut(std::size_t row) const;
    int Check(std::size_t row) const { return rows_[row].check; }
    // The user set the row aside: it stays in the box, greyed, and leaves
    // the counts and the report.
    bool Dismissed(std::size_t row) const { return rows_[row].dismissed; }
    void SetDismissed(std::size_t row, bool dismissed) { rows_[row].dismissed = dismissed; }
    // The result line, whole, as verbalint-scan prints it.
    std::string Text(std::size_t row) const;
    // What the box shows for the row.
    std::string ShownText(std::size_t row) const;
    // Each occurrence of the word in the shown text, in UTF-16 units, as long
    // as it is written there.
    std::vector<TextSpan> Marks(std::size_t row) const;

private:
    struct Row {
        std::uint64_t lineNumber;
        std::size_t lineChunk;     // in text_; unused when long
        std::size_t lineAt;        // in that chunk, or in longLines_ when long
        std::size_t lineSize;
        std::size_t shownBegin;    // bytes of the line that are shown
        std::size_t shownEnd;
        std::size_t shownFirstChar;  // characters before shownBegin
        std::size_t lineChars;
        std::size_t placeChunk;    // in places_, when placeSize is not 0
        std::size_t placeAt;
        std::uint32_t placeSize;
        std::size_t columnsAt;
        std::uint32_t columnsCount;
        std::size_t lengthsAt;  // in lengths_ and variantAt_, or kNoLengths
        std::uint32_t entry;       // in entryRows_
        std::int32_t hint;         // in hints_, or -1
        int check;
        Severity severity;
        bool longLine;
        bool variant;
        bool dismissed;
    };
    void AppendShown(std::string& out, const Row& row) const;

    // Both grow in pieces, never moving what they hold: a million rows
    // would otherwise be copied again and again as they grow.
    std::deque<Row> rows_;
    std::vector<std::string> text_;       // the lines of ordinary size, in chunks
    std::vector<std::string> longLines_;  // each long line on its own, moved in
    std::vector<std::string> places_;     // documents' places, in chunks
    std::vector<std::uint32_t> columns_;
    // Of results found with variant matching, per column.
    static constexpr std::size_t kNoLengths = ~std::size_t{0};
    std::vector<std::uint32_t> lengths_;
    std::vector<std::uint8_t> variantAt_;
    // Per entry, its row as the latest check that found it had it, where
    // that row is, and the catalogues that hold the rows.
    std::vector<CatalogueEntry> entryRows_;
    std::vector<const CatalogueEntry*> entryRowSources_;
    std::vector<std::shared_ptr<const Catalogue>> catalogues_;
    std::map<std::string, std::uint32_t, std::less<>> entryIds_;
    std::vector<std::pair<std::string, std::string>> hints_;  // rule, reason
};

// Counts of one check's results by severity, and of those likely allowed.
struct ResultCounts {
    std::array<std::size_t, 3> bySeverity{};  // indexed by Severity
    std::size_t hinted = 0;
    std::size_t total = 0;
};

// The text beside "检测完成..." once a check ends: its results by severity
// and those likely allowed; empty when there were none.
std::string CountsText(const ResultCounts& counts);

// The status of a check that went to its end: "检测完成...", and after it how
// many bytes did not decode and in what, when any did not.
// picturesWithoutText: of the pictures the check read, how many held no text.
std::string DoneStatusText(const DecodeReport& decoded, std::uint64_t picturesWithoutText = 0);

// The status of a failed check: the failure prefix, the path, ": " and the
// reason. When it does not fit, the path is shortened in its middle, a whole
// character at a time, and the reason is kept whole.
std::string FailureStatusText(std::string_view path, std::string_view reason,
                              const std::function<bool(const std::string&)>& fits);

// A file to check as the field shows it and as the engine opens it (bytes
// on Linux, UTF-8 on Windows).
struct FileToCheck {
    std::string field;
    std::string enginePath;
};

// A filter of a file dialog: its label and its patterns, separated by ';'.
struct FileFilter {
    std::string name;
    std::string pattern;
};
// The open dialog's filters: every file the window reads first, then the
// designed text filter, then each document format.
std::vector<FileFilter> OpenFilters();

// The extensions, in lower case without their dot, of the files the window
// reads: those of the open dialog's filters.
const std::vector<std::string>& SupportedExtensions();

// What was dropped or chosen, as the checks take it: each file as it is,
// and each folder's supported files, walked as verbalint-scan walks one
// (every depth, each folder's entries in the byte order of their names,
// symbolic links inside not followed). Paths are as the engine opens them.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& paths);

// The file field holding several files, as a file dialog writes them: each
// in double quotes, a blank between. One file stands as it is.
std::string FieldOfFiles(const std::vector<std::string>& files);
// The files a field names: those in quotes when it is written so, else the
// field itself.
std::vector<std::string> FilesOfField(const std::string& field);

// The name a report is offered under: 检测报告-<name>-<YYYYMMDD>.html, with
// the file's name without its extension, or 文本 when there is none.
std::string SuggestedReportName(std::string_view file, int year, int month, int day);

class WindowPresenter {
public:
    // post is the window's hook that has Deliver() called on its thread.
    WindowPresenter(WindowView& view, CheckSession::Post post);
    // Stops the checks first: nothing reaches the view afterwards.
    ~WindowPresenter();

    // The window's caption: the program's name and the version, joined.
    static std::string Title(std::string_view appName, std::string_view version);
    // The address a web-link button opens.
    static std::string Link(std::string_view host, std::string_view appCode, std::string_view version);

    // Start: with an empty field, says so and starts nothing (false).
    // field is the field's text as shown; enginePath the same path as the
    // engine opens it (bytes on Linux, UTF-8 on Windows).
    // The setup is made on the check's thread (SettingsPage::SetupLater),
    // so that the window neither reads nor compiles lists.
    bool Start(const std::string& field, std::string enginePath, std::function<CheckSetup()> makeSetup);
    // Checks the files one after another, in order, each with the setup
    // setups() makes for it, after the files queued before them. An empty
    // list says so and starts nothing (false).
    bool StartFiles(std::vector<FileToCheck> files, std::function<std::function<CheckSetup()>()> setups);
    // Files waiting for their turn.
    std::size_t QueuedFiles() const { return queue_.size(); }
    // Called on the window's thread when the session's post arrives.
    void Deliver();
    // The result box was emptied.
    void Clear();

    // The user moved to a row, or off every row.
    void Select(std::optional<std::size_t> row);
    // Double-click or Enter on a row.
    void OpenDetails(std::size_t row);
    // Sets a row aside (忽略此结果) or takes it back (恢复).
    void Dismiss(std::size_t row, bool dismissed);
    // The results in the box now, of every check, less those set aside.
    const ResultCounts& BoxCounts() const { return boxCounts_; }

    // What the margin beside a row shows: its place as verbalint-scan -n
    // writes it ("第 12 行", "商品!B4"), after the file's name at the first
    // row of each check. The tip has the whole file name and place.
    std::string MarginPlace(std::size_t row) const;
    std::string MarginFile(std::size_t row) const;
    std::string MarginTip(std::size_t row) const;
    // The file of a row's check as the field showed it.
    std::string CheckFile(std::size_t row) const;

    // Where a row's line lies as the window names it: a document's place
    // as verbalint-scan -n writes it, else "第6行".
    std::string PlaceText(std::size_t row) const;
    // The one line the status bar shows for a selected row:
    // place · category · severity · suggestion.
    std::string SelectionText(std::size_t row) const;
    // Everything known about a row, for the details box.
    std::string DetailsText(std::size_t row) const;

    // Writes the rows in the box to path as a report, with the writer that
    // verbalint-scan --report uses for the name's extension (.html, .htm,
    // .csv...), each check's rows under its file. path is as the system
    // opens it (bytes on Linux, UTF-8 on Windows). Returns why it failed, or
    // nothing. A path that names one of the files checked is refused: the
    // report never takes an input's place. Rows set aside are left out.
    std::string ExportReport(const std::string& path) const;
    // The name the save dialog offers, for today's date.
    std::string SuggestedReportName() const;
    // The name a report is saved under: path as chosen, with the extension
    // of the save dialog's filter chosen (its index in report::ReportFormats())
    // added when it ends in no report's extension.
    static std::string ReportPath(std::string path, std::size_t filter);

    const ResultRows& Rows() const { return rows_; }
    bool Running() const { return running_ != 0; }
    void StopChecks() { session_.reset(); }

private:
    void OnResults(int check, std::vector<Finding>& records);
    void OnProgress(int check, std::uint64_t bytesRead, std::uint64_t fileSize);
    void OnFinished(int check, std::string_view path, std::string_view reason);
    void StartNext();
    void Count(std::size_t row, int sign);

    WindowView& view_;
    ResultRows rows_;
    std::map<int, ResultCounts> counts_;  // of checks still running, each its own
    std::map<int, DecodeReport> decoded_;  // of checks that just ended
    std::map<int, std::uint64_t> blankPictures_;  // of checks that just ended
    std::string lastCounts_;              // of the check that ended last
    int latestCheck_ = 0;
    std::map<int, std::string> checkFiles_;  // each check's file, as the field showed it
    std::map<int, std::string> checkPaths_;  // and as the engine opened it
    std::map<int, std::size_t> firstRows_;   // each check's first row in the box
    ResultCounts boxCounts_;
    std::deque<FileToCheck> queue_;
    std::function<std::function<CheckSetup()>()> queueSetups_;
    int queuedCheck_ = 0;                    // the queued file under check, or 0
    // The rows read from a picture, with the check's file as it is opened
    // and the boxes of the line and the word, for the details' crop.
    struct PictureSpot {
        std::string path;
        std::string imageName;
        PixelBox line, word;
    };
    std::map<std::size_t, PictureSpot> pictureRows_;
    std::uint64_t filesChecked_ = 0;         // checks ended well since the box was emptied
    int running_ = 0;
    std::unique_ptr<CheckSession> session_;
};

}  // namespace verbalint::window
