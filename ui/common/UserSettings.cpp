#include "UserSettings.h"

#include "ScanError.h"
#include "SettingsFiles.h"
#include "WindowTexts.h"
#include "WordList.h"

#include "Knowledge.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <system_error>
#include <thread>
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
constexpr char kSupplementKey[] = "supplement=";
constexpr char kLongestKey[] = "longest=";
constexpr char kPlatformsKey[] = "platforms=";
constexpr char kImagesKey[] = "images=";

// The value after key when line starts with it.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key)
{
    if (line.substr(0, key.size()) != key) return std::nullopt;
    return line.substr(key.size());
}

// The platform ids of a "platforms=" value that have a list, each once, in
// the order PlatformLists() gives them, so that a save reads back the same.
std::vector<std::string> KnownPlatforms(const std::vector<std::string>& ids)
{
    std::vector<std::string> out;
    for (const PlatformList& list : PlatformLists()) {
        if (std::find(ids.begin(), ids.end(), list.id) != ids.end()) out.emplace_back(list.id);
    }
    return out;
}


// The lines of the lists that are wrong or repeat, each named by its box;
// a problem that names another list (an entry repeated from it) names that
// by its box too.
std::vector<LineProblem> ProblemsOf(const UserSettings& settings)
{
    ListSetup lists(BuiltInEntries());
    AddSwitchedLists(settings, lists);
    lists.AddWords(settings.words, kWordsFile);
    lists.AddAllowed(settings.allowed, kAllowedFile);
    std::vector<LineProblem> out;
    for (const auto* problems : {&lists.errors(), &lists.warnings()}) {
        for (ListProblem p : *problems) {
            for (std::string& detail : p.details) {
                detail = ListShownName(detail);
            }
            const std::string text = OwnMessageText(OwnMessage::ListLine, Language::Chinese,
                                                    {ListShownName(p.list), std::to_string(p.line), p.What(Language::Chinese)});
            out.push_back({p.list == kAllowedFile ? ListBox::Allowed : ListBox::Words, p.line, text});
        }
    }
    return out;
}

// Threads of the pages still at work, across the process, so that the
// program can tell at exit whether one still is.
std::mutex gBackgroundMutex;
std::condition_variable gBackgroundChanged;
int gBackground = 0;

