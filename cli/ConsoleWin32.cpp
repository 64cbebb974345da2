// The console on Windows. Output is UTF-8: on a console window it is written
// as UTF-16 with WriteConsoleW, so Chinese shows whatever the console's code
// page; into a file or a pipe the UTF-8 bytes go as they are.
#include "Console.h"
#include "Glob.h"
#include "OwnMessages.h"

#include "WinText.h"

#include <windows.h>

#include <algorithm>

namespace verbalint::cli {
namespace {

class Stream {
public:
    explicit Stream(DWORD which)
        : handle_(GetStdHandle(which))
    {
        DWORD mode = 0;
        console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
    }

    bool IsConsole() const { return console_; }
    HANDLE handle() const { return handle_; }

    // Writes all of data; false with the system's error code when that fails.
    bool Write(std::string_view data, DWORD& error)
    {
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
            error = ERROR_INVALID_HANDLE;
            return false;
        }
        if (console_) return WriteConsole(data, error);
        while (!data.empty()) {
            DWORD written = 0;
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(data.size(), DWORD{1} << 30));
            if (!WriteFile(handle_, data.data(), ask, &written, nullptr)) {
                error = GetLastError();
                return false;
            }
            data.remove_prefix(written);
        }
        return true;
    }

private:
    bool WriteConsole(std::string_view data, DWORD& error)
    {
        // A character cut between two writes waits for its other bytes.
        pending_.append(data);
        std::size_t whole = pending_.size();
        for (std::size_t back = 0; back < 3 && back < pending_.size(); ++back) {
            const auto b = static_cast<unsigned char>(pending_[pending_.size() - 1 - back]);
            if ((b & 0xC0) == 0x80) continue;
            const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (need > back + 1) whole = pending_.size() - 1 - back;
            break;
        }
        const std::wstring wide = win32::Widen(std::string_view(pending_).substr(0, whole));
        pending_.erase(0, whole);
        std::wstring_view rest = wide;
        while (!rest.empty()) {
            DWORD written = 0;
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16384));
            if (!WriteConsoleW(handle_, rest.data(), ask, &written, nullptr)) {
                error = GetLastError();
                return false;
            }
            rest.remove_prefix(written);
        }
        return true;
    }

    HANDLE handle_;
    bool console_ = false;
    std::string pending_;
};

class WindowsConsole : public Console {
public:
    bool WriteOut(std::string_view data, std::string& error) override
    {
        DWORD code = 0;
        if (out_.Write(data, code)) return true;
        error = win32::SystemErrorText(code);
        return false;
    }

    void WriteError(std::string_view message) override
    {
        DWORD ignored = 0;
        err_.Write(message, ignored);
    }

    // Standard error takes UTF-8 as it is, as standard output does.
    std::string FromUtf8(std::string_view utf8) override { return std::string(utf8); }

    std::string NameToUtf8(std::string_view name) override { return std::string(name); }

    std::string ErrorText(const std::error_code& error) override
    {
        // The system category's own message() comes in the ANSI code page.
        if (error.category() == std::system_category()) {
            return win32::SystemErrorText(static_cast<unsigned long>(error.value()));
        }
        // The C run-time's texts for errno values are English only.
        if (error.category() == std::generic_category()) {
            const std::string own = OwnErrnoText(error.value());
            if (!own.empty()) return own;
        }
        return error.message();
    }

    bool OutputIsColourTerminal() override
    {
        if (!out_.IsConsole()) return false;
        // Colours are escape sequences, which a console understands once
        // asked to (Windows 10 and later).
        DWORD mode = 0;
        if (!GetConsoleMode(out_.handle(), &mode)) return false;
        return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
               SetConsoleMode(out_.handle(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }

private:
    Stream out_{STD_OUTPUT_HANDLE};
    Stream err_{STD_ERROR_HANDLE};
};

}  // namespace

std::unique_ptr<Console> MakeSystemConsole()
{
    return std::make_unique<WindowsConsole>();
}

unsigned ProcessorsAvailable()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

bool GlobMatches(const std::string& glob, const std::string& name)
{
    // Windows file names ignore the case of letters.
    return MatchGlob(glob, name, true);
}

}  // namespace verbalint::cli
