// How the window copes with large results, offscreen:
//   - 100,000 result lines: the longest the window's thread is kept from
//     answering while the check runs (a 5 ms heartbeat timer measures it),
//     and the time until every result is shown and the check reports done,
//     against the time QPlainTextEdit::setPlainText takes to show the same
//     text in one call, measured in the same run;
//   - 1,000,000 result lines: the same figures, to show the window still
//     answers and the check finishes;
//   - long lines, as product descriptions exported as one line of HTML
//     make them: a single line of 282 KB, one of 2 MB with 48 results, one
//     of 3.8 MB, and 100 lines of 100 KB. The same figures, and the time
//     the window takes to close afterwards.
//
//   - the 文本检测 page: a paste of 10,000 lines and keystrokes in it (see
//     RunTextPage).
//
// usage: verbalint-window-bench [--work DIR] [--quick] [--text-page]
#include "CheckFile.h"
#include "Checker.h"
#include "TextPage.h"
#include "Unit1.h"
#include "UserLists.h"
#include "WindowBenchInputs.h"
#include "WordList.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

struct Figures {
    double showSeconds = 0;   // click to "done" with every line shown
    double longestGapMs = 0;  // longest pause of the heartbeat during the check
    double scrollGapMs = 0;   // the same while scrolling through the results
    double closeSeconds = 0;  // closing the window afterwards
    int lines = 0;
};

// Writes text to the file name in dir and returns its path.
std::string WriteInput(const std::string& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

QString ExpectedText(const std::string& path)
{
    std::string all;
    verbalint::Checker checker(verbalint::ListSetup().Setup("UTF-8"));
    verbalint::CheckFile(checker, path, [&](const verbalint::ScanResult& r) {
        if (!all.empty()) all += '\n';
        verbalint::AppendResultLine(all, r);
    });
    return QString::fromStdString(all);
}

double SetPlainTextSeconds(const QString& text)
{
    QPlainTextEdit edit;
    edit.resize(604, 348);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.show();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    edit.setPlainText(text);
    edit.repaint();
    QCoreApplication::processEvents();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

Figures RunWindow(const std::string& path, int expectedLines)
{
    auto form = std::make_unique<TForm1>();
    form->SetCodePage("UTF-8");
    form->show();
    QCoreApplication::processEvents();
    Figures f;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double gap = static_cast<double>(beat.nsecsElapsed()) / 1e6;
        f.longestGapMs = std::max(f.longestGapMs, gap);
        beat.restart();
    });
    form->LabeledEdit1->setText(QString::fromStdString(path));
    QElapsedTimer total;
    total.start();
    beat.start();
    heartbeat.start();
    form->Button4Click();
    while (form->StatusText() != QStringLiteral("检测完成...")) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (form->StatusText().startsWith(QStringLiteral("检测失败"))) break;
    }
    form->Memo1->repaint();
    f.showSeconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
    // Then through the box, a screenful at a time in twenty places, each
    // marked as it comes in sight.
    const double checkGap = f.longestGapMs;
    f.longestGapMs = 0;
    QScrollBar* bar = form->Memo1->verticalScrollBar();
    for (int i = 0; i < 20; ++i) {
        bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * i / 19));
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    heartbeat.stop();
    f.scrollGapMs = f.longestGapMs;
    f.longestGapMs = checkGap;
    f.lines = form->Memo1->blockCount();
    if (f.lines != expectedLines) {
        std::fprintf(stderr, "expected %d lines in the result box, found %d\n", expectedLines, f.lines);
    }
    QElapsedTimer closing;
    closing.start();
    form->close();
    form.reset();
    f.closeSeconds = static_cast<double>(closing.nsecsElapsed()) / 1e9;
    return f;
}

int ResultCount(const std::string& path)
{
    int n = 0;
    verbalint::Checker checker(verbalint::ListSetup().Setup("UTF-8"));
    verbalint::CheckFile(checker, path, [&](const verbalint::ScanResult&) {
        ++n;
    });
    return n;
}

