#include "Unit1.h"

#include "PictureDetails.h"
#include "ResultList.h"

#include "SettingsFiles.h"
#include "Tips.h"
#include "WinText.h"
#include "WindowLayout.h"
#include "WindowTexts.h"
#include "WordList.h"
#include "Writer.h"

#include <commctrl.h>
#include <windowsx.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

using verbalint::win32::Narrow;
using verbalint::win32::Widen;
namespace texts = verbalint::window;
using verbalint::window::WindowPresenter;

constexpr const wchar_t* kFormClass = TForm1::kClassName;
constexpr wchar_t kPageClass[] = L"TTabSheet";
// Posted by CheckSession when updates wait for the window, and the timer
// that gives the window its turns while input, painting or other timers
// wait.
constexpr UINT kDeliverMessage = WM_APP + 1;
// Posted by the settings page when what it read or looked at in the
// background is ready.
constexpr UINT kSettingsReadyMessage = WM_APP + 2;
// Files handed over by later starts wait to be checked.
constexpr UINT kHandedMessage = WM_APP + 40;
constexpr UINT_PTR kTurnTimer = 1;

// The window's client area and the row of tabs above the pages.
constexpr int kClientWidth = verbalint::window::kFormWidth;
constexpr int kClientHeight = verbalint::window::kFormHeight;
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The Song face Chinese Windows has under this name (SimSun); the character
// height is given in pixels, as a negative cell height.
HFONT SongFont(int pixels)
{
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体");
}

std::wstring W(const char* utf8) { return Widen(utf8); }

// The per-monitor DPI functions of Windows 10 (1607 and later), looked up
// when the program runs so that it still starts on older systems, where the
// window follows the system's DPI.
template <typename F>
F User32Function(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 == nullptr ? nullptr : reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

UINT DpiOfWindow(HWND hwnd)
{
    static const auto getDpi = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    UINT dpi = getDpi != nullptr ? getDpi(hwnd) : 0;
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The system's status-bar font at dpi; at the system's DPI where the system
// cannot give it for another.
HFONT StatusFont(UINT dpi)
{
    static const auto metricsForDpi =
        User32Function<BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT)>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    const BOOL got = metricsForDpi != nullptr
                         ? metricsForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)
                         : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return got ? CreateFontIndirectW(&metrics.lfStatusFont) : nullptr;
}

