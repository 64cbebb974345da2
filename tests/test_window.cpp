// The window, driven offscreen as a user would drive it.
#include "Application.h"
#include "CheckSession.h"
#include "Checker.h"
#include "DocumentFixtures.h"
#include "RenderPicture.h"
#include "ocr/Recognizer.h"
#include "SingleInstance.h"
#include "Style.h"
#include "QtModal.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "UserSettings.h"
#include "Version.h"
#include "WindowLayout.h"
#include "WindowPresenter.h"
#include "WindowTexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <locale.h>
#include <cstdio>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using verbalint::test::OnNextModal;

using verbalint::test::Result;
using verbalint::window::CheckSession;
using verbalint::Finding;
using verbalint::window::ResultRows;
using verbalint::window::WindowPresenter;

// The records a check of bytes (UTF-8) against entries gives.
std::vector<Finding> RecordsOf(const std::string& bytes, const std::vector<std::string>& entries)
{
    std::vector<Finding> records;
    verbalint::Checker checker(entries, "UTF-8");
    checker.CheckBytes(bytes, "test", [&](const verbalint::ScanResult& r) {
        records.emplace_back(r, checker.catalogue());
    });
    return records;
}

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

const QString kChecking = QStringLiteral("正在检测请稍后...");
const QString kDone = QStringLiteral("检测完成...");

QStringList MemoLines(const TForm1& form)
{
    const QString text = form.Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList ToQt(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const auto& l : lines) out << QString::fromStdString(l);
    return out;
}

bool WaitForStatus(const TForm1& form, const QString& status, int ms = 20000)
{
    return QTest::qWaitFor([&] { return form.StatusText() == status; }, ms);
}

// Checks that w is a message box as given.
void ExpectMessageBox(QWidget* w, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Verbalint"));
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->icon(), icon);
    EXPECT_EQ(box->standardButtons(), buttons);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user's settings come from a folder of the test's own.
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        form_ = std::make_unique<TForm1>();
        form_->SetCodePage("UTF-8");
        form_->show();
        QApplication::setActiveWindow(form_.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        ASSERT_TRUE(SettingsRead(*form_));
    }

    // The saved settings are read, and a save's bad lines found, in the
    // background; true once they are in the page.
    static bool SettingsRead(const TForm1& form)
    {
        return QTest::qWaitFor([&] { return !form.Settings().Loading() && !form.Settings().FindingProblems(); },
                               20000);
    }

    void TearDown() override
    {
        form_.reset();
        EXPECT_TRUE(CheckSession::WaitForAll(std::chrono::seconds(10)));
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        verbalint::test::WriteFile(dir_ / name, bytes);
        return dir_ / name;
    }

    void Start(const std::string& path)
    {
        form_->LabeledEdit1->setText(QString::fromStdString(path));
        QTest::mouseClick(form_->Button4, Qt::LeftButton);
    }

    verbalint::test::TempDir dir_;
    verbalint::test::TempDir config_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(Window, StartsEmptyOnTheFirstPageWithFocusOnExit)
{
    TForm1& f = *form_;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Verbalint" VERBALINT_VERSION));
    EXPECT_EQ(f.StatusText(), QString());
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
    EXPECT_EQ(f.LabeledEdit1->text(), QString());
    EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheet1);
    EXPECT_EQ(f.PageControl1->PageCaption(f.TabSheet1), QStringLiteral("Verbalint"));
    EXPECT_EQ(f.AppName, QStringLiteral("Verbalint"));
    EXPECT_EQ(f.AppCode, QStringLiteral("zarvik"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Button1->hasFocus(); }, 2000));
    EXPECT_EQ(f.size(), QSize(616, 508));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.StatusBar1->Progress()->isVisible());
    EXPECT_FALSE(f.StatusBar1->isSizeGripEnabled());
}

TEST_F(Window, ControlsHaveTheirBoundsCaptionsAndVisibility)
{
    TForm1& f = *form_;
    // Every control of the designed layout, under its name and in its parent.
    for (const verbalint::window::ControlRow& row : verbalint::window::WindowLayout()) {
        SCOPED_TRACE(row.name);
        auto* control = f.findChild<QWidget*>(QString::fromStdString(row.name));
        ASSERT_NE(control, nullptr);
        if (row.kind == verbalint::window::ControlKind::Page) {
            EXPECT_EQ(f.PageControl1->PageCaption(control), Q(row.caption));
            continue;
        }
        EXPECT_EQ(control->parentWidget()->objectName(), Q(row.parent));
        const verbalint::window::ControlBounds& b = row.bounds;
        EXPECT_EQ(control->geometry(), QRect(b.left, b.top, b.width, b.height));
        EXPECT_EQ(!control->isHidden(), row.visible);
        QString caption;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
        if (auto* e = qobject_cast<QLineEdit*>(control)) caption = e->text();
        if (auto* g = qobject_cast<QGroupBox*>(control)) caption = g->title();
        if (auto* l = qobject_cast<QLabel*>(control)) caption = l->text();
        // Labels without a designed caption are filled when the window starts.
        if (!row.caption.empty() || !qobject_cast<QLabel*>(control)) EXPECT_EQ(caption, Q(row.caption));
    }
    EXPECT_EQ(f.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(f.TabSheet1->size(), QSize(608, 421));
    EXPECT_EQ(f.PageControl1->PageCaption(f.TabSheet2), QStringLiteral("关于"));
    EXPECT_EQ(f.Memo2->toPlainText().split(QLatin1Char('\n')), ToQt(verbalint::BuiltInEntries()));
    EXPECT_EQ(f.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(f.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(f.Memo1->isReadOnly());
    EXPECT_EQ(f.font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(f.font().pixelSize(), 12);
    EXPECT_EQ(f.Label1->font().pixelSize(), 16);
    EXPECT_TRUE(f.Label1->wordWrap());
    EXPECT_NE(f.StatusBar1->font().family(), QStringLiteral("宋体"));
    // The Song name must end in a font that has Chinese in it.
    EXPECT_TRUE(QFontMetrics(f.font()).inFont(QChar(0x68C0)));  // 检
    const QString resolved = QFontInfo(f.font()).family();
    EXPECT_TRUE(resolved.contains(QStringLiteral("UMing")) || resolved.contains(QStringLiteral("CJK")))
        << resolved.toStdString();
    for (QPushButton* b : {f.Button1, f.Button2, f.Button3, f.Button4, f.Button5, f.Button6}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
        EXPECT_EQ(b->accessibleName(), b->text());
    }
    EXPECT_FALSE(f.LabeledEdit1->accessibleName().isEmpty());
    EXPECT_FALSE(f.Memo1->accessibleName().isEmpty());
}

// Tab goes from Exit and the update link over the page tabs, then through the
// first page from Browse to the results, then to the tools link, and around to
// Exit again: the order is the same in both windows, and people who use the
// window from the keyboard rely on it staying put.
TEST_F(Window, TabOrderRunsFromExitThroughTheFirstPageToTheToolsLink)
{
    TForm1& f = *form_;
    const QList<QWidget*> expected = {f.Button1, f.Button2, f.PageControl1->Tabs(), f.Button3, f.Button4,
                                      f.LabeledEdit1, f.Button5, f.Memo1, f.Button6, f.Button1};
    QList<QWidget*> seen = {f.Button1};
    f.Button1->setFocus();
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    EXPECT_EQ(seen, expected);
    // On the settings page, Tab runs through its controls in the designed
    // order between the pages' tabs and the tools link.
    f.PageControl1->SetActivePage(f.TabSheet3);
    QStringList designed;
    for (const std::string& name : verbalint::window::TabOrder()) designed << Q(name);
    designed << QStringLiteral("Button1");
    designed.removeAll(QStringLiteral("Button3"));
    designed.removeAll(QStringLiteral("Button4"));
    designed.removeAll(QStringLiteral("LabeledEdit1"));
    designed.removeAll(QStringLiteral("Button5"));
    designed.removeAll(QStringLiteral("Memo1"));
    QStringList names = {QStringLiteral("Button1")};
    f.Button1->setFocus();
    for (int i = 1; i < designed.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        names << (focus == f.PageControl1->Tabs() ? QStringLiteral("PageControl1") : focus->objectName());
    }
    EXPECT_EQ(names, designed);
}

TEST_F(Window, EmptyFieldShowsTheMessageAndNothingElse)
{
    TForm1& f = *form_;
    f.Memo1->setPlainText(QStringLiteral("earlier"));
    bool shown = false;
    OnNextModal([&](QWidget* w) {
        ExpectMessageBox(w, QStringLiteral("请先加载内容."), QMessageBox::NoIcon, QMessageBox::Ok);
        shown = true;
        w->close();
    });
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("earlier"));
    EXPECT_EQ(f.StatusText(), QString());
    EXPECT_EQ(CheckSession::Running(), 0);
}

TEST_F(Window, MissingFileSaysTheCheckFailed)
{
    TForm1& f = *form_;
    const std::string path = dir_ / "missing.txt";
    Start(path);
    EXPECT_EQ(f.StatusText(), kChecking);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.StatusText() != kChecking; }, 10000));
    EXPECT_TRUE(f.StatusText().startsWith(QStringLiteral("检测失败")));
    EXPECT_TRUE(f.StatusText().contains(QString::fromStdString(path)));
    EXPECT_TRUE(f.StatusText().contains(QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
    EXPECT_FALSE(f.StatusBar1->Progress()->isVisible());
}

TEST_F(Window, BlanksAreAPathToo)
{
    TForm1& f = *form_;
    Start("   ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.StatusText().startsWith(QStringLiteral("检测失败")); }, 10000));
}

TEST_F(Window, FileWithoutMatchesEndsDone)
{
    TForm1& f = *form_;
    Start(Write("clean.txt", "很快，好吃，味道足，量大\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
}

TEST_F(Window, ExportedReportHoldsTheBoxsResultsUnderTheirFiles)
{
    TForm1& f = *form_;
    const std::string path = Write("copy<1>.txt", "采用最新技术\n第一次使用\n");
    Start(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CheckSession::Running() == 0 && MemoLines(f).size() == 3; }, 20000));
    const std::string page = WindowPresenter::ReportPath(dir_ / "report", false);
    const std::string table = WindowPresenter::ReportPath(dir_ / "report.CSV", true);
    EXPECT_EQ(page, dir_ / "report.html");
    EXPECT_EQ(table, dir_ / "report.CSV");
    ASSERT_EQ(f.Presenter().ExportReport(page), "");
    ASSERT_EQ(f.Presenter().ExportReport(table), "");
    EXPECT_NE(f.Presenter().ExportReport(dir_ / "report.txt"), "");
    const std::string html = verbalint::test::ReadFile(page);
    EXPECT_NE(html.find("<h3 class=\"file\">" + dir_.path() + "/copy&lt;1&gt;.txt</h3>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"text\">采用<mark>最新</mark>技术</td>"), std::string::npos);
    EXPECT_NE(html.find("结果</dt><dd>3</dd>"), std::string::npos);
    EXPECT_EQ(html.find("文本单元"), std::string::npos) << "the window does not count them";
    const std::string csv = verbalint::test::ReadFile(table);
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // A hinted row says right after its line that the use may stay, then the rule.
    const std::size_t hinted = csv.find(dir_.path() + "/copy<1>.txt,第 2 行,第一次使用,\"提示：可保留——");
    ASSERT_NE(hinted, std::string::npos);
    EXPECT_NE(csv.find("适用以下规定\",第一=", hinted), std::string::npos);
    EXPECT_NE(html.find("<mark>第一</mark>次使用</td><td>提示：可保留——"), std::string::npos);
}

TEST_F(Window, ResultsAccumulateAndTwoChecksGiveEachResultTwice)
{
    TForm1& f = *form_;
    const std::string path = Write("copy.txt", "采用最新技术\n国家级产品\n");
    const QStringList once = {QString::fromStdString(Result(13, "采用最新技术")),
                              QString::fromStdString(Result(43, "采用最新技术")),
                              QString::fromStdString(Result(1, "国家级产品")),
                              QString::fromStdString(Result(9, "国家级产品"))};
    Start(path);
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CheckSession::Running() == 0 && MemoLines(f).size() == 8; }, 20000));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    QStringList lines = MemoLines(f);
    std::sort(lines.begin(), lines.end());
    QStringList twice = once + once;
    std::sort(twice.begin(), twice.end());
    EXPECT_EQ(lines, twice);
}

