// Word boundaries from ICU's break iterator, linked in. ICU walks UTF-8 text
// in place (UText), so its indexes are byte offsets already.
#include "platform/WordBreaks.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace verbalint::platform {
namespace {

class IcuWordBreaks final : public WordBreaks {
public:
    IcuWordBreaks()
    {
        UErrorCode status = U_ZERO_ERROR;
        breaker_ = ubrk_open(UBRK_WORD, "zh", nullptr, 0, &status);
        if (U_FAILURE(status)) breaker_ = nullptr;
    }
    ~IcuWordBreaks() override
    {
        if (breaker_ != nullptr) ubrk_close(breaker_);
        utext_close(&text_);
    }
    IcuWordBreaks(const IcuWordBreaks&) = delete;
    IcuWordBreaks& operator=(const IcuWordBreaks&) = delete;

    bool Find(std::string_view text, std::vector<std::size_t>& boundaries) override
    {
        boundaries.clear();
        if (breaker_ == nullptr) return false;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&text_, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_FAILURE(status)) return false;
        ubrk_setUText(breaker_, &text_, &status);
        if (U_FAILURE(status)) return false;
        for (int32_t at = ubrk_first(breaker_); at != UBRK_DONE; at = ubrk_next(breaker_)) {
            boundaries.push_back(static_cast<std::size_t>(at));
        }
        return true;
    }

private:
    UBreakIterator* breaker_ = nullptr;
    UText text_ = UTEXT_INITIALIZER;
};

}  // namespace

std::unique_ptr<WordBreaks> OpenWordBreaks()
{
    return std::make_unique<IcuWordBreaks>();
}

}  // namespace verbalint::platform
