// A Checker run once on one file or descriptor, each result handed over as
// its finished result line: the shortest way for a test to check an input.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Checker.h"
#include "ScanError.h"
#include "ScanResult.h"

namespace verbalint {

// Receives one finished result line: "【" entry "】", two blanks, the line,
// all in UTF-8. The view is valid only during the call.
using ResultSink = std::function<void(std::string_view resultLine)>;

struct ScanOptions {
    // The code page of the file; empty means SystemCodePage().
    std::string codePage;
    // Bytes asked of the system per read. Small values are for tests.
    std::size_t readSize = Checker::kDefaultReadSize;
    // Called after each read with the number of bytes read so far and the
    // size of the file, or 0 when the input is not a regular file.
    std::function<void(std::uint64_t bytesRead, std::uint64_t fileSize)> progress;
    // When set and true, the scan stops after the read under way, quietly.
    const std::atomic<bool>* cancel = nullptr;
};


// Checks the file at path against entries (each "word=category"; the word is
// the text before the first "="). Every result goes to sink as soon as it is
// found. Throws ScanError of kind Open before any result when the file is
// missing, unreadable, a folder, or not a regular file (a FIFO, device or
// socket could block or never end). A read that fails later throws kind Read
// after the results of everything read before it were handed over. Errors
// thrown by the sink pass through; the file is closed on every way out.
void ScanTextFile(const std::string& path, const std::vector<std::string>& entries, const ResultSink& sink,
                  const ScanOptions& options = {});

// The same for an open descriptor (standard input, say), which stays open.
// name only labels errors.
void ScanFileDescriptor(int fd, const std::string& name, const std::vector<std::string>& entries,
                        const ResultSink& sink, const ScanOptions& options = {});

}  // namespace verbalint
