#include "platform/ExecutableFolder.h"

#include "WinText.h"

#include <windows.h>

namespace verbalint::platform {

std::string ExecutableFolder()
{
    // The path can be longer than MAX_PATH; the call cuts it to the buffer
    // and says so by filling it.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : win32::Narrow(std::wstring_view(path).substr(0, slash));
}

}  // namespace verbalint::platform
