// verbalint-scan's work, apart from the program's entry point: takes the
// arguments as UTF-8 (or the system's) strings and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace verbalint::cli {

class Console;

inline constexpr int kExitNothingFound = 0;
inline constexpr int kExitFound = 1;
inline constexpr int kExitTrouble = 2;

// Runs verbalint-scan with args (without the program's name).
int RunScan(const std::vector<std::string>& args, Console& console);

}  // namespace verbalint::cli
