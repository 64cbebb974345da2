// The settings page both windows share, apart from its controls: the
// variant switch, the encoding of the files checked, the user's own words
// and the allowed phrases, kept as three files in the user's settings
// folder and read again at the next start. The window's check is compiled
// from them.
#pragma once

#include "CheckSetup.h"
#include "UserLists.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint::window {

// The encoding choices of the settings page: the value saved in
// settings.ini and the caption the window shows, in the order shown.
struct EncodingOption {
    const char* value;
    const char* caption;
};
inline constexpr char kAutoEncoding[] = "auto";      // each file read as what it is
inline constexpr char kSystemEncoding[] = "system";  // the system's code page, bytes as they stand
inline constexpr EncodingOption kEncodingOptions[] = {
    {kAutoEncoding, "自动"},   {kSystemEncoding, "系统默认"}, {"UTF-8", "UTF-8"}, {"GBK", "GBK"},
    {"GB18030", "GB18030"}, {"UTF-16LE", "UTF-16LE"},      {"Big5", "Big5"},
};
// The place of value among kEncodingOptions; 0 (自动) for one not there.
std::size_t EncodingIndex(std::string_view value);

struct UserSettings {
    bool variants = false;
    std::string words;    // the user's own entries, one "word=category" a line
    std::string allowed;  // allowed phrases, one a line
    // How the files checked are decoded: kAutoEncoding, kSystemEncoding or
    // a code page's name.
    std::string encoding = kAutoEncoding;
    // Also check against the supplement list, and these platforms' lists
    // (their ids, as PlatformLists() names them, in the order shown).
    bool supplement = false;
    std::vector<std::string> platforms;
    // Where words overlap, report only the longest (CheckSetup::longest).
    bool longest = false;
    // Also read the text of the pictures in documents and pages
    // (CheckSetup::documentPictures); picture files are read regardless.
    bool images = false;
};

// The settings as settings.ini holds them, a "key=value" a line, and back.
// A key or value that is not known is left at its default; a platform that
// has no list is dropped.
std::string OptionsText(const UserSettings& settings);
void ReadOptions(std::string_view text, UserSettings& settings);

// The captions of the boxes of the supplement, longest-only and platform
// switches, in UTF-8: the last one per platform list there is.
std::string PlatformCaption(std::string_view id);

// The boxes of the row under CheckBox1, in their order: the supplement
// (CheckBox2), longest only (CheckBox3), then one per platform list there is
// (CheckBox4 on), then the pictures' box, each with its bounds in the
// page's designed layout.
struct SwitchBox {
    enum Kind { Supplement, Longest, Platform, Images };
    Kind kind = Supplement;
    std::string platform;  // the list's id, for a platform's box
    std::string name;      // "CheckBox2"...
    std::string caption;
    int left = 0;
    int width = 0;
    static constexpr int kTop = 36;
    static constexpr int kHeight = 20;
};
const std::vector<SwitchBox>& SwitchBoxes();
// Whether each box is ticked in settings, and what the boxes ticked give.
bool SwitchOn(const UserSettings& settings, const SwitchBox& box);
void SetSwitch(UserSettings& settings, const SwitchBox& box, bool on);

// A list as the window names it: a box's lists by the box, the supplement
// and the platforms' lists by their Chinese names, any other as it is.
std::string ListShownName(std::string_view list);

// Adds to lists what the switches of settings ask for besides the built-in
// list, as the command line's --supplement and --platform do: called right
// after making lists, before any own words are added.
void AddSwitchedLists(const UserSettings& settings, ListSetup& lists);

// The files in the settings folder.
inline constexpr char kWordsFile[] = "words.txt";
inline constexpr char kAllowedFile[] = "allowed.txt";
inline constexpr char kOptionsFile[] = "settings.ini";

// The two list boxes of the page.
enum class ListBox { Words, Allowed };

// A line of a list box that is wrong, or worth knowing about: its box, its
// line from 1, and the text the page shows, "自有词语 第 3 行：what".
struct LineProblem {
    ListBox box = ListBox::Words;
    std::uint64_t line = 0;
    std::string text;
};

