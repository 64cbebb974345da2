// The readers of each kind of document, each turning it into text units.
#pragma once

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
// tell UTF-8 from codePage.
void ReadCsv(ByteSource& source, const std::function<std::unique_ptr<ByteSource>()>& reopen,
             const std::string& name, const std::string& codePage, bool tabByDefault, UnitChecker& units);

// An HTML page, read whole.
void ReadHtml(ByteSource& source, const std::string& name, const std::string& codePage, UnitChecker& units);

}  // namespace verbalint::formats
