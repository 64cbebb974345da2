// Reserved address space on Windows: VirtualAlloc reserves a range with
// nothing behind it, and commits parts of it as they are needed; committed
// pages take memory only once they are written.
#include "platform/AddressSpace.h"

#include <windows.h>

#include <cstdint>

namespace verbalint::platform {

char* ReserveAddressSpace(std::size_t size)
{
    // A reservation starts on a boundary of 64 KiB. For one on a unit
    // boundary, reserve a unit more, note the boundary inside, give the
    // range back and take it again from there; another thread may take the
    // range meanwhile, hence a few tries.
    for (int attempt = 0; attempt < 4; ++attempt) {
        void* probe = ::VirtualAlloc(nullptr, size + kAddressSpaceUnit, MEM_RESERVE, PAGE_NOACCESS);
        if (probe == nullptr) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(probe);
        const std::uintptr_t aligned = (start + kAddressSpaceUnit - 1) & ~std::uintptr_t{kAddressSpaceUnit - 1};
        ::VirtualFree(probe, 0, MEM_RELEASE);
        if (void* block = ::VirtualAlloc(reinterpret_cast<void*>(aligned), size, MEM_RESERVE, PAGE_NOACCESS)) {
            return static_cast<char*>(block);
        }
    }
    return nullptr;
}

bool CommitAddressSpace(char* block, std::size_t size)
{
    // Pages committed before stay as they are, contents and all.
    return ::VirtualAlloc(block, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void ReleaseAddressSpace(char* block, std::size_t)
{
    ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace verbalint::platform