class SettingsPage {
public:
    // folder: where the files are (SettingsFolder() for the user's own).
    explicit SettingsPage(std::string folder);
    // Nothing is called back once it has begun; work still going on in the
    // background ends on its own.
    ~SettingsPage();
    SettingsPage(const SettingsPage&) = delete;
    SettingsPage& operator=(const SettingsPage&) = delete;

    // Reads the saved settings; a file that is not there yet is an empty
    // list. Returns "" or why a file could not be read, in UTF-8.
    std::string Load();

    // Sets what is called, on a thread of the page's own, when work done
    // there is ready to be taken: the window posts itself a call to
    // TakeLoaded() and TakeProblems(). Without it, Save() finds the lists'
    // problems at once.
    void OnReady(std::function<void()> ready);

    // Load() on a thread of its own, so that a window shows at once however
    // long the lists are. Checks set up meanwhile wait, on their own
    // threads, for what is read.
    void LoadInBackground();
    bool Loading() const { return loading_.valid(); }
    // Once ready, takes what LoadInBackground read as the settings and
    // returns true; error is "" or why a file could not be read. A save
    // made meanwhile wins over what was read. False while still reading.
    bool TakeLoaded(std::string& error);

    // Saves settings, each file replaced atomically, and takes them as the
    // settings checks use. Lines keep their text; breaks are written as LF.
    // Returns "" or why saving failed; nothing is taken then. With OnReady
    // set, the lists' problems are then found in the background.
    std::string Save(const UserSettings& settings);
    bool FindingProblems() const { return findingProblems_; }
    // Takes the problems of the last save once found; true when it did.
    bool TakeProblems();

    const UserSettings& settings() const { return *settings_; }
    const std::string& folder() const { return folder_; }

    // The lines of the saved lists that are wrong or repeat, named by
    // their box, in Chinese like the rest of the window. Bad lines are kept
    // in the file, shown here and marked in their box, and left out of
    // checks.
    const std::vector<LineProblem>& LineProblems() const { return problems_; }
    // Their texts alone.
    std::vector<std::string> Problems() const;

    // What the page shows under the lists: "已保存到 folder" right after a
    // save, else where the settings are kept; then the bad lines, if any.
    std::string Summary() const;

    // The setup of a check: entries (the built-in list as the window holds
    // it), then the user's own words, the allowed phrases, the switch, and
    // the encoding: codePage is the system's (empty: SystemCodePage()),
    // which 自动 falls back on and 系统默认 uses for every file.
    CheckSetup Setup(std::vector<std::string> entries, std::string codePage) const;
    // The same, made later by the caller, on the check's own thread: it
    // waits for a load under way, and reads and compiles nothing on the
    // window's thread.
    std::function<CheckSetup()> SetupLater(std::vector<std::string> entries, std::string codePage) const;

    // A list file's text for an edit box (UTF-8, a byte-order mark dropped,
    // breaks as LF); returns "" or why it could not be read. When some of
    // its bytes do not decode, warning says how many and in what encoding.
    static std::string ImportList(const std::string& path, std::string& text, std::string* warning = nullptr);
    // Writes text to a list file, atomically; returns "" or why not.
    static std::string ExportList(const std::string& path, std::string_view text);
    // Writes the text of the own-words box to a list file in the form a
    // list is written back in (verbalint-scan --list): each entry as
    // "word=category", with "=risk=suggestion" when its line gives them.
    // Comments, blank lines and lines that are wrong stay as they are.
    static std::string ExportWords(const std::string& path, std::string_view text);
    // The text ExportWords writes.
    static std::string WordsForExport(std::string_view text);

    // True once no page, of any window, reads or looks at lists in the
    // background any more, or false when the time is up first: the program
    // then ends without waiting for them.
    static bool WaitForAll(std::chrono::milliseconds limit);

private:
    struct Loaded {
        std::shared_ptr<const UserSettings> settings;
        std::string error;
        std::vector<LineProblem> problems;
    };
    static Loaded Read(const std::string& folder);
    // What the page's own threads hand back, and the hook that says so.
    struct Shared;

    std::string folder_;
    std::shared_ptr<const UserSettings> settings_;
    std::vector<LineProblem> problems_;
    bool justSaved_ = false;
    bool findingProblems_ = false;
    std::shared_future<Loaded> loading_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace verbalint::window
