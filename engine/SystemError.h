// The system's text for an error number, in UTF-8 whatever the locale's code
// set; in English where it cannot be converted.
#pragma once

#include <string>

namespace verbalint {

std::string SystemErrorText(int err);

}  // namespace verbalint
