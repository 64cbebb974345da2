#include "Controls.h"

#include "WindowPresenter.h"
#include "WindowTexts.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>

#include <tuple>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TPageControl::TPageControl(QWidget* parent)
    : QWidget(parent)
    , tabs_(new QTabBar(this))
    , pages_(new QStackedWidget(this))
{
    tabs_->setObjectName(QStringLiteral("PageTabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setFocusPolicy(Qt::StrongFocus);
    tabs_->move(kPageLeft - 2, 2);
    pages_->setGeometry(kPageLeft, kPageTop, kPageWidth, kPageHeight);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

QWidget* TPageControl::AddPage(const QString& caption, const QString& objectName)
{
    auto* page = new QWidget(pages_);
    page->setObjectName(objectName);
    pages_->addWidget(page);
    tabs_->addTab(caption);
    tabs_->adjustSize();
    return page;
}

void TPageControl::SetPageCaption(QWidget* page, const QString& caption)
{
    tabs_->setTabText(pages_->indexOf(page), caption);
    tabs_->adjustSize();
}

QString TPageControl::PageCaption(QWidget* page) const
{
    return tabs_->tabText(pages_->indexOf(page));
}

QWidget* TPageControl::ActivePage() const
{
    return pages_->currentWidget();
}

void TPageControl::SetActivePage(QWidget* page)
{
    tabs_->setCurrentIndex(pages_->indexOf(page));
}

TLabeledEdit::TLabeledEdit(QWidget* parent, const QString& caption)
    : QLineEdit(parent)
    , label_(new QLabel(caption, parent))
{
    label_->setBuddy(this);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TLabeledEdit::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    constexpr int kLabelWidth = 132;
    constexpr int kLabelHeight = 12;
    constexpr int kGap = 3;
    label_->setGeometry(left, top - kGap - kLabelHeight, kLabelWidth, kLabelHeight);
}

TStatusBar::TStatusBar(QWidget* parent)
    : QStatusBar(parent)
    , panel_(new QLabel(this))
    , info_(new QLabel(this))
    , progress_(new QProgressBar(this))
{
    // The system's status-bar font, not the window's.
    setFont(QApplication::font("QStatusBar"));
    setSizeGripEnabled(false);
    panel_->setObjectName(QStringLiteral("StatusPanel"));
    progress_->setObjectName(QStringLiteral("CheckProgress"));
    progress_->setTextVisible(false);
    progress_->setFixedWidth(160);
    progress_->setRange(0, 1000);
    progress_->hide();
    info_->setObjectName(QStringLiteral("CheckInfo"));
    info_->hide();
    addWidget(panel_, 1);
    addPermanentWidget(info_);
    addPermanentWidget(progress_);
}

void TStatusBar::SetInfo(const QString& text)
{
    // Long texts (a long suggestion) are cut at the bar's end; the tip
    // has them whole.
    const int room = width() / 2;
    info_->setText(info_->fontMetrics().elidedText(text, Qt::ElideRight, room));
    info_->setToolTip(text);
    info_->setVisible(!text.isEmpty());
}

int TStatusBar::PanelRoom() const
{
    // The bar's own margins and the panel's frame.
    return width() - 20;
}

namespace {

QColor Colour(std::uint32_t rgb)
{
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

}  // namespace

namespace {

// The box's document keeps its text and its blocks in arrays that grow by
// doubling: for a million rows, arrays of 32 and 64 MB. glibc serves blocks
// of up to 32 MB from its heap once a few large blocks have been freed, and
// growing such a block there copies it into fresh memory in one go: every
// page of it is faulted in at once, which held the window up for 70 ms and
// more at 16 MB. Blocks of 1 MB and up get a mapping of their own instead,
// which grows in place, so that their pages are faulted in as rows fill
// them. Heap memory is trimmed as glibc does once it has raised the
// threshold this far.
void GrowLargeBlocksInPlace()
{
#if defined(__GLIBC__)
    static const bool set = [] {
        constexpr int kMapFrom = 1 << 20;
        mallopt(M_MMAP_THRESHOLD, kMapFrom);
        mallopt(M_TRIM_THRESHOLD, 2 * kMapFrom);
        return true;
    }();
    (void)set;
#endif
}

}  // namespace

TResultMemo::TResultMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    GrowLargeBlocksInPlace();
    // The margin takes its width from the box's, inside its bounds.
    margin_ = new QWidget(this);
    margin_->setObjectName(QStringLiteral("Memo1Margin"));
    margin_->setAttribute(Qt::WA_Hover);
    margin_->installEventFilter(this);
    setViewportMargins(kMarginWidth, 0, 0, 0);
    arrivals_ = new QTimer(this);
    arrivals_->setSingleShot(true);
    arrivals_->setInterval(kShowEveryMs);
    connect(arrivals_, &QTimer::timeout, this, &TResultMemo::ShowArrivals);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TResultMemo::Scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TResultMemo::Scrolled);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        ScheduleMarks();
        if (dy != 0) {
            margin_->scroll(0, dy);
        } else {
            margin_->update(0, rect.y(), margin_->width(), rect.height());
        }
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const int row = CurrentRow();
        if (row == lastRow_) return;
        lastRow_ = row;
        emit RowSelected(row);
    });
}

