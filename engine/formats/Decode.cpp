#include "Decode.h"

#include "Ascii.h"
#include "ScanError.h"
#include "Utf8.h"

#include <cctype>
#include <map>
#include <mutex>
#include <stdexcept>

#include <vector>

namespace verbalint::formats {
namespace {

constexpr std::size_t kRead = std::size_t{256} << 10;

}  // namespace

std::string EncodingOfMark(std::string_view head, std::size_t& markLength)
{
    markLength = 0;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        markLength = 3;
        return "UTF-8";
    }
    if (head.substr(0, 2) == "\xFF\xFE") {
        markLength = 2;
        return "UTF-16LE";
    }
    if (head.substr(0, 2) == "\xFE\xFF") {
        markLength = 2;
        return "UTF-16BE";
    }
    return {};
}

std::string EncodingOfAnyMark(std::string_view head, std::size_t& markLength)
{
    // FF FE 00 00 is UTF-32LE's mark; as UTF-16LE it would begin with U+0000,
    // which no text does.
    if (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) {
        markLength = 4;
        return "UTF-32LE";
    }
    if (head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) {
        markLength = 4;
        return "UTF-32BE";
    }
    return EncodingOfMark(head, markLength);
}

namespace {

// True when head reads as UTF-16 text in that byte order: no unit 0, no
// control character but tab, line breaks, form feed and escape, no
// surrogate out of its pair. A pair or unit cut off at the end is fine
// unless whole.
bool LooksLikeUtf16(std::string_view head, bool whole, bool bigEndian)
{
    const auto* p = reinterpret_cast<const unsigned char*>(head.data());
    const std::size_t units = head.size() / 2;
    if (whole && head.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned u = bigEndian ? (p[2 * i] << 8 | p[2 * i + 1]) : (p[2 * i + 1] << 8 | p[2 * i]);
        if (u < 0x20) {
            if (u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B) return false;
        } else if (u >= 0xD800 && u < 0xDC00) {
            if (i + 1 == units) return !whole;
            const unsigned next =
                bigEndian ? (p[2 * i + 2] << 8 | p[2 * i + 3]) : (p[2 * i + 3] << 8 | p[2 * i + 2]);
            if (next < 0xDC00 || next >= 0xE000) return false;
            ++i;
        } else if ((u >= 0xDC00 && u < 0xE000) || u == 0xFFFE || u == 0xFFFF) {
            return false;
        }
    }
    return true;
}

// UTF-16 without a mark, in the byte order its NUL bytes show: the high
// bytes of ASCII characters are NUL. Empty when head does not read so.
std::string Utf16ByNuls(std::string_view head, bool whole)
{
    std::size_t even = 0;
    std::size_t odd = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\0') ++(i % 2 == 0 ? even : odd);
    }
    if (even + odd == 0) return {};
    const bool little = odd >= even;
    if (LooksLikeUtf16(head, whole, !little)) return little ? "UTF-16LE" : "UTF-16BE";
    if (LooksLikeUtf16(head, whole, little)) return little ? "UTF-16BE" : "UTF-16LE";
    return {};
}

// Valid UTF-8, but for a character cut off at the end when not whole.
bool IsUtf8Head(std::string_view head, bool whole)
{
    const char* begin = head.data();
    const char* end = begin + head.size();
    const char* bad = FindIllFormedUtf8(begin, end);
    if (bad == end) return true;
    if (whole) return false;
    std::size_t subpart = 0;
    Utf8SequenceAt(reinterpret_cast<const unsigned char*>(bad), reinterpret_cast<const unsigned char*>(end), &subpart);
    return bad + subpart == end && end - bad < 4;
}

bool IsAscii(std::string_view head)
{
    for (char c : head) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

namespace {

// A decoder for page, cloned from one made once per code page, so that the
// tables of a legacy code page are filled once however many tables and
// pages are read in it. Throws std::invalid_argument as MakeDecoder does.
std::unique_ptr<Decoder> SharedDecoder(const std::string& page)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const Decoder>> made;
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<const Decoder>& first = made[page];
    if (!first) first = MakeDecoder(page);
    return first->Clone();
}

}  // namespace

bool DecodesCleanly(const std::string& page, std::string_view head, bool whole)
{
    std::unique_ptr<Decoder> decoder;
    try {
        decoder = SharedDecoder(page);
    } catch (const std::exception&) {
        return false;
    }
    std::string out(Decoder::RoomFor(head.size()), '\0');
    const char* in = head.data();
    char* o = out.data();
    decoder->Decode(in, head.data() + head.size(), o, out.data() + out.size(), whole);
    return decoder->undecodable() == 0;
}

const std::string& Gb18030Name()
{
    static const std::string name = IsKnownCodePage("GB18030") ? "GB18030" : "GBK";
    return name;
}

