// The inputs named on the command line, in the order they are checked:
// files and standard input as given, folders walked recursively.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace verbalint::cli {

struct Input {
    enum class Kind {
        File,           // check the file at path
        StandardInput,  // check standard input
        Failed,         // a folder of the walk could not be read; reason says why
    };
    Kind kind = Kind::File;
    std::string path;    // as shown to the user: the argument, or argument/name/...
    std::string reason;  // for Failed, ready for standard error
};

// True when arg names a folder (following a symbolic link), which is then
// walked rather than checked.
bool IsFolderArgument(const std::string& arg);

// The size of the file that name stands for, following a symbolic link; 0
// when it cannot be told.
std::uintmax_t FileSizeOf(const std::string& name);

// Hands out the inputs one at a time, reading each folder only when the walk
// reaches it, so a large tree costs no memory up front.
//
// A folder is walked depth first; the entries of each folder are taken in
// the byte order of their names. Symbolic links inside a folder are not
// followed (one named on the command line is). A file found by the walk is
// taken only when its name matches one of the include globs, if there are
// any; a file named on the command line is always taken. Files that are not
// regular (FIFOs, devices) are handed out too, so that the check refuses
// them out loud rather than the walk passing over them in silence.
class InputWalk {
public:
    using ErrorText = std::function<std::string(const std::error_code&)>;

    InputWalk(std::vector<std::string> args, std::vector<std::string> includes, ErrorText errorText);

    // The next input; false when there are no more.
    bool Next(Input& input);

private:
    struct Folder {
        std::filesystem::path path;
        std::vector<std::string> names;  // sorted
        std::size_t next = 0;
    };

    bool Included(const std::string& name) const;
    // Reads the folder and pushes it; on failure fills input and returns false.
    bool Enter(const std::filesystem::path& path, Input& input);

    std::vector<std::string> args_;
    std::size_t nextArg_ = 0;
    std::vector<std::string> includes_;
    ErrorText errorText_;
    std::vector<Folder> stack_;
};

}  // namespace verbalint::cli
