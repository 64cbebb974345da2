#include "platform/FileSafety.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verbalint {
namespace {

FileIdentity IdentityFrom(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::error_code Errno()
{
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Swaps two names in one step where the system can. Renaming over an old
// file makes some file systems (ext4) write the new one out at once, which a
// file that need not last a power cut should not wait for; a swap and the
// old file's removal keep the replacement atomic without that.
bool Exchange(const std::string& from, const std::string& to)
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat st {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityFrom(st);
}

std::optional<FileIdentity> IdentityOfStandardInput()
{
    struct stat st {};
    if (::fstat(0, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return std::nullopt;
    return IdentityFrom(st);
}

std::vector<FileIdentity> FoldersHolding(const std::string& path)
{
    std::vector<FileIdentity> out;
    if (path.find('\0') != std::string::npos) return out;
    // The folder as the system resolves it: ".." of a folder reached through
    // a link is the link target's parent.
    char resolved[PATH_MAX];
    if (::realpath(FolderOf(path).c_str(), resolved) == nullptr) return out;
    std::string folder = resolved;
    for (;;) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) break;
        out.push_back(IdentityFrom(st));
        if (folder == "/") break;
        folder = FolderOf(folder);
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
    errno = 0;
    if (path.empty() || path.find('\0') != std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    final_ = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (exists && !S_ISREG(st.st_mode)) {
        // A FIFO or a device is written to as it is: there is no file to keep.
        direct_ = true;
        temporary_ = path;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        return fd_ >= 0 ? std::error_code() : Errno();
    }
    if (exists) {
        // Through a link: the file it points to is the one replaced, and the
        // link stays.
        char resolved[PATH_MAX];
        struct stat lst {};
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && ::realpath(path.c_str(), resolved) != nullptr) {
            final_ = resolved;
        }
    }
    temporary_ = final_ + ".XXXXXX" + std::string(kTemporarySuffix);
    fd_ = ::mkostemps(temporary_.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
    if (fd_ < 0) {
        const std::error_code ec = Errno();
        temporary_.clear();
        return ec;
    }
    // The file gets the old one's mode, or what a new file would get.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) {
        const std::error_code ec = Errno();
        Discard();
        return ec;
    }
    return {};
}

std::error_code ReplacingFile::Write(std::string_view data)
{
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!data.empty()) {
        errno = 0;
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Errno();
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code ReplacingFile::Commit()
{
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    const int fd = fd_;
    fd_ = -1;
    if (direct_) {
        errno = 0;
        const bool closed = ::close(fd) == 0;
        temporary_.clear();
        return closed ? std::error_code() : Errno();
    }
    errno = 0;
    std::error_code ec;
    if (durable_ && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ec = Errno();
    errno = 0;
    if (::close(fd) != 0 && !ec) ec = Errno();
    errno = 0;
    if (!ec && !durable_ && Exchange(temporary_, final_)) {
        // The old file now has the temporary name.
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return {};
    }
    if (!ec && ::rename(temporary_.c_str(), final_.c_str()) != 0) ec = Errno();
    if (ec) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return ec;
    }
    temporary_.clear();
    if (!durable_) return {};
    // The rename itself lasts once the folder is on the disk too.
    const int dir = ::open(FolderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void ReplacingFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        if (!direct_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    }
    temporary_.clear();
    direct_ = false;
}

}  // namespace verbalint
