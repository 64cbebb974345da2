// The file a report is written to, opened through the system's own calls so
// that any name works: its bytes on POSIX systems, UTF-8 on Windows.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace verbalint::report {

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Creates path, or empties it when it exists.
    std::error_code Open(const std::string& path);
    std::error_code Write(std::string_view data);
    // Flushes and closes; a write the system only then refuses shows here.
    std::error_code Close();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace verbalint::report
