/*
 * Writes through one C stdio stream and turns failures into error codes; callers finish with
 * Close, because the destructor drops any late error.
 */
#include "ReportFile.h"

#include <cerrno>

#ifdef _WIN32
#include "WinText.h"
#endif

namespace verbalint::report {
namespace {

std::error_code LastError()
{
    // Code 0 would read as success, so an unset errno becomes EIO.
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

}  // namespace

File::~File()
{
    if (file_ != nullptr) std::fclose(file_);
}

std::error_code File::Open(const std::string& path)
{
    if (file_ != nullptr) std::fclose(file_);
    errno = 0;
#ifdef _WIN32
    file_ = ::_wfopen(win32::Widen(path).c_str(), L"wb");
#else
    file_ = std::fopen(path.c_str(), "wbe");
#endif
    return file_ != nullptr ? std::error_code() : LastError();
}

std::error_code File::Write(std::string_view data)
{
    if (file_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    errno = 0;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_) != data.size()) return LastError();
    return {};
}

std::error_code File::Close()
{
    if (file_ == nullptr) return {};
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    // Taken before fclose, which can overwrite errno.
    const std::error_code flushError = flushed ? std::error_code() : LastError();
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    // fclose ends the stream even when it fails, so a second Close or the destructor must not see
    // it.
    file_ = nullptr;
    if (!flushed) return flushError;
    return closed ? std::error_code() : LastError();
}

}  // namespace verbalint::report
