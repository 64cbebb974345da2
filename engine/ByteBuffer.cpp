#include "ByteBuffer.h"

#include "platform/AddressSpace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace verbalint {
namespace {

// From this size on, a buffer moves to reserved address space. Early, so
// that the one copy the move costs is small: a line of 8 MiB that moved at
// 8 MiB would be held twice for a moment, and the heap below grows by copying
// at each step once the allocator serves such sizes from its own pool.
constexpr std::size_t kLargeFrom = platform::kAddressSpaceUnit;

// Address space reserved for one large buffer: far more than any line, and
// nothing is charged for what is not committed. A longer line moves once to
// a reservation four times its size.
constexpr std::size_t kReservation = sizeof(void*) >= 8 ? std::size_t{1} << 36 : 0;

std::size_t RoundToUnit(std::size_t n)
{
    const std::size_t unit = platform::kAddressSpaceUnit;
    return (n + unit - 1) / unit * unit;
}

}  // namespace

void ByteBuffer::Grow(std::size_t size)
{
    const std::size_t grown = std::max(size, capacity_ + capacity_ / 2);
    if (reserved_ != 0 && grown <= reserved_) {
        const std::size_t commit = std::min(RoundToUnit(grown), reserved_);
        if (!platform::CommitAddressSpace(data_, commit)) throw std::bad_alloc();
        capacity_ = commit;
        return;
    }
    if (kReservation != 0 && grown >= kLargeFrom) {
        const std::size_t reserve = RoundToUnit(std::max(kReservation, 4 * grown));
        if (char* block = platform::ReserveAddressSpace(reserve)) {
            const std::size_t commit = RoundToUnit(grown);
            if (!platform::CommitAddressSpace(block, commit)) {
                platform::ReleaseAddressSpace(block, reserve);
                throw std::bad_alloc();
            }
            if (capacity_ != 0) std::memcpy(block, data_, capacity_);
            Release();
            data_ = block;
            capacity_ = commit;
            reserved_ = reserve;
            return;
        }
    }
    if (reserved_ != 0) {
        // Past a reservation that could not be replaced: the heap, copied.
        char* p = static_cast<char*>(std::malloc(grown));
        if (p == nullptr) throw std::bad_alloc();
        std::memcpy(p, data_, capacity_);
        Release();
        data_ = p;
        capacity_ = grown;
        return;
    }
    void* p = std::realloc(data_, grown);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = grown;
}

void ByteBuffer::Release()
{
    if (reserved_ != 0) {
        platform::ReleaseAddressSpace(data_, reserved_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    capacity_ = 0;
    reserved_ = 0;
}

}  // namespace verbalint
