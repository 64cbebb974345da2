// How the window copes with large results, offscreen:
//   - 100,000 result lines: the longest the window's thread is kept from
//     answering while the check runs (a 5 ms heartbeat timer measures it),
//     and the time until every result is shown and the check reports done,
//     against the time QPlainTextEdit::setPlainText takes to show the same
//     text in one call, measured in the same run;
//   - 1,000,000 result lines: the same figures, to show the window still
//     answers and the check finishes.
//
// usage: verbalint-window-bench [--work DIR]
#include "TextScan.h"
#include "Unit1.h"
#include "WordList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

struct Figures {
    double showSeconds = 0;   // click to "done" with every line shown
    double longestGapMs = 0;  // longest pause of the heartbeat
    int lines = 0;
};

std::string MakeFile(const std::string& dir, int results)
{
    const std::string path = dir + "/window-" + std::to_string(results) + ".txt";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < results; ++i) out << "第" << i << "行，商品质量首选，送货很快\n";
    return path;
}

QString ExpectedText(const std::string& path)
{
    std::string all;
    verbalint::ScanOptions options;
    options.codePage = "UTF-8";
    verbalint::ScanTextFile(path, verbalint::BuiltInEntries(), [&](std::string_view r) {
        if (!all.empty()) all += '\n';
        all += r;
    }, options);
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
    TForm1 form;
    form.SetCodePage("UTF-8");
    form.show();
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
    form.LabeledEdit1->setText(QString::fromStdString(path));
    QElapsedTimer total;
    total.start();
    beat.start();
    heartbeat.start();
    form.Button4Click();
    while (form.StatusText() != QStringLiteral("检测完成...")) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (form.StatusText().startsWith(QStringLiteral("检测失败"))) break;
    }
    form.Memo1->repaint();
    f.showSeconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
    heartbeat.stop();
    f.lines = form.Memo1->blockCount();
    if (f.lines != expectedLines) {
        std::fprintf(stderr, "expected %d lines in the result box, found %d\n", expectedLines, f.lines);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string work = "bench-data";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--work") work = argv[i + 1];
    }
    ::mkdir(work.c_str(), 0755);

    const std::string small = MakeFile(work, 100000);
    const QString text = ExpectedText(small);
    const double baseline = SetPlainTextSeconds(text);
    const Figures f = RunWindow(small, 100000);
    std::printf("100,000 result lines\n");
    std::printf("  setPlainText of the same text in one call: %.3f s\n", baseline);
    std::printf("  check, every line shown and done:          %.3f s  (ratio %.2f, target at most 1.50)\n",
                f.showSeconds, f.showSeconds / baseline);
    std::printf("  longest pause of the window's thread:      %.1f ms (target at most 50)\n", f.longestGapMs);
    std::printf("  lines in the result box:                   %d\n", f.lines);

    const std::string large = MakeFile(work, 1000000);
    const Figures g = RunWindow(large, 1000000);
    std::printf("1,000,000 result lines\n");
    std::printf("  check, every line shown and done:          %.3f s\n", g.showSeconds);
    std::printf("  longest pause of the window's thread:      %.1f ms\n", g.longestGapMs);
    std::printf("  lines in the result box:                   %d\n", g.lines);
    return 0;
}
