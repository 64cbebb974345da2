// The Win32 window's counterpart of window_bench.cpp, run under wine (or on
// Windows): the same cases, the longest pause of the window's thread (a
// 5 ms timer, which Windows sends only when no other message waits), the
// time until every row is in the list and the check reports done against
// a multi-line edit box given the same text in one call, the longest pause
// while scrolling through the list, and the time to close the window.
//
// usage: verbalint-window-bench.exe [--work DIR] [--quick]
#include "CheckFile.h"
#include "Checker.h"
#include "ScanResult.h"
#include "Unit1.h"
#include "UserLists.h"
#include "WinText.h"
#include "WindowBenchInputs.h"
#include "WordList.h"

#include <windows.h>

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

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::string work = "bench-data";
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--work" && i + 1 < argc) work = verbalint::win32::Narrow(argv[++i]);
        if (arg == L"--quick") quick = true;
    }
    CreateDirectoryW(verbalint::win32::Widen(work).c_str(), nullptr);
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
    return 0;
}