TEST_F(Window, RelativePathIsTakenFromTheCurrentFolder)
{
    TForm1& f = *form_;
    Write("relative.txt", "首选\n");
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir_.path())));
    Start("relative.txt");
    const bool done = WaitForStatus(f, kDone);
    QDir::setCurrent(cwd);
    ASSERT_TRUE(done);
    EXPECT_EQ(MemoLines(f), QStringList{QString::fromStdString(Result(7, "首选"))});
}

// A file whose check takes long enough to act on while it runs.
std::string LargeFile(verbalint::test::TempDir& dir, int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) text += "第" + std::to_string(i) + "行：采用最新技术\n";
    verbalint::test::WriteFile(dir / "large.txt", text);
    return dir / "large.txt";
}

TEST_F(Window, ClearDuringACheckKeepsOnlyLaterResults)
{
    TForm1& f = *form_;
    const int lines = 200000;
    Start(LargeFile(dir_, lines));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Memo1->blockCount() > 1000; }, 20000));
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    const int afterClear = f.Memo1->blockCount();
    EXPECT_LT(afterClear, lines);
    ASSERT_TRUE(WaitForStatus(f, kDone, 60000));
    const QStringList shown = MemoLines(f);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_LT(shown.size(), 2 * lines);
    // What is shown is the tail of the results, in order.
    const int firstLine = shown.first().section(QStringLiteral("】  第"), 1).section(QStringLiteral("行"), 0, 0).toInt();
    for (int i = 0; i < shown.size(); ++i) {
        const int line = firstLine + (i + (shown.first().contains(QStringLiteral("最新技术=")) ? 1 : 0)) / 2;
        const std::size_t entry = ((i + (shown.first().contains(QStringLiteral("最新技术=")) ? 1 : 0)) % 2) ? 43 : 13;
        ASSERT_EQ(shown[i].toStdString(), Result(entry, "第" + std::to_string(line) + "行：采用最新技术")) << i;
    }
    EXPECT_EQ(firstLine + (shown.size() + (shown.first().contains(QStringLiteral("最新技术=")) ? 1 : 0)) / 2, lines);
}

TEST_F(Window, ProgressShowsWhileACheckRuns)
{
    TForm1& f = *form_;
    Start(LargeFile(dir_, 300000));
    EXPECT_TRUE(f.StatusBar1->Progress()->isVisible());
    // Slow under the sanitizers: 600,000 results.
    ASSERT_TRUE(WaitForStatus(f, kDone, 180000));
    EXPECT_FALSE(f.StatusBar1->Progress()->isVisible());
}

TEST_F(Window, ClosingDuringALargeCheckEndsIt)
{
    Start(LargeFile(dir_, 400000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Memo1->blockCount() > 100; }, 20000));
    form_->close();
    form_.reset();  // the window is gone while the check runs
    EXPECT_TRUE(CheckSession::WaitForAll(std::chrono::seconds(5)));
    QTest::qWait(50);  // anything still queued must not reach the window
}

class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST_F(Window, WebLinksCarryTheProductAndVersion)
{
    TForm1& f = *form_;
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    const QUrl update(QStringLiteral("https://update.verbalint.org/?v=zarvik" VERBALINT_VERSION));
    const QUrl tools(QStringLiteral("https://verbalint.org/?v=zarvik" VERBALINT_VERSION));
    EXPECT_EQ(catcher.opened, (QList<QUrl>{update, tools, tools}));
    EXPECT_EQ(f.Label1->text(), tools.host());
}

