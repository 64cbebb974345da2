#include "Walk.h"

#include "Console.h"

#include <algorithm>

namespace verbalint::cli {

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

std::string NameOf(const fs::path& path)
{
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.string();
#endif
}

}  // namespace

std::uintmax_t FileSizeOf(const std::string& name)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(PathOf(name), ec);
    return ec ? 0 : size;
}

bool IsFolderArgument(const std::string& arg)
{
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
    if (includes_.empty()) return true;
    return std::any_of(includes_.begin(), includes_.end(),
                       [&](const std::string& glob) { return GlobMatches(glob, name); });
}

bool InputWalk::Enter(const fs::path& path, Input& input)
{
    Folder folder;
    folder.path = path;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        folder.names.push_back(NameOf(it->path().filename()));
    }
    if (ec) {
        input.kind = Input::Kind::Failed;
        input.path = NameOf(path);
        input.reason = errorText_(ec);
        return false;
    }
    // std::string compares bytes as unsigned values: the byte order of names.
    std::sort(folder.names.begin(), folder.names.end());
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
            const fs::path path = top.path / PathOf(name);
            std::error_code ec;
            const fs::file_status status = fs::symlink_status(path, ec);
            if (ec) {
                // Gone since the folder was read, or not reachable: say so.
                input = {Input::Kind::Failed, NameOf(path), errorText_(ec)};
                return true;
            }
            if (fs::is_symlink(status)) continue;
            if (fs::is_directory(status)) {
                if (!Enter(path, input)) return true;
                continue;
            }
            if (!Included(name)) continue;
            input = {Input::Kind::File, NameOf(path), {}};
            return true;
        }
        if (nextArg_ == args_.size()) return false;
        const std::string& arg = args_[nextArg_++];
        if (arg == "-") {
            input = {Input::Kind::StandardInput, arg, {}};
            return true;
        }
        if (IsFolderArgument(arg)) {
            if (!Enter(PathOf(arg), input)) {
                input.path = arg;
                return true;
            }
            continue;
        }
        input = {Input::Kind::File, arg, {}};
        return true;
    }
}

}  // namespace verbalint::cli
