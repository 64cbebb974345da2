// The main window on Windows, made of the system's own controls: the file
// field, the command buttons, the result box (a ResultList), the status
// bar, and an About page holding the version and the word list. Checks run
// through the same CheckSession and presenter as the Qt window; this file
// only lays out and dispatches.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include "SettingsPresenter.h"
#include "TextPage.h"
#include "UserSettings.h"
#include "WindowLayout.h"
#include "WindowPresenter.h"

#include <chrono>
#include <map>
#include <string_view>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ResultList;

class TForm1 : private verbalint::window::WindowView, private verbalint::window::SettingsView {
public:
    // Registers the window class and creates the window, hidden. Throws
    // std::runtime_error when the system refuses.
    explicit TForm1(HINSTANCE instance);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Centres the window on the screen, shows it and puts the keyboard on
    // the first tab stop.
    void Show(int showCommand);

    // Keyboard navigation between the controls: Tab and Shift+Tab through
    // the dialog manager, Enter on a button or a result. True when msg was
    // handled and must not be dispatched.
    bool PreTranslate(MSG& msg);

    HWND Handle() const { return Form1; }
    // A control by its designed name; nullptr when there is none.
    HWND Control(std::string_view name) const;

    // The controls' identifiers, by which tools and tests find them.
    enum ControlId : int {
        kButton1 = 101,
        kButton2,
        kButton3,
        kButton4,
        kButton5,
        kButton6,
        kLabeledEdit1,
        kMemo1,
        kMemo2,
        kEditSoftVer,
        kPageControl1,
        kStatusBar1,
        kCheckBox1,
        kMemo3,
        kMemo4,
        kButton7,
        kButton8,
        kButton9,
        kButton10,
        kButton11,
        kLabel4,
        kLabel5,
        kComboBox1,
        kCheckBox2,
        kCheckBox3,
        // One per platform list, from here on, as SwitchBoxes() orders them.
        kCheckBox4,
    };
    static constexpr wchar_t kClassName[] = L"TForm1";
    // WM_COPYDATA's tag for a file another start hands over ("Open with"):
    // the data is its path in UTF-16, ended by one NUL.
    static constexpr ULONG_PTR kHandOverTag = 0x56424C54;  // "VBLT"
    static constexpr std::size_t kMaxHandedChars = 32767;

    // Program identity, set when the window is created.
    std::wstring AppCode;
    std::wstring AppName;

    // The code page checks read files in; empty means the system's.
    void SetCodePage(const std::string& codePage) { codePage_ = codePage; }

    // What the window knows about the rows of the result box.
    const verbalint::window::WindowPresenter& Presenter() const { return *presenter_; }
    // The text beside the status panel, and the tip of the panel.
    std::wstring InfoText() const;
    std::wstring StatusTip() const { return statusTip_; }

