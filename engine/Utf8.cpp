#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace verbalint {
namespace {

bool IsContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Bounds of the second byte for a lead byte, after the table of well-formed
// sequences in the Unicode standard; later bytes are always 80..BF.
bool SecondByteOk(unsigned char lead, unsigned char b)
{
    switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return IsContinuation(b);
    }
}

std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end, std::size_t* subpart)
{
    const std::size_t need = SequenceLength(p[0]);
    if (need == 1) {
        return 1;
    }
    std::size_t have = 1;
    if (need != 0) {
        if (p + 1 < end && SecondByteOk(p[0], p[1])) {
            have = 2;
            while (have < need && p + have < end && IsContinuation(p[have])) {
                ++have;
            }
        }
        if (have == need) {
            return need;
        }
    }
    if (subpart != nullptr) {
        *subpart = have;
    }
    return 0;
}

bool IsValidUtf8(std::string_view bytes)
{
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if ((v & 0x8080808080808080ULL) != 0) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        // The common case in Chinese text: a three-byte character whose lead
        // byte puts no limits on the second byte.
        if (b >= 0xE1 && b <= 0xEC && end - p >= 3 && IsContinuation(p[1]) && IsContinuation(p[2])) {
            p += 3;
            continue;
        }
        const std::size_t n = Utf8SequenceAt(p, end, nullptr);
        if (n == 0) {
            return false;
        }
        p += n;
    }
    return true;
}

char* CopySanitizedUtf8(char* out, const char* begin, const char* end)
{
    auto p = reinterpret_cast<const unsigned char*>(begin);
    const auto e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        if (*p < 0x80) {
            *out++ = static_cast<char>(*p++);
            continue;
        }
        std::size_t subpart = 1;
        const std::size_t n = Utf8SequenceAt(p, e, &subpart);
        if (n != 0) {
            std::memcpy(out, p, n);
            out += n;
            p += n;
        } else {
            std::memcpy(out, kReplacementUtf8, 3);
            out += 3;
            p += subpart;
        }
    }
    return out;
}

void AppendSanitizedUtf8(std::string& out, std::string_view bytes)
{
    if (IsValidUtf8(bytes)) {
        out.append(bytes);
        return;
    }
    const std::size_t old = out.size();
    out.resize(old + bytes.size() * 3);
    char* last = CopySanitizedUtf8(out.data() + old, bytes.data(), bytes.data() + bytes.size());
    out.resize(static_cast<std::size_t>(last - out.data()));
}

}  // namespace verbalint
