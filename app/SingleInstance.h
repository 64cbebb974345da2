// Lets only one copy of the program run for a user: a lock on a file in the
// user's runtime folder, held for the life of the process. The system drops
// it when the process ends, however it ends.
#pragma once

#include <string>

class SingleInstance {
public:
    enum class Outcome {
        First,          // this process holds the lock
        AlreadyRunning, // another process holds it
        Failed,         // the lock file could not be made or locked
    };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries to take the lock named name (file name.lock) in folder.
    Outcome Acquire(const std::string& folder, const std::string& name);

    // The folder for the lock: $XDG_RUNTIME_DIR, else Qt's runtime location.
    static std::string RuntimeFolder();

    const std::string& path() const { return path_; }
    // Why Acquire failed, when it did.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
};
