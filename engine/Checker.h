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

    // Checks source, open (standard input, say, or a file) and left open,
    // as text; name only labels errors. Throws ScanError of kind Read after
    // the results of everything read before a read failed. A sink that
    // returns SinkAction::Stop ends the check there, quietly. Errors thrown
    // by the sink pass through. A file that may be a document is checked
    // through the table of readers instead (CheckFile in formats/Readers.h).
    void CheckSource(ByteSource& source, const std::string& name, const RecordSink& sink,
                     const CheckOptions& options = {});

    // The same for text whose first bytes, head, were already taken from
    // rest (to tell what it is): they count as its start.
    void CheckSource(std::string head, ByteSource& rest, const std::string& name, const RecordSink& sink,
                     const CheckOptions& options = {});

    // The same for bytes in memory.
    void CheckBytes(std::string_view bytes, const std::string& name, const RecordSink& sink,
                    const CheckOptions& options = {});

    // A Checker of the same words for UTF-8 text, with buffers of its own:
    // what a document's text is turned into. Made on first use and kept
    // with this one, for its thread.
    Checker& Utf8Checker();

    // True when each input's encoding is told from the input, as when no
    // encoding was given.
    bool DetectsEncoding() const;

    const std::vector<std::string>& entries() const;
    // What is known about each entry, by its index; results point into it.
    const std::shared_ptr<const Catalogue>& catalogue() const;
    // The code page inputs are decoded in, as resolved at construction.
    const std::string& codePage() const;

    // True when the check of a text input of inputSize bytes runs on a
    // second thread besides the caller's (its helper, see
    // kTwoThreadPieceMin), which a caller running several checks at once
    // counts as a processor taken.
    bool UsesHelperThread(std::uint64_t inputSize) const;

    static constexpr std::size_t kDefaultReadSize = std::size_t{512} << 10;

private:
    struct Compiled;
    struct Buffers;
    Checker(std::shared_ptr<const Compiled> compiled, std::size_t readSize);

    // Checks source as text with check, whose code page it is in; skipped
    // bytes of a mark were taken off its start.
    void CheckText(const CompiledCheck& check, ByteSource& source, const std::string& name,
                   const RecordSink& sink, const CheckOptions& options, std::uint64_t skipped, bool detected);

    std::shared_ptr<const Compiled> compiled_;
    std::unique_ptr<Buffers> buffers_;
    std::size_t readSize_;
};

}  // namespace verbalint
