// The 文本检测 page of the Win32 window: a RichEdit control (Msftedit) that
// checks copy as it is typed or pasted, over the toolkit-free TextCheck,
// as the Qt page does. Marks are character formats applied with undo
// suspended, so that they are no step of undo; only the paragraphs an edit
// touched are checked again, and a large paste goes in and is checked a
// slice at a time, the paragraphs in sight drawn once it is in. The mark
// at the caret or under the mouse is described in a strip under the
// editor; its context menu offers the entry's rewrites, 忽略此处 and
// 总是允许….
//
// Wine's RichEdit spends time in proportion to the whole text on every
// format and every read of text, so the page reads back only what is
// around the caret after a keystroke (the whole text once typing stops)
// and formats only the marks that changed.
//
// The page subclasses the tab sheet it is given, so that its controls'
// notifications and its timers are handled here and the window only makes
// the sheet and the page.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <richedit.h>

#include "CheckSetup.h"
#include "TextCheck.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct ITextDocument;

class TextPage {
public:
    // Makes a control of the window, placed and scaled
    // as the window's own are: class, text, style, parent, left, top,
    // width, height (at 96 DPI, relative to the parent), id, extended style.
    using MakeChild = std::function<HWND(const wchar_t*, const std::wstring&, DWORD, HWND, int, int, int, int, int,
                                         DWORD)>;
    // The setup of a check with the settings as they are now.
    using SetupSource = std::function<verbalint::CheckSetup()>;
    // Adds a phrase (UTF-8) to the settings' allowed phrases and saves
    // them; false when that cannot be done now.
    using AllowPhrase = std::function<bool(const std::string& phrase)>;
    // Asks the user to confirm text under title; the page's MessageBox,
    // replaced by tests.
    using Confirm = std::function<bool(const std::wstring& title, const std::wstring& text)>;

    enum ControlId : int {
        kMemo5 = 301,  // the editor
        kButton12,     // 打开…
        kButton13,     // 保存…
        kLabel7,       // the strip under the editor
        kLabel8,       // the counts
    };

    // sheet: the tab sheet the page fills. folder: where the text is kept
    // (the settings folder; empty: nowhere).
    TextPage(HWND sheet, std::string folder, MakeChild make, SetupSource setup, AllowPhrase allow);
    // Saves what was typed since the last save, if the sheet is still there.
    ~TextPage();
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;

    // The settings changed (or were read): check everything again with them.
    void SettingsChanged();

    HWND Memo5 = nullptr;
    HWND Label7 = nullptr;
    HWND Label8 = nullptr;
    HWND Button12 = nullptr;
    HWND Button13 = nullptr;
    const verbalint::window::TextCheck& Model() const { return model_; }
    // The controls in the order Tab visits them.
    std::vector<HWND> TabOrder() const { return {Memo5, Button12, Button13}; }

    // One item of a mark's menu.
    struct MenuItem {
        enum Kind { Rewrite, Ignore, Allow } kind = Rewrite;
        std::wstring caption;
        verbalint::window::Rewrite rewrite;
    };
    // The items offered for the mark at character position cp of the
    // editor, or none when no mark is there.
    std::vector<MenuItem> MenuAt(LONG cp) const;
    // Does what item says for the mark at cp: a rewrite replaces the
    // occurrence as one step of undo and selects what is left to write.
    void Choose(LONG cp, const MenuItem& item);
    // Shows the menu of the mark at cp, at the screen point at; false when
    // no mark is there.
    bool ShowMarkMenu(LONG cp, POINT at);

    // Reads the text from path (UTF-8) as one edit, or writes it there.
    void OpenFile(const std::string& path);
    void SaveFile(const std::string& path);
    // Writes the text to the settings folder now, if changed.
    void Autosave();
    std::string AutosavePath() const;
    std::string IgnoredPath() const;

    // The strip's and the counts' texts, and the tip of the strip.
    std::wstring StripText() const;
    std::wstring CountsText() const;
    std::wstring StripTip() const { return stripTip_; }
    // The editor's text as it holds it (paragraphs end in CR).
    std::wstring EditorText() const;
    // Whether a paragraph's marks are drawn as the model has them.
    bool Drawn(std::size_t paragraph) const;

    Confirm confirm;
    // A long paste is still going in, a piece at a time.
    bool Pasting() const { return !pasteRest_.empty(); }

