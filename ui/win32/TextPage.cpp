#include "TextPage.h"

#include "SettingsFiles.h"
#include "Tips.h"
#include "WinText.h"
#include "WindowPresenter.h"
#include "WindowTexts.h"

#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>
#include <richole.h>
#include <tom.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <exception>

using verbalint::win32::Narrow;
using verbalint::win32::Widen;
using verbalint::window::MarkColours;
using verbalint::window::Rewrite;
using verbalint::window::TextMark;
namespace texts = verbalint::window;

namespace {

// ITextDocument, by its interface id: the page asks the editor for it to
// keep the marks out of the undo history.
const IID kTextDocumentId = {0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};

constexpr UINT_PTR kSliceTimer = 1;
constexpr UINT_PTR kAutosaveTimer = 2;
constexpr UINT kSliceMessage = WM_APP + 40;
// The whole text is compared with what the page knows of it once typing
// stops: an edit away from the caret is then taken in too.
constexpr UINT_PTR kVerifyTimer = 3;
constexpr UINT kVerifyMs = 500;
// Characters around the caret read back after a keystroke.
constexpr LONG kNearCaret = 64;

// The editor's own items, after a mark's, as an edit box offers them.
constexpr char kUndoCaption[] = "撤销(&U)";
constexpr char kCutCaption[] = "剪切(&T)";
constexpr char kCopyCaption[] = "复制(&C)";
constexpr char kPasteCaption[] = "粘贴(&P)";
constexpr char kSelectAllCaption[] = "全选(&A)";

std::wstring W(std::string_view utf8) { return Widen(utf8); }

COLORREF Colour(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Breaks of any kind become the editor's paragraph mark, CR.
std::wstring ToParagraphs(std::wstring text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        out += text[i] == L'\n' ? L'\r' : text[i];
    }
    return out;
}

// A mark's look, or the plain look for a null mark.
CHARFORMAT2W LookOf(const TextMark* mark)
{
    CHARFORMAT2W f{};
    f.cbSize = sizeof f;
    f.dwMask = CFM_BACKCOLOR | CFM_COLOR | CFM_UNDERLINE | CFM_UNDERLINETYPE;
    f.dwEffects = CFE_AUTOBACKCOLOR | CFE_AUTOCOLOR;
    f.bUnderlineType = CFU_UNDERLINENONE;
    if (mark != nullptr) {
        f.dwEffects = mark->hinted ? 0 : CFE_AUTOCOLOR;
        f.crBackColor = Colour(texts::MarkColour(mark->severity, mark->hinted));
        f.crTextColor = Colour(MarkColours::kHintedText);
        if (mark->variant) {
            f.dwEffects |= CFE_UNDERLINE;
            f.bUnderlineType = CFU_UNDERLINEDASH;
        }
    }
    return f;
}

// Applies a mark's look, or none, to characters from..to of the editor:
// through the selection, which the caller keeps (the text object model's
// fonts leave it alone, but cost wine ten times as much).
void Format(HWND edit, LONG from, LONG to, const TextMark* mark)
{
    if (to <= from) return;
    CHARFORMAT2W f = LookOf(mark);
    SendMessageW(edit, EM_SETSEL, from, to);
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
}

// The selection and the view, put back as they were when this goes.
class SelectionKept {
public:
    explicit SelectionKept(HWND edit)
        : edit_(edit)
    {
        SendMessageW(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection_));
        SendMessageW(edit_, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll_));
        SendMessageW(edit_, EM_HIDESELECTION, TRUE, 0);
    }
    ~SelectionKept()
    {
        SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection_));
        SendMessageW(edit_, EM_HIDESELECTION, FALSE, 0);
        // Wine's RichEdit takes its own scroll position back at half its
        // height; one that did move is put back only where it moved.
        POINT now{};
        SendMessageW(edit_, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&now));
        if (now.x != scroll_.x || now.y != scroll_.y) {
            SendMessageW(edit_, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll_));
        }
    }
    SelectionKept(const SelectionKept&) = delete;
    SelectionKept& operator=(const SelectionKept&) = delete;

private:
    HWND edit_;
    CHARRANGE selection_{};
    POINT scroll_{};
};

// Formats applied while this lives are no step of undo (where the editor
// records them at all).
class UndoSuspended {
public:
    explicit UndoSuspended(ITextDocument* doc)
        : doc_(doc)
    {
        if (doc_ != nullptr) doc_->Undo(tomSuspend, nullptr);
    }
    ~UndoSuspended()
    {
        if (doc_ != nullptr) doc_->Undo(tomResume, nullptr);
    }
    UndoSuspended(const UndoSuspended&) = delete;
    UndoSuspended& operator=(const UndoSuspended&) = delete;

private:
    ITextDocument* doc_;
};

}  // namespace

