/*
 * Keeps an editable text and a checking model in step, and draws the model's marks in the editor.
 * Edits reach Changed, which swaps the affected paragraphs in the model; a zero-interval timer
 * then runs CheckSlice until nothing is pending, and DrawVisible has the highlighter colour the
 * blocks in sight. Paragraph numbers in the model are block numbers in the document, and tips,
 * menus and the strip all find their mark through that match. While marks are drawn updatingModel_
 * is set, so that drawing is not taken for an edit. Text and ignored places are saved after a
 * pause in editing and on destruction.
 */
#include "TextPage.h"

#include "Controls.h"
#include "ScanError.h"
#include "SettingsFiles.h"
#include "WindowPresenter.h"
#include "WindowTexts.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

using verbalint::window::MarkColours;
using verbalint::window::Rewrite;
using verbalint::window::TextMark;
namespace texts = verbalint::window;

namespace {

QString Text(std::string_view utf8)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QColor Colour(std::uint32_t rgb)
{
    // Red is the high byte: 0xFF8000 gives 255, 128, 0.
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

}  // namespace

// Draws each paragraph's marks as the result box colours them: the
// severity's background, hinted ones muted, variants with a dashed line.
class TextPage::Highlighter : public QSyntaxHighlighter {
public:
    // The document becomes the highlighter's parent and deletes it. The model is held by reference
    // only, so it must be there whenever a block is drawn.
    Highlighter(QTextDocument* doc, const verbalint::window::TextCheck& model)
        : QSyntaxHighlighter(doc)
        , model_(model)
    {
    }

protected:
    void highlightBlock(const QString& text) override
    {
        const std::size_t n = static_cast<std::size_t>(currentBlock().blockNumber());
        // Returning without setting a format leaves the block plain, since the base class starts
        // each block with its formats cleared. Draw does not come here for pending paragraphs,
        // which keeps their old marks in sight until they are checked.
        if (n >= model_.ParagraphCount() || model_.IsPending(n)) return;
        const auto size = static_cast<std::size_t>(text.size());
        for (const TextMark& m : model_.Marks(n)) {
            if (m.start >= size) continue;
            QTextCharFormat format;
            format.setBackground(Colour(verbalint::window::MarkColour(m.severity, m.hinted)));
            if (m.hinted) format.setForeground(Colour(MarkColours::kHintedText));
            if (m.variant) {
                format.setUnderlineStyle(QTextCharFormat::DashUnderline);
                format.setUnderlineColor(Colour(MarkColours::kVariantLine));
            }
            // Start and length count QString's UTF-16 units, not UTF-8 bytes. The length is cut at
            // the end of the block: with 10 characters, a mark at 8 of length 5 colours 2.
            setFormat(static_cast<int>(m.start), static_cast<int>(std::min(m.length, size - m.start)), format);
        }
    }

private:
    const verbalint::window::TextCheck& model_;
};

TextPageEdit::TextPageEdit(TextPage* page, QWidget* parent)
    : QPlainTextEdit(parent)
    , page_(page)
{
}

void TextPageEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu asked for by key belongs to the caret, wherever the mouse happens to be.
    const QTextCursor at =
        event->reason() == QContextMenuEvent::Keyboard ? textCursor() : cursorForPosition(event->pos());
    // The mark's own items first, then the editor's; the editor's menu
    // keeps its actions until the menu that shows them is closed.
    std::unique_ptr<QMenu> standard(createStandardContextMenu(event->pos()));
    // Null when there is no mark at that place; then the editor's own menu is shown alone. Being
    // declared after standard, this menu is also destroyed before it, while the actions it borrows
    // still exist.
    std::unique_ptr<QMenu> menu(page_->MarkMenu(at, this));
    if (menu == nullptr) {
        standard->exec(event->globalPos());
        return;
    }
    menu->addSeparator();
    for (QAction* a : standard->actions()) menu->addAction(a);
    menu->exec(event->globalPos());
}