    // Controls, named by kind and numbered in the order they are made, the
    // same names as in the Qt window and the tests. The group boxes are drawn
    // behind the controls they frame, which are children of the page so
    // that their notifications reach the window.
    HWND Form1 = nullptr;
    HWND StatusBar1 = nullptr;
    HWND Button1 = nullptr;
    HWND Edit_SoftVer = nullptr;
    HWND Button2 = nullptr;
    HWND PageControl1 = nullptr;
    HWND TabSheet1 = nullptr;
    HWND GroupBox1 = nullptr;
    HWND LabeledEdit1Label = nullptr;
    HWND LabeledEdit1 = nullptr;
    HWND Button3 = nullptr;
    HWND Button4 = nullptr;
    HWND Button5 = nullptr;
    HWND GroupBox2 = nullptr;
    HWND Memo1 = nullptr;
    HWND TabSheet2 = nullptr;
    HWND Label1 = nullptr;
    HWND Memo2 = nullptr;
    HWND Label5 = nullptr;     // the version, the list's size, the settings folder
    HWND Button6 = nullptr;
    // The settings page.
    HWND TabSheet3 = nullptr;
    HWND CheckBox1 = nullptr;  // variants
    HWND Label6 = nullptr;
    HWND ComboBox1 = nullptr;  // the encoding of the files checked
    HWND CheckBox2 = nullptr;  // the supplement list too
    HWND CheckBox3 = nullptr;  // only the longest of overlapping words
    std::vector<HWND> PlatformBoxes;  // CheckBox4 on: one per platform list
    HWND ImagesBox = nullptr;         // after them: the pictures of documents too
    HWND Label2 = nullptr;
    HWND Memo3 = nullptr;      // the user's own words
    HWND Label3 = nullptr;
    HWND Memo4 = nullptr;      // allowed phrases
    HWND Button7 = nullptr;    // save
    HWND Button8 = nullptr;    // import words
    HWND Button9 = nullptr;    // export words
    HWND Button10 = nullptr;   // import allowed phrases
    HWND Button11 = nullptr;   // export allowed phrases
    HWND Label4 = nullptr;     // where the settings are saved, or the bad lines
    // The 文本检测 page, which makes and handles its own controls.
    HWND TabSheet4 = nullptr;
    std::unique_ptr<TextPage> TextPage1;
    OPENFILENAMEW OpenDialog1{};

    // The settings as saved, which checks use.
    const verbalint::window::SettingsPage& Settings() const { return settings_->Page(); }
    // The import and export buttons after their dialogs: the list of memo
    // from or to the file at path (UTF-8).
    void ImportList(HWND memo, const std::string& path);
    void ExportList(HWND memo, const std::string& path);
    // CheckBox2, CheckBox3, the platforms' boxes and ImagesBox, as
    // SwitchBoxes() orders them.
    std::vector<HWND> Switches() const;
    // Files and folders dropped or handed over (UTF-8): the files, a
    // folder's supported ones, go into the field and are checked in order.
    void OpenFiles(const std::vector<std::string>& paths);
    // A file another start of the program handed over ("Open with").
    void OpenHanded(const std::wstring& path);
    // A WM_COPYDATA message: a file handed over when it is one, checked.
    bool TakeHandedOver(const COPYDATASTRUCT& data);

    // Handlers, one per control event.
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
    void Memo1ExportReport();  // the result box's context menu: 导出报告…
    void Button10Click(); // import allowed phrases
    void Button11Click(); // export allowed phrases

    // The text of the status bar's panel.
    std::wstring StatusText() const;

private:
    // A control made by MakeChild and its bounds in the designed layout, at
    // 96 DPI, relative to the window's client area.
    struct Placed {
        HWND hwnd;
        HWND parent;
        RECT designed;
    };

    static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void CreateTextPage();
    // The designed layout at the window's DPI: a length of the designed
    // layout in pixels, the fonts, each control's place, the status bar's
    // pieces.
    int Scale(int designed) const;
    void MakeFonts();
    void Place(const Placed& control) const;
    void PlaceStatusBar();
    // The window's DPI has changed to dpi; the window takes the bounds the
    // system suggests, then everything in it is laid out and drawn again.
    void ChangeDpi(UINT dpi, const RECT& suggested);
    SIZE FrameSize(UINT dpi) const;
    // A control of the designed layout, made in its parent on the page
    // (a group box's controls are the page's); its identifier by name.
    HWND MakeControl(const verbalint::window::ControlRow& row);
    static int ControlIdOf(const std::string& name);
    // The page area of PageControl1, of the given size, at 96 DPI.
    RECT PageArea(int width, int height) const;
    HWND ListMemo(verbalint::window::ListBox box) const;
    // The saved settings were read, or a save's bad lines found, in the
    // background: show them.
    void SettingsReady();
    // SettingsView
    std::string ListText(verbalint::window::ListBox box) const override;
    void SetListText(verbalint::window::ListBox box, const std::string& text) override;
    verbalint::window::PageChoices Choices() const override;
    void ShowChoices(const verbalint::window::PageChoices& choices) override;
    void ShowSummary(const std::string& text) override;
    // An edit box holds one selection: the first bad line is selected.
    void MarkBadLines(verbalint::window::ListBox box, const std::vector<std::uint64_t>& lines) override;
    void EnablePage(bool enabled) override;
    std::string AskListPath(bool save) override;
    void SettingsChanged() override;
    HWND MakeChild(const wchar_t* className, const std::wstring& text, DWORD style, HWND parent, int left, int top,
                   int width, int height, int id = 0, DWORD exStyle = 0);
    void Command(int id);
    void ShowPage(int index);
    void SetStatusText(const std::wstring& text);
    void PlaceInfo(const std::wstring& status);
    void ShowError(const std::wstring& text);
    void Memo1ContextMenu(LPARAM where);
    std::string AskFileName(bool save, const std::vector<std::pair<std::string, std::string>>& filters,
                            const wchar_t* defaultExtension, const std::wstring& title, DWORD* filterIndex,
                            const std::wstring& initialName = {});
    void SetTip(HWND tool, const std::wstring& text);

