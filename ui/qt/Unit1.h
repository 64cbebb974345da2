// The main window: the file field, the command buttons, the result box, the
// status bar, and an About page holding the version and the word list.
#pragma once

#include "Controls.h"
#include "SettingsPresenter.h"
#include "UserSettings.h"
#include "WindowLayout.h"
#include "WindowPresenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

class TextPage;

// The window's behaviour above the controls (starting a check, progress,
// the end of a check, the rows of the result box) is the presenter's; the
// window shows what it is told and forwards its handlers.
class TForm1 : public QWidget, private verbalint::window::WindowView, private verbalint::window::SettingsView {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Program identity, set when the window is created.
    QString AppCode;
    QString AppName;

    // The text of the status bar's panel.
    QString StatusText() const;

    // The address a web-link button opens for the given host.
    QUrl LinkAddress(std::string_view host) const;

    // The code page checks read files in; empty means the system's.
    void SetCodePage(const std::string& codePage) { codePage_ = codePage; }

    // What the window knows about the rows of the result box.
    const verbalint::window::WindowPresenter& Presenter() const { return *presenter_; }

    // Controls, named by kind and numbered in the order they are made
    // (Button1 is Exit, ...). Both windows and their tests use the same names,
    // so that a control is called one thing everywhere.
    TStatusBar* StatusBar1;
    QPushButton* Button1;
    QLineEdit* Edit_SoftVer;
    QPushButton* Button2;
    TPageControl* PageControl1;
    QWidget* TabSheet1;
    QGroupBox* GroupBox1;
    TLabeledEdit* LabeledEdit1;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QGroupBox* GroupBox2;
    TResultMemo* Memo1;
    QWidget* TabSheet2;
    QLabel* Label1;
    QPlainTextEdit* Memo2;
    QLabel* Label5;           // the version, the list's size, the settings folder
    QPushButton* Button6;
    // The settings page.
    QWidget* TabSheet3;
    QCheckBox* CheckBox1;     // variants
    QLabel* Label6;
    QComboBox* ComboBox1;     // the encoding of the files checked
    QCheckBox* CheckBox2;     // the supplement list too
    QCheckBox* CheckBox3;     // only the longest of overlapping words
    std::vector<QCheckBox*> PlatformBoxes;  // CheckBox4 on: one per platform list
    QCheckBox* ImagesBox = nullptr;         // after them: the pictures of documents too
    QLabel* Label2;
    QPlainTextEdit* Memo3;    // the user's own words
    QLabel* Label3;
    QPlainTextEdit* Memo4;    // allowed phrases
    QPushButton* Button7;     // save
    QPushButton* Button8;     // import words
    QPushButton* Button9;     // export words
    QPushButton* Button10;    // import allowed phrases
    QPushButton* Button11;    // export allowed phrases
    QLabel* Label4;           // where the settings are saved, or the bad lines
    QFileDialog* OpenDialog1;
    // The 文本检测 page, after the designed ones.
    QWidget* TabSheet4;
    TextPage* TextPage1 = nullptr;

    // The settings as saved, which checks use.
    const verbalint::window::SettingsPage& Settings() const { return settings_->Page(); }
    // The import and export buttons after their dialogs: the list of memo
    // from or to the file at path.
    void ImportList(QPlainTextEdit* memo, const QString& path);
    void ExportList(const QPlainTextEdit* memo, const QString& path);
    // Files and folders dropped, or handed over: the files, a folder's
    // supported ones, go into the field and are checked in order.
    void OpenFiles(const QStringList& paths);
    // A file another start of the program handed over ("Open with").
    void OpenHanded(const QString& path);
    // CheckBox2, CheckBox3, the platforms' boxes and ImagesBox, as
    // SwitchBoxes() orders them.
    std::vector<QCheckBox*> Switches() const;

public slots:
    void FormCreate();
    void Button1Click();  // Exit
    void Button2Click();  // software update page
    void Button3Click();  // Browse
    void Button4Click();  // Start
    void Button5Click();  // Clear
    void Button6Click();  // online text tools page
    void Button7Click();  // save the settings (also when the check box or the encoding changes)
    void Button8Click();  // import words
    void Button9Click();  // export words
    void Button10Click(); // import allowed phrases
    void Button11Click(); // export allowed phrases
    void Memo1ExportReport();  // the result box's 导出报告…

private slots:
    // A check has updates for the window: apply them.
    void DeliverUpdates();
    // The saved settings were read, or a save's bad lines found, in the
    // background: show them.
    void SettingsReady();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    // A control of the designed layout, made in parent; nullptr for a
    // caption that its edit makes.
    QWidget* MakeControl(const verbalint::window::ControlRow& row, QWidget* parent);
    void CreateSettingsPage();
    QPlainTextEdit* ListMemo(verbalint::window::ListBox box) const;

    // SettingsView
    std::string ListText(verbalint::window::ListBox box) const override;
    void SetListText(verbalint::window::ListBox box, const std::string& text) override;
    verbalint::window::PageChoices Choices() const override;
    void ShowChoices(const verbalint::window::PageChoices& choices) override;
    void ShowSummary(const std::string& text) override;
    void MarkBadLines(verbalint::window::ListBox box, const std::vector<std::uint64_t>& lines) override;
    void EnablePage(bool enabled) override;
    std::string AskListPath(bool save) override;
    void SettingsChanged() override;

    // WindowView
    void ShowMessage(const std::string& text) override;
    void SetStatus(const std::string& text, const std::string& whole) override;
    bool StatusFits(const std::string& text) const override;
    void SetInfo(const std::string& text) override;
    void ShowProgress(bool shown) override;
    void SetProgress(int permille) override;
    void AppendRows(std::size_t first, std::size_t count, const std::string& shownText) override;
    void ShowDetails(const std::string& text) override;
    void ShowRow(std::size_t row) override;
    void RowChanged(std::size_t row) override;
    void ShowField(const std::string& field) override;
    void ShowPictureDetails(const std::string& text, const verbalint::platform::DecodedImage& crop) override;

    std::unique_ptr<verbalint::window::WindowPresenter> presenter_;
    bool placed_ = false;
    std::string codePage_;
    std::unique_ptr<verbalint::window::SettingsPresenter> settings_;
};
