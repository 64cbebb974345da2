// The readers of each kind of document, each turning it into text units.
#pragma once

#include "DecodeReport.h"
#include "Units.h"
#include "Zip.h"

#include <string>

namespace verbalint {
class ByteSource;
}

namespace verbalint::formats {

// A Word document: the body's paragraphs and table cells, then the headers,
// footers, footnotes and endnotes.
void ReadDocx(ZipArchive& zip, const std::string& name, UnitChecker& units);

// A workbook: every cell holding text, sheet by sheet in the workbook's
// order, hidden sheets too.
void ReadXlsx(ZipArchive& zip, const std::string& name, UnitChecker& units);

// A CSV or TSV table read from source. When the file has no byte-order mark
// and reopen is set, the whole file is first read once through reopen to
// tell UTF-8 from codePage; with detect, its first bytes tell its encoding
// as a text file's do. report, when set, gets the encoding used and the
// bytes that did not decode.
void ReadCsv(ByteSource& source, const std::function<std::unique_ptr<ByteSource>()>& reopen,
             const std::string& name, const std::string& codePage, bool tabByDefault, UnitChecker& units,
             bool detect = false, DecodeReport* report = nullptr);

// An HTML page, read whole; with detect, a charset it declares counts where
// no byte-order mark says otherwise.
void ReadHtml(ByteSource& source, const std::string& name, const std::string& codePage, UnitChecker& units,
              bool detect = false, DecodeReport* report = nullptr);

}  // namespace verbalint::formats
