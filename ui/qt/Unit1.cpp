/*
 * Builds the main window from the layout table and serves as the view of two presenters,
 * presenter_ for the checks and settings_ for the lists and choices. What the user does arrives in
 * the slots, which read the controls and pass the request on to one of them. News from a
 * presenter's thread comes back as a queued call to DeliverUpdates or SettingsReady, so the
 * controls are touched on the window's own thread. The order of construction matters: the controls
 * first, then presenter_, then settings_ in FormCreate, and last the text page, whose callbacks
 * use settings_. Paths are shown as UTF-8 but opened as the file system's bytes, so many methods
 * carry both forms.
 */
#include "Unit1.h"

#include "SettingsFiles.h"
#include "TextPage.h"
#include "WindowLayout.h"
#include "WindowTexts.h"
#include "WordList.h"
#include "Writer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QImage>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextBlock>

#include <algorithm>
#include <map>
#include <utility>

using verbalint::window::WindowPresenter;
namespace texts = verbalint::window;

namespace {

// The length is passed along, so the view needs no terminating zero and may be a slice of a longer
// string.
QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The window's font. Linux has no font named 宋体; the application maps the
// name to an installed Song-style CJK font.
QFont SongFont(int pixels)
{
    // The initializer of a static runs once in the process, however many fonts are made here, so
    // the substitutes are registered before the first font that needs them and not again.
    static const bool substituted = [] {
        QFont::insertSubstitutions(Text(texts::kFontName),
                                   {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("WenQuanYi Zen Hei")});
        return true;
    }();
    (void)substituted;
    QFont font(Text(texts::kFontName));
    // The size is in pixels, as the layout's bounds are; a size in points would follow the
    // screen's resolution and could outgrow the fixed controls.
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

// CreateControls has to run before the connections, which take the control pointers as they are at
// that moment.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(verbalint::window::kFormWidth, verbalint::window::kFormHeight);
    setFont(SongFont(12));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);  // the button-face colour
    setAcceptDrops(true);
    CreateControls();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
    connect(Button11, &QPushButton::clicked, this, &TForm1::Button11Click);
    // toggled also fires when code changes the box, so ShowChoices must block signals or showing
    // the settings would save them. The switches below follow the same rule.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::Button7Click);
    // activated fires when the user picks an entry, even the one already chosen, and not when code
    // sets the index.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::Button7Click);
    for (QCheckBox* box : Switches()) connect(box, &QCheckBox::toggled, this, &TForm1::Button7Click);

    // Checks hand their updates to this window's thread as queued calls.
    // Qt drops a queued call whose receiver is gone, so none is delivered
    // after the window.
    // By the slot's name, so that nothing made on a check's thread is handed
    // to this one but the request.
    presenter_ = std::make_unique<WindowPresenter>(static_cast<WindowView&>(*this), [this] {
        QMetaObject::invokeMethod(this, "DeliverUpdates", Qt::QueuedConnection);
    });
    // The box is handed the address of the presenter's rows, so what it shows and what the
    // presenter holds are one list.
    Memo1->SetRows(&presenter_->Rows());
    connect(Memo1, &TResultMemo::RowSelected, this, [this](int row) {
        // A negative row means that no row is selected. It becomes nullopt here, since a cast of
        // -1 to size_t would give a huge index instead.
        presenter_->Select(row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt);
    });
    connect(Memo1, &TResultMemo::DetailsRequested, this,
            [this](int row) { presenter_->OpenDetails(static_cast<std::size_t>(row)); });
    connect(Memo1, &TResultMemo::ExportRequested, this, &TForm1::Memo1ExportReport);
    connect(Memo1, &TResultMemo::DismissRequested, this, [this](int row, bool dismissed) {
        // A negative row stands for none and is dropped before the cast to an unsigned index.
        if (row >= 0) presenter_->Dismiss(static_cast<std::size_t>(row), dismissed);
    });
    // The margin gets functions instead of texts, so each answer comes from the presenter's state
    // at the time of the call.
    Memo1->SetMargin({[this](std::size_t row) { return presenter_->MarginFile(row); },
                      [this](std::size_t row) { return presenter_->MarginPlace(row); },
                      [this](std::size_t row) { return presenter_->MarginTip(row); }});