// Runs work on a thread of its own, counted while it runs. False when no
// thread could be made; work did not run then.
template <typename Work>
bool RunInBackground(Work work)
{
    {
        std::lock_guard<std::mutex> lock(gBackgroundMutex);
        ++gBackground;
    }
    const auto ended = [] {
        std::lock_guard<std::mutex> lock(gBackgroundMutex);
        --gBackground;
        gBackgroundChanged.notify_all();
    };
    try {
        std::thread([work = std::move(work), ended]() mutable {
            try {
                work();
            } catch (...) {
                // Out of memory taking the lists apart: nothing is handed
                // back, and the page keeps what it had.
            }
            ended();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        ended();
        return false;
    }
}

}  // namespace

bool SettingsPage::WaitForAll(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(gBackgroundMutex);
    return gBackgroundChanged.wait_for(lock, limit, [] { return gBackground == 0; });
}

std::string OptionsText(const UserSettings& settings)
{
    std::string platforms;
    for (const std::string& id : KnownPlatforms(settings.platforms)) platforms += (platforms.empty() ? "" : ",") + id;
    return std::string(kVariantsKey) + (settings.variants ? "1" : "0") + "\n" + kEncodingKey +
           kEncodingOptions[EncodingIndex(settings.encoding)].value + "\n" + kSupplementKey +
           (settings.supplement ? "1" : "0") + "\n" + kLongestKey + (settings.longest ? "1" : "0") + "\n" +
           kPlatformsKey + platforms + "\n" + kImagesKey + (settings.images ? "1" : "0") + "\n";
}

void ReadOptions(std::string_view text, UserSettings& settings)
{
    for (const std::string& line : SplitLines(text)) {
        if (const auto v = ValueOf(line, kVariantsKey)) settings.variants = *v == "1";
        // A value the page does not offer is 自动.
        if (const auto v = ValueOf(line, kEncodingKey)) settings.encoding = kEncodingOptions[EncodingIndex(*v)].value;
        if (const auto v = ValueOf(line, kSupplementKey)) settings.supplement = *v == "1";
        if (const auto v = ValueOf(line, kLongestKey)) settings.longest = *v == "1";
        if (const auto v = ValueOf(line, kImagesKey)) settings.images = *v == "1";
        if (const auto v = ValueOf(line, kPlatformsKey)) {
            std::vector<std::string> ids;
            std::size_t at = 0;
            while (at <= v->size()) {
                const std::size_t comma = std::min(v->find(',', at), v->size());
                ids.emplace_back(ListLineText(v->substr(at, comma - at)));
                at = comma + 1;
            }
            settings.platforms = KnownPlatforms(ids);
        }
    }
}

std::string ListShownName(std::string_view list)
{
    if (list == kWordsFile) return kWordsBox;
    if (list == kAllowedFile) return kAllowedBox;
    if (list == kSupplementListName) return kSupplementName;
    if (const PlatformList* platform = FindPlatformList(list)) return std::string(platform->name) + kPlatformListAfter;
    return std::string(list);
}

std::string PlatformCaption(std::string_view id)
{
    const PlatformList* list = FindPlatformList(id);
    if (list == nullptr) return std::string(id);
    // What its words are about says more than the platform's name alone.
    const std::string_view about =
        list->entries.empty() ? list->name : list->entries.front().category->name;
    return std::string(kAlsoCheck) + std::string(about);
}

const std::vector<SwitchBox>& SwitchBoxes()
{
    static const std::vector<SwitchBox> boxes = [] {
        std::vector<SwitchBox> out;
        int left = 16;
        const auto add = [&](SwitchBox::Kind kind, std::string platform, std::string caption) {
            SwitchBox box;
            box.kind = kind;
            box.platform = std::move(platform);
            box.name = "CheckBox" + std::to_string(out.size() + 2);
            // The check mark and its gap, then the caption's characters in
            // the page's 12-pixel font.
            std::size_t chars = 0;
            for (const char c : caption) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            box.caption = std::move(caption);
            box.left = left;
            box.width = 24 + 12 * static_cast<int>(chars);
            left += box.width + 16;
            out.push_back(std::move(box));
        };
        add(SwitchBox::Supplement, {}, kSupplementCaption);
        add(SwitchBox::Longest, {}, kLongestCaption);
        for (const PlatformList& list : PlatformLists()) {
            add(SwitchBox::Platform, std::string(list.id), PlatformCaption(list.id));
        }
        add(SwitchBox::Images, {}, kImagesCaption);
        return out;
    }();
    return boxes;
}

bool SwitchOn(const UserSettings& settings, const SwitchBox& box)
{
    switch (box.kind) {
    case SwitchBox::Supplement: return settings.supplement;
    case SwitchBox::Longest: return settings.longest;
    case SwitchBox::Images: return settings.images;
    case SwitchBox::Platform: break;
    }
    return std::find(settings.platforms.begin(), settings.platforms.end(), box.platform) != settings.platforms.end();
}

void SetSwitch(UserSettings& settings, const SwitchBox& box, bool on)
{
    switch (box.kind) {
    case SwitchBox::Supplement: settings.supplement = on; return;
    case SwitchBox::Longest: settings.longest = on; return;
    case SwitchBox::Images: settings.images = on; return;
    case SwitchBox::Platform: break;
    }
    std::erase(settings.platforms, box.platform);
    if (on) settings.platforms.push_back(box.platform);
    settings.platforms = KnownPlatforms(settings.platforms);
}

void AddSwitchedLists(const UserSettings& settings, ListSetup& lists)
{
    if (settings.supplement) lists.AddSupplement();
    for (const std::string& id : settings.platforms) {
        if (const PlatformList* list = FindPlatformList(id)) lists.AddPlatform(*list);
    }
}

std::size_t EncodingIndex(std::string_view value)
{
    for (std::size_t i = 0; i < std::size(kEncodingOptions); ++i) {
        if (value == kEncodingOptions[i].value) return i;
    }
    return 0;
}

struct SettingsPage::Shared {
    std::mutex mutex;
    std::function<void()> ready;         // emptied when the page goes
    std::uint64_t save = 0;              // the latest save's number
    std::uint64_t foundFor = 0;          // the save the problems below are of
    std::vector<LineProblem> found;

    void Ready()
    {
        // Under the lock, so that the page cannot go away meanwhile.
        if (ready) ready();
    }
};

SettingsPage::SettingsPage(std::string folder)
    : folder_(std::move(folder))
    , settings_(std::make_shared<UserSettings>())
    , shared_(std::make_shared<Shared>())
{
}

SettingsPage::~SettingsPage()
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->ready = nullptr;
}

void SettingsPage::OnReady(std::function<void()> ready)
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->ready = std::move(ready);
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
    ReadOptions(options, loaded);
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

