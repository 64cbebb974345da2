// Reads the running window's controls from outside, as accessibility tools
// do, for the smoke test: the window's caption, a control's text, the text of
// a message box, and where a control is on the screen, for clicks. Text is
// written in UTF-8.
//   window_probe caption | frame | client | resizable | focus | text NAME |
//                center NAME | rect NAME | settext NAME TEXT | messagebox TITLE |
//                dpi | layout
// The probe reads bounds in the screen's own pixels, as a program that
// scales itself for each monitor's DPI sees them.
#include "Unit1.h"
#include "WinText.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

struct Search {
    int id;
    HWND found;
};

BOOL CALLBACK FindById(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    if (GetDlgCtrlID(hwnd) == search->id) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindStatic(HWND hwnd, LPARAM param)
{
    wchar_t cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (_wcsicmp(cls, L"Static") == 0 && GetWindowTextLengthW(hwnd) > 0) {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::wstring TextOf(HWND hwnd)
{
    const auto n = static_cast<std::size_t>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(n + 1, L'\0');
    const auto got = static_cast<std::size_t>(SendMessageW(hwnd, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(text.data())));
    text.resize(got);
    return text;
}

int Print(const std::wstring& text)
{
    const std::string utf8 = verbalint::win32::Narrow(text) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    return 0;
}

int Fail(const char* what)
{
    DWORD written = 0;
    const std::string line = std::string("window_probe: ") + what + "\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 1;
}

struct Named {
    const wchar_t* name;
    int id;
};

constexpr Named kControls[] = {
    {L"Button1", TForm1::kButton1},           {L"Button2", TForm1::kButton2},
    {L"Button3", TForm1::kButton3},           {L"Button4", TForm1::kButton4},
    {L"Button5", TForm1::kButton5},           {L"Button6", TForm1::kButton6},
    {L"LabeledEdit1", TForm1::kLabeledEdit1}, {L"Memo1", TForm1::kMemo1},
    {L"StatusBar1", TForm1::kStatusBar1},     {L"Edit_SoftVer", TForm1::kEditSoftVer},
    {L"PageControl1", TForm1::kPageControl1}, {L"CheckBox1", TForm1::kCheckBox1},
    {L"ComboBox1", TForm1::kComboBox1},       {L"Memo3", TForm1::kMemo3},
    {L"Memo4", TForm1::kMemo4},               {L"Button7", TForm1::kButton7},
    {L"Label4", TForm1::kLabel4},             {L"Label5", TForm1::kLabel5},
    {L"CheckBox2", TForm1::kCheckBox2},       {L"CheckBox3", TForm1::kCheckBox3},
    {L"CheckBox4", TForm1::kCheckBox4},       {L"Memo5", TextPage::kMemo5},
    {L"Label7", TextPage::kLabel7},           {L"Label8", TextPage::kLabel8},
};

// Every control under the window, one a line, in the order the system lists
// them: its class, its identifier and its bounds relative to the window's
// client area (left, top, width, height).
struct Layout {
    HWND form;
    std::wstring lines;
};

BOOL CALLBACK AddToLayout(HWND hwnd, LPARAM param)
{
    auto* layout = reinterpret_cast<Layout*>(param);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, layout->form, reinterpret_cast<POINT*>(&r), 2);
    layout->lines += std::wstring(cls) + L" " + std::to_wstring(GetDlgCtrlID(hwnd)) + L" " + std::to_wstring(r.left) +
                     L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) + L" " +
                     std::to_wstring(r.bottom - r.top) + L"\n";
    return TRUE;
}

void BeDpiAware()
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (set == nullptr || !set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) SetProcessDPIAware();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return Fail("usage: window_probe COMMAND [ARGUMENTS]");
    BeDpiAware();
    const std::wstring command = argv[1];
    if (command == L"messagebox" && argc == 3) {
        // A message box is a dialog of class #32770 with the given title.
        HWND box = FindWindowW(L"#32770", argv[2]);
        if (box == nullptr) return Fail("no message box");
        HWND text = nullptr;
        EnumChildWindows(box, FindStatic, reinterpret_cast<LPARAM>(&text));
        if (text == nullptr) return Fail("the message box has no text");
        return Print(TextOf(text));
    }
    HWND form = FindWindowW(TForm1::kClassName, nullptr);
    if (form == nullptr) return Fail("no window");
    if (command == L"caption") return Print(TextOf(form));
    if (command == L"dpi") {
        using GetDpi = UINT(WINAPI*)(HWND);
        auto get = reinterpret_cast<GetDpi>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
        return Print(get != nullptr ? std::to_wstring(get(form)) : L"");
    }
    if (command == L"layout") {
        Layout layout{form, {}};
        EnumChildWindows(form, AddToLayout, reinterpret_cast<LPARAM>(&layout));
        if (!layout.lines.empty()) layout.lines.pop_back();
        return Print(layout.lines);
    }
    if (command == L"client") {
        RECT r{};
        GetClientRect(form, &r);
        return Print(std::to_wstring(r.right) + L"x" + std::to_wstring(r.bottom));
    }
    if (command == L"resizable") {
        // Neither a sizing border nor a maximise box.
        const LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
        return Print((style & (WS_THICKFRAME | WS_MAXIMIZEBOX)) != 0 ? L"yes" : L"no");
    }
    if (command == L"focus") {
        // The control with the keyboard focus, by its name.
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info) || info.hwndFocus == nullptr) {
            return Print(L"");
        }
        const int id = GetDlgCtrlID(info.hwndFocus);
        for (const Named& c : kControls) {
            if (c.id == id) return Print(c.name);
        }
        return Print(std::to_wstring(id));
    }
    if (command == L"frame") {
        // The window's outer bounds as an X geometry, WIDTHxHEIGHT+X+Y.
        RECT r{};
        GetWindowRect(form, &r);
        return Print(std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top) + L"+" +
                     std::to_wstring(r.left) + L"+" + std::to_wstring(r.top));
    }
    if (command == L"menu") {
        // The bounds of the popup menu shown, as an X geometry; empty when
        // none is.
        HWND menu = FindWindowW(L"#32768", nullptr);
        RECT r{};
        if (menu == nullptr || !IsWindowVisible(menu) || !GetWindowRect(menu, &r)) return Print(L"");
        return Print(std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top) + L"+" +
                     std::to_wstring(r.left) + L"+" + std::to_wstring(r.top));
    }
    if (((command == L"text" || command == L"center" || command == L"rect") && argc == 3) ||
        ((command == L"settext" || command == L"charpos") && argc == 4)) {
        const std::wstring name = argv[2];
        int id = 0;
        for (const Named& c : kControls) {
            if (name == c.name) id = c.id;
        }
        if (id == 0) return Fail("unknown control");
        Search search{id, nullptr};
        EnumChildWindows(form, FindById, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) return Fail("control not found");
        if (command == L"text") return Print(TextOf(search.found));
        if (command == L"settext") {
            // As a paste would: the whole text at once, Chinese included.
            SendMessageW(search.found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
            return 0;
        }
        if (command == L"charpos") {
            // Where a character of a RichEdit stands on the screen, its top
            // left: the position as the message's result, which crosses
            // processes where a pointer would not.
            const auto at = static_cast<DWORD>(SendMessageW(search.found, EM_POSFROMCHAR, _wtoi(argv[3]), 0));
            POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
            ClientToScreen(search.found, &p);
            return Print(std::to_wstring(p.x) + L" " + std::to_wstring(p.y));
        }
        RECT r{};
        GetWindowRect(search.found, &r);
        if (command == L"rect") {
            // The control's bounds on the screen as an X geometry.
            return Print(std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top) + L"+" +
                         std::to_wstring(r.left) + L"+" + std::to_wstring(r.top));
        }
        return Print(std::to_wstring((r.left + r.right) / 2) + L" " + std::to_wstring((r.top + r.bottom) / 2));
    }
    return Fail("unknown command");
}
