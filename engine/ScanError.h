// The one kind of error a check raises itself.
#pragma once

#include <stdexcept>
#include <string>

namespace verbalint {

class ScanError : public std::runtime_error {
public:
    enum class Kind {
        Open,      // the file could not be opened, or is not a regular file
        Read,      // a read failed after some of the file was checked
        Encoding,  // the code page is unknown
        Format,    // the file is not text nor a document that can be read:
                   // binary, damaged, encrypted or a legacy format
    };

    // what() is path, ": " and reason; reason is UTF-8.
    ScanError(Kind kind, std::string path, std::string reason);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    Kind kind_;
    std::string path_;
    std::string reason_;
};

}  // namespace verbalint