void TResultMemo::AppendRows(std::size_t first, std::size_t count, const QString& text)
{
    if (!lagging_) {
        // Until the view catches up, nothing in it changes that is worth
        // painting: what changes is below it, or about to scroll by.
        lagging_ = true;
        viewport()->setUpdatesEnabled(false);
        arrivals_->start();
    }
    // As appendPlainText() adds a paragraph, without what waits for the
    // view: scrolling to the end, and the scroll bars' new range, which
    // lays out the last rows again for every append. The layout's signals
    // ask for both.
    QTextDocument* doc = document();
    const QSignalBlocker quiet(doc->documentLayout());
    const QTextCursor user = textCursor();
    QTextCursor end(doc);
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    if (doc->isEmpty()) {
        end.setCharFormat(user.charFormat());
    } else {
        end.insertBlock(user.blockFormat(), user.charFormat());
    }
    end.insertText(text);
    end.endEditBlock();
    // The appended lines are the last blocks.
    QTextBlock block = doc->lastBlock();
    for (std::size_t i = count; i-- > 0 && block.isValid(); block = block.previous()) {
        block.setUserState(static_cast<int>(first + i));
    }
}

void TResultMemo::ShowArrivals()
{
    if (!lagging_) return;
    lagging_ = false;
    arrivals_->stop();
    // The scroll bars take the rows in, then the view follows the end.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    if (followEnd_ || !userMoved_) {
        QScrollBar* bar = verticalScrollBar();
        ownScroll_ = true;
        bar->setValue(bar->maximum());
        ownScroll_ = false;
    }
    viewport()->setUpdatesEnabled(true);
    RefreshMarks();
}

void TResultMemo::Scrolled()
{
    if (ownScroll_) return;
    const QScrollBar* bar = verticalScrollBar();
    followEnd_ = bar->value() == bar->maximum();
    userMoved_ = !followEnd_;
    // The user moved the view: it is shown as it moves.
    ShowArrivals();
}

int TResultMemo::CurrentRow() const
{
    if (rows_ == nullptr) return -1;
    const int row = textCursor().block().userState();
    return row >= 0 && static_cast<std::size_t>(row) < rows_->size() ? row : -1;
}

void TResultMemo::ScheduleMarks()
{
    // Rows in sight are marked when the view catches up.
    if (marksPending_ || lagging_) return;
    marksPending_ = true;
    QTimer::singleShot(0, this, [this] { RefreshMarks(); });
}

