#include "SettingsPresenter.h"

#include "WindowTexts.h"
#include "WordList.h"

#include <iterator>
#include <utility>

namespace verbalint::window {

SettingsPresenter::SettingsPresenter(SettingsView& view, std::string folder, std::function<void()> post)
    : view_(view), post_(std::move(post)), page_(std::make_unique<SettingsPage>(std::move(folder)))
{
}

void SettingsPresenter::Start()
{
    // The saved lists are read, and after a save looked at, on threads of
    // the page's own, so that the window shows at once and goes on however
    // long they are; checks started meanwhile wait for them on their own
    // threads. The page calls nothing once it has gone.
    view_.EnablePage(false);
    if (post_) page_->OnReady(post_);
    page_->LoadInBackground();
    view_.ShowSummary(page_->Summary());
}

bool SettingsPresenter::Ready()
{
    std::string problem;
    if (page_->TakeLoaded(problem)) {
        ShowSettings();
        ShowSummary(problem);
        view_.EnablePage(true);
        view_.SettingsChanged();
        return true;
    }
    if (page_->TakeProblems()) {
        ShowSummary();
        return true;
    }
    return false;
}

void SettingsPresenter::ShowSettings()
{
    const UserSettings& s = page_->settings();
    PageChoices choices;
    choices.variants = s.variants;
    choices.encoding = EncodingIndex(s.encoding);
    for (const SwitchBox& box : SwitchBoxes()) choices.switches.push_back(SwitchOn(s, box));
    view_.ShowChoices(choices);
    view_.SetListText(ListBox::Words, s.words);
    view_.SetListText(ListBox::Allowed, s.allowed);
}

void SettingsPresenter::ShowSummary(const std::string& note)
{
    std::string text = page_->Summary();
    if (!note.empty()) text = note + "\n" + text;
    view_.ShowSummary(text);
    for (const ListBox box : {ListBox::Words, ListBox::Allowed}) {
        std::vector<std::uint64_t> lines;
        for (const LineProblem& p : page_->LineProblems()) {
            if (p.box == box) lines.push_back(p.line);
        }
        view_.MarkBadLines(box, lines);
    }
}

void SettingsPresenter::Save()
{
    const PageChoices choices = view_.Choices();
    UserSettings chosen;
    chosen.variants = choices.variants;
    chosen.words = view_.ListText(ListBox::Words);
    chosen.allowed = view_.ListText(ListBox::Allowed);
    chosen.encoding = kEncodingOptions[choices.encoding < std::size(kEncodingOptions) ? choices.encoding : 0].value;
    const std::vector<SwitchBox>& boxes = SwitchBoxes();
    for (std::size_t i = 0; i < boxes.size() && i < choices.switches.size(); ++i) {
        SetSwitch(chosen, boxes[i], choices.switches[i]);
    }
    const std::string error = page_->Save(chosen);
    if (error.empty()) {
        ShowSummary();
        view_.SettingsChanged();
    } else {
        view_.ShowSummary(kSaveFailed + error);
    }
}

void SettingsPresenter::Import(ListBox box)
{
    if (const std::string path = view_.AskListPath(false); !path.empty()) ImportFrom(box, path);
}

void SettingsPresenter::Export(ListBox box)
{
    if (const std::string path = view_.AskListPath(true); !path.empty()) ExportTo(box, path);
}

void SettingsPresenter::ImportFrom(ListBox box, const std::string& path)
{
    std::string text;
    std::string warning;
    const std::string error = SettingsPage::ImportList(path, text, &warning);
    if (!error.empty()) {
        view_.ShowSummary(error);
        return;
    }
    view_.SetListText(box, text);
    // A file in another encoding is shown, but not saved over the list
    // that checks use until the user has looked at it.
    if (!warning.empty()) {
        ShowSummary(warning);
        return;
    }
    Save();
}

void SettingsPresenter::ExportTo(ListBox box, const std::string& path)
{
    // Own words go out as a list is written back, risk and suggestion kept.
    const std::string text = view_.ListText(box);
    const std::string error =
        box == ListBox::Words ? SettingsPage::ExportWords(path, text) : SettingsPage::ExportList(path, text);
    if (!error.empty()) view_.ShowSummary(kSaveFailed + error);
}

std::function<CheckSetup()> SettingsPresenter::SetupLater(std::string codePage) const
{
    return page_->SetupLater(BuiltInEntries(), std::move(codePage));
}

}  // namespace verbalint::window
