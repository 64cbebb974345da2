// Office files: Word and Excel documents, which are ZIP packages of XML
// parts, and the legacy and encrypted ones, which are refused.
#include "Ooxml.h"

#include "ImagePictures.h"
#include "Reader.h"
#include "ScanError.h"
#include "Xml.h"

#include <algorithm>
#include <cstring>

namespace verbalint::formats {
namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& reason)
{
    throw ScanError(ScanError::Kind::Format, path, reason);
}

// An OLE compound file is a legacy .doc or .xls, or a .docx or .xlsx
// saved with a password: Office then keeps the encrypted document in a
// stream named EncryptedPackage. Either way it is refused, after reading
// far enough to tell which.
void RefuseCompoundFile(const ReadContext& context, UnitChecker&)
{
    static constexpr char kName[] = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0";
    const std::string_view name(kName, sizeof kName - 1);
    std::string window;
    std::string buffer(std::size_t{256} << 10, '\0');
    bool encrypted = false;
    while (!encrypted) {
        const ByteSource::ReadResult r = context.source.Read(buffer.data(), buffer.size());
        if (r.failed || r.bytes == 0) break;
        window.erase(0, window.size() > name.size() ? window.size() - name.size() : 0);
        window.append(buffer.data(), r.bytes);
        encrypted = window.find(name) != std::string::npos;
    }
    if (encrypted) {
        Refuse(context.path, "the Office document is encrypted (saved with a password); "
                             "save a copy without the password and check that");
    }
    Refuse(context.path, "a legacy Word or Excel file (.doc, .xls), which cannot be read: 请另存为 .docx / .xlsx");
}

// The folder of a part, with its slash: "word/" for "word/document.xml".
std::string FolderOf(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A relationship's target as a part name: relative to folder unless it
// starts at the root, its "." and ".." segments and %-escapes resolved.
std::string ResolveTarget(const std::string& folder, std::string_view target)
{
    target = target.substr(0, target.find('#'));
    std::string path;
    if (!target.empty() && target[0] == '/') {
        target.remove_prefix(1);
    } else {
        path = folder;
    }
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 &&
            HexValue(target[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
            i += 2;
        } else {
            path += target[i] == '\\' ? '/' : target[i];
        }
    }
    std::vector<std::string> segments;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(at, end - at);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        at = end + 1;
    }
    std::string part;
    for (const std::string& segment : segments) part += (part.empty() ? "" : "/") + segment;
    return part;
}

class RelationshipsReader final : public XmlHandler {
public:
    RelationshipsReader(std::string folder, Relationships& out)
        : folder_(std::move(folder))
        , out_(out)
    {
    }
    void Start(std::string_view, std::string_view local, const char** attributes) override
    {
        if (local != "Relationship") return;
        const char* id = FindAttribute(attributes, "Id");
        const char* type = FindAttribute(attributes, "Type");
        const char* target = FindAttribute(attributes, "Target");
        const char* mode = FindAttribute(attributes, "TargetMode");
        if (id == nullptr || type == nullptr || target == nullptr) return;
        if (mode != nullptr && std::string_view(mode) == "External") return;
        const std::string_view t(type);
        const std::size_t slash = t.rfind('/');
        out_.list.push_back({id, std::string(slash == std::string_view::npos ? t : t.substr(slash + 1)),
                             ResolveTarget(folder_, target)});
    }
    void End(std::string_view, std::string_view) override {}
    void Text(std::string_view) override {}

private:
    std::string folder_;
    Relationships& out_;
};

class ContentTypesReader final : public XmlHandler {
public:
    explicit ContentTypesReader(const std::string& part)
        : part_(part)
    {
        const std::size_t dot = part.rfind('.');
        if (dot != std::string::npos && part.find('/', dot) == std::string::npos) extension_ = part.substr(dot + 1);
    }
    void Start(std::string_view, std::string_view local, const char** attributes) override
    {
        const char* type = FindAttribute(attributes, "ContentType");
        if (type == nullptr) return;
        if (local == "Override") {
            const char* name = FindAttribute(attributes, "PartName");
            if (name != nullptr && *name == '/' && Same(name + 1, part_)) override_ = type;
        } else if (local == "Default") {
            const char* extension = FindAttribute(attributes, "Extension");
            if (extension != nullptr && !extension_.empty() && Same(extension, extension_)) default_ = type;
        }
    }
    void End(std::string_view, std::string_view) override {}
    void Text(std::string_view) override {}

    std::string type() const { return override_.empty() ? default_ : override_; }

private:
    // Part names and extensions are compared without regard to case.
    static bool Same(std::string_view a, std::string_view b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                   return lower(x) == lower(y);
               });
    }

    std::string part_;
    std::string extension_;
    std::string override_;
    std::string default_;
};

