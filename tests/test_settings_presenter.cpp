// The 设置 page's behaviour, shared by both windows, driven through a view
// that only records what it is told.
#include "SettingsPresenter.h"
#include "TestSupport.h"
#include "UserSettings.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using verbalint::window::ListBox;
using verbalint::window::PageChoices;
using verbalint::window::SettingsPresenter;

class FakeView : public verbalint::window::SettingsView {
public:
    std::string ListText(ListBox box) const override { return lists.at(box); }
    void SetListText(ListBox box, const std::string& text) override { lists[box] = text; }
    PageChoices Choices() const override { return choices; }
    void ShowChoices(const PageChoices& shown) override { choices = shown; }
    void ShowSummary(const std::string& text) override { summary = text; }
    void MarkBadLines(ListBox box, const std::vector<std::uint64_t>& lines) override { marked[box] = lines; }
    void EnablePage(bool on) override { enabled = on; }
    std::string AskListPath(bool save) override
    {
        asked.push_back(save);
        return answer;
    }

    std::map<ListBox, std::string> lists{{ListBox::Words, ""}, {ListBox::Allowed, ""}};
    PageChoices choices{false, 0, std::vector<bool>(verbalint::window::SwitchBoxes().size(), false)};
    std::string summary;
    std::map<ListBox, std::vector<std::uint64_t>> marked;
    bool enabled = true;
    std::vector<bool> asked;  // save or not, per dialog
    std::string answer;       // the dialog's path; empty: cancelled
};

class SettingsPresenterTest : public ::testing::Test {
protected:
    // Starts a presenter over folder_ and waits until what was saved is in
    // the page.
    void StartAndWait(FakeView& view, SettingsPresenter& presenter)
    {
        presenter.Start();
        EXPECT_FALSE(view.enabled);
        WaitReady(presenter);
        EXPECT_TRUE(view.enabled);
    }
    static void WaitReady(SettingsPresenter& presenter)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!presenter.Ready()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string Folder() const { return dir_ / "settings"; }

    verbalint::test::TempDir dir_;
};

// What the page shows is saved, read again by the next page and shown there,
// and a check set up from it uses the built-in list with the page's lists.
TEST_F(SettingsPresenterTest, SavedSettingsAreShownAgainAndUsedByTheCheck)
{
    {
        FakeView view;
        SettingsPresenter presenter(view, Folder());
        StartAndWait(view, presenter);
        EXPECT_EQ(view.summary, "设置保存在 " + Folder());
        view.lists[ListBox::Words] = "天花板=平台禁用词\r\n";
        view.lists[ListBox::Allowed] = "第一次";
        view.choices.variants = true;
        view.choices.encoding = 3;  // GBK
        view.choices.switches.front() = true;
        presenter.Save();
        EXPECT_EQ(view.summary, "已保存到 " + Folder());
        EXPECT_EQ(verbalint::test::ReadFile(Folder() + "/words.txt"), "天花板=平台禁用词\n");
        EXPECT_EQ(verbalint::test::ReadFile(Folder() + "/settings.ini"),
                  "variants=1\nencoding=GBK\nsupplement=1\nlongest=0\nplatforms=\n");
        const verbalint::CheckSetup setup = presenter.SetupLater("UTF-8")();
        EXPECT_TRUE(setup.variants);
        EXPECT_EQ(setup.codePage, "GBK");
        EXPECT_GT(setup.entries.size(), verbalint::BuiltInEntries().size());
    }
    FakeView view;
    view.choices = {};
    SettingsPresenter presenter(view, Folder());
    StartAndWait(view, presenter);
    EXPECT_EQ(view.lists[ListBox::Words], "天花板=平台禁用词\n");
    EXPECT_EQ(view.lists[ListBox::Allowed], "第一次\n");
    EXPECT_TRUE(view.choices.variants);
    EXPECT_EQ(view.choices.encoding, 3u);
    ASSERT_EQ(view.choices.switches.size(), verbalint::window::SwitchBoxes().size());
    EXPECT_TRUE(view.choices.switches.front());
    EXPECT_FALSE(view.choices.switches.back());
}

