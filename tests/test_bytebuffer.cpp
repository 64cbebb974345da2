// The buffer that holds a line: once it is a few MiB long it lives in
// address space reserved up front, and grows there without moving, so that
// a line of hundreds of megabytes is never copied as it grows.
#include "ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace verbalint {
namespace {

TEST(ByteBuffer, GrowsInPlaceOnceLargeAndKeepsItsBytes)
{
    if (sizeof(void*) < 8) GTEST_SKIP() << "no room to reserve in a 32-bit address space";
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    ByteBuffer buffer;
    buffer.Reserve(4 * kMiB);
    for (std::size_t i = 0; i < 4 * kMiB; i += 4096) buffer.data()[i] = static_cast<char>(i / 4096);
    char* const at = buffer.data();
    for (std::size_t size = 8 * kMiB; size <= 512 * kMiB; size *= 2) {
        buffer.Reserve(size);
        ASSERT_EQ(buffer.data(), at) << "moved when grown to " << size / kMiB << " MiB";
        ASSERT_GE(buffer.capacity(), size);
        buffer.data()[size - 1] = 'x';  // the new end can be written
    }
    for (std::size_t i = 0; i < 4 * kMiB; i += 4096) ASSERT_EQ(buffer.data()[i], static_cast<char>(i / 4096));

    // Given back above the limit, and usable again from nothing.
    buffer.Trim(kMiB);
    EXPECT_EQ(buffer.capacity(), 0u);
    buffer.Reserve(100);
    std::memset(buffer.data(), 'a', 100);
    EXPECT_GE(buffer.capacity(), 100u);
}

}  // namespace
}  // namespace verbalint
