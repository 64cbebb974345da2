// For systems without an implementation of AddressSpace.h: large blocks grow
// as ordinary allocations.
#include "platform/AddressSpace.h"

namespace verbalint::platform {

char* ReserveAddressSpace(std::size_t)
{
    return nullptr;
}

bool CommitAddressSpace(char*, std::size_t)
{
    return false;
}

void ReleaseAddressSpace(char*, std::size_t) {}

}  // namespace verbalint::platform