std::wstring WindowText(HWND hwnd)
{
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

// Runs a handler; an error that escapes it is shown, and the window goes on.
template <typename F>
void Guarded(TForm1& form, HWND owner, F&& handler)
{
    std::wstring what;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        what = Widen(e.what());
    } catch (...) {
        what = L"未知错误";
    }
    MessageBoxW(owner, what.c_str(), form.AppName.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace

TForm1::TForm1(HINSTANCE instance)
    : instance_(instance)
{
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                             ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("RegisterClassExW: " + verbalint::win32::SystemErrorText(GetLastError()));
    }
    WNDCLASSEXW page{};
    page.cbSize = sizeof page;
    page.lpfnWndProc = PageProc;
    page.hInstance = instance;
    page.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    page.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    page.lpszClassName = kPageClass;
    if (!RegisterClassExW(&page) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("RegisterClassExW: " + verbalint::win32::SystemErrorText(GetLastError()));
    }

    // The outer size that gives a client area of exactly 616 x 508 at 96
    // DPI; once the window is made and its monitor known, the same at the
    // window's DPI.
    const SIZE designed = FrameSize(USER_DEFAULT_SCREEN_DPI);
    CreateWindowExW(0, kFormClass, L"", kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, designed.cx, designed.cy, nullptr,
                    nullptr, instance, this);
    if (Form1 == nullptr) {
        throw std::runtime_error("CreateWindowExW: " + verbalint::win32::SystemErrorText(GetLastError()));
    }
    dpi_ = DpiOfWindow(Form1);
    if (dpi_ != USER_DEFAULT_SCREEN_DPI) {
        const SIZE scaled = FrameSize(dpi_);
        SetWindowPos(Form1, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    presenter_ = std::make_unique<WindowPresenter>(static_cast<WindowView&>(*this),
                                                   [hwnd = Form1] { PostMessageW(hwnd, kDeliverMessage, 0, 0); });
    MakeFonts();
    CreateControls();

    FormCreate();
}

TForm1::~TForm1()
{
    // Checks stop before the controls they report to go away.
    presenter_.reset();
    if (Form1 != nullptr) DestroyWindow(Form1);
    if (font_ != nullptr) DeleteObject(font_);
    if (labelFont_ != nullptr) DeleteObject(labelFont_);
    if (statusFont_ != nullptr) DeleteObject(statusFont_);
}

int TForm1::Scale(int designed) const
{
    return MulDiv(designed, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

SIZE TForm1::FrameSize(UINT dpi) const
{
    static const auto adjustForDpi =
        User32Function<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT bounds{0, 0, MulDiv(kClientWidth, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
                MulDiv(kClientHeight, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    if (adjustForDpi != nullptr) {
        adjustForDpi(&bounds, kFormStyle, FALSE, 0, dpi);
    } else {
        AdjustWindowRectEx(&bounds, kFormStyle, FALSE, 0);
    }
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

void TForm1::MakeFonts()
{
    font_ = SongFont(Scale(12));
    labelFont_ = SongFont(Scale(16));
    statusFont_ = StatusFont(dpi_);
}

void TForm1::Place(const Placed& control) const
{
    // Each edge at its designed place in the client area, scaled, so that
    // controls that meet in the designed layout still meet however the
    // rounding falls; the parent's own scaled corner is taken off.
    POINT origin{0, 0};
    for (const Placed& parent : layout_) {
        if (parent.hwnd == control.parent) origin = {Scale(parent.designed.left), Scale(parent.designed.top)};
    }
    const RECT& d = control.designed;
    SetWindowPos(control.hwnd, nullptr, Scale(d.left) - origin.x, Scale(d.top) - origin.y,
                 Scale(d.right) - Scale(d.left), Scale(d.bottom) - Scale(d.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::PlaceStatusBar()
{
    // The bar takes the height its font needs, along the bottom of the
    // window; the progress bar and the info sit inside it, from its right.
    // The tips take the same font, as the system gives them.
    if (statusFont_ != nullptr) {
        for (HWND hwnd : {StatusBar1, info_, tips_}) {
            SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), FALSE);
        }
    }
    SendMessageW(StatusBar1, WM_SIZE, 0, 0);
    RECT bar{};
    GetClientRect(StatusBar1, &bar);
    SetWindowPos(progress_, nullptr, bar.right - Scale(164), Scale(3), Scale(160), bar.bottom - Scale(5),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(info_, nullptr, Scale(130), Scale(3), bar.right - Scale(130 + 170), bar.bottom - Scale(5),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, Scale(600));
    // The info's own place has just changed with the scale: a long status
    // moves it along from there.
    infoLeft_ = -1;
    if (info_ != nullptr) PlaceInfo(StatusText());
}

void TForm1::ChangeDpi(UINT dpi, const RECT& suggested)
{
    dpi_ = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
    SetWindowPos(Form1, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Before the controls are made, the window is still being created: the
    // constructor reads its DPI again and makes the fonts for it.
    if (Memo1 == nullptr) return;
    const HFONT oldFonts[] = {font_, labelFont_, statusFont_};
    MakeFonts();
    SendMessageW(Form1, WM_SETREDRAW, FALSE, 0);
    for (const Placed& control : layout_) {
        SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(control.hwnd == Label1 ? labelFont_ : font_),
                     FALSE);
        Place(control);
    }
    PlaceStatusBar();
    ClipPageControl();
    results_->Measure(font_, dpi_);
    results_->SyncExtent();
    SendMessageW(Form1, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(Form1, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    for (HFONT font : oldFonts) {
        if (font != nullptr) DeleteObject(font);
    }
}

HWND TForm1::MakeChild(const wchar_t* className, const std::wstring& text, DWORD style, HWND parent, int left,
                       int top, int width, int height, int id, DWORD exStyle)
{
    // Made where the designed layout has it, then put at its place at the
    // window's DPI, where it goes again when the DPI changes.
    Placed placed{nullptr, parent, {left, top, left + width, top + height}};
    for (const Placed& control : layout_) {
        if (control.hwnd == parent) OffsetRect(&placed.designed, control.designed.left, control.designed.top);
    }
    HWND hwnd = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | style, left, top, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (hwnd == nullptr) {
        throw std::runtime_error("CreateWindowExW: " + verbalint::win32::SystemErrorText(GetLastError()));
    }
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    placed.hwnd = hwnd;
    layout_.push_back(placed);
    if (dpi_ != USER_DEFAULT_SCREEN_DPI) Place(placed);
    return hwnd;
}

void TForm1::CreateControls()
{
    // The status bar keeps the system's status-bar font; no size grip, as
    // the window cannot be resized.
    const verbalint::window::ControlBounds& barBounds = verbalint::window::LayoutRow("StatusBar1")->bounds;
    StatusBar1 = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, barBounds.left,
                                 barBounds.top, barBounds.width, barBounds.height, Form1, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBar1)), instance_,
                                 nullptr);
    int parts[] = {-1};
    SendMessageW(StatusBar1, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    RECT bar{};
    GetClientRect(StatusBar1, &bar);
    progress_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, bar.right - 164, 3, 160, bar.bottom - 5,
                                StatusBar1, nullptr, instance_, nullptr);
    SendMessageW(progress_, PBM_SETRANGE32, 0, 1000);
    // Beside the status: a check's counts, or the selected result.
    info_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY, 130, 3,
                            bar.right - 130 - 170, bar.bottom - 5, StatusBar1, nullptr, instance_, nullptr);
    SendMessageW(info_, WM_SETFONT, SendMessageW(StatusBar1, WM_GETFONT, 0, 0), FALSE);
    // Tips with the whole of a text cut short: the status and the info.
    tips_ = verbalint::win32::MakeTips(Form1);
    for (HWND tool : {StatusBar1, info_}) verbalint::win32::AddTip(tips_, Form1, tool);
    PlaceStatusBar();

    // Each control of the designed layout, in its order, under its name.
    controls_ = {{"Form1", Form1}, {"StatusBar1", StatusBar1}};
    for (const verbalint::window::ControlRow& row : verbalint::window::WindowLayout()) {
        if (row.kind == verbalint::window::ControlKind::StatusBar) continue;
        controls_[row.name] = MakeControl(row);
    }
    const auto control = [this](const char* name) { return controls_.at(name); };
    Button1 = control("Button1");
    Edit_SoftVer = control("Edit_SoftVer");
    Button2 = control("Button2");
    TabSheet1 = control("TabSheet1");
    GroupBox1 = control("GroupBox1");
    LabeledEdit1Label = control("LabeledEdit1Label");
    LabeledEdit1 = control("LabeledEdit1");
    Button3 = control("Button3");
    Button4 = control("Button4");
    Button5 = control("Button5");
    GroupBox2 = control("GroupBox2");
    Memo1 = control("Memo1");
    TabSheet2 = control("TabSheet2");
    Label1 = control("Label1");
    Memo2 = control("Memo2");
    Label5 = control("Label5");
    Button6 = control("Button6");
    TabSheet3 = control("TabSheet3");
    CheckBox1 = control("CheckBox1");
    Label6 = control("Label6");
    ComboBox1 = control("ComboBox1");
    for (const verbalint::window::SwitchBox& b : verbalint::window::SwitchBoxes()) {
        HWND box = control(b.name.c_str());
        switch (b.kind) {
        case verbalint::window::SwitchBox::Supplement: CheckBox2 = box; break;
        case verbalint::window::SwitchBox::Longest: CheckBox3 = box; break;
        case verbalint::window::SwitchBox::Platform: PlatformBoxes.push_back(box); break;
        case verbalint::window::SwitchBox::Images: ImagesBox = box; break;
        }
    }
    Label2 = control("Label2");
    Memo3 = control("Memo3");
    Label3 = control("Label3");
    Memo4 = control("Memo4");
    Button7 = control("Button7");
    Button8 = control("Button8");
    Button9 = control("Button9");
    Button10 = control("Button10");
    Button11 = control("Button11");
    Label4 = control("Label4");

    // Paths may be as long as the system allows, and lists as long as
    // memory.
    SendMessageW(LabeledEdit1, EM_SETLIMITTEXT, 32767, 0);
    for (HWND edit : {Memo3, Memo4}) SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    results_ = std::make_unique<ResultList>(
        Memo1, [this]() -> const verbalint::window::ResultRows* { return presenter_ ? &presenter_->Rows() : nullptr; },
        [this](LPARAM where) { Memo1ContextMenu(where); },
        ResultList::Margin{[this](std::size_t row) { return presenter_ ? presenter_->MarginFile(row) : std::string(); },
                           [this](std::size_t row) { return presenter_ ? presenter_->MarginPlace(row) : std::string(); },
                           [this](std::size_t row) { return presenter_ ? presenter_->MarginTip(row) : std::string(); }});
    results_->Measure(font_, dpi_);
    SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_), FALSE);
    for (const verbalint::window::EncodingOption& option : verbalint::window::kEncodingOptions) {
        SendMessageW(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(option.caption).c_str()));
    }
    // The dialog keeps its file name between uses, so it offers the last
    // chosen file again.
    openFileName_.assign(32768, L'\0');
    OpenDialog1.lStructSize = sizeof OpenDialog1;
    OpenDialog1.hwndOwner = Form1;
    OpenDialog1.lpstrFile = openFileName_.data();
    OpenDialog1.nMaxFile = static_cast<DWORD>(openFileName_.size());

    CreateTextPage();
    FollowTabOrder();
    ClipPageControl();
    DragAcceptFiles(Form1, TRUE);
}

void TForm1::CreateTextPage()
{
    // A page after the designed ones, checked with the settings' lists;
    // 总是允许 adds to the allowed list as typing into it and saving would.
    std::wstring caption = W(texts::kTextPageCaption);
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = caption.data();
    SendMessageW(PageControl1, TCM_INSERTITEMW, pages_.size(), reinterpret_cast<LPARAM>(&tab));
    const verbalint::window::ControlRow* pages = verbalint::window::LayoutRow("PageControl1");
    TabSheet4 = MakeChild(kPageClass, L"", WS_CLIPSIBLINGS, controls_.at(pages->parent),
                          pages->bounds.left + pageArea_.left, pages->bounds.top + pageArea_.top,
                          pageArea_.right - pageArea_.left, pageArea_.bottom - pageArea_.top, 0, WS_EX_CONTROLPARENT);
    SetWindowLongPtrW(TabSheet4, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    pages_.push_back(TabSheet4);
    controls_["TabSheet4"] = TabSheet4;
    TextPage1 = std::make_unique<TextPage>(
        TabSheet4, verbalint::window::SettingsFolder(),
        [this](const wchar_t* c, const std::wstring& t, DWORD s, HWND p, int l, int y, int w, int h, int id, DWORD x) {
            return MakeChild(c, t, s, p, l, y, w, h, id, x);
        },
        [this] { return settings_->Page().Setup(verbalint::BuiltInEntries(), codePage_); },
        [this](const std::string& phrase) {
            if (!IsWindowEnabled(Memo4)) return false;
            std::string allowed = Narrow(WindowText(Memo4));
            allowed.erase(std::remove(allowed.begin(), allowed.end(), '\r'), allowed.end());
            if (!allowed.empty() && allowed.back() != '\n') allowed += '\n';
            SetWindowTextW(Memo4, ToEditLines(allowed + phrase).c_str());
            Button7Click();
            return true;
        });
}

void TForm1::SettingsChanged()
{
    if (TextPage1) TextPage1->SettingsChanged();
}

int TForm1::ControlIdOf(const std::string& name)
{
    static const std::map<std::string, int, std::less<>> ids = {
        {"Button1", kButton1},     {"Button2", kButton2},       {"Button3", kButton3},
        {"Button4", kButton4},     {"Button5", kButton5},       {"Button6", kButton6},
        {"Button7", kButton7},     {"Button8", kButton8},       {"Button9", kButton9},
        {"Button10", kButton10},   {"Button11", kButton11},     {"LabeledEdit1", kLabeledEdit1},
        {"Memo1", kMemo1},         {"Memo2", kMemo2},           {"Memo3", kMemo3},
        {"Memo4", kMemo4},         {"Edit_SoftVer", kEditSoftVer}, {"PageControl1", kPageControl1},
        {"StatusBar1", kStatusBar1}, {"CheckBox1", kCheckBox1}, {"CheckBox2", kCheckBox2},
        {"CheckBox3", kCheckBox3}, {"Label4", kLabel4},         {"Label5", kLabel5},
        {"ComboBox1", kComboBox1},
    };
    if (const auto it = ids.find(name); it != ids.end()) return it->second;
    // A platform's box: CheckBox4 on.
    if (name.rfind("CheckBox", 0) == 0) {
        const int n = std::atoi(name.c_str() + 8);
        if (n >= 4) return kCheckBox4 + n - 4;
    }
    return 0;
}

HWND TForm1::MakeControl(const verbalint::window::ControlRow& row)
{
    using K = verbalint::window::ControlKind;
    // A control framed by a group box is the page's child, placed where the
    // frame puts it, so that its notifications reach the window.
    const verbalint::window::ControlRow* parentRow = verbalint::window::LayoutRow(row.parent);
    int left = row.bounds.left;
    int top = row.bounds.top;
    std::string parentName = row.parent;
    while (parentRow != nullptr && parentRow->kind == K::GroupBox) {
        left += parentRow->bounds.left;
        top += parentRow->bounds.top;
        parentName = parentRow->parent;
        parentRow = verbalint::window::LayoutRow(parentName);
    }
    HWND parent = controls_.at(parentName);
    const int width = row.bounds.width;
    const int height = row.bounds.height;
    const int id = ControlIdOf(row.name);
    const DWORD visible = row.visible ? WS_VISIBLE : 0;
    const DWORD stop = row.tab != 0 ? WS_TABSTOP : 0;
    const std::wstring caption = W(row.caption.c_str());
    switch (row.kind) {
    case K::StatusBar: break;
    case K::Button:
        return MakeChild(L"BUTTON", caption, visible | stop | BS_PUSHBUTTON, parent, left, top, width, height, id);
    case K::Edit:
    case K::LabeledEdit:
        return MakeChild(L"EDIT", caption, visible | stop | ES_AUTOHSCROLL, parent, left, top, width, height, id,
                         WS_EX_CLIENTEDGE);
    case K::EditLabel:
    case K::Label:
        return MakeChild(L"STATIC", caption, visible | SS_LEFT | SS_NOPREFIX, parent, left, top, width, height, id);
    case K::PageControl: {
        PageControl1 = MakeChild(WC_TABCONTROLW, L"", visible | stop | WS_CLIPCHILDREN | TCS_BUTTONS, parent, left,
                                 top, width, height, id);
        // One tab per page of the layout, then the page area below them.
        int index = 0;
        for (const verbalint::window::ControlRow& page : verbalint::window::WindowLayout()) {
            if (page.kind != K::Page || page.parent != row.name) continue;
            // The first page's tab takes the program's name when the window starts.
            std::wstring text = index == 0 ? std::wstring() : W(page.caption.c_str());
            TCITEMW tab{};
            tab.mask = TCIF_TEXT;
            tab.pszText = text.data();
            SendMessageW(PageControl1, TCM_INSERTITEMW, index++, reinterpret_cast<LPARAM>(&tab));
        }
        pageArea_ = PageArea(width, height);
        return PageControl1;
    }
    case K::Page: {
        // A page is the window's child, over the page control's page area
        // and after it in the keyboard order, so that the dialog manager
        // goes from the row of tabs into the page shown. The first page
        // shows at the start.
        const verbalint::window::ControlRow* pages = verbalint::window::LayoutRow(row.parent);
        HWND page = MakeChild(kPageClass, L"", (pages_.empty() ? WS_VISIBLE : 0) | WS_CLIPSIBLINGS,
                              controls_.at(pages->parent), pages->bounds.left + pageArea_.left,
                              pages->bounds.top + pageArea_.top, pageArea_.right - pageArea_.left,
                              pageArea_.bottom - pageArea_.top, 0, WS_EX_CONTROLPARENT);
        SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        pages_.push_back(page);
        return page;
    }
    case K::GroupBox:
        return MakeChild(L"BUTTON", caption, visible | WS_CLIPSIBLINGS | BS_GROUPBOX, parent, left, top, width, height,
                         id);
    case K::ResultBox:
        // Its scroll bars are always there, greyed while there is nothing
        // to scroll, as on the edit box it stands in for: a scroll bar that
        // comes and goes redraws the list's frame, which costs wine dearly
        // while results come in.
        return MakeChild(L"LISTBOX", L"",
                         visible | stop | WS_HSCROLL | WS_VSCROLL | LBS_NODATA | LBS_OWNERDRAWFIXED |
                             LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | LBS_DISABLENOSCROLL,
                         parent, left, top, width, height, id, WS_EX_CLIENTEDGE);
    case K::Memo: {
        if (row.tab == 0) {
            // The word list, one entry a line, in list order, for show.
            std::string list = verbalint::BuiltInListText();
            while (!list.empty() && list.back() == '\n') list.pop_back();
            return MakeChild(L"EDIT", ToEditLines(list), visible | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL,
                             parent, left, top, width, height, id, WS_EX_CLIENTEDGE);
        }
        // A list the user edits: a bad line stays selected when the box is
        // not focused.
        return MakeChild(L"EDIT", L"",
                         visible | stop | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL |
                             ES_WANTRETURN | ES_NOHIDESEL,
                         parent, left, top, width, height, id, WS_EX_CLIENTEDGE);
    }
    case K::CheckBox:
        return MakeChild(L"BUTTON", caption, visible | stop | BS_AUTOCHECKBOX, parent, left, top, width, height, id);
    case K::ComboBox:
        // The height of a drop-down list includes its open list.
        return MakeChild(WC_COMBOBOXW, L"", visible | stop | WS_VSCROLL | CBS_DROPDOWNLIST, parent, left, top, width,
                         kDropDownHeight, id);
    }
    return nullptr;
}

RECT TForm1::PageArea(int width, int height) const
{
    // The page area below the row of tabs, in the designed layout: the row
    // as the designed font makes it. A larger font makes the row taller by
    // less than it scales the rest, so the scaled page still clears it.
    RECT area{0, 0, width, height};
    if (dpi_ != USER_DEFAULT_SCREEN_DPI) {
        const HFONT designedFont = SongFont(12);
        SendMessageW(PageControl1, WM_SETFONT, reinterpret_cast<WPARAM>(designedFont), FALSE);
        SendMessageW(PageControl1, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
        SendMessageW(PageControl1, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        DeleteObject(designedFont);
    } else {
        SendMessageW(PageControl1, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    }
    return area;
}

HWND TForm1::Control(std::string_view name) const
{
    const auto it = controls_.find(name);
    return it != controls_.end() ? it->second : nullptr;
}

HWND TForm1::ListMemo(verbalint::window::ListBox box) const
{
    return box == verbalint::window::ListBox::Words ? Memo3 : Memo4;
}

std::string TForm1::ListText(verbalint::window::ListBox box) const
{
    return Narrow(WindowText(ListMemo(box)));
}

void TForm1::SetListText(verbalint::window::ListBox box, const std::string& text)
{
    SetWindowTextW(ListMemo(box), ToEditLines(text).c_str());
}

verbalint::window::PageChoices TForm1::Choices() const
{
    verbalint::window::PageChoices choices;
    choices.variants = SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const auto chosen = SendMessageW(ComboBox1, CB_GETCURSEL, 0, 0);
    choices.encoding = chosen >= 0 ? static_cast<std::size_t>(chosen) : 0;
    for (HWND box : Switches()) choices.switches.push_back(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
    return choices;
}

void TForm1::ShowChoices(const verbalint::window::PageChoices& choices)
{
    // BM_SETCHECK and CB_SETCURSEL send no notification: nothing is saved.
    SendMessageW(CheckBox1, BM_SETCHECK, choices.variants ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(ComboBox1, CB_SETCURSEL, choices.encoding, 0);
    const std::vector<HWND> switches = Switches();
    for (std::size_t i = 0; i < switches.size() && i < choices.switches.size(); ++i) {
        SendMessageW(switches[i], BM_SETCHECK, choices.switches[i] ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void TForm1::Button7Click()
{
    settings_->Save();
}

void TForm1::ShowSummary(const std::string& text)
{
    SetWindowTextW(Label4, ToEditLines(text).c_str());
}

void TForm1::MarkBadLines(verbalint::window::ListBox box, const std::vector<std::uint64_t>& lines)
{
    HWND memo = ListMemo(box);
    SendMessageW(memo, EM_SETSEL, 0, 0);
    for (const std::uint64_t line : lines) {
        const auto start = SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(line - 1), 0);
        if (start < 0) continue;
        const auto length = SendMessageW(memo, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(start), start + length);
        SendMessageW(memo, EM_SCROLLCARET, 0, 0);
        break;
    }
}

void TForm1::EnablePage(bool enabled)
{
    for (HWND control : {CheckBox1, ComboBox1, Memo3, Memo4, Button7, Button8, Button9, Button10, Button11}) {
        EnableWindow(control, enabled ? TRUE : FALSE);
    }
    for (HWND box : Switches()) EnableWindow(box, enabled ? TRUE : FALSE);
}

void TForm1::SettingsReady()
{
    settings_->Ready();
}

// Asks for a file name in the system's dialog, for saving or opening;
// filters are pairs of a label and patterns. Empty when none is chosen;
// *filterIndex, when given, receives the filter chosen, from 1.
std::string TForm1::AskFileName(bool save, const std::vector<std::pair<std::string, std::string>>& filters,
                                const wchar_t* defaultExtension, const std::wstring& title, DWORD* filterIndex,
                                const std::wstring& initialName)
{
    std::wstring name(32768, L'\0');
    std::copy(initialName.begin(), initialName.begin() + std::min<std::size_t>(initialName.size(), 32000), name.begin());
    std::wstring filter;
    for (const auto& [label, patterns] : filters) filter += Widen(label) + L'\0' + Widen(patterns) + L'\0';
    filter += L'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Form1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrDefExt = defaultExtension;
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return {};
    if (filterIndex != nullptr) *filterIndex = dialog.nFilterIndex;
    return Narrow(dialog.lpstrFile);
}

std::string TForm1::AskListPath(bool save)
{
    return AskFileName(save, {{texts::kOpenFilterName, texts::kOpenFilterPattern}}, L"txt", {}, nullptr);
}

void TForm1::ImportList(HWND memo, const std::string& path)
{
    settings_->ImportFrom(memo == Memo3 ? verbalint::window::ListBox::Words : verbalint::window::ListBox::Allowed,
                          path);
}

std::vector<HWND> TForm1::Switches() const
{
    std::vector<HWND> out{CheckBox2, CheckBox3};
    out.insert(out.end(), PlatformBoxes.begin(), PlatformBoxes.end());
    out.push_back(ImagesBox);
    return out;
}

void TForm1::ExportList(HWND memo, const std::string& path)
{
    settings_->ExportTo(memo == Memo3 ? verbalint::window::ListBox::Words : verbalint::window::ListBox::Allowed,
                        path);
}

void TForm1::Button8Click()
{
    settings_->Import(verbalint::window::ListBox::Words);
}

void TForm1::Button9Click()
{
    settings_->Export(verbalint::window::ListBox::Words);
}

void TForm1::Button10Click()
{
    settings_->Import(verbalint::window::ListBox::Allowed);
}

void TForm1::Button11Click()
{
    settings_->Export(verbalint::window::ListBox::Allowed);
}

void TForm1::FormCreate()
{
    // The saved lists are read, and after a save looked at, on threads of
    // the page's own, so that the window shows at once and goes on however
    // long they are; checks started meanwhile wait for them on their own
    // threads. The page calls nothing once it has gone, and a message to a
    // window that has gone is dropped.
    SendMessageW(ComboBox1, CB_SETCURSEL, 0, 0);
    settings_ = std::make_unique<verbalint::window::SettingsPresenter>(
        static_cast<SettingsView&>(*this), verbalint::window::SettingsFolder(),
        [hwnd = Form1] { PostMessageW(hwnd, kSettingsReadyMessage, 0, 0); });
    settings_->Start();
    SetWindowTextW(Label5, ToEditLines(texts::AboutText(texts::kVersion, verbalint::BuiltInEntries().size(),
                                                        settings_->Page().folder()))
                               .c_str());
    AppCode = W(texts::kAppCode);
    AppName = W(texts::kAppName);
    SetWindowTextW(Form1, Widen(WindowPresenter::Title(Narrow(AppName), texts::kVersion)).c_str());
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = AppName.data();
    SendMessageW(PageControl1, TCM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tab));
    ShowPage(0);
}

void TForm1::Show(int showCommand)
{
    RECT frame{};
    GetWindowRect(Form1, &frame);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(Form1, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(Form1, showCommand);
    UpdateWindow(Form1);
    SetFocus(Button1);
}

std::wstring TForm1::StatusText() const
{
    const auto n = LOWORD(SendMessageW(StatusBar1, SB_GETTEXTLENGTHW, 0, 0));
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessageW(StatusBar1, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
    text.resize(n);
    return text;
}

void TForm1::SetStatusText(const std::wstring& text)
{
    SendMessageW(StatusBar1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TForm1::ShowPage(int index)
{
    SendMessageW(PageControl1, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        ShowWindow(pages_[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    }
}

void TForm1::Button1Click()
{
    PostMessageW(Form1, WM_CLOSE, 0, 0);
}

void TForm1::Button3Click()
{
    openFilter_.clear();
    for (const verbalint::window::FileFilter& filter : verbalint::window::OpenFilters()) {
        openFilter_ += Widen(filter.name) + L'\0' + Widen(filter.pattern) + L'\0';
    }
    openFilter_ += L'\0';
    OpenDialog1.lpstrFilter = openFilter_.c_str();
    OpenDialog1.nFilterIndex = 1;
    OpenDialog1.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&OpenDialog1)) {
        const DWORD err = CommDlgExtendedError();
        if (err != 0) throw std::runtime_error("GetOpenFileNameW: error " + std::to_string(err));
        return;  // cancelled
    }
    // Several files come as their folder, then each name, each ended by a
    // NUL, with one more at the end; one file as its path.
    const wchar_t* at = OpenDialog1.lpstrFile;
    const std::wstring first = at;
    at += first.size() + 1;
    std::vector<std::string> files;
    while (*at != L'\0') {
        const std::wstring name = at;
        std::wstring path = first;
        if (!path.empty() && path.back() != L'\\') path += L'\\';
        files.push_back(Narrow(path + name));
        at += name.size() + 1;
    }
    if (files.empty()) files.push_back(Narrow(first));
    SetWindowTextW(LabeledEdit1, Widen(verbalint::window::FieldOfFiles(files)).c_str());
    // The dialog offers the first file again next time.
    const std::wstring again = Widen(files.front());
    std::copy(again.c_str(), again.c_str() + std::min<std::size_t>(again.size() + 1, openFileName_.size() - 1),
              openFileName_.begin());
}

void TForm1::Button4Click()
{
    // The engine takes paths in UTF-8 and opens them by their UTF-16 name,
    // so no name is lost to the ANSI code page.
    const std::string path = Narrow(WindowText(LabeledEdit1));
    const std::vector<std::string> named = verbalint::window::FilesOfField(path);
    // Quoted names, as the dialog writes several, are checked in order.
    if (named.size() > 1 || named.front() != path) {
        std::vector<verbalint::window::FileToCheck> files;
        for (const std::string& file : named) files.push_back({file, file});
        presenter_->StartFiles(std::move(files), [this] { return settings_->SetupLater(codePage_); });
        return;
    }
    presenter_->Start(path, path,
                      settings_->SetupLater(codePage_));
}

void TForm1::OpenFiles(const std::vector<std::string>& paths)
{
    std::vector<verbalint::window::FileToCheck> files;
    for (const std::string& file : verbalint::window::ExpandInputs(paths)) files.push_back({file, file});
    if (files.empty()) {
        // A folder with nothing the window reads: the check says so.
        if (!paths.empty()) SetWindowTextW(LabeledEdit1, Widen(paths.front()).c_str());
        Button4Click();
        return;
    }
    presenter_->StartFiles(std::move(files), [this] { return settings_->SetupLater(codePage_); });
}

void TForm1::OpenHanded(const std::wstring& path)
{
    if (path.empty()) return;
    SetWindowTextW(LabeledEdit1, path.c_str());
    if (IsIconic(Form1)) ShowWindow(Form1, SW_RESTORE);
    SetForegroundWindow(Form1);
    OpenFiles({Narrow(path)});
}

bool TForm1::TakeHandedOver(const COPYDATASTRUCT& data)
{
    // Only a message of ours, holding one path: UTF-16 ended by its only
    // NUL, of a length a path can have.
    if (data.dwData != kHandOverTag || data.lpData == nullptr || data.cbData < 2 * sizeof(wchar_t) ||
        data.cbData % sizeof(wchar_t) != 0 || data.cbData > (kMaxHandedChars + 1) * sizeof(wchar_t)) {
        return false;
    }
    const auto* chars = static_cast<const wchar_t*>(data.lpData);
    const std::size_t count = data.cbData / sizeof(wchar_t) - 1;
    if (chars[count] != L'\0' || std::find(chars, chars + count, L'\0') != chars + count) return false;
    const std::wstring path(chars, count);
    // Checked once the sender has been answered, so that it never waits
    // for the check to start.
    handed_.push_back(path);
    PostMessageW(Form1, kHandedMessage, 0, 0);
    return true;
}

void TForm1::ShowRow(std::size_t row)
{
    results_->ShowRow(row);
}

void TForm1::RowChanged(std::size_t row)
{
    results_->RowChanged(row);
}

void TForm1::ShowField(const std::string& field)
{
    SetWindowTextW(LabeledEdit1, Widen(field).c_str());
}

void TForm1::Button5Click()
{
    presenter_->Clear();
    results_->Clear();
}

void TForm1::Button2Click()
{
    const std::wstring address = Widen(WindowPresenter::Link(texts::kUpdateHost, Narrow(AppCode), texts::kVersion));
    ShellExecuteW(Form1, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::Button6Click()
{
    const std::wstring address = Widen(WindowPresenter::Link(texts::kToolsHost, Narrow(AppCode), texts::kVersion));
    ShellExecuteW(Form1, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::ShowMessage(const std::string& text)
{
    MessageBoxW(Form1, Widen(text).c_str(), AppName.c_str(), MB_OK | MB_TASKMODAL);
}

void TForm1::SetStatus(const std::string& text, const std::string& whole)
{
    statusChanged_ = true;
    SetStatusText(Widen(text));
    statusTip_ = text == whole ? std::wstring() : Widen(whole);
    SetTip(StatusBar1, statusTip_);
    PlaceInfo(Widen(text));
}

void TForm1::PlaceInfo(const std::wstring& status)
{
    // A status longer than the room before the text beside it (a check's
    // end with bytes that did not decode) moves that text along, its right
    // edge in place, rather than lie under it; a short one gives the room
    // back.
    RECT at{};
    GetWindowRect(info_, &at);
    MapWindowPoints(nullptr, StatusBar1, reinterpret_cast<POINT*>(&at), 2);
    if (infoLeft_ < 0) infoLeft_ = at.left;
    HDC dc = GetDC(StatusBar1);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(StatusBar1, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, status.c_str(), static_cast<int>(status.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(StatusBar1, dc);
    const int left = std::min<int>(std::max<int>(infoLeft_, size.cx + 16), at.right);
    if (left != at.left) MoveWindow(info_, left, at.top, at.right - left, at.bottom - at.top, TRUE);
}

bool TForm1::StatusFits(const std::string& text) const
{
    RECT bar{};
    GetClientRect(StatusBar1, &bar);
    HDC dc = GetDC(StatusBar1);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(StatusBar1, WM_GETFONT, 0, 0)));
    const std::wstring wide = Widen(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(StatusBar1, dc);
    // The part's borders and the space before its text.
    return size.cx <= bar.right - Scale(12);
}

void TForm1::SetInfo(const std::string& text)
{
    infoText_ = Widen(text);
    SetWindowTextW(info_, infoText_.c_str());
    ShowWindow(info_, infoText_.empty() ? SW_HIDE : SW_SHOW);
    SetTip(info_, infoText_);
}

std::wstring TForm1::InfoText() const
{
    return infoText_;
}

void TForm1::SetTip(HWND tool, const std::wstring& text)
{
    verbalint::win32::SetTipText(tips_, Form1, tool, text.c_str());
}

void TForm1::ShowProgress(bool shown)
{
    ShowWindow(progress_, shown ? SW_SHOW : SW_HIDE);
}

void TForm1::SetProgress(int permille)
{
    // A hidden bar takes its value at once, at no cost; a shown one follows
    // in Turn(), as the list does.
    wantedPermille_ = permille;
    if (!IsWindowVisible(progress_)) {
        shownPermille_ = permille;
        SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(permille), 0);
    }
}

void TForm1::AppendRows(std::size_t first, std::size_t count, const std::string&)
{
    results_->RowsAdded(first, count);
}

void TForm1::ShowDetails(const std::string& text)
{
    MessageBoxW(Form1, Widen(text).c_str(), W(texts::kDetailsTitle).c_str(), MB_OK);
}

void TForm1::ShowPictureDetails(const std::string& text, const verbalint::platform::DecodedImage& crop)
{
    verbalint::win32::ShowPictureDetailsBox(Form1, W(texts::kDetailsTitle), Widen(text), crop, font_,
                                            static_cast<double>(dpi_) / USER_DEFAULT_SCREEN_DPI);
}

void TForm1::Memo1ContextMenu(LPARAM where)
{
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    if (where == -1) {
        // From the keyboard (Shift+F10, the menu key): at the box's corner.
        RECT box{};
        GetWindowRect(Memo1, &box);
        at = {box.left + Scale(8), box.top + Scale(8)};
    }
    // The result under the pointer, or at the caret from the keyboard.
    int row = results_->CaretRow();
    if (where != -1) {
        POINT inList = at;
        ScreenToClient(Memo1, &inList);
        row = results_->RowAt(inList);
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    constexpr UINT kExportItem = 1;
    constexpr UINT kDismissItem = 2;
    const bool dismissed = row >= 0 && presenter_->Rows().Dismissed(static_cast<std::size_t>(row));
    AppendMenuW(menu, MF_STRING | (row >= 0 ? 0 : MF_GRAYED), kDismissItem,
                W(dismissed ? texts::kRestoreResult : texts::kDismissResult).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (presenter_->Rows().empty() ? MF_GRAYED : 0), kExportItem,
                W(texts::kExportReport).c_str());
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, Form1, nullptr));
    DestroyMenu(menu);
    if (chosen == kExportItem) Memo1ExportReport();
    if (chosen == kDismissItem && row >= 0) presenter_->Dismiss(static_cast<std::size_t>(row), !dismissed);
}

void TForm1::Memo1ExportReport()
{
    // A filter per report format, in the table's order; the dialog counts them from 1.
    std::vector<std::pair<std::string, std::string>> filters;
    for (const verbalint::report::ReportFormat& format : verbalint::report::ReportFormats()) {
        filters.emplace_back(std::string(format.filter), std::string(format.pattern));
    }
    DWORD filter = 1;
    const std::string chosen = AskFileName(true, filters, nullptr, W(texts::kExportTitle), &filter,
                                           Widen(presenter_->SuggestedReportName()));
    if (chosen.empty()) return;
    const std::string path = WindowPresenter::ReportPath(chosen, filter > 0 ? filter - 1 : 0);
    const std::string error = presenter_->ExportReport(path);
    if (!error.empty()) {
        ShowMessage(texts::kExportFailed + error);
        return;
    }
    // Where it went, and the report at once if wanted.
    SetStatusText(W(texts::kReportSaved) + Widen(path));
    std::wstring ask = W(texts::kOpenReportAsk);
    if (const std::size_t at = ask.find(L"%1"); at != std::wstring::npos) ask.replace(at, 2, Widen(path));
    if (MessageBoxW(Form1, ask.c_str(), AppName.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
        ShellExecuteW(Form1, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

void TForm1::Deliver()
{
    // Posts still on their way when the session was closed find none.
    if (presenter_) Guarded(*this, Form1, [&] {
        statusChanged_ = false;
        presenter_->Deliver();
        // A check that has ended has all its rows in the list by the time
        // the status says so.
        if (statusChanged_) results_->Sync();
    });
}

bool TForm1::TurnsLeft() const
{
    return deliveryWanted_ || results_->Behind() || results_->ExtentBehind() ||
           (shownPermille_ != wantedPermille_ && IsWindowVisible(progress_));
}

void TForm1::Turn()
{
    // Redrawing a scroll bar of the list or the progress bar costs wine
    // about as much as a slice of results, and a scroll bar that appears
    // redraws the list's frame, so each has a turn of its own and a slice
    // never shares one with them.
    const auto now = std::chrono::steady_clock::now();
    if (now - results_->Synced() >= kFollowInterval && results_->Behind()) {
        results_->Sync();
        return;
    }
    if (results_->ExtentBehind() && now - results_->ExtentSynced() >= kFollowInterval) {
        results_->SyncExtent();
        return;
    }
    if (shownPermille_ != wantedPermille_ && now - progressShown_ >= kFollowInterval) {
        progressShown_ = now;
        shownPermille_ = wantedPermille_;
        SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(shownPermille_), 0);
        return;
    }
    if (deliveryWanted_) {
        deliveryWanted_ = false;
        Deliver();
    }
}

void TForm1::RequestTurn()
{
    // Posted messages come before input, painting and timers, so a check
    // that keeps results coming would keep the window from answering. When
    // any of those waits, the turn waits behind it on the timer, which comes
    // after all of them.
    if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER)) == 0) Turn();
    if (!ticking_) ArmTurnTimer();
}

void TForm1::ArmTurnTimer()
{
    // Set again after every turn rather than left ticking: a timer whose
    // time has come again by the end of a turn would be served before
    // other timers that waited through it.
    if (TurnsLeft()) {
        ticking_ = true;
        SetTimer(Form1, kTurnTimer, USER_TIMER_MINIMUM, nullptr);
    } else if (ticking_) {
        ticking_ = false;
        KillTimer(Form1, kTurnTimer);
    }
}

void TForm1::DropFiles(HDROP drop)
{
    std::vector<std::wstring> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT n = DragQueryFileW(drop, i, nullptr, 0);
        if (n == 0) continue;
        std::wstring path(n + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), n + 1);
        path.resize(n);
        paths.push_back(std::move(path));
    }
    DragFinish(drop);
    if (paths.empty()) return;
    // One file goes into the field, to be checked when the user says;
    // several, or a folder, are checked in order at once.
    const DWORD attributes = GetFileAttributesW(paths.front().c_str());
    if (paths.size() == 1 && (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
        SetWindowTextW(LabeledEdit1, paths.front().c_str());
        return;
    }
    std::vector<std::string> utf8;
    for (const std::wstring& path : paths) utf8.push_back(Narrow(path));
    Guarded(*this, Form1, [&] { OpenFiles(utf8); });
}

void TForm1::FollowTabOrder()
{
    // The dialog manager walks each parent's children from the top of
    // their z-order, and into a page where the page stands: each tab stop
    // goes after the one before it under the same parent, and each page
    // with tab stops after what comes before it in the window.
    std::map<HWND, HWND> last;  // per parent, the stop placed last
    const auto follow = [&last](HWND hwnd) {
        HWND parent = GetParent(hwnd);
        const auto it = last.find(parent);
        SetWindowPos(hwnd, it == last.end() ? HWND_TOP : it->second, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        last[parent] = hwnd;
    };
    for (const std::string& name : verbalint::window::TabOrder()) {
        HWND stop = controls_.at(name);
        HWND parent = GetParent(stop);
        if (parent != Form1 && GetParent(parent) == Form1 && last.count(Form1) != 0 && last[Form1] != parent) {
            follow(parent);
        }
        follow(stop);
    }
    // The frames stay behind the controls they surround.
    for (HWND frame : {GroupBox1, GroupBox2}) {
        SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void TForm1::ClipPageControl()
{
    // The pages lie under the page control, after it in the keyboard
    // order: it leaves their area to them.
    const verbalint::window::ControlBounds& b = verbalint::window::LayoutRow("PageControl1")->bounds;
    HRGN all = CreateRectRgn(0, 0, Scale(b.left + b.width) - Scale(b.left), Scale(b.top + b.height) - Scale(b.top));
    HRGN pages = CreateRectRgn(Scale(pageArea_.left), Scale(pageArea_.top), Scale(pageArea_.right),
                               Scale(pageArea_.bottom));
    CombineRgn(all, all, pages, RGN_DIFF);
    DeleteObject(pages);
    // The window owns the region from here on.
    if (SetWindowRgn(PageControl1, all, TRUE) == 0) DeleteObject(all);
}

void TForm1::NextControl(bool previous)
{
    // Asked for by a multi-line edit on Tab, as a dialog's is.
    HWND next = GetNextDlgTabItem(Form1, GetFocus(), previous ? TRUE : FALSE);
    if (next == nullptr) return;
    SetFocus(next);
    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) SendMessageW(next, EM_SETSEL, 0, -1);
}

bool TForm1::PreTranslate(MSG& msg)
{
    if (msg.message != WM_KEYDOWN || (msg.hwnd != Form1 && !IsChild(Form1, msg.hwnd))) return false;
    if (msg.wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000) == 0) {
        // The dialog manager moves through the tab stops in their z-order,
        // which follows the designed tab order.
        return IsDialogMessageW(Form1, &msg) != FALSE;
    }
    if (msg.wParam == VK_RETURN) {
        // Enter on a result opens its details.
        if (msg.hwnd == Memo1) {
            const int row = results_->CaretRow();
            if (row >= 0) Guarded(*this, Form1, [&] { presenter_->OpenDetails(static_cast<std::size_t>(row)); });
            return true;
        }
        // Elsewhere it acts only on a focused button; there is no default
        // button.
        wchar_t cls[16] = {};
        GetClassNameW(msg.hwnd, cls, 16);
        if (lstrcmpiW(cls, L"BUTTON") == 0) {
            SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    }
    if (msg.hwnd == PageControl1 && (msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT)) {
        // Let the tab control move its selection, then follow it.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ShowPage(static_cast<int>(SendMessageW(PageControl1, TCM_GETCURSEL, 0, 0)));
        return true;
    }
    return false;
}

void TForm1::Command(int id)
{
    switch (id) {
    case kButton1: Button1Click(); break;
    case kButton2: Button2Click(); break;
    case kButton3: Button3Click(); break;
    case kButton4: Button4Click(); break;
    case kButton5: Button5Click(); break;
    case kButton6: Button6Click(); break;
    case kButton7:
    case kCheckBox1:
    case kCheckBox2:
    case kCheckBox3: Button7Click(); break;
    case kButton8: Button8Click(); break;
    case kButton9: Button9Click(); break;
    case kButton10: Button10Click(); break;
    case kButton11: Button11Click(); break;
    default:
        // A platform's box, and the pictures' one after them, save as they
        // change, as the others do.
        if (id >= kCheckBox4 && id <= kCheckBox4 + static_cast<int>(PlatformBoxes.size())) Button7Click();
        break;
    }
}

LRESULT TForm1::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == Memo1 && Memo1 != nullptr) {
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                const int row = results_->CaretRow();
                presenter_->Select(row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row))
                                            : std::nullopt);
            } else if (HIWORD(wParam) == LBN_DBLCLK) {
                const int row = results_->CaretRow();
                if (row >= 0) Guarded(*this, Form1, [&] { presenter_->OpenDetails(static_cast<std::size_t>(row)); });
            }
            return 0;
        }
        if (LOWORD(wParam) == kComboBox1) {
            if (HIWORD(wParam) == CBN_SELCHANGE) Guarded(*this, Form1, [&] { Button7Click(); });
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED) {
            Guarded(*this, Form1, [&] { Command(LOWORD(wParam)); });
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->hwndItem == Memo1 && results_) {
            results_->Draw(*item);
            return TRUE;
        }
        break;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == PageControl1 && header->code == TCN_SELCHANGE) {
            ShowPage(static_cast<int>(SendMessageW(PageControl1, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        break;
    }
    case WM_NEXTDLGCTL:
        if (LOWORD(lParam) == 0) {
            NextControl(wParam != 0);
        } else {
            SetFocus(reinterpret_cast<HWND>(wParam));
        }
        return 0;
    case kSettingsReadyMessage:
        Guarded(*this, Form1, [&] { SettingsReady(); });
        return 0;
    case kDeliverMessage:
        deliveryWanted_ = true;
        RequestTurn();
        return 0;
    case WM_TIMER:
        if (wParam == kTurnTimer) {
            Turn();
            ArmTurnTimer();
            return 0;
        }
        break;
    case WM_DROPFILES:
        DropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_COPYDATA:
        return TakeHandedOver(*reinterpret_cast<const COPYDATASTRUCT*>(lParam)) ? TRUE : FALSE;
    case kHandedMessage:
        while (!handed_.empty()) {
            const std::wstring path = std::move(handed_.front());
            handed_.pop_front();
            Guarded(*this, Form1, [&] { OpenHanded(path); });
        }
        return 0;
    case WM_GETDPISCALEDSIZE: {
        // The size for the new DPI is the scaled client area in the frame
        // at that DPI, not the old outer size scaled as a whole.
        *reinterpret_cast<SIZE*>(lParam) = FrameSize(static_cast<UINT>(wParam));
        return TRUE;
    }
    case WM_DPICHANGED:
        ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_CTLCOLORSTATIC: {
        // Static texts and the read-only look of the pages use the face colour.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
        DestroyWindow(Form1);
        return 0;
    case WM_DESTROY:
        // Checks still running are told to stop and report nothing more.
        if (presenter_) presenter_->StopChecks();
        // Wine's themed check box, left to go with its hidden page, ends in
        // a call through a null pointer as the program exits; destroyed on
        // its own first, it goes cleanly.
        if (CheckBox1 != nullptr) DestroyWindow(CheckBox1);
        CheckBox1 = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        Form1 = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(Form1, msg, wParam, lParam);
}

LRESULT CALLBACK TForm1::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->Form1 = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    if (form == nullptr || form->Form1 == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return form->Handle(msg, wParam, lParam);
}

LRESULT CALLBACK TForm1::PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A page passes its controls' notifications and colour requests on to
    // the window, which handles every control in one place.
    if (msg == WM_COMMAND || msg == WM_NOTIFY || msg == WM_CTLCOLORSTATIC || msg == WM_DRAWITEM ||
        msg == WM_NEXTDLGCTL) {
        auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (form != nullptr && form->Form1 != nullptr) return form->Handle(msg, wParam, lParam);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
