#include "Walk.h"

#include "Console.h"
#include "OwnMessages.h"

#include <algorithm>

#ifdef _WIN32
#include "WinText.h"

#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace verbalint::cli {

namespace {

class OwnMessages final : public std::error_category {
public:
    const char* name() const noexcept override { return "verbalint"; }
    std::string message(int value) const override { return OwnMessageText(static_cast<OwnMessage>(value)); }
};

}  // namespace

const std::error_category& OwnMessageCategory()
{
    // An error_code keeps a pointer to its category, and categories compare by address, so there
    // must be one object that outlives the codes made from it.
    static const OwnMessages category;
    return category;
}

std::error_code NotRegularFileError()
{
    return {static_cast<int>(OwnMessage::NotRegularFile), OwnMessageCategory()};
}

#ifndef _WIN32
// Sole owner of a folder's descriptor. Copying is deleted because two owners would close the same
// number twice; sharing goes through shared_ptr.
class FolderHandle {
public:
    explicit FolderHandle(int fd)
        : fd_(fd)
    {
    }
    ~FolderHandle() { ::close(fd_); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};
#else
class FolderHandle {};
#endif

namespace fs = std::filesystem;

namespace {

// Names are bytes on POSIX systems and UTF-8 on Windows, whose
// std::filesystem would otherwise take narrow strings in the ANSI code page.
fs::path PathOf(const std::string& name)
{
#ifdef _WIN32
    return fs::path(std::u8string(name.begin(), name.end()));
#else
    return fs::path(name);
#endif
}

#ifdef _WIN32
std::string NameOf(const fs::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}
#endif

// Builds on a fresh Input, so the folder, name and size of an earlier file cannot linger in an
// object the caller reuses.
Input MakeInput(Input::Kind kind, std::string path, std::string reason)
{
    Input input;
    input.kind = kind;
    input.path = std::move(path);
    input.reason = std::move(reason);
    return input;
}

}  // namespace

// For example "Z" (0x5A) comes before "a" (0x61), and both before any name that starts with a
// non-ASCII byte.
bool NameOrder(const std::string& a, const std::string& b)
{
    // std::string compares bytes as unsigned values.
    return a < b;
}

std::uintmax_t FileSizeOf(const std::string& name)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(PathOf(name), ec);
    return ec ? 0 : size;
}

bool IsFolderArgument(const std::string& arg)
{
    // Standard input wins over a folder that is really called "-"; that one can still be given as
    // "./-".
    if (arg == "-") return false;
    std::error_code ec;
    return fs::is_directory(PathOf(arg), ec);
}

InputWalk::InputWalk(std::vector<std::string> args, std::vector<std::string> includes, ErrorText errorText)
    : args_(std::move(args))
    , includes_(std::move(includes))
    , errorText_(std::move(errorText))
{
}

bool InputWalk::Included(const std::string& name) const
{
    // No globs means no filter; otherwise one match is enough. Callers pass the bare entry name,
    // not its path.
    if (includes_.empty()) return true;
    return std::any_of(includes_.begin(), includes_.end(),
                       [&](const std::string& glob) { return GlobMatches(glob, name); });
}

#ifdef _WIN32
namespace {

// What a folder's listing says of an entry.
enum EntryKind : unsigned char { kFile, kFolder, kLink };

}  // namespace

bool InputWalk::Enter(const fs::path& path, Input& input)
{
    Folder folder;
    folder.path = path;
    std::vector<std::pair<std::string, unsigned char>> entries;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    DWORD err = search == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            // A symbolic link or a junction is a reparse point whose tag
            // says it stands for another name; others (a file kept in the
            // cloud, say) are the entry itself. Wine shows a Unix link as a
            // reparse point without a tag.
            const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            const bool link = reparse && (found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0));
            const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            entries.emplace_back(win32::Narrow(name), link ? kLink : isFolder ? kFolder : kFile);
        } while (FindNextFileW(search, &found));
        err = GetLastError();
        FindClose(search);
        if (err == ERROR_NO_MORE_FILES) err = ERROR_SUCCESS;
    }
    if (err != ERROR_SUCCESS) {
        input.kind = Input::Kind::Failed;
        input.path = NameOf(path);
        input.reason = errorText_(std::error_code(static_cast<int>(err), std::system_category()));
        return false;
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return NameOrder(a.first, b.first); });
    for (auto& [name, kind] : entries) {
        folder.names.push_back(std::move(name));
        folder.kinds.push_back(kind);
    }
    stack_.push_back(std::move(folder));
    return true;
}
#endif

