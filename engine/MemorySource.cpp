#include "ByteSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

class Replay final : public ByteSource {
public:
    Replay(std::string head, ByteSource& rest)
        : head_(std::move(head))
        , rest_(rest)
    {
    }
    ReadResult Read(char* buf, std::size_t n) override
    {
        if (at_ < head_.size()) {
            const std::size_t k = std::min(n, head_.size() - at_);
            std::memcpy(buf, head_.data() + at_, k);
            at_ += k;
            if (at_ == head_.size()) {
                // Give the memory back: a text file's check may run long.
                std::string().swap(head_);
                at_ = 0;
            }
            return {k, false, {}};
        }
        return rest_.Read(buf, n);
    }
    std::uint64_t Size() const override { return rest_.Size(); }

    // The rest has been read as far as the whole head, which came from it.
    bool CanReadAgain() const override { return rest_.CanReadAgain(); }
    ReadResult ReadAgain(std::uint64_t back, char* buf, std::size_t n) override
    {
        return rest_.ReadAgain(back + (head_.size() - at_), buf, n);
    }

private:
    std::string head_;
    std::size_t at_ = 0;
    ByteSource& rest_;
};

}  // namespace

std::unique_ptr<ByteSource> ReplaySource(std::string head, ByteSource& rest)
{
    return std::make_unique<Replay>(std::move(head), rest);
}

std::unique_ptr<ByteSource> MemorySource(std::string_view bytes)
{
    return std::make_unique<MemoryByteSource>(bytes);
}

}  // namespace verbalint