void TextPageEdit::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+. offers the rewrites of the mark at the caret.
    if (event->key() == Qt::Key_Period && event->modifiers() == Qt::ControlModifier) {
        if (QMenu* menu = page_->MarkMenu(textCursor(), this)) {
            menu->exec(viewport()->mapToGlobal(cursorRect().bottomLeft()));
            delete menu;
        }
        // The key is consumed even when the caret is on no mark, so the editor does not get to
        // handle it.
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextPageEdit::insertFromMimeData(const QMimeData* source)
{
    if (source == nullptr || !source->hasText()) return;
    // The text itself, rather than a document fragment made of it first,
    // which the editor would do: that takes two and a half times as long
    // for a paste of 10,000 lines.
    QString text = source->text();
    // The pair has to go first: were single carriage returns replaced before it, "a\r\nb" would
    // become "a\n\nb" and gain an empty paragraph.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // Text that is selected is replaced, in the same step of undo.
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool TextPageEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event's global position is turned into viewport coordinates, which are what
        // cursorForPosition and cursorRect work in.
        const QString tip = page_->TipAt(viewport()->mapFromGlobal(help->globalPos()));
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QPlainTextEdit::event(event);
}

TextPage::TextPage(QWidget* page, std::string folder, SetupSource setup, AllowPhrase allow)
    : QWidget(page)
    , folder_(std::move(folder))
    , setup_(std::move(setup))
    , allow_(std::move(allow))
{
    setObjectName(QStringLiteral("TextPage1"));
    // The page's designed size: the page itself is sized only once shown.
    setGeometry(0, 0, TPageControl::kPageWidth, TPageControl::kPageHeight);

    edit_ = new TextPageEdit(this, this);
    edit_->setObjectName(QStringLiteral("Memo5"));
    edit_->setGeometry(0, 0, 608, 364);
    edit_->setTabChangesFocus(true);
    edit_->setAccessibleName(Text(texts::kTextPageCaption));

    strip_ = new QLabel(this);
    strip_->setObjectName(QStringLiteral("Label7"));
    strip_->setGeometry(4, 368, 600, 20);
    strip_->setTextFormat(Qt::PlainText);

    open_ = new QPushButton(Text(texts::kTextOpenCaption), this);
    open_->setObjectName(QStringLiteral("Button12"));
    open_->setGeometry(4, 392, 75, 25);
    open_->setAutoDefault(false);
    save_ = new QPushButton(Text(texts::kTextSaveCaption), this);
    save_->setObjectName(QStringLiteral("Button13"));
    save_->setGeometry(85, 392, 75, 25);
    save_->setAutoDefault(false);

    counts_ = new QLabel(this);
    counts_->setObjectName(QStringLiteral("Label8"));
    counts_->setGeometry(170, 396, 434, 16);
    counts_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    slice_ = new QTimer(this);
    // Single shot with no interval: a slice runs once the event loop is free, and CheckSlice
    // starts the next one itself. Input and painting thus get their turn between slices.
    slice_->setSingleShot(true);
    slice_->setInterval(0);
    connect(slice_, &QTimer::timeout, this, &TextPage::CheckSlice);
    autosave_ = new QTimer(this);
    // Starting a running timer begins its wait anew, so steady typing puts the save off until
    // kAutosaveMs have passed without an edit.
    autosave_->setSingleShot(true);
    autosave_->setInterval(kAutosaveMs);
    connect(autosave_, &QTimer::timeout, this, &TextPage::Autosave);

    // The kept text first, so that it comes in as it was left.
    if (!folder_.empty()) {
        const std::string error = model_.Load(AutosavePath(), IgnoredPath());
        if (!error.empty()) {
            // Not saved over: what could not be read stays as it is.
            ShowProblem(Text(texts::kTextOpenFailed + error));
            // An empty folder_ switches saving off for as long as the page lives: Changed and
            // IgnoreAt no longer start the timer, and Autosave returns early.
            folder_.clear();
        }
    }
    // Done before Changed is connected, because the model already holds this text and should not
    // receive it again as an edit.
    edit_->setPlainText(Text(model_.Text()));
    edit_->moveCursor(QTextCursor::End);
    // The model follows every change before the highlighter draws it:
    // connected before the highlighter connects itself.
    connect(edit_->document(), &QTextDocument::contentsChange, this, &TextPage::Changed);
    highlighter_ = new Highlighter(edit_->document(), model_);
    // The page tells the highlighter which blocks to draw, and when: on
    // its own it would go through every block an edit touches, which for
    // a paste of thousands of lines is done again once they are checked,
    // and blocks out of sight need drawing only once they come in sight.
    QObject::disconnect(edit_->document(), nullptr, highlighter_, nullptr);
    connect(edit_, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int) {
        // Many update requests can come in one turn of the event loop; the flag lets them share a
        // single DrawVisible.
        if (drawPending_) return;
        drawPending_ = true;
        QTimer::singleShot(0, this, &TextPage::DrawVisible);
    });
    connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, &TextPage::ShowCaretMark);
    connect(open_, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, Text(texts::kTextOpenCaption), {}, Text(texts::kOpenFilterName));
        if (!path.isEmpty()) OpenFile(path);
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, Text(texts::kTextSaveCaption));
        dialog.setNameFilters({Text(texts::kOpenFilterName)});
        // A name typed without a suffix gets this one: "notes" is saved as "notes.txt".
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            SaveFile(dialog.selectedFiles().first());
        }
    });
    ShowCounts();
}