#ifndef _WIN32
int OpenInput(const Input& input, std::string& error, const std::function<std::string(const std::error_code&)>& errorText,
              std::int64_t* regularSize)
{
    if (regularSize != nullptr) *regularSize = -1;
    const auto fail = [&](int err) {
        error = errorText(std::error_code(err, std::generic_category()));
        return -1;
    };
    int fd = -1;
    if (input.folder) {
        // Found by the walk, which saw a regular file: do not follow a link
        // put there since, and do not wait on a FIFO put there since.
        fd = ::openat(input.folder->fd(), input.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return fail(errno == ELOOP ? ENOENT : errno);
        struct stat st {};
        const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
        if (err != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            if (err != 0) return fail(err);
            error = errorText(NotRegularFileError());
            return -1;
        }
        // O_NONBLOCK does not change how a regular file reads, so it is left
        // set rather than cleared by one more call.
        if (regularSize != nullptr) *regularSize = static_cast<std::int64_t>(st.st_size);
        return fd;
    } else {
        // Named on the command line: a pipe or a terminal is read as standard
        // input would be; everything else is for the engine. What the walk
        // saw to be neither is not looked up again.
        if (input.type != 0 && !S_ISFIFO(input.type) && !S_ISCHR(input.type)) return -1;
        struct stat st {};
        if (input.path.find('\0') != std::string::npos || ::stat(input.path.c_str(), &st) != 0) return -1;
        const bool pipe = S_ISFIFO(st.st_mode);
        if (!pipe && !S_ISCHR(st.st_mode)) return -1;
        // The null device reads as an empty file, as scripts expect of it.
        struct stat null {};
        const bool nullDevice = !pipe && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
                                st.st_rdev == null.st_rdev;
        // A FIFO waits for its writer, as reading it means; a device is
        // opened without waiting and taken only when it is a terminal.
        fd = ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (pipe ? 0 : O_NONBLOCK));
        if (fd < 0) return fail(errno);
        if (!pipe && !nullDevice && ::isatty(fd) != 1) {
            ::close(fd);
            error = errorText(NotRegularFileError());
            return -1;
        }
    }
    if (::fcntl(fd, F_SETFL, 0) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    return fd;
}

void CloseInput(int fd)
{
    ::close(fd);
}

bool InputWalk::EnterAt(const FolderHandle* parent, const std::string& name, const std::string& shown, Input& input)
{
    const auto fail = [&](int err) {
        input = MakeInput(Input::Kind::Failed, shown, errorText_(std::error_code(err, std::generic_category())));
        return false;
    };
    const int fd = parent != nullptr
                       ? ::openat(parent->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)
                       : ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    Folder folder;
    folder.handle = std::make_shared<const FolderHandle>(fd);
    folder.shown = shown;
    // The listing reads through a descriptor of its own, which closedir closes.
    const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) return fail(errno);
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        const int err = errno;
        ::close(listFd);
        return fail(err);
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        entries.emplace_back(std::move(entryName), entry->d_type);
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) return fail(err);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return NameOrder(a.first, b.first); });
    folder.names.reserve(entries.size());
    folder.kinds.reserve(entries.size());
    for (auto& [entryName, kind] : entries) {
        folder.names.push_back(std::move(entryName));
        folder.kinds.push_back(kind);
    }
    stack_.push_back(std::move(folder));
    return true;
}

