// The few window controls whose Qt counterparts need a word of adaptation:
// a page control with button-like tabs and exact page bounds, an edit with
// its caption above it, and a status bar with one panel.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QTabBar;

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

// A status bar with one text panel spanning it, and a progress bar at the
// right that shows only while a check runs.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent);

    QString PanelText() const { return panel_->text(); }
    void SetPanelText(const QString& text) { panel_->setText(text); }
    QLabel* Panel() const { return panel_; }
    QProgressBar* Progress() const { return progress_; }

private:
    QLabel* panel_;
    QProgressBar* progress_;
};