TextPage::~TextPage()
{
    // Saves edits whose pause has not yet run out. The timer and the strip that Autosave uses are
    // child objects, which are deleted only after this body.
    Autosave();
}

std::string TextPage::AutosavePath() const
{
    return folder_.empty() ? std::string() : verbalint::window::SettingsPath(folder_, texts::kTextAutosaveFile);
}

std::string TextPage::IgnoredPath() const
{
    return folder_.empty() ? std::string() : verbalint::window::SettingsPath(folder_, texts::kTextIgnoredFile);
}

void TextPage::SettingsChanged()
{
    try {
        model_.SetSetup(setup_());
    } catch (const std::exception& e) {
        // If setup_ throws, SetSetup is not reached and the model keeps the setup it had.
        // Returning here also skips CheckSlice, whose ShowCaretMark would write over the message.
        ShowProblem(Text(e.what()));
        return;
    }
    // What is in sight first, checked before the window is painted again.
    CheckSlice();
}

// Works out which of the model's paragraphs a change replaces, from the blocks it touches now and
// the difference in block counts. Enter pressed in block 3 of 10: blocks 3 to 4 are new, oldLast
// is 4 + 10 - 11 = 3, so one paragraph gives way to two. Joining blocks 3 and 4 of 10: only block
// 3 is new, oldLast is 3 + 10 - 9 = 4, so two give way to one.
void TextPage::Changed(int position, int removed, int added)
{
    (void)removed;
    // Drawing marks changes formats, which the document reports as a change too; the model must
    // not see it.
    if (updatingModel_) return;

    QTextDocument* doc = edit_->document();
    const int newCount = doc->blockCount();
    const int oldCount = static_cast<int>(model_.ParagraphCount());
    const int firstNew = doc->findBlock(position).blockNumber();
    // characterCount includes the final block's separator, so the last valid position is one less:
    // 3 for "abc". Past it findBlock would give an invalid block, numbered -1.
    const int end = std::min(position + added, doc->characterCount() - 1);
    const int lastNew = std::max(doc->findBlock(end).blockNumber(), firstNew);
    const int oldLast = lastNew + oldCount - newCount;
    std::vector<std::string> texts;
    // oldLast may be firstNew - 1, which replaces no paragraph and only inserts. Anything lower
    // would make the count below negative, and the cast to size_t would turn it into a huge
    // number.
    if (firstNew < 0 || oldLast < firstNew - 1) {
        // Out of step: take the whole text again.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) texts.push_back(Utf8(b.text()));
        model_.Replace(0, model_.ParagraphCount(), std::move(texts));
    } else if (lastNew - firstNew >= 64) {
        // A paste: its text in one piece, rather than block by block.
        QTextCursor range(doc->findBlockByNumber(firstNew));
        const QTextBlock last = doc->findBlockByNumber(lastNew);
        // A block's length counts its separator, which is left out here so that no empty paragraph
        // is added at the end.
        range.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        const std::string all = Utf8(range.selectedText());
        constexpr std::string_view kBlockBreak = "\xE2\x80\xA9";  // U+2029, between blocks
        for (std::size_t from = 0;;) {
            const std::size_t at = all.find(kBlockBreak, from);
            // The last piece is added before the loop ends, even when empty, so there is one text
            // for each block from firstNew to lastNew.
            texts.emplace_back(all, from, at == std::string::npos ? std::string::npos : at - from);
            if (at == std::string::npos) break;
            from = at + kBlockBreak.size();
        }
        model_.Replace(static_cast<std::size_t>(firstNew), static_cast<std::size_t>(oldLast - firstNew + 1),
                       std::move(texts));
    } else {
        // Starting from equal counts does two things: a change in the number of blocks is always
        // an edit, and the model is asked only for paragraphs it has.
        bool same = newCount == oldCount;
        for (QTextBlock b = doc->findBlockByNumber(firstNew); b.isValid() && b.blockNumber() <= lastNew;
             b = b.next()) {
            texts.push_back(Utf8(b.text()));
            same = same && texts.back() == model_.Paragraph(static_cast<std::size_t>(b.blockNumber()));
        }
        // A change of formats alone (the marks being drawn) is no edit.
        if (same) return;
        model_.Replace(static_cast<std::size_t>(firstNew), static_cast<std::size_t>(oldLast - firstNew + 1),
                       std::move(texts));
        // A keystroke's paragraph is checked at once, so that the
        // highlighter, which draws next, has its marks: they never blink.
        const std::size_t changed = static_cast<std::size_t>(lastNew - firstNew + 1);
        if (changed <= 16 && model_.HasSetup()) {
            // Has to follow Replace, which brings in the new text, and precede the drawing below,
            // because Draw passes over paragraphs still pending.
            model_.CheckPending(std::chrono::milliseconds(kSliceMs), changed, static_cast<std::size_t>(firstNew));
        }
        if (changed <= 16) {
            // Drawn at once, marks or not: the highlighter no longer knows
            // what it drew there.
            updatingModel_ = true;
            for (QTextBlock b = doc->findBlockByNumber(firstNew); b.isValid() && b.blockNumber() <= lastNew;
                 b = b.next()) {
                // Forced, because the model may hold that nothing needs drawing here while the
                // edit has disturbed the formats shown. Larger changes are left to CheckSlice and
                // DrawVisible.
                Draw(b, true);
            }
            updatingModel_ = false;
        }
    }
    if (!folder_.empty()) autosave_->start();
    ScheduleSlice();
    ShowCounts();
}

