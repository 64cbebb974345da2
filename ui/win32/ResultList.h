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

namespace verbalint::window {
class ResultRows;
}

class ResultList {
public:
    // The rows shown, or null once there are none to be had (the window is
    // closing).
    using RowsSource = std::function<const verbalint::window::ResultRows*()>;
    // The context menu was asked for, at the message's point (-1: from the
    // keyboard).
    using ContextMenu = std::function<void(LPARAM where)>;

    // list: an owner-drawn LBS_NODATA list box, which this takes over.
    ResultList(HWND list, RowsSource rows, ContextMenu contextMenu);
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
    // All rows, whole, a line each, as an edit box gives its text.
    std::wstring Text() const;
    // Puts the selected rows, whole, on the clipboard.
    void CopySelected() const;

    // Row height at 96 DPI.
    static constexpr int kRowHeight = 14;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    int Scale(int designed) const;

    HWND list_;
    RowsSource rows_;
    ContextMenu contextMenu_;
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