void SettingsPage::LoadInBackground()
{
    // A thread of its own, never waited for: a window that closes while
    // long lists are read goes at once.
    auto promise = std::make_shared<std::promise<Loaded>>();
    loading_ = promise->get_future().share();
    const bool started = RunInBackground([promise, folder = folder_, shared = shared_] {
        try {
            promise->set_value(Read(folder));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->Ready();
    });
    if (!started) {
        // No thread to be had: read here, and still say so the usual way.
        try {
            promise->set_value(Read(folder_));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->Ready();
    }
}

bool SettingsPage::TakeLoaded(std::string& error)
{
    error.clear();
    if (!loading_.valid()) return false;
    if (loading_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    Loaded loaded;
    try {
        loaded = loading_.get();
    } catch (const std::exception& e) {
        loaded.error = e.what();
    }
    loading_ = {};
    error = loaded.error;
    // What was saved meanwhile is newer.
    if (!justSaved_ && !folder_.empty() && loaded.settings) {
        settings_ = loaded.settings;
        problems_ = loaded.problems;
    }
    return true;
}

bool SettingsPage::TakeProblems()
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!findingProblems_ || shared_->foundFor != shared_->save) return false;
    problems_ = std::move(shared_->found);
    shared_->found.clear();
    findingProblems_ = false;
    return true;
}

std::string SettingsPage::Save(const UserSettings& settings)
{
    if (folder_.empty()) return kNoSettingsFolder;
    UserSettings saved = settings;
    saved.words = WithLfBreaks(settings.words);
    saved.allowed = WithLfBreaks(settings.allowed);
    saved.encoding = kEncodingOptions[EncodingIndex(settings.encoding)].value;
    saved.platforms = KnownPlatforms(settings.platforms);
    const std::string options = OptionsText(saved);
    for (const auto& [name, text] : {std::pair<const char*, const std::string*>{kWordsFile, &saved.words},
                                     {kAllowedFile, &saved.allowed},
                                     {kOptionsFile, &options}}) {
        const std::string error = ReplaceFileAtomically(SettingsPath(folder_, name), *text);
        if (!error.empty()) return error;
    }
    settings_ = std::make_shared<const UserSettings>(std::move(saved));
    justSaved_ = true;
    problems_.clear();
    bool background = false;
    std::uint64_t save = 0;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        background = static_cast<bool>(shared_->ready);
        save = ++shared_->save;
    }
    if (!background) {
        problems_ = ProblemsOf(*settings_);
        return {};
    }
    // Taking long lists apart can take a while: the window goes on, and
    // the problems of the latest save are taken when found.
    findingProblems_ = true;
    const bool started = RunInBackground([settings = settings_, shared = shared_, save] {
        std::vector<LineProblem> found = ProblemsOf(*settings);
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (save != shared->save) return;  // a later save is being looked at
        shared->found = std::move(found);
        shared->foundFor = save;
        shared->Ready();
    });
    if (!started) {
        findingProblems_ = false;
        problems_ = ProblemsOf(*settings_);
    }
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
    AddSwitchedLists(settings, lists);
    lists.AddWords(settings.words, kWordsFile);
    lists.AddAllowed(settings.allowed, kAllowedFile);
    CheckSetup setup = lists.Setup(std::move(codePage));
    setup.variants = settings.variants;
    setup.longest = settings.longest;
    setup.documentPictures = settings.images;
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
        if (warning != nullptr) {
            warning->clear();
            if (report.undecodableBytes != 0) *warning = ImportUndecodedText(report.undecodableBytes, report.encoding);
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

std::string SettingsPage::WordsForExport(std::string_view text)
{
    std::string out;
    for (const std::string& line : SplitLines(text)) {
        // Each line on its own, so that one that is wrong, or repeats
        // another, is kept where it is rather than lost.
        CheckSetup setup;
        std::optional<CatalogueEntry> entry;
        if (!ListLineText(line).empty()) {
            ListSetup one(false);
            one.AddWords(line, kWordsFile);
            setup = one.Setup();
            if (one.errors().empty() && setup.entries.size() == 1) entry = (*setup.catalogue)[0];
        }
        if (!entry) {
            out += line;
            out += '\n';
            continue;
        }
        out += entry->text;
        const OwnEntryLine& parts = entry->own;
        if (parts.severity || !parts.suggestion.empty()) {
            // A category-less entry still needs its "=" for the parts after it.
            if (entry->word.size() == entry->text.size()) out += '=';
            out += '=';
            if (parts.severity) out += SeverityLabel(*parts.severity);
            if (!parts.suggestion.empty()) {
                out += '=';
                out += parts.suggestion;
            }
        }
        out += '\n';
    }
    return out;
}

std::string SettingsPage::ExportWords(const std::string& path, std::string_view text)
{
    return ReplaceFileAtomically(path, WordsForExport(text));
}

}  // namespace verbalint::window
