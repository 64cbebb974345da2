// The text page: its model on its own, then the page in the window, driven
// offscreen as a user would drive it.
#include "CheckSession.h"
#include "QtModal.h"
#include "TestSupport.h"
#include "TextCheck.h"
#include "UserLists.h"
#include "TextPage.h"
#include "Unit1.h"
#include "UserSettings.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTabBar>
#include <QTextLayout>
#include <QTimer>

#include <functional>

namespace verbalint::window {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in Rewrite's own
// namespace. A failed comparison then prints the text with its selection, such as "月销XX件（平台、时间）"
// 2+2.
inline void PrintTo(const Rewrite& r, std::ostream* os)
{
    *os << '"' << r.text << "\" " << r.selectStart << '+' << r.selectLength;
}
}  // namespace verbalint::window

namespace {

using verbalint::test::OnNextModal;

using verbalint::window::IgnoredPlace;
using verbalint::window::Rewrite;
using verbalint::window::Rewrites;
using verbalint::window::TextCheck;
using verbalint::window::TextMark;

// A setup with the built-in entries. Variants are off and nothing is allowed unless the test asks
// for it, so a test sees only the effect of the option it turns on.
verbalint::CheckSetup BuiltIn(bool variants = false, std::vector<std::string> allowed = {})
{
    verbalint::CheckSetup setup;
    setup.entries = verbalint::BuiltInEntries();
    setup.variants = variants;
    setup.allowed = std::move(allowed);
    return setup;
}

// The marked words of a paragraph in mark order, joined by single spaces; an empty string means no
// marks. It cuts by the marks' byte offsets, so a wrong offset shows up as a wrong word.
std::string Words(const TextCheck& model, std::size_t paragraph)
{
    std::string out;
    for (const TextMark& m : model.Marks(paragraph)) {
        if (!out.empty()) out += ' ';
        out += model.Paragraph(paragraph).substr(m.byteStart, m.byteLength);
    }
    return out;
}

// CheckPending may return with paragraphs still waiting when its time or count limit is reached,
// hence the loop. Give the model its setup first, as the tests here do.
void CheckAll(TextCheck& model)
{
    while (model.PendingCount() != 0) model.CheckPending(std::chrono::seconds(10));
}

// An expected list that is empty means no rewrite is offered; a list holding one empty string
// means the word is to be deleted. The tests of the page rely on that difference when they trigger
// Rewrite0.
TEST(Rewrites, TakeTheSuggestionsAlternativesApart)
{
    // The two numbers in an expected rewrite are where the selection starts and how long it is, in
    // UTF-16 units. In 自主研发（专利号） four characters and the bracket come first, so 专利号 is 5, 3. Where
    // a text has two placeholders, as in 活动价截至X月X日, only the first is selected.
    const struct {
        const char* word;
        const char* suggestion;
        std::vector<Rewrite> expected;
    } table[] = {
        {"顶级", "高品质、精选", {{"高品质"}, {"精选"}}},
        {"国家级", "删除；如有，写明具体的认定名称与文号", {{""}}},
        {"最新", "删去\"最\"（\"最新款\"写作\"新款\"），或注明上市时间，如\"2025年春季新款\"", {{"新"}}},
        {"全国首家", "删去\"全国首家\"，写明开业时间和地点", {{""}}},
        {"烫伤", "删去含\"烫伤\"的说法，写明耐温参数，如\"耐温230℃\"", {{""}}},
        // A note that asks for something keeps it, selected for typing.
        {"独家", "自有、自主研发（写明专利号）", {{"自有"}, {"自主研发（专利号）", 5, 3}}},
        {"显瘦", "显瘦、修身（服装）；不宣称减重效果", {{"显瘦"}, {"修身"}}},
        // A placeholder is selected.
        {"销量冠军", "月销XX件（注明平台、时间）", {{"月销XX件（平台、时间）", 2, 2}}},
        {"随时涨价", "活动价截至X月X日", {{"活动价截至X月X日", 5, 1}}},
        {"减肥", "删除；服装可写\"显瘦\"，食品写明热量等营养成分", {{""}, {"显瘦"}}},
        {"第一", "删除排名说法；有第三方数据的写明，如\"XX平台2024年6月类目销量前列（数据来源：XX）\"",
         {{""}, {"XX平台2024年6月类目销量前列（数据来源：XX）", 0, 2}}},
        {"最好", "改写为具体长处，如\"做工扎实\"\"面料柔软\"", {{"做工扎实"}, {"面料柔软"}}},
        {"护身", "改写为饰品本身，如\"护身符\"写作\"随身佩戴的饰品\"", {}},
        {"永久", "写明质保年限，如\"3年质保\"；效果类写明持续时间和测试条件", {}},
        {"杀菌", "清洁（经检测的可写\"抑菌率XX%（检测机构、报告编号）\"）",
         {{"清洁"}, {"抑菌率XX%（检测机构、报告编号）", 3, 2}}},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the word in the
    // message tells which row failed.
    for (const auto& row : table) {
        EXPECT_EQ(Rewrites(row.word, row.suggestion), row.expected) << row.word;
    }
}

TEST(Rewrites, EveryBuiltInEntryOffersWellFormedRewrites)
{
    // A rewrite never cuts a character, and its selection lies inside it.
    for (const std::string& entry : verbalint::BuiltInEntries()) {
        const auto word = verbalint::WordOfEntry(entry);
        for (const Rewrite& r : Rewrites(word, verbalint::AdviceFor(entry).suggestion)) {
            // QString replaces malformed UTF-8 while converting, so a rewrite cut in the middle of
            // a character would not come back equal. Its size also counts UTF-16 units, the
            // measure the selection uses.
            const QString text = QString::fromStdString(r.text);
            EXPECT_EQ(text.toStdString(), r.text) << entry;
            EXPECT_LE(r.selectStart + r.selectLength, static_cast<std::size_t>(text.size())) << entry;
        }
    }
}

// A mark has two sets of positions: bytes for cutting the UTF-8 paragraph, and UTF-16 units for
// the editor. In the first paragraph 𠀀 takes 4 bytes or 2 units, and 这是 takes 6 bytes or 2 units,
// so 最好 starts at byte 10 but at unit 4.
TEST(TextCheck, MarksSitOnTheWordsBytesAndUtf16Units)
{
    TextCheck model;
    model.SetSetup(BuiltIn(true));
    // 𠀀 takes two UTF-16 units; 頂級 is a variant of 顶级.
    model.SetText("𠀀这是最好的\n\n頂級工艺，首选");
    CheckAll(model);
    ASSERT_EQ(model.ParagraphCount(), 3u);
    ASSERT_FALSE(model.Marks(0).empty());
    // This refers to the model's own mark, because MarkAt is compared with its address below.
    // Nothing may edit or check the text again in between.
    const TextMark& best = model.Marks(0).front();
    EXPECT_EQ(model.Paragraph(0).substr(best.byteStart, best.byteLength), "最好");
    EXPECT_EQ(best.start, 4u);
    EXPECT_EQ(best.length, 2u);
    EXPECT_FALSE(best.variant);
    EXPECT_TRUE(model.Marks(1).empty());
    // More than one mark can lie on these words, so every mark is looked at rather than the first
    // alone.
    bool variant = false;
    for (const TextMark& m : model.Marks(2)) variant = variant || m.variant;
    EXPECT_TRUE(variant) << Words(model, 2);
    EXPECT_NE(Words(model, 2).find("首选"), std::string::npos);
    // Unit 5 is the second half of 最好, which covers units 4 and 5, so a position inside the word
    // finds its mark. Unit 1 falls within 𠀀, where there is none.
    EXPECT_EQ(model.MarkAt(0, 5), &best);
    EXPECT_EQ(model.MarkAt(0, 1), nullptr);
}

// The allowed phrase protects only the place where it stands whole: 第一 is left alone inside 第一次购买
// but still marked in 销量第一.
TEST(TextCheck, AnAllowedPhraseIsNotMarked)
{
    TextCheck model;
    model.SetSetup(BuiltIn(false, {"第一次"}));
    model.SetText("第一次购买\n销量第一");
    CheckAll(model);
    EXPECT_EQ(Words(model, 0), "");
    EXPECT_EQ(Words(model, 1), "第一");
}

TEST(TextCheck, AnEditChecksOnlyItsParagraphAgain)
{
    TextCheck model;
    model.SetSetup(BuiltIn());
    std::string text;
    // Each line ends in a break, so an empty paragraph follows the last one: 10001 paragraphs to
    // check, but 10000 marks.
    for (int i = 0; i < 10000; ++i) text += "第" + std::to_string(i) + "行，商品质量首选，送货很快\n";
    model.SetText(text);
    EXPECT_EQ(model.PendingCount(), 10001u);
    // Slices of at most 100 paragraphs, each short.
    const std::vector<std::size_t> slice = model.CheckPending(std::chrono::seconds(10), 100);
    EXPECT_EQ(slice.size(), 100u);
    CheckAll(model);
    // ParagraphsChecked adds up over the model's life and is not reset by an edit. The later
    // values, 10002 and 10004, therefore show exactly how many paragraphs each edit caused to be
    // checked.
    EXPECT_EQ(model.ParagraphsChecked(), 10001u);
    EXPECT_EQ(model.Counts().total, 10000u);

    // Replace takes the first paragraph, how many to take out, and the paragraphs to put in. One
    // word is exchanged for another here, so the total stays 10000.
    model.Replace(5000, 1, {"第5000行，全网最低价"});
    EXPECT_EQ(model.PendingCount(), 1u);
    EXPECT_EQ(model.CheckPending(std::chrono::seconds(10)), std::vector<std::size_t>{5000});
    EXPECT_EQ(model.ParagraphsChecked(), 10002u);
    EXPECT_EQ(Words(model, 5000), "最低");
    EXPECT_EQ(Words(model, 4999), "首选");
    EXPECT_EQ(model.Counts().total, 10000u);

    // A line added before moves the rest without checking it again.
    model.Replace(0, 1, {"第0行，商品质量首选，送货很快", "新的一行"});
    CheckAll(model);
    EXPECT_EQ(model.ParagraphsChecked(), 10004u);
    EXPECT_EQ(Words(model, 5001), "最低");
    EXPECT_EQ(model.Counts().total, 10000u);
}

// Of two equal words in one paragraph only the second is ignored. The mark left starts at byte 6,
// after the two three-byte characters of 本店, which proves that the right one was kept.
TEST(TextCheck, AnIgnoredPlaceStaysIgnoredWhileTheRestChanges)
{
    TextCheck model;
    model.SetSetup(BuiltIn());
    model.SetText("本店首选，也是首选好物");
    CheckAll(model);
    ASSERT_EQ(model.Marks(0).size(), 2u);
    model.Ignore(0, model.Marks(0)[1]);
    ASSERT_EQ(model.Marks(0).size(), 1u);
    EXPECT_EQ(model.Marks(0)[0].byteStart, 6u);
    EXPECT_EQ(model.Counts().total, 1u);
    // An edit far from it keeps it ignored; the ignored places round-trip.
    model.Replace(0, 1, {"本店首选，也是首选好物"});
    CheckAll(model);
    EXPECT_EQ(model.Marks(0).size(), 1u);
    const std::vector<IgnoredPlace> read = TextCheck::ReadIgnored(TextCheck::IgnoredText(model.Ignored()));
    EXPECT_EQ(read, model.Ignored());
    // The phrase runs from the start of the paragraph to the comma, so punctuation bounds it.
    EXPECT_EQ(model.PhraseAround(0, model.Marks(0)[0]), "本店首选");
}

TEST(TextCheck, TheTextAndItsIgnoredPlacesAreSavedAndReadBack)
{
    verbalint::test::TempDir dir;
    TextCheck model;
    model.SetSetup(BuiltIn());
    // The tab before the ignored word and the backslash after it must come back unchanged, and the
    // ignored place must still fit the text around it.
    model.SetText("首选\n\t首选\\");
    CheckAll(model);
    model.Ignore(1, model.Marks(1)[0]);
    // Save and Load return an empty string on success and a message otherwise. Save ends the last
    // line with a break that Load takes off again, so the text compares equal without it.
    ASSERT_EQ(model.Save(dir / "t.txt", dir / "i.txt"), "");
    EXPECT_EQ(verbalint::test::ReadFile(dir / "t.txt"), "首选\n\t首选\\\n");
    TextCheck again;
    again.SetSetup(BuiltIn());
    ASSERT_EQ(again.Load(dir / "t.txt", dir / "i.txt"), "");
    CheckAll(again);
    EXPECT_EQ(again.Text(), "首选\n\t首选\\");
    EXPECT_EQ(again.Marks(0).size(), 1u);
    EXPECT_EQ(again.Marks(1).size(), 0u);
    // Not there yet: an empty text. Not text: refused, nothing changed.
    EXPECT_EQ(again.Load(dir / "none.txt"), "");
    EXPECT_EQ(again.Text(), "");
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first one.
    verbalint::test::WriteFile(dir / "bad.txt", std::string("\xFF\xFE\x00\xD8\x00\x00", 6));
    again.SetText("keep");
    EXPECT_NE(again.Load(dir / "bad.txt"), "");
    EXPECT_EQ(again.Text(), "keep");
}


// The page in the window, with settings of the test's own.
class Page : public ::testing::Test {
protected:
    // The configuration directory is redirected before the form exists, so the form reads and
    // writes its settings in the test's own folder. If Open fails fatally here, GoogleTest skips
    // the test body.
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        Open();
    }

    // The form goes first, then the running check sessions are waited for. Both must be over
    // before the fixture's members are destroyed, since config_ goes with them.
    void TearDown() override
    {
        form_.reset();
        EXPECT_TRUE(verbalint::window::CheckSession::WaitForAll(std::chrono::seconds(10)));
    }

    // Also called a second time by the restart test, after form_ is reset. The window has to be
    // exposed and the page active, because marks are drawn only for what is in sight.
    void Open()
    {
        form_ = std::make_unique<TForm1>();
        form_->SetCodePage("UTF-8");
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        form_->PageControl1->SetActivePage(form_->TabSheet4);
        ASSERT_TRUE(Settled());
        Edit()->setFocus();
    }

    // The settings are read and every paragraph checked and drawn.
    bool Settled()
    {
        // qWaitFor runs the event loop, which lets timers and finished work through, and returns
        // false after 20 seconds. A pending count of zero means little until the settings are read
        // and the model has its setup, so all of these are asked together.
        return QTest::qWaitFor([&] {
            return !form_->Settings().Loading() && !form_->Settings().FindingProblems() &&
                   Page1().Model().HasSetup() && Page1().Model().PendingCount() == 0;
        }, 20000);
    }

    // Reached through form_ each time, so it follows the new form after a restart. Don't keep the
    // reference, or the editor's pointer, across form_.reset().
    TextPage& Page1() { return *form_->TextPage1; }
    QPlainTextEdit* Edit() { return Page1().Editor(); }

    // Types text as a keyboard or an input method would, a character at a time.
    void Type(const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            QString one(text[i]);
            // Both halves of a surrogate pair go in one key event, as 𠀀 would arrive from an input
            // method; sent apart, each would be half a character.
            if (text[i].isHighSurrogate() && i + 1 < text.size()) one += text[++i];
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
            QApplication::sendEvent(Edit(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
            QApplication::sendEvent(Edit(), &release);
        }
        // An ASSERT leaves only this helper, not the test that called it, and it needs a void
        // return type.
        ASSERT_TRUE(Settled());
    }

    // The marks drawn in a block: start, length, background, dashed or not.
    struct Drawn {
        int start;
        int length;
        QRgb background;
        bool dashed;
        bool operator==(const Drawn&) const = default;
    };
    std::vector<Drawn> DrawnIn(int block)
    {
        std::vector<Drawn> out;
        // The marks are formats laid over the block's layout, not formats of the text itself, so
        // reading them tells what is drawn and not what the model knows.
        for (const QTextLayout::FormatRange& r : Edit()->document()->findBlockByNumber(block).layout()->formats()) {
            // rgb() includes an opaque alpha; masking it off leaves the 24 bits that the
            // MarkColours values are compared by.
            out.push_back({r.start, r.length, r.format.background().color().rgb() & 0xFFFFFF,
                           r.format.underlineStyle() == QTextCharFormat::DashUnderline});
        }
        return out;
    }

    // position counts UTF-16 units from the start of the block. The cursor has no selection, since
    // setPosition moves its anchor too.
    QTextCursor CursorAt(int block, int position)
    {
        QTextCursor c(Edit()->document()->findBlockByNumber(block));
        c.setPosition(c.position() + position);
        return c;
    }

    // Runs a menu item without showing the menu: MarkMenu hands the menu to the caller, which
    // deletes it on return. An action that opens a dialog blocks inside trigger, so OnNextModal
    // must be set up before the call.
    void Trigger(const QTextCursor& at, const QString& objectName)
    {
        std::unique_ptr<QMenu> menu(Page1().MarkMenu(at, Edit()));
        ASSERT_NE(menu, nullptr);
        QAction* action = menu->findChild<QAction*>(objectName);
        ASSERT_NE(action, nullptr) << objectName.toStdString();
        action->trigger();
    }

    // Goes the way a user would, through the memo and its button. The new setup makes the text due
    // for checking again, hence the wait.
    void SaveAllowed(const QString& text)
    {
        form_->Memo4->setPlainText(text);
        form_->Button7Click();
        ASSERT_TRUE(Settled());
    }

    verbalint::test::TempDir config_;
    // Declared after config_ so that it is destroyed first, while the settings folder still
    // exists.
    std::unique_ptr<TForm1> form_;
};

// The editor takes 364 of the page's 421 pixels in height, which leaves 57 beneath it.
TEST_F(Page, ItIsTheLastPageAndTheDesignedOnesKeepTheirPlaces)
{
    TForm1& f = *form_;
    EXPECT_EQ(f.PageControl1->PageCaption(f.TabSheet4), QStringLiteral("文本检测"));
    EXPECT_EQ(f.PageControl1->Tabs()->count(), 4);
    EXPECT_EQ(f.PageControl1->Tabs()->tabText(3), QStringLiteral("文本检测"));
    EXPECT_EQ(f.PageControl1->Tabs()->tabText(2), QStringLiteral("设置"));
    EXPECT_EQ(f.TabSheet4->size(), QSize(608, 421));
    EXPECT_EQ(Page1().geometry(), QRect(0, 0, 608, 421));
    EXPECT_EQ(Edit()->geometry(), QRect(0, 0, 608, 364));
    EXPECT_EQ(Page1().Counts()->text(), QStringLiteral("未发现需要注意的词语"));
}

TEST_F(Page, TypingAWordMarksItsCharactersInItsSeveritysColour)
{
    const QRgb high = verbalint::window::MarkColours::kHigh;
    const struct {
        bool variants;
        QString typed;
        std::vector<Drawn> expected;
    } table[] = {
        {false, QStringLiteral("这是最好的"), {{2, 2, high, false}}},
        // A character beyond the BMP counts two units before the word.
        {false, QStringLiteral("𠀀首选"), {{2, 2, high, false}}},
        {false, QStringLiteral("頂級工藝"), {}},
        {true, QStringLiteral("頂級工藝"), {{0, 4, high, true}}},
        // Likely allowed: muted.
        {false, QStringLiteral("第一次使用请先充电"), {{0, 2, verbalint::window::MarkColours::kHintedMark, false}}},
    };
    for (const auto& row : table) {
        // Changing the option changes the setup, so it is touched only when a row needs it, and
        // the page has to settle before typing starts.
        if (form_->CheckBox1->isChecked() != row.variants) {
            form_->CheckBox1->setChecked(row.variants);
            ASSERT_TRUE(Settled());
        }
        Edit()->clear();
        Type(row.typed);
        EXPECT_EQ(DrawnIn(0), row.expected) << row.typed.toStdString();
    }
    // The mark at the caret is described under the editor, and counted;
    // the mouse on it shows all that is known in a tip.
    form_->CheckBox1->setChecked(true);
    ASSERT_TRUE(Settled());
    Edit()->clear();
    Type(QStringLiteral("頂級工藝"));
    // cursorRect gives viewport coordinates, the ones TipAt expects. The second point lies far
    // from the single short line, so no tip belongs to it.
    EXPECT_TRUE(Page1().TipAt(Edit()->cursorRect(CursorAt(0, 1)).center()).contains(QStringLiteral("处罚：")));
    EXPECT_EQ(Page1().TipAt(QPoint(500, 300)), QString());
    Edit()->moveCursor(QTextCursor::Start);
    EXPECT_TRUE(Page1().Strip()->text().startsWith(QStringLiteral("【顶级"))) << Page1().Strip()->text().toStdString();
    EXPECT_TRUE(Page1().Strip()->toolTip().contains(QStringLiteral("依据："))) << Page1().Strip()->toolTip().toStdString();
    // Two marks are counted although the table above expects a single range over 頂級工藝: overlapping
    // marks are drawn as one, so drawn ranges and counts need not agree.
    EXPECT_TRUE(Page1().Counts()->text().contains(QStringLiteral("高 2"))) << Page1().Counts()->text().toStdString();
}

// The first 第一 belongs to the allowed phrase. The mark left starts at 8, after 第一次购买, the comma
// and 销量.
TEST_F(Page, AnAllowedPhraseIsNotMarked)
{
    SaveAllowed(QStringLiteral("第一次"));
    Type(QStringLiteral("第一次购买，销量第一"));
    const std::vector<Drawn> drawn = DrawnIn(0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].start, 8);
}

TEST_F(Page, ARewriteReplacesTheWordAsOneStepOfUndo)
{
    Type(QStringLiteral("本店首选好物"));
    Trigger(CursorAt(0, 3), QStringLiteral("Rewrite0"));
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("本店佳选好物"));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(DrawnIn(0).empty());
    Edit()->undo();
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("本店首选好物"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(DrawnIn(0).size(), 1u);
    // A placeholder is selected, to be typed over.
    Edit()->clear();
    Type(QStringLiteral("销量冠军"));
    Trigger(CursorAt(0, 1), QStringLiteral("Rewrite0"));
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("月销XX件（平台、时间）"));
    EXPECT_EQ(Edit()->textCursor().selectedText(), QStringLiteral("XX"));
    // Typing replaces the selection, so XX becomes 300 and the rest of the rewrite stays.
    Type(QStringLiteral("300"));
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("月销300件（平台、时间）"));
    // 删除 takes the word out.
    Edit()->clear();
    Type(QStringLiteral("国家级认证"));
    Trigger(CursorAt(0, 0), QStringLiteral("Rewrite0"));
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("认证"));
}

