#include "Document.h"

#include "Ascii.h"
#include "Decode.h"
#include "Readers.h"
#include "ScanError.h"
#include "Xml.h"

#include <algorithm>
#include <cstring>

namespace verbalint::formats {
namespace {

constexpr std::size_t kHead = std::size_t{16} << 10;

std::string LowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return LowerAscii(std::string_view(path).substr(dot + 1));
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// What a known signature at the start of a file says it is, or null.
const char* BinarySignature(std::string_view head)
{
    struct Signature {
        std::string_view bytes;
        const char* what;
    };
    static constexpr Signature kSignatures[] = {
        {"%PDF-", "a PDF file"},
        {"\x89PNG\r\n\x1A\n", "a PNG image"},
        {"\xFF\xD8\xFF", "a JPEG image"},
        {"GIF87a", "a GIF image"},
        {"GIF89a", "a GIF image"},
        // With their NUL bytes: a text file may well start "MM" or "II*".
        {std::string_view("II*\0", 4), "a TIFF image"},
        {std::string_view("MM\0*", 4), "a TIFF image"},
        {"7z\xBC\xAF\x27\x1C", "a 7-Zip archive"},
        {"Rar!\x1A\x07", "a RAR archive"},
        {"\x1F\x8B\x08", "a gzip archive"},
        {"\x7F" "ELF", "a program"},
        {"{\\rtf", "an RTF document"},
    };
    for (const Signature& s : kSignatures) {
        if (StartsWith(head, s.bytes)) return s.what;
    }
    if (head.size() >= 12 && StartsWith(head, "RIFF") && head.substr(8, 4) == "WEBP") return "a WebP image";
    return nullptr;
}

bool IsWideCodePage(std::string codePage)
{
    for (char& c : codePage) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (std::string_view wide : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4"}) {
        if (codePage.find(wide) != std::string::npos) return true;
    }
    // Windows' numbers for UTF-16 and UTF-32.
    return codePage == "1200" || codePage == "1201" || codePage == "12000" || codePage == "12001" ||
           codePage == "CP1200" || codePage == "CP1201";
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason)
{
    throw ScanError(ScanError::Kind::Format, path, reason);
}

// An OLE compound file is a legacy .doc or .xls, or a .docx or .xlsx
// saved with a password: Office then keeps the encrypted document in a
// stream named EncryptedPackage.
[[noreturn]] void RefuseCompoundFile(ByteSource& source, const std::string& head, const std::string& path)
{
    static constexpr char kName[] = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0";
    const std::string_view name(kName, sizeof kName - 1);
    std::string window = head;
    std::string buffer(std::size_t{256} << 10, '\0');
    bool encrypted = window.find(name) != std::string::npos;
    while (!encrypted) {
        const ByteSource::ReadResult r = source.Read(buffer.data(), buffer.size());
        if (r.failed || r.bytes == 0) break;
        window.erase(0, window.size() > name.size() ? window.size() - name.size() : 0);
        window.append(buffer.data(), r.bytes);
        encrypted = window.find(name) != std::string::npos;
    }
    if (encrypted) {
        Refuse(path, "the Office document is encrypted (saved with a password); "
                     "save a copy without the password and check that");
    }
    Refuse(path, "a legacy Word or Excel file (.doc, .xls), which cannot be read: 请另存为 .docx / .xlsx");
}

class Replay final : public ByteSource {
public:
    Replay(std::string head, ByteSource& rest)
        : head_(std::move(head))
        , rest_(rest)
    {
    }
    ReadResult Read(char* buf, std::size_t n) override
    {
        if (at_ < head_.size()) {
            const std::size_t k = std::min(n, head_.size() - at_);
            std::memcpy(buf, head_.data() + at_, k);
            at_ += k;
            if (at_ == head_.size()) {
                // Give the memory back: a text file's check may run long.
                std::string().swap(head_);
                at_ = 0;
            }
            return {k, false, {}};
        }
        return rest_.Read(buf, n);
    }
    std::uint64_t Size() const override { return rest_.Size(); }