DetectedEncoding DetectEncoding(std::string_view head, bool whole, const std::string& systemPage,
                                const CleanDecodeTest& decodesCleanly)
{
    DetectedEncoding found;
    found.name = EncodingOfAnyMark(head, found.mark);
    found.detected = true;
    if (!found.name.empty()) return found;
    if (head.find('\0') != std::string_view::npos) {
        found.name = Utf16ByNuls(head, whole);
        if (!found.name.empty()) return found;
    }
    const bool ascii = IsAscii(head);
    if (!ascii && IsUtf8Head(head, whole)) {
        found.name = "UTF-8";
        return found;
    }
    found.detected = false;
    found.name = systemPage;
    if (!ascii && IsUtf8Name(systemPage)) {
        const std::string& gb = Gb18030Name();
        if (decodesCleanly ? decodesCleanly(gb, head, whole) : DecodesCleanly(gb, head, whole)) {
            found.name = gb;
            found.detected = true;
        }
    }
    return found;
}

namespace {

// The code page a charset label names, or empty when none is known.
std::string PageOfLabel(const std::string& label)
{
    static constexpr std::string_view kGbk[] = {"gbk",     "gb2312",   "x-gbk",     "gb_2312",  "gb_2312-80",
                                                "chinese", "csgb2312", "iso-ir-58", "gb18030",  "csiso58gb231280"};
    for (std::string_view gbk : kGbk) {
        if (label == gbk) return Gb18030Name();
    }
    if (label == "utf-16" || label == "utf-16le" || label == "utf-16be" || label == "unicode") return "UTF-8";
    if (label == "utf8" || label == "utf-8" || label == "unicode-1-1-utf-8") return "UTF-8";
    return IsKnownCodePage(label) ? label : std::string();
}

}  // namespace

std::string DeclaredCharset(std::string_view head)
{
    const std::string lower = LowerAscii(head);
    for (std::size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 5)) {
        const std::size_t close = lower.find('>', at);
        const std::string_view tag = std::string_view(lower).substr(at, close == std::string::npos ? std::string::npos
                                                                                                    : close - at);
        for (std::size_t c = tag.find("charset"); c != std::string_view::npos; c = tag.find("charset", c + 7)) {
            std::size_t i = c + 7;
            while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
            if (i >= tag.size() || tag[i] != '=') continue;
            ++i;
            while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '"' || tag[i] == '\'')) ++i;
            std::size_t end = i;
            while (end < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[end])) || tag[end] == '-' ||
                                        tag[end] == '_' || tag[end] == ':' || tag[end] == '.')) {
                ++end;
            }
            if (end == i) continue;
            const std::string page = PageOfLabel(std::string(tag.substr(i, end - i)));
            if (!page.empty()) return page;
        }
        if (close == std::string::npos) break;
    }
    return {};
}

bool IsAllUtf8(ByteSource& source)
{
    std::string buffer(kRead + 4, '\0');
    std::size_t carried = 0;
    for (;;) {
        const ByteSource::ReadResult r = source.Read(buffer.data() + carried, kRead);
        if (r.failed) return false;
        const std::size_t have = carried + r.bytes;
        if (r.bytes == 0) return IsValidUtf8(std::string_view(buffer.data(), have));
        // Keep back a character that may go on in the next read.
        std::size_t cut = have;
        for (std::size_t back = 1; back <= 3 && back <= have; ++back) {
            const auto c = static_cast<unsigned char>(buffer[have - back]);
            if ((c & 0xC0) == 0x80) continue;
            if (c >= 0xC0) cut = have - back;
            break;
        }
        if (!IsValidUtf8(std::string_view(buffer.data(), cut))) return false;
        carried = have - cut;
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(cut), buffer.begin() + static_cast<std::ptrdiff_t>(have),
                  buffer.begin());
    }
}

void DecodeStream(ByteSource& source, const std::string& name, const std::string& codePage, std::size_t skip,
                  const std::function<void(std::string_view)>& piece, std::uint64_t* undecodable)
{
    const bool utf8 = IsUtf8Name(codePage);
    const std::unique_ptr<Decoder> decoder = utf8 ? MakeUtf8Decoder() : SharedDecoder(codePage);
    std::string in(kRead + 64, '\0');
    std::string out(Decoder::RoomFor(in.size()), '\0');
    std::size_t kept = 0;  // undecoded bytes at the start of in
    for (;;) {
        const ByteSource::ReadResult r = source.Read(in.data() + kept, kRead);
        if (r.failed) throw ScanError(ScanError::Kind::Read, name, "read failed: " + r.error);
        std::size_t have = kept + r.bytes;
        const char* from = in.data();
        if (skip > 0) {
            const std::size_t n = std::min(skip, have);
            from += n;
            skip -= n;
        }
        const bool atEnd = r.bytes == 0;
        const char* const inEnd = in.data() + have;
        while (from < inEnd || atEnd) {
            char* to = out.data();
            const char* before = from;
            decoder->Decode(from, inEnd, to, out.data() + out.size(), atEnd);
            if (to != out.data()) piece(std::string_view(out.data(), static_cast<std::size_t>(to - out.data())));
            if (from == before && to == out.data()) break;
        }
        if (atEnd) {
            if (undecodable != nullptr) *undecodable += decoder->undecodable();
            return;
        }
        kept = static_cast<std::size_t>(inEnd - from);
        std::copy(from, inEnd, in.data());
    }
}

}  // namespace verbalint::formats
