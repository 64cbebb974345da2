#include "ScanResult.h"

namespace verbalint {

std::size_t ResultLineSize(std::string_view entry, std::string_view line)
{
    std::size_t size = 0;
    WriteResultLine(entry, line, [&size](ResultLinePart, std::string_view text) { size += text.size(); });
    return size;
}

void AppendResultLine(std::string& out, const ScanResult& result)
{
    // Exactly the room needed: a line can be very long, and growing by
    // doubling would briefly hold it three times.
    const std::size_t headSize = result.head != nullptr ? static_cast<std::size_t>(result.head->size()) : 0;
    const std::size_t size = out.size() + headSize + ResultLineSize(result.entry, result.line);
    if (size > out.capacity()) out.reserve(size);
    WriteResultLine(result.entry, result.line, [&out, &result](ResultLinePart part, std::string_view text) {
        if (part == ResultLinePart::Line && result.head != nullptr) {
            result.head->Read([&out](std::string_view piece) { out += piece; });
        }
        out += text;
    });
}

std::string MakeResultLine(std::string_view entry, std::string_view line)
{
    std::string out;
    out.reserve(ResultLineSize(entry, line));
    WriteResultLine(entry, line, [&out](ResultLinePart, std::string_view text) { out += text; });
    return out;
}

std::string MakeResultLine(const ScanResult& result)
{
    std::string out;
    AppendResultLine(out, result);
    return out;
}

namespace {

// "第 n 行": the one spelling of a line's number in a place.
void AppendLineNumber(std::string& place, std::uint64_t lineNumber)
{
    place += "\xE7\xAC\xAC ";  // 第
    place += std::to_string(lineNumber);
    place += " \xE8\xA1\x8C";  // 行
}

}  // namespace

std::string DocumentPlace(const DocumentLocation& location, std::uint64_t lineNumber)
{
    std::string place = location.text;
    if (lineNumber > 1) {
        place += ' ';
        AppendLineNumber(place, lineNumber);
    }
    return place;
}

std::string ResultPlace(const DocumentLocation* location, std::uint64_t lineNumber)
{
    if (location != nullptr) return DocumentPlace(*location, lineNumber);
    std::string place;
    AppendLineNumber(place, lineNumber);
    return place;
}

std::string ImagePlace(const DocumentLocation::Image& image)
{
    // 名，第 n 行（x X, y Y, W×H）
    return image.name + "\xEF\xBC\x8C\xE7\xAC\xAC " + std::to_string(image.line) + " \xE8\xA1\x8C\xEF\xBC\x88x " +
           std::to_string(image.x) + ", y " + std::to_string(image.y) + ", " + std::to_string(image.w) + "\xC3\x97" +
           std::to_string(image.h) + "\xEF\xBC\x89";
}

}  // namespace verbalint