// The hidden designed controls keep their text for show only: the check
// takes the engine's list, and the title and links the built version, even
// when something has changed what those controls hold.
TEST_F(Window, HiddenControlsAreNotReadBack)
{
    TForm1& f = *form_;
    f.Memo2->setPlainText(QStringLiteral("天花板=平台禁用词"));
    f.Edit_SoftVer->setText(QStringLiteral("0.0"));
    Start(Write("a.txt", "全网销量第一\n天花板\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    EXPECT_EQ(MemoLines(f), ToQt({"【第一=严禁使用极限用语】  全网销量第一", "【全网销量第一=严禁使用极限用语】  全网销量第一"}));
    EXPECT_EQ(f.LinkAddress(verbalint::window::kToolsHost),
              QUrl(QStringLiteral("https://verbalint.org/?v=zarvik" VERBALINT_VERSION)));
}

TEST_F(Window, BrowseOffersTextFilesAndTakesTheChosenPath)
{
    TForm1& f = *form_;
    f.LabeledEdit1->setText(QStringLiteral("typed earlier.txt"));
    OnNextModal([&](QWidget* w) {
        EXPECT_EQ(w, f.OpenDialog1);
        EXPECT_EQ(f.OpenDialog1->nameFilters(),
                  (QStringList{QStringLiteral("所有支持的文件(*.txt *.docx *.xlsx *.csv *.tsv *.html *.htm *.png *.jpg *.jpeg *.webp *.bmp *.gif)"),
                               QStringLiteral("txt(*.txt)"), QStringLiteral("Word(*.docx)"),
                               QStringLiteral("Excel(*.xlsx)"), QStringLiteral("CSV(*.csv *.tsv)"),
                               QStringLiteral("HTML(*.html *.htm)"),
                               QStringLiteral("图片(*.png *.jpg *.jpeg *.webp *.bmp *.gif)")}));
        EXPECT_EQ(f.OpenDialog1->selectedNameFilter(), f.OpenDialog1->nameFilters().first());
        EXPECT_EQ(f.OpenDialog1->fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(f.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
        f.OpenDialog1->reject();
    });
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    EXPECT_EQ(f.LabeledEdit1->text(), QStringLiteral("typed earlier.txt"));

    // A name that does not exist yet is taken as it is.
    const QString missing = QString::fromStdString(dir_ / "not-yet.txt");
    OnNextModal([&](QWidget*) {
        f.OpenDialog1->setDirectory(QString::fromStdString(dir_.path()));
        auto* name = f.OpenDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("not-yet.txt"));
        static_cast<QDialog*>(f.OpenDialog1)->accept();
    });
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    EXPECT_EQ(f.LabeledEdit1->text(), missing);

    // The dialog offers the last choice again.
    OnNextModal([&](QWidget*) {
        auto* name = f.OpenDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("not-yet.txt"));
        EXPECT_EQ(f.OpenDialog1->directory().absolutePath(), QString::fromStdString(dir_.path()));
        f.OpenDialog1->reject();
    });
    QTest::mouseClick(f.Button3, Qt::LeftButton);
}

TEST_F(Window, DroppingAFileTakesItsPath)
{
    TForm1& f = *form_;
    const QString path = QString::fromStdString(Write("dropped.txt", "x"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
    EXPECT_EQ(f.LabeledEdit1->text(), path);
}

TEST_F(Window, ExitClosesTheWindow)
{
    TForm1& f = *form_;
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
}

// Each mark covers exactly the word, wherever it stands in the line: after
// characters of several bytes, after ill-formed bytes (each one U+FFFD),
// after characters outside the BMP (two UTF-16 units), overlapping itself,
// and in a line too long to show whole.
TEST_F(Window, RecordsReachTheRowsAndTheWordsAreMarkedInSight)
{
    TForm1& f = *form_;
    Start(Write("marks.txt", "好评如潮\n\xF0\x9F\x98\x80采用最新技术\n国家级产品\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    const ResultRows& rows = f.Presenter().Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.LineNumber(0), 2u);
    EXPECT_EQ(rows.Entry(0), verbalint::BuiltInEntries()[12]);
    EXPECT_EQ(rows.Line(0), "\xF0\x9F\x98\x80采用最新技术");
    EXPECT_EQ(rows.LineNumber(2), 3u);
    // The box's text is the result lines, unchanged.
    EXPECT_EQ(MemoLines(f), (QStringList{Q(Result(13, "\xF0\x9F\x98\x80采用最新技术")),
                                         Q(Result(43, "\xF0\x9F\x98\x80采用最新技术")),
                                         Q(Result(1, "国家级产品")), Q(Result(9, "国家级产品"))}));

    // Every row in sight has its word marked, in its severity's colour.
    f.Memo1->RefreshMarks();
    const QList<QTextEdit::ExtraSelection> marks = f.Memo1->extraSelections();
    ASSERT_EQ(marks.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QTextBlock block = f.Memo1->document()->findBlockByNumber(i);
        const QTextCursor& c = marks[i].cursor;
        EXPECT_EQ(c.block().blockNumber(), i);
        EXPECT_EQ(c.selectedText(), Q(std::string(verbalint::WordOfEntry(rows.Entry(static_cast<std::size_t>(i))))));
        const std::uint32_t colour = verbalint::window::MarkColour(rows.SeverityOf(static_cast<std::size_t>(i)),
                                                                   rows.Hinted(static_cast<std::size_t>(i)));
        EXPECT_EQ(marks[i].format.background().color().rgb() & 0xFFFFFFu, colour) << i;
        EXPECT_EQ(block.userState(), i);
    }
}

// Once a check is done the box shows its first result, and the rows then in
// sight are marked; a user who scrolled away is left there.
TEST_F(Window, TheViewShowsACheckFromItsFirstResultUnlessScrolledAway)
{
    TForm1& f = *form_;
    std::string text;
    for (int i = 0; i < 300; ++i) text += "第" + std::to_string(i) + "行：首选\n";
    const std::string path = Write("many.txt", text);
    QScrollBar* bar = f.Memo1->verticalScrollBar();
    // Marks in sight, by block.
    const auto marked = [&] {
        std::set<int> blocks;
        for (const QTextEdit::ExtraSelection& s : f.Memo1->extraSelections()) blocks.insert(s.cursor.blockNumber());
        return blocks;
    };

    Start(path);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    ASSERT_EQ(f.Memo1->blockCount(), 300);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(marked().count(0), 1u);
    EXPECT_EQ(marked().count(299), 0u);

    // The next check's results start at its first.
    Start(path);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    ASSERT_EQ(f.Memo1->blockCount(), 600);
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(marked().count(300), 1u);
    EXPECT_EQ(marked().count(0), 0u);

    // Scrolled away by the user, the view stays.
    bar->setValue(50);
    Start(path);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    ASSERT_EQ(f.Memo1->blockCount(), 900);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(marked().count(50), 1u);
    EXPECT_EQ(marked().count(600), 0u);
}

TEST_F(Window, AResultLikelyAllowedIsGreyedAndCounted)
{
    TForm1& f = *form_;
    Start(Write("hinted.txt", "第一次使用请先充电\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    const ResultRows& rows = f.Presenter().Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows.Hinted(0));
    EXPECT_FALSE(rows.HintReason(0).empty());
    f.Memo1->RefreshMarks();
    const QList<QTextEdit::ExtraSelection> marks = f.Memo1->extraSelections();
    ASSERT_EQ(marks.size(), 2);
    // The whole line greyed, then the word marked in the muted colour.
    EXPECT_EQ(marks[0].cursor.selectedText(), MemoLines(f)[0]);
    EXPECT_EQ(marks[0].format.foreground().color().rgb() & 0xFFFFFFu, verbalint::window::MarkColours::kHintedText);
    EXPECT_EQ(marks[1].cursor.selectedText(), QStringLiteral("第一"));
    EXPECT_EQ(marks[1].format.background().color().rgb() & 0xFFFFFFu, verbalint::window::MarkColours::kHintedMark);
    EXPECT_TRUE(f.StatusBar1->Info()->toolTip().endsWith(QStringLiteral("可能无碍 1")))
        << f.StatusBar1->Info()->toolTip().toStdString();
    // The details say first that the use may stay, and why, then the rule.
    const QStringList details = Q(f.Presenter().DetailsText(0)).split(QLatin1Char('\n'));
    ASSERT_GE(details.size(), 4);
    EXPECT_EQ(details[1], QString());
    EXPECT_EQ(details[2], QStringLiteral("提示：可保留——") + Q(std::string(rows.HintReason(0))) +
                              QStringLiteral("；如用作宣传说法，适用以下规定"));
    EXPECT_TRUE(details[3].startsWith(QStringLiteral("风险："))) << details[3].toStdString();
}

TEST_F(Window, SelectingARowDescribesItAndEnterOpensItsDetails)
{
    TForm1& f = *form_;
    Start(Write("details.txt", "采用最新技术\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    const ResultRows& rows = f.Presenter().Rows();
    ASSERT_EQ(rows.size(), 2u);
    // When a check ends, its counts stand beside the status.
    verbalint::window::ResultCounts counts;
    counts.total = 2;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ++counts.bySeverity[static_cast<std::size_t>(rows.SeverityOf(r))];
        counts.hinted += rows.Hinted(r) ? 1 : 0;
    }
    EXPECT_EQ(f.StatusText(), kDone);
    EXPECT_TRUE(f.StatusBar1->Info()->isVisible());
    EXPECT_EQ(f.StatusBar1->Info()->toolTip(), Q(verbalint::window::CountsText(counts)));

    f.Memo1->setFocus();
    QTextCursor cursor(f.Memo1->document()->findBlockByNumber(1));
    f.Memo1->setTextCursor(cursor);
    const QString selection = f.StatusBar1->Info()->toolTip();
    EXPECT_EQ(selection, Q(f.Presenter().SelectionText(1)));
    EXPECT_TRUE(selection.startsWith(QStringLiteral("第1行 · 绝对化用语 · 风险："))) << selection.toStdString();
    EXPECT_TRUE(selection.contains(QStringLiteral(" · 建议："))) << selection.toStdString();
    EXPECT_EQ(f.StatusText(), kDone);

    bool shown = false;
    OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), QStringLiteral("DetailsBox"));
        const QString text = box->text();
        EXPECT_EQ(text, Q(f.Presenter().DetailsText(1)));
        for (const char* part : {"第1行：", "【最新技术=绝对化用语】  采用最新技术", "风险：", "依据：", "处罚：", "建议："}) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();
        }
        shown = true;
        w->close();
    });
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    EXPECT_TRUE(shown);
    // Enter did not edit the box.
    EXPECT_EQ(f.Memo1->document()->blockCount(), 2);
}

TEST_F(Window, ALongLineIsShownCutAndCopiedWhole)
{
    TForm1& f = *form_;
    std::string line;
    while (line.size() < (300u << 10)) line += "面料柔软舒适，做工精细。";
    line += "采用最新技术";
    for (int i = 0; i < 200; ++i) line += "面料柔软舒适，做工精细。";
    Start(Write("long.txt", line + "\n短的一行：首选\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    const QStringList shown = MemoLines(f);
    ASSERT_EQ(shown.size(), 3);
    const QString whole = Q(Result(13, line));
    EXPECT_LT(shown[0].size(), 1200);
    EXPECT_TRUE(shown[0].startsWith(Q(verbalint::MakeResultLine(verbalint::BuiltInEntries()[12], "…"))));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("采用最新技术")));
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("字，只显示一部分〕")));
    EXPECT_EQ(shown[2], Q(Result(7, "短的一行：首选")));
    EXPECT_EQ(Q(f.Presenter().Rows().Text(0)), whole);

    f.Memo1->selectAll();
    f.Memo1->copy();
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), 3);
    EXPECT_EQ(copied[0], whole);
    EXPECT_EQ(copied[1], Q(Result(43, line)));
    EXPECT_EQ(copied[2], shown[2]);
}

TEST_F(Window, AFailureShowsTheReasonWholeWithAShortenedPath)
{
    TForm1& f = *form_;
    const std::string path =
        dir_ / "二〇二四年春季新款连衣裙商品详情页文案（第三版，已按平台要求修改，修改版-最终稿，请勿外传）/"
               "商品文案（修改版-最终稿）.txt";
    Start(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.StatusText() != kChecking; }, 10000));
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString whole = QStringLiteral("检测失败：") + Q(path) + QStringLiteral(": ") + reason;
    const QString status = f.StatusText();
    EXPECT_TRUE(status.startsWith(QStringLiteral("检测失败：/"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("最终稿）.txt: ") + reason)) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("…")));
    // Once the progress bar has gone, the panel has the bar's width.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.StatusBar1->Panel()->width() > 560; }, 2000));
    EXPECT_LE(f.StatusBar1->Panel()->fontMetrics().horizontalAdvance(status), f.StatusBar1->Panel()->width());
    EXPECT_EQ(f.StatusBar1->Panel()->toolTip(), whole);
    EXPECT_FALSE(f.StatusBar1->Info()->isVisible());
}

