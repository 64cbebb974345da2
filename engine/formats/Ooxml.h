// Word and Excel documents: the parts of their ZIP package, found through
// its relationships, and the readers that turn them into text units.
#pragma once

#include "Units.h"
#include "Zip.h"

#include <string>
#include <string_view>
#include <vector>

namespace verbalint::formats {

// One relationship of a package's part: what it is (the last segment of
// its type, "officeDocument", "worksheet"..., so that the transitional and
// strict forms agree) and the part it targets.
struct Relationship {
    std::string id;
    std::string type;
    std::string part;  // a part name, resolved against the source's folder
};

struct Relationships {
    bool present = false;  // the source has a relationships part
    std::vector<Relationship> list;  // in their order, external targets left out

    // The first of that type, or null.
    const Relationship* Find(std::string_view type) const;
    // The one with that id, or null.
    const Relationship* WithId(std::string_view id) const;
};

// The relationships of part, read from its relationships part
// ("word/_rels/document.xml.rels"; "_rels/.rels" for the package itself,
// whose part is empty).
Relationships ReadRelationships(ZipArchive& zip, const std::string& name, const std::string& part);

// The content type [Content_Types].xml gives part, or empty.
std::string ContentTypeOf(ZipArchive& zip, const std::string& name, const std::string& part);

// A Word document whose main part is mainPart: the body's paragraphs and
// table cells, the content it embeds (w:altChunk, HTML or plain text), then
// the headers, footers, footnotes and endnotes. codePage is for embedded
// content that is not UTF-8.
void ReadDocx(ZipArchive& zip, const std::string& name, const std::string& mainPart, const std::string& codePage,
              UnitChecker& units);

// A workbook whose main part is workbookPart: every cell holding text,
// sheet by sheet in the workbook's order, hidden sheets too.
void ReadXlsx(ZipArchive& zip, const std::string& name, const std::string& workbookPart, UnitChecker& units);

}  // namespace verbalint::formats
