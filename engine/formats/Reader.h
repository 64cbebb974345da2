// A row of the table of readers: how a format is recognised, what it needs
// of its input, and how it reads its text units. A format's file defines
// its row; Readers.cpp lists the rows.
#pragma once

#include "ByteSource.h"
#include "CheckOptions.h"
#include "Units.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace verbalint::formats {

// What a reader is handed for one input besides the units it adds to.
struct ReadContext {
    // The input's name: for messages, and for opening it again.
    const std::string& path;
    // The input from its start: the bytes read to recognise it come first.
    ByteSource& source;
    // The check's code page, for text that has no byte-order mark and is
    // not UTF-8.
    const std::string& codePage;
    // Each input's encoding is told from the input (no encoding was given).
    bool detect;
    // The caller's options; decodeReport, when set, is to get the encoding
    // of text the reader decodes (it says "UTF-8" until a reader says
    // otherwise).
    const CheckOptions& options;

    // The input at path opened again from its start, for a reader that
    // reads it twice; a row that needs random access opens it by path
    // itself.
    std::unique_ptr<ByteSource> Reopen() const { return OpenFileSource(path); }
};

struct Reader {
    // What the format is, for messages: "a PDF file", "a ZIP archive".
    std::string_view name{};
    // When set, what such files usually are, put after the name in messages:
    // "a Word or Excel document (.docx, .xlsx)".
    std::string_view examples{};
    // Recognised by content first: true when the first bytes of an input
    // (up to 16 KiB, fewer for a short one) are this format's. Null when
    // the format goes by its name alone.
    bool (*signature)(std::string_view head) = nullptr;
    // Then by name: the extensions, in lower case without their dot. A file
    // with one of them but without the signature (when there is one) is
    // refused as a damaged document.
    std::span<const std::string_view> extensions{};
    // How the format is named in the list of what is read ("only text,
    // .docx, .xlsx... are read"); empty for a format that is not listed.
    std::span<const std::string_view> listedAs{};
    // Read out of order, by its name: an input that comes through a pipe is
    // refused at once.
    bool randomAccess = false;
    // Reads a UTF-16 byte-order mark whatever the code page, so that NUL
    // bytes behind one are text rather than a sign of a binary file.
    bool readsMark = false;
    // A costly or optional reader: read only when CheckOptions::readers
    // names this option; else a file it recognises by its signature is
    // refused as not text, and one it would know by name is text.
    std::string_view option{};
    // Adds the input's text units. Null for a format that is recognised only
    // to be refused as not text.
    void (*read)(const ReadContext& context, UnitChecker& units) = nullptr;
};

}  // namespace verbalint::formats
