#include "ScanResult.h"

namespace verbalint {
namespace {

constexpr char kOpenBracket[] = "\xE3\x80\x90";   // 【
constexpr char kCloseBracket[] = "\xE3\x80\x91";  // 】

}  // namespace

std::string MakeResultLine(std::string_view entry, std::string_view line)
{
    std::string out;
    out.reserve(entry.size() + line.size() + 8);
    out += kOpenBracket;
    out += entry;
    out += kCloseBracket;
    out += "  ";
    out += line;
    return out;
}

void AppendResultLine(std::string& out, const ScanResult& result)
{
    // Exactly the room needed: a line can be very long, and growing by
    // doubling would briefly hold it three times.
    const std::size_t size = out.size() + result.entry.size() + result.line.size() + 8;
    if (size > out.capacity()) out.reserve(size);
    out += kOpenBracket;
    out += result.entry;
    out += kCloseBracket;
    out += "  ";
    out += result.line;
}

std::string MakeResultLine(const ScanResult& result)
{
    return MakeResultLine(result.entry, result.line);
}

}  // namespace verbalint
