#include "Ooxml.h"

#include "Ascii.h"
#include "Decode.h"
#include "Reader.h"
#include "ScanError.h"
#include "Utf8.h"
#include "Xml.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace verbalint::formats {

extern const Reader kHtml;  // HtmlPage.cpp: embedded HTML is read as a page is

namespace {

bool IsWordNamespace(std::string_view uri)
{
    return uri == "http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
           uri == "http://purl.oclc.org/ooxml/wordprocessingml/main";
}

bool IsCompatibilityNamespace(std::string_view uri)
{
    return uri == "http://schemas.openxmlformats.org/markup-compatibility/2006";
}

const char* RelationshipId(const char** attributes)
{
    const char* id = FindAttribute(attributes, "http://schemas.openxmlformats.org/officeDocument/2006/relationships id");
    return id != nullptr ? id : FindAttribute(attributes, "http://purl.oclc.org/ooxml/officeDocument/relationships id");
}

// Reads one part (the body, a header...) into units.
class WordPart final : public XmlHandler {
public:
    WordPart(UnitChecker& units, std::string label)
        : units_(units)
        , label_(std::move(label))
    {
    }

    void Start(std::string_view uri, std::string_view local, const char** attributes) override
    {
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return;
        }
        if (IsCompatibilityNamespace(uri)) {
            // A text box is stored twice, for new readers in mc:Choice and
            // for old ones in mc:Fallback: read the first only.
            if (local == "Fallback") skipDepth_ = 1;
            return;
        }
        if (!IsWordNamespace(uri)) return;
        if (local == "del" || local == "moveFrom") {
            skipDepth_ = 1;  // deleted text is not copy
        } else if (local == "t") {
            inText_ = true;
        } else if (local == "tab" || local == "ptab") {
            if (!contexts_.empty() && inRun_) Append("\t");
        } else if (local == "br" || local == "cr") {
            if (!contexts_.empty() && inRun_) Append("\n");
        } else if (local == "noBreakHyphen") {
            if (!contexts_.empty()) Append("-");
        } else if (local == "r") {
            inRun_ = true;
        } else if (local == "p") {
            if (!contexts_.empty() && contexts_.back().kind == Kind::Cell) {
                Context& cell = contexts_.back();
                if (cell.paragraphs++ > 0) cell.text += '\n';
            } else {
                // A text box's paragraphs are counted on their own, so that
                // the body's keep their numbers.
                Context* box = Box();
                std::uint64_t& count = box != nullptr ? box->paragraphs : paragraphs_;
                Context para;
                para.kind = Kind::Paragraph;
                para.location.paragraph = ++count;
                para.location.text = Prefix() + "第 " + std::to_string(count) + " 段";
                contexts_.push_back(std::move(para));
            }
        } else if (local == "tbl") {
            Context* box = Box();
            tables_.push_back({++(box != nullptr ? box->tables : tableCount_), 0, 0});
        } else if (local == "tr") {
            if (!tables_.empty()) {
                ++tables_.back().row;
                tables_.back().column = 0;
            }
        } else if (local == "tc") {
            if (!tables_.empty()) {
                Table& t = tables_.back();
                ++t.column;
                Context cell;
                cell.kind = Kind::Cell;
                cell.location.table = t.number;
                cell.location.row = t.row;
                cell.location.column = t.column;
                cell.location.text = Prefix() + "表格 " + std::to_string(t.number) + "，第 " + std::to_string(t.row) +
                                     " 行 第 " + std::to_string(t.column) + " 列";
                contexts_.push_back(std::move(cell));
            }
        } else if (local == "txbxContent") {
            Context box;
            box.kind = Kind::TextBox;
            box.number = ++boxes_;
            contexts_.push_back(std::move(box));
        } else if (local == "altChunk") {
            // Content kept in a part of its own (HTML, say), read after this
            // part's text.
            const char* id = RelationshipId(attributes);
            chunks.emplace_back(id != nullptr ? id : "");
        }
    }

    // Hands on what text boxes held once the paragraph or cell that holds
    // them is done, or at the part's end.
    void Finish() { FlushBoxes(); }

    std::vector<std::string> chunks;  // the relationship ids of w:altChunk

