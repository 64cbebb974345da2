// Word boundaries from the ICU that Windows itself ships (icu.dll, Windows 10
// version 1903 and later), loaded when first needed so that the program still
// starts on systems without it. Its C functions carry no version suffix there.
// Where the library is missing (older Windows, wine), Find answers false and
// the boundary hint is simply never given.
#include "platform/WordBreaks.h"

#include "WinText.h"

#include <windows.h>

#include <cstdint>

namespace verbalint::platform {
namespace {

// The few ICU C types and calls needed, declared as icu.dll exports them.
using UErrorCode = int;
using UBreakIterator = void;
constexpr int kWordBreak = 1;  // UBRK_WORD
constexpr std::int32_t kDone = -1;  // UBRK_DONE
bool Failed(UErrorCode status)
{
    return status > 0;
}

using OpenFn = UBreakIterator* (*)(int, const char*, const char16_t*, std::int32_t, UErrorCode*);
using CloseFn = void (*)(UBreakIterator*);
using SetTextFn = void (*)(UBreakIterator*, const char16_t*, std::int32_t, UErrorCode*);
using StepFn = std::int32_t (*)(UBreakIterator*);

struct IcuLibrary {
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    SetTextFn setText = nullptr;
    StepFn first = nullptr;
    StepFn next = nullptr;
    bool loaded = false;
};

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
}

const IcuLibrary& Library()
{
    static const IcuLibrary library = [] {
        IcuLibrary made;
        // Only from the system folder, never from the program's or the
        // current folder.
        const HMODULE module = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return made;
        made.loaded = Bind(module, "ubrk_open", made.open) && Bind(module, "ubrk_close", made.close) &&
                      Bind(module, "ubrk_setText", made.setText) && Bind(module, "ubrk_first", made.first) &&
                      Bind(module, "ubrk_next", made.next);
        return made;
    }();
    return library;
}

class SystemIcuWordBreaks final : public WordBreaks {
public:
    SystemIcuWordBreaks()
        : icu_(Library())
    {
        if (!icu_.loaded) return;
        UErrorCode status = 0;
        breaker_ = icu_.open(kWordBreak, "zh", nullptr, 0, &status);
        if (Failed(status)) breaker_ = nullptr;
    }
    ~SystemIcuWordBreaks() override
    {
        if (breaker_ != nullptr) icu_.close(breaker_);
    }
    SystemIcuWordBreaks(const SystemIcuWordBreaks&) = delete;
    SystemIcuWordBreaks& operator=(const SystemIcuWordBreaks&) = delete;

    bool Find(std::string_view text, std::vector<std::size_t>& boundaries) override
    {
        boundaries.clear();
        if (breaker_ == nullptr) return false;
        // ICU's UTF-16 indexes, mapped back to the UTF-8 bytes they start at.
        utf16_.clear();
        byteOf_.clear();
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::wstring wide = win32::Widen(text.substr(i, length));
            for (wchar_t unit : wide) {
                utf16_.push_back(static_cast<char16_t>(unit));
                byteOf_.push_back(i);
            }
            i += length;
        }
        byteOf_.push_back(text.size());
        UErrorCode status = 0;
        icu_.setText(breaker_, utf16_.data(), static_cast<std::int32_t>(utf16_.size()), &status);
        if (Failed(status)) return false;
        for (std::int32_t at = icu_.first(breaker_); at != kDone; at = icu_.next(breaker_)) {
            if (at < 0 || static_cast<std::size_t>(at) >= byteOf_.size()) return false;
            boundaries.push_back(byteOf_[static_cast<std::size_t>(at)]);
        }
        return true;
    }

private:
    const IcuLibrary& icu_;
    UBreakIterator* breaker_ = nullptr;
    std::u16string utf16_;
    std::vector<std::size_t> byteOf_;
};

}  // namespace

std::unique_ptr<WordBreaks> OpenWordBreaks()
{
    return std::make_unique<SystemIcuWordBreaks>();
}

}  // namespace verbalint::platform
