/*
 * Builds the UTF-8 texts that depend on run-time values, each returned as a new string the caller
 * owns, with no state kept.
 */
#include "WindowTexts.h"

namespace verbalint::window {

std::string LinkAddress(std::string_view host, std::string_view appCode, std::string_view version)
{
    std::string address = "https://";
    address += host;
    address += "/?v=";
    // Code and version run together: "zarvik" and "1.2" give "/?v=zarvik1.2".
    address += appCode;
    address += version;
    return address;
}

std::string CutAfter(std::size_t lineChars)
{
    return "…〔此行共" + std::to_string(lineChars) + "字，只显示一部分〕";
}

std::string UndecodedText(std::uint64_t bytes, std::string_view encoding)
{
    // The view is copied to a string because + does not join the two types.
    return "（" + std::to_string(bytes) + " 个字节无法按 " + std::string(encoding) + " 解码）";
}

std::string BlankPicturesText(std::uint64_t pictures)
{
    return "（" + std::to_string(pictures) + " 张图片中未找到文字）";
}

std::string ImportUndecodedText(std::uint64_t bytes, std::string_view encoding)
{
    // The escapes spell U+FFFD; a hex digit right after them would be read into the last one.
    return "导入的文件有 " + std::to_string(bytes) + " 个字节无法按 " + std::string(encoding) +
           " 解码，框中显示为“\xEF\xBF\xBD”；这次导入尚未保存，请换用 UTF-8 文件，或改好后按“保存”。";
}

std::string AboutText(std::string_view version, std::size_t listSize, std::string_view settingsFolder)
{
    std::string text = std::string(kAppName) + " " + std::string(version) + "\n";
    text += "内置词表：" + std::to_string(listSize) + " 条\n";
    text += "设置保存在：";
    // An empty folder shows kNoSettingsFolder instead.
    text += settingsFolder.empty() ? std::string_view(kNoSettingsFolder) : settingsFolder;
    return text;
}

}  // namespace verbalint::window
