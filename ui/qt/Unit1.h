// The main window: the file field, the command buttons, the result box, the
// status bar, and an About page holding the version and the word list.
#pragma once

#include "CheckSession.h"
#include "Controls.h"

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
#include <string>
#include <string_view>

class TForm1 : public QWidget {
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
    QPlainTextEdit* Memo1;
    QWidget* TabSheet2;
    QLabel* Label1;
    QPlainTextEdit* Memo2;
    QPushButton* Button6;
    QFileDialog* OpenDialog1;

public slots:
    void FormCreate();
    void Button1Click();  // Exit
    void Button2Click();  // software update page
    void Button3Click();  // Browse
    void Button4Click();  // Start
    void Button5Click();  // Clear
    void Button6Click();  // online text tools page

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void SetStatusText(const QString& text);
    void OnResults(int check, std::string_view lines);
    void OnProgress(int check, std::uint64_t bytesRead, std::uint64_t fileSize);
    void OnFinished(int check, std::string_view failure);

    std::unique_ptr<verbalint::window::CheckSession> session_;
    int latestCheck_ = 0;
    bool placed_ = false;
    std::string codePage_;
};
