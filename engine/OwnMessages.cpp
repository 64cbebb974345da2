#include "OwnMessages.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace verbalint {
namespace {

struct Texts {
    const char* english;
    const char* chinese;  // as the C library's Chinese messages word them where it has them
};

Texts TextsOf(OwnMessage message)
{
    switch (message) {
    case OwnMessage::NotRegularFile: return {"not a regular file", "不是普通文件"};
    case OwnMessage::IsADirectory: return {"Is a directory", "是一个目录"};
    case OwnMessage::InvalidArgument: return {"Invalid argument", "无效的参数"};
    case OwnMessage::FileShrank: return {"the file was cut short while it was read", "读取期间文件被截短"};
    case OwnMessage::ListLine: return {"{1}:{2}: {3}", "{1} 第 {2} 行：{3}"};
    case OwnMessage::ListNoEquals:
        return {"no \"=\": write an entry as word=category", "缺少“=”：每行写作 词=类别"};
    case OwnMessage::ListEmptyWord: return {"the word before \"=\" is empty", "“=”前面的词是空的"};
    case OwnMessage::ListWordNotUtf8:
        return {"the word is not valid UTF-8 (give the list's encoding)", "词不是有效的 UTF-8（请指明词表的编码）"};
    case OwnMessage::ListCategoryNotUtf8:
        return {"the category is not valid UTF-8 (give the list's encoding)",
                "类别不是有效的 UTF-8（请指明词表的编码）"};
    case OwnMessage::ListPhraseNotUtf8:
        return {"the phrase is not valid UTF-8 (give the list's encoding)", "短语不是有效的 UTF-8（请指明词表的编码）"};
    case OwnMessage::ListWordTooLong:
        return {"the word is {1} characters long; at most {2} are allowed", "词长 {1} 个字符，最多只能 {2} 个"};
    case OwnMessage::ListPhraseTooLong:
        return {"the phrase is {1} characters long; at most {2} are allowed", "短语长 {1} 个字符，最多只能 {2} 个"};
    case OwnMessage::ListEntryRepeated:
        return {"\"{1}\" is already in {2}; left out", "“{1}”已在{2}中，不再重复添加"};
    case OwnMessage::ListWordRepeated:
        return {"the word \"{1}\" is also in {2} as \"{3}\"", "词“{1}”在{2}中也有：“{3}”"};
    case OwnMessage::BuiltInList: return {"the built-in list", "内置词表"};
    case OwnMessage::ListUnknownRisk:
        return {"unknown risk \"{1}\": write 严重, 高 or 中 (or critical, high, medium)",
                "未知的风险“{1}”：请写 严重、高 或 中"};
    case OwnMessage::UndecodableBytes:
        return {"{1} bytes could not be decoded as {2} and were read as U+FFFD",
                "有 {1} 个字节无法按 {2} 解码，已按 U+FFFD 读取"};
    }
    return {"", ""};
}

bool UserLanguageIsChinese()
{
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
#else
    // The locale the messages come in: "zh_CN.UTF-8", "zh_TW.Big5"...
    const char* name = std::setlocale(LC_MESSAGES, nullptr);
    return name != nullptr && std::strncmp(name, "zh", 2) == 0 && (name[2] == '\0' || name[2] == '_' || name[2] == '.');
#endif
}

}  // namespace

Language UserLanguage()
{
    return UserLanguageIsChinese() ? Language::Chinese : Language::English;
}

std::string OwnMessageText(OwnMessage message)
{
    return OwnMessageText(message, UserLanguage());
}

std::string OwnMessageText(OwnMessage message, Language language, const std::vector<std::string>& details)
{
    const Texts texts = TextsOf(message);
    const std::string_view form = language == Language::Chinese ? texts.chinese : texts.english;
    std::string text;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // "{n}": the n-th detail; details hold no places of their own.
        if (form[i] == '{' && i + 2 < form.size() && form[i + 1] >= '1' && form[i + 1] <= '9' && form[i + 2] == '}') {
            const auto n = static_cast<std::size_t>(form[i + 1] - '1');
            if (n < details.size()) text += details[n];
            i += 2;
        } else {
            text += form[i];
        }
    }
    return text;
}

std::string OwnErrnoText(int err)
{
    switch (err) {
    case EISDIR: return OwnMessageText(OwnMessage::IsADirectory);
    case EINVAL: return OwnMessageText(OwnMessage::InvalidArgument);
    default: return {};
    }
}

}  // namespace verbalint