    // How long the view waits after an edit before it saves the text.
    static constexpr UINT kAutosaveMs = 2000;
    // Longest slice of checking between two turns of the message loop.
    static constexpr int kSliceMs = 8;

private:
    static LRESULT CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data);
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);
    void Detach();
    // The editor changed: the paragraphs it touched go to the model. With
    // verify, the whole text is read back and compared.
    void Changed(bool verify = false);
    // The editor's text after an edit, read near the caret when the edit
    // is small (*whole false then).
    std::wstring TextNearCaret(bool* whole);
    void CheckSlice();
    void ScheduleSlice();
    void Draw(std::size_t paragraph, bool force = false);
    // Draws the paragraphs in sight that need it, until budget is spent;
    // false when some are left.
    bool DrawVisible(std::chrono::steady_clock::duration budget = std::chrono::hours(1));
    // Draws again what a keystroke changed of paragraph i's marks, before
    // holding before; the edit replaced removed units at at by added.
    void DrawEdit(std::size_t i, const std::vector<verbalint::window::TextMark>& before, LONG at, LONG removed,
                  LONG added);
    // The paragraph holding character position cp.
    std::size_t ParagraphAt(LONG cp) const;
    const verbalint::window::TextMark* MarkAt(LONG cp, std::size_t* paragraph) const;
    LONG CaretPosition() const;
    void ShowMark(const verbalint::window::TextMark* mark);
    void ShowCaretMark();
    void PlainCaret(const CHARRANGE& selection);
    // Gives the selection the plain look, kept out of the undo history.
    void PlainSelection();
    void Hover(POINT client);
    void ShowCounts();
    void ShowProblem(const std::string& text);
    void SetEditorText(const std::wstring& text, bool undoable);
    void PastePlain();
    void InsertPastePiece();
    // Undo, or redo, of one step of the user's: a paste put in a piece at
    // a time is undone whole.
    void UndoGroup(bool redo);
    void ContextMenu(LPARAM where);
    std::string AskFileName(bool save);
    void IgnoreAt(LONG cp);
    void AllowAt(LONG cp);
    void RebuildStarts(std::size_t from);

    HWND sheet_;
    HWND tips_ = nullptr;
    ITextDocument* doc_ = nullptr;
    verbalint::window::TextCheck model_;
    std::string folder_;
    SetupSource setup_;
    AllowPhrase allow_;
    // The editor's text as last seen, and where each paragraph starts in it.
    std::wstring shown_;
    std::vector<LONG> starts_;
    // Paragraphs whose characters may carry formats (marks drawn, or text
    // that came in with formats of its own).
    std::vector<char> formatted_;
    std::wstring stripTip_;
    LONG hovered_ = -1;  // the position of the mark under the mouse, or -1
    bool updating_ = false;  // the page itself changes the editor
    bool sliceArmed_ = false;
    bool tracking_ = false;  // the mouse's leaving is tracked
    bool plainInsert_ = false;
    LONG plainAt_ = -1;  // where the caret was given a plain look  // the text going in has no formats of its own
    bool drawingLeft_ = false;  // paragraphs in sight wait to be drawn
    // The editor's length as it counts it, once known.
    LONG length_ = 0;
    bool lengthKnown_ = false;
    // A long paste: what is left of it, where it goes on, and the steps of
    // undo it took; after its undo, the steps its redo takes.
    std::wstring pasteRest_;
    std::size_t pasteFrom_ = 0;
    LONG pasteAt_ = 0;
    int pasteSteps_ = 0;
    int redoSteps_ = 0;
    bool ownEdit_ = false;
    // The range of the text as last seen that the editor's edit under way
    // replaces, as it was asked to: the characters in it take new formats
    // even where the new text repeats them. Its end counts from the end of
    // the text; none while replacedFrom_ is -1.
    LONG replacedFrom_ = -1;
    LONG replacedTail_ = 0;
    void NoteReplaced(LONG from, LONG to);
    // Has the editor make the edit noted, and forgets it after.
    LRESULT Replace(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The text the editor holds after the page's own edit, known ahead.
    std::wstring expected_;
    bool expecting_ = false;
    // Lines of the next piece; the first is small, as the time a piece
    // takes is not known yet.
    std::size_t pieceLines_ = kFirstPieceLines;
    static constexpr std::size_t kFirstPieceLines = 500;
    static constexpr double kPieceMs = 25;
    // No screen holds more lines than this.
    static constexpr std::size_t kMostInSight = 80;
};