TEST_F(Page, IgnoreHereHidesThatOccurrenceOnly)
{
    Type(QStringLiteral("首选好物，也是首选"));
    ASSERT_EQ(DrawnIn(0).size(), 2u);
    Trigger(CursorAt(0, 0), QStringLiteral("IgnoreHere"));
    // Read straight after the trigger without waiting: ignoring a place must take its mark off the
    // screen at once, with no new check. The other 首选 begins at 7.
    const std::vector<Drawn> drawn = DrawnIn(0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].start, 7);
    EXPECT_TRUE(Page1().Counts()->text().contains(QStringLiteral("高 1"))) << Page1().Counts()->text().toStdString();
    // Typing elsewhere keeps it hidden.
    Edit()->moveCursor(QTextCursor::End);
    Type(QStringLiteral("。"));
    EXPECT_EQ(DrawnIn(0).size(), 1u);
}

TEST_F(Page, AlwaysAllowAddsThePhraseToTheSettingsAfterAConfirmation)
{
    Type(QStringLiteral("本店首选好物"));
    // Set up before the trigger, because the dialog runs its own event loop inside it and the test
    // gets control back only once it closes. The phrase offered is the whole run around the word,
    // shortened here to show that the edited value is the one saved.
    OnNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->textValue(), QStringLiteral("本店首选好物"));
        dialog->setTextValue(QStringLiteral("首选好物"));
        dialog->accept();
    });
    Trigger(CursorAt(0, 2), QStringLiteral("AlwaysAllow"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(form_->Memo4->toPlainText(), QStringLiteral("首选好物"));
    EXPECT_EQ(form_->Settings().settings().allowed, "首选好物\n");
    EXPECT_TRUE(DrawnIn(0).empty());
    // Declined: nothing is added.
    Type(QStringLiteral("，首选"));
    OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // The text is now 本店首选好物，首选, so position 8 is inside the second 首选, which the allowed phrase
    // does not cover.
    Trigger(CursorAt(0, 8), QStringLiteral("AlwaysAllow"));
    EXPECT_EQ(form_->Memo4->toPlainText(), QStringLiteral("首选好物"));
}

TEST_F(Page, TheTextAndItsIgnoredPlacesSurviveARestart)
{
    Type(QStringLiteral("首选好物"));
    Edit()->appendPlainText(QStringLiteral("第二行首选"));
    ASSERT_TRUE(Settled());
    Trigger(CursorAt(1, 3), QStringLiteral("IgnoreHere"));
    // Destroying the form stands for closing the program. The next Open builds a new one over the
    // same configuration folder, so whatever comes back was read from disk.
    form_.reset();
    Open();
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("首选好物\n第二行首选"));
    EXPECT_EQ(DrawnIn(0).size(), 1u);
    EXPECT_TRUE(DrawnIn(1).empty());
    // It is written on a timer after edits too, not only on close.
    Type(QStringLiteral("！"));
    const std::string kept = Page1().AutosavePath();
    EXPECT_TRUE(QTest::qWaitFor([&] { return verbalint::test::ReadFile(kept) == "首选好物\n第二行首选！\n"; },
                                TextPage::kAutosaveMs * 3));
}

