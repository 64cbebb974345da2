// Which files are documents (Word, Excel, CSV, HTML) and which are refused
// as binary, and reading a document's text through a UTF-8 check.
#pragma once

#include "ByteSource.h"
#include "Checker.h"

#include <memory>
#include <string>

namespace verbalint::formats {

enum class FileKind {
    Text,  // read as a text file, exactly as always
    Docx,
    Xlsx,
    Csv,
    Html,
};

struct Sniffed {
    FileKind kind = FileKind::Text;
    std::string head;  // the bytes read from the source to tell
    bool tabByDefault = false;  // a .tsv
};

// Tells from path's extension and the first bytes of source how to read it,
// by content first: a ZIP that holds a Word or Excel document is one
// whatever its name; .csv, .tsv, .html and .htm go by name. Throws ScanError
// of kind Format for what is refused: a ZIP that is no such document, a
// legacy or encrypted Office file, a file with a known binary signature
// (PDF, images, archives...), and one with NUL bytes in its first block
// when codePage is not UTF-16 or UTF-32 and the block is not UTF-16 or
// UTF-32 by its byte-order mark (a table or page, or with detect any file)
// or, with detect, by the pattern of its NUL bytes.
Sniffed SniffFile(ByteSource& source, const std::string& path, const std::string& codePage, bool detect = false);

// A source that gives head's bytes and then the rest of source.
std::unique_ptr<ByteSource> ReplaySource(std::string head, ByteSource& rest);

// Reads the document at path (of a kind other than Text), whose first bytes
// were taken from source, and checks its text units with utf8, a check of
// UTF-8 text. codePage is the code page for a table or page that has no
// byte-order mark and is not UTF-8; with detect, a table's or page's
// encoding is told from its first bytes (and a page's declared charset) as
// a text file's is. Results carry their location.
void CheckDocument(Sniffed& sniffed, ByteSource& source, const std::string& path, Checker& utf8,
                   const std::string& codePage, const RecordSink& sink, const CheckOptions& options,
                   bool detect = false);

}  // namespace verbalint::formats
