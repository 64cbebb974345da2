// Tooltips that show the whole of a text a control shows cut short: one
// tooltip window per owner, one tool per control, its text set as it
// changes.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace verbalint::win32 {

// A tooltip window for owner's controls; nullptr when it cannot be made.
inline HWND MakeTips(HWND owner)
{
    return CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

inline TTTOOLINFOW ToolOf(HWND owner, HWND control, const wchar_t* text)
{
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    ti.lpszText = const_cast<wchar_t*>(text);
    return ti;
}

// Adds control, a child of owner, as a tool with no text yet.
inline void AddTip(HWND tips, HWND owner, HWND control)
{
    TTTOOLINFOW ti = ToolOf(owner, control, L"");
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

// The text shown for control; text must live until the next change.
inline void SetTipText(HWND tips, HWND owner, HWND control, const wchar_t* text)
{
    TTTOOLINFOW ti = ToolOf(owner, control, text);
    SendMessageW(tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

}  // namespace verbalint::win32