TEST_F(Page, OpenAndSaveReadAndWriteUtf8Text)
{
    verbalint::test::TempDir dir;
    // The byte order mark and the CRLF breaks are dropped on reading; the saved file has no mark,
    // plain LF breaks and one after the last line.
    verbalint::test::WriteFile(dir / "in.txt", "\xEF\xBB\xBF销量冠军\r\n第二行\r\n");
    Page1().OpenFile(QString::fromStdString(dir / "in.txt"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("销量冠军\n第二行"));
    EXPECT_EQ(DrawnIn(0).size(), 1u);
    Page1().SaveFile(QString::fromStdString(dir / "out.txt"));
    EXPECT_EQ(verbalint::test::ReadFile(dir / "out.txt"), "销量冠军\n第二行\n");
    // Opening is one edit: undo brings the text before back.
    Edit()->undo();
    EXPECT_EQ(Edit()->toPlainText(), QString());
}

// Notes the items of the menu that pops up next, and closes it.
void OnNextMenu(QStringList& shown, int& childMenus)
{
    // On the heap and without a parent, because this function returns before the menu opens. The
    // menu's own event loop then lets the timer fire.
    auto* timer = new QTimer;
    // The timer is captured by value since the local pointer is gone by then. shown and childMenus
    // are held by reference and must outlive the menu.
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        timer->stop();
        // deleteLater, because the timer is still inside its own signal here.
        timer->deleteLater();
        for (QAction* a : menu->actions()) shown << a->text();
        // Nothing is drawn over the menu's own items.
        childMenus = 0;
        for (QMenu* child : menu->findChildren<QMenu*>()) childMenus += child->isVisible() ? 1 : 0;
        menu->close();
    });
    timer->start(10);
}

