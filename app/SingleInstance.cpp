#include "SingleInstance.h"

#include "SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

}  // namespace

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0) ::close(fd_);
}

SingleInstance::Folder SingleInstance::RuntimeFolder()
{
    return RuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
}

SingleInstance::Folder SingleInstance::RuntimeFolder(const char* xdgRuntimeDir, const char* tmpDir)
{
    const uid_t uid = ::geteuid();
    // The session's runtime folder, when it is what it should be. A folder
    // someone else owns or may write to could hold a lock planted there to
    // keep the program from starting.
    struct stat st {};
    if (IsAbsolute(xdgRuntimeDir) && ::stat(xdgRuntimeDir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return {xdgRuntimeDir, {}};
    }

    // Else a folder of our own in the temporary folder. The temporary
    // folder is shared, so what is found there is checked before use: not
    // a link (which could lead anywhere), ours, and closed to everyone else.
    std::string base = IsAbsolute(tmpDir) ? tmpDir : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = (base == "/" ? std::string() : base) + "/verbalint-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the check below wants 0700.
        if (::chmod(folder.c_str(), 0700) != 0) return {folder, "cannot set its folder's mode: " + verbalint::SystemErrorText(errno)};
    } else if (errno != EEXIST) {
        return {folder, "cannot make its folder: " + verbalint::SystemErrorText(errno)};
    }
    if (::lstat(folder.c_str(), &st) != 0) return {folder, "cannot look at its folder: " + verbalint::SystemErrorText(errno)};
    if (!S_ISDIR(st.st_mode)) return {folder, "its folder is a link or not a folder"};
    if (st.st_uid != uid) return {folder, "its folder is owned by another user"};
    if ((st.st_mode & 07777) != 0700) return {folder, "its folder is open to other users (mode not 0700)"};
    return {folder, {}};
}

SingleInstance::Outcome SingleInstance::Acquire(const Folder& folder, const std::string& name)
{
    if (!folder.error.empty()) {
        path_ = folder.path + "/" + name + ".lock";
        error_ = folder.error;
        return Outcome::Failed;
    }
    return Acquire(folder.path, name);
}

SingleInstance::Outcome SingleInstance::Acquire(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        path_ = name + ".lock";
        error_ = "no folder for the lock file";
        return Outcome::Failed;
    }
    path_ = folder + "/" + name + ".lock";
    // Never follow a link someone else may have put there.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = verbalint::SystemErrorText(errno);
        return Outcome::Failed;
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        if (err == EWOULDBLOCK) return Outcome::AlreadyRunning;
        error_ = verbalint::SystemErrorText(err);
        return Outcome::Failed;
    }
    return Outcome::First;
}
