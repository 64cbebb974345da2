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
    HandleSource(HANDLE handle, bool owned, bool disk, std::uint64_t size)
        : handle_(handle)
        , owned_(owned)
        , disk_(disk)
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

    bool CanReadAgain() const override { return disk_; }

    ReadResult ReadAgain(std::uint64_t back, char* buf, std::size_t n) override
    {
        ReadResult result;
        LARGE_INTEGER at{};
        if (!SetFilePointerEx(handle_, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
            result.failed = true;
            result.error = win32::SystemErrorText(GetLastError());
            return result;
        }
        if (static_cast<std::uint64_t>(at.QuadPart) < back) {
            result.failed = true;
            result.error = win32::SystemErrorText(ERROR_INVALID_PARAMETER);
            return result;
        }
        std::uint64_t from = static_cast<std::uint64_t>(at.QuadPart) - back;
        while (result.bytes < n) {
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(from);
            where.OffsetHigh = static_cast<DWORD>(from >> 32);
            DWORD got = 0;
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - result.bytes, DWORD{1} << 30));
            if (!ReadFile(handle_, buf + result.bytes, ask, &got, &where)) {
                const DWORD err = GetLastError();
                if (err != ERROR_HANDLE_EOF) {
                    result.failed = true;
                    result.error = win32::SystemErrorText(err);
                }
                break;
            }
            if (got == 0) break;
            result.bytes += got;
            from += got;
        }
        // A read at an offset moves the file's pointer: back to where
        // reading goes on.
        SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN);
        return result;
    }

private:
    HANDLE handle_;
    bool owned_;
    bool disk_;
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
    return std::make_unique<HandleSource>(h, true, true, static_cast<std::uint64_t>(size.QuadPart));
}

namespace {

// A handle the program does not own, sized when it is a file on disk.
std::unique_ptr<ByteSource> BorrowedHandleSource(HANDLE h)
{
    std::uint64_t size = 0;
    LARGE_INTEGER s{};
    const bool disk = h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
    if (disk && GetFileSizeEx(h, &s)) size = static_cast<std::uint64_t>(s.QuadPart);
    return std::make_unique<HandleSource>(h, false, disk, size);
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

std::unique_ptr<ByteSource> RegularFileByteSource(int fd, std::uint64_t)
{
    return DescriptorByteSource(fd);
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