TextPage::TextPage(HWND sheet, std::string folder, MakeChild make, SetupSource setup, AllowPhrase allow)
    : sheet_(sheet)
    , folder_(std::move(folder))
    , setup_(std::move(setup))
    , allow_(std::move(allow))
{
    confirm = [this](const std::wstring& title, const std::wstring& text) {
        return MessageBoxW(sheet_, text.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    };
    static const HMODULE richEdit = LoadLibraryW(L"Msftedit.dll");
    (void)richEdit;
    Memo5 = make(MSFTEDIT_CLASS, L"",
                 WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                 sheet_, 0, 0, 608, 364, kMemo5, WS_EX_CLIENTEDGE);
    // Rich text, for the marks, with an undo history of many steps; only
    // an empty editor takes a new mode.
    SendMessageW(Memo5, EM_SETTEXTMODE, TM_RICHTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
    SendMessageW(Memo5, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    SendMessageW(Memo5, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE | ENM_SCROLL);
    IRichEditOle* ole = nullptr;
    SendMessageW(Memo5, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    if (ole != nullptr) {
        ole->QueryInterface(kTextDocumentId, reinterpret_cast<void**>(&doc_));
        ole->Release();
    }
    const DWORD label = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY;
    Label7 = make(L"STATIC", L"", label, sheet_, 4, 368, 600, 20, kLabel7, 0);
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    Button12 = make(L"BUTTON", W(texts::kTextOpenCaption), button, sheet_, 4, 392, 75, 25, kButton12, 0);
    Button13 = make(L"BUTTON", W(texts::kTextSaveCaption), button, sheet_, 85, 392, 75, 25, kButton13, 0);
    Label8 = make(L"STATIC", L"", WS_VISIBLE | SS_RIGHT | SS_NOPREFIX, sheet_, 170, 396, 434, 16, kLabel8, 0);

    // The whole of the mark's description as the strip's tip.
    tips_ = verbalint::win32::MakeTips(sheet_);
    if (tips_ != nullptr) {
        verbalint::win32::AddTip(tips_, sheet_, Label7);
        SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 600);
    }

    starts_ = {0};
    formatted_ = {0};
    // The kept text first, so that it comes in as it was left.
    if (!folder_.empty()) {
        const std::string error = model_.Load(AutosavePath(), IgnoredPath());
        if (!error.empty()) {
            // Not saved over: what could not be read stays as it is.
            ShowProblem(texts::kTextOpenFailed + error);
            folder_.clear();
        }
    }
    if (model_.ParagraphCount() > 1 || !model_.Paragraph(0).empty()) {
        SetEditorText(ToParagraphs(Widen(model_.Text())), false);
    }
    SetWindowSubclass(sheet_, SheetProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(Memo5, EditProc, 1, reinterpret_cast<DWORD_PTR>(this));
    ShowCounts();
}

TextPage::~TextPage()
{
    if (sheet_ != nullptr) {
        Autosave();
        Detach();
    }
}

void TextPage::Detach()
{
    if (sheet_ == nullptr) return;
    KillTimer(sheet_, kSliceTimer);
    KillTimer(sheet_, kAutosaveTimer);
    KillTimer(sheet_, kVerifyTimer);
    RemoveWindowSubclass(sheet_, SheetProc, 1);
    if (Memo5 != nullptr) RemoveWindowSubclass(Memo5, EditProc, 1);
    if (doc_ != nullptr) doc_->Release();
    doc_ = nullptr;
    sheet_ = nullptr;
}

std::string TextPage::AutosavePath() const
{
    return folder_.empty() ? std::string() : texts::SettingsPath(folder_, texts::kTextAutosaveFile);
}

std::string TextPage::IgnoredPath() const
{
    return folder_.empty() ? std::string() : texts::SettingsPath(folder_, texts::kTextIgnoredFile);
}

void TextPage::SettingsChanged()
{
    try {
        model_.SetSetup(setup_());
    } catch (const std::exception& e) {
        ShowProblem(e.what());
        return;
    }
    // What is in sight first, checked before the window is painted again.
    CheckSlice();
}

std::wstring TextPage::EditorText() const
{
    // Paragraphs end in CR there; the length asked for counts CR LF, which
    // is room enough.
    const auto length = static_cast<std::size_t>(SendMessageW(Memo5, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    GETTEXTEX get{};
    get.cb = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
    get.flags = GT_DEFAULT;
    get.codepage = 1200;  // UTF-16
    const auto got = SendMessageW(Memo5, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                  reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
    return text;
}

void TextPage::SetEditorText(const std::wstring& text, bool undoable)
{
    if (undoable) {
        // One edit, so that undo brings the text before back.
        SendMessageW(Memo5, EM_SETSEL, 0, -1);
        SendMessageW(Memo5, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        return;
    }
    // The text as it was kept: no step of undo, and the model has it already.
    updating_ = true;
    SETTEXTEX set{ST_DEFAULT, 1200};
    SendMessageW(Memo5, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(text.c_str()));
    updating_ = false;
    shown_ = EditorText();
    lengthKnown_ = false;
    RebuildStarts(0);
    formatted_.assign(starts_.size(), 0);
    if (starts_.size() != model_.ParagraphCount()) {
        // The editor took the text otherwise than it was kept: it is what
        // the model follows.
        std::vector<std::string> paragraphs;
        for (std::size_t i = 0; i < starts_.size(); ++i) {
            const LONG end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : static_cast<LONG>(shown_.size());
            paragraphs.push_back(Narrow(std::wstring_view(shown_).substr(starts_[i], end - starts_[i])));
        }
        model_.Replace(0, model_.ParagraphCount(), std::move(paragraphs));
    }
    SendMessageW(Memo5, EM_SETSEL, shown_.size(), shown_.size());
}

void TextPage::RebuildStarts(std::size_t from)
{
    from = std::min(from, starts_.size() - 1);
    starts_.resize(from + 1);
    for (std::size_t at = static_cast<std::size_t>(starts_[from]);;) {
        at = shown_.find(L'\r', at);
        if (at == std::wstring::npos) break;
        starts_.push_back(static_cast<LONG>(++at));
    }
}

std::size_t TextPage::ParagraphAt(LONG cp) const
{
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), cp);
    return it == starts_.begin() ? 0 : static_cast<std::size_t>(it - starts_.begin() - 1);
}

std::wstring TextPage::TextNearCaret(bool* whole)
{
    // Reading the whole text back costs wine's RichEdit 15 ms for 10,000
    // lines; an edit at the caret needs only the paragraphs around it.
    GETTEXTLENGTHEX ask{GTL_NUMCHARS | GTL_PRECISE, 1200};
    const auto length = static_cast<LONG>(SendMessageW(Memo5, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&ask), 0));
    const LONG delta = length - length_;
    length_ = length;
    *whole = true;
    if (lengthKnown_ && delta >= -kNearCaret && delta <= kNearCaret) {
        const LONG caret = CaretPosition();
        const LONG size = static_cast<LONG>(shown_.size());
        const std::size_t first = ParagraphAt(std::max<LONG>(0, caret - kNearCaret - std::abs(delta)));
        const std::size_t last = ParagraphAt(std::min<LONG>(size, caret + kNearCaret + std::abs(delta)));
        const LONG from = starts_[first];
        const LONG to = last + 1 < starts_.size() ? starts_[last + 1] - 1 : size;
        if (to + delta >= from) {
            // One character more on each side, which must be the breaks
            // that end the paragraphs before and after.
            const LONG readFrom = std::max<LONG>(0, from - 1);
            const LONG readTo = std::min<LONG>(size + delta, to + delta + 1);
            std::wstring around(static_cast<std::size_t>(readTo - readFrom) + 1, L'\0');
            TEXTRANGEW range{{readFrom, readTo}, around.data()};
            const auto got = SendMessageW(Memo5, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
            around.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
            const bool starts = readFrom == from || (!around.empty() && around.front() == L'\r');
            const bool ends = readTo == to + delta || (!around.empty() && around.back() == L'\r');
            if (static_cast<LONG>(around.size()) == readTo - readFrom && starts && ends) {
                std::wstring now;
                now.reserve(shown_.size() + static_cast<std::size_t>(std::max<LONG>(delta, 0)));
                now.append(shown_, 0, static_cast<std::size_t>(readFrom));
                now += around;
                now.append(shown_, static_cast<std::size_t>(std::min<LONG>(size, readTo - delta)), std::wstring::npos);
                *whole = false;
                return now;
            }
        }
    }
    lengthKnown_ = true;
    return EditorText();
}

void TextPage::Changed(bool verify)
{
    if (updating_) return;
    bool whole = true;
    std::wstring now;
    if (expecting_ && !verify) {
        now = std::move(expected_);
        expecting_ = false;
        GETTEXTLENGTHEX ask{GTL_NUMCHARS | GTL_PRECISE, 1200};
        length_ = static_cast<LONG>(SendMessageW(Memo5, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&ask), 0));
        lengthKnown_ = true;
    } else {
        now = verify ? EditorText() : TextNearCaret(&whole);
        if (!whole) SetTimer(sheet_, kVerifyTimer, kVerifyMs, nullptr);
    }
    const std::wstring& old = shown_;
    // The edit lies between what the texts have in common at their start
    // and at their end.
    const std::size_t shorter = std::min(old.size(), now.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old[prefix] == now[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) ++suffix;
    const bool own = ownEdit_;
    ownEdit_ = false;
    if (replacedFrom_ >= 0) {
        // What the editor replaced lost its formats, repeated text or not:
        // the edit spans at least that.
        prefix = std::min(prefix, static_cast<std::size_t>(replacedFrom_));
        suffix = std::min({suffix, static_cast<std::size_t>(replacedTail_), shorter - prefix});
        replacedFrom_ = -1;
    }
    if (prefix == old.size() && prefix == now.size()) return;  // formats alone
    if (!own) {
        // An edit of the user's: undo no longer takes a paste back whole.
        pasteSteps_ = 0;
        redoSteps_ = 0;
    }
    const std::size_t oldEnd = old.size() - suffix;
    const std::size_t newEnd = now.size() - suffix;
    const std::size_t first = ParagraphAt(static_cast<LONG>(prefix));
    const std::size_t lastOld = ParagraphAt(static_cast<LONG>(oldEnd));
    const auto from = static_cast<std::size_t>(starts_[first]);
    std::size_t to = now.find(L'\r', newEnd);
    if (to == std::wstring::npos) to = now.size();
    std::vector<std::string> paragraphs;
    for (std::size_t at = from;;) {
        const std::size_t end = std::min(now.find(L'\r', at), to);
        paragraphs.push_back(Narrow(std::wstring_view(now).substr(at, end - at)));
        if (end >= to) break;
        at = end + 1;
    }
    const std::size_t removed = lastOld - first + 1;
    const std::size_t added = paragraphs.size();
    // One paragraph edited in place, drawn before: only what changed of
    // its marks is drawn again, as each format costs wine's RichEdit
    // milliseconds.
    const bool inPlace = removed == 1 && added == 1 && !model_.IsPending(first) && !model_.NeedsDrawing(first);
    std::vector<TextMark> before;
    if (inPlace) before = model_.Marks(first);
    const LONG editAt = static_cast<LONG>(prefix) - starts_[first];
    const LONG editOld = static_cast<LONG>(oldEnd - prefix);
    const LONG editNew = static_cast<LONG>(newEnd - prefix);
    // Text typed takes the look of the characters beside it, in the same
    // paragraph; text put in otherwise (undo, a drop) may bring its own.
    bool formats = newEnd - prefix > 1 && !plainInsert_;
    plainInsert_ = false;
    for (std::size_t i = first; i <= lastOld && i < formatted_.size(); ++i) formats = formats || formatted_[i] != 0;
    formatted_.erase(formatted_.begin() + static_cast<std::ptrdiff_t>(first),
                     formatted_.begin() + static_cast<std::ptrdiff_t>(std::min(lastOld + 1, formatted_.size())));
    formatted_.insert(formatted_.begin() + static_cast<std::ptrdiff_t>(first), added, formats ? 1 : 0);
    model_.Replace(first, removed, std::move(paragraphs));
    shown_ = std::move(now);
    RebuildStarts(first);
    if (starts_.size() != model_.ParagraphCount() || formatted_.size() != starts_.size()) {
        // Out of step: the whole text again.
        shown_.clear();
        starts_ = {0};
        formatted_ = {1};
        model_.Replace(0, model_.ParagraphCount(), {std::string()});
        Changed(true);
        return;
    }
    // A keystroke's paragraphs are checked and drawn at once, so that the
    // marks never blink; a paste's a slice at a time.
    if (added <= 16) {
        if (model_.HasSetup()) model_.CheckPending(std::chrono::milliseconds(kSliceMs), added, first);
        if (inPlace && !model_.IsPending(first)) {
            DrawEdit(first, before, editAt, editOld, editNew);
        } else {
            for (std::size_t i = first; i < first + added; ++i) Draw(i, true);
        }
    }
    if (!folder_.empty()) SetTimer(sheet_, kAutosaveTimer, kAutosaveMs, nullptr);
    ScheduleSlice();
    ShowCounts();
    ShowCaretMark();
}

void TextPage::ScheduleSlice()
{
    if (sliceArmed_) return;
    if (!Pasting() && ((model_.PendingCount() == 0 && !drawingLeft_) || !model_.HasSetup())) return;
    sliceArmed_ = true;
    // Straight on when nothing else waits; else on the system's shortest
    // timer, which comes after input and painting.
    if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER)) == 0) {
        PostMessageW(sheet_, kSliceMessage, 0, 0);
    } else {
        SetTimer(sheet_, kSliceTimer, 0, nullptr);
    }
}

void TextPage::CheckSlice()
{
    if (!model_.HasSetup() && !Pasting()) return;
    POINTL corner{0, 0};
    const auto top = static_cast<LONG>(SendMessageW(Memo5, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
    const auto sliceStart = std::chrono::steady_clock::now();
    if (Pasting()) {
        // The pieces first; what they bring is drawn once all are in, where
        // the view then stands.
        InsertPastePiece();
        if (!Pasting()) SendMessageW(Memo5, EM_SCROLLCARET, 0, 0);
        ScheduleSlice();
        return;
    }
    model_.CheckPending(std::chrono::milliseconds(kSliceMs / 2), ~std::size_t{0}, ParagraphAt(top));
    const auto spent = std::chrono::steady_clock::now() - sliceStart;
    drawingLeft_ = !DrawVisible(std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(kSliceMs) - spent,
                                                                           std::chrono::milliseconds(1)));
    ShowCounts();
    ShowCaretMark();
    ScheduleSlice();
}

void TextPage::Draw(std::size_t i, bool force)
{
    if (i >= model_.ParagraphCount() || i >= starts_.size() || model_.IsPending(i)) return;
    if (!force && !model_.NeedsDrawing(i)) return;
    const std::vector<TextMark>& marks = model_.Marks(i);
    if (marks.empty() && formatted_[i] == 0) {
        model_.SetDrawn(i);
        return;
    }
    const LONG start = starts_[i];
    const LONG end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : static_cast<LONG>(shown_.size());
    updating_ = true;
    {
        const SelectionKept kept(Memo5);
        const UndoSuspended suspended(doc_);
        if (formatted_[i] != 0) Format(Memo5, start, end, nullptr);
        for (const TextMark& m : marks) {
            const LONG from = start + static_cast<LONG>(m.start);
            Format(Memo5, from, std::min<LONG>(from + static_cast<LONG>(m.length), end), &m);
        }
    }
    updating_ = false;
    formatted_[i] = marks.empty() ? 0 : 1;
    model_.SetDrawn(i);
}

void TextPage::DrawEdit(std::size_t i, const std::vector<TextMark>& before, LONG at, LONG removed, LONG added)
{
    const std::vector<TextMark>& marks = model_.Marks(i);
    const LONG start = starts_[i];
    const LONG delta = added - removed;
    // The marks before the edit where the text has moved them; one the edit
    // cut into loses its look where it now stands.
    std::vector<std::pair<LONG, LONG>> clear;
    std::vector<TextMark> moved;
    for (TextMark m : before) {
        const auto from = static_cast<LONG>(m.start);
        const auto to = from + static_cast<LONG>(m.length);
        if (to <= at) {
            moved.push_back(m);
        } else if (from >= at + removed) {
            m.start = static_cast<std::size_t>(from + delta);
            moved.push_back(m);
        } else {
            clear.push_back({std::min(from, at), std::max(at + added, to + delta)});
        }
    }
    // Text typed right after a mark takes its look, unless the caret was
    // given a plain one there.
    if (added > 0 && start + at != plainAt_) {
        for (const TextMark& m : before) {
            if (static_cast<LONG>(m.start + m.length) == at) clear.push_back({at, at + added});
        }
    }
    plainAt_ = -1;
    const auto same = [](const TextMark& a, const TextMark& b) {
        return a.start == b.start && a.length == b.length && a.severity == b.severity && a.hinted == b.hinted &&
               a.variant == b.variant;
    };
    for (const TextMark& m : moved) {
        if (std::none_of(marks.begin(), marks.end(), [&](const TextMark& n) { return same(m, n); })) {
            clear.push_back({static_cast<LONG>(m.start), static_cast<LONG>(m.start + m.length)});
        }
    }
    std::vector<const TextMark*> apply;
    for (const TextMark& n : marks) {
        const auto from = static_cast<LONG>(n.start);
        const auto to = from + static_cast<LONG>(n.length);
        const bool cleared = std::any_of(clear.begin(), clear.end(), [&](const auto& c) { return c.first < to && from < c.second; });
        if (cleared || std::none_of(moved.begin(), moved.end(), [&](const TextMark& m) { return same(m, n); })) {
            apply.push_back(&n);
        }
    }
    if (!clear.empty() || !apply.empty()) {
        updating_ = true;
        {
            const SelectionKept kept(Memo5);
            const UndoSuspended suspended(doc_);
            for (const auto& c : clear) Format(Memo5, start + c.first, start + c.second, nullptr);
            for (const TextMark* m : apply) {
                const LONG from = start + static_cast<LONG>(m->start);
                Format(Memo5, from, from + static_cast<LONG>(m->length), m);
            }
        }
        updating_ = false;
    }
    formatted_[i] = marks.empty() && formatted_[i] == 0 ? 0 : 1;
    model_.SetDrawn(i);
}

bool TextPage::DrawVisible(std::chrono::steady_clock::duration budget)
{
    // Not while the page itself changes the editor: a format between two
    // steps of undo would take the place of the steps after it.
    if (Pasting() || updating_) return true;
    // The first line in sight, and no more lines than the editor can show:
    // each mark drawn costs wine's RichEdit milliseconds.
    const auto line = SendMessageW(Memo5, EM_GETFIRSTVISIBLELINE, 0, 0);
    const auto first = static_cast<LONG>(SendMessageW(Memo5, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    RECT client{};
    GetClientRect(Memo5, &client);
    POINTL bottomRight{client.right, client.bottom};
    const auto last =
        static_cast<LONG>(SendMessageW(Memo5, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&bottomRight)));
    const std::size_t from = ParagraphAt(std::max<LONG>(first, 0));
    const std::size_t to = std::min(ParagraphAt(std::max(first, last)), from + kMostInSight);
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (std::size_t i = from; i <= to; ++i) {
        if (i < model_.ParagraphCount() && !model_.IsPending(i) && model_.NeedsDrawing(i) &&
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        Draw(i);
    }
    return true;
}

bool TextPage::Drawn(std::size_t paragraph) const
{
    return paragraph < model_.ParagraphCount() && !model_.IsPending(paragraph) && !model_.NeedsDrawing(paragraph);
}

const TextMark* TextPage::MarkAt(LONG cp, std::size_t* paragraph) const
{
    if (cp < 0) return nullptr;
    *paragraph = ParagraphAt(cp);
    if (*paragraph >= model_.ParagraphCount()) return nullptr;
    return model_.MarkAt(*paragraph, static_cast<std::size_t>(cp - starts_[*paragraph]));
}

void TextPage::NoteReplaced(LONG from, LONG to)
{
    const auto size = static_cast<LONG>(shown_.size());
    from = std::clamp<LONG>(from, 0, size);
    to = std::clamp<LONG>(to, from, size);
    replacedFrom_ = from;
    replacedTail_ = size - to;
}

LRESULT TextPage::Replace(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The editor tells of the change before the message returns; an edit
    // that changed nothing leaves no range to the next one.
    const LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
    replacedFrom_ = -1;
    return result;
}

LONG TextPage::CaretPosition() const
{
    CHARRANGE range{};
    SendMessageW(Memo5, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range.cpMax;
}

void TextPage::ShowMark(const TextMark* mark)
{
    const std::wstring text = mark == nullptr ? std::wstring() : W(model_.MarkSummary(*mark));
    stripTip_ = mark == nullptr ? std::wstring() : W(model_.MarkDetails(*mark));
    if (text != StripText()) SetWindowTextW(Label7, text.c_str());
    if (tips_ != nullptr) {
        verbalint::win32::SetTipText(tips_, sheet_, Label7, stripTip_.c_str());
    }
}

void TextPage::PlainSelection()
{
    CHARFORMAT2W plain = LookOf(nullptr);
    updating_ = true;
    {
        const UndoSuspended suspended(doc_);
        SendMessageW(Memo5, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&plain));
    }
    updating_ = false;
}

void TextPage::PlainCaret(const CHARRANGE& selection)
{
    // A caret right after a mark would give what is typed there the mark's
    // look, to be taken off again after the keystroke: it is given a plain
    // one now, while no key waits.
    if (selection.cpMin != selection.cpMax || selection.cpMin <= 0 || Pasting()) return;
    const std::size_t i = ParagraphAt(selection.cpMin);
    if (i >= model_.ParagraphCount() || model_.IsPending(i)) return;
    const auto at = static_cast<std::size_t>(selection.cpMin - starts_[i]);
    const std::vector<TextMark>& marks = model_.Marks(i);
    if (std::none_of(marks.begin(), marks.end(), [&](const TextMark& m) { return m.start + m.length == at; })) return;
    PlainSelection();
    plainAt_ = selection.cpMin;
}

void TextPage::ShowCaretMark()
{
    std::size_t paragraph = 0;
    if (hovered_ >= 0) {
        if (const TextMark* mark = MarkAt(hovered_, &paragraph)) {
            ShowMark(mark);
            return;
        }
        hovered_ = -1;
    }
    ShowMark(MarkAt(CaretPosition(), &paragraph));
}

void TextPage::Hover(POINT client)
{
    POINTL at{client.x, client.y};
    const auto cp = static_cast<LONG>(SendMessageW(Memo5, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)));
    std::size_t paragraph = 0;
    const TextMark* mark = MarkAt(cp, &paragraph);
    LONG hovered = -1;
    if (mark != nullptr) {
        // The character nearest the mouse may lie before it on the line, or
        // the mouse below the last line: it must be over the mark itself.
        const LONG start = starts_[paragraph] + static_cast<LONG>(mark->start);
        const LONG end = start + static_cast<LONG>(mark->length);
        POINTL first{};
        POINTL last{};
        SendMessageW(Memo5, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), start);
        SendMessageW(Memo5, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), end);
        const LONG right = last.y == first.y ? last.x : LONG_MAX;
        HDC dc = GetDC(Memo5);
        const LONG lineHeight = MulDiv(20, GetDeviceCaps(dc, LOGPIXELSY), 96);
        ReleaseDC(Memo5, dc);
        if (client.x >= first.x && client.x <= right && client.y >= first.y && client.y < first.y + lineHeight) {
            hovered = start;
        }
    }
    if (!tracking_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Memo5, 0};
        tracking_ = TrackMouseEvent(&track) != FALSE;
    }
    if (hovered == hovered_) return;
    hovered_ = hovered;
    ShowCaretMark();
}

void TextPage::ShowCounts()
{
    // Set only when it changes: a label given its text again is painted
    // again, which costs wine a keystroke's time.
    const std::wstring text = W(model_.CountsText());
    if (text != CountsText()) SetWindowTextW(Label8, text.c_str());
}

std::wstring TextPage::StripText() const
{
    const int n = GetWindowTextLengthW(Label7);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(std::max(GetWindowTextW(Label7, text.data(), n + 1), 0)));
    return text;
}

std::wstring TextPage::CountsText() const
{
    const int n = GetWindowTextLengthW(Label8);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(std::max(GetWindowTextW(Label8, text.data(), n + 1), 0)));
    return text;
}

