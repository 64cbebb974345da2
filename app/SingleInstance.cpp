#include "SingleInstance.h"

#include "SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// A path handed over is a path: no more than this.
constexpr std::size_t kMaxHanded = 64 * 1024;

bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The peer of a connected local socket is this user.
bool PeerIsUs(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

}  // namespace

SingleInstance::~SingleInstance()
{
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(socket_.c_str());
    }
    if (fd_ >= 0) ::close(fd_);
}

int SingleInstance::Listen()
{
    if (fd_ < 0) return -1;
    if (listen_ >= 0) return listen_;
    socket_ = path_.substr(0, path_.size() - std::string_view(".lock").size()) + ".sock";
    sockaddr_un address{};
    if (!SocketAddress(socket_, address)) {
        error_ = "the socket's path is too long";
        return -1;
    }
    // Whoever made a socket there before has gone: the lock is ours.
    ::unlink(socket_.c_str());
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) {
        error_ = verbalint::SystemErrorText(errno);
        return -1;
    }
    // The folder is the user's own and closed to others; the socket is too.
    const mode_t old = ::umask(0077);
    const bool bound = ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(listen_, 16) != 0) {
        error_ = verbalint::SystemErrorText(errno);
        ::close(listen_);
        listen_ = -1;
        return -1;
    }
    return listen_;
}

std::string SingleInstance::Receive()
{
    if (listen_ < 0) return {};
    const int peer = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return {};
    std::string path;
    if (PeerIsUs(peer)) {
        // The sender writes the path and closes; one that stalls is given
        // up on rather than hold the window.
        char buffer[4096];
        for (;;) {
            pollfd wait{peer, POLLIN, 0};
            if (::poll(&wait, 1, 500) <= 0) {
                path.clear();
                break;
            }
            const ssize_t got = ::read(peer, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            path.append(buffer, static_cast<std::size_t>(got));
            if (path.size() > kMaxHanded) {
                path.clear();
                break;
            }
        }
    }
    ::close(peer);
    // A path holds no NUL, and one handed over is absolute.
    if (path.find('\0') != std::string::npos || path.empty() || path.front() != '/') return {};
    return path;
}

bool SingleInstance::HandOver(const std::string& folder, const std::string& name, const std::string& path)
{
    if (folder.empty() || path.empty() || path.size() > kMaxHanded) return false;
    sockaddr_un address{};
    if (!SocketAddress(folder + "/" + name + ".sock", address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && PeerIsUs(fd);
    for (std::size_t at = 0; sent && at < path.size();) {
        const ssize_t put = ::write(fd, path.data() + at, path.size() - at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) sent = false;
        else at += static_cast<std::size_t>(put);
    }
    ::close(fd);
    return sent;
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
