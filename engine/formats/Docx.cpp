#include "Readers.h"

#include "Xml.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace verbalint::formats {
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
        }
        (void)attributes;
    }

    // Hands on what text boxes held once the paragraph or cell that holds
    // them is done, or at the part's end.
    void Finish() { FlushBoxes(); }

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

void ReadPart(ZipArchive& zip, const std::string& name, const std::string& part, const std::string& label,
              UnitChecker& units)
{
    WordPart handler(units, label);
    XmlReader xml(handler, name, part);
    zip.Read(part, [&](std::string_view piece) { xml.Feed(piece); });
    xml.Finish();
    handler.Finish();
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

void ReadDocx(ZipArchive& zip, const std::string& name, UnitChecker& units)
{
    ReadPart(zip, name, "word/document.xml", "", units);
    for (const char* kind : {"header", "footer"}) {
        std::vector<std::string> parts;
        const std::string prefix = std::string("word/") + kind;
        for (const ZipArchive::Entry& e : zip.entries()) {
            if (e.name.rfind(prefix, 0) == 0 && e.name.size() > 4 &&
                e.name.compare(e.name.size() - 4, 4, ".xml") == 0 && e.name.find('/', 5) == std::string::npos) {
                parts.push_back(e.name);
            }
        }
        std::sort(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) {
            return PartNumber(a) != PartNumber(b) ? PartNumber(a) < PartNumber(b) : a < b;
        });
        const std::string word = std::strcmp(kind, "header") == 0 ? "页眉" : "页脚";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            ReadPart(zip, name, parts[i], parts.size() == 1 ? word : word + " " + std::to_string(i + 1), units);
        }
    }
    if (zip.Has("word/footnotes.xml")) ReadPart(zip, name, "word/footnotes.xml", "脚注", units);
    if (zip.Has("word/endnotes.xml")) ReadPart(zip, name, "word/endnotes.xml", "尾注", units);
}

}  // namespace verbalint::formats
