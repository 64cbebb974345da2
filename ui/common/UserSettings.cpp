/*
 * Keeps the user's lists and variant switch in memory and in three files, and builds the setup of
 * a check from them. Load() and Save() each fill a local copy and move it into settings_ at the
 * end, so readers see one whole state. Lists() is the common path from there: Problems() runs it
 * over the built-in entries to find bad lines, and Setup() runs it over the entries the window
 * passes in.
 */
#include "UserSettings.h"

#include "ScanError.h"
#include "SettingsFiles.h"
#include "WindowTexts.h"
#include "WordList.h"

#include <utility>

namespace verbalint::window {
namespace {

// The text of a list as the edit box had it, with LF breaks and a break
// after the last line.
std::string WithLfBreaks(std::string_view text)
{
    std::string out;
    for (const std::string& line : SplitLines(text)) {
        out += line;
        out += '\n';
    }
    return out;
}

constexpr char kVariantsKey[] = "variants=";

}  // namespace

SettingsPage::SettingsPage(std::string folder)
    : folder_(std::move(folder))
{
}

std::string SettingsPage::Load()
{
    if (folder_.empty()) return kNoSettingsFolder;
    UserSettings loaded;
    std::string problems;
    // A file that cannot be read leaves its text empty and does not stop the others; the messages
    // are joined with a line break between them.
    const auto read = [&](const char* name, std::string& text) {
        // A file not saved yet is an empty list.
        const std::string path = SettingsPath(folder_, name);
        if (!FileExists(path)) return;
        try {
            text = WithLfBreaks(ReadListFile(path));
        } catch (const ScanError& e) {
            if (!problems.empty()) problems += '\n';
            problems += e.what();
        }
    };
    read(kWordsFile, loaded.words);
    read(kAllowedFile, loaded.allowed);
    std::string options;
    read(kOptionsFile, options);
    for (const std::string& line : SplitLines(options)) {
        // sizeof counts the closing NUL, so 10 - 1 skips the 9 characters of "variants=". Only an
        // exact "1" after it turns the switch on; "variants=0" or "variants=yes" turns it off.
        // Other lines are ignored, and the last matching line wins.
        if (line.rfind(kVariantsKey, 0) == 0) loaded.variants = line.substr(sizeof kVariantsKey - 1) == "1";
    }
    settings_ = std::move(loaded);
    return problems;
}

std::string SettingsPage::Save(const UserSettings& settings)
{
    if (folder_.empty()) return kNoSettingsFolder;
    // The same normalized text is written and kept, so memory and files agree on line breaks.
    UserSettings saved{settings.variants, WithLfBreaks(settings.words), WithLfBreaks(settings.allowed)};
    const std::string options = std::string(kVariantsKey) + (saved.variants ? "1" : "0") + "\n";
    for (const auto& [name, text] : {std::pair<const char*, const std::string*>{kWordsFile, &saved.words},
                                     {kAllowedFile, &saved.allowed},
                                     {kOptionsFile, &options}}) {
        const std::string error = ReplaceFileAtomically(SettingsPath(folder_, name), *text);
        if (!error.empty()) return error;
    }
    // Reached only when all three files were written; after a failure checks go on with the
    // settings they had.
    settings_ = std::move(saved);
    return {};
}

ListSetup SettingsPage::Lists(std::vector<std::string> entries) const
{
    ListSetup lists(std::move(entries));
    lists.AddWords(settings_.words, kWordsFile);
    lists.AddAllowed(settings_.allowed, kAllowedFile);
    return lists;
}

std::vector<std::string> SettingsPage::Problems() const
{
    // Parses the saved texts anew on each call, so the answer follows the last Load() or Save().
    // Errors come before warnings, whatever their line numbers.
    const ListSetup lists = Lists(BuiltInEntries());
    std::vector<std::string> out;
    for (const ListProblem& p : lists.errors()) out.push_back(p.Text(Language::Chinese));
    for (const ListProblem& p : lists.warnings()) out.push_back(p.Text(Language::Chinese));
    return out;
}

std::string SettingsPage::Summary() const
{
    const std::vector<std::string> problems = Problems();
    if (problems.empty()) return kSaved + folder_;
    std::string text = kListProblems;
    for (const std::string& line : problems) text += "\n" + line;
    return text;
}

CheckSetup SettingsPage::Setup(std::vector<std::string> entries, std::string codePage) const
{
    CheckSetup setup = Lists(std::move(entries)).Setup(std::move(codePage));
    // Lists() carries only words and phrases, so the switch has to be added here or checks would
    // ignore it.
    setup.variants = settings_.variants;
    return setup;
}

std::string SettingsPage::ImportList(const std::string& path, std::string& text)
{
    try {
        // When reading throws, the assignment never happens and the caller's text stays as it was.
        text = WithLfBreaks(ReadListFile(path));
        return {};
    } catch (const ScanError& e) {
        return e.what();
    }
}

std::string SettingsPage::ExportList(const std::string& path, std::string_view text)
{
    return ReplaceFileAtomically(path, WithLfBreaks(text));
}

}  // namespace verbalint::window