void TextPage::ShowProblem(const std::string& text)
{
    stripTip_ = W(text);
    SetWindowTextW(Label7, stripTip_.c_str());
}

std::vector<TextPage::MenuItem> TextPage::MenuAt(LONG cp) const
{
    std::size_t paragraph = 0;
    const TextMark* mark = MarkAt(cp, &paragraph);
    std::vector<MenuItem> items;
    if (mark == nullptr) return items;
    for (const Rewrite& r : model_.RewritesFor(*mark)) {
        const std::wstring caption =
            r.text.empty() ? W(texts::kTextRemove) : W(texts::kTextReplaceBefore) + W(r.text);
        items.push_back({MenuItem::Rewrite, caption, r});
    }
    items.push_back({MenuItem::Ignore, W(texts::kTextIgnoreHere), {}});
    items.push_back({MenuItem::Allow, W(texts::kTextAlwaysAllow), {}});
    return items;
}

void TextPage::Choose(LONG cp, const MenuItem& item)
{
    // Nothing changes the text while a paste goes in.
    if (Pasting()) return;
    switch (item.kind) {
    case MenuItem::Ignore: IgnoreAt(cp); return;
    case MenuItem::Allow: AllowAt(cp); return;
    case MenuItem::Rewrite: break;
    }
    std::size_t paragraph = 0;
    const TextMark* mark = MarkAt(cp, &paragraph);
    if (mark == nullptr) return;
    const LONG start = starts_[paragraph] + static_cast<LONG>(mark->start);
    const LONG end = start + static_cast<LONG>(mark->length);
    // One edit, one step of undo: typing before it is a step of its own,
    // and the text put in does not take the mark's look.
    SendMessageW(Memo5, EM_STOPGROUPTYPING, 0, 0);
    updating_ = true;
    {
        const UndoSuspended suspended(doc_);
        Format(Memo5, start, end, nullptr);
    }
    updating_ = false;
    SendMessageW(Memo5, EM_SETSEL, start, end);
    const std::wstring text = W(item.rewrite.text);
    SendMessageW(Memo5, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(Memo5, EM_STOPGROUPTYPING, 0, 0);
    // What the rewrite leaves to be written is selected, to be typed over.
    if (item.rewrite.selectLength != 0) {
        const LONG from = start + static_cast<LONG>(item.rewrite.selectStart);
        SendMessageW(Memo5, EM_SETSEL, from, from + static_cast<LONG>(item.rewrite.selectLength));
    } else {
        const LONG after = start + static_cast<LONG>(text.size());
        SendMessageW(Memo5, EM_SETSEL, after, after);
    }
    SetFocus(Memo5);
}

void TextPage::IgnoreAt(LONG cp)
{
    std::size_t paragraph = 0;
    const TextMark* mark = MarkAt(cp, &paragraph);
    if (mark == nullptr) return;
    const TextMark copy = *mark;
    model_.Ignore(paragraph, copy);
    // What was drawn of the mark goes.
    formatted_[paragraph] = 1;
    Draw(paragraph, true);
    ShowCounts();
    ShowCaretMark();
    if (!folder_.empty()) SetTimer(sheet_, kAutosaveTimer, kAutosaveMs, nullptr);
}

void TextPage::AllowAt(LONG cp)
{
    std::size_t paragraph = 0;
    const TextMark* mark = MarkAt(cp, &paragraph);
    if (mark == nullptr) return;
    const std::string phrase = model_.PhraseAround(paragraph, *mark);
    if (phrase.empty()) return;
    if (!confirm(W(texts::kTextAlwaysAllowTitle), W(texts::kTextAlwaysAllowPrompt) + L"\n\n" + W(phrase))) return;
    if (!allow_(phrase)) {
        MessageBoxW(sheet_, W(texts::kTextSettingsBusy).c_str(), W(texts::kTextAlwaysAllowTitle).c_str(),
                    MB_OK | MB_ICONINFORMATION);
    }
}

bool TextPage::ShowMarkMenu(LONG cp, POINT at)
{
    const std::vector<MenuItem> items = MenuAt(cp);
    if (items.empty()) return false;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == MenuItem::Ignore && i != 0) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, i + 1, items[i].caption.c_str());
    }
    const auto chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, sheet_, nullptr));
    DestroyMenu(menu);
    if (chosen >= 1 && chosen <= items.size()) Choose(cp, items[chosen - 1]);
    return true;
}