    void End(std::string_view uri, std::string_view local) override
    {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return;
        }
        if (!IsWordNamespace(uri)) return;
        if (local == "t") {
            inText_ = false;
        } else if (local == "r") {
            inRun_ = false;
        } else if (local == "p") {
            if (!contexts_.empty() && contexts_.back().kind == Kind::Paragraph) Emit();
        } else if (local == "tc") {
            if (!contexts_.empty() && contexts_.back().kind == Kind::Cell) Emit();
        } else if (local == "tbl") {
            if (!tables_.empty()) tables_.pop_back();
        } else if (local == "txbxContent") {
            if (!contexts_.empty() && contexts_.back().kind == Kind::TextBox) contexts_.pop_back();
            if (contexts_.empty()) FlushBoxes();
        }
    }

    void Text(std::string_view text) override
    {
        if (skipDepth_ == 0 && inText_ && !contexts_.empty()) Append(text);
    }

private:
    enum class Kind { Paragraph, Cell, TextBox };
    struct Context {
        Kind kind = Kind::Paragraph;
        UnitLocation location;
        std::string text;
        std::uint64_t paragraphs = 0;  // of a cell, or of a text box
        std::uint64_t tables = 0;      // of a text box
        std::uint64_t number = 0;      // of a text box, from 1 in its part
    };
    struct Table {
        std::uint64_t number = 0;
        std::uint64_t row = 0;
        std::uint64_t column = 0;
    };

    // The innermost text box open, or null.
    Context* Box()
    {
        for (auto it = contexts_.rbegin(); it != contexts_.rend(); ++it) {
            if (it->kind == Kind::TextBox) return &*it;
        }
        return nullptr;
    }

    std::string Prefix()
    {
        std::string prefix = label_.empty() ? std::string() : label_ + "，";
        if (const Context* box = Box()) prefix += "文本框 " + std::to_string(box->number) + "，";
        return prefix;
    }

    void Append(std::string_view text)
    {
        // Text inside a text box, outside any paragraph of it, has no unit.
        if (contexts_.back().kind == Kind::TextBox) return;
        contexts_.back().text += text;
    }

    void Emit()
    {
        Context done = std::move(contexts_.back());
        contexts_.pop_back();
        if (Box() != nullptr) {
            boxed_.push_back({std::move(done.text), std::move(done.location)});
            return;
        }
        units_.Add(done.text, done.location);
        FlushBoxes();
    }

    void FlushBoxes()
    {
        for (const auto& [text, location] : boxed_) units_.Add(text, location);
        boxed_.clear();
    }

    UnitChecker& units_;
    std::string label_;
    std::vector<Context> contexts_;
    std::vector<Table> tables_;
    // Units of text boxes, waiting for the paragraph or cell that holds them.
    std::vector<std::pair<std::string, UnitLocation>> boxed_;
    std::uint64_t paragraphs_ = 0;
    std::uint64_t tableCount_ = 0;
    std::uint64_t boxes_ = 0;
    int skipDepth_ = 0;
    bool inText_ = false;
    bool inRun_ = false;
};

// Reads one part into units; gives the ids of the content it embeds.
std::vector<std::string> ReadPart(ZipArchive& zip, const std::string& name, const std::string& part,
                                  const std::string& label, UnitChecker& units)
{
    WordPart handler(units, label);
    XmlReader xml(handler, name, part);
    zip.Read(part, [&](std::string_view piece) { xml.Feed(piece); });
    xml.Finish();
    handler.Finish();
    return std::move(handler.chunks);
}

