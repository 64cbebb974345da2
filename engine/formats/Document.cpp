#include "Document.h"

#include "Decode.h"
#include "Readers.h"
#include "ScanError.h"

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
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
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
        {"II*\0", "a TIFF image"},
        {"MM\0*", "a TIFF image"},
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

}  // namespace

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
            if (zip.Has("word/document.xml")) {
                ReadDocx(zip, path, units);
            } else if (zip.Has("xl/workbook.xml")) {
                ReadXlsx(zip, path, units);
            } else {
                Refuse(path, "a ZIP archive that is not a Word or Excel document (.docx, .xlsx)");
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
