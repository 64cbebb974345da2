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

    // Kind Encoding for a code page that neither the engine nor the system
    // knows. It is found when a check is compiled, before any input is named:
    // the error has no path, and what() is the reason alone.
    static ScanError UnknownCodePage(const std::string& codePage);

    // The same error about the input at path.
    ScanError WithPath(std::string path) const;

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }
    // For kind Encoding, the code page that is not known.
    const std::string& codePage() const { return codePage_; }

private:
    ScanError(Kind kind, std::string path, std::string reason, std::string codePage);

    Kind kind_;
    std::string path_;
    std::string reason_;
    std::string codePage_;
};

}  // namespace verbalint
