// The texts both windows show, and the program's identity, in UTF-8. The
// toolkit side converts them once (Qt: QString::fromUtf8; Win32: to UTF-16).
#pragma once

#include "Knowledge.h"
#include "Version.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace verbalint::window {

// Program identity.
inline constexpr char kAppName[] = "Verbalint";
inline constexpr char kAppCode[] = "zarvik";
inline constexpr char kVersion[] = VERBALINT_VERSION;

// The window's font; Linux maps the name to an installed Song-style font.
inline constexpr char kFontName[] = "宋体";

// Captions, in the order the window creates its controls, each with the
// control that shows it.
inline constexpr char kExitCaption[] = "退出";                 // Button1
inline constexpr char kUpdateCaption[] = "软件更新";           // Button2
inline constexpr char kFileLabel[] = "加载需要检测的文本文件"; // LabeledEdit1
inline constexpr char kBrowseCaption[] = "浏览";               // Button3
inline constexpr char kStartCaption[] = "开始检测";             // Button4
inline constexpr char kClearCaption[] = "清空";                 // Button5
inline constexpr char kResultsCaption[] = "检测结果";           // GroupBox2
inline constexpr char kAboutCaption[] = "关于";                 // TabSheet2
inline constexpr char kToolsCaption[] = "在线文本工具";         // Button6
// The settings page, after 关于.
inline constexpr char kSettingsCaption[] = "设置";               // TabSheet3
inline constexpr char kVariantsCaption[] = "也查变体写法（繁体、全角、大小写、字间夹符号）";  // CheckBox1
inline constexpr char kSupplementCaption[] = "也查补充词表";      // CheckBox2
inline constexpr char kLongestCaption[] = "重叠的词只报最长的";   // CheckBox3
// The box after the platforms' boxes: the pictures of documents and pages.
inline constexpr char kImagesCaption[] = "也查图片中的文字";
// A platform list's box, one each after CheckBox3: this, then what its
// words are about ("也查小红书站外导流").
inline constexpr char kAlsoCheck[] = "也查";
// How the window names the supplement list, and a platform's list after the
// platform's name ("小红书词表"), where a result or a bad line names them.
inline constexpr char kSupplementName[] = "补充词表";
inline constexpr char kPlatformListAfter[] = "词表";
inline constexpr char kWordsLabel[] = "自有词语（每行一条：词语=类别）";  // Label2, Memo3
inline constexpr char kAllowedLabelCaption[] = "放行短语（每行一条，其中的词语不计）";  // Label3, Memo4
// The two lists' boxes by the names their captions start with, which name
// a bad line of theirs and the list a result's entry comes from.
inline constexpr char kWordsBox[] = "自有词语";
inline constexpr char kAllowedBox[] = "放行短语";
inline constexpr char kSaveCaption[] = "保存";                   // Button7
inline constexpr char kImportWordsCaption[] = "导入词语";        // Button8
inline constexpr char kExportWordsCaption[] = "导出词语";        // Button9
inline constexpr char kImportAllowedCaption[] = "导入短语";      // Button10
inline constexpr char kExportAllowedCaption[] = "导出短语";      // Button11
inline constexpr char kEncodingLabel[] = "文件编码";             // Label6, ComboBox1
inline constexpr char kSaved[] = "已保存到 ";                    // Label4 after a save, then the folder
inline constexpr char kSettingsAt[] = "设置保存在 ";             // Label4 before a save, then the folder
inline constexpr char kSettingsLoading[] = "正在读取设置…";       // Label4 while the lists are read
inline constexpr char kListProblems[] = "以下各行有误，检测时不用：";  // Label4, then the lines
inline constexpr char kSaveFailed[] = "保存失败：";
inline constexpr char kNoSettingsFolder[] = "找不到保存设置的文件夹";
// The open dialog's filters: text files first, then the documents read
// besides them.
inline constexpr char kOpenFilterName[] = "txt(*.txt)";
inline constexpr char kOpenFilterPattern[] = "*.txt";
inline constexpr char kDocumentFilterName[] = "Word/Excel/CSV/HTML(*.docx;*.xlsx;*.csv;*.tsv;*.html;*.htm)";
inline constexpr char kDocumentFilterPattern[] = "*.docx;*.xlsx;*.csv;*.tsv;*.html;*.htm";
inline constexpr char kPictureFilterName[] = "图片(*.png;*.jpg;*.jpeg;*.webp;*.bmp;*.gif)";
inline constexpr char kPictureFilterPattern[] = "*.png;*.jpg;*.jpeg;*.webp;*.bmp;*.gif";

