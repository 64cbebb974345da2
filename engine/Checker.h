// A check compiled once and run on any number of inputs.
//
// Building a check costs far more than running it on a listing-sized file:
// the words are compiled into a matcher and a legacy code page's decoding
// tables are filled. A Checker does that once. It then checks files,
// descriptors or bytes in memory one after another, reusing its buffers.
//
// One Checker is used by one thread at a time. Clone() gives another thread
// its own, cheaply: the compiled words and the decoding tables are shared,
// read-only; the buffers are not.
#pragma once

#include "CheckOptions.h"
#include "CheckSetup.h"
#include "ScanError.h"
#include "ScanResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint {

class ByteSource;
struct CompiledCheck;

class Checker {
public:
    // Compiles entries (each "word=category") for inputs in codePage; an
    // empty codePage means SystemCodePage(). Throws ScanError of kind
    // Encoding when the code page is unknown. readSize is the number of bytes
    // asked of the system per read; small values are for tests.
    explicit Checker(std::vector<std::string> entries, std::string codePage = {},
                     std::size_t readSize = kDefaultReadSize);
    // Compiles everything in setup; throws as above.
    explicit Checker(CheckSetup setup, std::size_t readSize = kDefaultReadSize);
    ~Checker();
    Checker(Checker&&) noexcept;
    Checker& operator=(Checker&&) noexcept;

    // Another Checker for another thread, sharing what was compiled.
    Checker Clone() const;

    // Checks the file at path. Throws ScanError of kind Open before any
    // result when it cannot be opened for reading or is not a regular file,
    // and of kind Read after the results of everything read before a read
    // failed. A sink that returns SinkAction::Stop ends the check there,
    // quietly. Errors thrown by the sink pass through; the file is closed on
    // every way out.
    void CheckFile(const std::string& path, const RecordSink& sink, const CheckOptions& options = {});

    // The same for the file at path, already open as source (which stays
    // open): its first bytes tell a document from text as CheckFile does; a
    // Word or Excel document is then opened again by its path.
    void CheckFile(ByteSource& source, const std::string& path, const RecordSink& sink,
                   const CheckOptions& options = {});

    // The same for an input that is already open (standard input, say), which
    // stays open; name only labels errors.
    void CheckSource(ByteSource& source, const std::string& name, const RecordSink& sink,
                     const CheckOptions& options = {});

    // The same for a stream such as standard input, which can only be read
    // once from start to end: its first bytes tell text from what is not,
    // as CheckFile does, and a Word or Excel document (a ZIP archive, read
    // out of order) or any other file that is not text is refused with a
    // ScanError of kind Format rather than read as text.
    void CheckStream(ByteSource& source, const std::string& name, const RecordSink& sink,
                     const CheckOptions& options = {});

    // The same for bytes in memory.
    void CheckBytes(std::string_view bytes, const std::string& name, const RecordSink& sink,
                    const CheckOptions& options = {});

    const std::vector<std::string>& entries() const;
    // The code page inputs are decoded in, as resolved at construction.
    const std::string& codePage() const;

    // True when the check of a text input of inputSize bytes runs on a
    // second thread besides the caller's (its helper, see
    // kTwoThreadPieceMin), which a caller running several checks at once
    // counts as a processor taken.
    bool UsesHelperThread(std::uint64_t inputSize) const;

    static constexpr std::size_t kDefaultReadSize = std::size_t{256} << 10;

private:
    struct Compiled;
    struct Buffers;
    Checker(std::shared_ptr<const Compiled> compiled, std::size_t readSize);

    // True when each input's encoding is told from the input.
    bool Detects() const;
    // Checks text whose first bytes, head, were taken from rest.
    void CheckText(std::string head, ByteSource& rest, const std::string& name, const RecordSink& sink,
                   const CheckOptions& options);
    // Checks source as text with check, whose code page it is in; skipped
    // bytes of a mark were taken off its start.
    void CheckText(const CompiledCheck& check, ByteSource& source, const std::string& name,
                   const RecordSink& sink, const CheckOptions& options, std::uint64_t skipped, bool detected);

    std::shared_ptr<const Compiled> compiled_;
    std::unique_ptr<Buffers> buffers_;
    std::size_t readSize_;
};

}  // namespace verbalint