void TextPage::ContextMenu(LPARAM where)
{
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    LONG cp = 0;
    if (where == -1) {
        // From the keyboard (Shift+F10, the menu key): at the caret.
        cp = CaretPosition();
        POINTL caret{};
        SendMessageW(Memo5, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&caret), cp);
        at = {caret.x, caret.y + 16};
        ClientToScreen(Memo5, &at);
    } else {
        POINT client = at;
        ScreenToClient(Memo5, &client);
        POINTL p{client.x, client.y};
        cp = static_cast<LONG>(SendMessageW(Memo5, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p)));
    }
    if (ShowMarkMenu(cp, at)) return;
    // Off the marks, the editor's own items.
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    CHARRANGE selection{};
    SendMessageW(Memo5, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    const UINT selected = selection.cpMin != selection.cpMax ? MF_ENABLED : MF_GRAYED;
    AppendMenuW(menu, MF_STRING | (SendMessageW(Memo5, EM_CANUNDO, 0, 0) ? MF_ENABLED : MF_GRAYED), 1,
                W(kUndoCaption).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | selected, 2, W(kCutCaption).c_str());
    AppendMenuW(menu, MF_STRING | selected, 3, W(kCopyCaption).c_str());
    AppendMenuW(menu, MF_STRING, 4, W(kPasteCaption).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 5, W(kSelectAllCaption).c_str());
    const auto chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, sheet_, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
    case 1: SendMessageW(Memo5, EM_UNDO, 0, 0); break;
    case 2: SendMessageW(Memo5, WM_CUT, 0, 0); break;
    case 3: SendMessageW(Memo5, WM_COPY, 0, 0); break;
    case 4: PastePlain(); break;
    case 5: SendMessageW(Memo5, EM_SETSEL, 0, -1); break;
    default: break;
    }
}

