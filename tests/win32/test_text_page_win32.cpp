// The 文本检测 page of the Win32 window under wine: what typing marks in
// the RichEdit control and how, the mark's menu, and the text kept between
// runs. Each test has settings of its own under a scratch %APPDATA%.
#include "TextPage.h"
#include "Unit1.h"
#include "WinText.h"
#include "WindowPresenter.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using verbalint::win32::Narrow;
using verbalint::win32::Widen;
using verbalint::window::MarkColours;

// Binary mode keeps CR and LF as they are on disk, so tests can compare exact bytes. A file that
// cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that is closed at the end of the statement, so the bytes are in the
// file before the caller has the page open it.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Takes 0xRRGGBB and gives a COLORREF, which keeps red in the lowest byte: 0x112233 becomes
// 0x332211.
COLORREF Colour(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A run of marked characters as the editor holds them.
struct Drawn {
    // Counted in the editor's positions, which are UTF-16 units: a character beyond the BMP takes
    // two, a paragraph break one.
    LONG start;
    LONG length;
    COLORREF background;
    bool underlined;
    bool operator==(const Drawn&) const = default;
};

// googletest finds this by argument-dependent lookup when a comparison fails. The background is
// printed as a COLORREF, so its hex digits read blue, green, red; std::dec is put back because
// std::hex would stick to the stream.
void PrintTo(const Drawn& d, std::ostream* os)
{
    *os << "{" << d.start << ", " << d.length << ", " << std::hex << d.background << std::dec << ", "
        << d.underlined << "}";
}

// Gives each test a real window on an empty settings folder. Tests act through messages sent to
// the controls, then call Settled before they look at the result, since checking goes on after the
// message that caused it has returned.
class TextPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts over the whole process, so that together with the process id each test's folder
        // has its own name.
        static int made = 0;
        dir_ = fs::temp_directory_path() /
               fs::path(L"verbalint-文本-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made));
        // A process id can come round again, and settings left by an earlier run would otherwise
        // be loaded as this test's own.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const wchar_t* before = _wgetenv(L"APPDATA");
        // Copied before the variable is changed, as the pointer leads into the environment itself.
        // An unset variable is kept as an empty string, and _wputenv_s removes a variable given an
        // empty value, so TearDown leaves it unset again.
        savedAppData_ = before != nullptr ? before : L"";
        _wputenv_s(L"APPDATA", dir_.wstring().c_str());
        // Has to follow the change of APPDATA, because the window reads its settings from there as
        // it opens.
        Open();
    }
    void TearDown() override
    {
        // The window goes first: closing it can still write the text, which must land in the
        // scratch folder and not in the user's own settings.
        form_.reset();
        _wputenv_s(L"APPDATA", savedAppData_.c_str());
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // A new window, once its settings are read and its text checked.
    void Open()
    {
        // Assigning the new window alone would construct it before the old one is destroyed. The
        // old one must have written its text before the new one reads the same folder.
        form_.reset();
        form_ = std::make_unique<TForm1>(GetModuleHandleW(nullptr));
        form_->Show(SW_SHOWNOACTIVATE);
        // TCM_SETCURSEL moves the tab without sending TCN_SELCHANGE, so the notification that a
        // user's click would cause is sent by hand. Index 3 is the fourth page.
        SendMessageW(form_->PageControl1, TCM_SETCURSEL, 3, 0);
        NMHDR change{form_->PageControl1, static_cast<UINT_PTR>(TForm1::kPageControl1), TCN_SELCHANGE};
        SendMessageW(form_->Form1, WM_NOTIFY, TForm1::kPageControl1, reinterpret_cast<LPARAM>(&change));
        ASSERT_TRUE(Settled());
    }

    TextPage& Page() { return *form_->TextPage1; }
    HWND Edit() { return Page().Memo5; }

    // Runs the window's messages until nothing waits to be checked.
    bool Settled(const std::function<bool()>& also = [] { return true; })
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        MSG msg;
        for (;;) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // A message that PreTranslate has taken must not be dispatched a second time.
                if (form_->PreTranslate(msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // The state is judged once the queue is empty. An empty list of pending paragraphs is
            // not enough by itself: the settings may still be loading, or a paste may have more
            // lines to bring in.
            if (!form_->Settings().Loading() && !form_->Settings().FindingProblems() && Page().Model().HasSetup() &&
                !Page().Pasting() && Page().Model().PendingCount() == 0 && also()) {
                return true;
            }
            // Looked at after the state, so a window that settles just at the deadline still
            // counts as settled.
            if (std::chrono::steady_clock::now() > deadline) return false;
            Sleep(1);
        }
    }

    // Typed at the caret, a character at a time as the keyboard does.
    void Type(const std::string& utf8)
    {
        // One message for each UTF-16 unit, so a character beyond the BMP arrives as two
        // surrogates: 𠀀首选 takes four messages. The last argument is the repeat count.
        for (wchar_t c : Widen(utf8)) SendMessageW(Edit(), WM_CHAR, c, 1);
        ASSERT_TRUE(Settled());
    }

    void Clear()
    {
        // From 0 to -1 selects the whole text, which a single backspace then deletes.
        SendMessageW(Edit(), EM_SETSEL, 0, -1);
        SendMessageW(Edit(), WM_CHAR, VK_BACK, 1);
        ASSERT_TRUE(Settled());
    }

    std::string Text() { return Narrow(Page().EditorText()); }

    // The runs of characters with a background of their own.
    std::vector<Drawn> DrawnIn()
    {
        std::vector<Drawn> out;
        // The format can be asked only of a selection, so the loop moves the selection over every
        // character. The one found here is put back at the end, as tests go on typing at the
        // caret.
        CHARRANGE kept{};
        SendMessageW(Edit(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
        const auto length = static_cast<LONG>(Page().EditorText().size());
        for (LONG i = 0; i < length; ++i) {
            SendMessageW(Edit(), EM_SETSEL, i, i + 1);
            CHARFORMAT2W f{};
            f.cbSize = sizeof f;
            SendMessageW(Edit(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
            // An automatic background means that the character carries no mark.
            if ((f.dwEffects & CFE_AUTOBACKCOLOR) != 0) continue;
            const bool underlined = (f.dwEffects & CFE_UNDERLINE) != 0;
            // A neighbour with the same look lengthens the last run, so a run is not the same as a
            // finding: 頂級工藝 gives the single run {0, 4} although the counts say 高 2.
            if (!out.empty() && out.back().start + out.back().length == i && out.back().background == f.crBackColor &&
                out.back().underlined == underlined) {
                ++out.back().length;
            } else {
                out.push_back({i, 1, f.crBackColor, underlined});
            }
        }
        SendMessageW(Edit(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&kept));
        return out;
    }

    // Chooses the menu item of the mark at cp whose caption starts so.
    void Choose(LONG cp, const std::string& caption)
    {
        for (const TextPage::MenuItem& item : Page().MenuAt(cp)) {
            // The match is on the start of the caption, so a test can leave out what follows it.
            // The first match is taken and the loop left.
            if (Narrow(item.caption).rfind(caption, 0) == 0) {
                Page().Choose(cp, item);
                ASSERT_TRUE(Settled());
                return;
            }
        }
        FAIL() << "no item " << caption << " at " << cp;
    }

    void SaveAllowed(const std::string& text)
    {
        SetWindowTextW(form_->Memo4, Widen(text).c_str());
        // Calls the button's handler directly, so it has run by the time the wait begins.
        form_->Button7Click();
        ASSERT_TRUE(Settled());
    }

    fs::path dir_;
    std::wstring savedAppData_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(TextPageTest, ItIsTheFourthPage)
{
    EXPECT_EQ(SendMessageW(form_->PageControl1, TCM_GETITEMCOUNT, 0, 0), 4);
    wchar_t caption[32] = {};
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = caption;
    tab.cchTextMax = 32;
    SendMessageW(form_->PageControl1, TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(Narrow(caption), "文本检测");
    EXPECT_TRUE(IsWindowVisible(Edit()));
    EXPECT_FALSE(IsWindowVisible(form_->Memo1));
    EXPECT_EQ(Narrow(Page().CountsText()), "未发现需要注意的词语");
}

TEST_F(TextPageTest, TypingAWordMarksItsCharactersInItsSeveritysColour)
{
    const COLORREF high = Colour(MarkColours::kHigh);
    const struct {
        bool variants;
        std::string typed;
        std::vector<Drawn> expected;
    } table[] = {
        {false, "这是最好的", {{2, 2, high, false}}},
        // A character beyond the BMP counts two units before the word.
        {false, "𠀀首选", {{2, 2, high, false}}},
        {false, "頂級工藝", {}},
        {true, "頂級工藝", {{0, 4, high, true}}},
        // Likely allowed: muted.
        {false, "第一次使用请先充电", {{0, 2, Colour(MarkColours::kHintedMark), false}}},
    };
    for (const auto& row : table) {
        // BM_CLICK toggles, so the box is clicked only when its state differs from the row's.
        // Starting unchecked, it is clicked for the fourth row and again for the fifth.
        if ((SendMessageW(form_->CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED) != row.variants) {
            SendMessageW(form_->CheckBox1, BM_CLICK, 0, 0);
            ASSERT_TRUE(Settled());
        }
        Clear();
        Type(row.typed);
        EXPECT_EQ(Text(), row.typed);
        EXPECT_EQ(DrawnIn(), row.expected) << row.typed;
    }
    // The mark at the caret is described under the editor, all of it in
    // the strip's tip, and counted.
    SendMessageW(form_->CheckBox1, BM_CLICK, 0, 0);
    ASSERT_TRUE(Settled());
    Clear();
    Type("頂級工藝");
    // An empty selection at 1 puts the caret inside the mark, between its first two characters.
    SendMessageW(Edit(), EM_SETSEL, 1, 1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Narrow(Page().StripText()).rfind("【顶级", 0), 0u) << Narrow(Page().StripText());
    EXPECT_NE(Narrow(Page().StripTip()).find("依据："), std::string::npos) << Narrow(Page().StripTip());
    EXPECT_NE(Narrow(Page().CountsText()).find("高 2"), std::string::npos) << Narrow(Page().CountsText());
    // Typing on after a mark leaves the new characters plain.
    SendMessageW(Edit(), EM_SETSEL, 4, 4);
    Type("的");
    // The run still has four characters: 的, typed at position 4, has not taken on the look of the
    // character before it.
    EXPECT_EQ(DrawnIn(), (std::vector<Drawn>{{0, 4, high, true}}));
    SendMessageW(Edit(), EM_SETSEL, 5, 5);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Page().StripText(), L"");
}

TEST_F(TextPageTest, TheMouseOnAMarkDescribesIt)
{
    Type("本店好物首选");
    // With the caret away from the mark the strip is empty, so what it shows later can come only
    // from the mouse.
    SendMessageW(Edit(), EM_SETSEL, 0, 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Page().StripText(), L"");
    POINTL at{};
    // The rich edit form of this message takes the point to fill in first and the character's
    // index second. Character 4 is 首, and the few pixels added below move from its corner into the
    // glyph.
    SendMessageW(Edit(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 4);
    SendMessageW(Edit(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x + 3, at.y + 4));
    EXPECT_EQ(Narrow(Page().StripText()).rfind("【首选】", 0), 0u) << Narrow(Page().StripText());
    // Past the end of the line the mark ends: nothing is under the mouse.
    SendMessageW(Edit(), WM_MOUSEMOVE, 0, MAKELPARAM(500, at.y + 4));
    EXPECT_EQ(Page().StripText(), L"");
}

TEST_F(TextPageTest, AnAllowedPhraseIsNotMarked)
{
    SaveAllowed("第一次");
    Type("第一次购买，销量第一");
    const std::vector<Drawn> drawn = DrawnIn();
    ASSERT_EQ(drawn.size(), 1u);
    // 第一次 fills positions 0 to 2 and is allowed; the 第一 at 8, after 销量, is outside that phrase and
    // keeps its mark.
    EXPECT_EQ(drawn[0].start, 8);
}

TEST_F(TextPageTest, OnlyTheParagraphsAnEditTouchesAreCheckedAgain)
{
    Type("首选好物");
    SendMessageW(Edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r"));
    Type("第二行最好");
    SendMessageW(Edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r"));
    Type("第三行");
    EXPECT_EQ(Text(), "首选好物\r第二行最好\r第三行");
    ASSERT_EQ(Page().Model().ParagraphCount(), 3u);
    const std::uint64_t before = Page().Model().ParagraphsChecked();
    // The first paragraph and its break take positions 0 to 4, so 第二行 ends at 8.
    SendMessageW(Edit(), EM_SETSEL, 8, 8);  // after 第二行
    Type("的");
    EXPECT_EQ(Page().Model().ParagraphsChecked(), before + 1);
    EXPECT_EQ(Page().Model().Paragraph(1), "第二行的最好");
    // A break taken out joins two paragraphs: one is checked.
    SendMessageW(Edit(), EM_SETSEL, 4, 5);
    SendMessageW(Edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Page().Model().ParagraphCount(), 2u);
    EXPECT_EQ(Page().Model().Paragraph(0), "首选好物第二行的最好");
    EXPECT_EQ(Page().Model().ParagraphsChecked(), before + 2);
    EXPECT_EQ(DrawnIn().size(), 2u);
}

// Puts lines of 全网最低价 on the clipboard.
void CopyLines(HWND owner, int count)
{
    std::wstring lines;
    // The last line ends in a break too, so a paste leaves one more paragraph than lines: 10000
    // lines in an empty editor make 10001.
    for (int i = 0; i < count; ++i) lines += Widen("第" + std::to_string(i) + "行，全网最低价\r\n");
    ASSERT_TRUE(OpenClipboard(owner));
    // Also makes the window that opened the clipboard its owner, which has to come before
    // SetClipboardData.
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (lines.size() + 1) * sizeof(wchar_t));
    auto* p = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(lines.c_str(), lines.c_str() + lines.size() + 1, p);
    GlobalUnlock(memory);
    // From here the memory belongs to the system, so it is not freed.
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

TEST_F(TextPageTest, APasteOfThousandsOfLinesIsCheckedInSlices)
{
    CopyLines(form_->Form1, 10000);
    SendMessageW(Edit(), WM_PASTE, 0, 0);
    // The paste returns before its lines are all in and checked; keys
    // that would change the text meanwhile change nothing.
    EXPECT_TRUE(Page().Pasting());
    EXPECT_GT(Page().Model().PendingCount(), 0u);
    SendMessageW(Edit(), WM_CHAR, L'x', 1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Page().Model().ParagraphCount(), 10001u);
    EXPECT_EQ(Page().Model().Counts().total, 10000u);
    // Only what is in sight is drawn, the rest once it comes in sight.
    EXPECT_FALSE(Page().Drawn(5000));
    const auto middle = static_cast<LONG>(Page().EditorText().find(Widen("第5000行")));
    SendMessageW(Edit(), EM_SETSEL, middle, middle);
    SendMessageW(Edit(), EM_SCROLLCARET, 0, 0);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Page().Drawn(5000));
    // The jump to the middle passed over paragraph 2000 without bringing it into sight.
    EXPECT_FALSE(Page().Drawn(2000));
    // The key pressed during the paste was dropped, not held back and typed afterwards.
    EXPECT_EQ(Page().EditorText().find(L'x'), std::wstring::npos);
}

TEST_F(TextPageTest, ALongPasteIsOneStepOfUndo)
{
    Type("首选");
    CopyLines(form_->Form1, 1200);
    SendMessageW(Edit(), WM_PASTE, 0, 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Page().Model().ParagraphCount(), 1201u);
    // The first pasted line joins the paragraph that holds the caret, so 1200 lines give 1201
    // paragraphs and not 1202.
    EXPECT_EQ(Page().Model().Paragraph(0), "首选第0行，全网最低价");
    SendMessageW(Edit(), EM_UNDO, 0, 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Page().Model().ParagraphCount(), 1u);
    EXPECT_EQ(Page().Model().Paragraph(0), "首选");
    SendMessageW(Edit(), EM_REDO, 0, 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Page().Model().ParagraphCount(), 1201u);
    // One finding for each of the 1200 lines, and one for the 首选 typed before them.
    EXPECT_EQ(Page().Model().Counts().total, 1201u);
}

TEST_F(TextPageTest, ClosingDuringALongPasteKeepsAllOfIt)
{
    CopyLines(form_->Form1, 3000);
    SendMessageW(Edit(), WM_PASTE, 0, 0);
    ASSERT_TRUE(Page().Pasting());
    // Closes the window with no wait in between, so the lines still to come must be saved as well
    // for the new window to find them.
    Open();
    EXPECT_EQ(Page().Model().ParagraphCount(), 3001u);
    EXPECT_EQ(Page().Model().Paragraph(2999), "第2999行，全网最低价");
}

TEST_F(TextPageTest, ARewriteReplacesTheWordAsOneStepOfUndo)
{
    Type("本店首选好物");
    // Position 3 is the second character of 首选: a mark's menu is reached from inside it, not just
    // from its start.
    Choose(3, "改为：佳选");
    EXPECT_EQ(Text(), "本店佳选好物");
    EXPECT_TRUE(DrawnIn().empty());
    SendMessageW(Edit(), EM_UNDO, 0, 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Text(), "本店首选好物");
    EXPECT_EQ(DrawnIn().size(), 1u);
    // A placeholder is selected, to be typed over.
    Clear();
    Type("销量冠军");
    Choose(1, "改为：月销XX件");
    EXPECT_EQ(Text(), "月销XX件（平台、时间）");
    CHARRANGE selected{};
    SendMessageW(Edit(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selected));
    // Positions 2 to 4 are the XX of 月销XX件, so the first digit typed replaces both letters and the
    // others follow it.
    EXPECT_EQ(selected.cpMin, 2);
    EXPECT_EQ(selected.cpMax, 4);
    Type("300");
    EXPECT_EQ(Text(), "月销300件（平台、时间）");
    // 删除 takes the word out.
    Clear();
    Type("国家级认证");
    Choose(0, "删除");
    EXPECT_EQ(Text(), "认证");
}

TEST_F(TextPageTest, IgnoreHereHidesThatOccurrenceOnly)
{
    Type("首选好物，也是首选");
    ASSERT_EQ(DrawnIn().size(), 2u);
    Choose(0, "忽略此处");
    const std::vector<Drawn> drawn = DrawnIn();
    ASSERT_EQ(drawn.size(), 1u);
    // 首选好物，也是 takes positions 0 to 6, so the second 首选 starts at 7.
    EXPECT_EQ(drawn[0].start, 7);
    EXPECT_NE(Narrow(Page().CountsText()).find("高 1"), std::string::npos) << Narrow(Page().CountsText());
    // Typing elsewhere keeps it hidden.
    SendMessageW(Edit(), EM_SETSEL, 9, 9);
    Type("。");
    EXPECT_EQ(DrawnIn().size(), 1u);
}

TEST_F(TextPageTest, AlwaysAllowAddsThePhraseToTheSettingsAfterAConfirmation)
{
    Type("本店首选好物");
    std::wstring asked;
    // Answers in place of the user and keeps the question asked.
    Page().confirm = [&](const std::wstring&, const std::wstring& text) {
        asked = text;
        return false;
    };
    // Declined: nothing is added.
    Choose(2, "总是允许");
    // The question names the whole phrase around the mark, 本店首选好物, and not just the marked word
    // 首选.
    EXPECT_NE(Narrow(asked).find("本店首选好物"), std::string::npos) << Narrow(asked);
    EXPECT_EQ(form_->Settings().settings().allowed, "");
    EXPECT_EQ(DrawnIn().size(), 1u);
    Page().confirm = [](const std::wstring&, const std::wstring&) { return true; };
    Choose(2, "总是允许");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(form_->Settings().settings().allowed, "本店首选好物\n");
    EXPECT_EQ(ReadBytes(dir_ / L"Verbalint" / L"allowed.txt"), "本店首选好物\n");
    EXPECT_TRUE(DrawnIn().empty());
}

TEST_F(TextPageTest, TheTextAndItsIgnoredPlacesSurviveARestart)
{
    Type("首选好物");
    SendMessageW(Edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r"));
    Type("第二行首选");
    // Five positions for the first paragraph and its break and three for 第二行 put the second 首选 at
    // 8.
    Choose(8, "忽略此处");
    Open();
    EXPECT_EQ(Text(), "首选好物\r第二行首选");
    // The editor's \r becomes \n in the file, and the last line gets one as well.
    EXPECT_EQ(ReadBytes(dir_ / L"Verbalint" / L"text.txt"), "首选好物\n第二行首选\n");
    EXPECT_EQ(DrawnIn(), (std::vector<Drawn>{{0, 2, Colour(MarkColours::kHigh), false}}));
    // A file opened replaces the text as one edit, and is written back.
    WriteBytes(dir_ / L"in.txt", "\xEF\xBB\xBF销量冠军\r\n第二行\r\n");
    Page().OpenFile(Narrow((dir_ / L"in.txt").wstring()));
    ASSERT_TRUE(Settled());
    // The byte order mark is gone, and the final line break has made no empty third paragraph.
    EXPECT_EQ(Text(), "销量冠军\r第二行");
    Page().SaveFile(Narrow((dir_ / L"out.txt").wstring()));
    EXPECT_EQ(ReadBytes(dir_ / L"out.txt"), "销量冠军\n第二行\n");
    SendMessageW(Edit(), EM_UNDO, 0, 0);
    ASSERT_TRUE(Settled());
    // The undo reaches back to the text loaded at the restart, which shows that opening the file
    // was a single edit.
    EXPECT_EQ(Text(), "首选好物\r第二行首选");
}

}  // namespace

TEST_F(TextPageTest, CopyPutInOverTheSameCharactersIsMarkedAgain)
{
    // What the editor is given to replace takes its plain look, even where
    // the new text repeats the old: the marks there are drawn again.
    const std::wstring copy = Widen("全网最低价，顶级工艺");
    Type(Narrow(copy));
    const std::vector<Drawn> marked = DrawnIn();
    ASSERT_FALSE(marked.empty());
    const struct {
        const char* what;
        std::function<void()> put;
    } cases[] = {
        {"WM_SETTEXT, more after", [&] { SetWindowTextW(Edit(), (copy + L"！").c_str()); }},
        {"WM_SETTEXT, the same", [&] { SetWindowTextW(Edit(), copy.c_str()); }},
        {"EM_SETTEXTEX",
         [&] {
             // 1200 is the code page number of UTF-16, the form of the string passed.
             SETTEXTEX set{ST_DEFAULT, 1200};
             SendMessageW(Edit(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set),
                          reinterpret_cast<LPARAM>(copy.c_str()));
         }},
        {"EM_REPLACESEL over a mark",
         [&] {
             // Selects 最低价 within 全网最低价 and puts the same characters back, so just part of a mark
             // loses its look.
             SendMessageW(Edit(), EM_SETSEL, 2, 5);
             SendMessageW(Edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"最低价"));
         }},
    };
    // Each case starts from the text the one before it left. The first adds a ！, which carries no
    // mark, so the expected runs are the same for all four.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.put();
        ASSERT_TRUE(Settled());
        EXPECT_EQ(DrawnIn(), marked);
    }
}
