/*
 * Shows the rows of a ResultRows source in an owner-drawn list box that is told only how many rows
 * there are. Text, marks and severity are fetched from the source whenever a row is drawn or
 * copied. New rows arrive in two steps: RowsAdded widens the estimated extent, and later Sync and
 * SyncExtent pass the count and the width to the control, so the list may lag behind the source
 * for a while. Measure sets the font, row height and character widths that scrolling and drawing
 * rely on. A window subclass answers for the text, the copy keys, the context menu and the
 * margin's tip.
 */
#include "ResultList.h"

#include "Tips.h"
#include "WinText.h"
#include "WindowPresenter.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using verbalint::win32::Widen;

// GDI keeps red in the lowest byte, so 0xF0A010 becomes the COLORREF 0x10A0F0.
COLORREF Colour(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}


}  // namespace

// Expects lines parted by a bare LF; a CR already there would be doubled. The reserve guesses one
// break in sixteen characters and only saves reallocations.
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

ResultList::ResultList(HWND list, RowsSource rows, ContextMenu contextMenu, Margin margin)
    : list_(list), rows_(std::move(rows)), contextMenu_(std::move(contextMenu)), margin_(std::move(margin))
{
    // The control keeps a raw pointer to this object, so the object must stay at its address until
    // the destructor removes the subclass under the same id, 1.
    SetWindowSubclass(list_, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
    // The margin's tip: the row's whole file name and place, asked for as
    // the pointer moves over it.
    tip_ = verbalint::win32::MakeTips(list_);
    if (tip_ != nullptr) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // TTF_SUBCLASS lets the tip watch the list's mouse messages by itself. With the callback
        // text below, it asks list_ for its words through WM_NOTIFY, which Proc answers.
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = list_;
        tool.uId = 1;
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 600);
        PlaceTip();
    }
}

ResultList::~ResultList()
{
    // Goes first, so that messages sent while the tip is destroyed no longer reach this object.
    RemoveWindowSubclass(list_, Proc, 1);
    if (tip_ != nullptr) DestroyWindow(tip_);
}

