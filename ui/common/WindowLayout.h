// The designed layout both windows are built from: each control with its
// designed name, its parent, its bounds at 96 DPI relative to the parent,
// its caption, whether it shows, and its place in the keyboard order.
// A window walks the rows in order, makes each control with its toolkit's
// own kind, and keeps it under its designed name; the tests read the same
// rows.
//
// A page and its controls are one block of rows: the page's row (kind
// Page, parent PageControl1), then its controls, their tab stops numbered
// in the page's own hundred (kTabPage1, kTabPage2...), so that adding a page
// takes no change to the other blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace verbalint::window {

enum class ControlKind {
    StatusBar,
    Button,
    Edit,         // a single-line edit
    LabeledEdit,  // an edit with its caption in the EditLabel row
    EditLabel,    // the caption above a LabeledEdit
    PageControl,
    Page,         // bounds: the page control's page area, which it places
    GroupBox,     // a frame; the controls inside it are its rows' children
    ResultBox,    // the box of results
    Label,
    Memo,         // a multi-line edit
    CheckBox,
    ComboBox,     // a drop-down list; the height is the closed box's
};

struct ControlBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ControlBounds&) const = default;
};

struct ControlRow {
    std::string name;    // "Button1"
    std::string parent;  // "Form1", "TabSheet1", "GroupBox1"...
    ControlKind kind = ControlKind::Label;
    ControlBounds bounds;
    std::string caption;  // UTF-8; empty for none, or when the window sets it later
    bool visible = true;
    // The control's place in the keyboard order; 0 when it is no tab stop.
    int tab = 0;
};

// Tab stops of the window's own controls before the pages, each page's
// hundred, and those after the pages.
inline constexpr int kTabBeforePages = 1;
inline constexpr int kTabPage1 = 100;
inline constexpr int kTabPage2 = 200;
inline constexpr int kTabPage3 = 300;
inline constexpr int kTabAfterPages = 10000;

// The window's client area at 96 DPI.
inline constexpr int kFormWidth = 616;
inline constexpr int kFormHeight = 508;

// The rows, in the order the controls are made; the switch boxes of the
// settings page follow SwitchBoxes().
const std::vector<ControlRow>& WindowLayout();
// The row of a designed name; nullptr when there is none.
const ControlRow* LayoutRow(std::string_view name);
// The names of the tab stops in keyboard order.
std::vector<std::string> TabOrder();

}  // namespace verbalint::window
