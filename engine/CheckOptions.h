// What a caller hands a check besides its input: where the results go, and
// how the check is watched and stopped. Below Checker.h, so that the parts
// of a check need not know the Checker.
#pragma once

#include "ScanResult.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace verbalint {

// Receives each result as soon as it is found, in file order and then in
// list order. The record and everything it points to are valid only during
// the call.
using RecordSink = std::function<void(const ScanResult& result)>;

struct CheckOptions {
    // Called after each read with the bytes read so far and the size of the
    // input, or 0 when that is not known.
    std::function<void(std::uint64_t bytesRead, std::uint64_t size)> progress;
    // When set and true, the check stops after the read under way, quietly.
    const std::atomic<bool>* cancel = nullptr;
    // When set, the occurrences that allowed phrases made not count are
    // added here, per phrase in the order of CheckSetup::allowed (which it
    // must be as long as); checks on several threads may share it.
    std::vector<std::atomic<std::uint64_t>>* allowedCounts = nullptr;
};

}  // namespace verbalint