// One tool covers the whole margin, and Proc works out the row within it. hwnd and uId must match
// those given to TTM_ADDTOOLW, or the tip finds no tool to move.
void ResultList::PlaceTip()
{
    if (tip_ == nullptr) return;
    RECT client{};
    GetClientRect(list_, &client);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = list_;
    tool.uId = 1;
    tool.rect = {0, 0, MarginWidth(), client.bottom};
    SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

int ResultList::RowAt(POINT client) const
{
    // By the top row and the row height: LB_ITEMFROMPOINT gives only 16
    // bits of the index, and a check may find more rows than that.
    const verbalint::window::ResultRows* source = rows_();
    // A y just above the list would divide to 0 and name the top row, so negative values are
    // turned away first.
    if (source == nullptr || client.y < 0) return -1;
    const auto top = static_cast<std::size_t>(SendMessageW(list_, LB_GETTOPINDEX, 0, 0));
    const auto listed = static_cast<std::size_t>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    // With row 70000 on top and rows 20 pixels high, y = 45 gives 70002.
    const std::size_t index = top + static_cast<std::size_t>(client.y / std::max(1, rowHeight_));
    // Checked against both counts, because the control may list fewer or more rows than the source
    // holds until the next Sync.
    return index < listed && index < source->size() ? static_cast<int>(index) : -1;
}

void ResultList::ShowRow(std::size_t row)
{
    RECT client{};
    GetClientRect(list_, &client);
    const auto listed = static_cast<std::size_t>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    const auto top = static_cast<std::size_t>(SendMessageW(list_, LB_GETTOPINDEX, 0, 0));
    const std::size_t inSight = static_cast<std::size_t>(std::max<LONG>(1, client.bottom / rowHeight_));
    // Judged before Sync, which changes the count and may scroll. The list is moved only if it was
    // empty, showed its last row, or still stands where this method last put it; a reader who has
    // scrolled elsewhere is left alone.
    const bool placedByUs = listed == 0 || top + inSight >= listed || top == placedTop_;
    Sync();
    if (!placedByUs) return;
    SendMessageW(list_, LB_SETTOPINDEX, row, 0);
    // Read back because the control won't scroll past its last page: with 100 rows and 20 in
    // sight, asking for row 95 leaves 80 on top. Keeping 95 would look like the user's own
    // scrolling next time.
    placedTop_ = static_cast<std::size_t>(SendMessageW(list_, LB_GETTOPINDEX, 0, 0));
}

void ResultList::RowChanged(std::size_t row)
{
    RECT item{};
    // Fails for a row the control hasn't been told of yet, which needs no repaint.
    if (SendMessageW(list_, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
        // The margin is drawn from the client's left edge however far the list is scrolled, so the
        // repainted part starts there too.
        item.left = 0;
        InvalidateRect(list_, &item, FALSE);
    }
}

std::wstring ResultList::MarginText(std::size_t row) const
{
    if (!margin_.place) return {};
    const std::string file = margin_.file ? margin_.file(row) : std::string();
    const std::string place = margin_.place(row);
    return Widen(file.empty() ? place : file + " " + place);
}

int ResultList::Scale(int designed) const
{
    // MulDiv rounds to the nearest: 20 becomes 30 at 144 DPI, and 1 stays 1 at 120.
    return MulDiv(designed, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// True while the control's count differs from the source's, that is, while Sync has work to do.
bool ResultList::Behind() const
{
    const verbalint::window::ResultRows* source = rows_();
    return source != nullptr && static_cast<std::size_t>(SendMessageW(list_, LB_GETCOUNT, 0, 0)) != source->size();
}

// Empties the control only. If the source still holds its rows, the next Sync lists them again.
void ResultList::Clear()
{
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    // No top index equals this value, so an earlier placement can't make the new content seem
    // placed by ShowRow.
    placedTop_ = static_cast<std::size_t>(-1);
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
    PlaceTip();
    SendMessageW(list_, LB_SETITEMHEIGHT, 0, rowHeight_);
    HDC dc = GetDC(list_);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE narrow{};
    SIZE wide{};
    GetTextExtentPoint32W(dc, L"0", 1, &narrow);
    GetTextExtentPoint32W(dc, L"\x4E2D", 1, &wide);  // 中
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
    // At least 1, as Draw divides by it. wideWidth_ is never the smaller of the two, so Draw can
    // use it as the wide estimate for a character.
    narrowWidth_ = std::max<int>(1, narrow.cx);
    wideWidth_ = std::max<int>(narrowWidth_, wide.cx);
}

// first + count must not pass the end of the source, as each row's text is read here.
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
        int width = Scale(4) + MarginWidth();
        for (char c : shown) {
            const auto b = static_cast<unsigned char>(c);
            // Counts characters from UTF-8 bytes: one below 0x80 is narrow, a lead byte from 0xC0
            // up is wide, and the continuation bytes between add nothing. With widths 8 and 16,
            // "a中" (61 E4 B8 AD) adds 24.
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
    // Stamped even when nothing has changed, so the time is that of the last attempt.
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
    // Must be settled before LB_SETCOUNT, as it compares the top row with the old count. A list
    // still standing where ShowRow put it counts as following too.
    const bool following = listed == 0 || top + inSight >= listed || top == placedTop_;
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    // The control stores no items, only this number, which a list box accepts only with the
    // LBS_NODATA style.
    SendMessageW(list_, LB_SETCOUNT, rows, 0);
    // With 20 rows in sight, a list that grows from 100 to 130 while its end shows moves its top
    // to 110. Redrawing is off around both steps, so they are painted once.
    if (following && rows > inSight) SendMessageW(list_, LB_SETTOPINDEX, rows - inSight, 0);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, FALSE);
}

void ResultList::SyncExtent()
{
    // In a turn of its own: each change redraws the horizontal scroll bar.
    extentSynced_ = std::chrono::steady_clock::now();
    // Remembers what the control was told, while extent_ may go on growing in RowsAdded.
    shownExtent_ = extent_;
    SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent_), 0);
}

int ResultList::CaretRow() const
{
    const auto count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    const auto row = static_cast<int>(SendMessageW(list_, LB_GETCARETINDEX, 0, 0));
    // The bound turns an empty list into -1, whatever index the control reports for it.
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
    // An item id of -1 is the focus on an empty list. An id past the source's end can come while
    // the control's count is ahead, and has no row to read.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= rows.size()) {
        if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item.rcItem);
        return;
    }
    const std::size_t row = item.itemID;
    const bool dismissed = rows.Dismissed(row);
    // A dismissed row takes the hinted colours as well; the line through it, drawn last, tells the
    // two apart.
    const bool hinted = rows.Hinted(row) || dismissed;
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
    // Ignores the selection, because marked text keeps its own background in a selected row.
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
    const int y = item.rcItem.top + Scale(1);
    // The margin stays at the left however far the rows scroll sideways;
    // the row's text is drawn right of it.
    const int marginWidth = MarginWidth();
    // Holds the clip region and colours as they were, for RestoreDC at the end. The font was
    // selected before this, so it is put back separately.
    const int saved = SaveDC(dc);
    {
        // Starts at 0 and not at rcItem.left, which moves left as the list scrolls sideways.
        RECT cell{0, item.rcItem.top, marginWidth, item.rcItem.bottom};
        SetBkColor(dc, RGB(0xF0, 0xF0, 0xF0));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cell, nullptr, 0, nullptr);
        const std::string file = margin_.file ? margin_.file(row) : std::string();
        RECT textCell{Scale(4), item.rcItem.top, marginWidth - Scale(4), item.rcItem.bottom};
        if (!file.empty()) {
            // A check's first row: a rule above it, and its file's name.
            const HPEN rule = CreatePen(PS_SOLID, 1, RGB(0x90, 0x90, 0x90));
            const HGDIOBJ oldPen = SelectObject(dc, rule);
            MoveToEx(dc, 0, item.rcItem.top, nullptr);
            LineTo(dc, marginWidth, item.rcItem.top);
            SelectObject(dc, oldPen);
            DeleteObject(rule);
            SetTextColor(dc, RGB(0x20, 0x20, 0x60));
            RECT nameCell = textCell;
            // The name gets half the cell at most, which leaves room for the place. In a cell 100
            // wide with a gap of 4, a name of 30 puts the place at 34, and one of 200 is cut at 50
            // and puts it at 54.
            nameCell.right = nameCell.left + (textCell.right - textCell.left) / 2;
            const std::wstring name = Widen(file);
            DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &nameCell,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            SIZE size{};
            GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
            textCell.left += std::min<LONG>(size.cx, nameCell.right - nameCell.left) + Scale(4);
        }
        SetTextColor(dc, dismissed ? RGB(0xA8, 0xA8, 0xA8) : RGB(0x30, 0x30, 0x30));
        const std::wstring place = margin_.place ? Widen(margin_.place(row)) : std::wstring();
        DrawTextW(dc, place.c_str(), static_cast<int>(place.size()), &textCell,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        const HPEN edge = CreatePen(PS_SOLID, 1, RGB(0xC8, 0xC8, 0xC8));
        const HGDIOBJ oldPen = SelectObject(dc, edge);
        MoveToEx(dc, marginWidth - 1, item.rcItem.top, nullptr);
        LineTo(dc, marginWidth - 1, item.rcItem.bottom);
        SelectObject(dc, oldPen);
        DeleteObject(edge);
    }
    // Keeps text that has scrolled under the margin from being painted over it.
    IntersectClipRect(dc, marginWidth, item.rcItem.top, client.right, item.rcItem.bottom);
    const int textLeft = item.rcItem.left + marginWidth + Scale(2);
    int x = textLeft;
    for (std::size_t at = 0; at < text.size() && x <= client.right;) {
        // Each pass takes a run of units with the same mark, as one call draws them in one pair of
        // colours.
        std::size_t end = at;
        while (end < text.size() && marked[end] == marked[at]) ++end;
        // A surrogate pair is never split between two runs.
        if (end < text.size() && end > at && IS_HIGH_SURROGATE(text[end - 1])) ++end;
        // Takes every unit as wide, so a negative sum puts the whole run out of sight. It is then
        // measured but not drawn, which keeps x right for the next run.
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
        // Counts the narrowest characters that could fit, plus two: with 300 pixels left and a
        // width of 8, 37 + 2 = 39. The two also keep room above zero, so the loop moves on.
        const auto room = static_cast<std::size_t>(std::max<LONG>(0, client.right - std::max<LONG>(x, 0)) / narrowWidth_ + 2);
        // A run that starts left of the list is not cut, since the count starts at the visible
        // edge and not at the run's first character.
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
        // Moves by what was drawn and not by the whole run; if a cut run ended short of the right
        // edge, the next pass goes on with its rest.
        at += shown;
    }
    if (dismissed) {
        // Struck through, so that it is not taken for a row likely allowed.
        const HPEN pen = CreatePen(PS_SOLID, 1, Colour(verbalint::window::MarkColours::kHintedText));
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        const int middle = (item.rcItem.top + item.rcItem.bottom) / 2;
        MoveToEx(dc, std::max(textLeft, marginWidth), middle, nullptr);
        LineTo(dc, std::min<LONG>(x, client.right), middle);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    // Drops the clip to the text area, so the focus rectangle below can go round the whole row,
    // margin included.
    RestoreDC(dc, saved);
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
    // Also catches LB_ERR, which is negative. With nothing selected, the clipboard keeps what it
    // had.
    if (count <= 0) return;
    std::vector<int> selected(static_cast<std::size_t>(count));
    SendMessageW(list_, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(selected.data()));
    std::string text;
    for (int row : selected) {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) continue;
        if (!text.empty()) text += '\n';
        text += rows.Text(static_cast<std::size_t>(row));
    }
    // The text is complete before the clipboard is opened, so other programs are locked out only
    // for the copy itself.
    const std::wstring wide = ToEditLines(text);
    if (!OpenClipboard(list_)) return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
        if (void* p = GlobalLock(memory)) {
            std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, static_cast<wchar_t*>(p));
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the system owns the memory, and freeing it here would
            // break the clipboard. Only a failure leaves it ours to free.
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
        // Builds the whole text just to count it, and WM_GETTEXT builds it again, so both cost
        // time in proportion to the rows.
        return static_cast<LRESULT>(self->Text().size());
    case WM_GETTEXT: {
        if (wParam == 0) return 0;
        const std::wstring text = self->Text();
        // wParam counts the terminator too: a buffer of 10 gets at most 9 characters and the zero.
        const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy(text.data(), text.data() + n, out);
        out[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_CONTEXTMENU:
        if (self->contextMenu_) self->contextMenu_(lParam);
        return 0;
    case WM_MOUSEMOVE: {
        // A new row under the pointer has a tip of its own.
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int row = at.x < self->MarginWidth() ? self->RowAt(at) : -1;
        // Popping the old tip makes the control ask again for the new row. Off the margin the row
        // is -1, which gives an empty text.
        if (row != self->tipRow_ && self->tip_ != nullptr) {
            self->tipRow_ = row;
            SendMessageW(self->tip_, TTM_POP, 0, 0);
        }
        break;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == self->tip_ && header->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            self->tipText_.clear();
            if (self->tipRow_ >= 0 && self->margin_.tip) {
                self->tipText_ = Widen(self->margin_.tip(static_cast<std::size_t>(self->tipRow_)));
            }
            // tipText_ is a member because the tip reads this pointer after the handler has
            // returned; a local string would be gone by then.
            info->lpszText = self->tipText_.data();
            return 0;
        }
        break;
    }
    case WM_KEYDOWN:
        if ((GetKeyState(VK_CONTROL) & 0x8000) != 0 && wParam == 'C') {
            self->CopySelected();
            return 0;
        }
        if ((GetKeyState(VK_CONTROL) & 0x8000) != 0 && wParam == 'A') {
            // Index -1 stands for every row, in a list box that allows more than one to be
            // selected.
            SendMessageW(hwnd, LB_SETSEL, TRUE, -1);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

