// One result as a window receives it: the record the engine reports, copied
// out of the check's buffers so that it can travel to the window's thread.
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

namespace verbalint::window {

struct ResultRecord {
    std::size_t entryIndex = 0;        // position of the entry in the list, from 0
    // The entry's row, and the catalogue that holds it alive.
    const CatalogueEntry* row = nullptr;
    std::shared_ptr<const Catalogue> catalogue;
    std::string entry;                 // "word=category"
    std::uint64_t lineNumber = 0;      // from 1
    std::vector<std::uint32_t> columns;  // the word's columns in the line, in characters from 1
    // With variant matching, per column: the occurrence's length in
    // characters as written, and 1 when it is a variant. Empty otherwise.
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint8_t> variantAt;
    std::string line;                  // the decoded line in UTF-8, without its break
    // Of a document's text: where the text lies (a cell, a paragraph...);
    // lineNumber then counts within it.
    std::optional<DocumentLocation> location;
    std::string list;                  // the user's list of the entry; empty for the built-in one
    bool variant = false;              // every occurrence is a variant
    Severity severity = Severity::Medium;  // of the entry's category
    std::string hintRule;              // why the use may be allowed: a rule id,
    std::string hintReason;            // and the reason in Chinese; empty when none

    std::string_view word() const;
    std::string_view category() const;
    // The result line, exactly as verbalint-scan prints it.
    std::string Text() const;
    // A document's place as verbalint-scan -n writes it; empty for a line
    // of plain text.
    std::string Place() const;
    // Bytes it holds, for the session's limit on what may wait.
    std::size_t Weight() const;
};

// catalogue: the check's, which holds result's row.
ResultRecord ToRecord(const ScanResult& result, std::shared_ptr<const Catalogue> catalogue = {});

}  // namespace verbalint::window
