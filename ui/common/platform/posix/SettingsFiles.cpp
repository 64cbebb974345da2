/*
 * Finds the per-user settings folder and saves files so that a reader sees either the old content
 * or the new, not a half-written mix. A save makes the missing folders, writes a uniquely named
 * temporary file beside the target, syncs it and renames it over the target. Failures come back as
 * text, and an empty string means success.
 */
#include "SettingsFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verbalint::window {
namespace {

std::string Reason(int error)
{
    return std::strerror(error);
}

// Makes path and the folders above it, as mkdir -p does.
bool MakeFolders(const std::string& path)
{
    if (path.empty()) return false;
    struct stat st {};
    // An existing path ends the recursion: for /a/b/c with only /a there, /a/b is made first, then
    // /a/b/c.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    // EEXIST counts as made, since another process may create the folder after the stat above.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string SettingsFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base directory rules ask for an absolute path and to ignore any other.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/verbalint";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/verbalint";
    return {};
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string SettingsPath(const std::string& folder, std::string_view name)
{
    return folder + "/" + std::string(name);
}

std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakeFolders(folder)) return folder + ": " + Reason(errno);
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return folder + ": " + Reason(errno);
    // The error arrives by value, before close and unlink can change errno.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return path + ": " + Reason(error);
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) return fail(errno);
    // fail is not used from here on, because it would close fd a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return path + ": " + Reason(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return path + ": " + Reason(error);
    }
    // The rename itself lasts once the folder is on the disk too.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace verbalint::window
