// One copy of the program per desktop session, through a named mutex.
#pragma once

namespace verbalint::win32 {

enum class InstanceOutcome {
    First,           // this copy owns the mutex and goes on
    AlreadyRunning,  // another copy created it first
    NoHandle,        // the system gave no handle (another account's copy, say)
};

// Creates the mutex name, owned by this process, with no namespace prefix so
// that it lives in the session's namespace. The first copy keeps it until
// the process ends; the system releases it then.
InstanceOutcome AcquireSingleInstance(const wchar_t* name);

}  // namespace verbalint::win32
