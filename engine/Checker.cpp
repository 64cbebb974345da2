/*
 * Takes an input from its first bytes to its last result. The input is checked as it is in the set
 * code page or, when encodings are detected, its head is read first, an encoding chosen from it,
 * and the head put back in front of the rest. CheckText then joins a reader, a reporter and one of
 * two scans. The compiled words are shared by all clones and gain versions for other encodings on
 * demand, under locks; the buffers belong to one Checker and are reused from check to check, so a
 * Checker runs one check at a time.
 */
#include "Checker.h"

#include "ByteSource.h"
#include "CompiledCheck.h"
#include "InputReader.h"
#include "PieceScan.h"
#include "ResultReporter.h"
#include "ScanBuffers.h"
#include "StreamScan.h"
#include "formats/Decode.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace verbalint {

// Shared as const between Checkers that may run on different threads, so each mutable member is
// filled under its flag or mutex.
struct Checker::Compiled : CompiledCheck {
    using CompiledCheck::CompiledCheck;

    // The same words for UTF-8 text, which documents' text is turned into;
    // made on first use.
    mutable std::once_flag utf8Once;
    mutable std::shared_ptr<const Compiled> utf8;

    // When each input's encoding is told from the input: the same words for
    // each encoding an input turned out to be in, made on first use.
    mutable std::mutex pagesMutex;
    mutable std::map<std::string, std::shared_ptr<const Compiled>> pages;

    const Compiled& Utf8() const
    {
        if (page.kind == CodePageKind::kUtf8) return *this;
        // If compiling throws, the flag stays unset and the next call tries again.
        std::call_once(utf8Once, [&] { utf8 = std::make_shared<const Compiled>(SetupFor("UTF-8")); });
        return *utf8;
    }

    // The check for inputs in the code page name.
    const Compiled& ForPage(const std::string& name) const
    {
        if (name == page.name) return *this;
        if (name == "UTF-8") return Utf8();
        // Held while compiling, so two threads that need the same page don't both make it. Pages
        // are not removed, so the reference returned stays valid as long as this object.
        const std::lock_guard<std::mutex> lock(pagesMutex);
        // A new name starts as a null pointer. If compiling throws, the null stays in the map and
        // the next call makes the page.
        std::shared_ptr<const Compiled>& made = pages[name];
        if (!made) made = std::make_shared<const Compiled>(SetupFor(name));
        return *made;
    }
};

