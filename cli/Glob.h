// Shell-style matching of a file name against a glob, in time linear in the
// name for each star of the glob, as fnmatch does it.
#pragma once

#include <string_view>

namespace verbalint::cli {

// True when name (UTF-8) matches glob: * any run of characters, ? one
// character, [abc], [a-z] and [!a-z] (or [^a-z]) one character of a set; an
// unclosed [ and every other character stand for themselves (a backslash
// too, as Windows paths use it). With foldCase, ASCII letters match either
// case, as Windows file names do.
bool MatchGlob(std::string_view glob, std::string_view name, bool foldCase);

}  // namespace verbalint::cli
