// The 设置 page's behaviour, shared by both windows, driven through a view
// that only records what it is told.
#include "SettingsPresenter.h"
#include "TestSupport.h"
#include "UserLists.h"
#include "UserSettings.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <atomic>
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
                  "variants=1\nencoding=GBK\nsupplement=1\nlongest=0\nplatforms=\nimages=0\n");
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

// The settings page words a list's bad lines in Chinese, as the rest of the
// window, whatever the locale, each named by its box.
TEST(SettingsPage, BadLinesAreWordedInChinese)
{
    verbalint::test::TempDir folder;
    verbalint::window::SettingsPage page(folder.path());
    const std::string longWord(verbalint::kMaxListWordChars + 1, 'x');
    const std::string words =
        "天花板\n=平台禁用词\n" + longWord + "=x\n第一=严禁使用极限用语\n第一=平台禁用词\n自有=x\n自有=x\n";
    ASSERT_EQ(page.Save({false, words, "第一次\n" + longWord + "\n"}), "");
    EXPECT_EQ(page.Problems(), (std::vector<std::string>{
                                   "自有词语 第 1 行：缺少“=”：每行写作 词=类别",
                                   "自有词语 第 2 行：“=”前面的词是空的",
                                   "自有词语 第 3 行：词长 65 个字符，最多只能 64 个",
                                   "放行短语 第 2 行：短语长 65 个字符，最多只能 64 个",
                                   "自有词语 第 4 行：“第一=严禁使用极限用语”已在内置词表中，不再重复添加",
                                   "自有词语 第 5 行：词“第一”在内置词表中也有：“第一=严禁使用极限用语”",
                                   "自有词语 第 7 行：“自有=x”已在自有词语中，不再重复添加",
                               }));
}

// The encoding chosen on the settings page is saved with the other settings
// and decides how the check decodes its file.
TEST(SettingsPage, TheEncodingIsSavedAndTakenIntoTheCheck)
{
    using verbalint::EncodingChoice;
    struct Case {
        const char* saved;  // in settings.ini
        const char* value;  // as read again
        EncodingChoice choice;
        const char* codePage;
    };
    const Case cases[] = {
        {"auto", "auto", EncodingChoice::kDetect, "CP936"},
        {"system", "system", EncodingChoice::kGiven, "CP936"},
        {"GBK", "GBK", EncodingChoice::kGiven, "GBK"},
        {"UTF-16LE", "UTF-16LE", EncodingChoice::kGiven, "UTF-16LE"},
        {"Big5", "Big5", EncodingChoice::kGiven, "Big5"},
        {"KOI8-R", "auto", EncodingChoice::kDetect, "CP936"},  // not offered: 自动
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        verbalint::test::TempDir folder;
        verbalint::test::WriteFile(folder / "settings.ini", std::string("variants=0\nencoding=") + c.saved + "\n");
        verbalint::window::SettingsPage page(folder.path());
        ASSERT_EQ(page.Load(), "");
        EXPECT_EQ(page.settings().encoding, c.value);
        const verbalint::CheckSetup setup = page.Setup(verbalint::BuiltInEntries(), "CP936");
        EXPECT_EQ(setup.encoding, c.choice);
        EXPECT_EQ(setup.codePage, c.codePage);
        // What the check's thread makes later is the same.
        const verbalint::CheckSetup later = page.SetupLater(verbalint::BuiltInEntries(), "CP936")();
        EXPECT_EQ(later.encoding, c.choice);
        EXPECT_EQ(later.codePage, c.codePage);
    }
    // A page that never saw settings.ini checks as 自动.
    verbalint::test::TempDir empty;
    verbalint::window::SettingsPage page(empty.path());
    ASSERT_EQ(page.Load(), "");
    EXPECT_EQ(page.Setup({}, "UTF-8").encoding, EncodingChoice::kDetect);
}

