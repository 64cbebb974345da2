#include "UserSettings.h"

#include "ScanError.h"
#include "SettingsFiles.h"
#include "Utf8.h"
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
constexpr char kEncodingKey[] = "encoding=";

// A list as the page names it: by the caption of its box.
std::string BoxName(std::string_view list)
{
    if (list == kWordsFile) return kWordsBox;
    if (list == kAllowedFile) return kAllowedBox;
    return std::string(list);
}

// The lines of the lists that are wrong or repeat, each named by its box;
// a problem that names another list (an entry repeated from it) names that
// by its box too.
std::vector<LineProblem> ProblemsOf(const UserSettings& settings)
{
    ListSetup lists(BuiltInEntries());
    lists.AddWords(settings.words, kWordsFile);
    lists.AddAllowed(settings.allowed, kAllowedFile);
    std::vector<LineProblem> out;
    for (const auto* problems : {&lists.errors(), &lists.warnings()}) {
        for (ListProblem p : *problems) {
            for (std::string& detail : p.details) {
                if (detail == kWordsFile || detail == kAllowedFile) detail = BoxName(detail);
            }
            const std::string text = OwnMessageText(OwnMessage::ListLine, Language::Chinese,
                                                    {BoxName(p.list), std::to_string(p.line), p.What(Language::Chinese)});
            out.push_back({p.list == kAllowedFile ? ListBox::Allowed : ListBox::Words, p.line, text});
        }
    }
    return out;
}

// Bytes of text that are not well-formed UTF-8: those a box shows as U+FFFD.
std::uint64_t IllFormedBytes(std::string_view text)
{
    std::uint64_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = FindIllFormedUtf8(p, end)) != end) {
        std::size_t subpart = 1;
        Utf8SequenceAt(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end),
                       &subpart);
        if (subpart == 0) subpart = 1;
        count += subpart;
        p += subpart;
    }
    return count;
}

}  // namespace

std::size_t EncodingIndex(std::string_view value)
{
    for (std::size_t i = 0; i < std::size(kEncodingOptions); ++i) {
        if (value == kEncodingOptions[i].value) return i;
    }
    return 0;
}

SettingsPage::SettingsPage(std::string folder)
    : folder_(std::move(folder))
    , settings_(std::make_shared<UserSettings>())
{
}

SettingsPage::~SettingsPage()
{
    if (loading_.valid()) loading_.wait();
}

SettingsPage::Loaded SettingsPage::Read(const std::string& folder)
{
    Loaded out;
    if (folder.empty()) {
        out.settings = std::make_shared<UserSettings>();
        out.error = kNoSettingsFolder;
        return out;
    }
    UserSettings loaded;
    const auto read = [&](const char* name, std::string& text) {
        // A file not saved yet is an empty list.
        const std::string path = SettingsPath(folder, name);
        if (!FileExists(path)) return;
        try {
            text = WithLfBreaks(ReadListFile(path));
        } catch (const ScanError& e) {
            if (!out.error.empty()) out.error += '\n';
            out.error += e.what();
        }
    };
    read(kWordsFile, loaded.words);
    read(kAllowedFile, loaded.allowed);
    std::string options;
    read(kOptionsFile, options);
    for (const std::string& line : SplitLines(options)) {
        if (line.rfind(kVariantsKey, 0) == 0) loaded.variants = line.substr(sizeof kVariantsKey - 1) == "1";
        // A value the page does not offer is 自动.
        if (line.rfind(kEncodingKey, 0) == 0) {
            loaded.encoding = kEncodingOptions[EncodingIndex(line.substr(sizeof kEncodingKey - 1))].value;
        }
    }
    out.problems = ProblemsOf(loaded);
    out.settings = std::make_shared<const UserSettings>(std::move(loaded));
    return out;
}

std::string SettingsPage::Load()
{
    Loaded loaded = Read(folder_);
    if (folder_.empty()) return loaded.error;
    settings_ = std::move(loaded.settings);
    problems_ = std::move(loaded.problems);
    justSaved_ = false;
    return loaded.error;
}