    // WindowView
    void ShowMessage(const std::string& text) override;
    void SetStatus(const std::string& text, const std::string& whole) override;
    bool StatusFits(const std::string& text) const override;
    void SetInfo(const std::string& text) override;
    void ShowProgress(bool shown) override;
    void SetProgress(int permille) override;
    void AppendRows(std::size_t first, std::size_t count, const std::string& shownText) override;
    void ShowDetails(const std::string& text) override;
    void ShowPictureDetails(const std::string& text, const verbalint::platform::DecodedImage& crop) override;
    bool WantsText() const override { return false; }
    void ShowRow(std::size_t row) override;
    void RowChanged(std::size_t row) override;
    void ShowField(const std::string& field) override;
    // One turn of the work a check brings to the window's thread: a list
    // that has fallen behind, the progress bar, or the next slice of
    // results, whichever is due first.
    void Turn();
    void RequestTurn();
    void ArmTurnTimer();
    bool TurnsLeft() const;
    void Deliver();
    void DropFiles(HDROP drop);
    // The z-order of the controls that the dialog manager's Tab follows,
    // the page control's region, and the next tab stop after the focus.
    void FollowTabOrder();
    void ClipPageControl();
    void NextControl(bool previous);

    HINSTANCE instance_;
    HFONT font_ = nullptr;
    HFONT labelFont_ = nullptr;
    HFONT statusFont_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    std::vector<Placed> layout_;
    HWND progress_ = nullptr;
    HWND info_ = nullptr;
    HWND tips_ = nullptr;
    std::wstring statusTip_;
    std::wstring infoText_;
    int infoLeft_ = -1;  // where the text beside the status starts, as laid out
    // The list, its width and the progress bar follow a check at most this
    // often: each change of the list's count or width redraws a scroll bar,
    // which costs wine more than a slice of results.
    static constexpr std::chrono::milliseconds kFollowInterval{150};
    bool deliveryWanted_ = false;  // the session asked for Deliver()
    bool ticking_ = false;         // the turn timer runs
    bool statusChanged_ = false;   // during the current delivery
    std::chrono::steady_clock::time_point progressShown_{};
    int wantedPermille_ = 0;       // as the check last reported it
    int shownPermille_ = 0;        // as the bar shows it
    std::map<std::string, HWND, std::less<>> controls_;  // by designed name
    std::vector<HWND> pages_;
    RECT pageArea_{};
    // The height a drop-down list is made with, its open list included.
    static constexpr int kDropDownHeight = 200;
    std::deque<std::wstring> handed_;  // files handed over, not yet checked
    std::wstring openFileName_;
    std::wstring openFilter_;
    std::unique_ptr<verbalint::window::WindowPresenter> presenter_;
    std::unique_ptr<ResultList> results_;
    std::string codePage_;
    std::unique_ptr<verbalint::window::SettingsPresenter> settings_;
};