// Status texts of a check, and the start of the text of a failed one.
inline constexpr char kChecking[] = "正在检测请稍后...";
inline constexpr char kDone[] = "检测完成...";
inline constexpr char kFailedPrefix[] = "检测失败：";
// The message when Start is pressed with an empty file field.
inline constexpr char kLoadFirst[] = "请先加载内容.";

// Exporting the results as a report, from the result box's context menu:
// the menu item, the save dialog's title and its filters (label and
// patterns), and the message for a name the report cannot take.
inline constexpr char kExportReport[] = "导出报告…";
inline constexpr char kExportTitle[] = "导出报告";
inline constexpr char kHtmlReportFilter[] = "网页报告 (*.html)";
inline constexpr char kHtmlReportPattern[] = "*.html;*.htm";
inline constexpr char kCsvReportFilter[] = "CSV 表格 (*.csv)";
inline constexpr char kCsvReportPattern[] = "*.csv";
inline constexpr char kReportNameWrong[] = "报告的文件名须以 .html 或 .csv 结尾。";
inline constexpr char kExportFailed[] = "导出报告失败：";
inline constexpr char kReportIsInput[] = "不能覆盖检测过的文件，请另选文件名。";
inline constexpr char kReportSaved[] = "报告已保存到 ";       // then the path
inline constexpr char kOpenReportAsk[] = "报告已保存到 %1\n\n现在打开吗？";  // %1: the path
inline constexpr char kReportNameStart[] = "检测报告-";
inline constexpr char kReportNoFile[] = "文本";
// The result box's menu: set a result aside, and take it back.
inline constexpr char kDismissResult[] = "忽略此结果";
inline constexpr char kRestoreResult[] = "恢复";
inline constexpr char kDismissedNote[] = "已忽略";
// The open dialog's first filter: every file the window reads.
inline constexpr char kAllSupportedFilterName[] = "所有支持的文件";

// Hosts of the two web links; the About page shows the tools site.
inline constexpr char kUpdateHost[] = "update.verbalint.org";
inline constexpr char kToolsHost[] = "verbalint.org";

// The address a web-link button opens: "https://" host "/?v=" appCode
// version, with nothing escaped.
std::string LinkAddress(std::string_view host, std::string_view appCode = kAppCode,
                        std::string_view version = kVersion);

// A result line too long to show whole: the mark before the part shown,
// when the line starts earlier, and the mark after it, with the line's
// length in characters.
inline constexpr char kCutBefore[] = "…";
std::string CutAfter(std::size_t lineChars);

// After "检测完成...", when some bytes of the file did not decode:
// "（12 个字节无法按 GBK 解码）".
std::string UndecodedText(std::uint64_t bytes, std::string_view encoding);
// After 检测完成..., the pictures in which no text was found:
// "（2 张图片中未找到文字）".
std::string BlankPicturesText(std::uint64_t pictures);
// Above the settings page's summary after an import whose file had bytes
// that did not decode; the list is then in its box but not saved.
std::string ImportUndecodedText(std::uint64_t bytes, std::string_view encoding);

// The About page: the version, the size of the built-in list and where the
// settings live.
std::string AboutText(std::string_view version, std::size_t listSize, std::string_view settingsFolder);

// The parts of a result's description: the line of the status bar and the
// details box, and the counts shown when a check ends.
inline constexpr char kSeparator[] = " · ";
inline constexpr char kLineNumberBefore[] = "第";
inline constexpr char kLineNumberAfter[] = "行";
using verbalint::kBasisLabel;  // 依据：, and the others as every output writes them
using verbalint::kPenaltyLabel;
using verbalint::kRiskLabel;
using verbalint::kSuggestionLabel;
inline constexpr char kRuleLabel[] = "规定：";
inline constexpr char kAllowedLabel[] = "可用的情形：";
inline constexpr char kVariantLabel[] = "写法：";
inline constexpr char kVariantNote[] = "变体写法，照原样查找时找不到";
inline constexpr char kListLabel[] = "词表：";
inline constexpr char kHintedCount[] = "可能无碍";
inline constexpr char kDetailsTitle[] = "检测结果详情";

}  // namespace verbalint::window
