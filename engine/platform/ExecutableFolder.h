// The folder the running program was started from, for files shipped
// beside it.
#pragma once

#include <string>

namespace verbalint::platform {

// The folder of the running executable, without a trailing separator, or
// empty when the system does not say.
std::string ExecutableFolder();

}  // namespace verbalint::platform
