#include "SingleInstance.h"

#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0) ::close(fd_);
}

std::string SingleInstance::RuntimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

SingleInstance::Outcome SingleInstance::Acquire(const std::string& folder, const std::string& name)
{
    path_ = folder + "/" + name + ".lock";
    // Never follow a link someone else may have put there.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return Outcome::Failed;
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        if (err == EWOULDBLOCK) return Outcome::AlreadyRunning;
        error_ = std::strerror(err);
        return Outcome::Failed;
    }
    return Outcome::First;
}
