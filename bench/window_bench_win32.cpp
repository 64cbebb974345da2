// The Win32 window's counterpart of window_bench.cpp, run under wine (or on
// Windows): the same cases, the longest pause of the window's thread (a
// 5 ms timer, which Windows sends only when no other message waits), the
// time until every row is in the list and the check reports done against
// a multi-line edit box given the same text in one call, the longest pause
// while scrolling through the list, and the time to close the window.
//
// The 文本检测 page as in window_bench.cpp: a paste of 10,000 lines (the
// longest pause, and the time until every line is checked against the
// window checking the same text as a file) and keystrokes in the middle
// of them.
//
// usage: verbalint-window-bench.exe [--work DIR] [--quick] [--text-page]
#include "CheckFile.h"
#include "Checker.h"
#include "ScanResult.h"
#include "TextPage.h"
#include "Unit1.h"
#include "UserLists.h"
#include "WinText.h"
#include "WindowBenchInputs.h"
#include "WordList.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Figures {
    double showSeconds = 0;
    double longestGapMs = 0;
    double scrollGapMs = 0;
    double closeSeconds = 0;
    long long rows = 0;
};

// Writes text to the file name in dir and returns its path.
std::string WriteInput(const std::string& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir + "\\" + name;
    std::ofstream(std::filesystem::path(verbalint::win32::Widen(path)), std::ios::binary | std::ios::trunc) << text;
    return path;
}

std::string ExpectedText(const std::string& path, long long& count)
{
    std::string all;
    count = 0;
    verbalint::Checker checker(verbalint::ListSetup().Setup("UTF-8"));
    verbalint::CheckFile(checker, path, [&](const verbalint::ScanResult& r) {
        if (!all.empty()) all += "\r\n";
        verbalint::AppendResultLine(all, r);
        ++count;
    });
    return all;
}