TEST(ResultRows, MarksSitOnTheWordsCharacters)
{
    const std::string filler(3000, 'a');
    const struct {
        const char* what;
        std::string entry;
        std::string line;
        std::vector<std::size_t> starts;  // in UTF-16 units of the line as shown, after the prefix
    } table[] = {
        {"Chinese before", "最新=绝对化用语", "采用最新技术", {2}},
        {"twice", "最新=绝对化用语", "最新款最新技术", {0, 3}},
        {"ill-formed bytes", "最新=绝对化用语", "\xFF\xFE最新\xE6\x9C", {2}},
        {"outside the BMP", "最新=绝对化用语", "\xF0\x9F\x98\x80最新\xF0\x9F\x98\x80最新", {2, 6}},
        {"overlapping", "哈哈=测试", "哈哈哈", {0, 1}},
        {"in a long line, near its start", "最新=绝对化用语", "最新" + filler, {0}},
        {"in a long line, far in", "最新=绝对化用语", filler + "最新" + filler, {1 + ResultRows::kContextChars}},
        {"in a long line, before and beyond the cut", "最新=绝对化用语", "最新" + filler + "最新", {0}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        std::vector<Finding> records = RecordsOf(row.line, {row.entry});
        ASSERT_EQ(records.size(), 1u);
        ResultRows rows;
        std::string shown;
        rows.Add(1, std::move(records[0]), &shown);
        EXPECT_EQ(rows.ShownText(0), shown);
        EXPECT_EQ(rows.Text(0), verbalint::MakeResultLine(row.entry, rows.Line(0)));
        const QString shownText = Q(shown);
        const QString prefix = Q(verbalint::MakeResultLine(row.entry, ""));
        ASSERT_TRUE(shownText.startsWith(prefix));
        const QString word = Q(std::string(verbalint::WordOfEntry(row.entry)));
        const std::vector<verbalint::window::TextSpan> marks = rows.Marks(0);
        ASSERT_EQ(marks.size(), row.starts.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].start, static_cast<std::size_t>(prefix.size()) + row.starts[i]);
            EXPECT_EQ(shownText.mid(static_cast<qsizetype>(marks[i].start), static_cast<qsizetype>(marks[i].length)),
                      word);
        }
        const bool cut = row.line.size() > ResultRows::kShownChars;
        EXPECT_EQ(rows.Cut(0), cut);
        if (cut) {
            const auto chars = static_cast<std::size_t>(Q(std::string(rows.Line(0))).size());
            EXPECT_TRUE(shownText.endsWith(Q(verbalint::window::CutAfter(chars)))) << shownText.toStdString();
            EXPECT_LT(shownText.size(), static_cast<qsizetype>(ResultRows::kShownChars + 100));
        }
    }
}

// With variant matching a mark covers the occurrence as it is written, and
// says whether it is a variant.
TEST(ResultRows, AVariantIsMarkedAsWritten)
{
    const std::string entry = "最好=绝对化用语";
    std::vector<Finding> records;
    verbalint::Checker checker(verbalint::CheckSetup{{entry}, {}, {}, true, "UTF-8"});
    checker.CheckBytes("最\xF0\x9F\x94\xA5好，最好\n", "test",
                       [&](const verbalint::ScanResult& r) { records.emplace_back(r, checker.catalogue()); });
    ASSERT_EQ(records.size(), 1u);
    ResultRows rows;
    rows.Add(1, std::move(records[0]));
    const std::size_t prefix = static_cast<std::size_t>(Q(verbalint::MakeResultLine(entry, "")).size());
    // The emoji takes two UTF-16 units.
    const std::vector<verbalint::window::TextSpan> expected = {{prefix, 4, true}, {prefix + 5, 2, false}};
    EXPECT_EQ(rows.Marks(0), expected);
}

TEST(FailureStatus, ThePathIsShortenedInItsMiddleAndTheReasonKeptWhole)
{
    const std::string path = "/home/小林/文档/二〇二四年春季新款连衣裙商品详情页文案（第三版，修改版-最终稿）/商品文案.txt";
    const std::string reason = "没有那个文件或目录";
    auto fitsIn = [](qsizetype limit) {
        return [limit](const std::string& text) { return Q(text).size() <= limit; };
    };
    const std::string whole = "检测失败：" + path + ": " + reason;
    EXPECT_EQ(verbalint::window::FailureStatusText(path, reason, fitsIn(1000)), whole);

    const QString cut = Q(verbalint::window::FailureStatusText(path, reason, fitsIn(40)));
    EXPECT_EQ(cut.size(), 40);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("检测失败：/home/"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("案.txt: 没有那个文件或目录"))) << cut.toStdString();
    EXPECT_EQ(cut.count(QStringLiteral("…")), 1);

    // With no room even for the reason, the path gives way and the reason
    // stays whole.
    const QString tight = Q(verbalint::window::FailureStatusText(path, reason, fitsIn(5)));
    EXPECT_EQ(tight, QStringLiteral("检测失败：…: 没有那个文件或目录"));
}

TEST(ResultCounts, TextNamesEachSeverityAndTheHinted)
{
    verbalint::window::ResultCounts counts;
    EXPECT_EQ(verbalint::window::CountsText(counts), "");
    counts.bySeverity = {1, 2, 3};
    counts.hinted = 4;
    counts.total = 6;
    EXPECT_EQ(verbalint::window::CountsText(counts), "严重 1 · 高 2 · 中 3 · 可能无碍 4");
}

TEST(SingleInstanceLock, OneHolderAtATime)
{
    verbalint::test::TempDir dir;
    {
        SingleInstance first;
        ASSERT_EQ(first.Acquire(dir.path(), "Verbalint"), SingleInstance::Outcome::First);
        EXPECT_EQ(first.path(), dir / "Verbalint.lock");
        SingleInstance second;
        EXPECT_EQ(second.Acquire(dir.path(), "Verbalint"), SingleInstance::Outcome::AlreadyRunning);
    }
    SingleInstance afterwards;  // the first let go when it ended
    EXPECT_EQ(afterwards.Acquire(dir.path(), "Verbalint"), SingleInstance::Outcome::First);

    SingleInstance nowhere;
    EXPECT_EQ(nowhere.Acquire(dir / "missing-folder", "Verbalint"), SingleInstance::Outcome::Failed);
    EXPECT_FALSE(nowhere.error().empty());

    // An empty folder never turns into the root folder.
    SingleInstance noFolder;
    EXPECT_EQ(noFolder.Acquire(std::string(), "Verbalint"), SingleInstance::Outcome::Failed);
    EXPECT_FALSE(noFolder.error().empty());
}