void ParsePart(ZipArchive& zip, const std::string& name, const std::string& part, XmlHandler& handler)
{
    XmlReader xml(handler, name, part);
    zip.Read(part, [&](std::string_view piece) { xml.Feed(piece); });
    xml.Finish();
}

// The root element of a part, read no further.
class RootReader final : public XmlHandler {
public:
    struct Found {};
    std::string uri, local;

    void Start(std::string_view u, std::string_view l, const char**) override
    {
        uri = u;
        local = l;
        throw Found{};
    }
    void End(std::string_view, std::string_view) override {}
    void Text(std::string_view) override {}
};

// Which document the package holds, and its main part: the package's
// relationships name it (officeDocument), and its root element tells a
// Word document from a workbook. A package without relationships (made by
// hand, say) is taken by the parts' usual names.
enum class Package { Docx, Xlsx };

Package MainPart(ZipArchive& zip, const std::string& path, std::string& part)
{
    const Relationships package = ReadRelationships(zip, path, "");
    if (!package.present) {
        for (const auto& [kind, name] : {std::pair(Package::Docx, "word/document.xml"),
                                         std::pair(Package::Xlsx, "xl/workbook.xml")}) {
            if (zip.Has(name)) {
                part = name;
                return kind;
            }
        }
        Refuse(path, "a ZIP archive that is not a Word or Excel document (.docx, .xlsx)");
    }
    const Relationship* main = package.Find("officeDocument");
    if (main == nullptr) Refuse(path, "a ZIP archive that is not a Word or Excel document (.docx, .xlsx)");
    if (!zip.Has(main->part)) Refuse(path, "damaged document: it lacks its main part " + main->part);
    part = main->part;
    RootReader root;
    try {
        ParsePart(zip, path, part, root);
    } catch (const RootReader::Found&) {
    }
    const bool word = root.uri == "http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
                      root.uri == "http://purl.oclc.org/ooxml/wordprocessingml/main";
    const bool sheet = root.uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
                       root.uri == "http://purl.oclc.org/ooxml/spreadsheetml/main";
    if (word && root.local == "document") return Package::Docx;
    if (sheet && root.local == "workbook") return Package::Xlsx;
    Refuse(path, "a ZIP archive that is not a Word or Excel document (.docx, .xlsx)");
}

// The package's main part says which document it is: its text is read by
// the reader of that document.
void ReadPackage(const ReadContext& context, UnitChecker& units)
{
    ZipArchive zip(context.path, context.path);
    units.LimitBy(zip);
    std::string main;
    const bool word = MainPart(zip, context.path, main) == Package::Docx;
    if (word) {
        ReadDocx(zip, context.path, main, context.codePage, units);
    } else {
        ReadXlsx(zip, context.path, main, units);
    }
    if (units.pictures() != nullptr) ReadPackagePictures(zip, word ? "word/media/" : "xl/media/", units);
}

bool IsZip(std::string_view head)
{
    return head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06");
}

bool IsCompoundFile(std::string_view head)
{
    return head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

constexpr std::string_view kOfficeExtensions[] = {"docx", "xlsx"};
constexpr std::string_view kOfficeListed[] = {".docx", ".xlsx"};

}  // namespace

// A ZIP archive is a Word or Excel document whatever its name; its parts
// are read by name, out of order.
extern const Reader kOfficeOpenXml;
constinit const Reader kOfficeOpenXml{
    .name = "a ZIP archive",
    .examples = "a Word or Excel document (.docx, .xlsx)",
    .signature = IsZip,
    .extensions = kOfficeExtensions,
    .listedAs = kOfficeListed,
    .randomAccess = true,
    .read = ReadPackage,
};

extern const Reader kCompoundFile;
constinit const Reader kCompoundFile{
    .name = "a legacy or encrypted Office file",
    .signature = IsCompoundFile,
    .read = RefuseCompoundFile,
};

const Relationship* Relationships::Find(std::string_view type) const
{
    for (const Relationship& r : list) {
        if (r.type == type) return &r;
    }
    return nullptr;
}

const Relationship* Relationships::WithId(std::string_view id) const
{
    for (const Relationship& r : list) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

Relationships ReadRelationships(ZipArchive& zip, const std::string& name, const std::string& part)
{
    Relationships out;
    const std::string folder = FolderOf(part);
    const std::string rels = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    if (!zip.Has(rels)) return out;
    out.present = true;
    RelationshipsReader reader(folder, out);
    ParsePart(zip, name, rels, reader);
    return out;
}

std::string ContentTypeOf(ZipArchive& zip, const std::string& name, const std::string& part)
{
    if (!zip.Has("[Content_Types].xml")) return {};
    ContentTypesReader reader(part);
    ParsePart(zip, name, "[Content_Types].xml", reader);
    return reader.type();
}


}  // namespace verbalint::formats
