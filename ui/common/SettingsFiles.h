// Where the user's own settings live, and how one of their files is written
// so that a save that dies half-way loses nothing: the new text goes to a
// temporary file in the same folder, is flushed to the disk, and then takes
// the old file's place in one step. One implementation per platform.
#pragma once

#include <string>
#include <string_view>

namespace verbalint::window {

// The folder of the user's settings, in UTF-8: $XDG_CONFIG_HOME/verbalint
// (~/.config/verbalint when that is unset) on Linux, %APPDATA%\Verbalint on
// Windows. Empty when neither the variable nor a home folder is known. It
// need not exist yet.
std::string SettingsFolder();

// The folder and file name joined by the system's separator.
std::string SettingsPath(const std::string& folder, std::string_view name);

// True when something is at path (UTF-8).
bool FileExists(const std::string& path);

// Replaces the file at path (UTF-8) with bytes, atomically, making its
// folder first when it is missing. Returns "" or why it failed, in UTF-8;
// the old file is then untouched.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace verbalint::window