TEST(SingleInstanceLock, FolderIsTheUsersOwn)
{
    verbalint::test::TempDir xdg;  // mkdtemp makes it 0700
    verbalint::test::TempDir tmp;
    const std::string own = tmp / ("verbalint-" + std::to_string(::geteuid()));

    SingleInstance::Folder folder = SingleInstance::RuntimeFolder(xdg.path().c_str(), tmp.path().c_str());
    EXPECT_EQ(folder.path, xdg.path());
    EXPECT_EQ(folder.error, "");

    // Without a usable runtime folder: verbalint-UID under the temporary
    // folder, made private.
    const std::string openToAll = xdg / "open";
    ASSERT_EQ(::mkdir(openToAll.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(openToAll.c_str(), 0777), 0);
    const std::string relative = "relative/run";
    const std::string missing = xdg / "missing";
    const std::string trailing = tmp.path() + "/";
    const struct {
        const char* xdg;
        const char* tmp;
    } fallbacks[] = {
        {nullptr, tmp.path().c_str()},  {"", tmp.path().c_str()},       {relative.c_str(), tmp.path().c_str()},
        {missing.c_str(), tmp.path().c_str()}, {openToAll.c_str(), tmp.path().c_str()}, {nullptr, trailing.c_str()},
    };
    for (const auto& row : fallbacks) {
        const std::string label = row.xdg == nullptr ? "(unset)" : row.xdg;
        folder = SingleInstance::RuntimeFolder(row.xdg, row.tmp);
        EXPECT_EQ(folder.path, own) << label;
        EXPECT_EQ(folder.error, "") << label;
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0) << label;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << label;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << label;
    }
    SingleInstance lock;
    EXPECT_EQ(lock.Acquire(folder, "Verbalint"), SingleInstance::Outcome::First);
    EXPECT_EQ(lock.path(), own + "/Verbalint.lock");

    // Something else already in its place in the shared temporary folder is
    // refused, and no lock is taken anywhere.
    const struct {
        const char* what;
        std::function<bool(const std::string& path)> make;
    } planted[] = {
        {"a link to a folder of ours", [&](const std::string& p) { return ::symlink(xdg.path().c_str(), p.c_str()) == 0; }},
        {"a file", [](const std::string& p) { verbalint::test::WriteFile(p, "x"); return true; }},
        {"a folder open to others", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0 && ::chmod(p.c_str(), 0755) == 0; }},
        {"a folder of another user", [](const std::string& p) {
             return ::geteuid() == 0 && ::mkdir(p.c_str(), 0700) == 0 && ::chown(p.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto& row : planted) {
        verbalint::test::TempDir shared;
        const std::string path = shared / ("verbalint-" + std::to_string(::geteuid()));
        if (!row.make(path)) {
            std::printf("skipped: cannot make %s here\n", row.what);
            continue;
        }
        folder = SingleInstance::RuntimeFolder(nullptr, shared.path().c_str());
        EXPECT_NE(folder.error, "") << row.what;
        SingleInstance refused;
        EXPECT_EQ(refused.Acquire(folder, "Verbalint"), SingleInstance::Outcome::Failed) << row.what;
        EXPECT_EQ(refused.path(), path + "/Verbalint.lock") << row.what;
        EXPECT_EQ(refused.error(), folder.error) << row.what;
        EXPECT_NE(::access((xdg / "Verbalint.lock").c_str(), F_OK), 0) << row.what;
    }
}

// Drives a session as a window's message loop would, with no toolkit: a
// post raises a flag, and the loop answers it by calling Deliver().
class SessionDriver {
public:
    SessionDriver()
        : session([this] { posted = true; }, Callbacks())
    {
    }

    // Delivers until done() holds; false when the time ran out first.
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (posted.exchange(false)) {
                session.Deliver();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

    std::atomic<bool> posted{false};
    std::vector<std::string> lines;
    std::vector<verbalint::Finding> records;
    std::vector<std::pair<int, std::string>> finished;
    CheckSession session;

private:
    CheckSession::Callbacks Callbacks()
    {
        CheckSession::Callbacks c;
        c.results = [this](int, std::vector<verbalint::Finding>& records) {
            for (verbalint::Finding& r : records) {
                lines.push_back(r.Text());
                this->records.push_back(std::move(r));
            }
        };
        c.finished = [this](int check, std::string_view path, std::string_view reason) {
            finished.emplace_back(check, reason.empty() ? std::string() : std::string(path) + ": " + std::string(reason));
        };
        return c;
    }
};

TEST(CheckSession, FailureTextsLeaveTheQueueSoLaterChecksFinish)
{
    verbalint::test::TempDir dir;
    SessionDriver d;
    // 300 failures naming a 32,000-byte path: more text than a session lets
    // wait for the window, so it must all be taken off again.
    const std::string longPath = dir / ("missing-" + std::string(32000, 'x') + ".txt");
    const int failures = 300;
    for (int i = 0; i < failures; ++i) d.session.Start(longPath, verbalint::CheckSetup{verbalint::BuiltInEntries(), {}, {}, false, "UTF-8"});
    ASSERT_TRUE(d.RunUntil([&] { return d.finished.size() == failures; }));
    for (const auto& [check, failure] : d.finished) {
        ASSERT_EQ(failure.substr(0, longPath.size() + 2), longPath + ": ") << check;
    }
    EXPECT_EQ(d.session.QueuedBytes(), 0u);

    verbalint::test::WriteFile(dir / "valid.txt", "采用最新技术\n");
    const int valid = d.session.Start(dir / "valid.txt", verbalint::CheckSetup{verbalint::BuiltInEntries(), {}, {}, false, "UTF-8"});
    ASSERT_TRUE(d.RunUntil([&] { return d.finished.size() == failures + 1; }));
    EXPECT_EQ(d.finished.back(), std::make_pair(valid, std::string()));
    EXPECT_EQ(d.lines, (std::vector<std::string>{Result(13, "采用最新技术"), Result(43, "采用最新技术")}));
    EXPECT_EQ(d.session.QueuedBytes(), 0u);
    EXPECT_TRUE(CheckSession::WaitForAll(std::chrono::seconds(10)));
}

// The status text a check of path (UTF-8, typed into the field) ends with,
// printed in UTF-8: run by the locale tests in a process of their own, as
// the locale is fixed when the application starts.
int PrintStatusOfCheck(const char* path)
{
    TForm1 form;
    form.show();
    form.LabeledEdit1->setText(QString::fromUtf8(path));
    form.Button4Click();
    if (!QTest::qWaitFor([&] { return form.StatusText() != kChecking; }, 10000)) return 1;
    const QByteArray status = form.StatusText().toUtf8();
    std::fwrite(status.data(), 1, static_cast<std::size_t>(status.size()), stdout);
    return 0;
}

// Output of a shell command.
std::string CommandOutput(const std::string& cmd)
{
    std::string out;
    FILE* child = ::popen(cmd.c_str(), "r");
    if (child == nullptr) return out;
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, child)) > 0;) out.append(buf, got);
    if (::pclose(child) != 0) out.insert(0, "(failed) ");
    return out;
}

// Makes the locale when it is missing: localedef needs no network, only the
// locale sources and the right to write the system's locale archive. Asked
// of a new process each time, as this one keeps the archive it first saw.
bool HaveLocale(const char* name, const char* input, const char* charmap)
{
    const std::string probe = std::string("LC_ALL=") + name + " locale charmap 2>/dev/null";
    if (CommandOutput(probe) == std::string(charmap) + "\n") return true;
    CommandOutput(std::string("localedef -i ") + input + " -f " + charmap + " " + name + " >/dev/null 2>&1");
    return CommandOutput(probe) == std::string(charmap) + "\n";
}

TEST(GbkLocale, AFailedCheckReadsRightInTheWindow)
{
    ASSERT_TRUE(HaveLocale("zh_CN.GBK", "zh_CN", "GBK")) << "localedef failed: is the locales package there?";
    ASSERT_TRUE(HaveLocale("zh_CN.UTF-8", "zh_CN", "UTF-8"));
    verbalint::test::TempDir dir;
    const std::string path = dir / "不存在.txt";
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string out =
        CommandOutput(std::string("env -u LANGUAGE LC_ALL=zh_CN.GBK LANG=zh_CN.GBK QT_QPA_PLATFORM=offscreen '") +
                      self + "' --print-status-of-check '" + path + "' 2>/dev/null");

    const QString status = QString::fromUtf8(out);
    const QString start = QStringLiteral("检测失败：") + QString::fromStdString(path) + QStringLiteral(": ");
    ASSERT_TRUE(status.startsWith(start)) << status.toStdString();
    EXPECT_GT(status.size(), start.size());
    EXPECT_FALSE(status.contains(QChar(0xFFFD))) << status.toStdString();
    // The reason reads as it does under the UTF-8 Chinese locale, and is
    // Chinese: English text would pass unconverted.
    const std::string reason = status.mid(start.size()).toStdString();
    EXPECT_EQ(CommandOutput("LC_ALL=zh_CN.UTF-8 env -u LANGUAGE cat '" + path + "' 2>&1 | sed 's/^[^:]*: [^:]*: //'"),
              reason + "\n");
    EXPECT_TRUE(status.mid(start.size()).contains(QChar(0x6CA1))) << reason;  // 没
}

// The text of a message box's OK button, printed in UTF-8: run in a process
// of its own, as Qt's translations are chosen when the application starts.
int PrintOkButton()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Verbalint"), QStringLiteral("请先加载内容."), QMessageBox::Ok);
    const QByteArray text = box.button(QMessageBox::Ok)->text().toUtf8();
    std::fwrite(text.data(), 1, static_cast<std::size_t>(text.size()), stdout);
    return 0;
}

TEST(ChineseLocale, MessageBoxButtonsAreInChinese)
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    auto okUnder = [&](const char* locale) {
        return CommandOutput(std::string("env -u LANGUAGE LC_ALL=") + locale + " LANG=" + locale +
                             " QT_QPA_PLATFORM=offscreen '" + self + "' --print-ok-button 2>/dev/null");
    };
    EXPECT_EQ(okUnder("zh_CN.UTF-8"), "确定");
    EXPECT_EQ(okUnder("C.UTF-8"), "OK");
}

class Throwing : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

TEST(Application, AnErrorInAHandlerIsShownAndTheProgramGoesOn)
{
    QApplication::setApplicationName(QStringLiteral("Verbalint"));
    bool shown = false;
    OnNextModal([&](QWidget* w) {
        ExpectMessageBox(w, QStringLiteral("handler failed"), QMessageBox::Critical, QMessageBox::Close);
        shown = true;
        w->close();
    });
    Throwing target;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
    EXPECT_TRUE(shown);
}

