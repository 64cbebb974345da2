// HTML pages: each block of text a browser shows is a unit.
#include "Decode.h"
#include "Html.h"
#include "ImagePictures.h"
#include "Reader.h"
#include "ScanError.h"
#include "Utf8.h"

namespace verbalint::formats {
namespace {

// The page is read whole; with detect, a charset it declares counts where
// no byte-order mark says otherwise.
void ReadHtml(const ReadContext& context, UnitChecker& units)
{
    ByteSource& source = context.source;
    const std::string& name = context.path;
    const std::string& codePage = context.codePage;
    const bool detect = context.detect;
    DecodeReport* const report = context.options.decodeReport;
    std::string bytes;
    std::string buffer(std::size_t{256} << 10, '\0');
    for (;;) {
        const ByteSource::ReadResult r = source.Read(buffer.data(), buffer.size());
        if (r.failed) throw ScanError(ScanError::Kind::Read, name, "read failed: " + r.error);
        if (r.bytes == 0) break;
        bytes.append(buffer.data(), r.bytes);
    }
    std::size_t mark = 0;
    std::string encoding = EncodingOfMark(bytes, mark);
    bool detected = true;
    if (detect) {
        // The page is held whole, so all of it tells; a declared charset
        // counts where no mark says otherwise.
        const DetectedEncoding found = DetectEncoding(bytes, true, codePage);
        encoding = found.name;
        mark = found.mark;
        detected = found.detected;
        if (mark == 0) {
            const std::string declared = DeclaredCharset(std::string_view(bytes).substr(0, kDetectHead));
            if (!declared.empty()) {
                encoding = declared;
                detected = true;
            }
        }
    } else if (encoding.empty()) {
        encoding = IsValidUtf8(bytes) ? "UTF-8" : codePage;
    }
    std::string text;
    std::uint64_t undecodable = 0;
    const std::unique_ptr<ByteSource> memory = MemorySource(std::string_view(bytes).substr(mark));
    DecodeStream(*memory, name, encoding, 0, [&](std::string_view piece) { text += piece; }, &undecodable);
    if (report != nullptr) *report = DecodeReport{encoding, detected, undecodable};
    std::string().swap(bytes);
    UnitLocation location;
    const auto add = [&](std::string_view block) {
        ++location.block;
        location.text = "第 " + std::to_string(location.block) + " 块";
        units.Add(block, location);
    };
    if (units.pictures() == nullptr) {
        ForEachHtmlBlock(text, add);
        return;
    }
    std::vector<std::string> pictures;
    ForEachHtmlBlock(text, add, [&](std::string_view src) { pictures.emplace_back(src); });
    ReadPagePictures(name, pictures, units);
}

constexpr std::string_view kHtmlExtensions[] = {"html", "htm"};
constexpr std::string_view kHtmlListed[] = {".html"};

}  // namespace

extern const Reader kHtml;
constinit const Reader kHtml{
    .name = "an HTML page",
    .extensions = kHtmlExtensions,
    .listedAs = kHtmlListed,
    .readsMark = true,
    .read = ReadHtml,
};

}  // namespace verbalint::formats
