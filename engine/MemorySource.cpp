#include "ByteSource.h"

#include <algorithm>
#include <cstring>

namespace verbalint {
namespace {

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes)
        : bytes_(bytes)
    {
    }

    ReadResult Read(char* buf, std::size_t n) override
    {
        ReadResult result;
        result.bytes = std::min(n, bytes_.size() - at_);
        if (result.bytes != 0) std::memcpy(buf, bytes_.data() + at_, result.bytes);
        at_ += result.bytes;
        return result;
    }

    std::uint64_t Size() const override { return bytes_.size(); }

    bool CanReadAgain() const override { return true; }

    ReadResult ReadAgain(std::uint64_t back, char* buf, std::size_t n) override
    {
        ReadResult result;
        if (back > at_) return {0, true, "before the start"};
        const std::size_t from = at_ - static_cast<std::size_t>(back);
        result.bytes = std::min(n, bytes_.size() - from);
        if (result.bytes != 0) std::memcpy(buf, bytes_.data() + from, result.bytes);
        return result;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> MemorySource(std::string_view bytes)
{
    return std::make_unique<MemoryByteSource>(bytes);
}

}  // namespace verbalint
