#include "Decode.h"

#include "ScanError.h"
#include "Utf8.h"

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
                  const std::function<void(std::string_view)>& piece)
{
    const bool utf8 = IsUtf8Name(codePage);
    const std::unique_ptr<Decoder> decoder = utf8 ? MakeUtf8Decoder() : MakeDecoder(codePage);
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
        kept = static_cast<std::size_t>(inEnd - from);
        std::copy(from, inEnd, in.data());
        if (atEnd) return;
    }
}

}  // namespace verbalint::formats
