/*
 * Runs a modal box over the owner window, with a stretched picture above a read-only text and one
 * button. ShowPictureDetailsBox lays the window out, disables the owner and pumps messages itself;
 * BoxProc paints the picture and sets done, which ends that loop. The two share a Box on the
 * caller's stack, handed over through the creation parameter, so the window must be gone before
 * the function returns. If the class or the window can't be made, a plain message box shows the
 * text alone.
 */
#include "PictureDetails.h"

#include <algorithm>
#include <vector>

namespace verbalint::win32 {
namespace {

// The button's id is IDOK, so BoxProc tells it from the edit, whose notifications also come as
// WM_COMMAND and are ignored.
constexpr int kOk = IDOK;
constexpr int kText = 100;

// Lives for one call of ShowPictureDetailsBox. crop is borrowed from the caller, while bgra is a
// converted copy that every repaint reads.
struct Box {
    const platform::DecodedImage* crop = nullptr;
    std::vector<std::uint8_t> bgra;  // the crop as a top-down DIB wants it
    RECT picture{};                  // where it is drawn, in client pixels
    bool done = false;
};

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_NCCREATE has stored the pointer. Windows may send messages before that one, so
    // the handlers below test it.
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE:
        // Goes on to DefWindowProcW, whose nonzero answer lets the creation continue.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (box != nullptr && box->crop != nullptr && !box->bgra.empty()) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = static_cast<LONG>(box->crop->width);
            // A negative height tells GDI that the first row of bytes is the top one; a positive
            // one would draw the crop upside down. At 32 bits a pixel the rows need no padding.
            info.bmiHeader.biHeight = -static_cast<LONG>(box->crop->height);  // top-down
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetStretchBltMode(dc, HALFTONE);
            StretchDIBits(dc, box->picture.left, box->picture.top, box->picture.right - box->picture.left,
                          box->picture.bottom - box->picture.top, 0, 0, static_cast<int>(box->crop->width),
                          static_cast<int>(box->crop->height), box->bgra.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == kOk || LOWORD(wp) == IDCANCEL) {
            // done is set here and in WM_CLOSE because the message loop tests it and not the
            // window. Without it the loop would wait on after the box has gone, with the owner
            // still disabled.
            if (box != nullptr) box->done = true;
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_CLOSE:
        if (box != nullptr) box->done = true;
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void ShowPictureDetailsBox(HWND owner, const std::wstring& title, const std::wstring& text,
                           const platform::DecodedImage& crop, HFONT font, double scale)
{
    // Runs once in the process and keeps its answer, so a failed registration sends every later
    // call to the message box as well.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BoxProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kPictureDetailsClass;
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) {
        MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK);
        return;
    }
    Box box;
    box.crop = &crop;
    box.bgra.resize(crop.rgba.size());
    // Swaps red and blue, since a 32-bit BI_RGB bitmap stores blue first: the bytes 10 20 30 FF
    // become 30 20 10 00.
    for (std::size_t i = 0; i + 3 < crop.rgba.size(); i += 4) {
        box.bgra[i] = crop.rgba[i + 2];
        box.bgra[i + 1] = crop.rgba[i + 1];
        box.bgra[i + 2] = crop.rgba[i];
        box.bgra[i + 3] = 0;
    }
    // Rounds to the nearest pixel. At scale 1.5 a margin of 12 gives 18 and a button height of 25
    // gives 38.
    const auto px = [&](int designed) { return static_cast<int>(designed * scale + 0.5); };
    const int margin = px(12);
    const int pictureWidth = static_cast<int>(crop.width * scale + 0.5);
    const int pictureHeight = static_cast<int>(crop.height * scale + 0.5);
    // A narrow picture doesn't squeeze the text. At scale 1.5 a crop 300 wide is drawn 450 wide,
    // but 660 wins, and two margins of 18 make 696.
    const int width = std::max(pictureWidth, px(440)) + 2 * margin;
    const int textHeight = px(240);
    const int buttonWidth = px(75), buttonHeight = px(25);
    const int height = margin + pictureHeight + margin + textHeight + margin + buttonHeight + margin;
    box.picture = {margin, margin, margin + pictureWidth, margin + pictureHeight};

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT frame{0, 0, width, height};
    // Grows the client size by the frame and caption. left and top turn negative, so the window's
    // size is taken from the differences.
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    RECT over{};
    GetWindowRect(owner, &over);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    const int x = over.left + ((over.right - over.left) - w) / 2;
    // A box taller than the owner starts at the owner's top edge, which keeps its caption from
    // going above it.
    const int y = over.top + std::max(0L, ((over.bottom - over.top) - h) / 2);
    HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME, kPictureDetailsClass, title.c_str(), style, x, y, w, h, owner,
                                nullptr, GetModuleHandleW(nullptr), &box);
    if (hwnd == nullptr) {
        MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK);
        return;
    }
    // The text as the message box words it, with CR LF breaks, selectable.
    std::wstring shown;
    // A multiline edit breaks lines only at CR LF, so each LF gets a CR before it.
    for (const wchar_t c : text) {
        if (c == L'\n') shown += L'\r';
        shown += c;
    }
    HWND edit = CreateWindowExW(0, L"EDIT", shown.c_str(),
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                                    WS_TABSTOP,
                                margin, 2 * margin + pictureHeight, width - 2 * margin, textHeight, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kText)), nullptr, nullptr);
    HWND ok = CreateWindowExW(0, L"BUTTON", L"确定", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                              width - margin - buttonWidth, height - margin - buttonHeight, buttonWidth, buttonHeight,
                              hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOk)), nullptr, nullptr);
    if (font != nullptr) {
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(ok);
    MSG msg;
    bool quit = false;
    while (!box.done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error. Both leave the loop, but only the first is posted again
        // below.
        if (got <= 0) {
            quit = got == 0;
            break;
        }
        // Gives the box dialog keys: Tab moves between the edit and the button, and Esc arrives in
        // BoxProc as IDCANCEL.
        if (!IsDialogMessageW(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    EnableWindow(owner, TRUE);
    // After the button, Esc or closing the window is already destroyed. This catches the loop's
    // early exits, where it would otherwise outlive the Box it points to.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    SetActiveWindow(owner);
    // A quit asked for while the box was up is the window's to act on.
    if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
}

}  // namespace verbalint::win32
