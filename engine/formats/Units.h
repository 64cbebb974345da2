// A document's text units (a paragraph, a cell, a block) and their check.
#pragma once

#include "Checker.h"
#include "ScanResult.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint::formats {

// Thrown to stop reading a document once its check has been cancelled.
struct CheckCancelled {};

// Checks text units, each split into lines as a text file is, and hands on
// each result with the unit's location; lineNumber and lineOffset then count
// within the unit. Units are gathered into batches of some MiB, one line
// break between two, and each batch is checked at once: a workbook's
// hundreds of thousands of cells cost one check per batch, not per cell.
class UnitChecker {
public:
    // checker must read UTF-8.
    UnitChecker(Checker& checker, std::string name, const RecordSink& sink, const CheckOptions& options);

    // Adds a unit of UTF-8 text; empty ones and trailing line breaks are left
    // out. Throws CheckCancelled once the check is cancelled.
    void Add(std::string_view text, const DocumentLocation& location);

    // Checks the units not yet checked.
    void Finish();

    std::uint64_t units() const { return units_; }

private:
    void Flush();

    Checker& checker_;
    std::string name_;
    const RecordSink& sink_;
    const CheckOptions& options_;
    std::string batch_;
    std::vector<std::uint64_t> starts_;
    std::vector<DocumentLocation> locations_;  // the first locationCount_ are this batch's
    std::size_t locationCount_ = 0;
    std::uint64_t units_ = 0;
};

}  // namespace verbalint::formats
