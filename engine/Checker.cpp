/*
 * Runs a compiled word check over one input after another and hands each result to the caller's
 * sink. Files and streams are sniffed first: text has its sniffed head replayed and goes to
 * CheckSource, which picks PieceScan or StreamScan, while other kinds of file go to a nested
 * Checker that works in UTF-8. Bytes in memory go straight to CheckSource. Clones share one const
 * Compiled, but each Checker has its own buffers, so two checks on one Checker must not overlap.
 */
#include "Checker.h"

#include "ByteSource.h"
#include "CompiledCheck.h"
#include "InputReader.h"
#include "PieceScan.h"
#include "ResultReporter.h"
#include "ScanBuffers.h"
#include "StreamScan.h"
#include "formats/Document.h"

#include <algorithm>
#include <mutex>

namespace verbalint {

struct Checker::Compiled : CompiledCheck {
    using CompiledCheck::CompiledCheck;

    // The same words for UTF-8 text, which documents' text is turned into;
    // made on first use.
    mutable std::once_flag utf8Once;
    // Mutable because clones hold Compiled as const; utf8Once lets clones on several threads ask
    // for it at once. Stays null when the page is already UTF-8, as the Compiled itself then
    // serves.
    mutable std::shared_ptr<const Compiled> utf8;
};

struct Checker::Buffers : ScanBuffers {
    // Made at the first document and kept, so that later ones reuse its buffers; a clone starts
    // without it.
    std::unique_ptr<Checker> documents;  // checks documents' text, in UTF-8
};

namespace {

// Gives back oversized buffers on every way out of a check.
class TrimOnExit {
public:
    TrimOnExit(ScanBuffers& buffers, std::size_t limit)
        : buffers_(buffers)
        , limit_(limit)
    {
    }
    ~TrimOnExit() { buffers_.Trim(limit_); }
    TrimOnExit(const TrimOnExit&) = delete;
    TrimOnExit& operator=(const TrimOnExit&) = delete;

private:
    ScanBuffers& buffers_;
    std::size_t limit_;
};

}  // namespace

Checker::Checker(std::vector<std::string> entries, std::string codePage, std::size_t readSize)
    : Checker(std::make_shared<const Compiled>(std::move(entries), codePage), readSize)
{
}

Checker::Checker(CheckSetup setup, std::size_t readSize)
    : Checker(std::make_shared<const Compiled>(std::move(setup)), readSize)
{
}

// A read size of 0 is raised to 1, since a read of no bytes means the end of the input.
Checker::Checker(std::shared_ptr<const Compiled> compiled, std::size_t readSize)
    : compiled_(std::move(compiled))
    , buffers_(std::make_unique<Buffers>())
    , readSize_(std::max<std::size_t>(readSize, 1))
{
}

// Defaulted here, where Buffers is complete and unique_ptr can delete it. A moved-from Checker
// holds null pointers: only destroy it or assign to it.
Checker::~Checker() = default;
Checker::Checker(Checker&&) noexcept = default;
Checker& Checker::operator=(Checker&&) noexcept = default;

Checker Checker::Clone() const
{
    return Checker(compiled_, readSize_);
}

const std::vector<std::string>& Checker::entries() const
{
    return compiled_->entries;
}

const std::string& Checker::codePage() const
{
    return compiled_->page.name;
}

bool Checker::UsesHelperThread(std::uint64_t inputSize) const
{
    return compiled_->inPieces && inputSize >= kTwoThreadPieceMin;
}

void Checker::CheckFile(const std::string& path, const RecordSink& sink, const CheckOptions& options)
{
    const std::unique_ptr<ByteSource> source = OpenFileSource(path);
    CheckFile(*source, path, sink, options);
}

void Checker::CheckFile(ByteSource& source, const std::string& path, const RecordSink& sink,
                        const CheckOptions& options)
{
    formats::Sniffed sniffed = formats::SniffFile(source, path, compiled_->page.name);
    if (sniffed.kind == formats::FileKind::Text) {
        // Sniffing has consumed the head, so it is put back in front of the rest; scanning source
        // directly would lose the start of the text.
        const std::unique_ptr<ByteSource> text = formats::ReplaySource(std::move(sniffed.head), source);
        CheckSource(*text, path, sink, options);
        return;
    }
    if (!buffers_->documents) {
        const Compiled& check = *compiled_;
        std::shared_ptr<const Compiled> utf8 = compiled_;
        if (check.page.kind != CodePageKind::kUtf8) {
            std::call_once(check.utf8Once, [&] {
                // If this throws, the flag stays unset and the next document tries again.
                check.utf8 = std::make_shared<const Compiled>(check.SetupFor("UTF-8"));
            });
            utf8 = check.utf8;
        }
        // Plain new, because make_unique cannot reach the private constructor.
        buffers_->documents.reset(new Checker(std::move(utf8), readSize_));
    }
    formats::CheckDocument(sniffed, source, path, *buffers_->documents, compiled_->page.name, sink, options);
}

void Checker::CheckStream(ByteSource& source, const std::string& name, const RecordSink& sink,
                          const CheckOptions& options)
{
    // Binary files, legacy and encrypted Office files are refused as when
    // named; CSV and HTML, known by a name's extension, are read as text.
    formats::Sniffed sniffed = formats::SniffFile(source, name, compiled_->page.name);
    // Refused before the sink has seen any result.
    if (sniffed.kind == formats::FileKind::Docx || sniffed.kind == formats::FileKind::Xlsx) {
        throw ScanError(ScanError::Kind::Format, name,
                        "a ZIP archive, such as a Word or Excel document (.docx, .xlsx), which cannot be read "
                        "from a stream: give the file's name instead");
    }
    const std::unique_ptr<ByteSource> text = formats::ReplaySource(std::move(sniffed.head), source);
    CheckSource(*text, name, sink, options);
}

void Checker::CheckBytes(std::string_view bytes, const std::string& name, const RecordSink& sink,
                         const CheckOptions& options)
{
    // Nothing is sniffed here: the bytes are taken as text whatever they hold.
    const std::unique_ptr<ByteSource> source = MemorySource(bytes);
    CheckSource(*source, name, sink, options);
}

void Checker::CheckSource(ByteSource& source, const std::string& name, const RecordSink& sink,
                          const CheckOptions& options)
{
    const Compiled& check = *compiled_;
    Buffers& buffers = *buffers_;
    // Declared before reader and reporter, so it trims after both are gone. With the default read
    // size the limit is 8 * 256 KiB + 1 MiB = 3 MiB.
    TrimOnExit trim(buffers, 8 * readSize_ + (std::size_t{1} << 20));
    InputReader reader(source, options, readSize_);
    ResultReporter reporter(check, sink, reader, options.allowedCounts);
    if (check.inPieces) {
        // Cloned once per Checker and kept for later inputs, since a decoder may hold working
        // state that threads cannot share.
        if (!check.searchAsRead && !buffers.decoder) buffers.decoder = check.decoder->Clone();
        PieceScan(check, buffers, reader, reporter, options.lineHeads).Run();
    } else {
        StreamScan(check, buffers, reader, reporter, name).Run();
    }
    // A last line without a break counts too: "a\nb" gives 2, as does "a\nb\n", and empty input
    // adds 0. When the page states no byte order, a break in either order is accepted. This runs
    // before the throw below, so a failed read still adds its lines.
    if (options.units != nullptr) {
        std::uint64_t lines = reporter.linesBefore();
        const bool little = check.page.order != ByteOrder::kBig;
        const bool big = check.page.order != ByteOrder::kLittle;
        if (reader.bytesRead() > 0 && !reader.EndsWithBreak(check.page.unitWidth, little, big)) ++lines;
        *options.units += lines;
    }
    // Everything read before a failed read has been reported by now, unless
    // the sink wanted no more.
    if (reader.failed() && !reader.stopped()) {
        throw ScanError(ScanError::Kind::Read, name, "read failed: " + reader.error());
    }
}

}  // namespace verbalint
