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
