#include "OwnMessages.h"

#include <cerrno>
#include <clocale>
#include <cstring>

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

std::string OwnMessageText(OwnMessage message)
{
    const Texts texts = TextsOf(message);
    return UserLanguageIsChinese() ? texts.chinese : texts.english;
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
