// The text page's model, with no window toolkit: copy typed or pasted into
// the page, held as paragraphs (the lines of the text), each checked with
// the same setup as a file check (the lists, the allowed phrases, variants)
// and holding its marks. An edit marks the paragraphs it touches as pending;
// only those are checked again. A large paste leaves many pending, and the
// view has them checked a slice at a time (CheckPending) between the
// events it answers, so that the window never stalls on it.
//
// Everything is UTF-8. Marks give their place both in bytes of the
// paragraph and in UTF-16 units, which both toolkits count in.
#pragma once

#include "Catalogue.h"
#include "CheckSetup.h"
#include "Knowledge.h"
#include "WindowPresenter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint {
class Checker;
}

namespace verbalint::window {

// The page's texts.
inline constexpr char kTextPageCaption[] = "文本检测";
inline constexpr char kTextOpenCaption[] = "打开…";
inline constexpr char kTextSaveCaption[] = "保存…";
inline constexpr char kTextIgnoreHere[] = "忽略此处";
inline constexpr char kTextAlwaysAllow[] = "总是允许…";
inline constexpr char kTextAlwaysAllowTitle[] = "总是允许";
inline constexpr char kTextAlwaysAllowPrompt[] = "把这个短语加入设置的放行短语（其中的词语不计）：";
inline constexpr char kTextSettingsBusy[] = "设置还在读取，请稍后再试。";
inline constexpr char kTextRemove[] = "删除";
inline constexpr char kTextReplaceBefore[] = "改为：";
inline constexpr char kTextNoMarks[] = "未发现需要注意的词语";
inline constexpr char kTextChecking[] = "正在检测…";
inline constexpr char kTextAutosaveFile[] = "text.txt";
inline constexpr char kTextIgnoredFile[] = "text-ignored.txt";
inline constexpr char kTextSaveFailed[] = "文本保存失败：";
inline constexpr char kTextOpenFailed[] = "无法打开：";
inline constexpr char kTextNotUtf8[] = "文件不是 UTF-8 文本，无法打开：";

// One occurrence of an entry's word in a paragraph.
struct TextMark {
    std::size_t byteStart = 0;  // in the paragraph's UTF-8
    std::size_t byteLength = 0;
    std::size_t start = 0;      // the same in UTF-16 units
    std::size_t length = 0;
    std::size_t entryIndex = 0;  // in the setup's entries
    Severity severity = Severity::Medium;
    bool variant = false;  // found through folding or skipping
    bool hinted = false;   // likely an allowed use
    std::string hintRule;
    std::string hintReason;
};

// A rewrite offered for an occurrence, taken from its entry's suggestion:
// the text that replaces the occurrence (empty: the word is removed), and
// the part of it the user still has to write (XX, the date, what 写明 asks
// for), which is selected after the replacement, in UTF-16 units.
struct Rewrite {
    std::string text;
    std::size_t selectStart = 0;
    std::size_t selectLength = 0;
    bool operator==(const Rewrite&) const = default;
};

// The rewrites a suggestion offers for word, in its order, each once:
// "删除" removes the word; "删去"最"" removes that part of it; the
// alternatives of a clause ("高品质、精选"), without the notes in
// brackets ("（须属实）") but with what a note asks to be written
// ("自主研发（写明专利号）" gives "自主研发（专利号）", the note's subject
// selected); quoted templates that hold a placeholder ("月销XX件") or
// follow 可写. Clauses that only say what to write (写明…, 有数据的…)
// offer nothing.
std::vector<Rewrite> Rewrites(std::string_view word, std::string_view suggestion);

// An occurrence the user chose to ignore in this text: its entry and the
// characters around it, so that it stays ignored while the rest of the
// text changes, and comes back when its own surroundings do.
struct IgnoredPlace {
    std::string entry;
    std::string before;  // up to kContext characters before it in its paragraph
    std::string after;   // and after it
    bool operator==(const IgnoredPlace&) const = default;
    static constexpr std::size_t kContext = 4;
};

class TextCheck {
public:
    TextCheck();
    ~TextCheck();
    TextCheck(const TextCheck&) = delete;
    TextCheck& operator=(const TextCheck&) = delete;

    // The setup checks use. The text's encoding is always UTF-8, whatever
    // the setup says of files. Every paragraph is checked again. Until a
    // setup is given, nothing is checked. Throws ScanError as Checker does.
    void SetSetup(CheckSetup setup);
    bool HasSetup() const { return checker_ != nullptr; }

    // The whole text: breaks are LF, CR LF or CR; Text() joins with LF.
    void SetText(std::string_view text);
    std::string Text() const;
    // The text as a file holds it: every line, the last too, ends in LF.
    std::string FileText() const;

    // Paragraphs first .. first+removed-1 are replaced by paragraphs (none
    // of which holds a break), which become pending.
    void Replace(std::size_t first, std::size_t removed, std::vector<std::string> paragraphs);

    std::size_t ParagraphCount() const { return paragraphs_.size(); }
    const std::string& Paragraph(std::size_t i) const { return paragraphs_[i].text; }
    bool IsPending(std::size_t i) const { return paragraphs_[i].pending; }
    std::size_t PendingCount() const { return pending_; }

