// The texts both windows show, and the program's identity, in UTF-8. The
// toolkit side converts them once (Qt: QString::fromUtf8; Win32: to UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace verbalint::window {

// Program identity.
inline constexpr char kAppName[] = "Verbalint";
inline constexpr char kAppCode[] = "zarvik";
inline constexpr char kVersion[] = "1.0.20200101";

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
// The open dialog's one filter: its name and its pattern.
inline constexpr char kOpenFilterName[] = "txt(*.txt)";
inline constexpr char kOpenFilterPattern[] = "*.txt";

// Status texts of a check, and the start of the text of a failed one.
inline constexpr char kChecking[] = "正在检测请稍后...";
inline constexpr char kDone[] = "检测完成...";
inline constexpr char kFailedPrefix[] = "检测失败：";
// The message when Start is pressed with an empty file field.
inline constexpr char kLoadFirst[] = "请先加载内容.";

// Hosts of the two web links; the About page shows the tools site.
inline constexpr char kUpdateHost[] = "update.verbalint.org";
inline constexpr char kToolsHost[] = "verbalint.org";

// The address a web-link button opens: "https://" host "/?v=" appCode
// version, with nothing escaped.
std::string LinkAddress(std::string_view host, std::string_view appCode = kAppCode,
                        std::string_view version = kVersion);

// The status text of a failed check, from the failure text CheckSession
// hands over.
std::string FailureStatus(std::string_view failure);

}  // namespace verbalint::window