    // Needs the controls, as it fills Label5 and the caption of TabSheet1, and must come before
    // the text page, which asks settings_ for its folder.
    FormCreate();

    // Checked with the settings' lists; 总是允许 adds to the allowed list as
    // typing into it and saving would.
    TabSheet4 = PageControl1->AddPage(Text(texts::kTextPageCaption), QStringLiteral("TabSheet4"));
    TextPage1 = new TextPage(TabSheet4, settings_->Page().folder(), [this] {
        // Evaluated on each call, so a check of the text page gets the lists and the code page as
        // they are then, not as they were when the window was built.
        return settings_->Page().Setup(verbalint::BuiltInEntries(), codePage_);
    }, [this](const QString& phrase) {
        // Memo4 is disabled through EnablePage while the settings page may not be edited. The
        // phrase is then refused, and false tells the text page so.
        if (!Memo4->isEnabled()) return false;
        QTextCursor end(Memo4->document());
        end.movePosition(QTextCursor::End);
        // The line break is added only when the last line holds text: "甲" becomes "甲\n乙", while
        // "甲\n" also becomes "甲\n乙" and an empty box just "乙". Inserting through a cursor keeps
        // the box's undo history, which setPlainText would throw away.
        end.insertText((Memo4->document()->isEmpty() || end.atBlockStart() ? QString() : QStringLiteral("\n")) + phrase);
        Button7Click();
        return true;
    });
}

// Called by name through invokeMethod, so renaming it, or making it something other than a slot,
// would fail at run time and not when compiling.
void TForm1::DeliverUpdates()
{
    // presenter_ is empty until its constructor has returned and again once the destructor has
    // reset it.
    if (presenter_) presenter_->Deliver();
}

TForm1::~TForm1()
{
    // First of all: stop the checks and the deliveries while the controls
    // they fill still exist.
    presenter_.reset();
}

// Makes the control of one layout row, or returns null for a row that has none of its own. Labeled
// edits and pages return early because they have set their own name and place; the others share
// the naming, geometry and visibility steps at the end.
QWidget* TForm1::MakeControl(const verbalint::window::ControlRow& row, QWidget* parent)
{
    using K = verbalint::window::ControlKind;
    const QString caption = Text(row.caption);
    const QRect bounds(row.bounds.left, row.bounds.top, row.bounds.width, row.bounds.height);
    QWidget* w = nullptr;
    switch (row.kind) {
    case K::StatusBar: w = new TStatusBar(parent); break;
    case K::Button: {
        auto* b = new QPushButton(caption, parent);
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setAccessibleName(caption);
        w = b;
        break;
    }
    case K::Edit: w = new QLineEdit(caption, parent); break;
    case K::LabeledEdit: {
        // Its caption is the row before it, which the edit makes and places.
        const verbalint::window::ControlRow* label = verbalint::window::LayoutRow(row.name + "Label");
        // The label row is found by name, so "LabeledEdit1" looks for "LabeledEdit1Label". Without
        // such a row the edit gets an empty caption and its label no object name.
        auto* e = new TLabeledEdit(parent, label != nullptr ? Text(label->caption) : QString());
        if (label != nullptr) e->EditLabel()->setObjectName(QString::fromStdString(label->name));
        e->setObjectName(QString::fromStdString(row.name));
        e->SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
        return e;
    }
    // Nothing is made here, since the labeled edit's own row creates the label. CreateControls
    // skips the null and records no widget under this name.
    case K::EditLabel: return nullptr;
    case K::PageControl: w = new TPageControl(parent); break;
    // The page goes into PageControl1, not into parent, so the page control's row has to come
    // earlier in the layout.
    case K::Page: return PageControl1->AddPage(caption, QString::fromStdString(row.name));
    case K::GroupBox: w = new QGroupBox(caption, parent); break;
    case K::ResultBox: w = new TResultMemo(parent); break;
    case K::Label: w = new QLabel(caption, parent); break;
    case K::Memo: w = new QPlainTextEdit(parent); break;
    case K::CheckBox: w = new QCheckBox(caption, parent); break;
    case K::ComboBox: w = new QComboBox(parent); break;
    }
    w->setObjectName(QString::fromStdString(row.name));
    w->setGeometry(bounds);
    // Child widgets appear together with their window unless they were hidden explicitly, so a row
    // marked invisible needs this call.
    if (!row.visible) w->hide();
    return w;
}