// The content a part embeds with w:altChunk, each labelled "嵌入内容 k":
// HTML through the HTML reader, plain text as text; any other kind (MHT,
// RTF, another document) is refused rather than passed over.
void ReadChunks(ZipArchive& zip, const std::string& name, const std::string& part, const std::string& label,
                const std::vector<std::string>& chunks, const Relationships& relations, const std::string& codePage,
                UnitChecker& units)
{
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Relationship* r = relations.WithId(chunks[i]);
        if (r == nullptr || !zip.Has(r->part)) {
            throw ScanError(ScanError::Kind::Format, name,
                            "damaged document: content embedded in " + part + " (" +
                                (chunks[i].empty() ? std::string("no relationship") : chunks[i]) + ") is missing");
        }
        std::string type = LowerAscii(ContentTypeOf(zip, name, r->part));
        type = type.substr(0, type.find(';'));
        const std::size_t dot = r->part.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : LowerAscii(r->part.substr(dot + 1));
        bool html = type == "text/html" || type == "application/xhtml+xml";
        bool text = type == "text/plain";
        if (type.empty()) {
            html = extension == "html" || extension == "htm" || extension == "xhtml";
            text = extension == "txt";
        }
        if (!html && !text) {
            throw ScanError(ScanError::Kind::Format, name,
                            "content embedded as " + r->part + " (" + (type.empty() ? "." + extension : type) +
                                ") cannot be read: only embedded HTML and plain text are; save the document again "
                                "in Word and check that copy");
        }
        const std::string chunkLabel =
            (label.empty() ? std::string() : label + "，") + "嵌入内容 " + std::to_string(i + 1);
        std::string bytes = zip.ReadAll(r->part);
        if (html) {
            const std::unique_ptr<ByteSource> source = MemorySource(bytes);
            units.SetLabelPrefix(chunkLabel + "，");
            try {
                // Read as a page is, in the document's code page; the
                // document as a whole is reported as UTF-8.
                const CheckOptions options;
                kHtml.read(ReadContext{name, *source, codePage, false, options}, units);
            } catch (...) {
                units.SetLabelPrefix({});
                throw;
            }
            units.SetLabelPrefix({});
        } else {
            std::size_t mark = 0;
            std::string encoding = EncodingOfMark(bytes, mark);
            if (encoding.empty()) encoding = IsValidUtf8(bytes) ? "UTF-8" : codePage;
            std::string utf8;
            const std::unique_ptr<ByteSource> source = MemorySource(std::string_view(bytes).substr(mark));
            DecodeStream(*source, name, encoding, 0, [&](std::string_view piece) { utf8 += piece; });
            UnitLocation location;
            location.text = chunkLabel;
            units.Add(utf8, location);
        }
    }
}

// A part and what it embeds.
void ReadWordPart(ZipArchive& zip, const std::string& name, const std::string& part, const std::string& label,
                  const std::string& codePage, UnitChecker& units, const Relationships* known = nullptr)
{
    const std::vector<std::string> chunks = ReadPart(zip, name, part, label, units);
    if (chunks.empty()) return;
    if (known != nullptr) {
        ReadChunks(zip, name, part, label, chunks, *known, codePage, units);
    } else {
        ReadChunks(zip, name, part, label, chunks, ReadRelationships(zip, name, part), codePage, units);
    }
}

// The number in "word/header12.xml", for the order 1, 2... 10.
std::uint64_t PartNumber(const std::string& part)
{
    std::uint64_t n = 0;
    for (char c : part) {
        if (c >= '0' && c <= '9') n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

}  // namespace

void ReadDocx(ZipArchive& zip, const std::string& name, const std::string& mainPart, const std::string& codePage,
              UnitChecker& units)
{
    const Relationships relations = ReadRelationships(zip, name, mainPart);
    ReadWordPart(zip, name, mainPart, "", codePage, units, &relations);
    const auto byNumber = [](const std::string& a, const std::string& b) {
        return PartNumber(a) != PartNumber(b) ? PartNumber(a) < PartNumber(b) : a < b;
    };
    for (const char* kind : {"header", "footer"}) {
        // Through the document's relationships where it has them, which
        // name the parts wherever they are kept; else by the usual names.
        std::vector<std::string> parts;
        if (relations.present) {
            for (const Relationship& r : relations.list) {
                if (r.type == kind && std::find(parts.begin(), parts.end(), r.part) == parts.end()) {
                    parts.push_back(r.part);
                }
            }
        } else {
            const std::string prefix = std::string("word/") + kind;
            for (const ZipArchive::Entry& e : zip.entries()) {
                if (e.name.rfind(prefix, 0) == 0 && e.name.size() > 4 &&
                    e.name.compare(e.name.size() - 4, 4, ".xml") == 0 && e.name.find('/', 5) == std::string::npos) {
                    parts.push_back(e.name);
                }
            }
        }
        std::sort(parts.begin(), parts.end(), byNumber);
        const std::string word = std::strcmp(kind, "header") == 0 ? "页眉" : "页脚";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            ReadWordPart(zip, name, parts[i], parts.size() == 1 ? word : word + " " + std::to_string(i + 1), codePage,
                         units);
        }
    }
    for (const auto& [kind, label] : {std::pair("footnotes", "脚注"), std::pair("endnotes", "尾注")}) {
        std::string part;
        if (relations.present) {
            if (const Relationship* r = relations.Find(kind)) part = r->part;
        } else if (zip.Has(std::string("word/") + kind + ".xml")) {
            part = std::string("word/") + kind + ".xml";
        }
        if (!part.empty()) ReadWordPart(zip, name, part, label, codePage, units);
    }
}

}  // namespace verbalint::formats