// Bad lines are named under the lists and marked in their boxes; a later
// good save clears the marks.
TEST_F(SettingsPresenterTest, BadLinesAreNamedAndMarked)
{
    FakeView view;
    SettingsPresenter presenter(view, Folder());
    StartAndWait(view, presenter);
    view.lists[ListBox::Words] = "天花板=平台禁用词\n坏行\n=空\n";
    view.lists[ListBox::Allowed] = "第一次\n" + std::string(70, 'x');
    presenter.Save();
    EXPECT_EQ(view.summary.rfind("已保存到 " + Folder() + "\n以下各行有误", 0), 0u) << view.summary;
    EXPECT_NE(view.summary.find("\n自有词语 第 2 行：缺少“=”"), std::string::npos) << view.summary;
    EXPECT_NE(view.summary.find("\n放行短语 第 2 行：短语长 70 个字符"), std::string::npos) << view.summary;
    EXPECT_EQ(view.marked[ListBox::Words], (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(view.marked[ListBox::Allowed], (std::vector<std::uint64_t>{2}));

    view.lists[ListBox::Words] = "天花板=平台禁用词\n";
    view.lists[ListBox::Allowed] = "";
    presenter.Save();
    EXPECT_EQ(view.summary, "已保存到 " + Folder());
    EXPECT_TRUE(view.marked[ListBox::Words].empty());
    EXPECT_TRUE(view.marked[ListBox::Allowed].empty());
}

// With a post hook, a save's bad lines are found in the background and shown
// when the window calls Ready() after the post.
TEST_F(SettingsPresenterTest, ASavesBadLinesArriveAfterThePost)
{
    FakeView view;
    std::atomic<int> posts{0};
    SettingsPresenter presenter(view, Folder(), [&] { ++posts; });
    StartAndWait(view, presenter);
    view.lists[ListBox::Words] = "坏行\n";
    presenter.Save();
    EXPECT_EQ(view.summary, "已保存到 " + Folder());
    WaitReady(presenter);
    EXPECT_GE(posts.load(), 2);  // the load, then the save
    EXPECT_NE(view.summary.find("自有词语 第 1 行：缺少“=”"), std::string::npos) << view.summary;
    EXPECT_EQ(view.marked[ListBox::Words], std::vector<std::uint64_t>{1});
    EXPECT_TRUE(verbalint::window::SettingsPage::WaitForAll(std::chrono::seconds(20)));
}

// Importing: a list in UTF-8 with a mark, or in GBK, is taken and saved; one
// with bytes that decode in no encoding is shown with a warning and left
// unsaved; one that cannot be read says why and changes nothing.
TEST_F(SettingsPresenterTest, ImportTakesAListOrSaysWhyNot)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;     // in the box afterwards; empty: the readable part around the bad byte
        bool saved;            // written over words.txt
        const char* summary;   // how the text under the lists starts
    };
    const Case cases[] = {
        {"bom.txt", "\xEF\xBB\xBF遥遥领先=客户禁用词\r\n", "遥遥领先=客户禁用词\n", true, "已保存到 "},
        {"gbk.txt", verbalint::test::ToGbk("遥遥领先=客户禁用词\n"), "遥遥领先=客户禁用词\n", true, "已保存到 "},
        {"bad.txt", "遥遥领先=客户\xff禁用词\n", "", false, "导入的文件有 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeView view;
        SettingsPresenter presenter(view, Folder());
        StartAndWait(view, presenter);
        view.lists[ListBox::Words] = "旧词=旧类\n";
        presenter.Save();
        const std::string path = (dir_ / c.name);
        verbalint::test::WriteFile(path, c.bytes);
        view.answer = path;
        presenter.Import(ListBox::Words);
        EXPECT_EQ(view.asked, std::vector<bool>{false});
        const std::string& shown = view.lists[ListBox::Words];
        if (c.shown.empty()) {
            EXPECT_EQ(shown.rfind("遥遥领先=客户", 0), 0u) << shown;
            EXPECT_TRUE(shown.ends_with("禁用词\n")) << shown;
        } else {
            EXPECT_EQ(shown, c.shown);
        }
        EXPECT_EQ(verbalint::test::ReadFile(Folder() + "/words.txt"), c.saved ? c.shown : "旧词=旧类\n");
        EXPECT_EQ(view.summary.rfind(c.summary, 0), 0u) << view.summary;
    }
    FakeView view;
    SettingsPresenter presenter(view, Folder());
    StartAndWait(view, presenter);
    const std::string before = view.lists[ListBox::Allowed];
    presenter.ImportFrom(ListBox::Allowed, (dir_ / "missing.txt"));
    EXPECT_EQ(view.lists[ListBox::Allowed], before);
    EXPECT_FALSE(view.summary.empty());
    EXPECT_EQ(view.summary.find("已保存到"), std::string::npos) << view.summary;
    // A cancelled dialog does nothing.
    view.answer.clear();
    view.summary.clear();
    presenter.Import(ListBox::Allowed);
    EXPECT_TRUE(view.summary.empty());
}

// Exporting writes the box's text: own words as a list is written back, the
// phrases as they stand; a failure says so.
TEST_F(SettingsPresenterTest, ExportWritesTheBoxOrSaysWhyNot)
{
    FakeView view;
    SettingsPresenter presenter(view, Folder());
    StartAndWait(view, presenter);
    view.lists[ListBox::Words] = " 神器 = 夸大 = 严重 = 删去\r\n坏行\r\n";
    view.lists[ListBox::Allowed] = "第一次\r\n";
    view.answer = (dir_ / "words-out.txt");
    presenter.Export(ListBox::Words);
    EXPECT_EQ(view.asked, std::vector<bool>{true});
    EXPECT_EQ(verbalint::test::ReadFile(view.answer), "神器=夸大=严重=删去\n坏行\n");
    presenter.ExportTo(ListBox::Allowed, (dir_ / "phrases.txt"));
    EXPECT_EQ(verbalint::test::ReadFile(dir_ / "phrases.txt"), "第一次\n");

    std::filesystem::create_directories(dir_ / "in-the-way/child");
    presenter.ExportTo(ListBox::Allowed, (dir_ / "in-the-way"));
    EXPECT_EQ(view.summary.rfind("保存失败：", 0), 0u) << view.summary;
}

// A save that cannot write says so, and not that it saved.
TEST_F(SettingsPresenterTest, AFailedSaveSaysSo)
{
    FakeView view;
    SettingsPresenter presenter(view, Folder());
    StartAndWait(view, presenter);
    std::filesystem::create_directories(Folder() + "/words.txt/in-the-way");
    view.lists[ListBox::Words] = "天花板=平台禁用词\n";
    presenter.Save();
    EXPECT_EQ(view.summary.rfind("保存失败：", 0), 0u) << view.summary;
    EXPECT_FALSE(presenter.Page().settings().words == "天花板=平台禁用词\n");
}

}  // namespace
