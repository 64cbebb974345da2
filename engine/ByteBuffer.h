// A growable block of bytes that is never filled in advance.
//
// A line can be hundreds of megabytes long and must be held whole. Growing a
// std::vector would write zeros over every new byte and copy the old ones at
// each step; this buffer grows geometrically with realloc, which for large
// blocks moves pages instead of bytes, so that memory stays close to what is
// held and the time linear.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace verbalint {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(data_); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr))
        , capacity_(std::exchange(other.capacity_, 0))
    {
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

    // Makes room for at least size bytes, keeping the contents. Grows by half
    // at least, so that many small steps cost linear time.
    void Reserve(std::size_t size)
    {
        if (size <= capacity_) return;
        std::size_t grown = capacity_ + capacity_ / 2;
        if (grown < size) grown = size;
        void* p = std::realloc(data_, grown);
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = grown;
    }

    // Gives back memory beyond limit, so that one huge line does not keep
    // its buffer alive for every later input.
    void Trim(std::size_t limit)
    {
        if (capacity_ <= limit) return;
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
    }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace verbalint