bool InputWalk::Next(Input& input)
{
    for (;;) {
        if (!stack_.empty()) {
            Folder& top = stack_.back();
            if (top.next == top.names.size()) {
                stack_.pop_back();
                continue;
            }
            const std::string& name = top.names[top.next++];
            std::string shown = top.shown;
            if (shown.empty() || shown.back() != '/') shown += '/';
            shown += name;
            if (top.kinds[top.next - 1] == DT_REG) {
                // The listing tells a regular file: it is not looked up
                // here, one at a time under the walk, but opened by its
                // worker, which refuses it should it be anything else by
                // then (OpenInput).
                if (!Included(name)) continue;
                input = MakeInput(Input::Kind::File, shown, {});
                input.folder = top.handle;
                input.name = name;
                input.sizeKnown = false;
                input.type = S_IFREG;
                return true;
            }
            struct stat st {};
            if (::fstatat(top.handle->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // Gone since the folder was read, or not reachable: say so.
                input = MakeInput(Input::Kind::Failed, shown, errorText_(std::error_code(errno, std::generic_category())));
                return true;
            }
            if (S_ISLNK(st.st_mode)) continue;
            if (S_ISDIR(st.st_mode)) {
                const std::shared_ptr<const FolderHandle> parent = top.handle;  // top may move
                if (!EnterAt(parent.get(), name, shown, input)) return true;
                continue;
            }
            if (!Included(name)) continue;
            if (!S_ISREG(st.st_mode)) {
                input = MakeInput(Input::Kind::Failed, shown, errorText_(NotRegularFileError()));
                return true;
            }
            input = MakeInput(Input::Kind::File, shown, {});
            input.folder = top.handle;
            input.name = name;
            input.size = static_cast<std::uintmax_t>(st.st_size);
            input.type = static_cast<unsigned>(st.st_mode & S_IFMT);
            return true;
        }
        if (nextArg_ == args_.size()) return false;
        const std::string& arg = args_[nextArg_++];
        if (arg == "-") {
            input = MakeInput(Input::Kind::StandardInput, arg, {});
            return true;
        }
        // One look-up tells a folder from a file, and a file's size and type.
        struct stat st {};
        const bool known = arg.find('\0') == std::string::npos && ::stat(arg.c_str(), &st) == 0;
        if (known && S_ISDIR(st.st_mode)) {
            if (!EnterAt(nullptr, arg, arg, input)) return true;
            continue;
        }
        input = MakeInput(Input::Kind::File, arg, {});
        if (known) {
            input.size = static_cast<std::uintmax_t>(st.st_size);
            input.type = static_cast<unsigned>(st.st_mode & S_IFMT);
        }
        return true;
    }
}
#else
int OpenInput(const Input&, std::string&, const std::function<std::string(const std::error_code&)>&,
              std::int64_t* regularSize)
{
    if (regularSize != nullptr) *regularSize = -1;
    return -1;
}

void CloseInput(int) {}

bool InputWalk::Next(Input& input)
{
    for (;;) {
        if (!stack_.empty()) {
            Folder& top = stack_.back();
            if (top.next == top.names.size()) {
                stack_.pop_back();
                continue;
            }
            // Kind and name share one index, so the kind is read before the next line advances it.
            const unsigned char kind = top.kinds[top.next];
            const std::string& name = top.names[top.next++];
            // Built as a separate object because Enter may reallocate the stack, after which top
            // and name would dangle.
            const fs::path path = top.path / PathOf(name);
            if (kind == kLink) continue;
            if (kind == kFolder) {
                if (!Enter(path, input)) return true;
                continue;
            }
            if (!Included(name)) continue;
            input = MakeInput(Input::Kind::File, NameOf(path), {});
            return true;
        }
        if (nextArg_ == args_.size()) return false;
        const std::string& arg = args_[nextArg_++];
        if (arg == "-") {
            input = MakeInput(Input::Kind::StandardInput, arg, {});
            return true;
        }
        if (IsFolderArgument(arg)) {
            if (!Enter(PathOf(arg), input)) {
                // Enter reports the path converted back from fs::path; the user gets the argument
                // as typed.
                input.path = arg;
                return true;
            }
            continue;
        }
        input = MakeInput(Input::Kind::File, arg, {});
        input.size = FileSizeOf(arg);
        return true;
    }
}
#endif

}  // namespace verbalint::cli
