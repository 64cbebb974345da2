// What verbalint-scan needs from the system beyond files: standard output and
// standard error, whether output is a colour terminal, and glob matching.
// Everything else in the scanner is portable C++; each platform implements
// this interface once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace verbalint::cli {

class Console {
public:
    virtual ~Console() = default;

    // Writes all of data to standard output. Returns false when the output
    // refused it (a closed pipe, a full disk); error then says why, in the
    // form WriteError expects.
    virtual bool WriteOut(std::string_view data, std::string& error) = 0;

    // Writes a finished message to standard error; failures are ignored, as
    // there is nowhere left to report them.
    virtual void WriteError(std::string_view message) = 0;

    // Text in UTF-8 (an engine's reason, say) in the form standard error
    // expects: the code set of the user's locale on POSIX systems.
    virtual std::string FromUtf8(std::string_view utf8) = 0;

    // A file name as the system holds it, in UTF-8: on POSIX systems decoded
    // from the locale's code set (GBK under zh_CN.GBK), with bytes that do
    // not decode left as they are; on Windows names are UTF-8 already.
    virtual std::string NameToUtf8(std::string_view name) = 0;

    // The system's text for an error code, ready for standard error.
    virtual std::string ErrorText(const std::error_code& error) = 0;

    // True when standard output is a terminal that understands colours.
    virtual bool OutputIsColourTerminal() = 0;
};

// The console of the platform the program was built for.
std::unique_ptr<Console> MakeSystemConsole();

// The number of processors this process may run on: those of its affinity
// mask (taskset, a cpuset) where the system has one; at least 1.
unsigned ProcessorsAvailable();

// True when a file's base name matches a shell glob ("*.txt", "item-[0-9]?"),
// as the shell's own matching does it.
bool GlobMatches(const std::string& glob, const std::string& name);

}  // namespace verbalint::cli
