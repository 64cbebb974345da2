// The result box of the Windows window: an owner-drawn list that holds no
// text of its own. It draws each row in sight from the presenter's rows,
// with the word marked in its severity's colour, so a million results cost
// no more to show than a screenful. It answers WM_GETTEXT with all its rows,
// as an edit would, and Ctrl+C copies the selected rows, whole.
//
// The list learns of new rows when Sync() is called, and of how wide they
// are when SyncExtent() is: each redraws a scroll bar, so the window calls
// them at a pace of its own while a check runs.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace verbalint::window {
class ResultRows;
}

// Text joined by LF as an edit control or a list takes it, with CR LF.
std::wstring ToEditLines(std::string_view lines);

class ResultList {
public:
    // The rows shown, or null once there are none to be had (the window is
    // closing).
    using RowsSource = std::function<const verbalint::window::ResultRows*()>;
    // The context menu was asked for, at the message's point (-1: from the
    // keyboard).
    using ContextMenu = std::function<void(LPARAM where)>;

    // What the margin at the list's left shows beside a row, as an editor
    // numbers its lines: the file's name at the first row of each check
    // (else empty) and the row's place, and the whole of both as its tip.
    struct Margin {
        std::function<std::string(std::size_t)> file;
        std::function<std::string(std::size_t)> place;
        std::function<std::string(std::size_t)> tip;
    };

    // list: an owner-drawn LBS_NODATA list box, which this takes over.
    ResultList(HWND list, RowsSource rows, ContextMenu contextMenu, Margin margin = {});
    ~ResultList();
    ResultList(const ResultList&) = delete;
    ResultList& operator=(const ResultList&) = delete;

    HWND Handle() const { return list_; }

    // The font rows are drawn in and the window's DPI: the row height and
    // the widths rows are measured by follow them. The widest row so far
    // grows or shrinks with a change of DPI.
    void Measure(HFONT font, UINT dpi);

    // WM_DRAWITEM for the list.
    void Draw(const DRAWITEMSTRUCT& item) const;

    // Rows first .. first+count-1 were added: how wide they are.
    void RowsAdded(std::size_t first, std::size_t count);
    // The rows were emptied.
    void Clear();

    // The list has fewer rows than there are; Sync() tells it.
    bool Behind() const;
    void Sync();
    // The scroll width lags behind the widest row; SyncExtent() tells it.
    bool ExtentBehind() const { return extent_ != shownExtent_; }
    void SyncExtent();
    std::chrono::steady_clock::time_point Synced() const { return synced_; }
    std::chrono::steady_clock::time_point ExtentSynced() const { return extentSynced_; }

    // The row with the caret, or -1.
    int CaretRow() const;
    // The row at a point of the list's client area, or -1.
    int RowAt(POINT client) const;
    // Scrolls so that row is the first in sight, unless the user has
    // scrolled away from the end or from the row last shown so.
    void ShowRow(std::size_t row);
    // The row is drawn again, as it now stands.
    void RowChanged(std::size_t row);
    // The margin's width in pixels, and the text its cell of row shows.
    int MarginWidth() const { return Scale(kMarginWidth); }
    std::wstring MarginText(std::size_t row) const;
    // All rows, whole, a line each, as an edit box gives its text.
    std::wstring Text() const;
    // Puts the selected rows, whole, on the clipboard.
    void CopySelected() const;

    // Row height and the margin's width at 96 DPI.
    static constexpr int kRowHeight = 14;
    static constexpr int kMarginWidth = 112;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    int Scale(int designed) const;

    void PlaceTip();

    HWND list_;
    RowsSource rows_;
    ContextMenu contextMenu_;
    Margin margin_;
    HWND tip_ = nullptr;
    int tipRow_ = -1;
    // The top row ShowRow() last put in sight, while it is still there.
    std::size_t placedTop_ = static_cast<std::size_t>(-1);
    std::wstring tipText_;
    HFONT font_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    int rowHeight_ = kRowHeight;
    int narrowWidth_ = 6;  // of a character below U+0080, and of others
    int wideWidth_ = 12;
    int extent_ = 0;       // widest row so far, for the horizontal scroll bar
    int shownExtent_ = 0;  // the width the list was last told
    std::chrono::steady_clock::time_point synced_{};
    std::chrono::steady_clock::time_point extentSynced_{};
};