// Runs the message loop until done() holds, noting the longest gap between
// two ticks of a 5 ms timer.
template <typename Done>
double Pump(TForm1& form, Done done)
{
    double longest = 0;
    auto last = Clock::now();
    const UINT_PTR timer = SetTimer(nullptr, 0, 5, nullptr);
    MSG msg;
    while (!done()) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) break;
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == timer) {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            continue;
        }
        if (form.PreTranslate(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
    return longest;
}

double EditSeconds(const std::string& text)
{
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE |
                                    ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                                0, 0, 620, 360, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    const std::wstring wide = verbalint::win32::Widen(text);
    const auto start = Clock::now();
    SetWindowTextW(edit, wide.c_str());
    UpdateWindow(edit);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    const double seconds = Seconds(start);
    DestroyWindow(edit);
    return seconds;
}

Figures RunWindow(const std::string& path, long long expected)
{
    auto form = std::make_unique<TForm1>(GetModuleHandleW(nullptr));
    form->SetCodePage("UTF-8");
    form->Show(SW_SHOWNORMAL);
    // Shown and painted before the click, as a user sees it.
    const auto shown = Clock::now();
    Pump(*form, [&] { return Seconds(shown) > 0.3; });
    Figures f;
    SetWindowTextW(form->LabeledEdit1, verbalint::win32::Widen(path).c_str());
    const auto start = Clock::now();
    form->Button4Click();
    const std::wstring done = verbalint::win32::Widen("检测完成...");
    f.longestGapMs = Pump(*form, [&] {
        const std::wstring status = form->StatusText();
        return status == done || status.rfind(verbalint::win32::Widen("检测失败"), 0) == 0;
    });
    UpdateWindow(form->Memo1);
    f.showSeconds = Seconds(start);
    f.rows = static_cast<long long>(SendMessageW(form->Memo1, LB_GETCOUNT, 0, 0));
    if (f.rows != expected) std::fprintf(stderr, "expected %lld rows in the list, found %lld\n", expected, f.rows);
    // Through the list in twenty places, each drawn and marked as it comes
    // in sight.
    int step = 0;
    auto stepStart = Clock::now();
    f.scrollGapMs = Pump(*form, [&] {
        if (Seconds(stepStart) < 0.02) return false;
        if (step == 20) return true;
        SendMessageW(form->Memo1, LB_SETTOPINDEX, static_cast<WPARAM>(f.rows * step / 19), 0);
        ++step;
        stepStart = Clock::now();
        return false;
    });
    const auto closing = Clock::now();
    form.reset();
    f.closeSeconds = Seconds(closing);
    return f;
}

void Print(const char* title, const Figures& f, double baseline)
{
    std::printf("%s\n", title);
    if (baseline > 0) {
        std::printf("  an edit box given the same text in one call: %.3f s\n", baseline);
        std::printf("  check, every row listed and done:            %.3f s  (ratio %.2f, target at most 1.50)\n",
                    f.showSeconds, f.showSeconds / baseline);
    } else {
        std::printf("  check, every row listed and done:            %.3f s\n", f.showSeconds);
    }
    std::printf("  longest pause of the window's thread:        %.1f ms (target at most 50)\n", f.longestGapMs);
    std::printf("  longest pause while scrolling through:       %.1f ms\n", f.scrollGapMs);
    std::printf("  closing the window afterwards:               %.3f s\n", f.closeSeconds);
    std::printf("  rows in the list:                            %lld\n", f.rows);
    std::fflush(stdout);
}

// The 文本检测 page, with settings of its own under dir.
void RunTextPage(const std::string& dir)
{
    const std::wstring config = verbalint::win32::Widen(dir + "\\text-page-config");
    CreateDirectoryW(config.c_str(), nullptr);
    _wputenv_s(L"APPDATA", config.c_str());
    // A text of an earlier run is not this run's starting point.
    DeleteFileW((config + L"\\Verbalint\\text.txt").c_str());
    const int lines = 10000;
    const std::string text = bench::ResultLinesText(lines);
    const std::string path = WriteInput(dir, "text-page-10000.txt", text);

    auto form = std::make_unique<TForm1>(GetModuleHandleW(nullptr));
    form->SetCodePage("UTF-8");
    form->Show(SW_SHOWNORMAL);
    TextPage& page = *form->TextPage1;
    Pump(*form, [&] { return !form->Settings().Loading() && page.Model().HasSetup(); });

    // The same text as a file, through the first page; the best of three.
    SetWindowTextW(form->LabeledEdit1, verbalint::win32::Widen(path).c_str());
    const std::wstring done = verbalint::win32::Widen("检测完成...");
    double fileSeconds = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        form->Button4Click();
        Pump(*form, [&] {
            const std::wstring status = form->StatusText();
            return status == done || status.rfind(verbalint::win32::Widen("检测失败"), 0) == 0;
        });
        UpdateWindow(form->Memo1);
        fileSeconds = std::min(fileSeconds, Seconds(start));
        form->Button5Click();
    }

    // The page in front, the text on the clipboard.
    SendMessageW(form->PageControl1, TCM_SETCURSEL, 3, 0);
    NMHDR change{form->PageControl1, static_cast<UINT_PTR>(TForm1::kPageControl1), TCN_SELCHANGE};
    SendMessageW(form->Form1, WM_NOTIFY, TForm1::kPageControl1, reinterpret_cast<LPARAM>(&change));
    SetFocus(page.Memo5);
    std::wstring wide = verbalint::win32::Widen(text);
    if (OpenClipboard(form->Form1)) {
        EmptyClipboard();
        if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
            auto* p = static_cast<wchar_t*>(GlobalLock(memory));
            std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, p);
            GlobalUnlock(memory);
            SetClipboardData(CF_UNICODETEXT, memory);
        }
        CloseClipboard();
    }
    Pump(*form, [&, t = Clock::now()] { return Seconds(t) > 0.2; });
    // One paste: taking a text of 10,000 lines out of the editor again
    // costs wine's RichEdit seconds.
    const auto pasteStart = Clock::now();
    double gapMs = 0;
    {
        // The heartbeat runs from before the paste, so that the paste call
        // itself counts as a pause.
        auto last = Clock::now();
        const UINT_PTR timer = SetTimer(nullptr, 0, 5, nullptr);
        SendMessageW(page.Memo5, WM_PASTE, 0, 0);
        const double callMs = std::chrono::duration<double, std::milli>(Clock::now() - pasteStart).count();
        MSG msg;
        while (page.Model().PendingCount() != 0) {
            if (!GetMessageW(&msg, nullptr, 0, 0)) break;
            if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == timer) {
                const auto now = Clock::now();
                gapMs = std::max(gapMs, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
                continue;
            }
            if (form->PreTranslate(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        KillTimer(nullptr, timer);
        UpdateWindow(page.Memo5);
        const double pasteSeconds = Seconds(pasteStart);
        gapMs = std::max(gapMs, std::chrono::duration<double, std::milli>(Clock::now() - last).count());
        std::printf("text page, 10,000 lines (%zu marks)\n", page.Model().Counts().total);
        std::printf("  the same text as a file, through the window: %.3f s\n", fileSeconds);
        std::printf("  paste until every line is marked:            %.3f s  (ratio %.2f, target at most 1.50)\n",
                    pasteSeconds, pasteSeconds / fileSeconds);
        std::printf("  of which the paste call itself:              %.1f ms\n", callMs);
        std::printf("  longest pause of the window's thread:        %.1f ms (target at most 50)\n", gapMs);
    }

    // Keystrokes at the end of the middle line, in sight.
    const auto middle = static_cast<LONG>(page.EditorText().find(L'\r', wide.size() / 2));
    SendMessageW(page.Memo5, EM_SETSEL, middle, middle);
    SendMessageW(page.Memo5, EM_SCROLLCARET, 0, 0);
    Pump(*form, [&, t = Clock::now()] { return Seconds(t) > 0.2; });
    const std::wstring typed = verbalint::win32::Widen("全网最低价格，欢迎选购本店最新款式");
    const std::uint64_t checkedBefore = page.Model().ParagraphsChecked();
    double longestKeyMs = 0;
    double totalKeyMs = 0;
    for (wchar_t c : typed) {
        const auto key = Clock::now();
        SendMessageW(page.Memo5, WM_CHAR, c, 1);
        UpdateWindow(page.Memo5);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - key).count();
        longestKeyMs = std::max(longestKeyMs, ms);
        totalKeyMs += ms;
    }
    const double perKey =
        static_cast<double>(page.Model().ParagraphsChecked() - checkedBefore) / static_cast<double>(typed.size());
    std::printf("  paragraphs checked per keystroke:            %.2f\n", perKey);
    std::printf("  keystroke, drawn: mean %.1f ms, longest      %.1f ms (target at most 16)\n",
                totalKeyMs / static_cast<double>(typed.size()), longestKeyMs);
    std::printf("  marks shown:                                 %zu\n", page.Model().Counts().total);
    std::fflush(stdout);
    const auto closing = Clock::now();
    form.reset();
    std::printf("  closing the window (the text saved):         %.3f s\n", Seconds(closing));
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::string work = "bench-data";
    bool quick = false;
    bool textPage = false;  // the text page's case only
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--work" && i + 1 < argc) work = verbalint::win32::Narrow(argv[++i]);
        if (arg == L"--quick") quick = true;
        if (arg == L"--text-page") textPage = true;
    }
    CreateDirectoryW(verbalint::win32::Widen(work).c_str(), nullptr);
    if (textPage) {
        RunTextPage(work);
        return 0;
    }
    std::printf("The Win32 window\n");

    long long count = 0;
    const std::string small = WriteInput(work, "window-100000.txt", bench::ResultLinesText(100000));
    const double smallBaseline = EditSeconds(ExpectedText(small, count));
    Print("100,000 result lines", RunWindow(small, count), smallBaseline);
    if (quick) return 0;
    const std::string large = WriteInput(work, "window-1000000.txt", bench::ResultLinesText(1000000));
    ExpectedText(large, count);
    Print("1,000,000 result lines", RunWindow(large, count), 0);

    for (const auto& c : bench::kLongLineCases) {
        const std::string path = WriteInput(work, c.name, bench::LongLinesText(c.lines, c.bytes, c.words));
        const double baseline = EditSeconds(ExpectedText(path, count));
        const std::string title = std::string(c.title) + " (" + std::to_string(count) + " results)";
        Print(title.c_str(), RunWindow(path, count), baseline);
    }
    RunTextPage(work);
    return 0;
}
