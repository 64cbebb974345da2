// COM on the calling thread for the length of one use of WIC. A thread
// that already entered a single-threaded apartment keeps it
// (RPC_E_CHANGED_MODE): WIC works there as well, and that apartment is not
// ours to leave.
#pragma once

#include <objbase.h>
#include <windows.h>

namespace verbalint::platform {

class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

}  // namespace verbalint::platform
