// Lets only one copy of the program run for a user: a lock on a file in a
// folder of the user's own, held for the life of the process. The system
// drops it when the process ends, however it ends.
#pragma once

#include <string>

class SingleInstance {
public:
    enum class Outcome {
        First,          // this process holds the lock
        AlreadyRunning, // another process holds it
        Failed,         // the lock file could not be made or locked
    };

    // Where the lock goes: a folder, and why it must not be used when it
    // must not.
    struct Folder {
        std::string path;
        std::string error;  // empty when path is safe to use
    };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries to take the lock named name (file name.lock) in folder. An
    // empty folder is refused: the lock never lands in the root folder.
    Outcome Acquire(const std::string& folder, const std::string& name);
    // The same in a folder from RuntimeFolder(); fails with its error when
    // it has one.
    Outcome Acquire(const Folder& folder, const std::string& name);

    // The folder for the lock, from the environment: RuntimeFolder(
    // $XDG_RUNTIME_DIR, $TMPDIR).
    static Folder RuntimeFolder();
    // xdgRuntimeDir when it is an absolute path to a folder owned by this
    // user that no one else may write to; else the folder verbalint-UID
    // under tmpDir (or /tmp when tmpDir is null, empty or relative), made
    // with mode 0700 when missing, and used only when it is a real folder
    // (not a link) owned by this user with mode 0700.
    static Folder RuntimeFolder(const char* xdgRuntimeDir, const char* tmpDir);

    // Once this process holds the lock: listens for files handed over by
    // later starts, on a local socket beside the lock (name.sock, in the
    // same folder of the user's own). Returns the listening descriptor,
    // which the loop watches for reading, or -1 (error() says why).
    int Listen();
    // When the listening descriptor is readable: takes one file handed over
    // by a process of this user, and returns its path (bytes, absolute);
    // empty when there was none, or when it came from another user.
    std::string Receive();
    // From a later start: hands path to the copy that holds the lock named
    // name in folder. False when there is no one listening.
    static bool HandOver(const std::string& folder, const std::string& name, const std::string& path);

    const std::string& path() const { return path_; }
    // Why Acquire failed, when it did, in UTF-8.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    int listen_ = -1;
    std::string socket_;
    std::string path_;
    std::string error_;
};
