// The few reasons the program words itself, which stand next to the system's
// own (a missing file, a denied access...) and so are given in the same
// language: Chinese where the user's locale (on Windows, the user's
// interface language) is Chinese, English otherwise. In UTF-8.
#pragma once

#include <string>

namespace verbalint {

enum class OwnMessage {
    NotRegularFile,   // a FIFO, device or socket where a file was expected
    IsADirectory,     // errno EISDIR, where the C run-time has only English
    InvalidArgument,  // errno EINVAL, likewise
};

std::string OwnMessageText(OwnMessage message);

// The text for an errno value that has an OwnMessage; empty for the others.
std::string OwnErrnoText(int err);

}  // namespace verbalint