// With a hook set, the page looks at a save's lists in the background and
// takes only the latest save's bad lines, however the threads end.
TEST(SettingsPage, ASavesBadLinesAreFoundInTheBackgroundLatestFirst)
{
    verbalint::test::TempDir folder;
    verbalint::window::SettingsPage page(folder.path());
    std::atomic<int> ready{0};
    page.OnReady([&] { ++ready; });
    ASSERT_EQ(page.Save({false, "坏行\n", ""}), "");
    ASSERT_EQ(page.Save({false, "天花板=平台禁用词\n=空\n", ""}), "");
    EXPECT_TRUE(page.FindingProblems());
    EXPECT_TRUE(page.Problems().empty());  // none shown before they are found
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!page.TakeProblems() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(page.FindingProblems());
    EXPECT_EQ(page.Problems(), (std::vector<std::string>{"自有词语 第 2 行：“=”前面的词是空的"}));
    EXPECT_GE(ready.load(), 1);
    EXPECT_TRUE(verbalint::window::SettingsPage::WaitForAll(std::chrono::seconds(20)));
}

// The switches of the lists besides the built-in one, and of overlaps, go
// into settings.ini and back; a platform without a list is dropped.
TEST(SettingsPage, TheListSwitchesAreSavedAndReadAgain)
{
    using verbalint::window::SwitchBox;
    const std::vector<SwitchBox>& boxes = verbalint::window::SwitchBoxes();
    ASSERT_EQ(boxes.size(), 3 + verbalint::PlatformLists().size());
    EXPECT_EQ(boxes[0].caption, "也查补充词表");
    EXPECT_EQ(boxes[1].caption, "重叠的词只报最长的");
    EXPECT_EQ(boxes[2].caption, "也查小红书站外导流");
    EXPECT_EQ(boxes[2].platform, "xiaohongshu");
    EXPECT_EQ(boxes.back().caption, "也查图片中的文字");
    EXPECT_EQ(boxes.back().kind, SwitchBox::Images);
    for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_GT(boxes[i].left, boxes[i - 1].left + boxes[i - 1].width);
    EXPECT_LE(boxes.back().left + boxes.back().width, 592);

    verbalint::test::TempDir folder;
    verbalint::window::SettingsPage page(folder.path());
    ASSERT_EQ(page.Load(), "");
    for (const SwitchBox& box : boxes) EXPECT_FALSE(SwitchOn(page.settings(), box)) << box.name;
    verbalint::window::UserSettings chosen;
    for (const SwitchBox& box : boxes) SetSwitch(chosen, box, true);
    chosen.platforms.push_back("douyin");
    ASSERT_EQ(page.Save(chosen), "");
    EXPECT_EQ(verbalint::test::ReadFile(folder / "settings.ini"),
              "variants=0\nencoding=auto\nsupplement=1\nlongest=1\nplatforms=xiaohongshu\nimages=1\n");
    verbalint::window::SettingsPage again(folder.path());
    ASSERT_EQ(again.Load(), "");
    for (const SwitchBox& box : boxes) EXPECT_TRUE(SwitchOn(again.settings(), box)) << box.name;
    EXPECT_TRUE(again.Setup(verbalint::BuiltInEntries(), "UTF-8").longest);
    EXPECT_TRUE(again.Setup(verbalint::BuiltInEntries(), "UTF-8").documentPictures);

    // Written by hand: blanks, an unknown id and a repeat are forgiven.
    verbalint::test::WriteFile(folder / "settings.ini", "supplement=1\nplatforms= douyin , xiaohongshu,xiaohongshu\n");
    ASSERT_EQ(again.Load(), "");
    EXPECT_TRUE(again.settings().supplement);
    EXPECT_FALSE(again.settings().longest);
    EXPECT_EQ(again.settings().platforms, std::vector<std::string>{"xiaohongshu"});
}

// The own words go out as a list is written back: risk and suggestion kept,
// comments and wrong lines left where they are.
TEST(SettingsPage, ExportedWordsKeepTheirRiskAndSuggestion)
{
    EXPECT_EQ(verbalint::window::SettingsPage::WordsForExport("# 客户的词\n"
                                                              " 天花板 = 平台禁用词 = 高 = 改为“很好” \n"
                                                              "爆款==中\n"
                                                              "坏行\n"
                                                              "\n"
                                                              "遥遥领先=客户禁用词"),
              "# 客户的词\n天花板=平台禁用词=高=改为“很好”\n爆款==中\n坏行\n\n遥遥领先=客户禁用词\n");
    verbalint::test::TempDir dir;
    ASSERT_EQ(verbalint::window::SettingsPage::ExportWords(dir / "out.txt", "神器=夸大=严重=删去\r\n"), "");
    EXPECT_EQ(verbalint::test::ReadFile(dir / "out.txt"), "神器=夸大=严重=删去\n");
}

}  // namespace