    // Checks pending paragraphs, first those from first on, until budget is
    // spent or maxParagraphs were checked; returns the paragraphs checked,
    // ascending. A single paragraph is never cut short.
    std::vector<std::size_t> CheckPending(std::chrono::microseconds budget,
                                          std::size_t maxParagraphs = ~std::size_t{0}, std::size_t first = 0);
    // Paragraphs checked since the model was made, for tests and benchmarks.
    std::uint64_t ParagraphsChecked() const { return checkedCount_; }

    // Whether a paragraph's marks changed since the view last drew them:
    // a view draws the paragraphs in sight as they come, and the others
    // only once they come in sight.
    bool NeedsDrawing(std::size_t i) const { return !paragraphs_[i].drawn; }
    void SetDrawn(std::size_t i) { paragraphs_[i].drawn = true; }

    // The marks of a paragraph, by start; none while it is pending.
    const std::vector<TextMark>& Marks(std::size_t i) const { return paragraphs_[i].marks; }
    // The mark covering UTF-16 position at (or ending right there), if any.
    const TextMark* MarkAt(std::size_t paragraph, std::size_t at) const;

    // The entry of a mark ("word=category"), its word and category.
    std::string_view Entry(const TextMark& mark) const;
    // The catalogue row of a mark's entry, or null; and its advice.
    const CatalogueEntry* Row(const TextMark& mark) const;
    Advice AdviceOf(const TextMark& mark) const;
    std::string_view Word(const TextMark& mark) const;
    std::string_view Category(const TextMark& mark) const;
    // One line for the strip under the editor: 【entry】 category · 风险 ·
    // 依据 · 建议.
    std::string MarkSummary(const TextMark& mark) const;
    // Everything known about it, a line each, for a tip.
    std::string MarkDetails(const TextMark& mark) const;
    // The rewrites of its entry's suggestion.
    std::vector<Rewrite> RewritesFor(const TextMark& mark) const;

    // The marks shown, by severity; hinted ones counted apart as well.
    const ResultCounts& Counts() const { return counts_; }
    // "严重 1 · 高 2 · 中 0", with the hinted, or that nothing was found;
    // while paragraphs are pending, says that checking goes on.
    std::string CountsText() const;

    // Ignores this occurrence from now on; its paragraph's marks are made
    // again at once.
    void Ignore(std::size_t paragraph, const TextMark& mark);
    const std::vector<IgnoredPlace>& Ignored() const { return ignored_; }
    void SetIgnored(std::vector<IgnoredPlace> ignored);
    // The phrase around a mark offered to 总是允许: the word and the
    // characters next to it, up to two on each side, not across blanks or
    // punctuation.
    std::string PhraseAround(std::size_t paragraph, const TextMark& mark) const;

    // The ignored places as a file holds them, a line each, and back.
    static std::string IgnoredText(const std::vector<IgnoredPlace>& ignored);
    static std::vector<IgnoredPlace> ReadIgnored(std::string_view text);

    // Saves the text (UTF-8) and, when ignoredPath is not empty, the
    // ignored places, each file replaced atomically; "" or why not. Paths
    // are UTF-8.
    std::string Save(const std::string& path, const std::string& ignoredPath = {}) const;
    // Reads the text from path, UTF-8 with or without a byte-order mark,
    // and, when ignoredPath is given, the ignored places; a file that is not
    // there is an empty text. "" or why not; nothing is changed then.
    std::string Load(const std::string& path, const std::string& ignoredPath = {});

    // Reads a text file for the page, path as the system opens it: UTF-8,
    // with or without a byte-order mark, or another encoding that decodes
    // cleanly; breaks become LF. "" or why not (a file with bytes that do
    // not decode is refused: saved back, it would not be what was read).
    static std::string ReadTextFile(const std::string& path, std::string& text);

    // Changed since the last Save, Load or MarkSaved.
    bool Modified() const { return modified_; }
    void MarkSaved() { modified_ = false; }

private:
    struct Para {
        std::string text;
        std::vector<TextMark> marks;
        // Every mark found, ignored ones too, so that ignoring one needs no
        // new check.
        std::vector<TextMark> found;
        bool pending = true;
        bool drawn = false;
    };
    void SetFound(std::size_t i, std::vector<TextMark> found);
    void Count(const std::vector<TextMark>& marks, int sign);
    bool IsIgnored(const std::string& text, const TextMark& mark) const;
    IgnoredPlace PlaceOf(const std::string& text, const TextMark& mark) const;
    void MarkAllPending();

    std::vector<Para> paragraphs_;
    std::size_t pending_ = 0;
    std::size_t nextPending_ = 0;  // no pending paragraph before it
    std::uint64_t checkedCount_ = 0;
    CheckSetup setup_;
    std::shared_ptr<const Catalogue> catalogue_;  // the checker's rows, by entry index
    std::vector<Severity> severities_;  // per entry
    std::unique_ptr<Checker> checker_;
    struct Hints;
    std::unique_ptr<Hints> hints_;
    std::vector<IgnoredPlace> ignored_;
    ResultCounts counts_;
    bool modified_ = false;
};

}  // namespace verbalint::window