    // The rest has been read as far as the whole head, which came from it.
    bool CanReadAgain() const override { return rest_.CanReadAgain(); }
    ReadResult ReadAgain(std::uint64_t back, char* buf, std::size_t n) override
    {
        return rest_.ReadAgain(back + (head_.size() - at_), buf, n);
    }

private:
    std::string head_;
    std::size_t at_ = 0;
    ByteSource& rest_;
};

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
FileKind MainPart(ZipArchive& zip, const std::string& path, std::string& part)
{
    const Relationships package = ReadRelationships(zip, path, "");
    if (!package.present) {
        for (const auto& [kind, name] : {std::pair(FileKind::Docx, "word/document.xml"),
                                         std::pair(FileKind::Xlsx, "xl/workbook.xml")}) {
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
    if (word && root.local == "document") return FileKind::Docx;
    if (sheet && root.local == "workbook") return FileKind::Xlsx;
    Refuse(path, "a ZIP archive that is not a Word or Excel document (.docx, .xlsx)");
}

}  // namespace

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

std::unique_ptr<ByteSource> ReplaySource(std::string head, ByteSource& rest)
{
    return std::make_unique<Replay>(std::move(head), rest);
}

Sniffed SniffFile(ByteSource& source, const std::string& path, const std::string& codePage, bool detect)
{
    Sniffed sniffed;
    sniffed.head.resize(kHead);
    std::size_t have = 0;
    while (have < kHead) {
        const ByteSource::ReadResult r = source.Read(sniffed.head.data() + have, kHead - have);
        if (r.failed) throw ScanError(ScanError::Kind::Read, path, "read failed: " + r.error);
        if (r.bytes == 0) break;
        have += r.bytes;
    }
    sniffed.head.resize(have);
    const std::string_view head = sniffed.head;
    const std::string ext = LowerExtension(path);

    if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "PK\x05\x06")) {
        sniffed.kind = FileKind::Docx;  // or Xlsx: CheckDocument looks inside
        return sniffed;
    }
    if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) RefuseCompoundFile(source, sniffed.head, path);
    if (const char* what = BinarySignature(head)) {
        Refuse(path, std::string("not text but ") + what + "; only text, .docx, .xlsx, .csv, .tsv and .html are read");
    }
    if (ext == "docx" || ext == "xlsx") Refuse(path, "damaged document: it is not a ZIP archive as ." + ext + " files are");
    const bool table = ext == "csv" || ext == "tsv" || ext == "html" || ext == "htm";
    if (!IsWideCodePage(codePage) && head.find('\0') != std::string_view::npos) {
        // Text in UTF-16 or UTF-32 holds NUL bytes; anything else with them
        // is not text, whatever its name says.
        std::size_t mark = 0;
        const bool wide =
            detect ? IsWideCodePage(DetectEncoding(head, head.size() < kHead, codePage).name)
                   : table && !EncodingOfMark(head, mark).empty() && mark == 2;
        if (!wide) {
            Refuse(path, "looks binary: it holds NUL bytes (if it is UTF-16 text, give its encoding, such as "
                         "UTF-16LE)");
        }
    }
    if (ext == "csv" || ext == "tsv") {
        sniffed.kind = FileKind::Csv;
        sniffed.tabByDefault = ext == "tsv";
        return sniffed;
    }
    if (ext == "html" || ext == "htm") {
        sniffed.kind = FileKind::Html;
        return sniffed;
    }
    return sniffed;
}

void CheckDocument(Sniffed& sniffed, ByteSource& source, const std::string& path, Checker& utf8,
                   const std::string& codePage, const RecordSink& sink, const CheckOptions& options, bool detect)
{
    DecodeReport* const report = options.decodeReport;
    // Word and Excel documents are XML in UTF-8; a table or page says below.
    if (report != nullptr) *report = DecodeReport{"UTF-8", true, 0};
    // The text units are UTF-8 of the engine's own making: the check of
    // them has nothing to report.
    CheckOptions unitOptions = options;
    unitOptions.decodeReport = nullptr;
    UnitChecker units(utf8, path, sink, unitOptions);
    try {
        switch (sniffed.kind) {
        case FileKind::Text: break;
        case FileKind::Docx:
        case FileKind::Xlsx: {
            ZipArchive zip(path, path);
            units.LimitBy(zip);
            std::string main;
            if (MainPart(zip, path, main) == FileKind::Docx) {
                ReadDocx(zip, path, main, codePage, units);
            } else {
                ReadXlsx(zip, path, main, units);
            }
            break;
        }
        case FileKind::Csv: {
            const std::unique_ptr<ByteSource> all = ReplaySource(std::move(sniffed.head), source);
            ReadCsv(*all, [&] { return OpenFileSource(path); }, path, codePage, sniffed.tabByDefault, units,
                    detect, report);
            break;
        }
        case FileKind::Html: {
            const std::unique_ptr<ByteSource> all = ReplaySource(std::move(sniffed.head), source);
            ReadHtml(*all, path, codePage, units, detect, report);
            break;
        }
        }
        units.Finish();
    } catch (const CheckCancelled&) {
        // Stopped quietly, as a text file's check stops.
    }
    if (unitOptions.units != nullptr) *unitOptions.units += units.units();
}

}  // namespace verbalint::formats
