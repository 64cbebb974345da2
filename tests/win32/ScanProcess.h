// Running the Windows programs from a test: the folder the test runs from,
// and verbalint-scan.exe with its output in files.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace verbalint::test {

// The folder of the running test, where the programs are built beside it.
inline std::filesystem::path ProgramFolder()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path();
}

// Runs verbalint-scan.exe with the command line's arguments as written (so
// quotes and wildcards reach it as a shell would leave them) in folder, its
// standard output and error going to the two files. Returns its exit
// status, or 9999 when it could not be started.
inline DWORD RunScanProcess(const std::wstring& arguments, const std::filesystem::path& folder,
                            const std::filesystem::path& outFile, const std::filesystem::path& errFile)
{
    const std::filesystem::path exe = ProgramFolder() / "verbalint-scan.exe";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring line = L"\"" + exe.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION pi{};
    DWORD status = 9999;
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.c_str(), &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &status);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    return status;
}

}  // namespace verbalint::test
