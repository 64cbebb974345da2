#include "platform/AddressSpace.h"

#include <cstdint>
#include <sys/mman.h>

namespace verbalint::platform {

char* ReserveAddressSpace(std::size_t size)
{
    // Inaccessible until committed, so that nothing is charged for it yet;
    // one unit more, to start on a unit boundary where large pages fit.
    const std::size_t mapped = size + kAddressSpaceUnit;
    void* p = ::mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kAddressSpaceUnit - 1) & ~std::uintptr_t{kAddressSpaceUnit - 1};
    if (aligned != start) ::munmap(p, aligned - start);
    const std::size_t tail = kAddressSpaceUnit - (aligned - start);
    if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    return reinterpret_cast<char*>(aligned);
}

bool CommitAddressSpace(char* block, std::size_t size)
{
    if (::mprotect(block, size, PROT_READ | PROT_WRITE) != 0) return false;
#if defined(MADV_HUGEPAGE)
    ::madvise(block, size, MADV_HUGEPAGE);  // only advice: fine if refused
#endif
    return true;
}

void ReleaseAddressSpace(char* block, std::size_t size)
{
    ::munmap(block, size);
}

}  // namespace verbalint::platform
