// The 文本检测 page: an editor that checks copy as it is typed or pasted,
// over the toolkit-free TextCheck. Marks are drawn by a syntax highlighter,
// so they are no part of the document or its undo stack; what lies under
// the caret or the mouse is described in a strip under the editor and in a
// tip, and its context menu offers the entry's rewrites, 忽略此处 and
// 总是允许…. The text is kept in the settings folder between runs.
#pragma once

#include "CheckSetup.h"
#include "TextCheck.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QSyntaxHighlighter>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QTextBlock;
class QTimer;

class TextPage;

// The editor of the page: its menu, Ctrl+. and its tips come from the page.
class TextPageEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    TextPageEdit(TextPage* page, QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    TextPage* page_;
};

class TextPage : public QWidget {
    Q_OBJECT
public:
    // The setup of a check with the settings as they are now.
    using SetupSource = std::function<verbalint::CheckSetup()>;
    // Adds a phrase to the allowed phrases of the settings, saved as an
    // edit of that list would be; false when that cannot be done now.
    using AllowPhrase = std::function<bool(const QString& phrase)>;

    // page: the page of the page control it fills. folder: where the text
    // is kept (the settings folder; empty: nowhere).
    TextPage(QWidget* page, std::string folder, SetupSource setup, AllowPhrase allow);
    // Saves what was typed since the last save.
    ~TextPage() override;

    // The settings changed (or were read): check everything again with them.
    void SettingsChanged();

    QPlainTextEdit* Editor() const { return edit_; }
    QLabel* Counts() const { return counts_; }
    QLabel* Strip() const { return strip_; }
    QPushButton* OpenButton() const { return open_; }
    QPushButton* SaveButton() const { return save_; }
    const verbalint::window::TextCheck& Model() const { return model_; }

    // The menu offered for the mark at the cursor's position (rewrites,
    // 删除, 忽略此处, 总是允许…), or nothing when no mark is there. The
    // caller owns it.
    QMenu* MarkMenu(const QTextCursor& at, QWidget* parent);
    // Replaces the mark at at with rewrite, as one step of undo.
    void ApplyRewrite(const QTextCursor& at, const verbalint::window::Rewrite& rewrite);
    void IgnoreAt(const QTextCursor& at);
    // Asks to confirm the phrase around the mark, then adds it.
    void AllowAt(const QTextCursor& at);

    // Reads the text from path, or writes it there (as the system opens it).
    void OpenFile(const QString& path);
    void SaveFile(const QString& path);
    // Writes the text to the settings folder now, if changed.
    void Autosave();

    // The paths of the kept text and its ignored places; empty without a folder.
    std::string AutosavePath() const;
    std::string IgnoredPath() const;

    // The tip for the position pos of the editor's view; empty off marks.
    QString TipAt(const QPoint& pos) const;

    // How long the view waits after an edit before it saves the text.
    static constexpr int kAutosaveMs = 2000;
    // Longest slice of checking between two turns of the event loop.
    static constexpr int kSliceMs = 8;

private:
    class Highlighter;
    void Changed(int position, int removed, int added);
    void CheckSlice();
    void ScheduleSlice();
    void Rehighlight(const std::vector<std::size_t>& paragraphs);
    // Draws the marks of block again if they changed since it was drawn.
    void Draw(const QTextBlock& block, bool force = false);
    // The same for the blocks in sight.
    void DrawVisible();
    void ShowCaretMark();
    void ShowCounts();
    void ShowProblem(const QString& text);
    // The mark at a cursor, with its paragraph.
    const verbalint::window::TextMark* MarkOf(const QTextCursor& at, std::size_t* paragraph) const;

    verbalint::window::TextCheck model_;
    TextPageEdit* edit_;
    Highlighter* highlighter_;
    QLabel* strip_;
    QLabel* counts_;
    QPushButton* open_;
    QPushButton* save_;
    QTimer* slice_;
    QTimer* autosave_;
    std::string folder_;
    SetupSource setup_;
    AllowPhrase allow_;
    bool loading_ = false;
    bool updatingModel_ = false;
    bool drawPending_ = false;
};