void SettingsPage::LoadInBackground(std::function<void()> done)
{
    loading_ = std::async(std::launch::async, [folder = folder_, done = std::move(done)] {
                   Loaded loaded = Read(folder);
                   if (done) done();
                   return loaded;
               }).share();
}

std::string SettingsPage::TakeLoaded()
{
    if (!loading_.valid()) return {};
    const Loaded loaded = loading_.get();
    loading_ = {};
    if (justSaved_) return loaded.error;  // what was saved meanwhile is newer
    if (!folder_.empty()) {
        settings_ = loaded.settings;
        problems_ = loaded.problems;
    }
    return loaded.error;
}

std::string SettingsPage::Save(const UserSettings& settings)
{
    if (folder_.empty()) return kNoSettingsFolder;
    UserSettings saved{settings.variants, WithLfBreaks(settings.words), WithLfBreaks(settings.allowed),
                       kEncodingOptions[EncodingIndex(settings.encoding)].value};
    const std::string options = std::string(kVariantsKey) + (saved.variants ? "1" : "0") + "\n" + kEncodingKey +
                                saved.encoding + "\n";
    for (const auto& [name, text] : {std::pair<const char*, const std::string*>{kWordsFile, &saved.words},
                                     {kAllowedFile, &saved.allowed},
                                     {kOptionsFile, &options}}) {
        const std::string error = ReplaceFileAtomically(SettingsPath(folder_, name), *text);
        if (!error.empty()) return error;
    }
    problems_ = ProblemsOf(saved);
    settings_ = std::make_shared<const UserSettings>(std::move(saved));
    justSaved_ = true;
    return {};
}

std::vector<std::string> SettingsPage::Problems() const
{
    std::vector<std::string> out;
    for (const LineProblem& p : problems_) out.push_back(p.text);
    return out;
}

std::string SettingsPage::Summary() const
{
    std::string text = (justSaved_ ? kSaved : kSettingsAt) + folder_;
    if (Loading()) text = kSettingsLoading;
    if (problems_.empty()) return text;
    text += '\n';
    text += kListProblems;
    for (const LineProblem& p : problems_) text += "\n" + p.text;
    return text;
}

namespace {

CheckSetup MakeSetup(const UserSettings& settings, std::vector<std::string> entries, std::string codePage)
{
    ListSetup lists(std::move(entries));
    lists.AddWords(settings.words, kWordsFile);
    lists.AddAllowed(settings.allowed, kAllowedFile);
    CheckSetup setup = lists.Setup(std::move(codePage));
    setup.variants = settings.variants;
    if (settings.encoding == kAutoEncoding) {
        setup.encoding = EncodingChoice::kDetect;
    } else if (settings.encoding == kSystemEncoding) {
        setup.encoding = EncodingChoice::kGiven;
    } else {
        setup.encoding = EncodingChoice::kGiven;
        setup.codePage = settings.encoding;
    }
    return setup;
}

}  // namespace

CheckSetup SettingsPage::Setup(std::vector<std::string> entries, std::string codePage) const
{
    return MakeSetup(*settings_, std::move(entries), std::move(codePage));
}

std::function<CheckSetup()> SettingsPage::SetupLater(std::vector<std::string> entries, std::string codePage) const
{
    // The settings as they stand now: a save after the click does not
    // change the check it started.
    if (loading_.valid() && !justSaved_) {
        return [loading = loading_, entries = std::move(entries), codePage = std::move(codePage)]() mutable {
            return MakeSetup(*loading.get().settings, std::move(entries), std::move(codePage));
        };
    }
    return [settings = settings_, entries = std::move(entries), codePage = std::move(codePage)]() mutable {
        return MakeSetup(*settings, std::move(entries), std::move(codePage));
    };
}

std::string SettingsPage::ImportList(const std::string& path, std::string& text, std::string* warning)
{
    try {
        DecodeReport report;
        text = WithLfBreaks(ReadListFile(path, {}, &report));
        // UTF-8 keeps its bytes as they are, bad ones too: count them here.
        std::uint64_t undecodable = report.undecodableBytes;
        if (undecodable == 0) undecodable = IllFormedBytes(text);
        if (warning != nullptr) {
            warning->clear();
            if (undecodable != 0) *warning = ImportUndecodedText(undecodable, report.encoding);
        }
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