void TextPage::ScheduleSlice()
{
    // Without a setup CheckSlice returns at once, so a timer started then would achieve nothing;
    // SettingsChanged calls CheckSlice once there is one.
    if (model_.PendingCount() != 0 && model_.HasSetup() && !slice_->isActive()) slice_->start();
}

void TextPage::CheckSlice()
{
    if (!model_.HasSetup()) return;
    // From the first paragraph in sight, so that what the user sees is
    // marked first; the time of a slice shared between checking and
    // drawing what was checked.
    QElapsedTimer spent;
    spent.start();
    // The block at the viewport's top left corner is the first in sight.
    const QTextBlock top = edit_->cursorForPosition(QPoint(0, 0)).block();
    const std::size_t first = top.isValid() ? static_cast<std::size_t>(top.blockNumber()) : 0;
    // The largest size_t sets no limit on the number of paragraphs, which leaves the time as the
    // bound.
    model_.CheckPending(std::chrono::microseconds(kSliceMs * 1000), ~std::size_t{0}, first);
    DrawVisible();
    ShowCounts();
    // The paragraph under a resting caret may just have been checked, and no cursor signal would
    // bring its mark to the strip.
    ShowCaretMark();
    // Starts the timer again while paragraphs are pending; this is what carries a long text
    // through to its end.
    ScheduleSlice();
}

// The flag is cleared at the end rather than put back to its earlier value, so this must not be
// called from code that relies on it staying set.
void TextPage::Rehighlight(const std::vector<std::size_t>& paragraphs)
{
    updatingModel_ = true;
    for (std::size_t i : paragraphs) Draw(edit_->document()->findBlockByNumber(static_cast<int>(i)));
    updatingModel_ = false;
}

// Brings one block's marks up to date, with force even if the model says it needs no drawing.
// Callers set updatingModel_ around it, since the highlighter's format changes come back through
// the document's change signal.
void TextPage::Draw(const QTextBlock& block, bool force)
{
    if (!block.isValid()) return;
    const auto i = static_cast<std::size_t>(block.blockNumber());
    if (i >= model_.ParagraphCount() || model_.IsPending(i) || (!force && !model_.NeedsDrawing(i))) return;
    // Nothing drawn and nothing to draw: nothing to do.
    if (!model_.Marks(i).empty() || !block.layout()->formats().isEmpty()) highlighter_->rehighlightBlock(block);
    model_.SetDrawn(i);
}

void TextPage::DrawVisible()
{
    // Cleared before drawing, so that an update request raised from here on can schedule another
    // pass.
    drawPending_ = false;
    updatingModel_ = true;
    const int bottom = edit_->viewport()->height();
    for (QTextBlock b = edit_->cursorForPosition(QPoint(0, 0)).block(); b.isValid(); b = b.next()) {
        if (edit_->document()->documentLayout()->blockBoundingRect(b).isValid() &&
            edit_->cursorRect(QTextCursor(b)).top() > bottom) {
            break;
        }
        Draw(b);
    }
    updatingModel_ = false;
}

