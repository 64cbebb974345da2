// The inputs named on the command line, in the order they are checked:
// files and standard input as given, folders walked recursively.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace verbalint::cli {

// An open folder of a walk, closed when the last input found in it is done.
class FolderHandle;

struct Input {
    enum class Kind {
        File,           // check the file at path
        StandardInput,  // check standard input
        Failed,         // a folder of the walk could not be read; reason says why
    };
    Kind kind = Kind::File;
    std::string path;    // as shown to the user: the argument, or argument/name/...
    std::string reason;  // for Failed, ready for standard error
    // For a file found by a walk on POSIX systems: its folder and its name
    // there, to be opened relative to the folder, so that no path of any
    // depth is ever handed to the system; and its size.
    std::shared_ptr<const FolderHandle> folder;
    std::string name;
    std::uintmax_t size = 0;
    // False for a file that its folder's listing showed to be a regular
    // file, which was then not looked up: its size is known once it is
    // opened.
    bool sizeKnown = true;
    // POSIX: the type bits of the file's mode as the walk saw them, so that
    // the file is not looked up again to tell how to open it; 0 when not
    // known.
    unsigned type = 0;
};

// Opens what the engine would refuse or could not reach by its path: a file
// found by a walk (relative to its folder), and a pipe or terminal named on
// the command line (a FIFO, a process substitution, /dev/stdin), which are
// read as standard input is. Returns the open descriptor, which the caller
// closes; -1 with error clear when the input is for the engine to open by its
// path, or -1 with error set when it cannot be read. When the descriptor is
// of a regular file, regularSize (if given) is set to its size, and to -1
// otherwise.
int OpenInput(const Input& input, std::string& error, const std::function<std::string(const std::error_code&)>& errorText,
              std::int64_t* regularSize = nullptr);

// Closes what OpenInput opened.
void CloseInput(int fd);

// The errors the program words itself (see OwnMessages.h), as error codes
// for the same ErrorText that gives the system's: message() is the text in
// UTF-8, in the user's language.
const std::error_category& OwnMessageCategory();

// The reason given for an input that is neither a regular file nor a pipe.
std::error_code NotRegularFileError();

// True when arg names a folder (following a symbolic link), which is then
// walked rather than checked.
bool IsFolderArgument(const std::string& arg);

// The size of the file that name stands for, following a symbolic link; 0
// when it cannot be told.
std::uintmax_t FileSizeOf(const std::string& name);

// The order in which a walk takes a folder's entries, and in which Windows'
// wildcards are expanded: the byte order of the names (UTF-8 on Windows).
bool NameOrder(const std::string& a, const std::string& b);

// Hands out the inputs one at a time, reading each folder only when the walk
// reaches it, so a large tree costs no memory up front.
//
// A folder is walked depth first; the entries of each folder are taken in
// the byte order of their names. Symbolic links inside a folder are not
// followed (one named on the command line is); on Windows neither are
// junctions nor any other reparse point that stands for another name. A file found by the walk is
// taken only when its name matches one of the include globs, if there are
// any; a file named on the command line is always taken. Entries that are
// not regular files (FIFOs, devices, sockets) are told by their type, never
// opened: a walk never reads them, but reports them as failed rather than
// passing over them in silence. On POSIX systems each folder is opened
// relative to its parent, so a tree of any depth is walked whole.
class InputWalk {
public:
    using ErrorText = std::function<std::string(const std::error_code&)>;

    InputWalk(std::vector<std::string> args, std::vector<std::string> includes, ErrorText errorText);

    // The next input; false when there are no more.
    bool Next(Input& input);

private:
    struct Folder {
        std::filesystem::path path;
        std::string shown;                           // POSIX: path as shown to the user
        std::shared_ptr<const FolderHandle> handle;  // POSIX: the open folder
        std::vector<std::string> names;              // sorted
        // Each name's kind: on Windows its EntryKind, on POSIX the listing's
        // d_type (DT_UNKNOWN where the file system does not tell).
        std::vector<unsigned char> kinds;
        std::size_t next = 0;
    };

    bool Included(const std::string& name) const;
#ifdef _WIN32
    // Reads the folder and pushes it; on failure fills input and returns false.
    bool Enter(const std::filesystem::path& path, Input& input);
#else
    // The same for the folder name inside parent, or for the argument name
    // when there is no parent.
    bool EnterAt(const FolderHandle* parent, const std::string& name, const std::string& shown, Input& input);
#endif

    std::vector<std::string> args_;
    std::size_t nextArg_ = 0;
    std::vector<std::string> includes_;
    ErrorText errorText_;
    std::vector<Folder> stack_;
};

}  // namespace verbalint::cli