TEST_F(Page, RightClickOnAMarkOffersItsRewritesAboveTheEditorsOwnItems)
{
    Type(QStringLiteral("本店首选好物"));
    QStringList shown;
    // Starts at -1, so the 0 expected later also proves that the menu was seen.
    int childMenus = -1;
    // Has to come before the event is sent, as the menu blocks until the timer closes it.
    OnNextMenu(shown, childMenus);
    const QRect word = Edit()->cursorRect(CursorAt(0, 3));
    QContextMenuEvent event(QContextMenuEvent::Mouse, word.center(), Edit()->viewport()->mapToGlobal(word.center()));
    QApplication::sendEvent(Edit()->viewport(), &event);
    ASSERT_GE(shown.size(), 5);
    EXPECT_EQ(shown.mid(0, 2), QStringList({QStringLiteral("改为：佳选"), QStringLiteral("改为：好选择")}));
    EXPECT_TRUE(shown.contains(QStringLiteral("忽略此处")));
    EXPECT_TRUE(shown.contains(QStringLiteral("总是允许…")));
    EXPECT_EQ(childMenus, 0);
    // Ctrl+. at the caret offers the same, without the editor's items.
    shown.clear();
    Edit()->setTextCursor(CursorAt(0, 3));
    OnNextMenu(shown, childMenus);
    QTest::keyClick(Edit(), Qt::Key_Period, Qt::ControlModifier);
    // The empty string is the separator between the rewrites and the other two items; a separator
    // has no text.
    EXPECT_EQ(shown, QStringList({QStringLiteral("改为：佳选"), QStringLiteral("改为：好选择"), QString(),
                                  QStringLiteral("忽略此处"), QStringLiteral("总是允许…")}));
}

