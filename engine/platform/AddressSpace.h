// Address space reserved up front for a block that may grow very large, with
// memory behind it only as far as it is committed. Growing such a block moves
// and copies nothing, and the system may back it with large pages, which
// costs far fewer page faults than growing an ordinary allocation.
#pragma once

#include <cstddef>

namespace verbalint::platform {

// The unit in which address space is reserved and committed.
inline constexpr std::size_t kAddressSpaceUnit = std::size_t{2} << 20;

// Reserves size bytes (a multiple of kAddressSpaceUnit), aligned to
// kAddressSpaceUnit. Null when the system cannot or will not; the caller then
// grows an ordinary allocation instead.
char* ReserveAddressSpace(std::size_t size);

// Makes [block, block + size) readable and writable; size is a multiple of
// kAddressSpaceUnit within the reservation. False when memory is short.
bool CommitAddressSpace(char* block, std::size_t size);

// Gives back a whole reservation.
void ReleaseAddressSpace(char* block, std::size_t size);

}  // namespace verbalint::platform