void TResultMemo::RefreshMarks()
{
    marksPending_ = false;
    QList<QTextEdit::ExtraSelection> selections;
    std::vector<std::tuple<int, int, std::uint32_t>> key;
    if (rows_ != nullptr) {
        const int bottom = viewport()->height();
        const QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF box = blockBoundingGeometry(block).translated(offset);
            if (box.top() > bottom) break;
            const int row = block.userState();
            if (row < 0 || static_cast<std::size_t>(row) >= rows_->size()) continue;
            // A row the user has edited is no longer what the marks were
            // worked out for: it is left plain.
            const std::string shown = rows_->ShownText(static_cast<std::size_t>(row));
            if (block.text() != QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()))) continue;
            const bool dismissed = rows_->Dismissed(static_cast<std::size_t>(row));
            const bool hinted = rows_->Hinted(static_cast<std::size_t>(row)) || dismissed;
            if (hinted) {
                QTextEdit::ExtraSelection grey;
                grey.cursor = QTextCursor(block);
                grey.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                grey.format.setForeground(Colour(verbalint::window::MarkColours::kHintedText));
                // A row set aside is struck through, so that it is not taken
                // for one that is likely allowed.
                if (dismissed) grey.format.setFontStrikeOut(true);
                selections << grey;
                key.emplace_back(block.position(), block.length(),
                                 verbalint::window::MarkColours::kHintedText | (dismissed ? 0x2000000u : 0u));
            }
            const std::uint32_t colour =
                verbalint::window::MarkColour(rows_->SeverityOf(static_cast<std::size_t>(row)), hinted);
            for (const verbalint::window::TextSpan& span : rows_->Marks(static_cast<std::size_t>(row))) {
                QTextEdit::ExtraSelection mark;
                mark.cursor = QTextCursor(block);
                mark.cursor.setPosition(block.position() + static_cast<int>(span.start));
                mark.cursor.setPosition(block.position() + static_cast<int>(span.start + span.length),
                                        QTextCursor::KeepAnchor);
                mark.format.setBackground(Colour(colour));
                // A variant (頂級 for 顶级, 最 好 for 最好) is also underlined,
                // dashed, so that it is not taken for the word as it stands.
                if (span.variant) {
                    mark.format.setUnderlineStyle(QTextCharFormat::DashUnderline);
                    mark.format.setUnderlineColor(Colour(verbalint::window::MarkColours::kVariantLine));
                }
                selections << mark;
                key.emplace_back(mark.cursor.selectionStart(), mark.cursor.selectionEnd(),
                                 span.variant ? colour | 0x1000000u : colour);
            }
        }
    }
    // Setting the same marks again would only repaint for nothing.
    if (key == marksKey_) return;
    marksKey_ = std::move(key);
    setExtraSelections(selections);
}

void TResultMemo::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect inside = contentsRect();
    margin_->setGeometry(inside.left(), inside.top(), kMarginWidth, viewport()->height());
}

QString TResultMemo::MarginText(int row) const
{
    if (rows_ == nullptr || row < 0 || static_cast<std::size_t>(row) >= rows_->size() || !marginText_.place) return {};
    const auto r = static_cast<std::size_t>(row);
    const std::string file = marginText_.file ? marginText_.file(r) : std::string();
    const std::string place = marginText_.place(r);
    return QString::fromStdString(file.empty() ? place : file + " " + place);
}

int TResultMemo::RowAt(int y) const
{
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > y) break;
        if (box.bottom() >= y) {
            const int row = block.userState();
            return rows_ != nullptr && row >= 0 && static_cast<std::size_t>(row) < rows_->size() ? row : -1;
        }
    }
    return -1;
}

void TResultMemo::PaintMargin(QPaintEvent* event)
{
    QPainter painter(margin_);
    painter.fillRect(event->rect(), QColor(0xF0, 0xF0, 0xF0));
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    painter.drawLine(margin_->width() - 1, event->rect().top(), margin_->width() - 1, event->rect().bottom());
    if (rows_ == nullptr || !marginText_.place) return;
    const QPointF offset = contentOffset();
    QFont bold = font();
    bold.setBold(true);
    const int room = margin_->width() - 8;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > event->rect().bottom()) break;
        const int row = block.userState();
        if (row < 0 || static_cast<std::size_t>(row) >= rows_->size()) continue;
        const auto r = static_cast<std::size_t>(row);
        const bool dismissed = rows_->Dismissed(r);
        const QRect cell(4, static_cast<int>(box.top()), room, static_cast<int>(box.height()));
        const std::string file = marginText_.file ? marginText_.file(r) : std::string();
        int x = cell.left();
        if (!file.empty()) {
            // A check's first row: a rule above it, and its file's name.
            painter.setPen(QColor(0x90, 0x90, 0x90));
            painter.drawLine(0, cell.top(), margin_->width() - 1, cell.top());
            painter.setFont(bold);
            painter.setPen(QColor(0x20, 0x20, 0x60));
            const QString name =
                painter.fontMetrics().elidedText(QString::fromStdString(file), Qt::ElideMiddle, room / 2);
            painter.drawText(QRect(x, cell.top(), room, cell.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
            x += painter.fontMetrics().horizontalAdvance(name) + 4;
        }
        painter.setFont(font());
        painter.setPen(dismissed ? QColor(0xA8, 0xA8, 0xA8) : QColor(0x50, 0x50, 0x50));
        const QString place = painter.fontMetrics().elidedText(QString::fromStdString(marginText_.place(r)),
                                                               Qt::ElideRight, std::max(0, cell.right() - x));
        painter.drawText(QRect(x, cell.top(), cell.right() - x, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         place);
    }
}

bool TResultMemo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == margin_) {
        if (event->type() == QEvent::Paint) {
            PaintMargin(static_cast<QPaintEvent*>(event));
            return true;
        }
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int row = RowAt(help->pos().y());
            if (row >= 0 && marginText_.tip) {
                QToolTip::showText(help->globalPos(),
                                   QString::fromStdString(marginText_.tip(static_cast<std::size_t>(row))), margin_);
            } else {
                QToolTip::hideText();
            }
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            QContextMenuEvent inBox(menu->reason(), viewport()->mapFromGlobal(menu->globalPos()), menu->globalPos());
            contextMenuEvent(&inBox);
            return true;
        }
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void TResultMemo::ShowRow(std::size_t row)
{
    ShowArrivals();
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(row));
    if (!block.isValid() || userMoved_) return;
    // Without wrapping, the bar counts blocks: the row's number is its top.
    QScrollBar* bar = verticalScrollBar();
    ownScroll_ = true;
    bar->setValue(std::min(block.firstLineNumber(), bar->maximum()));
    ownScroll_ = false;
    followEnd_ = false;
    RefreshMarks();
    margin_->update();
}