TEST_F(Page, APastesBreaksAreLinesAndItIsOneStepOfUndo)
{
    Type(QStringLiteral("前"));
    // Three kinds of break in one paste: CRLF must give one new line, not two, and a lone CR must
    // count as a break.
    QApplication::clipboard()->setText(QStringLiteral("销量冠军\r\n第二行\r第三行"));
    Edit()->paste();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("前销量冠军\n第二行\n第三行"));
    EXPECT_EQ(DrawnIn(0).size(), 1u);
    Edit()->undo();
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("前"));
}

TEST_F(Page, APasteIsMarkedAsItComesInSight)
{
    QString text;
    for (int i = 0; i < 2000; ++i) text += QStringLiteral("第%1行，商品质量首选\n").arg(i);
    QApplication::clipboard()->setText(text);
    Edit()->paste();
    ASSERT_TRUE(Settled());
    // The model counts every mark once the checks are done, whether or not its line has been
    // drawn. The final break makes 2001 blocks, so the last one with a word is 1999.
    EXPECT_EQ(Page1().Model().Counts().total, 2000u);
    EXPECT_EQ(Edit()->blockCount(), 2001);
    // Out of sight, drawn once scrolled to.
    Edit()->moveCursor(QTextCursor::Start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DrawnIn(0).size() == 1; }, 5000));
    Edit()->verticalScrollBar()->setValue(Edit()->verticalScrollBar()->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return DrawnIn(1999).size() == 1; }, 5000));
}

