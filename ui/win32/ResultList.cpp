#include "ResultList.h"

#include "WinText.h"
#include "WindowPresenter.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using verbalint::win32::Widen;

COLORREF Colour(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Rows are joined by LF; an edit box breaks lines at CR LF.
std::wstring ToEditLines(std::string_view lines)
{
    std::wstring wide = Widen(lines);
    std::wstring out;
    out.reserve(wide.size() + wide.size() / 16 + 2);
    for (wchar_t c : wide) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

}  // namespace

ResultList::ResultList(HWND list, RowsSource rows, ContextMenu contextMenu)
    : list_(list), rows_(std::move(rows)), contextMenu_(std::move(contextMenu))
{
    SetWindowSubclass(list_, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
}

ResultList::~ResultList()
{
    RemoveWindowSubclass(list_, Proc, 1);
}

int ResultList::Scale(int designed) const
{
    return MulDiv(designed, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

bool ResultList::Behind() const
{
    const verbalint::window::ResultRows* source = rows_();
    return source != nullptr && static_cast<std::size_t>(SendMessageW(list_, LB_GETCOUNT, 0, 0)) != source->size();
}

void ResultList::Clear()
{
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    extent_ = 0;
    SyncExtent();
}

void ResultList::Measure(HFONT font, UINT dpi)
{
    // The widest row, measured in the old font, grows or shrinks with it.
    if (dpi != dpi_) extent_ = MulDiv(extent_, static_cast<int>(dpi), static_cast<int>(dpi_));
    dpi_ = dpi;
    font_ = font;
    rowHeight_ = Scale(kRowHeight);
    SendMessageW(list_, LB_SETITEMHEIGHT, 0, rowHeight_);
    HDC dc = GetDC(list_);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE narrow{};
    SIZE wide{};
    GetTextExtentPoint32W(dc, L"0", 1, &narrow);
    GetTextExtentPoint32W(dc, L"\x4E2D", 1, &wide);  // 中
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
    narrowWidth_ = std::max<int>(1, narrow.cx);
    wideWidth_ = std::max<int>(narrowWidth_, wide.cx);
}

void ResultList::RowsAdded(std::size_t first, std::size_t count)
{
    // The widest row sets how far the list scrolls sideways. Rows are not
    // measured one by one, which would cost a call to the system each:
    // in this font a character below U+0080 is half as wide as others.
    const verbalint::window::ResultRows* source = rows_();
    if (source == nullptr) return;
    const auto& rows = *source;
    for (std::size_t row = first; row < first + count; ++row) {
        const std::string shown = rows.ShownText(row);
        int width = Scale(4);
        for (char c : shown) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                width += narrowWidth_;
            } else if (b >= 0xC0) {
                width += wideWidth_;
            }
        }
        extent_ = std::max(extent_, width);
    }
    // The list itself learns of the new rows in Sync(), at the window's pace.
}

void ResultList::Sync()
{
    synced_ = std::chrono::steady_clock::now();
    const verbalint::window::ResultRows* source = rows_();
    if (source == nullptr) return;
    const std::size_t rows = source->size();
    const auto listed = static_cast<std::size_t>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    if (rows == listed) return;
    // The list follows the end while its last row is in sight, as an edit
    // box that text is added to does.
    RECT client{};
    GetClientRect(list_, &client);
    const auto top = static_cast<std::size_t>(SendMessageW(list_, LB_GETTOPINDEX, 0, 0));
    const std::size_t inSight = static_cast<std::size_t>(std::max<LONG>(1, client.bottom / rowHeight_));
    const bool following = listed == 0 || top + inSight >= listed;
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, LB_SETCOUNT, rows, 0);
    if (following && rows > inSight) SendMessageW(list_, LB_SETTOPINDEX, rows - inSight, 0);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, FALSE);
}

void ResultList::SyncExtent()
{
    // In a turn of its own: each change redraws the horizontal scroll bar.
    extentSynced_ = std::chrono::steady_clock::now();
    shownExtent_ = extent_;
    SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent_), 0);
}

int ResultList::CaretRow() const
{
    const auto count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    const auto row = static_cast<int>(SendMessageW(list_, LB_GETCARETINDEX, 0, 0));
    return row >= 0 && row < count ? row : -1;
}

