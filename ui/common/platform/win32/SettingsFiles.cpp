/*
 * Finds the settings folder under APPDATA and replaces files through a temporary one, so the
 * target is not touched until the new bytes are written and flushed. Narrow paths are widened for
 * the system calls. Once the temporary file is open, the first error skips the remaining steps,
 * the temporary file is deleted, and the caller gets the path with the system's message; an empty
 * string means success.
 */
#include "SettingsFiles.h"

#include "WinText.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace verbalint::window {

using win32::Narrow;
using win32::SystemErrorText;
using win32::Widen;
namespace {

std::string Reason(const std::string& path, DWORD error)
{
    return path + ": " + SystemErrorText(error);
}

// Makes path and the folders above it.
bool MakeFolders(const std::wstring& path)
{
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::size_t slash = path.find_last_of(L"\\/");
    // Stops before a bare drive: for C:\a\b the recursion reaches C:\a, where the character before
    // the slash is a colon, and goes no higher.
    if (slash != std::wstring::npos && slash > 0 && path[slash - 1] != L':' &&
        !MakeFolders(path.substr(0, slash))) {
        return false;
    }
    return ::CreateDirectoryW(path.c_str(), nullptr) != 0 || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

std::string SettingsFolder()
{
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0') return {};
    return Narrow(appData) + "\\Verbalint";
}

bool FileExists(const std::string& path)
{
    return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string SettingsPath(const std::string& folder, std::string_view name)
{
    return folder + "\\" + std::string(name);
}

std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::wstring wide = Widen(path);
    const std::size_t slash = wide.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : wide.substr(0, slash);
    if (!MakeFolders(folder)) return Reason(Narrow(folder), ::GetLastError());
    const std::wstring temp = wide + L".new";
    // CREATE_ALWAYS overwrites a .new file left by an interrupted save, and share mode 0 keeps
    // others from opening it meanwhile.
    const HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Reason(path, ::GetLastError());
    DWORD error = 0;
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
        // WriteFile takes a 32-bit count, so at most 1 GiB goes per call: 2.5 GiB takes at least
        // three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) error = ::GetLastError();
        done += written;
    }
    if (error == 0 && !::FlushFileBuffers(file)) error = ::GetLastError();
    ::CloseHandle(file);
    if (error == 0) {
        // ReplaceFileW keeps the old file's attributes and security; it needs
        // the old file to exist, so a first save moves the new one in.
        const bool replaced =
            ::ReplaceFileW(wide.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
            ::MoveFileExW(temp.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        // When both calls fail, this is the error of MoveFileExW, the last one tried.
        if (!replaced) error = ::GetLastError();
    }
    if (error != 0) {
        ::DeleteFileW(temp.c_str());
        return Reason(path, error);
    }
    return {};
}

}  // namespace verbalint::window