void TextPage::PastePlain()
{
    if (Pasting()) return;
    // The text alone: neither the look it had where it was copied nor a
    // mark's where it goes.
    if (!OpenClipboard(sheet_)) return;
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (text.empty()) return;
    PlainSelection();
    // Wine's RichEdit takes 20 ms for each thousand lines put in: a long
    // text goes in a piece at a time, between which the window answers,
    // and undo takes all of them back at once.
    pasteRest_ = ToParagraphs(std::move(text));
    pasteFrom_ = 0;
    pasteSteps_ = 0;
    redoSteps_ = 0;
    pieceLines_ = kFirstPieceLines;
    InsertPastePiece();
    if (!Pasting()) SendMessageW(Memo5, EM_SCROLLCARET, 0, 0);
    // The lines in sight after the paste first.
    ScheduleSlice();
}

void TextPage::InsertPastePiece()
{
    std::size_t end = pasteFrom_;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t n = 0; n < pieceLines_ && end < pasteRest_.size(); ++n) {
        end = pasteRest_.find(L'\r', end);
        end = end == std::wstring::npos ? pasteRest_.size() : end + 1;
    }
    const std::wstring piece = pasteRest_.substr(pasteFrom_, end - pasteFrom_);
    CHARRANGE selection{};
    if (pasteFrom_ == 0) {
        SendMessageW(Memo5, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    } else {
        selection = {pasteAt_, pasteAt_};
        SendMessageW(Memo5, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    }
    // What the editor will hold, so that it need not be read back.
    expected_ = shown_;
    expected_.replace(static_cast<std::size_t>(selection.cpMin),
                      static_cast<std::size_t>(selection.cpMax - selection.cpMin), piece);
    expecting_ = true;
    plainInsert_ = true;
    ownEdit_ = true;
    SendMessageW(Memo5, EM_STOPGROUPTYPING, 0, 0);
    SendMessageW(Memo5, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(piece.c_str()));
    SendMessageW(Memo5, EM_STOPGROUPTYPING, 0, 0);
    // The editor may tell of the change later: the flags stay until it does.
    ++pasteSteps_;
    // The next piece as large as fits the time a piece may take.
    const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const double lines = static_cast<double>(pieceLines_) * kPieceMs / std::max(spent, 1.0);
    pieceLines_ = static_cast<std::size_t>(std::clamp(lines, 100.0, 5000.0));
    pasteFrom_ = end;
    pasteAt_ = selection.cpMin + static_cast<LONG>(piece.size());
    if (pasteFrom_ >= pasteRest_.size()) {
        pasteRest_.clear();
        pasteFrom_ = 0;
    }
}

void TextPage::UndoGroup(bool redo)
{
    // A paste put in a piece at a time is one step of undo, as it is one
    // edit of the user's.
    const int steps = redo ? redoSteps_ : pasteSteps_;
    updating_ = true;
    for (int i = 0; i < std::max(steps, 1); ++i) {
        DefSubclassProc(Memo5, redo ? EM_REDO : EM_UNDO, 0, 0);
    }
    updating_ = false;
    Changed(true);
    pasteSteps_ = redo ? steps : 0;
    redoSteps_ = redo ? 0 : steps;
}

std::string TextPage::AskFileName(bool save)
{
    std::wstring name(32768, L'\0');
    const std::wstring filter = W(texts::kOpenFilterName) + L'\0' + W(texts::kOpenFilterPattern) + L'\0' + L'\0';
    const std::wstring title = W(save ? texts::kTextSaveCaption : texts::kTextOpenCaption);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetAncestor(sheet_, GA_ROOT);
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrDefExt = L"txt";
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return {};
    return Narrow(dialog.lpstrFile);
}

void TextPage::OpenFile(const std::string& path)
{
    if (Pasting()) return;
    std::string text;
    const std::string error = texts::TextCheck::ReadTextFile(path, text);
    if (!error.empty()) {
        MessageBoxW(sheet_, W(texts::kTextOpenFailed + error).c_str(), W(texts::kTextPageCaption).c_str(),
                    MB_OK | MB_ICONWARNING);
        return;
    }
    // The places ignored in the text before do not carry over.
    model_.SetIgnored({});
    SetEditorText(ToParagraphs(W(text)), true);
    SendMessageW(Memo5, EM_SETSEL, 0, 0);
}

void TextPage::SaveFile(const std::string& path)
{
    const std::string error = texts::ReplaceFileAtomically(path, model_.FileText());
    if (!error.empty()) {
        MessageBoxW(sheet_, W(texts::kTextSaveFailed + error).c_str(), W(texts::kTextPageCaption).c_str(),
                    MB_OK | MB_ICONWARNING);
    }
}

void TextPage::Autosave()
{
    if (sheet_ != nullptr) KillTimer(sheet_, kAutosaveTimer);
    if (folder_.empty() || !model_.Modified()) return;
    const std::string error = model_.Save(AutosavePath(), IgnoredPath());
    if (error.empty()) {
        model_.MarkSaved();
    } else {
        ShowProblem(texts::kTextSaveFailed + error);
    }
}

LRESULT CALLBACK TextPage::SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* page = reinterpret_cast<TextPage*>(data);
    try {
        switch (msg) {
        case WM_COMMAND: {
            const auto from = reinterpret_cast<HWND>(lParam);
            if (from == page->Memo5 && from != nullptr) {
                if (HIWORD(wParam) == EN_CHANGE) page->Changed();
                if (HIWORD(wParam) == EN_VSCROLL) page->DrawVisible();
                return 0;
            }
            if (HIWORD(wParam) == BN_CLICKED && (from == page->Button12 || from == page->Button13)) {
                const bool save = from == page->Button13;
                const std::string path = page->AskFileName(save);
                if (!path.empty()) save ? page->SaveFile(path) : page->OpenFile(path);
                return 0;
            }
            break;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == page->Memo5 && header->code == EN_SELCHANGE) {
                if (page->updating_) return 0;
                page->PlainCaret(reinterpret_cast<const SELCHANGE*>(lParam)->chrg);
                page->ShowCaretMark();
                page->DrawVisible();
                return 0;
            }
            break;
        }
        case kSliceMessage:
            if (page->sliceArmed_) {
                KillTimer(hwnd, kSliceTimer);
                page->sliceArmed_ = false;
                page->CheckSlice();
            }
            return 0;
        case WM_TIMER:
            if (wParam == kSliceTimer) {
                KillTimer(hwnd, kSliceTimer);
                page->sliceArmed_ = false;
                page->CheckSlice();
                return 0;
            }
            if (wParam == kAutosaveTimer) {
                page->Autosave();
                return 0;
            }
            if (wParam == kVerifyTimer) {
                KillTimer(hwnd, kVerifyTimer);
                page->Changed(true);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DESTROY:
            // The text is kept as the window closes, a paste under way
            // with all of it.
            while (page->Pasting()) {
                page->pieceLines_ = ~std::size_t{0};
                page->InsertPastePiece();
            }
            page->Autosave();
            page->Detach();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        page->ShowProblem(e.what());
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK TextPage::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* page = reinterpret_cast<TextPage*>(data);
    try {
        switch (msg) {
        case WM_CONTEXTMENU:
            page->ContextMenu(lParam);
            return 0;
        case WM_KEYDOWN: {
            const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
            const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            // Ctrl+. offers the rewrites of the mark at the caret.
            if (control && wParam == VK_OEM_PERIOD) {
                const LONG cp = page->CaretPosition();
                POINTL caret{};
                SendMessageW(hwnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&caret), cp);
                POINT at{caret.x, caret.y + 16};
                ClientToScreen(hwnd, &at);
                page->ShowMarkMenu(cp, at);
                return 0;
            }
            if ((control && wParam == 'V') || (shift && wParam == VK_INSERT)) {
                page->PastePlain();
                return 0;
            }
            // While a paste goes in, the text stays as it is.
            if (page->Pasting() && (control || wParam == VK_DELETE || wParam == VK_BACK || wParam == VK_RETURN)) {
                return 0;
            }
            if (control && (wParam == 'Z' || wParam == 'Y')) {
                page->UndoGroup(wParam == 'Y');
                return 0;
            }
            break;
        }
        case WM_CHAR:
        case WM_CUT:
        case WM_CLEAR:
        case EM_REPLACESEL: {
            if (page->Pasting() && !page->ownEdit_) return 0;
            CHARRANGE selection{};
            SendMessageW(hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
            // A control character other than these changes nothing.
            const bool typed =
                msg != WM_CHAR || wParam >= 0x20 || wParam == L'\b' || wParam == L'\r' || wParam == L'\t';
            if (typed && (selection.cpMin != selection.cpMax || msg == EM_REPLACESEL)) {
                page->NoteReplaced(selection.cpMin, selection.cpMax);
                return page->Replace(hwnd, msg, wParam, lParam);
            }
            break;
        }
        case WM_SETTEXT:
            // The whole text, all of it in the editor's plain look.
            if (page->Pasting()) return FALSE;
            if (page->updating_) break;
            page->NoteReplaced(0, static_cast<LONG>(page->shown_.size()));
            return page->Replace(hwnd, msg, wParam, lParam);
        case EM_SETTEXTEX: {
            if (page->Pasting()) return 0;
            const auto* set = reinterpret_cast<const SETTEXTEX*>(wParam);
            CHARRANGE selection{0, -1};
            if (set != nullptr && (set->flags & ST_SELECTION) != 0) {
                SendMessageW(hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
            }
            if (page->updating_) break;
            page->NoteReplaced(selection.cpMin,
                               selection.cpMax < 0 ? static_cast<LONG>(page->shown_.size()) : selection.cpMax);
            return page->Replace(hwnd, msg, wParam, lParam);
        }
        case WM_UNDO:
        case EM_UNDO:
        case EM_REDO:
            if (!page->Pasting()) page->UndoGroup(msg == EM_REDO);
            return msg == EM_REDO || msg == EM_UNDO ? TRUE : 0;
        case WM_PASTE:
            page->PastePlain();
            return 0;
        case WM_MOUSEMOVE:
            page->Hover({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        case WM_MOUSELEAVE:
            page->tracking_ = false;
            if (page->hovered_ >= 0) {
                page->hovered_ = -1;
                page->ShowCaretMark();
            }
            break;
        case WM_VSCROLL:
        case WM_MOUSEWHEEL:
        case WM_SIZE: {
            // What comes in sight is drawn as it comes.
            const LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
            page->DrawVisible();
            return result;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        page->ShowProblem(e.what());
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}
