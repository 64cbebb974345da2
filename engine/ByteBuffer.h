// A growable block of bytes that is never filled in advance.
//
// A line can be hundreds of megabytes long and must be held whole. Growing a
// std::vector would write zeros over every new byte and copy the old ones at
// each step. This buffer grows geometrically; once large, it lives in address
// space reserved up front, so that growing moves nothing and the system can
// back it with large pages, which keeps page faults few.
#pragma once

#include <cstddef>
#include <utility>

namespace verbalint {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { Release(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr))
        , capacity_(std::exchange(other.capacity_, 0))
        , reserved_(std::exchange(other.reserved_, 0))
    {
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(reserved_, other.reserved_);
        return *this;
    }

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

    // Makes room for at least size bytes, keeping the contents. Throws
    // std::bad_alloc when memory is short.
    void Reserve(std::size_t size)
    {
        if (size > capacity_) Grow(size);
    }

    // Gives back the memory when it is more than limit, so that one huge line
    // does not keep its buffer for every later input.
    void Trim(std::size_t limit)
    {
        if (capacity_ > limit) Release();
    }

private:
    void Grow(std::size_t size);
    void Release();

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t reserved_ = 0;  // the size of the reservation data_ lies in, or 0 for the heap
};

}  // namespace verbalint