void TForm1::CreateControls()
{
    // Each control of the designed layout, in its order, under its name.
    std::map<std::string, QWidget*, std::less<>> made{{"Form1", this}};
    for (const verbalint::window::ControlRow& row : verbalint::window::WindowLayout()) {
        // A parent has to stand before its children in the layout: at() throws for a name not made
        // yet. The map starts with "Form1", the parent of the outermost rows.
        if (QWidget* w = MakeControl(row, made.at(row.parent))) made[row.name] = w;
        if (row.kind == verbalint::window::ControlKind::PageControl) {
            // Set within the loop and not with the other pointers below, because the page rows
            // that follow already use it in MakeControl.
            PageControl1 = static_cast<TPageControl*>(made[row.name]);
        }
    }
    // at() throws when the layout has no control of that name, so a renamed row stops the
    // construction here. The casts that follow are unchecked: each type must match the kind of its
    // row.
    const auto control = [&made](const char* name) { return made.at(name); };
    StatusBar1 = static_cast<TStatusBar*>(control("StatusBar1"));
    Button1 = static_cast<QPushButton*>(control("Button1"));
    Edit_SoftVer = static_cast<QLineEdit*>(control("Edit_SoftVer"));
    Button2 = static_cast<QPushButton*>(control("Button2"));
    TabSheet1 = control("TabSheet1");
    GroupBox1 = static_cast<QGroupBox*>(control("GroupBox1"));
    LabeledEdit1 = static_cast<TLabeledEdit*>(control("LabeledEdit1"));
    Button3 = static_cast<QPushButton*>(control("Button3"));
    Button4 = static_cast<QPushButton*>(control("Button4"));
    Button5 = static_cast<QPushButton*>(control("Button5"));
    GroupBox2 = static_cast<QGroupBox*>(control("GroupBox2"));
    Memo1 = static_cast<TResultMemo*>(control("Memo1"));
    TabSheet2 = control("TabSheet2");
    Label1 = static_cast<QLabel*>(control("Label1"));
    Memo2 = static_cast<QPlainTextEdit*>(control("Memo2"));
    Label5 = static_cast<QLabel*>(control("Label5"));
    Button6 = static_cast<QPushButton*>(control("Button6"));
    TabSheet3 = control("TabSheet3");
    CheckBox1 = static_cast<QCheckBox*>(control("CheckBox1"));
    Label6 = static_cast<QLabel*>(control("Label6"));
    ComboBox1 = static_cast<QComboBox*>(control("ComboBox1"));
    // The switches are sorted into their members by kind, and the platform boxes keep the order of
    // the table. Switches() later puts them into one list.
    for (const verbalint::window::SwitchBox& b : verbalint::window::SwitchBoxes()) {
        auto* box = static_cast<QCheckBox*>(control(b.name.c_str()));
        switch (b.kind) {
        case verbalint::window::SwitchBox::Supplement: CheckBox2 = box; break;
        case verbalint::window::SwitchBox::Longest: CheckBox3 = box; break;
        case verbalint::window::SwitchBox::Platform: PlatformBoxes.push_back(box); break;
        case verbalint::window::SwitchBox::Images: ImagesBox = box; break;
        }
    }
    Label2 = static_cast<QLabel*>(control("Label2"));
    Memo3 = static_cast<QPlainTextEdit*>(control("Memo3"));
    Label3 = static_cast<QLabel*>(control("Label3"));
    Memo4 = static_cast<QPlainTextEdit*>(control("Memo4"));
    Button7 = static_cast<QPushButton*>(control("Button7"));
    Button8 = static_cast<QPushButton*>(control("Button8"));
    Button9 = static_cast<QPushButton*>(control("Button9"));
    Button10 = static_cast<QPushButton*>(control("Button10"));
    Button11 = static_cast<QPushButton*>(control("Button11"));
    Label4 = static_cast<QLabel*>(control("Label4"));

    StatusBar1->setAccessibleName(QStringLiteral("状态"));
    StatusBar1->Progress()->setAccessibleName(QStringLiteral("检测进度"));
    PageControl1->Tabs()->setAccessibleName(QStringLiteral("页面"));

    LabeledEdit1->setAccessibleName(Text(texts::kFileLabel));
    // Drops of files go to the window, which takes their path.
    LabeledEdit1->setAcceptDrops(false);

    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setWordWrapMode(QTextOption::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    // Results are not edits: keeping them on the undo stack would cost time
    // and memory for every line a check adds.
    Memo1->setUndoRedoEnabled(false);
    Memo1->setAcceptDrops(false);
    Memo1->setAccessibleName(Text(texts::kResultsCaption));

    Label1->setFont(SongFont(16));
    Label1->setWordWrap(true);

    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // chopped(1) takes off the last character, so the built-in list's text must hold at least one.
    Memo2->setPlainText(QString::fromUtf8(verbalint::BuiltInListText()).chopped(1));

    for (QLabel* label : {Label5, Label4}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    // Has to follow the assignments above, as it works through ComboBox1, Memo3, Memo4 and their
    // labels.
    CreateSettingsPage();

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    // Keyboard order as designed; the pages' row of tabs stands for the
    // page control.
    QWidget* previous = nullptr;
    for (const std::string& name : verbalint::window::TabOrder()) {
        QWidget* next = made.at(name);
        if (next == PageControl1) next = PageControl1->Tabs();
        // Links each control to the one before it: A, B, C gives the calls (A, B) and (B, C). The
        // first has no predecessor and is only remembered.
        if (previous != nullptr) setTabOrder(previous, next);
        previous = next;
    }
    // Neither field takes the focus by Tab or by a click.
    for (QWidget* w : {static_cast<QWidget*>(Edit_SoftVer), static_cast<QWidget*>(Memo2)}) {
        w->setFocusPolicy(Qt::NoFocus);
    }
    PageControl1->SetActivePage(TabSheet1);
}

void TForm1::CreateSettingsPage()
{
    for (const verbalint::window::EncodingOption& option : verbalint::window::kEncodingOptions) {
        // The caption is shown and the value kept as the item's data. Items stand in the order of
        // kEncodingOptions, so the index that Choices and ShowChoices pass is a place in that
        // table.
        ComboBox1->addItem(Text(option.caption), Text(option.value));
    }
    ComboBox1->setAccessibleName(Text(texts::kEncodingLabel));
    Label6->setBuddy(ComboBox1);
    for (const auto& [label, memo] : {std::pair{Label2, Memo3}, std::pair{Label3, Memo4}}) {
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setTabChangesFocus(true);
        // With drops refused here, files dropped on a list reach the window instead of being
        // inserted as text.
        memo->setAcceptDrops(false);
        memo->setAccessibleName(label->text());
        label->setBuddy(memo);
    }
}

QPlainTextEdit* TForm1::ListMemo(verbalint::window::ListBox box) const
{
    return box == verbalint::window::ListBox::Words ? Memo3 : Memo4;
}

std::string TForm1::ListText(verbalint::window::ListBox box) const
{
    return ListMemo(box)->toPlainText().toStdString();
}

void TForm1::SetListText(verbalint::window::ListBox box, const std::string& text)
{
    // No signal of the list boxes is connected to the save, so filling one writes nothing.
    // Replacing the whole text also clears its undo history.
    ListMemo(box)->setPlainText(Text(text));
}

// Reads the page's controls into one value, the counterpart of ShowChoices. The switches are given
// by position, in the order of Switches(), so both directions must use that same list.
verbalint::window::PageChoices TForm1::Choices() const
{
    verbalint::window::PageChoices choices;
    choices.variants = CheckBox1->isChecked();
    // currentIndex is -1 while nothing is selected; it counts as 0, the first encoding, and does
    // not wrap round in the unsigned type.
    choices.encoding = static_cast<std::size_t>(std::max(0, ComboBox1->currentIndex()));
    for (QCheckBox* box : Switches()) choices.switches.push_back(box->isChecked());
    return choices;
}

void TForm1::ShowChoices(const verbalint::window::PageChoices& choices)
{
    // Shown, not chosen: nothing is saved for it.
    const QSignalBlocker block(CheckBox1);
    const QSignalBlocker blockEncoding(ComboBox1);
    CheckBox1->setChecked(choices.variants);
    const std::vector<QCheckBox*> switches = Switches();
    // Stops at the shorter of the two lists, so a box without a stored value keeps its state and a
    // surplus value is ignored.
    for (std::size_t i = 0; i < switches.size() && i < choices.switches.size(); ++i) {
        const QSignalBlocker blockSwitch(switches[i]);
        switches[i]->setChecked(choices.switches[i]);
    }
    ComboBox1->setCurrentIndex(static_cast<int>(choices.encoding));
}

void TForm1::ShowSummary(const std::string& text)
{
    Label4->setText(Text(text));
}

void TForm1::MarkBadLines(verbalint::window::ListBox box, const std::vector<std::uint64_t>& lines)
{
    // Each bad line is marked in its box, where the user mends it.
    QPlainTextEdit* memo = ListMemo(box);
    QList<QTextEdit::ExtraSelection> marks;
    for (const std::uint64_t line : lines) {
        const QTextBlock block = memo->document()->findBlockByNumber(static_cast<int>(line - 1));
        if (!block.isValid()) continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.format.setBackground(QColor(0xFF, 0xD0, 0xD0));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    // Replaces the marks of the last call, so an empty list of lines clears them. Extra selections
    // are not part of the document and stay out of ListText and the undo history.
    memo->setExtraSelections(marks);
}

// Governs the text page too: while Memo4 is disabled, its request to allow a phrase is refused.
void TForm1::EnablePage(bool enabled)
{
    // The element type is spelled out because the list mixes pointers to different widget classes,
    // from which none could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, ComboBox1, Memo3, Memo4, Button7, Button8, Button9,
                                                      Button10, Button11}) {
        w->setEnabled(enabled);
    }
    for (QCheckBox* box : Switches()) box->setEnabled(enabled);
}

void TForm1::SettingsReady()
{
    // settings_ is set by now: the call is queued, so it runs from the event loop, after
    // FormCreate has stored the presenter.
    settings_->Ready();
}

void TForm1::FormCreate()
{
    // The page calls nothing once it has gone, and Qt drops a queued call
    // whose window has gone.
    // By the slot's name: the call is then made inside Qt, and nothing of
    // the page's thread is handed to the window's but the request.
    settings_ = std::make_unique<verbalint::window::SettingsPresenter>(
        static_cast<SettingsView&>(*this), verbalint::window::SettingsFolder(),
        [this] { QMetaObject::invokeMethod(this, "SettingsReady", Qt::QueuedConnection); });
    settings_->Start();
    // The text names the settings folder, so it can be made only once settings_ exists.
    Label5->setText(Text(texts::AboutText(texts::kVersion, verbalint::BuiltInEntries().size(),
                                          settings_->Page().folder())));

    // LinkAddress puts AppCode into its addresses, and the message boxes use AppName as their
    // title, so both must be set before the user can reach those.
    AppCode = Text(texts::kAppCode);
    AppName = Text(texts::kAppName);
    setWindowTitle(Text(WindowPresenter::Title(AppName.toStdString(), texts::kVersion)));
    PageControl1->SetPageCaption(TabSheet1, AppName);
}

QString TForm1::StatusText() const
{
    return StatusBar1->PanelText();
}


void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes again whenever the window is shown after being hidden. Centring only the
    // first time leaves it where the user has moved it.
    if (placed_) return;
    placed_ = true;
    // Centred on the screen, with the keyboard on Exit, the first stop.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The available area leaves out panels and docks. For an area of 1920 by 1040 at the
        // origin, the centre is (959, 519), and a frame of 600 by 400 goes to (659, 319).
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    Button1->setFocus(Qt::OtherFocusReason);
}

