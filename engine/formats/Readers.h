// The table of readers behind CheckFile and CheckStream, one row per kind
// of document. The Checker knows none of it.
#pragma once

#include "CheckFile.h"
#include "Reader.h"

#include <span>
#include <string>

namespace verbalint::formats {

// The rows of the table, in the order their signatures are tried.
std::span<const Reader* const> Readers();

// The row that reads an input whose first bytes are head (all of it when
// shorter than 16 KiB) and whose name is path, or null for text. Throws
// ScanError of kind Format for what is refused: a row's signature whose
// reader is absent or not turned on, an extension of a row known by its
// signature without that signature, and NUL bytes in what should be text
// (unless codePage is UTF-16 or UTF-32, the input is UTF-16 or UTF-32 by
// its byte-order mark and its row reads one, or, with detect, by the
// pattern of its NUL bytes). byName tells a row known by its name.
struct Recognised {
    const Reader* reader = nullptr;
    bool byName = false;
};
Recognised Recognise(std::string_view head, const std::string& path, const std::string& codePage, bool detect,
                     const CheckOptions& options);

}  // namespace verbalint::formats