// Finds the mark at a cursor by its block number and its position in the block. Null means no
// mark, and paragraph is then not to be relied on. The pointer should not be used across a change
// to the model: ApplyRewrite reads what it needs before editing, and IgnoreAt takes a copy.
const TextMark* TextPage::MarkOf(const QTextCursor& at, std::size_t* paragraph) const
{
    if (at.isNull()) return nullptr;
    const int block = at.blockNumber();
    if (block < 0 || static_cast<std::size_t>(block) >= model_.ParagraphCount()) return nullptr;
    *paragraph = static_cast<std::size_t>(block);
    return model_.MarkAt(*paragraph, static_cast<std::size_t>(at.positionInBlock()));
}

void TextPage::ShowCaretMark()
{
    std::size_t paragraph = 0;
    const TextMark* mark = MarkOf(edit_->textCursor(), &paragraph);
    if (mark == nullptr) {
        strip_->setText(QString());
        strip_->setToolTip(QString());
        return;
    }
    const QString summary = Text(model_.MarkSummary(*mark));
    // The strip has one line of fixed width, so a long summary is cut with an ellipsis; the tip
    // carries the details.
    strip_->setText(strip_->fontMetrics().elidedText(summary, Qt::ElideRight, strip_->width()));
    strip_->setToolTip(Text(model_.MarkDetails(*mark)));
}

void TextPage::ShowCounts()
{
    counts_->setText(Text(model_.CountsText()));
}

void TextPage::ShowProblem(const QString& text)
{
    strip_->setText(text);
    strip_->setToolTip(text);
}

QString TextPage::TipAt(const QPoint& pos) const
{
    std::size_t paragraph = 0;
    const QTextCursor at = edit_->cursorForPosition(pos);
    const TextMark* mark = MarkOf(at, &paragraph);
    // The cursor nearest the mouse may lie just past the line's end.
    if (mark == nullptr || !edit_->cursorRect(at).adjusted(-20, -2, 20, 2).contains(pos)) return {};
    return Text(model_.MarkDetails(*mark));
}

// Builds the menu for the mark at a cursor, or returns null if there is none. The caller deletes
// it once closed; the parent would otherwise keep it until its own end.
QMenu* TextPage::MarkMenu(const QTextCursor& at, QWidget* parent)
{
    std::size_t paragraph = 0;
    const TextMark* mark = MarkOf(at, &paragraph);
    if (mark == nullptr) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("MarkMenu"));
    const QTextCursor place = at;
    int n = 0;
    for (const Rewrite& r : model_.RewritesFor(*mark)) {
        const QString caption =
            r.text.empty() ? Text(texts::kTextRemove) : Text(texts::kTextReplaceBefore) + Text(r.text);
        QAction* action = menu->addAction(caption);
        action->setObjectName(QStringLiteral("Rewrite%1").arg(n++));
        // The cursor and the rewrite are captured as copies, as the loop's reference is gone when
        // the action fires. A QTextCursor moves along with edits, and ApplyRewrite looks up the
        // mark there afresh.
        connect(action, &QAction::triggered, this, [this, place, r] { ApplyRewrite(place, r); });
    }
    if (n != 0) menu->addSeparator();
    QAction* ignore = menu->addAction(Text(texts::kTextIgnoreHere));
    ignore->setObjectName(QStringLiteral("IgnoreHere"));
    connect(ignore, &QAction::triggered, this, [this, place] { IgnoreAt(place); });
    QAction* allow = menu->addAction(Text(texts::kTextAlwaysAllow));
    allow->setObjectName(QStringLiteral("AlwaysAllow"));
    connect(allow, &QAction::triggered, this, [this, place] { AllowAt(place); });
    return menu;
}

