// The few window controls whose Qt counterparts need a word of adaptation:
// a page control with button-like tabs and exact page bounds, an edit with
// its caption above it, and a status bar with one panel.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

class QStackedWidget;
class QTabBar;
class QTimer;

namespace verbalint::window {
class ResultRows;
}

// Pages with a row of tabs drawn as buttons above them. Each page is a plain
// widget whose children are placed at fixed positions.
class TPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent);

    QWidget* AddPage(const QString& caption, const QString& objectName);
    void SetPageCaption(QWidget* page, const QString& caption);
    QString PageCaption(QWidget* page) const;
    QWidget* ActivePage() const;
    void SetActivePage(QWidget* page);
    QTabBar* Tabs() const { return tabs_; }

    // Bounds of the page area inside the control.
    static constexpr int kPageLeft = 4;
    static constexpr int kPageTop = 27;
    static constexpr int kPageWidth = 608;
    static constexpr int kPageHeight = 421;

private:
    QTabBar* tabs_;
    QStackedWidget* pages_;
};

// A single-line edit with a caption label 3 pixels above it, aligned left.
class TLabeledEdit : public QLineEdit {
    Q_OBJECT
public:
    TLabeledEdit(QWidget* parent, const QString& caption);

    QLabel* EditLabel() const { return label_; }

    // Places the edit and moves its label along.
    void SetBounds(int left, int top, int width, int height);

private:
    QLabel* label_;
};

// A status bar with one text panel spanning it, and at its right a short
// text (a check's counts, or the selected result) and a progress bar that
// shows only while a check runs.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent);

    QString PanelText() const { return panel_->text(); }
    void SetPanelText(const QString& text) { panel_->setText(text); }
    QLabel* Panel() const { return panel_; }
    QLabel* Info() const { return info_; }
    QProgressBar* Progress() const { return progress_; }
    // Sets the text beside the panel; empty hides it.
    void SetInfo(const QString& text);
    // The width the panel has when nothing is shown beside it.
    int PanelRoom() const;

private:
    QLabel* panel_;
    QLabel* info_;
    QProgressBar* progress_;
};

// The result box: a plain text box in which each result row's word is
// marked in the colour of its severity, and a result that is likely allowed
// is greyed. Only the rows in sight are marked, again whenever the view
// moves or rows arrive, so that the cost does not grow with the number of
// results. A block of the text knows its row by its user state (-1: none),
// which stays with it while the user edits around it. Copying a row that is
// shown cut copies its whole line.
//
// Rows that arrive go into the text at once, but the view catches up with
// them at most every kShowEveryMs: following the end when it was there,
// laying out, marking and painting the rows in sight would otherwise be
// done again for every few hundred rows, and cost more than adding them.
//
// At its left, inside its bounds, a margin names each row's place, as an
// editor numbers its lines, with the file's name at the first row of each
// check; the whole of it is the margin's tip.
class TResultMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TResultMemo(QWidget* parent);

    static constexpr int kShowEveryMs = 80;
    static constexpr int kMarginWidth = 112;

    // What the margin shows beside a row, and its tip.
    struct Margin {
        std::function<std::string(std::size_t)> file;   // empty but at a check's first row
        std::function<std::string(std::size_t)> place;
        std::function<std::string(std::size_t)> tip;
    };

    void SetRows(const verbalint::window::ResultRows* rows) { rows_ = rows; }
    void SetMargin(Margin margin) { marginText_ = std::move(margin); }
    QWidget* MarginArea() const { return margin_; }
    // The margin's text for the block of row, as it is drawn (the file's
    // name and the place, a blank between); empty when the block has none.
    QString MarginText(int row) const;
    // The row drawn at y of the margin, or -1.
    int RowAt(int y) const;
    // Scrolls so that row is the first in sight, unless the user has
    // scrolled away from the end or from the row last shown so.
    void ShowRow(std::size_t row);
    // The row is drawn again, as it now stands.
    void RowChanged(std::size_t row);
    // Rows first .. first+count-1 are appended as the last lines.
    void AppendRows(std::size_t first, std::size_t count, const QString& text);
    // Brings the view up to date with the rows appended so far, now.
    void ShowArrivals();
    // The row of the block the cursor is in, or -1.
    int CurrentRow() const;
    // Marks the rows in sight now rather than at the next chance.
    void RefreshMarks();

signals:
    void RowSelected(int row);
    void DetailsRequested(int row);
    // 导出报告… was chosen in the context menu.
    void ExportRequested();
    // 忽略此结果 (true) or 恢复 (false) was chosen for row.
    void DismissRequested(int row, bool dismissed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void ScheduleMarks();
    // The view was scrolled by the user or by the box itself.
    void Scrolled();

    void PaintMargin(QPaintEvent* event);

    const verbalint::window::ResultRows* rows_ = nullptr;
    QWidget* margin_;
    Margin marginText_;
    bool marksPending_ = false;
    // The view lags behind the rows appended until arrivals_ times out.
    bool lagging_ = false;
    QTimer* arrivals_;
    // The view shows the last row, and keeps doing so as rows arrive.
    bool followEnd_ = true;
    // The user scrolled the view away from where the box put it.
    bool userMoved_ = false;
    bool ownScroll_ = false;
    int lastRow_ = -2;
    // Where the marks now shown are, and their colours.
    std::vector<std::tuple<int, int, std::uint32_t>> marksKey_;
};