// The settings page: the variant switch and the user's two lists are saved
// in the user's folder, read again by the next window, reported line by line
// when bad, and used by the window's checks.
TEST_F(Window, SettingsAreSavedLoadedAgainAndUsedByTheCheck)
{
    TForm1& f = *form_;
    EXPECT_EQ(f.PageControl1->Tabs()->count(), 4);  // 文本检测 after the designed three
    EXPECT_EQ(f.PageControl1->PageCaption(f.TabSheet3), QStringLiteral("设置"));
    EXPECT_EQ(f.Memo3->toPlainText(), QString());
    EXPECT_FALSE(f.CheckBox1->isChecked());

    f.PageControl1->SetActivePage(f.TabSheet3);
    f.Memo3->setPlainText(QStringLiteral("天花板=平台禁用词\n坏行\n"));
    f.Memo4->setPlainText(QStringLiteral("第一次"));
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);  // saves as it changes
    EXPECT_TRUE(f.CheckBox1->isChecked());
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    ASSERT_TRUE(SettingsRead(f));
    const std::string folder = config_ / "verbalint";
    EXPECT_EQ(verbalint::test::ReadFile(folder + "/words.txt"), "天花板=平台禁用词\n坏行\n");
    EXPECT_EQ(verbalint::test::ReadFile(folder + "/allowed.txt"), "第一次\n");
    EXPECT_EQ(verbalint::test::ReadFile(folder + "/settings.ini"), "variants=1\nencoding=auto\nsupplement=0\nlongest=0\nplatforms=\nimages=0\n");
    // Nothing but the three files is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3);
    EXPECT_TRUE(f.Label4->text().contains(QStringLiteral("自有词语 第 2 行：缺少“=”")));
    EXPECT_TRUE(f.Settings().Setup(verbalint::BuiltInEntries(), "UTF-8").variants);

    f.PageControl1->SetActivePage(f.TabSheet1);
    Start(Write("a.txt", "第一次使用，行业第一\n第一次\n天花板\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    EXPECT_EQ(MemoLines(f), ToQt({Result(4, "第一次使用，行业第一"), "【天花板=平台禁用词】  天花板"}));
    // The details name the list of the shop's own word, as the page does.
    EXPECT_TRUE(Q(f.Presenter().DetailsText(1)).endsWith(QStringLiteral("\n词表：自有词语")))
        << f.Presenter().DetailsText(1);
    EXPECT_FALSE(Q(f.Presenter().DetailsText(0)).contains(QStringLiteral("词表：")));

    // Export and import go through text files.
    f.ExportList(f.Memo4, Q(dir_ / "phrases.txt"));
    EXPECT_EQ(verbalint::test::ReadFile(dir_ / "phrases.txt"), "第一次\n");
    f.ImportList(f.Memo3, Q(Write("client.txt", "\xEF\xBB\xBF遥遥领先=客户禁用词\r\n")));
    EXPECT_EQ(f.Memo3->toPlainText(), QStringLiteral("遥遥领先=客户禁用词\n"));
    EXPECT_EQ(verbalint::test::ReadFile(folder + "/words.txt"), "遥遥领先=客户禁用词\n");
    EXPECT_TRUE(f.Label4->text().startsWith(QStringLiteral("已保存到 ")));

    // The next window starts with what was saved.
    form_.reset();
    TForm1 again;
    ASSERT_TRUE(SettingsRead(again));
    EXPECT_TRUE(again.CheckBox1->isChecked());
    EXPECT_EQ(again.Memo3->toPlainText(), QStringLiteral("遥遥领先=客户禁用词\n"));
    EXPECT_EQ(again.Memo4->toPlainText(), QStringLiteral("第一次\n"));
}

// A document's result is named by its place there, as verbalint-scan -n
// names it: in the status bar, the details and the exported report.
TEST_F(Window, ADocumentsResultsAreNamedByTheirPlace)
{
    TForm1& f = *form_;
    for (const verbalint::test::DocumentFixture& document : verbalint::test::DocumentFixtures()) {
        SCOPED_TRACE(document.name);
        QTest::mouseClick(f.Button5, Qt::LeftButton);
        const std::string path = Write(document.name, document.bytes);
        Start(path);
        ASSERT_TRUE(WaitForStatus(f, kDone));
        const ResultRows& rows = f.Presenter().Rows();
        ASSERT_EQ(rows.size(), document.places.size());
        f.Memo1->setFocus();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const QString place = Q(document.places[r]);
            f.Memo1->setTextCursor(QTextCursor(f.Memo1->document()->findBlockByNumber(static_cast<int>(r))));
            const QString selection = f.StatusBar1->Info()->toolTip();
            EXPECT_TRUE(selection.startsWith(place + QStringLiteral(" · "))) << selection.toStdString();
            const QString details = Q(f.Presenter().DetailsText(r));
            EXPECT_TRUE(details.startsWith(place + QStringLiteral("：【"))) << details.toStdString();
        }
        const std::string table = dir_ / (document.name + ".report.csv");
        ASSERT_EQ(f.Presenter().ExportReport(table), "");
        const std::string csv = verbalint::test::ReadFile(table);
        for (const std::string& place : document.places) {
            EXPECT_NE(csv.find("\n" + path + "," + place + ","), std::string::npos) << place << " in " << csv;
        }
    }
}

// A check started before the saved lists have reached the page still uses
// them: its setup waits for them on the check's own thread.
TEST_F(Window, ACheckStartedWhileTheListsAreReadUsesThem)
{
    form_.reset();
    const std::string folder = config_ / "verbalint";
    std::filesystem::create_directories(folder);
    verbalint::test::WriteFile(folder + "/words.txt", "遥遥领先=客户禁用词\n");
    verbalint::test::WriteFile(folder + "/settings.ini", "variants=0\nencoding=system\n");
    form_ = std::make_unique<TForm1>();
    TForm1& f = *form_;
    f.SetCodePage("UTF-8");
    EXPECT_TRUE(f.Settings().Loading());
    Start(Write("a.txt", "遥遥领先\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    EXPECT_EQ(MemoLines(f), QStringList{QStringLiteral("【遥遥领先=客户禁用词】  遥遥领先")});
    ASSERT_TRUE(SettingsRead(f));
    EXPECT_EQ(f.Memo3->toPlainText(), QStringLiteral("遥遥领先=客户禁用词\n"));
    EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("系统默认"));
}

TEST(DoneStatus, NamesTheBytesThatDidNotDecode)
{
    EXPECT_EQ(verbalint::window::DoneStatusText({"UTF-8", true, 0}), "检测完成...");
    EXPECT_EQ(verbalint::window::DoneStatusText({"GBK", false, 12}), "检测完成...（12 个字节无法按 GBK 解码）");
}

// The page's choice of encoding, its summary before and after a save, its
// bad lines marked in their boxes, and the About page.
TEST_F(Window, TheSettingsPageSaysWhatItDid)
{
    TForm1& f = *form_;
    const QString folder = Q(config_ / "verbalint");
    // Nothing is saved yet, so nothing says so.
    EXPECT_EQ(f.Label4->text(), QStringLiteral("设置保存在 ") + folder);
    EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("自动"));
    QStringList captions;
    for (int i = 0; i < f.ComboBox1->count(); ++i) captions << f.ComboBox1->itemText(i);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("自动"), QStringLiteral("系统默认"), QStringLiteral("UTF-8"),
                                     QStringLiteral("GBK"), QStringLiteral("GB18030"), QStringLiteral("UTF-16LE"),
                                     QStringLiteral("Big5")}));

    // Choosing an encoding saves it.
    f.ComboBox1->setCurrentIndex(3);
    emit f.ComboBox1->activated(3);
    EXPECT_EQ(verbalint::test::ReadFile(config_ / "verbalint/settings.ini"), "variants=0\nencoding=GBK\nsupplement=0\nlongest=0\nplatforms=\nimages=0\n");
    EXPECT_EQ(f.Label4->text(), QStringLiteral("已保存到 ") + folder);

    // Bad lines are named by their box and marked there.
    f.Memo3->setPlainText(QStringLiteral("天花板=平台禁用词\n坏行\n=空\n"));
    f.Memo4->setPlainText(QStringLiteral("第一次\n") + QString(70, QLatin1Char('x')));
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    ASSERT_TRUE(SettingsRead(f));
    const QString summary = f.Label4->text();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("已保存到 ") + folder + QStringLiteral("\n以下各行有误"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("\n自有词语 第 2 行：缺少“=”"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("\n自有词语 第 3 行："))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("\n放行短语 第 2 行：短语长 70 个字符"))) << summary.toStdString();
    const auto markedLines = [](const QPlainTextEdit* memo) {
        std::vector<int> lines;
        for (const QTextEdit::ExtraSelection& mark : memo->extraSelections()) lines.push_back(mark.cursor.blockNumber() + 1);
        return lines;
    };
    EXPECT_EQ(markedLines(f.Memo3), (std::vector<int>{2, 3}));
    EXPECT_EQ(markedLines(f.Memo4), (std::vector<int>{2}));

    // The About page.
    const QString about = f.Label5->text();
    EXPECT_TRUE(about.contains(QStringLiteral(VERBALINT_VERSION))) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("内置词表：312 条"))) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("设置保存在：") + folder)) << about.toStdString();
}

// Ticked, the boxes change the window's checks as --supplement, --longest
// and --platform change verbalint-scan's.
TEST_F(Window, TheListSwitchesChangeTheCheck)
{
    TForm1& f = *form_;
    ASSERT_EQ(f.PlatformBoxes.size(), verbalint::PlatformLists().size());
    EXPECT_EQ(f.CheckBox2->text(), QStringLiteral("也查补充词表"));
    EXPECT_EQ(f.CheckBox3->text(), QStringLiteral("重叠的词只报最长的"));
    EXPECT_EQ(f.PlatformBoxes[0]->text(), QStringLiteral("也查小红书站外导流"));
    EXPECT_EQ(f.ImagesBox->text(), QStringLiteral("也查图片中的文字"));
    for (QCheckBox* box : f.Switches()) EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();

    const std::string path = Write("copy.txt", "纯中药，根治脚臭\n全网销量第一\n加微信咨询\n");
    Start(path);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    EXPECT_EQ(MemoLines(f), ToQt({"【第一=严禁使用极限用语】  全网销量第一", "【全网销量第一=严禁使用极限用语】  全网销量第一"}));

    f.PageControl1->SetActivePage(f.TabSheet3);
    for (QCheckBox* box : f.Switches()) QTest::mouseClick(box, Qt::LeftButton);  // each saves as it changes
    EXPECT_EQ(verbalint::test::ReadFile(config_ / "verbalint/settings.ini"),
              "variants=0\nencoding=auto\nsupplement=1\nlongest=1\nplatforms=xiaohongshu\nimages=1\n");
    f.PageControl1->SetActivePage(f.TabSheet1);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    Start(path);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    EXPECT_EQ(MemoLines(f), ToQt({"【根治=疾病与治疗宣称】  纯中药，根治脚臭", "【全网销量第一=严禁使用极限用语】  全网销量第一",
                                  "【加微信=小红书站外导流】  加微信咨询"}));
    // The details and a repeated own word name these lists in Chinese.
    EXPECT_TRUE(Q(f.Presenter().DetailsText(0)).endsWith(QStringLiteral("\n词表：补充词表")));
    EXPECT_TRUE(Q(f.Presenter().DetailsText(2)).endsWith(QStringLiteral("\n词表：小红书词表")));
    f.Memo3->setPlainText(QStringLiteral("根治=本店禁用\n"));
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    ASSERT_TRUE(SettingsRead(f));
    EXPECT_TRUE(f.Label4->text().endsWith(QStringLiteral("自有词语 第 1 行：词“根治”在补充词表中也有：“根治=疾病与治疗宣称”")))
        << f.Label4->text().toStdString();

    // The next window starts with them ticked.
    form_.reset();
    TForm1 again;
    ASSERT_TRUE(SettingsRead(again));
    for (QCheckBox* box : again.Switches()) EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
}

