#include "platform/FileSafety.h"

#include "WinText.h"

#include <filesystem>

#include <windows.h>

namespace verbalint {
namespace {

std::error_code LastError(DWORD fallback = ERROR_GEN_FAILURE)
{
    const DWORD error = ::GetLastError();
    return std::error_code(static_cast<int>(error != 0 ? error : fallback), std::system_category());
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opens a file or a folder for its attributes only, following links.
HANDLE OpenForIdentity(const std::wstring& path)
{
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FileIdentity> IdentityOfWide(const std::wstring& path)
{
    const HANDLE handle = OpenForIdentity(path);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> identity = IdentityOfHandle(handle);
    ::CloseHandle(handle);
    return identity;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    return IdentityOfWide(win32::Widen(path));
}

std::optional<FileIdentity> IdentityOfStandardInput()
{
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    return IdentityOfHandle(handle);
}

std::vector<FileIdentity> FoldersHolding(const std::string& path)
{
    std::vector<FileIdentity> out;
    std::error_code ec;
    std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::path(win32::Widen(path)), ec).parent_path();
    if (ec) return out;
    // The folder as the system resolves it, links and junctions followed.
    const HANDLE handle = OpenForIdentity(folder.wstring());
    if (handle == INVALID_HANDLE_VALUE) return out;
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    if (n >= resolved.size()) {
        resolved.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    }
    ::CloseHandle(handle);
    if (n > 0 && n < resolved.size()) {
        resolved.resize(n);
        folder = resolved;
    }
    for (;;) {
        if (const std::optional<FileIdentity> identity = IdentityOfWide(folder.wstring())) out.push_back(*identity);
        const std::filesystem::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) break;
        folder = parent;
    }
    return out;
}

ReplacingFile::~ReplacingFile()
{
    Discard();
}

std::error_code ReplacingFile::Open(const std::string& path, bool durable)
{
    Discard();
    durable_ = durable;
    if (path.empty()) return std::make_error_code(std::errc::invalid_argument);
    final_ = path;
    const std::wstring wide = win32::Widen(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    // A unique name beside the final one: the process and a counter.
    static LONG counter = 0;
    const LONG n = ::InterlockedIncrement(&counter);
    temporary_ = path + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n) +
                 std::string(kTemporarySuffix);
    const HANDLE file = ::CreateFileW(win32::Widen(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const std::error_code ec = LastError();
        temporary_.clear();
        return ec;
    }
    handle_ = file;
    return {};
}

std::error_code ReplacingFile::Write(std::string_view data)
{
    if (handle_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(static_cast<HANDLE>(handle_), data.data(), chunk, &written, nullptr)) return LastError();
        data.remove_prefix(written);
    }
    return {};
}

std::error_code ReplacingFile::Commit()
{
    if (handle_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    std::error_code ec;
    if (durable_ && !::FlushFileBuffers(static_cast<HANDLE>(handle_))) ec = LastError();
    ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    const std::wstring temporary = win32::Widen(temporary_);
    if (!ec && !::MoveFileExW(temporary.c_str(), win32::Widen(final_).c_str(),
                              MOVEFILE_REPLACE_EXISTING | (durable_ ? MOVEFILE_WRITE_THROUGH : 0))) {
        ec = LastError();
    }
    if (ec) ::DeleteFileW(temporary.c_str());
    temporary_.clear();
    return ec;
}

void ReplacingFile::Discard()
{
    if (handle_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
        if (!temporary_.empty()) ::DeleteFileW(win32::Widen(temporary_).c_str());
    }
    temporary_.clear();
    direct_ = false;
}

}  // namespace verbalint
