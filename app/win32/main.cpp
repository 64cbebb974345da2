// The program's entry point on Windows: one copy per session, the main
// window and the message loop.
#include "SingleInstance.h"
#include "Unit1.h"
#include "WinText.h"
#include "WindowTexts.h"

#include "CheckSession.h"
#include "UserSettings.h"

#include <shellapi.h>

#include <chrono>
#include <string>
#include <string_view>
#include <exception>

namespace {

// The running copy's window: of the window class, titled with the
// program's name (a class name alone is shared by many programs).
HWND RunningWindow(const std::wstring& appName)
{
    struct Search {
        const std::wstring* name;
        HWND found;
    } search{&appName, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t className[64] = {};
            GetClassNameW(hwnd, className, 64);
            if (std::wstring_view(className) != TForm1::kClassName) return TRUE;
            wchar_t title[128] = {};
            GetWindowTextW(hwnd, title, 128);
            if (!std::wstring_view(title).starts_with(*s->name)) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Hands path to the running copy, which checks it; false when no copy
// took it.
bool HandOver(const std::wstring& appName, const std::wstring& path)
{
    if (path.empty() || path.size() > TForm1::kMaxHandedChars) return false;
    HWND running = nullptr;
    // The running copy may still be making its window.
    for (int tries = 0; tries < 20 && running == nullptr; ++tries) {
        running = RunningWindow(appName);
        if (running == nullptr) Sleep(100);
    }
    if (running == nullptr) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(running, &process);
    // It may come to the front to show the check.
    AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{};
    data.dwData = TForm1::kHandOverTag;
    data.cbData = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(path.c_str());
    DWORD_PTR answer = FALSE;
    return SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                               &answer) != 0 &&
           answer == TRUE;
}

// The first argument, made absolute against this start's folder, which the
// running copy does not share.
std::wstring HandedPath()
{
    int argc = 0;
    std::wstring path;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        if (argc > 1 && argv[1][0] != L'\0') {
            const DWORD n = GetFullPathNameW(argv[1], 0, nullptr, nullptr);
            if (n != 0) {
                path.assign(n, L'\0');
                const DWORD got = GetFullPathNameW(argv[1], n, path.data(), nullptr);
                path.resize(got < n ? got : 0);
            }
        }
        LocalFree(argv);
    }
    return path;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    const std::wstring appName = verbalint::win32::Widen(verbalint::window::kAppName);
    // A second copy, or one refused the running copy's mutex, ends at once;
    // a file it was given ("Open with") goes to the running copy, which
    // checks it.
    const verbalint::win32::InstanceOutcome outcome = verbalint::win32::AcquireSingleInstance(appName.c_str());
    if (outcome != verbalint::win32::InstanceOutcome::First) {
        if (outcome == verbalint::win32::InstanceOutcome::AlreadyRunning) HandOver(appName, HandedPath());
        return 0;
    }

    int status = 0;
    try {
        TForm1 form(instance);
        // A file handed over by the shell ("Open with") goes into the file
        // field, ready to check.
        int argc = 0;
        if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
            if (argc > 1) SetWindowTextW(form.LabeledEdit1, argv[1]);
            LocalFree(argv);
        }
        form.Show(showCommand);
        MSG msg;
        BOOL got;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
            if (form.PreTranslate(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        status = got == -1 ? 1 : static_cast<int>(msg.wParam);
    } catch (const std::exception& e) {
        MessageBoxW(nullptr, verbalint::win32::Widen(e.what()).c_str(), appName.c_str(), MB_OK | MB_ICONERROR);
        return 1;
    }
    // The window is gone and its checks were told to stop. One stuck in a
    // slow read is not waited for, nor the settings page's reading of long
    // lists: the program ends now all the same.
    if (!verbalint::window::CheckSession::WaitForAll(std::chrono::milliseconds(500)) ||
        !verbalint::window::SettingsPage::WaitForAll(std::chrono::milliseconds(0))) {
        ExitProcess(static_cast<UINT>(status));
    }
    return status;
}
