// One result held on its own: what the engine hands out as a ScanResult,
// which only lives during the call, copied out of the check's buffers so
// that it can wait in a queue, stand as a window's row or be exported.
#pragma once

#include "Catalogue.h"
#include "Knowledge.h"
#include "ScanResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint {

class Finding {
public:
    Finding() = default;
    // Copies result. catalogue is the check's (Checker::catalogue), or
    // another of the same entries (a setup's own, with its lists' risks and
    // suggestions): the row is taken from it by the entry's index, and it is
    // held as long as the finding. Without one, the row is result's, which
    // lasts only as long as the check's catalogue.
    Finding(const ScanResult& result, std::shared_ptr<const Catalogue> catalogue, std::optional<Hint> hint = {});

    std::size_t entryIndex = 0;     // position of the entry in the list, from 0
    std::uint64_t lineNumber = 0;   // from 1
    std::uint64_t lineOffset = 0;   // byte offset of the line's first byte in the input
    std::string line;               // the decoded line in UTF-8, without its break
    std::vector<std::uint32_t> columns;  // as in ScanResult
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint8_t> variantAt;
    bool variant = false;
    // Of a document's text: where the text lies (a cell, a paragraph...);
    // lineNumber then counts within it.
    std::optional<DocumentLocation> location;
    // Why the use may be allowed, when it may.
    std::optional<Hint> hint;

    // The entry's row: word, category, list and advice. Never null for a
    // finding made from a result of a check.
    const CatalogueEntry* row() const { return row_; }
    // The catalogue that holds the row.
    const std::shared_ptr<const Catalogue>& catalogue() const { return catalogue_; }
    std::string_view entry() const { return row_ != nullptr ? row_->text : std::string_view(); }
    Severity severity() const { return row_ != nullptr ? row_->advice.severity : Severity::Medium; }

    // The finding as the engine hands results out, viewing this one.
    ScanResult View() const;
    // The result line, exactly as verbalint-scan prints it.
    std::string Text() const;
    // Where it is, as the reports name it (ResultPlace): a document's place
    // as verbalint-scan -n writes it, else "第 n 行".
    std::string Place() const;
    // Bytes it holds, for a queue's limit on what may wait.
    std::size_t Weight() const;

private:
    const CatalogueEntry* row_ = nullptr;
    std::shared_ptr<const Catalogue> catalogue_;
};

}  // namespace verbalint