void TextPage::ApplyRewrite(const QTextCursor& at, const Rewrite& rewrite)
{
    std::size_t paragraph = 0;
    const TextMark* mark = MarkOf(at, &paragraph);
    // The mark may have gone since the menu was built; then nothing is changed.
    if (mark == nullptr) return;
    // Turns a place in the paragraph into one in the document: a block at 120 with a mark at 5 of
    // length 3 gives 125 to 128. Both numbers are taken before the edit, because ending it runs
    // Changed, which replaces the paragraph in the model.
    const int start = at.block().position() + static_cast<int>(mark->start);
    const int length = static_cast<int>(mark->length);
    QTextCursor c(edit_->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    // One edit, one step of undo.
    c.beginEditBlock();
    const QString text = Text(rewrite.text);
    if (text.isEmpty()) {
        c.removeSelectedText();
    } else {
        c.insertText(text);
    }
    c.endEditBlock();
    // What the rewrite leaves to be written is selected, to be typed over.
    if (rewrite.selectLength != 0) {
        // The part to select is counted from the start of the rewrite's text: from 125, a
        // selectStart of 2 and a selectLength of 4 select 127 to 131.
        c.setPosition(start + static_cast<int>(rewrite.selectStart));
        c.setPosition(start + static_cast<int>(rewrite.selectStart + rewrite.selectLength), QTextCursor::KeepAnchor);
    } else {
        c.setPosition(start + static_cast<int>(text.size()));
    }
    // The cursor used for the edit is separate from the editor's own, so its selection shows only
    // once it is set here.
    edit_->setTextCursor(c);
    edit_->setFocus(Qt::OtherFocusReason);
}

void TextPage::IgnoreAt(const QTextCursor& at)
{
    std::size_t paragraph = 0;
    const TextMark* mark = MarkOf(at, &paragraph);
    if (mark == nullptr) return;
    const TextMark copy = *mark;
    model_.Ignore(paragraph, copy);
    // Ignoring a mark leaves the document as it is, so Changed does not run; the drawing, counts,
    // strip and autosave it would see to are done from here.
    Rehighlight({paragraph});
    ShowCounts();
    ShowCaretMark();
    if (!folder_.empty()) autosave_->start();
}

void TextPage::AllowAt(const QTextCursor& at)
{
    std::size_t paragraph = 0;
    const TextMark* mark = MarkOf(at, &paragraph);
    if (mark == nullptr) return;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("AllowDialog"));
    dialog.setWindowTitle(Text(texts::kTextAlwaysAllowTitle));
    dialog.setLabelText(Text(texts::kTextAlwaysAllowPrompt));
    // The mark is last used before the dialog opens. While it is open the event loop runs, and a
    // slice may change the model's marks.
    dialog.setTextValue(Text(model_.PhraseAround(paragraph, *mark)));
    if (dialog.exec() != QDialog::Accepted) return;
    const QString phrase = dialog.textValue().trimmed();
    // A phrase of blanks alone is dropped without a message.
    if (phrase.isEmpty()) return;
    if (!allow_(phrase)) QMessageBox::information(this, QString(), Text(texts::kTextSettingsBusy));
}

void TextPage::OpenFile(const QString& path)
{
    std::string text;
    const std::string error = verbalint::window::TextCheck::ReadTextFile(QFile::encodeName(path).toStdString(), text);
    if (!error.empty()) {
        QMessageBox::warning(this, QString(), Text(texts::kTextOpenFailed + error));
        // Nothing has been touched yet, so a file that cannot be read leaves the present text and
        // its ignored places as they were.
        return;
    }
    // Put in as one edit, so that undo brings the text before back; the
    // places ignored in that text do not carry over.
    model_.SetIgnored({});
    QTextCursor all(edit_->document());
    all.select(QTextCursor::Document);
    all.beginEditBlock();
    // Replaces the selected whole, and Changed passes the new text on to the model like any other
    // edit.
    all.insertText(Text(text));
    all.endEditBlock();
    edit_->moveCursor(QTextCursor::Start);
}

// Writes the model's text, which Changed keeps equal to the editor's. MarkSaved is not called,
// because a file saved elsewhere does not stand in for the autosaved copy.
void TextPage::SaveFile(const QString& path)
{
    const std::string error =
        verbalint::window::ReplaceFileAtomically(QFile::encodeName(path).toStdString(), model_.FileText());
    if (!error.empty()) QMessageBox::warning(this, QString(), Text(texts::kTextSaveFailed + error));
}

void TextPage::Autosave()
{
    // The destructor calls this directly, when the timer may still be running.
    autosave_->stop();
    if (folder_.empty() || !model_.Modified()) return;
    const std::string error = model_.Save(AutosavePath(), IgnoredPath());
    if (error.empty()) {
        // Only a save that worked clears the modified state; after a failure the next autosave, or
        // the destructor, tries again.
        model_.MarkSaved();
    } else {
        ShowProblem(Text(texts::kTextSaveFailed + error));
    }
}
