// What keeps a written file from harming the files a check reads: telling
// whether two names stand for one file, and writing a file so that it takes
// the old one's place only once it is whole. One implementation per
// platform; names are bytes on POSIX systems and UTF-8 on Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace verbalint {

// A file as the system knows it, whatever its name: the device and inode on
// POSIX systems, the volume serial number and file index on Windows.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file path names, following symbolic links; nothing when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The file that standard input reads, when it is one that has a name.
std::optional<FileIdentity> IdentityOfStandardInput();

// The folders that hold path, innermost first, up to the root: its folder,
// that folder's folder... as the system resolves the name (links followed),
// so that a folder reached by any name is known by its identity. path need
// not exist; its folder must.
std::vector<FileIdentity> FoldersHolding(const std::string& path);

// A file written under a temporary name beside its final one, which takes
// the final name in one step on Commit: until then any old file of that name
// is untouched, and a write that fails or a program that dies leaves it as
// it was. The temporary name ends in kTemporarySuffix. Where the final name
// is a symbolic link the file it points to is replaced; where it is not a
// regular file (a FIFO, a device) it is written directly.
class ReplacingFile {
public:
    static constexpr std::string_view kTemporarySuffix = ".part";

    ReplacingFile() = default;
    ~ReplacingFile();  // without Commit, removes the temporary file
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // durable: flush the file to the disk before the rename, and the rename
    // after it, so that even a power cut leaves the old file or the new one
    // whole; without it a program that dies or fails still leaves the old
    // file, and nothing waits for the disk.
    std::error_code Open(const std::string& path, bool durable = true);
    std::error_code Write(std::string_view data);
    // Flushes, closes and renames; a write the system only then refuses
    // shows here, and the old file then stays.
    std::error_code Commit();
    // Closes and removes the temporary file; the old file stays.
    void Discard();

    // The temporary file's name while open; the final one when written
    // directly.
    const std::string& writingPath() const { return temporary_; }

private:
    std::string final_;
    std::string temporary_;
    bool direct_ = false;
    bool durable_ = true;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace verbalint