void TForm1::Button1Click()
{
    close();
}

void TForm1::Button3Click()
{
    // Qt reads the patterns from the name, separated by blanks.
    QStringList filters;
    for (const verbalint::window::FileFilter& filter : verbalint::window::OpenFilters()) {
        filters << Text(filter.name).replace(QLatin1Char(';'), QLatin1Char(' '));
    }
    OpenDialog1->setNameFilters(filters);
    // Takes the first filter without a test, so OpenFilters has to give at least one.
    OpenDialog1->selectNameFilter(filters.first());
    // A name typed that does not exist yet is still taken as it is, and
    // several files may be picked from the list.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets the dialog's lists select a single file, so extended selection is switched on
    // in the views themselves. This has to follow setFileMode, which sets their selection mode
    // again.
    for (QAbstractItemView* view : OpenDialog1->findChildren<QAbstractItemView*>()) {
        if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView")) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    if (OpenDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    // Several files are written as the dialog writes them, each quoted;
    // 开始检测 checks them in order.
    std::vector<std::string> files;
    for (const QString& file : chosen) files.push_back(file.toStdString());
    // The text built here is what Button4Click takes apart again with FilesOfField, so the two
    // have to agree on the quoting.
    LabeledEdit1->setText(Text(verbalint::window::FieldOfFiles(files)));
    // Leaves the dialog at the first chosen file for the next time it is opened.
    OpenDialog1->selectFile(chosen.first());
}

void TForm1::Button4Click()
{
    // The engine opens the path in the file system's bytes; a failure names
    // it as the field shows it.
    const QString path = LabeledEdit1->text();
    const std::vector<std::string> named = verbalint::window::FilesOfField(path.toStdString());
    // Quoted names, as the dialog writes several, are checked in order.
    if (named.size() > 1 || named.front() != path.toStdString()) {
        std::vector<verbalint::window::FileToCheck> files;
        for (const std::string& file : named) files.push_back({file, QFile::encodeName(Text(file)).toStdString()});
        // The presenter gets a function and not a finished setup, so codePage_ is read when the
        // function is called.
        presenter_->StartFiles(std::move(files), [this] { return settings_->SetupLater(codePage_); });
        return;
    }
    presenter_->Start(path.toStdString(), QFile::encodeName(path).toStdString(),
                      settings_->SetupLater(codePage_));
}

// Takes paths from a drop or from OpenHanded and checks them in order. They are turned into the
// file system's bytes first, as ExpandInputs works on those, and each result is decoded again for
// the name that is shown.
void TForm1::OpenFiles(const QStringList& paths)
{
    std::vector<std::string> given;
    for (const QString& path : paths) given.push_back(QFile::encodeName(path).toStdString());
    std::vector<verbalint::window::FileToCheck> files;
    for (const std::string& file : verbalint::window::ExpandInputs(given)) {
        files.push_back({QFile::decodeName(QByteArray::fromStdString(file)).toStdString(), file});
    }
    if (files.empty()) {
        // A folder with nothing the window reads: the check says so.
        if (!paths.isEmpty()) LabeledEdit1->setText(paths.first());
        Button4Click();
        return;
    }
    presenter_->StartFiles(std::move(files), [this] { return settings_->SetupLater(codePage_); });
}

void TForm1::OpenHanded(const QString& path)
{
    // An empty path is ignored entirely: the window is not raised and the field keeps its text.
    if (path.isEmpty()) return;
    LabeledEdit1->setText(path);
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    OpenFiles({path});
}

void TForm1::ShowRow(std::size_t row)
{
    Memo1->ShowRow(row);
}

void TForm1::RowChanged(std::size_t row)
{
    Memo1->RowChanged(row);
}

void TForm1::ShowField(const std::string& field)
{
    LabeledEdit1->setText(Text(field));
}

// The one way to save from this window: the button, the switches, the encoding box and the text
// page's allowed phrases all end here.
void TForm1::Button7Click()
{
    settings_->Save();
}

void TForm1::SettingsChanged()
{
    // settings_ is started before TextPage1 is made, so a change may be reported while there is no
    // text page yet. That page reads the settings when it is created.
    if (TextPage1 != nullptr) TextPage1->SettingsChanged();
}

// Returns the chosen path in the file system's bytes, or an empty string when the user cancels, so
// callers must treat empty as no choice.
std::string TForm1::AskListPath(bool save)
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ListDialog"));
    dialog.setNameFilters({Text(texts::kOpenFilterName)});
    // A name typed without an extension gets this one, so "words" is saved as "words.txt".
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

void TForm1::ImportList(QPlainTextEdit* memo, const QString& path)
{
    // The box is told by its pointer: Memo3 means the words, and anything else counts as the
    // allowed list. ExportList decides in the same way.
    settings_->ImportFrom(memo == Memo3 ? verbalint::window::ListBox::Words : verbalint::window::ListBox::Allowed,
                          QFile::encodeName(path).toStdString());
}

void TForm1::ExportList(const QPlainTextEdit* memo, const QString& path)
{
    settings_->ExportTo(memo == Memo3 ? verbalint::window::ListBox::Words : verbalint::window::ListBox::Allowed,
                        QFile::encodeName(path).toStdString());
}

// The order is a contract, since PageChoices::switches is read and written by position. With two
// platform boxes, 0 is CheckBox2, 1 is CheckBox3, 2 and 3 are the platforms and 4 is ImagesBox.
// Valid only after CreateControls has filled the pointers.
std::vector<QCheckBox*> TForm1::Switches() const
{
    std::vector<QCheckBox*> out{CheckBox2, CheckBox3};
    out.insert(out.end(), PlatformBoxes.begin(), PlatformBoxes.end());
    out.push_back(ImagesBox);
    return out;
}

void TForm1::Button8Click()
{
    settings_->Import(verbalint::window::ListBox::Words);
}

void TForm1::Button9Click()
{
    settings_->Export(verbalint::window::ListBox::Words);
}

void TForm1::Button10Click()
{
    settings_->Import(verbalint::window::ListBox::Allowed);
}

void TForm1::Button11Click()
{
    settings_->Export(verbalint::window::ListBox::Allowed);
}

void TForm1::Button5Click()
{
    // The box and the presenter's results are emptied together, so that neither is left showing or
    // holding rows the other has dropped.
    Memo1->clear();
    presenter_->Clear();
}

QUrl TForm1::LinkAddress(std::string_view host) const
{
    return QUrl(Text(WindowPresenter::Link(host, AppCode.toStdString(), texts::kVersion)));
}

void TForm1::Button2Click()
{
    QDesktopServices::openUrl(LinkAddress(texts::kUpdateHost));
}

void TForm1::Button6Click()
{
    QDesktopServices::openUrl(LinkAddress(texts::kToolsHost));
}

void TForm1::Memo1ExportReport()
{
    // A filter per report format, in the table's order.
    QStringList filters;
    for (const verbalint::report::ReportFormat& format : verbalint::report::ReportFormats()) {
        filters << QString::fromUtf8(format.filter.data(), static_cast<qsizetype>(format.filter.size()));
    }
    QString chosenFilter;
    const QString path = QFileDialog::getSaveFileName(this, Text(texts::kExportTitle),
                                                      Text(presenter_->SuggestedReportName()), filters.join(";;"),
                                                      &chosenFilter);
    if (path.isEmpty()) return;
    // The filter's position picks the report format, which is why the filters keep the table's
    // order. When the dialog returns a filter that is not in the list, indexOf gives -1 and the
    // first format is used.
    const std::string named = WindowPresenter::ReportPath(
        QFile::encodeName(path).toStdString(), static_cast<std::size_t>(std::max<qsizetype>(0, filters.indexOf(chosenFilter))));
    const std::string error = presenter_->ExportReport(named);
    // An empty error means the report was written; otherwise the text says what went wrong and
    // nothing is offered for opening.
    if (!error.empty()) {
        ShowMessage(texts::kExportFailed + error);
        return;
    }
    // Where it went, and the report at once if wanted.
    const QString saved = QFile::decodeName(QByteArray::fromStdString(named));
    StatusBar1->SetPanelText(Text(texts::kReportSaved) + saved);
    QMessageBox ask(QMessageBox::Question, AppName, Text(texts::kOpenReportAsk).arg(saved),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(QStringLiteral("OpenReportBox"));
    // Enter alone then leaves the report closed.
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() == QMessageBox::Yes) QDesktopServices::openUrl(QUrl::fromLocalFile(saved));
}

void TForm1::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, AppName, Text(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // exec runs an event loop of its own, so queued calls such as DeliverUpdates still arrive
    // while the box is open.
    box.exec();
}

void TForm1::SetStatus(const std::string& text, const std::string& whole)
{
    // The status never runs ahead of the result box: when it says a check
    // is done, every row it found is in sight.
    Memo1->ShowArrivals();
    StatusBar1->SetPanelText(Text(text));
    // The tip carries the whole text only when the panel shows a different one; otherwise an empty
    // tip removes that of the last status.
    StatusBar1->Panel()->setToolTip(text == whole ? QString() : Text(whole));
}

bool TForm1::StatusFits(const std::string& text) const
{
    // Measured in pixels with the panel's own font, as the same number of characters can differ in
    // width. A text exactly as wide as the room still fits.
    return StatusBar1->Panel()->fontMetrics().horizontalAdvance(Text(text)) <= StatusBar1->PanelRoom();
}

void TForm1::SetInfo(const std::string& text)
{
    StatusBar1->SetInfo(Text(text));
}

void TForm1::ShowProgress(bool shown)
{
    StatusBar1->Progress()->setVisible(shown);
}

void TForm1::SetProgress(int permille)
{
    StatusBar1->Progress()->setValue(permille);
}

void TForm1::AppendRows(std::size_t first, std::size_t count, const std::string& shownText)
{
    Memo1->AppendRows(first, count, Text(shownText));
}

void TForm1::ShowDetails(const std::string& text)
{
    // An empty picture makes the shared method leave out the icon.
    ShowPictureDetails(text, {});
}

void TForm1::ShowPictureDetails(const std::string& text, const verbalint::platform::DecodedImage& crop)
{
    QMessageBox box(QMessageBox::NoIcon, Text(texts::kDetailsTitle), Text(text), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("DetailsBox"));
    // Checked text may contain angle brackets; as plain text they are shown as they stand and not
    // read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!crop.rgba.empty()) {
        // The part of the picture with the word boxed, where the box's icon goes.
        const QImage image(crop.rgba.data(), static_cast<int>(crop.width), static_cast<int>(crop.height),
                           static_cast<qsizetype>(crop.width) * 4, QImage::Format_RGBA8888);
        box.setIconPixmap(QPixmap::fromImage(image.copy()));
    }
    box.exec();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Only the first address decides whether the drag is taken; dropEvent tests it again and sorts
    // out the others. A drag not accepted here shows as refused.
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    QStringList paths;
    for (const QUrl& url : urls) {
        // Addresses that are not local files are left out before counting, so one file dropped
        // together with a web address counts as a single file and just fills the field.
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    // One file goes into the field, to be checked when the user says;
    // several, or a folder, are checked in order at once.
    if (paths.size() == 1 && !QFileInfo(paths.first()).isDir()) {
        LabeledEdit1->setText(paths.first());
        return;
    }
    OpenFiles(paths);
}
