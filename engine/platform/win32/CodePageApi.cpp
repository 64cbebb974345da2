// Legacy code pages on Windows: the system's own tables, through
// MultiByteToWideChar. A code page is known by its number, by "CP" and the
// number, or by the usual names of the common ones.
#include "platform/CodePageApi.h"

#include "WinText.h"

#include <windows.h>

#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace verbalint::platform {
namespace {

std::string Key(std::string_view name)
{
    std::string key;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

// Names as written with letters and digits only, upper case.
constexpr std::pair<const char*, UINT> kNames[] = {
    {"UTF8", CP_UTF8},       {"GBK", 936},          {"GB2312", 936},      {"EUCCN", 936},
    {"GB18030", 54936},      {"BIG5", 950},         {"BIG5HKSCS", 951},   {"SHIFTJIS", 932},
    {"SJIS", 932},           {"MSKANJI", 932},      {"EUCKR", 949},       {"UHC", 949},
    {"KSC5601", 949},        {"EUCJP", 20932},      {"ASCII", 20127},     {"USASCII", 20127},
    {"LATIN1", 28591},       {"ISO88591", 28591},   {"ISO885915", 28605}, {"KOI8R", 20866},
    {"TIS620", 874},
};

std::optional<UINT> Number(std::string_view digits)
{
    UINT n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return n;
}

// The code page a name stands for, when the system has it.
std::optional<UINT> Resolve(const std::string& name)
{
    const std::string key = Key(name);
    std::optional<UINT> cp;
    for (const auto& [alias, number] : kNames) {
        if (key == alias) cp = number;
    }
    for (const char* prefix : {"WINDOWS", "CP", "IBM", "MS"}) {
        if (!cp && key.rfind(prefix, 0) == 0) cp = Number(std::string_view(key).substr(std::string_view(prefix).size()));
    }
    if (!cp) cp = Number(key);
    // Code pages the conversion calls refuse, or whose units are wider than
    // a byte, are not for the byte-wise decoders.
    if (!cp || *cp == CP_ACP || *cp == CP_OEMCP || *cp == CP_MACCP || *cp == CP_THREAD_ACP || *cp == 1200 ||
        *cp == 1201 || *cp == 12000 || *cp == 12001 || *cp == CP_UTF7) {
        return std::nullopt;
    }
    if (!IsValidCodePage(*cp)) return std::nullopt;
    return cp;
}

class WindowsUnitConverter final : public UnitConverter {
public:
    explicit WindowsUnitConverter(UINT cp)
        : cp_(cp)
    {
        CPINFO info{};
        if (GetCPInfo(cp, &info)) maxCharSize_ = info.MaxCharSize;
    }

    Conversion Convert(std::string_view bytes, std::string& utf8) override
    {
        utf8.clear();
        if (bytes.empty()) return Conversion::kOk;
        wchar_t wide[16];
        const int n = MultiByteToWideChar(cp_, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                          wide, static_cast<int>(std::size(wide)));
        if (n > 0) {
            utf8 = win32::Narrow(std::wstring_view(wide, static_cast<std::size_t>(n)));
            return Conversion::kOk;
        }
        return StartsLonger(bytes) ? Conversion::kIncomplete : Conversion::kInvalid;
    }

private:
    // Whether bytes could be the start of a character longer than they are.
    // The system answers "invalid" either way, so the lead bytes tell.
    bool StartsLonger(std::string_view bytes) const
    {
        if (bytes.size() >= maxCharSize_) return false;
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        if (cp_ == 54936) {
            // GB18030: a lead byte, then a trail byte or a digit that begins
            // a four-byte sequence, then a lead byte again.
            if (b0 < 0x81 || b0 > 0xFE) return false;
            if (bytes.size() >= 2) {
                const auto b1 = static_cast<unsigned char>(bytes[1]);
                if (b1 < 0x30 || b1 > 0x39) return false;
            }
            if (bytes.size() >= 3) {
                const auto b2 = static_cast<unsigned char>(bytes[2]);
                if (b2 < 0x81 || b2 > 0xFE) return false;
            }
            return true;
        }
        return bytes.size() == 1 && IsDBCSLeadByteEx(cp_, b0);
    }

    UINT cp_;
    unsigned maxCharSize_ = 1;
};

}  // namespace

std::string SystemCodePageName()
{
    const UINT cp = GetACP();
    if (cp == CP_UTF8) return "UTF-8";
    return "CP" + std::to_string(cp);
}

bool CodePageExists(const std::string& name)
{
    return Resolve(name).has_value();
}

std::unique_ptr<UnitConverter> OpenUnitConverter(const std::string& name)
{
    const auto cp = Resolve(name);
    if (!cp) return nullptr;
    return std::make_unique<WindowsUnitConverter>(*cp);
}

std::unique_ptr<StreamConverter> OpenStreamConverter(const std::string&)
{
    // Every code page the system converts here is taken unit by unit.
    return nullptr;
}

}  // namespace verbalint::platform
