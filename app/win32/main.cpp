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
#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    const std::wstring appName = verbalint::win32::Widen(verbalint::window::kAppName);
    // A second copy, or one refused the running copy's mutex, ends at once
    // without a word; the running copy is left as it is.
    if (verbalint::win32::AcquireSingleInstance(appName.c_str()) != verbalint::win32::InstanceOutcome::First) {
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
