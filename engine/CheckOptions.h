// What a caller hands a check besides its input: where the results go, and
// how the check is watched and stopped. Below Checker.h, so that the parts
// of a check need not know the Checker.
#pragma once

#include "DecodeReport.h"
#include "ScanResult.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace verbalint {

// What a sink tells the check after a result: go on, or stop this input
// here, quietly, as if it ended (one result is all `-l` needs, say).
enum class SinkAction { Continue, Stop };

// Receives each result as soon as it is found, in file order and then in
// list order. The record and everything it points to are valid only during
// the call. A sink returns whether the check goes on; one that returns
// nothing always goes on.
class RecordSink {
public:
    template <typename F>
        requires std::invocable<F&, const ScanResult&> && (!std::same_as<std::remove_cvref_t<F>, RecordSink>)
    RecordSink(F f)  // NOLINT(google-explicit-constructor): any callable is a sink
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const ScanResult&>>) {
            call_ = [f = std::move(f)](const ScanResult& result) mutable {
                f(result);
                return SinkAction::Continue;
            };
        } else {
            call_ = std::move(f);
        }
    }

    SinkAction operator()(const ScanResult& result) const { return call_(result); }

private:
    std::function<SinkAction(const ScanResult&)> call_;
};

// A piece of input of at least this many bytes is searched on two threads:
// the caller's and the check's helper, each taking part of it. Reads are of
// Checker::kDefaultReadSize, so any input this large gets the helper, in the
// code pages whose line breaks can be found in the raw bytes.
inline constexpr std::size_t kTwoThreadPieceMin = std::size_t{64} << 10;

// The pictures whose text a check read (a picture file, or those of a
// document with kDocumentPictures), and the names of those in which it
// found none ("" for a picture file itself); and the pictures a page names
// by a URL, which are never fetched.
struct ImageCounts {
    std::uint64_t images = 0;
    std::vector<std::string> withoutText;
    std::uint64_t notFetched = 0;
};

// Named in CheckOptions::readers, also the text of a document's pictures is
// read: a Word document's and a workbook's media, the local pictures a page
// names in <img src>. Picture files are read without it.
inline constexpr char kDocumentPictures[] = "images";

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
    // When set, the text units checked are added here: the lines of a text
    // input, the paragraphs, cells or blocks of a document.
    std::uint64_t* units = nullptr;
    // Set by a sink that can take a very long line as a ScanResult::head and
    // the rest of it, so that the line is never held whole: it writes the
    // line straight out, or needs no more of it than its columns. Heads come
    // only from input that can be read again, without variants or allowed
    // phrases; other results carry their whole line.
    bool lineHeads = false;
    // False for a sink that never reads ScanResult::lineNumber (plain
    // results, counts, names): the line breaks of input whose breaks are
    // found in the raw bytes are then not counted, and every result says
    // line 1. With units set they are counted all the same.
    bool lineNumbers = true;
    // When set, filled with the encoding the input was read in and the
    // number of bytes that did not decode in it.
    DecodeReport* decodeReport = nullptr;
    // The optional readers turned on, by the option their row of the table
    // of readers names (formats::Reader::option): a costly reader reads
    // only when asked to.
    std::vector<std::string> readers;
    // When set, the pictures read are counted here.
    ImageCounts* images = nullptr;
};

}  // namespace verbalint