// A shop's own word is explained by what its list line says of it, not by
// a law: the page reads the advice from the check's own catalogue.
TEST(TextCheck, OwnWordsGiveTheirListsRiskAndSuggestion)
{
    verbalint::ListSetup lists;
    // The fields of a list line are parted by equals signs: 高 becomes the High severity, and 改为热销款
    // is the suggestion, from which the rewrite 热销款 is taken without its 改为. The name of the list
    // appears in the details as the source.
    lists.AddWords("爆款王=自有=高=改为热销款\n", "店铺词表.txt");
    TextCheck model;
    model.SetSetup(lists.Setup("UTF-8"));
    model.SetText("本店爆款王上新");
    CheckAll(model);
    ASSERT_EQ(Words(model, 0), "爆款王");
    const TextMark& mark = model.Marks(0).front();
    EXPECT_EQ(mark.severity, verbalint::Severity::High);
    const std::string details = model.MarkDetails(mark);
    EXPECT_NE(details.find("改为热销款"), std::string::npos) << details;
    EXPECT_NE(details.find("店铺词表"), std::string::npos) << details;
    const auto rewrites = model.RewritesFor(mark);
    ASSERT_FALSE(rewrites.empty());
    EXPECT_EQ(rewrites.front().text, "热销款");
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when the application is constructed, so this comes first. A value
    // already set is kept, which lets the tests run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