void Print(const char* title, const Figures& f, double baseline)
{
    std::printf("%s\n", title);
    if (baseline > 0) {
        std::printf("  setPlainText of the same text in one call: %.3f s\n", baseline);
        std::printf("  check, every line shown and done:          %.3f s  (ratio %.2f, target at most 1.50)\n",
                    f.showSeconds, f.showSeconds / baseline);
    } else {
        std::printf("  check, every line shown and done:          %.3f s\n", f.showSeconds);
    }
    std::printf("  longest pause of the window's thread:      %.1f ms (target at most 50)\n", f.longestGapMs);
    std::printf("  longest pause while scrolling through:     %.1f ms\n", f.scrollGapMs);
    std::printf("  closing the window afterwards:             %.3f s\n", f.closeSeconds);
    std::printf("  lines in the result box:                   %d\n", f.lines);
    std::fflush(stdout);
}

// The 文本检测 page, with settings of its own under dir:
//   - pasting 10,000 lines: the longest pause of the window's thread (a 5 ms
//     heartbeat measures it) and the time until every line is marked,
//     against the window checking the same text as a file;
//   - typing into paragraph 5,000 of them: how many paragraphs each
//     keystroke has checked, and the longest a keystroke keeps the window.
void RunTextPage(const std::string& dir)
{
    const std::string config = dir + "/text-page-config";
    ::mkdir(config.c_str(), 0755);
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // A text of an earlier run is not this run's starting point.
    std::remove((config + "/verbalint/text.txt").c_str());

    const int lines = 10000;
    const std::string text = bench::ResultLinesText(lines);
    const std::string path = WriteInput(dir, "text-page-10000.txt", text);

    auto form = std::make_unique<TForm1>();
    form->SetCodePage("UTF-8");
    form->show();
    TextPage& page = *form->TextPage1;
    const auto settled = [&] {
        return !form->Settings().Loading() && page.Model().HasSetup() && page.Model().PendingCount() == 0;
    };
    while (!settled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

    // The same text as a file, through the first page; the best of three
    // runs, as for the paste below.
    form->LabeledEdit1->setText(QString::fromStdString(path));
    double fileSeconds = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer fileTimer;
        fileTimer.start();
        form->Button4Click();
        while (form->StatusText() != QStringLiteral("检测完成...")) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (form->StatusText().startsWith(QStringLiteral("检测失败"))) break;
        }
        form->Memo1->repaint();
        fileSeconds = std::min(fileSeconds, static_cast<double>(fileTimer.nsecsElapsed()) / 1e9);
        form->Button5Click();
        form->StatusBar1->SetPanelText(QString());
    }
    // The engine alone on it, for scale.
    verbalint::CheckSetup setup;
    setup.entries = verbalint::BuiltInEntries();
    setup.codePage = "UTF-8";
    verbalint::Checker checker(setup);
    QElapsedTimer engineTimer;
    engineTimer.start();
    int engineResults = 0;
    checker.CheckBytes(text, "bench", [&](const verbalint::ScanResult&) { ++engineResults; });
    const double engineSeconds = static_cast<double>(engineTimer.nsecsElapsed()) / 1e9;

    // A plain editor pasting the same text, for scale.
    double plainPasteMs = 0;
    {
        QPlainTextEdit plain;
        plain.resize(608, 364);
        plain.show();
        QCoreApplication::processEvents();
        QApplication::clipboard()->setText(QString::fromStdString(text));
        QElapsedTimer t;
        t.start();
        plain.paste();
        plain.repaint();
        plainPasteMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    }

    form->PageControl1->SetActivePage(form->TabSheet4);
    page.Editor()->setFocus();
    QCoreApplication::processEvents();
    QApplication::clipboard()->setText(QString::fromStdString(text));
    double longestGapMs = 0;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, static_cast<double>(beat.nsecsElapsed()) / 1e6);
        beat.restart();
    });
    double pasteSeconds = 1e9;
    double pasteCallMs = 0;
    for (int run = 0; run < 3; ++run) {
        page.Editor()->clear();
        while (page.Model().PendingCount() != 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        QElapsedTimer pasteTimer;
        pasteTimer.start();
        beat.start();
        heartbeat.start();
        page.Editor()->paste();
        const double callMs = static_cast<double>(pasteTimer.nsecsElapsed()) / 1e6;
        while (page.Model().PendingCount() != 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        page.Editor()->repaint();
        const double seconds = static_cast<double>(pasteTimer.nsecsElapsed()) / 1e9;
        heartbeat.stop();
        if (seconds < pasteSeconds) {
            pasteSeconds = seconds;
            pasteCallMs = callMs;
        }
    }

    // Keystrokes in the middle of the text.
    QTextCursor middle(page.Editor()->document()->findBlockByNumber(lines / 2));
    middle.movePosition(QTextCursor::EndOfBlock);
    page.Editor()->setTextCursor(middle);
    page.Editor()->centerCursor();
    QCoreApplication::processEvents();
    const QString typed = QStringLiteral("全网最低价格，欢迎选购本店最新款式");
    const std::uint64_t checkedBefore = page.Model().ParagraphsChecked();
    double longestKeyMs = 0;
    for (const QChar c : typed) {
        QElapsedTimer key;
        key.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(page.Editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(page.Editor(), &release);
        page.Editor()->repaint();
        QCoreApplication::processEvents();
        longestKeyMs = std::max(longestKeyMs, static_cast<double>(key.nsecsElapsed()) / 1e6);
    }
    const double perKey =
        static_cast<double>(page.Model().ParagraphsChecked() - checkedBefore) / static_cast<double>(typed.size());
    std::size_t marks = page.Model().Counts().total;

    std::printf("text page, 10,000 lines (%d results)\n", engineResults);
    std::printf("  the same text as a file, through the window: %.3f s (the engine alone: %.4f s)\n", fileSeconds,
                engineSeconds);
    std::printf("  paste until every line is marked:            %.3f s  (ratio %.2f, target at most 1.50)\n",
                pasteSeconds, pasteSeconds / fileSeconds);
    std::printf("  of which the paste call itself:              %.1f ms (a plain QPlainTextEdit: %.1f ms)\n",
                pasteCallMs, plainPasteMs);
    std::printf("  longest pause of the window's thread:        %.1f ms (target at most 50, of three pastes)\n",
                longestGapMs);
    std::printf("  paragraphs checked per keystroke:            %.2f\n", perKey);
    std::printf("  longest keystroke, drawn:                    %.1f ms (target at most 16)\n", longestKeyMs);
    std::printf("  marks shown:                                 %zu\n", marks);
    std::fflush(stdout);
    form.reset();
    if (before != nullptr) {
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string work = "bench-data";
    bool quick = false;  // the first case only
    bool textPage = false;  // the text page's case only
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--work" && i + 1 < argc) work = argv[i + 1];
        if (std::string(argv[i]) == "--quick") quick = true;
        if (std::string(argv[i]) == "--text-page") textPage = true;
    }
    ::mkdir(work.c_str(), 0755);
    if (textPage) {
        RunTextPage(work);
        return 0;
    }

    const std::string small = WriteInput(work, "window-100000.txt", bench::ResultLinesText(100000));
    Print("100,000 result lines", RunWindow(small, 100000), SetPlainTextSeconds(ExpectedText(small)));
    if (quick) return 0;
    const std::string large = WriteInput(work, "window-1000000.txt", bench::ResultLinesText(1000000));
    Print("1,000,000 result lines", RunWindow(large, 1000000), 0);

    for (const auto& c : bench::kLongLineCases) {
        const std::string path = WriteInput(work, c.name, bench::LongLinesText(c.lines, c.bytes, c.words));
        const int results = ResultCount(path);
        const std::string title = std::string(c.title) + " (" + std::to_string(results) + " results)";
        Print(title.c_str(), RunWindow(path, results), SetPlainTextSeconds(ExpectedText(path)));
    }
    RunTextPage(work);
    return 0;
}
