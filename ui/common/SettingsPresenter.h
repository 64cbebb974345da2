// What the 设置 page of both windows does, written once: showing the saved
// settings once they are read in the background, saving what the page
// shows, importing and exporting a list, and saying what it did under the
// lists. A window implements SettingsView with its own controls and forwards
// the page's handlers here; everything it is handed is UTF-8.
#pragma once

#include "CheckSetup.h"
#include "UserSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace verbalint::window {

// The page's choices apart from the lists: the variant box, the encoding
// combo (its place among kEncodingOptions) and the boxes of SwitchBoxes(),
// in their order.
struct PageChoices {
    bool variants = false;
    std::size_t encoding = 0;
    std::vector<bool> switches;
};

class SettingsView {
public:
    virtual ~SettingsView() = default;
    // The text of a list's box, and setting it (breaks as LF; a box that
    // keeps CR LF may hand them back so, as saving drops the CR).
    virtual std::string ListText(ListBox box) const = 0;
    virtual void SetListText(ListBox box, const std::string& text) = 0;
    // The boxes and the combo, as shown; showing them must not save.
    virtual PageChoices Choices() const = 0;
    virtual void ShowChoices(const PageChoices& choices) = 0;
    // The text under the lists.
    virtual void ShowSummary(const std::string& text) = 0;
    // Marks these lines (from 1) of a box as wrong; an empty list clears
    // its marks.
    virtual void MarkBadLines(ListBox box, const std::vector<std::uint64_t>& lines) = 0;
    // The page's controls, off while the saved settings are read.
    virtual void EnablePage(bool enabled) = 0;
    // A list file's path from the toolkit's dialog, as the system opens it
    // (bytes on Linux, UTF-8 on Windows), or empty when none was chosen.
    virtual std::string AskListPath(bool save) = 0;
    // The settings a check takes have changed: read at start, or saved.
    virtual void SettingsChanged() {}
};

class SettingsPresenter {
public:
    // folder: where the files are (SettingsFolder() for the user's own).
    // post, when given, is called on a thread of the page's own when what
    // it read or looked at in the background is ready: the window has
    // Ready() called on its own thread then. Without it, a save finds its
    // bad lines at once and Ready() is to be called until it returns true.
    SettingsPresenter(SettingsView& view, std::string folder, std::function<void()> post = {});

    // Starts reading the saved settings in the background, with the page
    // off until they are in.
    void Start();
    // On the window's thread after a post: shows what was read, or the bad
    // lines of a save. True when it took anything.
    bool Ready();

    // 保存, and a box ticked or an encoding chosen: the page as it stands.
    void Save();
    // The import and export buttons: a dialog, then the list from or to
    // the file chosen.
    void Import(ListBox box);
    void Export(ListBox box);
    // The same without the dialog. A file with bytes that do not decode is
    // shown in its box with a warning and not saved; any other is saved.
    void ImportFrom(ListBox box, const std::string& path);
    void ExportTo(ListBox box, const std::string& path);

    // The setup of a check: the engine's built-in list with the page's
    // settings, made on the check's own thread (SettingsPage::SetupLater).
    std::function<CheckSetup()> SetupLater(std::string codePage) const;

    const SettingsPage& Page() const { return *page_; }

private:
    void ShowSettings();
    // The summary under the lists, note before it, and the bad lines marked.
    void ShowSummary(const std::string& note = {});

    SettingsView& view_;
    std::function<void()> post_;
    std::unique_ptr<SettingsPage> page_;
};

}  // namespace verbalint::window