TEST(Style, LunaIsBuiltIn)
{
    auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    EXPECT_TRUE(ApplyStyle(app, QStringLiteral("Luna")));
    EXPECT_FALSE(app.styleSheet().isEmpty());
    EXPECT_FALSE(ApplyStyle(app, QStringLiteral("NoSuchStyle")));
    app.setStyleSheet(QString());
}

}  // namespace

// The window's exported report marks a variant as it is written, as the
// result box does.
TEST_F(Window, AnExportedVariantIsMarkedWhole)
{
    TForm1& f = *form_;
    f.PageControl1->SetActivePage(f.TabSheet3);
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);  // 也查变体写法
    ASSERT_TRUE(f.CheckBox1->isChecked());
    f.PageControl1->SetActivePage(f.TabSheet1);
    Start(Write("v.txt", "质量最 好\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    ASSERT_FALSE(MemoLines(f).isEmpty());
    const std::string page = dir_ / "v.html";
    ASSERT_EQ(f.Presenter().ExportReport(page), "");
    EXPECT_NE(verbalint::test::ReadFile(page).find("<td class=\"text\">质量<mark>最 好</mark></td>"), std::string::npos);
}

// The pictures' box makes the window's checks read a document's pictures,
// as --images does, and the status counts those with no text in them.
TEST_F(Window, ThePicturesBoxReadsADocumentsPictures)
{
    if (verbalint::ocr::FindModel().folder.empty()) GTEST_SKIP() << "no " << verbalint::ocr::kModelFile;
    if (!std::filesystem::exists(verbalint::test::kNotoSans)) GTEST_SKIP() << "no " << verbalint::test::kNotoSans;
    TForm1& f = *form_;
    verbalint::test::Picture banner;
    banner.height = 100;
    banner.lines = {{"全网最低价", 20, 60, 32}};
    verbalint::test::Picture blank;
    blank.height = 60;
    ASSERT_TRUE(verbalint::test::RenderPicture(banner, dir_ / "banner.png"));
    ASSERT_TRUE(verbalint::test::RenderPicture(blank, dir_ / "blank.png"));
    const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const std::string path =
        Write("a.docx", verbalint::test::MakeZip(
                            {{"word/document.xml", "<w:document " + kW +
                                                       "><w:body><w:p><w:r><w:t>首选</w:t></w:r></w:p></w:body></w:document>"},
                             {"word/media/image1.png", verbalint::test::ReadFile(dir_ / "banner.png")},
                             {"word/media/image2.png", verbalint::test::ReadFile(dir_ / "blank.png")}}));
    Start(path);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    EXPECT_EQ(MemoLines(f), ToQt({"【首选=严禁使用极限用语】  首选"}));

    f.PageControl1->SetActivePage(f.TabSheet3);
    QTest::mouseClick(f.ImagesBox, Qt::LeftButton);
    ASSERT_TRUE(f.ImagesBox->isChecked());
    f.PageControl1->SetActivePage(f.TabSheet1);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    Start(path);
    ASSERT_TRUE(WaitForStatus(f, kDone + QStringLiteral("（1 张图片中未找到文字）"), 30000)) << f.StatusText().toStdString();
    const QStringList lines = MemoLines(f);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("【首选=严禁使用极限用语】  首选"));
    EXPECT_TRUE(lines.contains(QStringLiteral("【最低=绝对化用语】  全网最低价"))) << lines.join('\n').toStdString();
}

// A result read from a picture file shows, in its details, the part of the
// picture around its line with the word boxed in red.
TEST_F(Window, APicturesDetailsShowTheLineWithTheWordBoxed)
{
    if (verbalint::ocr::FindModel().folder.empty()) GTEST_SKIP() << "no " << verbalint::ocr::kModelFile;
    if (!std::filesystem::exists(verbalint::test::kNotoSans)) GTEST_SKIP() << "no " << verbalint::test::kNotoSans;
    TForm1& f = *form_;
    verbalint::test::Picture banner;
    banner.width = 500;
    banner.height = 120;
    banner.lines = {{"好评返现全网最低价", 30, 70, 36}};
    const std::string path = dir_ / "banner.png";
    ASSERT_TRUE(verbalint::test::RenderPicture(banner, path));
    Start(path);
    ASSERT_TRUE(WaitForStatus(f, kDone, 30000)) << f.StatusText().toStdString();
    const QStringList lines = MemoLines(f);
    const int row = static_cast<int>(lines.indexOf(QStringLiteral("【最低=绝对化用语】  好评返现全网最低价")));
    ASSERT_GE(row, 0) << lines.join('\n').toStdString();
    f.Memo1->setFocus();
    f.Memo1->setTextCursor(QTextCursor(f.Memo1->document()->findBlockByNumber(row)));
    bool shown = false;
    OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), Q(f.Presenter().DetailsText(static_cast<std::size_t>(row))));
        const QImage image = box->iconPixmap().toImage().convertToFormat(QImage::Format_RGBA8888);
        EXPECT_GT(image.width(), 100);
        EXPECT_LE(image.width(), 600);
        EXPECT_LE(image.height(), 120);
        // The word's box: red columns in the right third of the line only.
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 0xC0 && c.green() < 0x40 && c.blue() < 0x40) {
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
            }
        }
        EXPECT_GT(first, image.width() / 2) << first;
        EXPECT_GT(last, first + 20) << last;
        shown = true;
        w->close();
    });
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    EXPECT_TRUE(shown);
}

int main(int argc, char** argv)
{
    // These tests drive the window without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--print-status-of-check") return PrintStatusOfCheck(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--print-ok-button") return PrintOkButton();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "test_window.moc"


namespace {

// Every queued file of the window has been checked.
bool AllChecked(const TForm1& form)
{
    return QTest::qWaitFor([&] { return !form.Presenter().Running() && form.Presenter().QueuedFiles() == 0; },
                           20000);
}

// The files of the box's checks, in the order of their rows.
std::vector<std::string> FilesInBox(const TForm1& form)
{
    std::vector<std::string> files;
    const WindowPresenter& p = form.Presenter();
    for (std::size_t row = 0; row < p.Rows().size(); ++row) {
        const std::string file = p.CheckFile(row);
        if (files.empty() || files.back() != file) files.push_back(file);
    }
    return files;
}

}  // namespace

// Each row's place stands in the margin as verbalint-scan -n names it, for
// text and documents alike, with its file's name at each check's first row.
TEST_F(Window, TheMarginNamesEachRowsPlaceAndEachChecksFile)
{
    TForm1& f = *form_;
    std::vector<verbalint::test::DocumentFixture> documents = verbalint::test::DocumentFixtures();
    documents.erase(documents.begin());  // the CSV table: a text file's places are covered below
    documents.insert(documents.begin(), {"copy.txt", "好\n首选好物\n最佳\n", {"第 2 行", "第 3 行"}});
    std::vector<std::string> places;
    std::vector<std::string> names;
    for (const verbalint::test::DocumentFixture& document : documents) {
        Start(Write(document.name, document.bytes));
        ASSERT_TRUE(WaitForStatus(f, kDone)) << document.name;
        for (std::size_t i = 0; i < document.places.size(); ++i) names.push_back(i == 0 ? document.name : "");
        places.insert(places.end(), document.places.begin(), document.places.end());
    }
    const WindowPresenter& p = f.Presenter();
    ASSERT_EQ(p.Rows().size(), places.size());
    for (std::size_t r = 0; r < places.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(p.MarginPlace(r), places[r]);
        EXPECT_EQ(p.MarginFile(r), names[r]);
        EXPECT_EQ(f.Memo1->MarginText(static_cast<int>(r)),
                  Q(names[r].empty() ? places[r] : names[r] + " " + places[r]));
        // The tip has the whole file name and place, however narrow the margin.
        EXPECT_EQ(p.MarginTip(r), p.CheckFile(r) + "\n" + places[r]);
    }
    // The margin sits inside the box's designed bounds, at its left.
    const verbalint::window::ControlRow* memo = verbalint::window::LayoutRow("Memo1");
    EXPECT_EQ(f.Memo1->geometry(), QRect(memo->bounds.left, memo->bounds.top, memo->bounds.width, memo->bounds.height));
    EXPECT_EQ(f.Memo1->MarginArea()->width(), TResultMemo::kMarginWidth);
    EXPECT_GE(f.Memo1->viewport()->x(), TResultMemo::kMarginWidth);
}

// A result set aside is greyed and struck through, leaves the counts and
// the report, and comes back when restored; the counts cover every check
// in the box.
TEST_F(Window, ADismissedResultLeavesTheCountsAndTheReport)
{
    TForm1& f = *form_;
    const std::string first = Write("first.txt", "首选好物\n");
    const std::string second = Write("second.txt", "最佳之选\n国家级品牌\n");
    Start(first);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    Start(second);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    const WindowPresenter& p = f.Presenter();
    ASSERT_EQ(p.Rows().size(), 3u);
    EXPECT_EQ(p.BoxCounts().total, 3u);
    EXPECT_EQ(f.StatusBar1->Info()->toolTip(), Q(verbalint::window::CountsText(p.BoxCounts())));

    emit f.Memo1->DismissRequested(1, true);
    EXPECT_TRUE(p.Rows().Dismissed(1));
    EXPECT_EQ(p.BoxCounts().total, 2u);
    EXPECT_TRUE(Q(p.SelectionText(1)).endsWith(QStringLiteral("已忽略")));
    f.Memo1->RefreshMarks();
    bool struck = false;
    for (const QTextEdit::ExtraSelection& s : f.Memo1->extraSelections()) {
        if (s.cursor.blockNumber() == 1 && s.format.fontStrikeOut()) struck = true;
        if (s.cursor.blockNumber() != 1) {
            EXPECT_FALSE(s.format.fontStrikeOut());
        }
    }
    EXPECT_TRUE(struck);

    const std::string report = dir_ / "report.csv";
    ASSERT_EQ(p.ExportReport(report), "");
    std::string csv = verbalint::test::ReadFile(report);
    EXPECT_EQ(csv.find("最佳之选"), std::string::npos) << csv;
    EXPECT_NE(csv.find("首选好物"), std::string::npos) << csv;
    EXPECT_NE(csv.find("国家级品牌"), std::string::npos) << csv;

    emit f.Memo1->DismissRequested(1, false);
    EXPECT_FALSE(p.Rows().Dismissed(1));
    EXPECT_EQ(p.BoxCounts().total, 3u);
    ASSERT_EQ(p.ExportReport(report), "");
    csv = verbalint::test::ReadFile(report);
    EXPECT_NE(csv.find("最佳之选"), std::string::npos) << csv;

    QTest::mouseClick(f.Button5, Qt::LeftButton);
    EXPECT_EQ(p.BoxCounts().total, 0u);
}

// Several files dropped, and a folder (its supported files at every depth,
// in the byte order of their names, links inside not followed), are checked
// one after another in order.
TEST_F(Window, SeveralFilesAndAFolderDroppedAreCheckedInOrder)
{
    TForm1& f = *form_;
    const std::string b = Write("b.txt", "首选\n");
    const std::string a = Write("a.txt", "最佳\n");
    std::filesystem::create_directories(dir_ / "folder/inner");
    const std::string inner = Write("folder/inner/c.txt", "首选\n");
    const std::string upper = Write("folder/B.TXT", "首选\n");
    const std::string d = Write("folder/d.csv", "名称\n首选\n");
    Write("folder/e.pdf", "首选\n");  // not a file the window reads
    std::filesystem::create_directory_symlink(dir_ / "folder/inner", dir_ / "folder/link");

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(b)), QUrl::fromLocalFile(Q(a)),
                  QUrl::fromLocalFile(Q(dir_ / "folder"))});
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
    ASSERT_TRUE(AllChecked(f));
    EXPECT_EQ(FilesInBox(f), (std::vector<std::string>{b, a, upper, d, inner}));
    EXPECT_EQ(f.LabeledEdit1->text(), Q(inner));
    // The counts are of all of them.
    EXPECT_EQ(f.Presenter().BoxCounts().total, 5u);
}

