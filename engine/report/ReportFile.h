// The file a report is written to, opened through the system's own calls so
// that any name works: its bytes on POSIX systems, UTF-8 on Windows. The
// report is written under a temporary name beside it and takes its name only
// when it is whole, so that a report that fails half-way leaves the old one.
#pragma once

#include "platform/FileSafety.h"

#include <string>
#include <string_view>
#include <system_error>

namespace verbalint::report {

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Starts the report for path; an old file there stays until Close.
    std::error_code Open(const std::string& path);
    std::error_code Write(std::string_view data);
    // Flushes, closes and puts the report in place; a write the system only
    // then refuses shows here, and the old file then stays.
    std::error_code Close();
    // Drops what was written; the old file stays.
    void Discard() { file_.Discard(); }

    // The name written to until Close.
    const std::string& writingPath() const { return file_.writingPath(); }

private:
    ReplacingFile file_;
};

}  // namespace verbalint::report
