/*
 * Builds one table of control rows on first use and answers two questions from it: which row has a
 * given name, and in what order the keyboard visits the controls. The table comes in three parts
 * joined in order: fixed rows, one check box per entry of SwitchBoxes(), then the rows whose tab
 * numbers depend on how many boxes there were. Lookup and tab order both read that same table, so
 * a row added there reaches them without further change.
 */
#include "WindowLayout.h"

#include "UserSettings.h"
#include "WindowTexts.h"

#include <algorithm>

namespace verbalint::window {

const std::vector<ControlRow>& WindowLayout()
{
    // Built once, at the first call, and kept until the program ends, so references and row
    // pointers handed out stay valid. SwitchBoxes() is read only then.
    static const std::vector<ControlRow> rows = [] {
        using K = ControlKind;
        // A parent's row must stand before its children's, as GroupBox1 does before LabeledEdit1;
        // Form1 has no row. Bounds depend on each other: the status bar's top 489 plus height 19
        // gives kFormHeight, 508, and GroupBox2 starts at 57, where GroupBox1 ends. Memo2 and
        // Label5 share a corner, but Memo2 is hidden.
        std::vector<ControlRow> out = {
            {"StatusBar1", "Form1", K::StatusBar, {0, 489, 616, 19}, {}, true, 0},
            {"Button1", "Form1", K::Button, {519, 458, 75, 25}, kExitCaption, true, kTabBeforePages},
            {"Edit_SoftVer", "Form1", K::Edit, {8, 462, 121, 20}, kVersion, false, 0},
            {"Button2", "Form1", K::Button, {429, 458, 75, 25}, kUpdateCaption, true, kTabBeforePages + 1},
            {"PageControl1", "Form1", K::PageControl, {0, 0, 616, 452}, {}, true, kTabBeforePages + 2},

            // The check: the file, the commands, the results. The page's
            // caption is the program's name.
            {"TabSheet1", "PageControl1", K::Page, {}, kAppName, true, 0},
            {"GroupBox1", "TabSheet1", K::GroupBox, {0, 0, 608, 57}, {}, true, 0},
            {"LabeledEdit1Label", "GroupBox1", K::EditLabel, {16, 6, 132, 12}, kFileLabel, true, 0},
            {"LabeledEdit1", "GroupBox1", K::LabeledEdit, {16, 21, 233, 20}, {}, true, kTabPage1 + 2},
            {"Button3", "GroupBox1", K::Button, {255, 19, 75, 25}, kBrowseCaption, true, kTabPage1},
            {"Button4", "GroupBox1", K::Button, {336, 19, 75, 25}, kStartCaption, true, kTabPage1 + 1},
            {"Button5", "GroupBox1", K::Button, {417, 19, 75, 25}, kClearCaption, true, kTabPage1 + 3},
            {"GroupBox2", "TabSheet1", K::GroupBox, {0, 57, 608, 364}, kResultsCaption, true, 0},
            {"Memo1", "GroupBox2", K::ResultBox, {2, 14, 604, 348}, {}, true, kTabPage1 + 4},

            // 关于: the tools site, the hidden list, the version and folder.
            {"TabSheet2", "PageControl1", K::Page, {}, kAboutCaption, true, 0},
            {"Label1", "TabSheet2", K::Label, {232, 176, 120, 16}, kToolsHost, true, 0},
            {"Memo2", "TabSheet2", K::Memo, {112, 232, 313, 153}, {}, false, 0},
            {"Label5", "TabSheet2", K::Label, {112, 232, 400, 60}, {}, true, 0},

            // 设置.
            {"TabSheet3", "PageControl1", K::Page, {}, kSettingsCaption, true, 0},
            {"CheckBox1", "TabSheet3", K::CheckBox, {16, 12, 400, 20}, kVariantsCaption, true, kTabPage3},
            {"Label6", "TabSheet3", K::Label, {424, 14, 56, 16}, kEncodingLabel, true, 0},
            {"ComboBox1", "TabSheet3", K::ComboBox, {480, 10, 112, 22}, {}, true, kTabPage3 + 1},
        };
        // The lists checked besides the built-in one, and how overlaps are
        // told, in a row under the variant switch.
        int tab = kTabPage3 + 2;
        for (const SwitchBox& box : SwitchBoxes()) {
            out.push_back({box.name, "TabSheet3", K::CheckBox, {box.left, box.kTop, box.width, box.kHeight}, box.caption,
                           true, tab++});
        }
        // Made after the loop because tab now holds the first free number: with five boxes they
        // take 302 to 306, Memo3 gets 307 and Button7 313.
        const std::vector<ControlRow> lists = {
            {"Label2", "TabSheet3", K::Label, {16, 64, 280, 16}, kWordsLabel, true, 0},
            {"Memo3", "TabSheet3", K::Memo, {16, 82, 280, 216}, {}, true, tab},
            {"Label3", "TabSheet3", K::Label, {312, 64, 280, 16}, kAllowedLabelCaption, true, 0},
            {"Memo4", "TabSheet3", K::Memo, {312, 82, 280, 216}, {}, true, tab + 1},
            {"Button8", "TabSheet3", K::Button, {16, 304, 75, 25}, kImportWordsCaption, true, tab + 2},
            {"Button9", "TabSheet3", K::Button, {97, 304, 75, 25}, kExportWordsCaption, true, tab + 3},
            {"Button10", "TabSheet3", K::Button, {312, 304, 75, 25}, kImportAllowedCaption, true, tab + 4},
            {"Button11", "TabSheet3", K::Button, {393, 304, 75, 25}, kExportAllowedCaption, true, tab + 5},
            {"Button7", "TabSheet3", K::Button, {517, 304, 75, 25}, kSaveCaption, true, tab + 6},
            {"Label4", "TabSheet3", K::Label, {16, 336, 576, 84}, {}, true, 0},

            {"Button6", "Form1", K::Button, {304, 458, 99, 25}, kToolsCaption, true, kTabAfterPages},
        };
        out.insert(out.end(), lists.begin(), lists.end());
        return out;
    }();
    return rows;
}

// Exact, case-sensitive search from the top; Form1 gives nullptr, being only a parent's name.
const ControlRow* LayoutRow(std::string_view name)
{
    for (const ControlRow& row : WindowLayout()) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

std::vector<std::string> TabOrder()
{
    std::vector<const ControlRow*> stops;
    for (const ControlRow& row : WindowLayout()) {
        // Visibility is not tested: a hidden row stays out only because its tab is 0.
        if (row.tab != 0) stops.push_back(&row);
    }
    // Table order is not tab order: LabeledEdit1 (102) is listed before Button3 (100) but comes
    // after it here. Rows with equal numbers would keep their table order.
    std::stable_sort(stops.begin(), stops.end(), [](const ControlRow* a, const ControlRow* b) { return a->tab < b->tab; });
    std::vector<std::string> names;
    for (const ControlRow* row : stops) names.push_back(row->name);
    return names;
}

}  // namespace verbalint::window