void TResultMemo::RowChanged(std::size_t)
{
    RefreshMarks();
    margin_->update();
}

void TResultMemo::keyPressEvent(QKeyEvent* event)
{
    // Enter on a result opens its details; elsewhere it is an ordinary edit.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        const int row = CurrentRow();
        if (row >= 0) {
            emit DetailsRequested(row);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TResultMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    const int row = CurrentRow();
    if (row >= 0) emit DetailsRequested(row);
}

QMimeData* TResultMemo::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (rows_ == nullptr || !cursor.hasSelection()) return QPlainTextEdit::createMimeDataFromSelection();
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    bool cut = false;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const int row = b.userState();
        if (row >= 0 && static_cast<std::size_t>(row) < rows_->size() && rows_->Cut(static_cast<std::size_t>(row))) {
            cut = true;
        }
        if (b == last) break;
    }
    if (!cut) return QPlainTextEdit::createMimeDataFromSelection();
    // A row shown cut is copied whole; the rest as selected.
    QString text;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b != first) text += QLatin1Char('\n');
        const int row = b.userState();
        if (row >= 0 && static_cast<std::size_t>(row) < rows_->size() && rows_->Cut(static_cast<std::size_t>(row))) {
            text += QString::fromStdString(rows_->Text(static_cast<std::size_t>(row)));
        } else {
            const int from = std::max(cursor.selectionStart() - b.position(), 0);
            const int to = std::min(cursor.selectionEnd() - b.position(), b.length() - 1);
            text += b.text().mid(from, to - from);
        }
        if (b == last) break;
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void TResultMemo::contextMenuEvent(QContextMenuEvent* event)
{
    // The editor's own menu, and the report of the results below it.
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    // The result under the pointer, or at the caret from the keyboard.
    int row = -1;
    if (rows_ != nullptr) {
        const QTextBlock block = event->reason() == QContextMenuEvent::Keyboard
                                     ? textCursor().block()
                                     : cursorForPosition(event->pos()).block();
        const int state = block.userState();
        if (state >= 0 && static_cast<std::size_t>(state) < rows_->size()) row = state;
    }
    const bool dismissed = row >= 0 && rows_->Dismissed(static_cast<std::size_t>(row));
    QAction* dismiss = menu->addAction(
        QString::fromUtf8(dismissed ? verbalint::window::kRestoreResult : verbalint::window::kDismissResult));
    dismiss->setObjectName(dismissed ? "RestoreResult" : "DismissResult");
    dismiss->setEnabled(row >= 0);
    connect(dismiss, &QAction::triggered, this, [this, row, dismissed] { emit DismissRequested(row, !dismissed); });
    QAction* report = menu->addAction(QString::fromUtf8(verbalint::window::kExportReport));
    report->setObjectName("ExportReport");
    report->setEnabled(rows_ != nullptr && !rows_->empty());
    connect(report, &QAction::triggered, this, &TResultMemo::ExportRequested);
    menu->exec(event->globalPos());
    delete menu;
}