void ResultList::Draw(const DRAWITEMSTRUCT& item) const
{
    const verbalint::window::ResultRows* source = rows_();
    if (source == nullptr) return;
    const auto& rows = *source;
    HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= rows.size()) {
        if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item.rcItem);
        return;
    }
    const std::size_t row = item.itemID;
    const bool hinted = rows.Hinted(row);
    const std::wstring text = Widen(rows.ShownText(row));
    // Which UTF-16 units are marked: the occurrences may overlap. 2 marks a
    // variant, which is also underlined with a dashed line.
    std::vector<char> marked(text.size(), 0);
    for (const verbalint::window::TextSpan& span : rows.Marks(row)) {
        for (std::size_t i = span.start; i < span.start + span.length && i < text.size(); ++i) {
            marked[i] = std::max<char>(marked[i], span.variant ? 2 : 1);
        }
    }
    const COLORREF markBack = Colour(verbalint::window::MarkColour(rows.SeverityOf(row), hinted));
    const COLORREF plainText = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                        : hinted ? Colour(verbalint::window::MarkColours::kHintedText)
                                                 : GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF markText =
        hinted ? Colour(verbalint::window::MarkColours::kHintedText) : GetSysColor(COLOR_WINDOWTEXT);

    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, back);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &item.rcItem, nullptr, 0, nullptr);
    // Only what is in sight is drawn: a row scrolled sideways starts left
    // of the list, and a cut long line still runs far past its right edge.
    RECT client{};
    GetClientRect(item.hwndItem, &client);
    int x = item.rcItem.left + Scale(2);
    const int y = item.rcItem.top + Scale(1);
    for (std::size_t at = 0; at < text.size() && x <= client.right;) {
        std::size_t end = at;
        while (end < text.size() && marked[end] == marked[at]) ++end;
        // A surrogate pair is never split between two runs.
        if (end < text.size() && end > at && IS_HIGH_SURROGATE(text[end - 1])) ++end;
        if (x + static_cast<int>(end - at) * wideWidth_ < 0) {
            // Wholly left of the list: only its width matters.
            SIZE size{};
            GetTextExtentPoint32W(dc, text.data() + at, static_cast<int>(end - at), &size);
            x += size.cx;
            at = end;
            continue;
        }
        // No more than fits in what is left of the list's width.
        std::size_t shown = end - at;
        const auto room = static_cast<std::size_t>(std::max<LONG>(0, client.right - std::max<LONG>(x, 0)) / narrowWidth_ + 2);
        if (x >= 0 && shown > room) {
            shown = room;
            if (IS_HIGH_SURROGATE(text[at + shown - 1])) ++shown;
        }
        const int n = static_cast<int>(shown);
        SetBkColor(dc, marked[at] ? markBack : back);
        SetTextColor(dc, marked[at] ? markText : plainText);
        ExtTextOutW(dc, x, y, 0, nullptr, text.data() + at, static_cast<UINT>(n), nullptr);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data() + at, n, &size);
        if (marked[at] == 2) {
            // A dotted pen is one pixel wide: a thicker line is drawn as
            // lines side by side.
            const HPEN pen = CreatePen(PS_DOT, 1, Colour(verbalint::window::MarkColours::kVariantLine));
            const HGDIOBJ oldPen = SelectObject(dc, pen);
            for (int line = 0; line < Scale(1); ++line) {
                const int lineY = y + size.cy - 1 - line;
                MoveToEx(dc, x, lineY, nullptr);
                LineTo(dc, x + size.cx, lineY);
            }
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
        x += size.cx;
        at += shown;
    }
    SelectObject(dc, oldFont);
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item.rcItem);
}

std::wstring ResultList::Text() const
{
    // All rows, whole, a line each, as an edit box would give its text.
    const verbalint::window::ResultRows* source = rows_();
    if (source == nullptr) return {};
    const auto& rows = *source;
    std::string all;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (row != 0) all += '\n';
        all += rows.Text(row);
    }
    return ToEditLines(all);
}

void ResultList::CopySelected() const
{
    const verbalint::window::ResultRows* source = rows_();
    if (source == nullptr) return;
    const auto& rows = *source;
    const auto count = static_cast<int>(SendMessageW(list_, LB_GETSELCOUNT, 0, 0));
    if (count <= 0) return;
    std::vector<int> selected(static_cast<std::size_t>(count));
    SendMessageW(list_, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(selected.data()));
    std::string text;
    for (int row : selected) {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) continue;
        if (!text.empty()) text += '\n';
        text += rows.Text(static_cast<std::size_t>(row));
    }
    const std::wstring wide = ToEditLines(text);
    if (!OpenClipboard(list_)) return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
        if (void* p = GlobalLock(memory)) {
            std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, static_cast<wchar_t*>(p));
            GlobalUnlock(memory);
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

LRESULT CALLBACK ResultList::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* self = reinterpret_cast<ResultList*>(data);
    switch (msg) {
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(self->Text().size());
    case WM_GETTEXT: {
        if (wParam == 0) return 0;
        const std::wstring text = self->Text();
        const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy(text.data(), text.data() + n, out);
        out[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_CONTEXTMENU:
        if (self->contextMenu_) self->contextMenu_(lParam);
        return 0;
    case WM_KEYDOWN:
        if ((GetKeyState(VK_CONTROL) & 0x8000) != 0 && wParam == 'C') {
            self->CopySelected();
            return 0;
        }
        if ((GetKeyState(VK_CONTROL) & 0x8000) != 0 && wParam == 'A') {
            SendMessageW(hwnd, LB_SETSEL, TRUE, -1);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

