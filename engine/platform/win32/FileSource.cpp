// Files on Windows: opened by their UTF-16 name, shared with readers only.
// Every system call the check makes on files is here.
#include "ByteSource.h"
#include "OwnMessages.h"
#include "ScanError.h"
#include "SystemError.h"
#include "Utf8.h"
#include "WinText.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>

namespace verbalint {
namespace {

class HandleSource final : public ByteSource {
public:
    HandleSource(HANDLE handle, bool owned, std::uint64_t size)
        : handle_(handle)
        , owned_(owned)
        , size_(size)
    {
    }
    ~HandleSource() override
    {
        if (owned_) CloseHandle(handle_);
    }
    HandleSource(const HandleSource&) = delete;
    HandleSource& operator=(const HandleSource&) = delete;

    ReadResult Read(char* buf, std::size_t n) override
    {
        ReadResult result;
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return result;
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n, DWORD{1} << 30));
        if (ReadFile(handle_, buf, ask, &got, nullptr)) {
            result.bytes = got;
            return result;
        }
        const DWORD err = GetLastError();
        // The writing end of a pipe was closed: that is its end, not a failure.
        if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return result;
        result.failed = true;
        result.error = win32::SystemErrorText(err);
        return result;
    }

    std::uint64_t Size() const override { return size_; }

private:
    HANDLE handle_;
    bool owned_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path)
{
    const std::wstring wide = win32::Widen(path);
    if (path.empty() || wide.find(L'\0') != std::wstring::npos) {
        throw ScanError(ScanError::Kind::Open, path, win32::SystemErrorText(ERROR_INVALID_NAME));
    }
    // Others may read the file meanwhile, but no program may hold it open for
    // writing: then the open fails with a sharing violation.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // A folder cannot be opened this way and reports "access denied";
        // say what it really is.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw ScanError(ScanError::Kind::Open, path, SystemErrorText(EISDIR));
        }
        throw ScanError(ScanError::Kind::Open, path, win32::SystemErrorText(err));
    }
    // Devices, pipes and consoles could block or never end.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw ScanError(ScanError::Kind::Open, path, OwnMessageText(OwnMessage::NotRegularFile));
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        throw ScanError(ScanError::Kind::Open, path, win32::SystemErrorText(err));
    }
    return std::make_unique<HandleSource>(h, true, static_cast<std::uint64_t>(size.QuadPart));
}

namespace {

// A handle the program does not own, sized when it is a file on disk.
std::unique_ptr<ByteSource> BorrowedHandleSource(HANDLE h)
{
    std::uint64_t size = 0;
    LARGE_INTEGER s{};
    if (h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &s)) {
        size = static_cast<std::uint64_t>(s.QuadPart);
    }
    return std::make_unique<HandleSource>(h, false, size);
}

}  // namespace

std::unique_ptr<ByteSource> StandardInputSource()
{
    return BorrowedHandleSource(GetStdHandle(STD_INPUT_HANDLE));
}

std::unique_ptr<ByteSource> DescriptorByteSource(int fd)
{
    return BorrowedHandleSource(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

std::string SystemTextToUtf8(std::string_view text)
{
    if (IsValidUtf8(text)) return std::string(text);
    // The run-time's and the system's narrow texts are in the ANSI code page.
    const int n = text.size() <= INT_MAX ? MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                                nullptr, 0)
                                         : 0;
    if (n > 0) {
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
        return win32::Narrow(wide);
    }
    std::string utf8;
    AppendSanitizedUtf8(utf8, text);
    return utf8;
}

std::string SystemErrorText(int err)
{
    // The C run-time's texts for errno values are English and ASCII: the
    // program has its own for those it gives, in the user's language.
    const std::string own = OwnErrnoText(err);
    if (!own.empty()) return own;
    const char* text = std::strerror(err);
    return text != nullptr ? std::string(text) : "error " + std::to_string(err);
}

}  // namespace verbalint