// Several files chosen in the dialog stand in the field as it writes them,
// and are checked in order.
TEST(FileField, SeveralFilesAreQuotedAndReadBack)
{
    using verbalint::window::FieldOfFiles;
    using verbalint::window::FilesOfField;
    const std::vector<std::string> two{"/a b/c.txt", "/d.docx"};
    EXPECT_EQ(FieldOfFiles(two), "\"/a b/c.txt\" \"/d.docx\"");
    EXPECT_EQ(FilesOfField(FieldOfFiles(two)), two);
    EXPECT_EQ(FieldOfFiles({"/a b/c.txt"}), "/a b/c.txt");
    // A path with quotes or blanks of its own is one file.
    for (const std::string field : {"/a b/c.txt", "\"/x.txt\"more", "\"\"", "\"/unclosed", "say \"x\".txt"}) {
        EXPECT_EQ(FilesOfField(field), std::vector<std::string>{field}) << field;
    }
    EXPECT_EQ(FilesOfField("\"/only.txt\""), std::vector<std::string>{"/only.txt"});
}

TEST_F(Window, FilesChosenTogetherAreCheckedInOrder)
{
    TForm1& f = *form_;
    const std::string b = Write("b.txt", "首选\n");
    const std::string a = Write("a.txt", "最佳\n");
    f.LabeledEdit1->setText(Q(verbalint::window::FieldOfFiles({b, a})));
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    ASSERT_TRUE(AllChecked(f));
    EXPECT_EQ(FilesInBox(f), (std::vector<std::string>{b, a}));
    // One name in quotes is that file.
    f.LabeledEdit1->setText(Q("\"" + a + "\""));
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    ASSERT_TRUE(AllChecked(f));
    ASSERT_EQ(f.Presenter().Rows().size(), 3u);
    EXPECT_EQ(f.Presenter().CheckFile(2), a);
}

// A later start given a file hands it to the running copy over the lock's
// socket, which checks the files in the order they came.
TEST(SingleInstanceLock, AFileHandedOverIsCheckedByTheRunningCopy)
{
    verbalint::test::TempDir dir;
    verbalint::test::TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string a = dir / "a.txt";
    const std::string b = dir / "b.txt";
    verbalint::test::WriteFile(a, "最佳\n");
    verbalint::test::WriteFile(b, "首选\n");

    EXPECT_FALSE(SingleInstance::HandOver(dir.path(), "Verbalint", a));  // no one running
    SingleInstance running;
    ASSERT_EQ(running.Acquire(dir.path(), "Verbalint"), SingleInstance::Outcome::First);
    const int listening = running.Listen();
    ASSERT_GE(listening, 0) << running.error();
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Verbalint.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    SingleInstance later;
    ASSERT_EQ(later.Acquire(dir.path(), "Verbalint"), SingleInstance::Outcome::AlreadyRunning);
    EXPECT_TRUE(SingleInstance::HandOver(dir.path(), "Verbalint", b));
    EXPECT_TRUE(SingleInstance::HandOver(dir.path(), "Verbalint", a));
    // Not a path: a relative name, or one with a NUL in it.
    EXPECT_TRUE(SingleInstance::HandOver(dir.path(), "Verbalint", "relative.txt"));
    EXPECT_TRUE(SingleInstance::HandOver(dir.path(), "Verbalint", std::string("/x\0y", 4)));

    TForm1 form;
    form.SetCodePage("UTF-8");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Settings().Loading(); }, 20000));
    std::vector<std::string> received;
    for (int i = 0; i < 4; ++i) {
        const std::string path = running.Receive();
        if (!path.empty()) {
            received.push_back(path);
            form.OpenHanded(QString::fromStdString(path));
        }
    }
    EXPECT_EQ(received, (std::vector<std::string>{b, a}));
    ASSERT_TRUE(AllChecked(form));
    EXPECT_EQ(FilesInBox(form), (std::vector<std::string>{b, a}));
    EXPECT_EQ(form.LabeledEdit1->text(), QString::fromStdString(a));
}

// The report is offered under a name of its file and the day, and never
// takes the place of a file the box's checks read, by whatever name.
TEST(ReportName, NamesTheFileAndTheDay)
{
    EXPECT_EQ(verbalint::window::SuggestedReportName("/home/u/文档/商品文案.txt", 2027, 1, 2),
              "检测报告-商品文案-20270102.html");
    EXPECT_EQ(verbalint::window::SuggestedReportName("", 2026, 12, 31), "检测报告-文本-20261231.html");
    EXPECT_EQ(verbalint::window::SuggestedReportName("/a/.hidden", 2026, 3, 4), "检测报告-.hidden-20260304.html");
    EXPECT_EQ(verbalint::window::SuggestedReportName("/a/b.tar.gz", 2026, 3, 4), "检测报告-b.tar-20260304.html");
    // On Linux a backslash is part of a name.
    EXPECT_EQ(verbalint::window::SuggestedReportName("/a/b\\c.txt", 2026, 3, 4), "检测报告-b\\c-20260304.html");
}

TEST_F(Window, ExportRefusesToOverwriteACheckedInput)
{
    TForm1& f = *form_;
    const std::string page = "<html><body><p>首选好物</p></body></html>\n";
    const std::string input = Write("listing.html", page);
    std::filesystem::create_symlink(input, dir_ / "link.html");
    std::filesystem::create_hard_link(input, dir_ / "hard.html");
    Start(input);
    ASSERT_TRUE(WaitForStatus(f, kDone));
    ASSERT_EQ(f.Presenter().Rows().size(), 1u);
    EXPECT_TRUE(Q(f.Presenter().SuggestedReportName()).startsWith(QStringLiteral("检测报告-listing-")));
    for (const std::string& name : {input, std::string(dir_ / "link.html"), std::string(dir_ / "hard.html")}) {
        EXPECT_EQ(f.Presenter().ExportReport(name), verbalint::window::kReportIsInput) << name;
    }
    EXPECT_EQ(verbalint::test::ReadFile(input), page);
    // Another name is written.
    EXPECT_EQ(f.Presenter().ExportReport(dir_ / "report.html"), "");
}

// On Linux a backslash is part of a file's name, which the margin keeps.
TEST_F(Window, TheMarginKeepsABackslashInAFilesName)
{
    TForm1& f = *form_;
    Start(Write("商品\\文案.txt", "首选\n"));
    ASSERT_TRUE(WaitForStatus(f, kDone));
    ASSERT_EQ(f.Presenter().Rows().size(), 1u);
    EXPECT_EQ(f.Presenter().MarginFile(0), "商品\\文案.txt");
}
