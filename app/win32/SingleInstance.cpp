#include "SingleInstance.h"

#include <windows.h>

namespace verbalint::win32 {

InstanceOutcome AcquireSingleInstance(const wchar_t* name)
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    // A copy under another account in the same session is denied access to
    // the running copy's mutex and gets no handle: it, too, is a second copy.
    if (mutex == nullptr) return InstanceOutcome::NoHandle;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return InstanceOutcome::AlreadyRunning;
    }
    return InstanceOutcome::First;  // the handle stays open for the process's life
}

}  // namespace verbalint::win32
