#include "Readers.h"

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

class RelationsReader final : public XmlHandler {
public:
    std::vector<std::pair<std::string, std::string>> targets;  // id, target

    void Start(std::string_view, std::string_view local, const char** attributes) override
    {
        if (local != "Relationship") return;
        const char* id = FindAttribute(attributes, "Id");
        const char* target = FindAttribute(attributes, "Target");
        if (id != nullptr && target != nullptr) targets.emplace_back(id, target);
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
    SheetReader(UnitChecker& units, const SharedStringsReader& shared, const Sheet& sheet)
        : units_(units)
        , shared_(shared)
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
                text = shared_.At(static_cast<std::size_t>(std::strtoull(value_.c_str(), nullptr, 10)));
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

// A relationship's target, relative to xl/ unless it starts at the root.
std::string PartOf(const std::string& target)
{
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string path = "xl/" + target;
    // "xl/../x" is not used by any producer; keep the plain case.
    return path;
}

}  // namespace

void ReadXlsx(ZipArchive& zip, const std::string& name, UnitChecker& units)
{
    WorkbookReader workbook;
    Parse(zip, name, "xl/workbook.xml", workbook);
    RelationsReader relations;
    if (zip.Has("xl/_rels/workbook.xml.rels")) Parse(zip, name, "xl/_rels/workbook.xml.rels", relations);
    SharedStringsReader shared;
    if (zip.Has("xl/sharedStrings.xml")) Parse(zip, name, "xl/sharedStrings.xml", shared);
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        Sheet& sheet = workbook.sheets[i];
        for (const auto& [id, target] : relations.targets) {
            if (id == sheet.relation) sheet.part = PartOf(target);
        }
        if (sheet.part.empty()) sheet.part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        // A chart sheet or dialog sheet holds no cells.
        if (sheet.part.find("worksheets/") == std::string::npos) continue;
        SheetReader reader(units, shared, sheet);
        Parse(zip, name, sheet.part, reader);
    }
}

}  // namespace verbalint::formats
