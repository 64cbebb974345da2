// The settings page both windows share, apart from its controls: the
// variant switch, the user's own words and the allowed phrases, kept as
// three files in the user's settings folder and read again at the next
// start. The window's check is compiled from them.
#pragma once

#include "CheckSetup.h"
#include "UserLists.h"

#include <string>
#include <string_view>
#include <vector>

namespace verbalint::window {

struct UserSettings {
    bool variants = false;
    std::string words;    // the user's own entries, one "word=category" a line
    std::string allowed;  // allowed phrases, one a line
};

// The files in the settings folder.
inline constexpr char kWordsFile[] = "words.txt";
inline constexpr char kAllowedFile[] = "allowed.txt";
inline constexpr char kOptionsFile[] = "settings.ini";

class SettingsPage {
public:
    // folder: where the files are (SettingsFolder() for the user's own).
    explicit SettingsPage(std::string folder);

    // Reads the saved settings; a file that is not there yet is an empty
    // list. Returns "" or why a file could not be read, in UTF-8.
    std::string Load();

    // Saves settings, each file replaced atomically, and takes them as the
    // settings checks use. Lines keep their text; breaks are written as LF.
    // Returns "" or why saving failed; nothing is taken then.
    std::string Save(const UserSettings& settings);

    const UserSettings& settings() const { return settings_; }
    const std::string& folder() const { return folder_; }

    // The bad lines of the saved lists, one a line as "words.txt 第 3 行：
    // what", in Chinese like the rest of the window; empty when there are
    // none. Bad lines are kept in the file, shown
    // here, and left out of checks.
    std::vector<std::string> Problems() const;

    // What the page shows under the lists: the bad lines when there are
    // any, else where the settings are saved.
    std::string Summary() const;

    // The setup of a check: entries (the built-in list as the window holds
    // it), then the user's own words, the allowed phrases and the switch.
    CheckSetup Setup(std::vector<std::string> entries, std::string codePage) const;

    // A list file's text for an edit box (UTF-8, a byte-order mark dropped,
    // breaks as LF); returns "" or why it could not be read.
    static std::string ImportList(const std::string& path, std::string& text);
    // Writes text to a list file, atomically; returns "" or why not.
    static std::string ExportList(const std::string& path, std::string_view text);

private:
    ListSetup Lists(std::vector<std::string> entries) const;

    std::string folder_;
    UserSettings settings_;
};

}  // namespace verbalint::window
