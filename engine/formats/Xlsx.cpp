#include "Ooxml.h"

#include "Html.h"
#include "ScanError.h"
#include "Xml.h"

#include <vector>

namespace verbalint::formats {
namespace {

constexpr std::string_view kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStrictRelationships = "http://purl.oclc.org/ooxml/officeDocument/relationships";

bool IsSheetNamespace(std::string_view uri)
{
    return uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           uri == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

struct Sheet {
    std::string name;
    std::string relation;
    bool hidden = false;
    std::string part;
};

class WorkbookReader final : public XmlHandler {
public:
    std::vector<Sheet> sheets;

    void Start(std::string_view uri, std::string_view local, const char** attributes) override
    {
        if (!IsSheetNamespace(uri) || local != "sheet") return;
        Sheet sheet;
        if (const char* v = FindAttribute(attributes, "name")) sheet.name = v;
        if (const char* v = FindAttribute(attributes, "state")) sheet.hidden = std::string_view(v) != "visible";
        const char* id = FindAttribute(attributes, std::string(kRelationships) + " id");
        if (id == nullptr) id = FindAttribute(attributes, std::string(kStrictRelationships) + " id");
        if (id != nullptr) sheet.relation = id;
        sheets.push_back(std::move(sheet));
    }
    void End(std::string_view, std::string_view) override {}
    void Text(std::string_view) override {}
};

// The shared strings, held in one string: rich text's runs joined, the
// phonetic runs (rPh) left out.
class SharedStringsReader final : public XmlHandler {
public:
    std::string text;
    std::vector<std::uint64_t> starts;

    void Start(std::string_view uri, std::string_view local, const char**) override
    {
        if (!IsSheetNamespace(uri)) return;
        if (local == "si") {
            starts.push_back(text.size());
        } else if (local == "rPh") {
            ++phonetic_;
        } else if (local == "t") {
            inText_ = true;
        }
    }
    void End(std::string_view uri, std::string_view local) override
    {
        if (!IsSheetNamespace(uri)) return;
        if (local == "rPh") --phonetic_;
        if (local == "t") inText_ = false;
    }
    void Text(std::string_view t) override
    {
        if (inText_ && phonetic_ == 0 && !starts.empty()) text += t;
    }

    std::size_t size() const { return starts.size(); }

    std::string_view At(std::size_t i) const
    {
        if (i >= starts.size()) return {};
        const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        return std::string_view(text).substr(starts[i], end - starts[i]);
    }

private:
    int phonetic_ = 0;
    bool inText_ = false;
};

std::string ColumnName(std::uint64_t column)
{
    std::string name;
    for (; column > 0; column = (column - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// One sheet, streamed: each cell holding text becomes a unit.
class SheetReader final : public XmlHandler {
public:
    SheetReader(UnitChecker& units, const SharedStringsReader& shared, const Sheet& sheet, const std::string& name)
        : units_(units)
        , shared_(shared)
        , name_(name)
        , label_(sheet.name)
    {
        location_.sheet = units.KeepName(sheet.name);
        location_.hiddenSheet = sheet.hidden;
        CapLabel(label_);
    }

    void Start(std::string_view uri, std::string_view local, const char** attributes) override
    {
        if (!IsSheetNamespace(uri)) return;
        if (local == "row") {
            const char* r = FindAttribute(attributes, "r");
            row_ = r != nullptr ? std::strtoull(r, nullptr, 10) : row_ + 1;
            column_ = 0;
        } else if (local == "c") {
            inCell_ = true;
            value_.clear();
            const char* t = FindAttribute(attributes, "t");
            type_ = t != nullptr ? t : "";
            const char* r = FindAttribute(attributes, "r");
            if (r != nullptr) {
                cell_ = r;
                CapLabel(cell_);
                std::uint64_t column = 0;
                for (const char* p = r; *p >= 'A' && *p <= 'Z'; ++p) column = column * 26 + static_cast<std::uint64_t>(*p - 'A' + 1);
                column_ = column;
            } else {
                ++column_;
                cell_ = ColumnName(column_) + std::to_string(row_);
            }
        } else if (inCell_ && local == "v") {
            inValue_ = true;
        } else if (inCell_ && local == "t") {
            inValue_ = phonetic_ == 0;
        } else if (local == "rPh") {
            ++phonetic_;
        }
    }

    void End(std::string_view uri, std::string_view local) override
    {
        if (!IsSheetNamespace(uri)) return;
        if (local == "v" || local == "t") {
            inValue_ = false;
        } else if (local == "rPh") {
            --phonetic_;
        } else if (local == "c") {
            inCell_ = false;
            std::string_view text;
            if (type_ == "s") {
                const std::uint64_t index = std::strtoull(value_.c_str(), nullptr, 10);
                if (index >= shared_.size()) {
                    // Its text is not to be had: the cell must not pass for
                    // one that holds none.
                    throw ScanError(ScanError::Kind::Format, name_,
                                    "damaged workbook: cell " + label_ + "!" + cell_ + " names shared string " +
                                        std::to_string(index) + ", which the workbook lacks");
                }
                text = shared_.At(static_cast<std::size_t>(index));
            } else if (type_ == "inlineStr" || type_ == "str") {
                text = value_;
            }
            if (text.empty()) return;
            location_.cell = cell_;
            location_.text = label_ + "!" + cell_;
            if (location_.hiddenSheet) location_.text += "（隐藏）";
            if (LooksLikeHtml(text)) {
                units_.Add(HtmlToText(text), location_);
            } else {
                units_.Add(text, location_);
            }
        }
    }

    void Text(std::string_view text) override
    {
        if (inValue_) value_ += text;
    }

private:
    UnitChecker& units_;
    const SharedStringsReader& shared_;
    const std::string& name_;
    std::string label_;  // the sheet's name, cut short
    UnitLocation location_;
    std::uint64_t row_ = 0;
    std::uint64_t column_ = 0;
    std::string cell_;
    std::string type_;
    std::string value_;
    bool inCell_ = false;
    bool inValue_ = false;
    int phonetic_ = 0;
};

void Parse(ZipArchive& zip, const std::string& name, const std::string& part, XmlHandler& handler)
{
    XmlReader xml(handler, name, part);
    zip.Read(part, [&](std::string_view piece) { xml.Feed(piece); });
    xml.Finish();
}

}  // namespace

void ReadXlsx(ZipArchive& zip, const std::string& name, const std::string& workbookPart, UnitChecker& units)
{
    WorkbookReader workbook;
    Parse(zip, name, workbookPart, workbook);
    // The parts are found through the workbook's relationships, by type,
    // wherever they are kept; a workbook without them by the usual names.
    const Relationships relations = ReadRelationships(zip, name, workbookPart);
    const std::string folder = workbookPart.substr(0, workbookPart.rfind('/') + 1);
    SharedStringsReader shared;
    const Relationship* strings = relations.Find("sharedStrings");
    if (strings != nullptr) {
        Parse(zip, name, strings->part, shared);
    } else if (zip.Has(folder + "sharedStrings.xml")) {
        // Not related, but where and as it always is: its text is read
        // rather than the cells that name it taken for empty.
        Parse(zip, name, folder + "sharedStrings.xml", shared);
    }
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        Sheet& sheet = workbook.sheets[i];
        if (relations.present) {
            const Relationship* r = relations.WithId(sheet.relation);
            if (r == nullptr) {
                std::string shown = sheet.name;
                CapLabel(shown);
                throw ScanError(ScanError::Kind::Format, name,
                                "damaged workbook: sheet " + shown + " has no part (no relationship " +
                                    (sheet.relation.empty() ? std::string("given") : sheet.relation) + ")");
            }
            // A chart sheet or dialog sheet holds no cells.
            if (r->type == "chartsheet" || r->type == "dialogsheet") continue;
            sheet.part = r->part;
        } else {
            sheet.part = folder + "worksheets/sheet" + std::to_string(i + 1) + ".xml";
        }
        SheetReader reader(units, shared, sheet, name);
        Parse(zip, name, sheet.part, reader);
    }
}

}  // namespace verbalint::formats