struct Checker::Buffers : ScanBuffers {
    std::unique_ptr<Checker> utf8;  // checks documents' text, in UTF-8
    // The check the decoders were cloned from.
    const CompiledCheck* decodersOf = nullptr;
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

// A read size of 0 is raised to 1, since a read of 0 bytes without an error means the end of the
// input.
Checker::Checker(std::shared_ptr<const Compiled> compiled, std::size_t readSize)
    : compiled_(std::move(compiled))
    , buffers_(std::make_unique<Buffers>())
    , readSize_(std::max<std::size_t>(readSize, 1))
{
}

// Defaulted here, where Buffers is a complete type and can be destroyed.
Checker::~Checker() = default;
Checker::Checker(Checker&&) noexcept = default;
Checker& Checker::operator=(Checker&&) noexcept = default;

// Shares the compiled words but gets buffers of its own, so the clone can work on another thread
// at the same time.
Checker Checker::Clone() const
{
    return Checker(compiled_, readSize_);
}

const std::vector<std::string>& Checker::entries() const
{
    return compiled_->setup.entries;
}

const std::shared_ptr<const Catalogue>& Checker::catalogue() const
{
    return compiled_->setup.catalogue;
}

const std::string& Checker::codePage() const
{
    return compiled_->page.name;
}

bool Checker::UsesHelperThread(std::uint64_t inputSize) const
{
    // Input of 65,536 bytes gets the helper, 65,535 bytes does not.
    return compiled_->inPieces && inputSize >= kTwoThreadPieceMin;
}

Checker& Checker::Utf8Checker()
{
    if (!buffers_->utf8) {
        const Compiled& check = *compiled_;
        std::shared_ptr<const Compiled> utf8 = compiled_;
        if (check.page.kind != CodePageKind::kUtf8) {
            // Called for its effect: it fills check.utf8, from which the next line takes a share,
            // so that the new Checker keeps those words alive itself.
            check.Utf8();
            utf8 = check.utf8;
        }
        buffers_->utf8.reset(new Checker(std::move(utf8), readSize_));
    }
    return *buffers_->utf8;
}

void Checker::CheckBytes(std::string_view bytes, const std::string& name, const RecordSink& sink,
                         const CheckOptions& options)
{
    const std::unique_ptr<ByteSource> source = MemorySource(bytes);
    CheckSource(*source, name, sink, options);
}

bool Checker::DetectsEncoding() const
{
    return compiled_->setup.encoding == EncodingChoice::kDetect;
}

void Checker::CheckSource(ByteSource& source, const std::string& name, const RecordSink& sink,
                          const CheckOptions& options)
{
    if (!DetectsEncoding()) {
        CheckText(*compiled_, source, name, sink, options, 0, false);
        return;
    }
    std::string head(formats::kDetectHead, '\0');
    std::size_t have = 0;
    // One read may give fewer bytes than asked for, so reading goes on until the head is full or
    // the input ends. A failure here throws before any result is reported.
    while (have < head.size()) {
        const ByteSource::ReadResult r = source.Read(head.data() + have, head.size() - have);
        if (r.failed) throw ScanError(ScanError::Kind::Read, name, "read failed: " + r.error);
        if (r.bytes == 0) break;
        have += r.bytes;
    }
    // The shortened length matters: the overload called next takes a head shorter than kDetectHead
    // for the whole input.
    head.resize(have);
    CheckSource(std::move(head), source, name, sink, options);
}

// A caller that has read the head itself must have filled it to kDetectHead bytes unless the input
// ended sooner, or detection would take a part for the whole.
void Checker::CheckSource(std::string head, ByteSource& rest, const std::string& name, const RecordSink& sink,
                          const CheckOptions& options)
{
    if (!DetectsEncoding()) {
        const std::unique_ptr<ByteSource> text = ReplaySource(std::move(head), rest);
        CheckText(*compiled_, *text, name, sink, options, 0, false);
        return;
    }
    // The head is all there is when it is shorter than asked for.
    const bool whole = head.size() < formats::kDetectHead;
    const Compiled& system = *compiled_;
    // The function passed in tells whether bytes decode in a page without a single undecodable
    // one. It compiles the words for each page it tries, and these stay cached for later inputs.
    const formats::DetectedEncoding found = formats::DetectEncoding(
        head, whole, system.page.name, [&system](const std::string& page, std::string_view bytes, bool all) {
            const Compiled& check = system.ForPage(page);
            if (!check.decoder) return false;
            // The compiled decoder is shared and const, so the trial runs on a clone.
            const std::unique_ptr<Decoder> decoder = check.decoder->Clone();
            std::string out(Decoder::RoomFor(bytes.size()), '\0');
            const char* in = bytes.data();
            char* o = out.data();
            decoder->Decode(in, bytes.data() + bytes.size(), o, out.data() + out.size(), all);
            return decoder->undecodable() == 0;
        });
    const Compiled& check = system.ForPage(found.name);
    // A UTF-8 mark is left to the scan, which skips it; another one is taken
    // off here, and the offsets of lines count from after it.
    const std::size_t skip = check.page.kind == CodePageKind::kUtf8 ? 0 : found.mark;
    // With a 2-byte mark in a page other than UTF-8, skip is 2: the text starts at the head's
    // third byte and the reader is told of the 2 bytes left out.
    const std::unique_ptr<ByteSource> text = ReplaySource(head.substr(skip), rest);
    // The swap frees the head's memory before the scan, which clear() need not do.
    std::string().swap(head);
    CheckText(check, *text, name, sink, options, skip, found.detected);
}

void Checker::CheckText(const CompiledCheck& check, ByteSource& source, const std::string& name,
                        const RecordSink& sink, const CheckOptions& options, std::uint64_t skipped, bool detected)
{
    Buffers& buffers = *buffers_;
    // Declared before the reader and the reporter, so it trims only after they are gone, also when
    // the sink throws. With a read size of 1 MiB the limit is 9 MiB.
    TrimOnExit trim(buffers, 8 * readSize_ + (std::size_t{1} << 20));
    InputReader reader(source, options, readSize_);
    reader.SetStartOffset(skipped);
    if (options.decodeReport != nullptr) {
        *options.decodeReport = DecodeReport{check.page.name, detected, 0};
    }
    // Decoders carry the tables of their code page: new ones for another.
    if (buffers.decodersOf != &check) {
        buffers.decoder.reset();
        buffers.helperDecoder.reset();
        buffers.decodersOf = &check;
    }
    // Decoders outlive a check, so their counts start afresh here; otherwise the last input's bad
    // bytes would be added to this one's.
    if (buffers.decoder) buffers.decoder->ResetUndecodable();
    if (buffers.helperDecoder) buffers.helperDecoder->ResetUndecodable();
    ResultReporter reporter(check, sink, reader, options.allowedCounts);
    std::uint64_t bad = 0;
    if (check.inPieces) {
        if (!check.searchAsRead && !buffers.decoder) buffers.decoder = check.decoder->Clone();
        PieceScan scan(check, buffers, reader, reporter, options.lineHeads);
        // Bytes searched as read pass through no decoder that could count the bad ones, so the
        // scan counts them, and only when a report is wanted.
        if (check.searchAsRead && options.decodeReport != nullptr) scan.CountIllFormedUtf8();
        scan.Run();
        bad = scan.illFormedUtf8();
    } else {
        StreamScan(check, buffers, reader, reporter, name).Run();
    }
    if (options.decodeReport != nullptr) {
        // Both threads' decoders have counts of their own, which are added to what the scan found.
        if (buffers.decoder) bad += buffers.decoder->undecodable();
        if (buffers.helperDecoder) bad += buffers.helperDecoder->undecodable();
        options.decodeReport->undecodableBytes = bad;
    }
    if (options.units != nullptr) {
        std::uint64_t lines = reporter.linesBefore();
        // An order that is neither kBig nor kLittle sets both flags, so a break in either order is
        // accepted.
        const bool little = check.page.order != ByteOrder::kBig;
        const bool big = check.page.order != ByteOrder::kLittle;
        // A last line without a break counts too: "a\nb" has one break and two lines, "a\n" one
        // line, and an empty input none.
        if (reader.bytesRead() > 0 && !reader.EndsWithBreak(check.page.unitWidth, little, big)) ++lines;
        *options.units += lines;
    }
    // Everything read before a failed read has been reported by now, unless
    // the sink wanted no more.
    if (reader.failed() && !reader.stopped()) {
        // Thrown last, so the units and the decode report are already filled in for what was read.
        throw ScanError(ScanError::Kind::Read, name, "read failed: " + reader.error());
    }
}

}  // namespace verbalint
